/*
 * Keeps a batch of conversions in an INI file and moves it between that file, the TQueue in memory
 * and the user's settings. QueueFromSettings gathers a queue, ApplySoundOverride can change its
 * sound track keys, and SaveQueue writes it. LoadQueue reads it back through TQueueReader and
 * ApplyQueueSettings puts its profile, folder and priority into the settings. LoadQueue does its
 * checks before it returns, and ApplyQueueSettings does not repeat them, so a file's queue must
 * pass LoadQueue first. The file has a [queue] section, [profile] with the saved choices,
 * [myprofile] when the profile is the user's own, and one section per item.
 */
#include "app/QueueFile.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "app/AtomicFile.h"
#include "app/EngineOptionTrust.h"
#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileShare.h"
#include "app/RowEditsIni.h"
#include "app/SettingsKeys.h"
#include "app/UserProfiles.h"
#include "common/Convert.h"
#include "common/Format.h"
#include "common/Paths.h"

namespace marvo {

namespace fs = std::filesystem;

namespace {

constexpr char Heading[] =
    "; Marvo Video Converter queue: a batch to convert later or elsewhere (marvoconv --queue FILE).\n"
    "; Paths are absolute; the Relative... names are tried when the absolute ones do not exist.\n";
constexpr char QueueSection[] = "queue";
constexpr char ProfileSection[] = "profile";
// Its presence alone tells ProfileOfQueue that the profile is the user's own and comes with the
// queue.
constexpr char UserProfileSection[] = "myprofile";
constexpr char ItemPrefix[] = "item";
constexpr char RawName[] = "raw";
// Beyond any real batch; keeps a damaged count from asking for millions of sections.
constexpr int MaxItems = 100000;

std::string ItemSection(int item) {
  return Format("%s%d", ItemPrefix, item);
}

// The folder of a path without its trailing separator (the root stays "/").
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Gives the folder that relative names are made from and resolved against. weakly_canonical
// resolves links in the part of the path that exists and accepts a rest that does not. A step that
// fails falls back to the form before it.
std::string QueueFolder(const std::string &queuePath) {
  std::error_code error;
  const fs::path absolute = fs::absolute(queuePath, error);
  const fs::path folder = (error ? fs::path(queuePath) : absolute).parent_path();
  const fs::path canonical = fs::weakly_canonical(folder, error);
  return (error ? folder : canonical).string();
}

// `path` relative to `folder` ("." for the folder itself); empty when there is no such name.
std::string RelativeTo(const std::string &path, const std::string &folder) {
  if (path.empty()) return {};
  // Works on the names alone, without the disk: "/media/in/a.avi" seen from "/media/queues" gives
  // "../in/a.avi".
  const fs::path relative = fs::path(WithoutTrailingSlash(path)).lexically_relative(folder);
  return relative.empty() ? std::string() : relative.string();
}

// The reverse of RelativeTo: "/media/queues" with "../in/a.avi" gives "/media/in/a.avi" when no
// links are involved. A second name that is itself absolute replaces the folder, as the path
// operator does.
std::string Joined(const std::string &folder, const std::string &relative) {
  std::error_code error;
  // The ".." steps are taken out by name, which fits because QueueFolder has already resolved
  // links in the folder as far as it could.
  const fs::path joined = (fs::path(folder) / relative).lexically_normal();
  const fs::path canonical = fs::weakly_canonical(joined, error);
  return WithoutTrailingSlash((error ? joined : canonical).string());
}

bool Exists(const std::string &path, bool folder) {
  return folder ? DirectoryExists(path) : FileExists(path);
}

// The stored absolute name when it exists, else the relative one when that exists, else the
// absolute one (for the message that names what is missing).
std::string Resolve(const std::string &stored, const std::string &relative, const std::string &queueFolder,
                    bool folder) {
  // A name written by hand without its leading "/" is meant from the queue's folder.
  const std::string absolute = stored.empty() || stored[0] == '/' ? stored : Joined(queueFolder, stored);
  // The stored name wins even when the relative one exists as well, so a copied queue keeps using
  // the original files while they are there.
  if (!absolute.empty() && Exists(absolute, folder)) return absolute;
  if (!relative.empty()) {
    // A queue saved in /old and moved with its videos to /new stores "/old/a.avi" and "a.avi"; the
    // first is gone, so "/new/a.avi" is found here.
    const std::string moved = Joined(queueFolder, relative);
    if (Exists(moved, folder) || absolute.empty()) return moved;
    // An output folder that does not exist yet is made where it can be: where it was meant to be
    // while that place still exists, else beside the queue that was moved.
    if (folder && !DirectoryExists(ExtractFilePath(WithoutTrailingSlash(absolute)))) return moved;
  }
  return absolute;
}

// Gives the loading functions read access by section, and raises damage as EQueueFileError with
// the file's path.
class TQueueReader {
 public:
  TQueueReader(std::string path, const TIniDocument &doc) : FPath(std::move(path)), FSections(doc.SplitSections()) {}

