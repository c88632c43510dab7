#pragma once

#include <string>
#include <vector>

namespace marvo {

class TIniDocument;
class TIniFile;

// The built-in list of output profiles. A profile's position in it is its only identity: it names
// the section "formatInfo<N>" in the profile file and in the user settings file, and it is what
// the settings key OutPutFormat stores.
constexpr int ProfileCount = 56;
// The device profiles of the first releases come first, unchanged; today's outputs follow them.
constexpr int SeedProfileCount = 42;

// The titles in catalogue order, exactly as shown (inner blanks included).
const std::vector<std::string> &CatalogueTitles();
bool IsBuiltInProfile(int index);
// A built-in profile, or one of the user's own profiles of this run's settings folder
// (app/UserProfiles.h), which are numbered from ProfileCount on.
bool IsProfileIndex(int index);
// Throws std::out_of_range for an index that names no profile.
std::string ProfileTitle(int index);
// "formatInfo" followed by the index in decimal.
std::string ProfileSectionName(int index);

// What a profile drop-down box shows; the window copies it into its widget.
struct TCatalogueBox {
  std::vector<std::string> Items;
  int DropDownCount = 0;
};

// At most 20 visible rows, fewer when the box holds fewer items.
int DropDownCountFor(int itemCount);
// Empties the box, adds the titles in catalogue order followed by the user's own profiles, and sets
// the drop-down count.
void FillCatalogue(TCatalogueBox &box);

// FileExt of the profile's section (without the dot), "mp4" when the key or section is missing.
std::string ProfileFileExt(const TIniDocument &profileFile, int index);
// The same with a "." before it, as output file names use it.
std::string OutputExtension(const TIniDocument &profileFile, int index);
// The same, reading the profile file from disk.
std::string ProfileFileExt(const TIniFile &profileFile, int index);
std::string OutputExtension(const TIniFile &profileFile, int index);

}  // namespace marvo
