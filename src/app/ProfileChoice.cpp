/*
 * A profile's choice is held as one index per list, and here those indices are read, checked
 * against the lists and turned into the keys stored in the user settings file. Reading goes
 * through ReadSelection for both the saved and the default choice. Writing goes through
 * SectionWrites, which works out all keys and values in memory; Save and EnsureProfileSection then
 * put them into the file in a single Update. Files are loaded anew by each method, so a change
 * made by another program is seen on the next call.
 */
#include "app/ProfileChoice.h"

#include "app/GlobalUnit.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileEntryRules.h"
#include "app/SettingsKeys.h"
#include "app/UserProfiles.h"
#include "common/Convert.h"
#include "common/Format.h"

namespace marvo {

namespace {

// The index keys in the order OK writes them.
constexpr std::array<TProfileList, ProfileListCount> kIndexWriteOrder = {
    TProfileList::VideoSize, TProfileList::VideoBitRate, TProfileList::VideoEncoder,
    TProfileList::FrameRate, TProfileList::SampleRate,   TProfileList::AudioBitRate,
    TProfileList::Channel,   TProfileList::Volume,       TProfileList::AudioEncoder};

// A missing key reads as 0, the same as a stored 0. Where the difference matters, as in
// ShownSelection, the raw text has to be looked at again.
TProfileSelection ReadSelection(const TIniDocument &file, int profile) {
  const std::string section = ProfileSectionName(profile);
  TProfileSelection selection{};
  for (TProfileList list : AllProfileLists)
    selection[static_cast<size_t>(list)] = file.ReadInteger(section, IndexKey(list), 0);
  return selection;
}

}  // namespace

TProfileChoice::TProfileChoice(std::string settingsFile, std::string profileFile)
    : FSettings(std::move(settingsFile)), FProfiles(std::move(profileFile)) {}

TProfileChoice::TProfileChoice(const TGlobalObject &global)
    : TProfileChoice(global.SettingsFile(), global.ProfileFile()) {}

// Both file names go to LoadProfileDocument, here and in the other places that read a profile's
// definition, so lists, defaults and tuning values come from the same source.
TProfileLists TProfileChoice::LoadLists(int profile) const {
  return ReadProfileLists(LoadProfileDocument(FProfiles.FileName(), FSettings.FileName()), profile);
}

TProfileSelection TProfileChoice::StoredSelection(int profile) const {
  return ReadSelection(FSettings.Load(), profile);
}

// The defaults are kept under the same index keys as the user's choice, so one reader serves both.
TProfileSelection TProfileChoice::DefaultSelection(int profile) const {
  return ReadSelection(LoadProfileDocument(FProfiles.FileName(), FSettings.FileName()), profile);
}

TProfileSelection TProfileChoice::ShownSelection(int profile) const {
  // Loaded once, so that the indices and the raw texts checked below come from the same state of
  // the file.
  const TIniDocument settings = FSettings.Load();
  const std::string section = ProfileSectionName(profile);
  TProfileSelection shown = ReadSelection(settings, profile);
  const TProfileSelection defaults = DefaultSelection(profile);
  for (TProfileList list : AllProfileLists) {
    const size_t at = static_cast<size_t>(list);
    int value = 0;
    const std::string stored = settings.ReadString(section, IndexKey(list), std::string());
    // Only the success of the conversion counts; the number itself is already in `shown`. A stored
    // "0" is kept as the user's choice, while an empty or unreadable text takes the default: with
    // default 4, "0" shows 0 and "abc" shows 4.
    if (!TryStrToInt(stored, value)) shown[at] = defaults[at];
  }
  return shown;
}

// Indices can outlive the lists they were chosen from, for example when the profile file has since
// been given shorter lists.
TProfileSelection TProfileChoice::Resolve(const TProfileLists &lists, const TProfileSelection &selection) {
  TProfileSelection resolved{};
  for (TProfileList list : AllProfileLists)
    resolved[static_cast<size_t>(list)] = lists.ValidIndex(list, selection[static_cast<size_t>(list)]);
  return resolved;
}

// Values are checked as numbers but written as the text that was read. A key left out here is not
// removed from the settings file, so an earlier value of it stays.
void TProfileChoice::AppendH264Tuning(int profile, TWrites &writes) const {
  const TIniDocument profiles = LoadProfileDocument(FProfiles.FileName(), FSettings.FileName());
  const std::string section = ProfileSectionName(profile);

  const std::string bitExact = profiles.ReadString(section, "paraBitExact", "True");
  // Any case of "true" passes and keeps its spelling; other values write nothing.
  if (LowerCase(bitExact) == "true") writes.emplace_back("paraBitExact", bitExact);

  static const std::pair<const char *, const char *> positiveKeys[] = {
      {"paraMaxBitrate", "1500"}, {"paraBufferSize", "128"}, {"paraLevel", "13"},
      {"paraQscale", "25"},       {"paraGop", "250"},
  };
  // A missing key gets the fallback, so a profile without paraGop stores "250". A paraGop of "0"
  // is present but not positive and is skipped. Text that is not a number throws from StrToInt,
  // which stops the whole save before anything is written.
  for (const auto &[key, fallback] : positiveKeys) {
    const std::string value = profiles.ReadString(section, key, fallback);
    if (StrToInt(value) > 0) writes.emplace_back(key, value);
  }

  // 0 selects CAVLC, which the Baseline-only players (iPod, iPhone) need, and 1 CABAC; only a value
  // outside these falls back to CABAC.
  const std::string coder = profiles.ReadString(section, "paraCoder", "1");
  writes.emplace_back("paraCoder", StrToInt(coder) >= 0 ? coder : std::string("1"));
}

// Changes no file, so it may throw at any point without leaving a trace. Save and
// EnsureProfileSection both depend on this and call it before their Update.
TProfileChoice::TWrites TProfileChoice::SectionWrites(int profile, const TProfileSelection &selection) const {
  ProfileTitleFor(FSettings.FileName(), profile);  // throws for an unknown index
  const TProfileLists lists = LoadLists(profile);
  // Index keys and parameters are both taken from `chosen`, so the stored index and the stored
  // text cannot disagree.
  const TProfileSelection chosen = Resolve(lists, selection);
  auto entry = [&](TProfileList list) { return lists.EntryAt(list, chosen[static_cast<size_t>(list)]); };

  TWrites writes;
  writes.emplace_back("Description", ProfileTitleFor(FSettings.FileName(), profile));
  for (TProfileList list : kIndexWriteOrder)
    writes.emplace_back(IndexKey(list), std::to_string(chosen[static_cast<size_t>(list)]));

  // These three parameters store the entry's text as it stands; the encoders, the channel and the
  // volume go through a rule first.
  for (TProfileList list : {TProfileList::VideoSize, TProfileList::VideoBitRate, TProfileList::FrameRate})
    writes.emplace_back(ParaKey(list), entry(list));

  const std::string videoEncoder = entry(TProfileList::VideoEncoder);
  // An entry without a known engine name writes neither the encoder nor any tuning, although its
  // index has already been added above.
  if (const auto engine = VideoEngineName(videoEncoder)) {
    writes.emplace_back(ParaKey(TProfileList::VideoEncoder), *engine);
    if (IsH264Entry(videoEncoder)) AppendH264Tuning(profile, writes);
  }

  writes.emplace_back(ParaKey(TProfileList::SampleRate), entry(TProfileList::SampleRate));
  writes.emplace_back(ParaKey(TProfileList::AudioBitRate), entry(TProfileList::AudioBitRate));
  if (const auto channel = ChannelParameter(entry(TProfileList::Channel)))
    writes.emplace_back(ParaKey(TProfileList::Channel), *channel);
  // "150%" is stored as 150 * 256 / 100 = 384. "110%" is a number outside the rule and writes no
  // volume; an entry that is not a number throws.
  if (const auto volume = VolumeParameter(entry(TProfileList::Volume)))
    writes.emplace_back(ParaKey(TProfileList::Volume), *volume);
  if (const auto audioEngine = AudioEngineName(entry(TProfileList::AudioEncoder)))
    writes.emplace_back(ParaKey(TProfileList::AudioEncoder), *audioEngine);
  return writes;
}

void TProfileChoice::Save(int profile, const TProfileSelection &selection,
                          const std::vector<std::pair<std::string, std::string>> &more) {
  // Everything that can fail on the profile file's content is worked out before the settings file
  // is touched, so a failed OK leaves no half-saved choice behind.
  const TWrites writes = SectionWrites(profile, selection);
  const std::string section = ProfileSectionName(profile);
  FSettings.Update([&](TIniDocument &doc) {
    doc.WriteInteger(settings::Section, settings::OutPutFormat, profile);
    for (const auto &[key, value] : writes) doc.WriteString(section, key, value);
    // Written after the profile's own keys, so a key that appears in both ends with the value from
    // `more`.
    for (const auto &[key, value] : more) doc.WriteString(section, key, value);
    return true;
  });
}

bool TProfileChoice::EnsureProfileSection(int profile) {
  ProfileTitleFor(FSettings.FileName(), profile);  // throws for an unknown index
  const std::string section = ProfileSectionName(profile);
  // Spares the usual case the work of building the section. It does not decide alone: the file can
  // change before the Update below, which checks again.
  if (FSettings.SectionExists(section)) return false;
  TWrites writes;
  try {
    // Built from the same defaults that ShownSelection falls back on, so the dialog and the
    // converter agree for a profile never saved.
    writes = SectionWrites(profile, DefaultSelection(profile));
  } catch (const EConvertError &e) {
    // Reached from a batch start, where "'' is not a valid integer value" would tell nobody that the
    // profile file is missing or damaged.
    throw EConvertError(Format("The output profile \"%s\" cannot be read from %s: %s",
                               ProfileTitleFor(FSettings.FileName(), profile).c_str(), FProfiles.FileName().c_str(),
                               e.what()));
  }
  // Set only inside the Update, so the result is false when another writer's section was found
  // there.
  bool written = false;
  FSettings.Update([&](TIniDocument &doc) {
    // Another writer may have saved the profile since the check above; its choice wins.
    if (doc.SectionExists(section)) return false;
    for (const auto &[key, value] : writes) doc.WriteString(section, key, value);
    written = true;
    return true;
  });
  return written;
}

}  // namespace marvo