  [[noreturn]] void Damaged(const std::string &what) const {
    throw EQueueFileError("the queue file " + FPath + " is damaged: " + what);
  }

  // The section's own lines: a queue of many items is read in one pass, not one per key.
  const TIniDocument &Section(const std::string &section) const {
    // One shared empty document stands for a section the file lacks, so a reference can be
    // returned and reads on it give their fallbacks.
    static const TIniDocument None;
    const auto found = FSections.find(LowerCase(section));
    return found == FSections.end() ? None : found->second;
  }
  bool SectionExists(const std::string &section) const { return FSections.count(LowerCase(section)) > 0; }

  std::optional<std::string> Value(const std::string &section, const std::string &key) const {
    return Section(section).Value(section, key);
  }

  std::string Text(const std::string &section, const std::string &key, const std::string &fallback = {}) const {
    return Section(section).ReadString(section, key, fallback);
  }

  // A missing key is `fallback`; a value that is no whole number in [low, high] is damage.
  int Number(const std::string &section, const std::string &key, int fallback, int low, int high) const {
    // The fallback is returned without the range test, so a caller can pass one outside the range
    // to recognise a missing key, as LoadQueue does with -1 for Items.
    const auto value = Value(section, key);
    if (!value) return fallback;
    int number = 0;
    if (!TryStrToInt(*value, number) || number < low || number > high)
      Damaged(Format("[%s] %s is '%s', not a whole number from %d to %d", section.c_str(), key.c_str(), value->c_str(),
                     low, high));
    return number;
  }

