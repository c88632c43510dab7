#pragma once

#include <cstdint>
#include <string>

namespace marvo {

// No settings file this program writes comes near this size (a few dozen profile sections of a
// dozen keys); a larger one is damage, or not a settings file at all.
inline constexpr uint64_t MaxSettingsFileBytes = 4u << 20;

// A settings file that was set aside because it could not be the program's: where it went and why.
struct TDamagedSettings {
  std::string KeptAs;  // empty: the file is fine (or missing) and stays
  std::string Reason;
};

// Looks at the settings file once at start-up, before anything reads it: one that holds binary
// data (NUL bytes) or is larger than MaxSettingsFileBytes is renamed to "<file>.damaged" (an
// earlier damaged copy is kept too: "<file>.damaged.2", ...), so that the program starts from the
// defaults and the user still has the old file. Reads at most MaxSettingsFileBytes.
TDamagedSettings SetAsideDamagedSettings(const std::string &settingsFile);

// "the settings file F is damaged (WHY); it is kept as K and the default settings are used".
std::string DamagedSettingsText(const std::string &settingsFile, const TDamagedSettings &damaged);

}  // namespace marvo
