#pragma once

// Texts the per-file dialogs show about a source: its name shortened to fit a label, its length,
// and the audio codec named in the probe's description.

#include <cstdint>
#include <string>

namespace marvo {

// The path itself when it has at most `longestWhole` characters, else its first `kept` characters,
// "..", its extension and two spaces. Counted in characters, so a UTF-8 name is never cut inside
// one.
std::string ShortenedPath(const std::string &path, size_t longestWhole, size_t kept);

// "<seconds>.<milliseconds> Second"; an unknown (negative) length shows as 0.
std::string LengthText(int64_t durationUs);
// "<seconds>.<milliseconds>" of a time in microseconds.
std::string SecondsText(int64_t timeUs);

// The words between the first "Audio: " of a stream description and the next comma (or the end of
// its line); empty without an audio line.
std::string AudioCodecFromInfoText(const std::string &infoText);

}  // namespace marvo
