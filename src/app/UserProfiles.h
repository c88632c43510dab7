#pragma once

// The user's own profiles ("my" profiles): imported or saved profiles kept in a file of the user's
// settings folder, beside the settings file, in the form of the profile file. Each is numbered
// after the built-in catalogue (ProfileCount, ProfileCount + 1, ...) and carries its title in its
// section, so the built-in profile file, which the program never writes, stays untouched.

#include <string>
#include <vector>

#include "app/IniFile.h"

namespace marvo {

class TGlobalObject;

inline constexpr char UserProfileFileName[] = "marvomyprofiles.ini";
// No user keeps more; a damaged number beyond it is not a profile.
inline constexpr int MaxUserProfiles = 1000;
inline constexpr char UserProfileHeading[] = "My profiles:";

// The file of the user's profiles beside `settingsFile`.
std::string UserProfileFile(const std::string &settingsFile);

struct TUserProfile {
  int Index = 0;
  std::string Title;
};

// The user's profiles beside `settingsFile` in number order: the sections "formatInfoN" that carry a
// Title, numbered without a gap from ProfileCount on (at most MaxUserProfiles).
std::vector<TUserProfile> ReadUserProfiles(const std::string &settingsFile);
// The same for this run's settings file.
std::vector<TUserProfile> ReadUserProfiles();

// The title of profile `index` among the built-in ones and the user's profiles beside
// `settingsFile`. Throws std::out_of_range when there is none.
std::string ProfileTitleFor(const std::string &settingsFile, int index);

// The profile file followed by the sections of the user's profiles. Only user sections numbered
// after the catalogue are taken, so a user file can never change what a built-in profile is.
TIniDocument LoadProfileDocument(const std::string &profileFile, const std::string &settingsFile);
TIniDocument LoadProfileDocument(const TGlobalObject &global);

}  // namespace marvo
