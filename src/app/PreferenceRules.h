#pragma once

// The rules of the preferences dialog, without its widgets: what it shows for the stored settings,
// the pairs of check boxes of which one always stays checked, Default and OK.

#include <string>

#include "app/IniFile.h"

namespace marvo {

struct TPreferenceValues {
  std::string SnapFolder;
  bool FullSize = true;
  bool SmallSize = true;
  bool Bmp = true;
  bool Jpg = true;
  int Quality = 30;  // JPEG quality 1..100
  int Priority = 1;  // 0 idle, 1 normal, 2 lower, 3 lowest
  // The quality controls only matter for JPEG pictures.
  bool QualityEnabled() const { return Jpg; }
};

// What the dialog shows for the settings file (each flag is on exactly when its key is 1).
TPreferenceValues LoadPreferences(const TIniFile &settings);
// "默认(&D)": BMP only, full size only, quality 20, normal priority, the default snapshot folder.
TPreferenceValues DefaultPreferences();
// OK: every value in one write of the settings file; an empty folder stores the default output
// folder, a quality below 1 keeps the stored one.
void StorePreferences(TIniFile &settings, const TPreferenceValues &values);

// A click on one box of a pair (sizes, formats): the clicked box's state after the click. A box
// cannot be unchecked while the other box of its pair is unchecked.
bool AfterClick(bool clickedChecked, bool otherChecked);

// The quality typed or slid: values outside 1..100 leave the other control as it is.
bool QualityInRange(int value);

}  // namespace marvo
