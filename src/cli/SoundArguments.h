#pragma once

#include <functional>
#include <string>

#include "app/SoundTrackChoice.h"

namespace marvo::cli {

// Takes `arg` when it is one of the sound track options (--audio-lang, --audio-track, --audio-copy,
// --mixdown), reading its value through `value`; false otherwise. Throws ECliUsage for a bad value.
bool ParseSoundOption(const std::string &arg, const std::function<std::string()> &value, TSoundTrackOverride &sound);
// The sound track part of the usage text.
std::string SoundUsageText();

}  // namespace marvo::cli
