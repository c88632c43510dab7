/*
 * Moves the preference values between the settings file and a plain struct, and holds the small
 * checks the dialog applies while it is edited. Loading and storing use the same keys, so a new
 * preference has to be added to both and to the defaults.
 */
#include "app/PreferenceRules.h"

#include "app/SettingsKeys.h"
#include "app/Snapshots.h"
#include "common/Paths.h"

namespace marvo {

namespace k = marvo::settings;

TPreferenceValues LoadPreferences(const TIniFile &settings) {
  // One loaded document serves all reads, so the values belong to the same state of the file.
  const TIniDocument doc = settings.Load();
  const TSnapshotSettings snapshots = ReadSnapshotSettings(doc);
  TPreferenceValues v;
  v.SnapFolder = doc.ReadString(k::Section, k::SnapOutPutDir, DefaultSnapshotFolder());
  v.FullSize = snapshots.FullSize;
  v.SmallSize = snapshots.SmallSize;
  v.Bmp = snapshots.Bmp;
  v.Jpg = snapshots.Jpg;
  v.Quality = snapshots.Quality;
  v.Priority = doc.ReadInteger(k::Section, k::Priority, k::PriorityDefault);
  return v;
}

TPreferenceValues DefaultPreferences() {
  TPreferenceValues v;
  v.SnapFolder = DefaultSnapshotFolder();
  v.Bmp = true;
  v.Jpg = false;
  v.FullSize = true;
  v.SmallSize = false;
  v.Priority = 1;
  v.Quality = 20;
  return v;
}

void StorePreferences(TIniFile &settings, const TPreferenceValues &v) {
  settings.Update([&](TIniDocument &doc) {
    doc.WriteString(k::Section, k::SnapOutPutDir, v.SnapFolder.empty() ? DefaultSnapshotFolder() : v.SnapFolder);
    doc.WriteInteger(k::Section, k::SnapBmp, v.Bmp ? 1 : 0);
    doc.WriteInteger(k::Section, k::SnapJpg, v.Jpg ? 1 : 0);
    doc.WriteInteger(k::Section, k::SnapFullSize, v.FullSize ? 1 : 0);
    doc.WriteInteger(k::Section, k::SnapSmallSize, v.SmallSize ? 1 : 0);
    if (v.Quality > 0) doc.WriteInteger(k::Section, k::JpgCmp, v.Quality);
    doc.WriteInteger(k::Section, k::Priority, v.Priority);
    return true;
  });
}

// With the other box checked, unchecking gives false and is allowed; with the other box unchecked,
// the result is true and the clicked box stays checked.
bool AfterClick(bool clickedChecked, bool otherChecked) {
  return clickedChecked || !otherChecked;
}

bool QualityInRange(int value) {
  return value >= 1 && value <= 100;
}

}  // namespace marvo
