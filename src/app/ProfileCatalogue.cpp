/*
 * Profiles are looked up here by index: numbers below ProfileCount go to a fixed table of titles,
 * higher ones to the user's own profiles, which are read afresh on each lookup. The same index
 * gives the section name under which a profile's settings are found, and from that section comes
 * the file extension for its outputs. The drop-down list is filled from both sources, built-in
 * titles first.
 */
#include "app/ProfileCatalogue.h"

#include <stdexcept>

#include "app/IniFile.h"
#include "app/UserProfiles.h"

namespace marvo {

// The order is part of the stored data: inserting, removing or moving a title would make saved
// OutPutFormat values and "formatInfo<N>" sections point to other profiles. The number of titles
// must equal ProfileCount, because ProfileTitle indexes this vector without a further check. Index
// 0 is the first iPod entry, and index 42 (SeedProfileCount) is "MP4 H.264 Same Size as Source".
// The vector is built on the first call and shared by later ones, so the returned reference stays
// valid.
const std::vector<std::string> &CatalogueTitles() {
  static const std::vector<std::string> titles = {
      "iPod Video MPEG-4 (*.mp4)",
      "iPod Video H.264  (*.mp4)",
      "iPod (320 x 240) MPEG-4 Excellent (*.mp4)",
      "iPod (320 x 240) MPEG-4 Normal (*.mp4)",
      "iPod (320 x 240) MPEG-4 Mini (*.mp4)",
      "Apple TV MPEG-4 High 480P (640 x 480) (*.mp4)",
      "Apple TV MPEG-4 Low  480P (640 x 480) (*.mp4)",
      "Apple TV MPEG-4 Normal 480P (640 x 480) (*.mp4)",
      "iPod Touch MPEG-4 Excellent (*.mp4)",
      "iPod Touch MPEG-4 (480 x 320) (*.mp4)",
      "iPod Touch MPEG-4 (320 x 240) (*.mp4)",
      "iPod Touch MPEG-4 Wide Screen (*.mp4)",
      "iPhone MPEG-4 Extra Video (*.mp4)",
      "iPhone MPEG-4 Wide Screen (*.mp4)",
      "Apple H.264 (320 x 240) (*.mp4)",
      "Apple H.264 480P (640 x 480)  (*.mp4)",
      "Apple H.264 720p (1280 x 720) (*.mp4)",
      "AVI Audio-Video Interleaved (*.avi)",
      "DivX Movie (*.avi)",
      "Xvid Movie (*.avi)",
      "iRiver PMP Video (*.avi)",
      "Creative Zen Player Video (*.avi)",
      "Archos Player Video (*.avi)",
      "PS3 MPEG-4 Video (480P)(*.mp4)",
      "PS3 MPEG-4 Video (480P) Excellent(*.mp4)",
      "PS3 MPEG-4 Video (720P)(*.mp4)",
      "PS3 MPEG-4 Video (1080P)(*.mp4)",
      "PSP MPEG-4 Excellent Quality(*.mp4)",
      "PSP MPEG-4 Normal Quality(*.mp4)",
      "PSP MPEG-4 Mini Size(*.mp4)",
      "PSP H.264/AVC Video (*.mp4)",
      "PSP Video (480P)(*.mp4)",
      "3GPP  -h263 - 3rd Generation Partnership Project (*.3gp)",
      "3GPP  -mpeg4- 3rd Generation Partnership Project (*.3gp)",
      "3GPP2 -h263 - 3rd Generation Partnership Project2 (*.3g2)",
      "3GPP2 -mpeg4- 3rd Generation Partnership Project2 (*.3g2)",
      "MOV - QuickTime (*.mov)",
      "MPEG-1 Moive (*.mpg)",
      "M4V MPEG-4 Video (*.m4v)",
      "M4A MPEG-4 Audio (*.m4a)",
      "MP3 MPEG Layer-3 Audio (*.mp3)",
      "AAC Advenced Audio Codec (*.aac)",
      "MP4 H.264 Same Size as Source (*.mp4)",
      "MP4 H.264 1080p (*.mp4)",
      "MP4 H.264 720p (*.mp4)",
      "MP4 H.264 480p Small (*.mp4)",
      "MP4 H.265/HEVC (*.mp4)",
      "WebM VP9 + Opus (*.webm)",
      "MKV AV1 + Opus (*.mkv)",
      "WebM AV1 + Opus (*.webm)",
      "FLAC Lossless Audio (*.flac)",
      "Opus Audio (*.opus)",
      "MP3 VBR Audio (*.mp3)",
      "M4A AAC 256k Audio (*.m4a)",
      "MKV Change Container Only (*.mkv)",
      "MP4 Change Container Only (*.mp4)",
  };
  return titles;
}

bool IsBuiltInProfile(int index) {
  return index >= 0 && index < ProfileCount;
}

// Built-in and negative indices are answered without reading the user's profiles. Higher ones are
// compared with each profile's Index, not with its position in the list, so an index of 56 or more
// is valid only while such a profile exists.
bool IsProfileIndex(int index) {
  if (IsBuiltInProfile(index)) return true;
  if (index < ProfileCount) return false;
  for (const TUserProfile &profile : ReadUserProfiles())
    if (profile.Index == index) return true;
  return false;
}

// Callers that cannot rule out a stale index, such as one stored for a user profile since removed,
// should ask IsProfileIndex first or be ready for the exception.
std::string ProfileTitle(int index) {
  if (IsBuiltInProfile(index)) return CatalogueTitles()[static_cast<size_t>(index)];
  if (index >= ProfileCount)
    for (const TUserProfile &profile : ReadUserProfiles())
      if (profile.Index == index) return profile.Title;
  throw std::out_of_range("No output profile with index " + std::to_string(index));
}

std::string ProfileSectionName(int index) {
  return "formatInfo" + std::to_string(index);
}

// 56 items give 20 rows, 7 items give 7.
int DropDownCountFor(int itemCount) {
  return itemCount > 20 ? 20 : itemCount;
}

// Assigning Items replaces whatever the box held, so the function can be called again after the
// user's profiles change without doubling entries.
void FillCatalogue(TCatalogueBox &box) {
  box.Items = CatalogueTitles();
  for (const TUserProfile &profile : ReadUserProfiles()) box.Items.push_back(profile.Title);
  box.DropDownCount = DropDownCountFor(static_cast<int>(box.Items.size()));
}

// A missing section is not an error here: an unknown index also answers "mp4".
std::string ProfileFileExt(const TIniDocument &profileFile, int index) {
  return profileFile.ReadString(ProfileSectionName(index), "FileExt", "mp4");
}

// The dot is already included, so this result must not be passed to OutputSuffix, which adds one
// itself: "mp4" would become "..mp4".
std::string OutputExtension(const TIniDocument &profileFile, int index) {
  return "." + ProfileFileExt(profileFile, index);
}

// Loads the profile file on each call; for several lookups, load it once and use the TIniDocument
// form.
std::string ProfileFileExt(const TIniFile &profileFile, int index) {
  return ProfileFileExt(profileFile.Load(), index);
}

std::string OutputExtension(const TIniFile &profileFile, int index) {
  return OutputExtension(profileFile.Load(), index);
}

}  // namespace marvo
