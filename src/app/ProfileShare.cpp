/*
 * Carries one output profile between machines as a small INI text and turns such a text back into
 * a new user profile. Both directions meet in TProfileDefinition, an ordered list of keys with
 * their values and line numbers. On export the definition is taken from the stored profile, the
 * resolved list choices are laid over it and the text is written to disk. On import the text is
 * parsed, its version is tested and taken out, the values are checked, and after that the profile
 * is stored. AddUserProfile checks no values, so CheckProfileDefinition must run first.
 */
#include "app/ProfileShare.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "app/AtomicFile.h"
#include "app/EngineOptionTrust.h"
#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileChoice.h"
#include "app/ProfileEntryRules.h"
#include "app/ProfileLists.h"
#include "app/UserProfiles.h"
#include "common/Convert.h"
#include "common/Format.h"
#include "common/Paths.h"

namespace marvo {

namespace {

constexpr char Heading[] =
    "; Marvo Video Converter output profile (marvoconv --import-profile FILE, or Import in the\n"
    "; profile settings dialog). The keys are those of the profile file; see the manual.\n";
constexpr char ShareSection[] = "profile";
constexpr size_t MaxTitleLength = 200;

constexpr const char *TuningKeys[] = {"paraMaxBitrate", "paraBufferSize", "paraLevel",
                                      "paraQscale",     "paraGop",        "paraCoder"};
// ProfileKeys makes a key listed here importable at once, so a new one needs its own rule in
// CheckValues or it passes with whatever value the file gives.
constexpr const char *TextKeys[] = {"FileExt",      "Format", "Kind",    "RateControl",
                                    "QualityScale", "Level",  "Options", "paraBitExact"};

// Every key a profile-share file may hold, in the order an export writes them, in lower case.
std::vector<std::string> ProfileKeys() {
  // Title and Version are not among these: ProfileDefinitionOf puts the Title in front,
  // ExportProfileText writes the Version, and CheckValues admits the Title separately.
  std::vector<std::string> keys(std::begin(TextKeys), std::end(TextKeys));
  for (TProfileList list : AllProfileLists) keys.push_back(ListKey(list));
  for (TProfileList list : AllProfileLists) keys.push_back(IndexKey(list));
  keys.insert(keys.end(), std::begin(TuningKeys), std::end(TuningKeys));
  return keys;
}

class TShareReader {
 public:
  explicit TShareReader(std::string path) : FPath(std::move(path)) {}

  // Declared noreturn because Read goes on to use what it just tested, such as the position of
  // "=", right after the call.
  [[noreturn]] void Damaged(int line, const std::string &what) const {
    throw EProfileShareError(Format("the profile file %s, line %d: %s", FPath.c_str(), line, what.c_str()));
  }

  // The KEY=VALUE lines of the one [profile] section; any other line that is not blank or a
  // comment is damage.
  TProfileDefinition Read(const std::string &text) const {
    TProfileDefinition keys;
    bool seenSection = false;
    int line = 0;
    // A UTF-8 byte order mark would otherwise stick to the first line and keep "[profile]" from
    // being seen as a section. A text shorter than three bytes compares unequal and starts at 0.
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string raw = text.substr(at, end - at);
      at = end + 1;
      // Counted before blank and comment lines are skipped, so the number matches what an editor
      // shows.
      ++line;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      const std::string trimmed = Trim(raw);
      if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
      if (trimmed[0] == '[') {
        // "[ profile ]" gives "profile" and is accepted. Without the closing bracket the name
        // keeps its "[" and cannot match, so "[profile" is refused as a foreign section.
        const std::string name = trimmed.back() == ']' ? Trim(trimmed.substr(1, trimmed.size() - 2)) : trimmed;
        if (!SameText(name, ShareSection)) Damaged(line, "the section [" + name + "] is not one of a profile");
        if (seenSection) Damaged(line, "a second [profile] section");
        seenSection = true;
        continue;
      }
      // The first "=" cuts the line, so a value may hold more of them: "Options=preset=slow" gives
      // the key Options and the value "preset=slow".
      const size_t eq = trimmed.find('=');
      if (eq == std::string::npos || eq == 0) Damaged(line, "'" + trimmed + "' is not KEY=VALUE");
      if (!seenSection) Damaged(line, "a key before the [profile] section");
      keys.push_back({.Key = Trim(trimmed.substr(0, eq)), .Value = Trim(trimmed.substr(eq + 1)), .Line = line});
    }
    if (!seenSection)
      throw EProfileShareError("the file " + FPath + " is not a Marvo Video Converter profile (it has no [profile])");
    return keys;
  }

