#pragma once

// A profile as a file of its own, to take a user's changed profile to another machine. The file is
// an INI text with one section [profile]: its Version, the Title, and the keys of the profile's
// section of the profile file (Kind, FileExt, Format, the value lists, the H.264 tuning, extra
// engine Options), with the index keys set to the user's choice. docs/manual.md describes it.
// Importing adds it as a new "my" profile (app/UserProfiles.h); a built-in profile never changes.

#include <stdexcept>
#include <string>
#include <vector>

#include "app/ProfileChoice.h"

namespace marvo {

// A profile file that cannot be exported or imported; the message names the file and what is
// wrong (the key, the value and its line). Nothing was changed when it is raised.
class EProfileShareError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int ProfileShareVersion = 1;
// A profile takes about 1 KB; a file beyond this is not one and is not read.
inline constexpr unsigned ProfileShareMaxBytes = 64u << 10;

// The profile-share text of `profile` with `selection` as its chosen entries; without one, with the
// user's saved choice for it (as the settings dialog shows it).
std::string ExportProfileText(const std::string &settingsFile, const std::string &profileFile, int profile,
                              const TProfileSelection *selection = nullptr);
// The same written atomically to `path`.
void ExportProfile(const std::string &settingsFile, const std::string &profileFile, int profile,
                   const std::string &path, const TProfileSelection *selection = nullptr);

// A profile as files carry it: its Title and the keys of its profile-file section, each with the
// line it was read from (0 when it was not read from a file).
struct TProfileKey {
  std::string Key;
  std::string Value;
  int Line = 0;
};
using TProfileDefinition = std::vector<TProfileKey>;

// Throws EProfileShareError ("`place`, line N: what is wrong") for a key a profile does not have, a
// key given twice, a missing or unusable Title, a value outside its key's rule, or an engine option a
// file may not carry.
void CheckProfileDefinition(const TProfileDefinition &definition, const std::string &place);

// The definition of profile `profile` as the profile file (a built-in one) or the user's profiles
// keep it, Title included.
TProfileDefinition ProfileDefinitionOf(const std::string &settingsFile, const std::string &profileFile, int profile);

struct TImportedProfile {
  int Index = 0;
  std::string Title;  // unique: a title already in use gets " (2)", " (3)", ... before its pattern
};

// Adds a checked definition as the next "my" profile beside `settingsFile`. With `reuseSame`, a
// user profile of the same title and keys is answered instead of adding a copy (a queue opened
// twice). Throws EProfileShareError when the user already keeps MaxUserProfiles.
TImportedProfile AddUserProfile(const std::string &settingsFile, const TProfileDefinition &definition, bool reuseSame);

// Checks the file at `path` (named in messages) and adds it as the next "my" profile, with the
// file's choices as the user's saved choice for it. Throws EProfileShareError for a damaged file:
// too large, not a profile, a newer version, an unknown key or section, a value outside its rule, an
// engine option a file may not carry.
TImportedProfile ImportProfile(const std::string &settingsFile, const std::string &profileFile,
                               const std::string &path);

}  // namespace marvo
