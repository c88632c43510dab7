/*
 * Turns raw facts about a media file (microseconds, rate fractions, codec names, stream fields)
 * into short display texts and figures. No call leaves anything behind for the next, so order does
 * not matter. Unknown input mostly gives an empty text, while a frame count gives -1 and a bit
 * rate 0. The simpler functions feed the others: the length text builds on the seconds text, the
 * stream rate on the frame rate, and the audio bit rate falls back on the general one.
 */
#include "app/FileFacts.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

#include "common/Format.h"
#include "common/ShortPath.h"
#include "probe/StreamFacts.h"

namespace marvo {

std::string ShortenedPath(const std::string &path, size_t longestWhole, size_t kept) {
  const std::string shortened = ShortPath(path, longestWhole, kept);
  // Comparing with the input tells whether anything was cut; only a cut path gets the two trailing
  // spaces.
  return shortened == path ? path : shortened + "  ";
}

std::string SecondsText(int64_t timeUs) {
  if (timeUs < 0) timeUs = 0;
  // Milliseconds are cut off, not rounded, and padded to three digits: 61045999 gives "61.045".
  return Format("%d.%.3d", static_cast<int>(timeUs / 1000000), static_cast<int>(timeUs % 1000000 / 1000));
}

std::string LengthText(int64_t durationUs) {
  return SecondsText(durationUs) + " Second";
}

std::string AudioCodecFromInfoText(const std::string &infoText) {
  static const std::string marker = "Audio: ";
  const size_t start = infoText.find(marker);
  // The marker must match exactly, with its capital and space; "Audio: aac (LC), 48000 Hz" gives
  // "aac (LC)".
  if (start == std::string::npos) return std::string();
  const size_t first = start + marker.size();
  // The codec's words end at the comma; a line without one is named up to its end.
  const size_t end = infoText.find_first_of(",\r\n", first);
  return infoText.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

std::string FrameRateText(int numerator, int denominator) {
  if (numerator <= 0 || denominator <= 0) return std::string();
  // Three decimals are always written, so the point stops the stripping of zeros before it reaches
  // the whole number: 25/1 goes "25.000", "25.", "25", and 100 keeps its zeros. 30000/1001 becomes
  // "29.97".
  std::string text = Format("%.3f", static_cast<double>(numerator) / denominator);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

int64_t TotalFrames(int numerator, int denominator, int64_t durationUs) {
  if (numerator <= 0 || denominator <= 0 || durationUs <= 0) return -1;
  // Multiplying as double keeps a long duration from overflowing 64 bits. Adding 0.5 before the
  // cast rounds: 10 s at 30000/1001 is 299.7, so 300 frames.
  return static_cast<int64_t>(static_cast<double>(durationUs) * numerator / denominator / 1e6 + 0.5);
}

TShownBitRate ShownBitRate(int streamRate, int containerRate, int64_t fileSize, int64_t durationUs) {
  if (streamRate > 0) return {streamRate, false};
  if (containerRate > 0) return {containerRate, true};
  // Bytes times 8 over microseconds times a million is where 8e6 comes from: 5000000 bytes in 10 s
  // give 4000000 b/s. Both values must be positive, which also rules out dividing by zero.
  if (fileSize > 0 && durationUs > 0)
    return {static_cast<int64_t>(static_cast<double>(fileSize) * 8e6 / static_cast<double>(durationUs)), true};
  return {0, false};
}

TShownBitRate ShownAudioBitRate(int streamRate, int64_t taggedRate, bool soundOnly, int containerRate, int64_t fileSize,
                                int64_t durationUs) {
  if (streamRate > 0) return {streamRate, false};
  if (taggedRate > 0) return {taggedRate, true};
  // The stream's rate is known to be missing here, so 0 is passed and whatever rate comes back is
  // marked as an average.
  if (soundOnly) return ShownBitRate(0, containerRate, fileSize, durationUs);
  return {0, false};
}

namespace {

using TKind = TStreamFacts::TKind;

// The names players and shops use; any other codec shows the library's name in capitals.
std::string CodecName(const std::string &codec) {
  // Built once, at the first call. Keys match exactly, so a codec in other letter case misses the
  // table and ends up in capitals below.
  static const std::map<std::string, std::string> names = {
      {"h264", "H.264"},        {"hevc", "HEVC"},
      {"av1", "AV1"},           {"vp8", "VP8"},
      {"vp9", "VP9"},           {"mpeg4", "MPEG-4 Part 2"},
      {"mpeg1video", "MPEG-1"}, {"mpeg2video", "MPEG-2"},
      {"h263", "H.263"},        {"mjpeg", "MJPEG"},
      {"theora", "Theora"},     {"prores", "ProRes"},
      {"dvvideo", "DV"},        {"vc1", "VC-1"},
      {"wmv3", "WMV 9"},        {"aac", "AAC"},
      {"mp3", "MP3"},           {"mp2", "MP2"},
      {"ac3", "AC-3"},          {"eac3", "E-AC-3"},
      {"dts", "DTS"},           {"truehd", "TrueHD"},
      {"opus", "Opus"},         {"vorbis", "Vorbis"},
      {"flac", "FLAC"},         {"alac", "ALAC"},
      {"wmav2", "WMA"},         {"subrip", "SubRip"},
      {"ass", "ASS"},           {"ssa", "SSA"},
      {"mov_text", "MP4 text"}, {"webvtt", "WebVTT"},
      {"dvd_subtitle", "DVD"},  {"hdmv_pgs_subtitle", "PGS"},
      {"dvb_subtitle", "DVB"},  {"png", "PNG"},
  };
  const auto found = names.find(codec);
  if (found != names.end()) return found->second;
  // The PCM variants differ only after the prefix, so "pcm_s16le" and "pcm_s24le" share one name.
  if (codec.rfind("pcm_", 0) == 0) return "PCM";
  std::string upper = codec;
  // Taking unsigned char matters: toupper is undefined for negative values other than EOF, which a
  // plain char may hold.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper;
}

std::string HdrKind(const std::string &transfer) {
  // Matches the library's transfer names exactly; any other transfer gives an empty text, and the
  // caller then adds nothing.
  if (transfer == "smpte2084") return "HDR PQ";
  if (transfer == "arib-std-b67") return "HDR HLG";
  return std::string();
}

// Covers count as pictures for size and bit depth, but not for HDR or frame rate, which test for
// video alone.
bool IsPicture(const TStreamFacts &stream) {
  return stream.Kind == TKind::Video || stream.Kind == TKind::Cover;
}

// A profile that only repeats the codec's name says nothing more ("MPEG-4 Simple Profile" stays).
bool SaysMore(const std::string &profile, const std::string &name) {
  return !profile.empty() && profile != name;
}

}  // namespace

std::string BitRateUnits(int64_t bitsPerSecond) {
  if (bitsPerSecond <= 0) return std::string();
  if (bitsPerSecond < 1000) return Format("%d b/s", static_cast<int>(bitsPerSecond));
  // Adding 500 rounds to the nearest thousand: 127600 shows as "128 kb/s". The range checks above
  // keep the value well inside an int.
  if (bitsPerSecond < 1000000) return Format("%d kb/s", static_cast<int>((bitsPerSecond + 500) / 1000));
  const double megabits = static_cast<double>(bitsPerSecond) / 1e6;
  return megabits < 100 ? Format("%.1f Mb/s", megabits) : Format("%.0f Mb/s", megabits);
}

std::string ContainerText(const std::string &shortName, const std::string &longName) {
  if (longName.empty()) return shortName;
  // Equal names are shown once, so the brackets appear only when they add something.
  if (shortName.empty() || shortName == longName) return longName;
  return longName + " (" + shortName + ")";
}

std::string CodecText(const TStreamFacts &stream) {
  const std::string name = CodecName(stream.Codec);
  std::string text = name;
  if (SaysMore(stream.Profile, name)) text += " " + stream.Profile;
  // A depth of 0 means unknown and is left out; subtitles never show one.
  if (stream.BitDepth > 0 && (IsPicture(stream) || stream.Kind == TKind::Audio))
    text += Format(", %d bit", stream.BitDepth);
  if (stream.Kind == TKind::Video) {
    const std::string hdr = HdrKind(stream.Transfer);
    if (!hdr.empty()) text += ", " + hdr;
  }
  return text;
}

std::string PictureSizeText(const TStreamFacts &stream) {
  if (!IsPicture(stream) || stream.Width <= 0 || stream.Height <= 0) return std::string();
  std::string text = Format("%dx%d", stream.Width, stream.Height);
  const int sarNum = stream.SampleAspectNum, sarDen = stream.SampleAspectDen;
  // A ratio with a zero or negative part counts as unknown and one with equal parts as square;
  // both leave the plain size.
  if (sarNum > 0 && sarDen > 0 && sarNum != sarDen) {
    // Widened before multiplying, so large sizes and ratios do not overflow an int. For 720x576
    // with SAR 16:15 this gives 11520:8640, whose common divisor 2880 brings it down to 4:3.
    const int64_t darNum = static_cast<int64_t>(stream.Width) * sarNum;
    const int64_t darDen = static_cast<int64_t>(stream.Height) * sarDen;
    const int64_t common = std::gcd(darNum, darDen);
    text += Format(", SAR %d:%d, DAR %lld:%lld", sarNum, sarDen, static_cast<long long>(darNum / common),
                   static_cast<long long>(darDen / common));
  }
  return text;
}

std::string StreamRateText(const TStreamFacts &stream) {
  if (stream.Kind == TKind::Video) {
    const std::string rate = FrameRateText(stream.FrameRateNum, stream.FrameRateDen);
    return rate.empty() ? rate : rate + " fps";
  }
  // Video has returned by now, so covers and subtitles leave here, as does sound without a known
  // sample rate.
  if (stream.Kind != TKind::Audio || stream.SampleRate <= 0) return std::string();
  std::string text = Format("%d Hz", stream.SampleRate);
  // A named layout says more than a count, so the number of channels is used only when the layout
  // is empty.
  if (!stream.ChannelLayout.empty())
    text += ", " + stream.ChannelLayout;
  else if (stream.Channels > 0)
    text += Format(", %d ch", stream.Channels);
  return text;
}

std::string LanguageAndTitle(const TStreamFacts &stream) {
  // With one part missing the other is returned alone, so no stray comma appears; with both
  // missing the empty title is the result.
  if (stream.Language.empty()) return stream.Title;
  if (stream.Title.empty()) return stream.Language;
  return stream.Language + ", " + stream.Title;
}

}  // namespace marvo