 private:
  std::string FPath;
  std::map<std::string, TIniDocument> FSections;
};

// The catalogue index of a queue's profile: its title wins over its number, so that a catalogue
// that grew or changed its order still converts with the profile the user chose.
int ProfileOfQueue(const TQueueReader &reader, const std::string &path) {
  const std::string number = Trim(reader.Text(QueueSection, "Profile"));
  if (SameText(number, RawName)) return TQueue::RawProfile;
  const std::string title = Trim(reader.Text(QueueSection, "ProfileTitle"));
  int index = -1;
  if (!number.empty() && !TryStrToInt(number, index))
    reader.Damaged("[queue] Profile is '" + number + "', not a profile number or \"raw\"");
  // A user's own profile comes with the queue; its number is found when the queue is applied.
  if (reader.SectionExists(UserProfileSection)) return index;
  if (title.empty()) {
    if (!IsProfileIndex(index))
      throw EQueueFileError(
          Format("the queue file %s names profile %s, which this version does not have", path.c_str(), number.c_str()));
    return index;
  }
  // Tried before the search, so that of two profiles with the same title the numbered one is
  // taken.
  if (IsProfileIndex(index) && Trim(ProfileTitle(index)) == title) return index;
  // A profile saved as number 3 whose title now stands at 5 is found as 5. Built-in titles are
  // searched before the user's own.
  for (int i = 0; i < ProfileCount; ++i)
    if (Trim(ProfileTitle(i)) == title) return i;
  for (const TUserProfile &profile : ReadUserProfiles())
    if (Trim(profile.Title) == title) return profile.Index;
  throw EQueueFileError("the queue file " + path + " names the profile \"" + title +
                        "\", which this version does not have");
}

// Builds one row from its section. Keys not named here are ignored, so something added to an item
// on saving is lost on loading until it is read here as well.
TlvFilesRecord ItemOfQueue(const TQueueReader &reader, int item, const std::string &queueFolder) {
  const std::string section = ItemSection(item);
  if (!reader.SectionExists(section)) reader.Damaged(Format("item %d ([%s]) is missing", item, section.c_str()));
  TlvFilesRecord row;
  const std::string stored = reader.Text(section, "SourceFile");
  const std::string relative = reader.Text(section, "RelativeSourceFile");
  if (stored.empty() && relative.empty()) reader.Damaged(Format("[%s] names no SourceFile", section.c_str()));
  // A source that exists under neither name is still accepted; the row then carries the name
  // Resolve settled on.
  row.SourceFile = Resolve(stored, relative, queueFolder, false);
  constexpr int Big = 2147483647;
  row.Duration = reader.Number(section, "Duration", 0, 0, Big);
  row.StartTime = reader.Number(section, "StartTime", 0, 0, Big);
  row.TrimLength = reader.Number(section, "TrimLength", 0, 0, Big);
  // A missing key leaves the row's own default, which must be one of the modes below or items
  // without the key would be refused.
  row.ZoomMode = Trim(reader.Text(section, "ZoomMode", row.ZoomMode));
  const std::vector<std::string> modes = {"lbox", "cent", "full", "orig"};
  if (std::find(modes.begin(), modes.end(), row.ZoomMode) == modes.end())
    reader.Damaged(
        Format("[%s] ZoomMode is '%s', not one of lbox, cent, full, orig", section.c_str(), row.ZoomMode.c_str()));
  row.CropTop = reader.Number(section, "CropTop", 0, 0, Big);
  row.CropBottom = reader.Number(section, "CropBottom", 0, 0, Big);
  row.CropLeft = reader.Number(section, "CropLeft", 0, 0, Big);
  row.CropRight = reader.Number(section, "CropRight", 0, 0, Big);
  return row;
}

// A queue may come from anyone: its engine options are held to those a file may carry, so that
// loading one never writes over a file of the user or runs a library. The first refused one stops
// the whole queue before anything is converted.
void CheckEngineOptions(const TQueue &queue, const TIniDocument &document, const std::string &path) {
  std::vector<std::string> sources;
  for (const TlvFilesRecord &item : queue.Items) sources.push_back(item.SourceFile);
  for (size_t i = 0; i < queue.EngineOptions.size(); ++i) {
    const std::string &option = queue.EngineOptions[i];
    const std::string reason = RefusedEngineOption(option, sources);
    if (reason.empty()) continue;
    const int line = document.LineNumber(QueueSection, Format("Engine%d", static_cast<int>(i + 1)));
    throw EQueueFileError(
        Format("the queue file %s, line %d: the engine option \"%s\" is refused (%s), so "
               "the queue is not used",
               path.c_str(), line, option.c_str(), reason.c_str()));
  }
}

}  // namespace

// Stores both the absolute and the relative name of a path, which lets Resolve find the files
// after the queue has been moved together with them.
void SaveQueue(const std::string &path, const TQueue &queue) {
  const std::string folder = QueueFolder(path);
  TIniDocument doc = TIniDocument::Parse(Heading);
  try {
    doc.WriteInteger(QueueSection, "Version", TQueue::FormatVersion);
    if (queue.Profile == TQueue::RawProfile) {
      doc.WriteString(QueueSection, "Profile", RawName);
    } else {
      doc.WriteInteger(QueueSection, "Profile", queue.Profile);
      // A user's own profile takes its title from its definition; for a built-in one this stays
      // empty and the catalogue's title is written. ProfileOfQueue puts this title above the
      // number.
      std::string title;
      for (const auto &[key, value] : queue.UserProfile)
        if (SameText(key, "Title")) title = value;
      doc.WriteString(QueueSection, "ProfileTitle", Trim(title.empty() ? ProfileTitle(queue.Profile) : title));
    }
    const std::string output = WithoutTrailingSlash(queue.OutputFolder);
    doc.WriteString(QueueSection, "OutputFolder", output);
    doc.WriteString(QueueSection, "RelativeOutputFolder", RelativeTo(output, folder));
    doc.WriteInteger(QueueSection, "Priority", queue.Priority);
    doc.WriteString(QueueSection, "Extension", queue.Extension);
    doc.WriteBool(QueueSection, "TwoPass", queue.TwoPass);
    // LoadQueue goes by this count and reads Engine1 up to it, so it has to match the keys written
    // next.
    doc.WriteInteger(QueueSection, "EngineOptions", static_cast<int>(queue.EngineOptions.size()));
    for (size_t i = 0; i < queue.EngineOptions.size(); ++i)
      doc.WriteString(QueueSection, Format("Engine%d", static_cast<int>(i + 1)), queue.EngineOptions[i]);
    doc.WriteInteger(QueueSection, "Items", static_cast<int>(queue.Items.size()));
    for (const auto &[key, value] : queue.ProfileSettings) doc.WriteString(ProfileSection, key, value);
    // An empty list writes no key and so makes no [myprofile] section, which keeps a built-in
    // profile from being taken for the user's own.
    for (const auto &[key, value] : queue.UserProfile) doc.WriteString(UserProfileSection, key, value);
    for (size_t i = 0; i < queue.Items.size(); ++i) {
      const TlvFilesRecord &row = queue.Items[i];
      const std::string section = ItemSection(static_cast<int>(i + 1));
      doc.WriteString(section, "SourceFile", row.SourceFile);
      doc.WriteString(section, "RelativeSourceFile", RelativeTo(row.SourceFile, folder));
      WriteRowEdits(doc, section, row);
    }
    // Nothing is written to disk before this line, so an error while the document is built leaves
    // an earlier queue at `path` untouched.
    WriteFileAtomically(path, doc.Text() + "\n");
  } catch (const EIniFileException &e) {
    throw EQueueFileError("the queue file " + path + " cannot be written: " + e.what());
  } catch (const std::runtime_error &e) {
    throw EQueueFileError(e.what());
  }
}

TQueue LoadQueue(const std::string &path) {
  if (DirectoryExists(path)) throw EQueueFileError(path + " is a folder, not a queue file");
  const auto text = ReadFileHead(path, MaxIniFileBytes);
  if (!text) throw EQueueFileError("the queue file " + path + " cannot be read");
  if (!text->Whole)
    throw EQueueFileError(Format("the queue file %s is larger than %d MB, which no queue reaches; it is not read",
                                 path.c_str(), static_cast<int>(MaxIniFileBytes >> 20)));
  const TIniDocument document = TIniDocument::Parse(text->Text);
  const TQueueReader reader(path, document);
  const auto version = reader.Value(QueueSection, "Version");
  if (!version) throw EQueueFileError(path + " is not a queue file (it has no [queue] section with a Version)");
  int number = 0;
  if (!TryStrToInt(*version, number) || number < 1) reader.Damaged("[queue] Version is '" + *version + "'");
  // Refused before the rest is read, because a newer format may hold keys this code cannot know.
  if (number > TQueue::FormatVersion)
    throw EQueueFileError(
        Format("the queue file %s was written by a newer version of the program (queue format %d; "
               "this version reads format %d)",
               path.c_str(), number, TQueue::FormatVersion));

  TQueue queue;
  const std::string folder = QueueFolder(path);
  queue.Profile = ProfileOfQueue(reader, path);
  const TIniDocument &doc = reader.Section(ProfileSection);
  for (const std::string &key : doc.Keys(ProfileSection))
    queue.ProfileSettings.emplace_back(key, doc.ReadString(ProfileSection, key, ""));
  // The sound track choices are values of their own kinds, never engine options: anything else is damage.
  try {
    // Called for its exception; the result is dropped, since the keys are already kept as text.
    ReadSoundTrackChoice(doc, ProfileSection);
  } catch (const EConvertError &e) {
    reader.Damaged(std::string("[profile] ") + e.what());
  }
  if (reader.SectionExists(UserProfileSection)) {
    // Held to the rules of an imported profile: a queue may come from anyone.
    TProfileDefinition definition;
    const TIniDocument &mine = reader.Section(UserProfileSection);
    for (const std::string &key : mine.Keys(UserProfileSection)) {
      // The line is asked of the whole document, so a message from CheckProfileDefinition points
      // into the queue file.
      definition.push_back({.Key = key,
                            .Value = mine.ReadString(UserProfileSection, key, ""),
                            .Line = document.LineNumber(UserProfileSection, key)});
      queue.UserProfile.emplace_back(key, definition.back().Value);
    }
    try {
      CheckProfileDefinition(definition, "the queue file " + path);
    } catch (const EProfileShareError &e) {
      throw EQueueFileError(std::string(e.what()) + ", so the queue is not used");
    }
  }
  // The folder need not exist yet. The result is empty when both keys are empty or missing, and
  // that is damage.
  queue.OutputFolder = Resolve(reader.Text(QueueSection, "OutputFolder"),
                               reader.Text(QueueSection, "RelativeOutputFolder"), folder, true);
  if (queue.OutputFolder.empty()) reader.Damaged("[queue] names no OutputFolder");
  queue.Priority = reader.Number(QueueSection, "Priority", settings::PriorityDefault, 0, 3);
  queue.Extension = Trim(reader.Text(QueueSection, "Extension"));
  // ".mp4" and "mp4" mean the same, so one leading dot is dropped. A "/" is refused because it
  // would turn the extension into part of a path.
  if (!queue.Extension.empty() && queue.Extension[0] == '.') queue.Extension.erase(0, 1);
  if (queue.Extension.find('/') != std::string::npos) reader.Damaged("[queue] Extension holds a '/'");
  queue.TwoPass = reader.Number(QueueSection, "TwoPass", 0, 0, 1) == 1;
  const int engineOptions = reader.Number(QueueSection, "EngineOptions", 0, 0, 1000);
  for (int i = 1; i <= engineOptions; ++i) {
    // A gap in the numbering reads as an empty text, which has no "=" and is reported as damage.
    // Further "=" signs belong to the value.
    const std::string line = reader.Text(QueueSection, Format("Engine%d", i));
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) reader.Damaged(Format("[queue] Engine%d is not NAME=VALUE", i));
    queue.EngineOptions.push_back(line);
  }
  // A missing count is damage, while a count of 0 is a well-formed file with nothing to do and
  // gets a message of its own.
  const int items = reader.Number(QueueSection, "Items", -1, 0, MaxItems);
  if (items < 0) reader.Damaged("[queue] does not say how many Items it holds");
  if (items == 0) throw EQueueFileError("the queue file " + path + " holds no files to convert");
  for (int i = 1; i <= items; ++i) queue.Items.push_back(ItemOfQueue(reader, i, folder));
  // Runs last because it needs the resolved source names of the items; when an option is refused
  // the caller gets no queue.
  CheckEngineOptions(queue, document, path);
  return queue;
}

