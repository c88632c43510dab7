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

// The frame rate as one number: "29.97", "25"; empty when unknown.
std::string FrameRateText(int numerator, int denominator);
// Frames in the whole length at that rate, rounded; -1 when either is unknown.
int64_t TotalFrames(int numerator, int denominator, int64_t durationUs);

// A video bit rate to show. Containers such as Matroska state none for the stream (0): then the
// container's rate, or else the file's size over its length, stands in, marked as an average.
struct TShownBitRate {
  int64_t BitsPerSecond = 0;
  bool Average = false;
};
TShownBitRate ShownBitRate(int streamRate, int containerRate, int64_t fileSize, int64_t durationUs);

// An audio bit rate to show: the stream's own; else the average its muxer noted in the stream's
// tags (`taggedRate`, probe/StreamStatistics.h); else, for a file of sound alone, the container's
// rate or the file's size over its length, as an average. A sound track beside a picture has no
// other measure short of reading the whole file: 0 then, which the dialog shows as unknown.
TShownBitRate ShownAudioBitRate(int streamRate, int64_t taggedRate, bool soundOnly, int containerRate, int64_t fileSize,
                                int64_t durationUs);

}  // namespace marvo
