/*
 * Finds the user's profiles in the file beside the settings file and joins them to the built-in
 * ones. UserIndexOf is the gate for both uses: ReadUserProfiles lists the titles behind it, and
 * LoadProfileDocument merges the sections it accepts. The files are loaded anew on each call, so
 * an edit shows at the next one.
 */
#include "app/UserProfiles.h"

#include <algorithm>

#include "app/GlobalUnit.h"
#include "app/ProfileCatalogue.h"
#include "common/Convert.h"
#include "common/Paths.h"

namespace marvo {

namespace {

constexpr char SectionPrefix[] = "formatinfo";

// The number of a user profile's section name, or -1.
int UserIndexOf(const std::string &lowerName) {
  // The prefix is lower case and compared exactly, so the name must arrive in lower case.
  const std::string prefix = SectionPrefix;
  if (lowerName.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string digits = lowerName.substr(prefix.size());
  // Five digits at most keep the number well within an int. A leading zero is refused, so that
  // each number has one spelling: "formatinfo0123" is not 123.
  if (digits.empty() || digits.size() > 5 || digits[0] == '0') return -1;
  for (char c : digits)
    if (c < '0' || c > '9') return -1;
  const int index = StrToInt(digits);
  return index >= ProfileCount && index < ProfileCount + MaxUserProfiles ? index : -1;
}

}  // namespace

std::string UserProfileFile(const std::string &settingsFile) {
  return ExtractFilePath(settingsFile) + UserProfileFileName;
}

std::vector<TUserProfile> ReadUserProfiles(const std::string &settingsFile) {
  const TIniDocument doc = TIniFile(UserProfileFile(settingsFile)).Load();
  std::vector<TUserProfile> profiles;
  for (const auto &[name, section] : doc.SplitSections()) {
    const int index = UserIndexOf(name);
    if (index < 0) continue;
    // A section with a blank title is dropped here, which leaves a gap in the numbers and so also
    // hides the profiles after it.
    const std::string title = Trim(section.ReadString(name, "Title", ""));
    if (!title.empty()) profiles.push_back({.Index = index, .Title = title});
  }
  std::sort(profiles.begin(), profiles.end(),
            [](const TUserProfile &a, const TUserProfile &b) { return a.Index < b.Index; });
  // The profile boxes number their items as the catalogue does, so only the unbroken run after the
  // built-in profiles is offered; a section a hand edit left beyond a gap is not a profile.
  size_t run = 0;
  while (run < profiles.size() && profiles[run].Index == ProfileCount + static_cast<int>(run)) ++run;
  // With ProfileCount + 0, + 1 and + 3 present, `run` stops at 2 and the third is cut off. The
  // loop relies on the sort above.
  profiles.resize(run);
  return profiles;
}

std::vector<TUserProfile> ReadUserProfiles() {
  return ReadUserProfiles(GlobalObject().SettingsFile());
}

// A built-in index is answered from the catalogue without reading the user's file.
std::string ProfileTitleFor(const std::string &settingsFile, int index) {
  if (IsBuiltInProfile(index)) return CatalogueTitles()[static_cast<size_t>(index)];
  for (const TUserProfile &profile : ReadUserProfiles(settingsFile))
    if (profile.Index == index) return profile.Title;
  throw std::out_of_range("No output profile with index " + std::to_string(index));
}

TIniDocument LoadProfileDocument(const std::string &profileFile, const std::string &settingsFile) {
  const TIniDocument builtIn = TIniFile(profileFile).Load();
  const TIniDocument user = TIniFile(UserProfileFile(settingsFile)).Load();
  // The sections are joined as text and parsed again as one document; the "\n" keeps a section
  // header off the last line of what precedes it. Titles and gaps are not checked here, so this
  // can hold sections that ReadUserProfiles does not offer.
  std::string text = builtIn.Text();
  for (const auto &[name, section] : user.SplitSections())
    if (UserIndexOf(name) >= 0) text += "\n" + section.Text();
  return TIniDocument::Parse(text);
}

TIniDocument LoadProfileDocument(const TGlobalObject &global) {
  return LoadProfileDocument(global.ProfileFile(), global.SettingsFile());
}

}  // namespace marvo