// Copies what the user has set for the profile, so later changes in the settings do not reach the
// queue. Extension, two-pass and engine options keep TQueue's defaults here.
TQueue QueueFromSettings(const std::string &settingsFile, int profile, std::string outputFolder,
                         std::vector<TlvFilesRecord> items) {
  const TIniDocument settings = TIniFile(settingsFile).Load();
  TQueue queue;
  queue.Profile = profile;
  if (profile != TQueue::RawProfile) {
    const std::string section = ProfileSectionName(profile);
    for (const std::string &key : settings.Keys(section))
      queue.ProfileSettings.emplace_back(key, settings.ReadString(section, key, ""));
    // The definition goes along because the number means nothing where the user keeps other
    // profiles. The settings and the user's profile file name its section alike.
    if (!IsBuiltInProfile(profile)) {
      const TIniDocument mine = TIniFile(UserProfileFile(settingsFile)).Load();
      for (const std::string &key : mine.Keys(section))
        queue.UserProfile.emplace_back(key, mine.ReadString(section, key, ""));
    }
  }
  queue.OutputFolder = std::move(outputFolder);
  queue.Priority = settings.ReadInteger(settings::Section, settings::Priority, settings::PriorityDefault);
  // LoadQueue refuses a priority outside 0 to 3, so one found in the settings is replaced here, or
  // the saved queue could not be loaded again.
  if (queue.Priority < 0 || queue.Priority > 3) queue.Priority = settings::PriorityDefault;
  queue.Items = std::move(items);
  return queue;
}

