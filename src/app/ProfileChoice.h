#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/IniFile.h"
#include "app/ProfileLists.h"

namespace marvo {

class TGlobalObject;

// One selected index per list, in TProfileList order; -1 means nothing selected.
using TProfileSelection = std::array<int, ProfileListCount>;

// The rules of the profile settings dialog without its widgets: which lists a profile offers, which
// entries are selected on show and by Default, and what OK stores in the user settings file. Also
// gives a profile the user has never saved its default choice, so that the converter never works
// from the bare built-in fallbacks. Both files are opened by path on every call.
class TProfileChoice {
 public:
  TProfileChoice(std::string settingsFile, std::string profileFile);
  explicit TProfileChoice(const TGlobalObject &global);

  // The nine lists of the profile from the profile file.
  TProfileLists LoadLists(int profile) const;
  // The index keys saved by the user (settings file), each 0 when missing or not a number.
  TProfileSelection StoredSelection(int profile) const;
  // The profile's default entries (profile file), each 0 when missing or not a number.
  TProfileSelection DefaultSelection(int profile) const;
  // What the dialog shows on open: the user's saved index keys; a key never saved, or one that is
  // not a number (a damaged file), shows the profile's default entry, which is what the converter
  // uses for it (EnsureProfileSection).
  TProfileSelection ShownSelection(int profile) const;
  // What the boxes select: indices outside their list become -1.
  static TProfileSelection Resolve(const TProfileLists &lists, const TProfileSelection &selection);

  // OK for `profile` with the boxes' selected indices: OutPutFormat, Description, the nine index
  // keys and the parameters the converter reads, H.264 tuning included, written as one atomic
  // change. Throws EConvertError (nothing written) for a volume entry or H.264 tuning value that is
  // not a number, std::out_of_range for an unknown profile, EIniFileException when the file cannot
  // be written. `more`: further keys of the profile's section (the sound track choice) written in
  // the same change.
  void Save(int profile, const TProfileSelection &selection,
            const std::vector<std::pair<std::string, std::string>> &more = {});

  // When the settings file has no section for the profile, writes the one OK would write after
  // Default (OutPutFormat is left alone) and returns true. An existing section is never touched.
  // Throws EConvertError naming the profile and the profile file when the profile's section there
  // is missing or damaged (no volume list, a tuning value that is not a number).
  bool EnsureProfileSection(int profile);

 private:
  using TWrites = std::vector<std::pair<std::string, std::string>>;
  // The keys OK writes into the profile's section, in OK's order.
  TWrites SectionWrites(int profile, const TProfileSelection &selection) const;
  void AppendH264Tuning(int profile, TWrites &writes) const;

  TIniFile FSettings;
  TIniFile FProfiles;
};

}  // namespace marvo
