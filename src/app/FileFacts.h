#pragma once

// Texts the per-file dialogs show about a source: its name shortened to fit a label, its length,
// and the audio codec named in the probe's description.

#include <cstdint>
#include <string>

namespace marvo {

struct TStreamFacts;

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

// A bit rate in the unit people read: "850 b/s", "128 kb/s", "12.3 Mb/s", "150 Mb/s"; empty for 0.
std::string BitRateUnits(int64_t bitsPerSecond);

// The container: the library's long name with its short names, "QuickTime / MOV (mov,mp4,m4a,3gp,3g2,mj2)".
std::string ContainerText(const std::string &shortName, const std::string &longName);

// A stream's codec as players name it, with what decides whether a device plays it: the profile,
// the depth of the samples and the kind of HDR ("HEVC Main 10, 10 bit, HDR PQ", "H.264 High, 8 bit",
// "AAC LC", "FLAC, 24 bit", "SubRip").
std::string CodecText(const TStreamFacts &stream);
// A picture's size, with its shape when the pixels are not square: "1920x1080",
// "720x576, SAR 16:15, DAR 4:3". Empty for sound and subtitles.
std::string PictureSizeText(const TStreamFacts &stream);
// "25 fps", "29.97 fps" for a picture (none for a cover, which is one picture); "48000 Hz, stereo"
// for sound; empty otherwise.
std::string StreamRateText(const TStreamFacts &stream);
// The language and the title of a stream as one text: "eng, Commentary"; empty without either.
std::string LanguageAndTitle(const TStreamFacts &stream);

}  // namespace marvo