// Reads the saved sound choice back from the queue's keys, lays the given values over it and turns
// the result into keys again.
void ApplySoundOverride(TQueue &queue, const TSoundTrackOverride &sound) {
  if (!sound.Given()) return;
  TIniDocument saved;
  for (const auto &[key, value] : queue.ProfileSettings) saved.WriteString(ProfileSection, key, value);
  TSoundTrackChoice choice;
  try {
    choice = ReadSoundTrackChoice(saved, ProfileSection);
  } catch (const EConvertError &e) {
    throw EQueueFileError(std::string("the profile's saved sound track choice is damaged: ") + e.what());
  }
  sound.ApplyTo(choice);
  for (const auto &[key, value] : SoundTrackChoiceKeys(choice)) {
    const auto same = [&key](const auto &entry) { return SameText(entry.first, key); };
    // A key already there is changed in place and a new one goes to the end. Appending without the
    // search would leave two entries for one key.
    const auto found = std::find_if(queue.ProfileSettings.begin(), queue.ProfileSettings.end(), same);
    if (found != queue.ProfileSettings.end())
      found->second = value;
    else
      queue.ProfileSettings.emplace_back(key, value);
  }
}

// The profile is settled first, in the user's own profile file, because the settings section to
// write is named after the number it gets there.
void ApplyQueueSettings(const std::string &settingsFile, const TQueue &queue) {
  int profile = queue.Profile;
  if (!queue.UserProfile.empty()) {
    TProfileDefinition definition;
    for (const auto &[key, value] : queue.UserProfile) definition.push_back({.Key = key, .Value = value});
    try {
      // The number stored in the queue gives way to the one the profile has on this machine, which
      // may differ from where it was saved.
      profile = AddUserProfile(settingsFile, definition, true).Index;
    } catch (const EProfileShareError &e) {
      throw EQueueFileError(e.what());
    }
  }
  TIniFile(settingsFile).Update([&](TIniDocument &doc) {
    // A raw queue skips this block and leaves the user's selected profile as it was; its folder
    // and priority are stored all the same.
    if (queue.Profile != TQueue::RawProfile) {
      const std::string section = ProfileSectionName(profile);
      // A queue written by hand without the choices leaves the user's own ones in place.
      if (!queue.ProfileSettings.empty()) doc.EraseSection(section);
      // When the queue brings choices the section was cleared first, so an old key the queue does
      // not name cannot linger among them.
      for (const auto &[key, value] : queue.ProfileSettings) doc.WriteString(section, key, value);
      doc.WriteInteger(settings::Section, settings::OutPutFormat, profile);
    }
    doc.WriteString(settings::Section, settings::OutPutDir, queue.OutputFolder);
    doc.WriteInteger(settings::Section, settings::Priority, queue.Priority);
    return true;
  });
}

}  // namespace marvo
