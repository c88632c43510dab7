#pragma once

#include <QLocale>

namespace marvo {

// The windows' texts are written in Chinese; any other locale gets the English translation from
// the data folder's "translations" folder. Replaces the translation installed before. Answers
// false when the English translation was wanted but could not be loaded (the texts stay Chinese).
bool InstallTranslation(const QLocale &locale);

// Whether the locale reads the windows in their own language.
bool IsChineseLocale(const QLocale &locale);

}  // namespace marvo