 private:
  std::string FPath;
};

// Compares with ASCII ranges, so the answer does not hang on the locale and the bytes of accented
// letters fail. An empty text fails too; the length is in bytes.
bool IsPlainName(const std::string &text, size_t maxLength) {
  if (text.empty() || text.size() > maxLength) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Each value held to the rule of its key, so that what is imported converts as it did where it was
// exported, and a hostile file can carry no engine option a profile file may not.
void CheckValues(const TProfileDefinition &definition, const std::string &place) {
  auto damaged = [&](int line, const std::string &what) {
    throw EProfileShareError(Format("%s, line %d: %s", place.c_str(), line, what.c_str()));
  };
  // Version is not in this set. ImportProfile has to take it out of the definition first, or it
  // would be refused as unknown.
  std::set<std::string> known;
  for (const std::string &key : ProfileKeys()) known.insert(LowerCase(key));
  known.insert("title");
  // Indexed by the key in lower case, so "Format" and "format" count as one key given twice.
  std::map<std::string, TProfileKey> entries;
  for (const TProfileKey &key : definition) {
    const std::string lower = LowerCase(key.Key);
    if (!known.count(lower)) damaged(key.Line, "unknown key '" + key.Key + "'");
    if (entries.count(lower))
      damaged(key.Line, Format("the key '%s' again (first on line %d)", key.Key.c_str(), entries[lower].Line));
    entries[lower] = key;
  }
  const auto title = entries.find("title");
  if (title == entries.end() || title->second.Value.empty())
    throw EProfileShareError(place + " gives no Title for the profile");
  if (title->second.Value.size() > MaxTitleLength)
    damaged(title->second.Line, Format("the Title is longer than %d characters", static_cast<int>(MaxTitleLength)));
  // The byte has to be unsigned: where char is signed, the bytes of a non-ASCII UTF-8 letter are
  // negative and would count as below 0x20.
  for (unsigned char c : title->second.Value)
    if (c < 0x20 || c == 0x7f) damaged(title->second.Line, "the Title holds a control character");

  auto has = [&](const std::string &key) { return entries.count(LowerCase(key)) > 0; };
  // operator[] adds an empty entry for a missing key, which has() would then find, so has() is
  // asked before entry().
  auto entry = [&](const std::string &key) -> TProfileKey & { return entries[LowerCase(key)]; };
  auto bad = [&](const TProfileKey &e, const std::string &rule) {
    damaged(e.Line, Format("%s is '%s', %s", e.Key.c_str(), e.Value.c_str(), rule.c_str()));
  };

  if (has("FileExt") && !IsPlainName(entry("FileExt").Value, 10))
    bad(entry("FileExt"), "not a file extension (letters and digits, without the dot)");
  if (has("Format") && !IsPlainName(entry("Format").Value, 32)) bad(entry("Format"), "not a container name");
  // ProfileKindOf reads an unknown kind as a device profile, so a misspelt one is refused here
  // instead of converting by other rules. A device profile leaves the key out; an empty value
  // fails.
  if (has("Kind")) {
    const std::string kind = LowerCase(entry("Kind").Value);
    if (kind != "quality" && kind != "audio" && kind != "remux") bad(entry("Kind"), "not quality, audio or remux");
  }
  if (has("RateControl") && !SameText(entry("RateControl").Value, "quality") && !entry("RateControl").Value.empty())
    bad(entry("RateControl"), "not quality");
  // The search starts at the second character, as in RateControlOf, so a leading minus is not
  // taken for the separator: "0-51" gives 0 and 51, "-5-51" gives -5 and 51. The order of the two
  // is not tested, because the first is the best picture whether it is the smaller or the larger
  // number.
  if (has("QualityScale")) {
    const std::string &scale = entry("QualityScale").Value;
    const size_t dash = scale.find('-', 1);
    int low = 0, high = 0;
    if (dash == std::string::npos || !TryStrToInt(Trim(scale.substr(0, dash)), low) ||
        !TryStrToInt(Trim(scale.substr(dash + 1)), high))
      bad(entry("QualityScale"), "not two whole numbers as 0-51");
  }
  if (has("Level")) {
    double level = 0;
    if (!SameText(entry("Level").Value, "auto") &&
        (!TryStrToFloat(entry("Level").Value, level) || level <= 0 || level > 10))
      bad(entry("Level"), "not auto or a level such as 4.1");
  }
  if (has("paraBitExact") && !SameText(entry("paraBitExact").Value, "true") &&
      !SameText(entry("paraBitExact").Value, "false"))
    bad(entry("paraBitExact"), "not True or False");
  for (const char *key : TuningKeys) {
    int value = 0;
    if (has(key) && (!TryStrToInt(entry(key).Value, value) || value < 0 || value > 1000000))
      bad(entry(key), "not a whole number from 0 to 1000000");
  }
  // Cut the same way as in ProfileOptionLines, with empty pieces skipped. "a=1;;b=2" is 8 bytes
  // long: `at` goes 0, 4, 5 and then 9, which ends the loop after "a=1", an empty piece and "b=2".
  if (has("Options")) {
    const TProfileKey &options = entry("Options");
    size_t at = 0;
    while (at <= options.Value.size()) {
      size_t end = options.Value.find(';', at);
      if (end == std::string::npos) end = options.Value.size();
      const std::string line = Trim(options.Value.substr(at, end - at));
      at = end + 1;
      if (line.empty()) continue;
      const size_t eq = line.find('=');
      if (eq == std::string::npos || eq == 0)
        damaged(options.Line, "the engine option \"" + line + "\" is not NAME=VALUE");
      const std::string reason = RefusedEngineOption(line);
      if (!reason.empty()) damaged(options.Line, "the engine option \"" + line + "\" is refused: " + reason);
    }
  }
  // A missing list is read as "null", the value that offers nothing.
  for (TProfileList list : AllProfileLists) {
    const std::string listKey = ListKey(list);
    const TValueList values = ParseValueList(list, has(listKey) ? entry(listKey).Value : "null");
    // Volume entries are parsed for the exception alone; the result is dropped.
    if (list == TProfileList::Volume)
      for (const std::string &item : values.Entries) try {
          VolumeParameter(item);
        } catch (const EConvertError &) {
          bad(entry(listKey), "which holds '" + item + "', not a percentage such as 100%");
        }
    const std::string indexKey = IndexKey(list);
    if (!has(indexKey)) continue;
    int index = 0;
    const int count = static_cast<int>(values.Entries.size());
    // -1 means nothing is selected. With three entries -1 to 2 pass. With none, max() keeps the
    // upper bound at 0, so an index of 0 beside an empty or missing list is still accepted.
    if (!TryStrToInt(entry(indexKey).Value, index) || index < -1 || index >= std::max(count, 1))
      bad(entry(indexKey), Format("not an entry of %s (-1 to %d)", listKey.c_str(), std::max(count, 1) - 1));
  }
}

// " (2)", " (3)", ... before the file pattern "(*.ext)" that ends a title, until no profile has it.
std::string UniqueTitle(const std::string &title, const std::string &settingsFile) {
  std::set<std::string> taken;
  for (const std::string &builtIn : CatalogueTitles()) taken.insert(LowerCase(Trim(builtIn)));
  for (const TUserProfile &profile : ReadUserProfiles(settingsFile)) taken.insert(LowerCase(Trim(profile.Title)));
  if (!taken.count(LowerCase(title))) return title;
  // With "My MP4 (*.mp4)" and "My MP4 (2) (*.mp4)" taken, the first title splits into "My MP4" and
  // " (*.mp4)"; n = 2 is found taken and n = 3 gives "My MP4 (3) (*.mp4)". A title without a
  // pattern gets its number at the end.
  const size_t pattern = title.rfind("(*.");
  const std::string stem = Trim(pattern == std::string::npos ? title : title.substr(0, pattern));
  const std::string tail = pattern == std::string::npos ? std::string() : " " + title.substr(pattern);
  for (int n = 2;; ++n) {
    const std::string candidate = Format("%s (%d)%s", stem.c_str(), n, tail.c_str());
    if (!taken.count(LowerCase(candidate))) return candidate;
  }
}

}  // namespace

void CheckProfileDefinition(const TProfileDefinition &definition, const std::string &place) {
  CheckValues(definition, place);
}

TProfileDefinition ProfileDefinitionOf(const std::string &settingsFile, const std::string &profileFile, int profile) {
  const std::string title = Trim(ProfileTitleFor(settingsFile, profile));
  const TIniDocument profiles = LoadProfileDocument(profileFile, settingsFile);
  const std::string section = ProfileSectionName(profile);
  if (!profiles.SectionExists(section))
    throw EProfileShareError(
        Format("the profile \"%s\" has no section [%s] in %s", title.c_str(), section.c_str(), profileFile.c_str()));
  TProfileDefinition definition = {{.Key = "Title", .Value = title}};
  // A key the section lacks stays out of the definition instead of becoming an empty one, which
  // several rules of CheckValues refuse. Keys of the section that ProfileKeys does not name are
  // left behind.
  for (const std::string &key : ProfileKeys())
    if (const auto value = profiles.Value(section, key)) definition.push_back({.Key = key, .Value = *value});
  return definition;
}

std::string ExportProfileText(const std::string &settingsFile, const std::string &profileFile, int profile,
                              const TProfileSelection *selection) {
  TProfileDefinition definition = ProfileDefinitionOf(settingsFile, profileFile, profile);
  // The choice becomes the exported profile's default entries, which an import stores as its choice.
  const TProfileChoice choice(settingsFile, profileFile);
  const TProfileSelection chosen =
      TProfileChoice::Resolve(choice.LoadLists(profile), selection ? *selection : choice.ShownSelection(profile));
  TIniDocument doc = TIniDocument::Parse(Heading);
  doc.WriteInteger(ShareSection, "Version", ProfileShareVersion);
  for (const TProfileKey &key : definition) doc.WriteString(ShareSection, key.Key, key.Value);
  // Has to follow the definition's keys, whose own index values these replace. The enum value is
  // the position in the selection.
  for (TProfileList list : AllProfileLists)
    doc.WriteInteger(ShareSection, IndexKey(list), chosen[static_cast<size_t>(list)]);
  return doc.Text() + "\n";
}

// Builds the text before it writes, so a profile that cannot be exported leaves a file already at
// `path` as it was. Those errors pass through unchanged; a failed write is reported with the path.
void ExportProfile(const std::string &settingsFile, const std::string &profileFile, int profile,
                   const std::string &path, const TProfileSelection *selection) {
  const std::string text = ExportProfileText(settingsFile, profileFile, profile, selection);
  try {
    WriteFileAtomically(path, text);
  } catch (const std::exception &e) {
    throw EProfileShareError("the profile file " + path + " cannot be written: " + e.what());
  }
}

// Works inside one Update of the user's profile file. The callback fills `added` and answers false
// with the document untouched when a stored profile is reused, or true once the new section is
// written.
TImportedProfile AddUserProfile(const std::string &settingsFile, const TProfileDefinition &definition, bool reuseSame) {
  std::string title;
  for (const TProfileKey &key : definition)
    if (SameText(key.Key, "Title")) title = key.Value;
  TImportedProfile added;
  const std::string userFile = UserProfileFile(settingsFile);
  TIniFile(userFile).Update([&](TIniDocument &doc) {
    const std::vector<TUserProfile> existing = ReadUserProfiles(settingsFile);
    if (reuseSame)
      for (const TUserProfile &profile : existing) {
        const std::string section = ProfileSectionName(profile.Index);
        // The key counts must agree because the loop below looks from one side and would miss a
        // key that only the stored profile has. A key the stored profile lacks compares unequal.
        bool same = doc.Keys(section).size() == definition.size();
        for (const TProfileKey &key : definition) same = same && doc.Value(section, key.Key) == key.Value;
        if (!same) continue;
        added = {.Index = profile.Index, .Title = profile.Title};
        return false;
      }
    // Comes after the reuse test, so a profile already stored is still found when the limit is
    // reached.
    if (static_cast<int>(existing.size()) >= MaxUserProfiles)
      throw EProfileShareError(
          Format("%s already holds %d profiles, the most it keeps", userFile.c_str(), MaxUserProfiles));
    // User profiles are numbered in one run after the built-in ones: with two stored, the new one
    // gets ProfileCount + 2.
    added.Index = ProfileCount + static_cast<int>(existing.size());
    added.Title = UniqueTitle(title, settingsFile);
    const std::string section = ProfileSectionName(added.Index);
    // A section a hand edit left beyond the run is replaced, never merged.
    doc.EraseSection(section);
    doc.WriteString(section, "Title", added.Title);
    // The definition's Title is skipped, or it would overwrite the unique one just written.
    for (const TProfileKey &key : definition)
      if (!SameText(key.Key, "Title")) doc.WriteString(section, key.Key, key.Value);
    return true;
  });
  return added;
}

// Stores nothing until the text is read, its version accepted and its values checked; after that,
// a failure has to undo the new profile.
TImportedProfile ImportProfile(const std::string &settingsFile, const std::string &profileFile,
                               const std::string &path) {
  if (DirectoryExists(path)) throw EProfileShareError(path + " is a folder, not a profile file");
  const auto head = ReadFileHead(path, ProfileShareMaxBytes);
  if (!head) throw EProfileShareError("the profile file " + path + " cannot be read");
  if (!head->Whole)
    throw EProfileShareError(
        Format("the profile file %s is larger than %u KB, which no profile reaches; it is not read", path.c_str(),
               ProfileShareMaxBytes >> 10));
  const TShareReader reader(path);
  TProfileDefinition definition = reader.Read(head->Text);
  // Finds the first Version. A second one stays in the definition and is refused as an unknown
  // key.
  const auto version = std::find_if(definition.begin(), definition.end(),
                                    [](const TProfileKey &key) { return SameText(key.Key, "Version"); });
  if (version == definition.end())
    throw EProfileShareError("the file " + path + " is not a Marvo Video Converter profile (it has no Version)");
  int number = 0;
  if (!TryStrToInt(version->Value, number) || number < 1)
    reader.Damaged(version->Line, "Version is '" + version->Value + "', not a version number");
  // Tested before the values, so a newer format is named as such instead of failing on a key this
  // version does not know.
  if (number > ProfileShareVersion)
    throw EProfileShareError(
        Format("the profile file %s was written by a newer version of the program (profile "
               "format %d; this version reads format %d)",
               path.c_str(), number, ProfileShareVersion));
  definition.erase(version);
  CheckProfileDefinition(definition, "the profile file " + path);

  const TImportedProfile imported = AddUserProfile(settingsFile, definition, false);
  const std::string section = ProfileSectionName(imported.Index);
  // The profile is stored by now at the end of the run of user profiles, so taking it out again on
  // failure leaves no gap in their numbers.
  try {
    // The user's saved choice for the new number is the file's: a stale one is replaced.
    TIniFile(settingsFile).EraseSection(section);
    TProfileChoice(settingsFile, profileFile).EnsureProfileSection(imported.Index);
  } catch (const std::exception &e) {
    // A choice the converter could not use (no volume entry chosen, say) takes the profile out again.
    TIniFile(UserProfileFile(settingsFile)).EraseSection(section);
    throw EProfileShareError("the profile file " + path + " cannot be used: " + e.what());
  }
  return imported;
}

}  // namespace marvo
