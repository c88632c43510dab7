/*
 * Translates the entries shown in the profile lists into the values stored for the converter.
 * Codec names go through two tables by way of Lookup, channels through fixed texts and volumes
 * through a calculation. An entry that is not offered gives nullopt, which the caller takes as a
 * sign to leave the parameter out; a volume that is not a number throws instead.
 */
#include "app/ProfileEntryRules.h"

#include "common/Convert.h"

namespace marvo {

namespace {

std::optional<std::string> Lookup(const std::vector<std::pair<std::string, std::string>> &table,
                                  const std::string &displayName) {
  // Only the searched name is lowered, so the names in the first column of a table must be lower
  // case or they would never match. The first matching row wins.
  const std::string lower = LowerCase(displayName);
  for (const auto &[display, engine] : table)
    if (display == lower) return engine;
  return std::nullopt;
}

}  // namespace

// Several displayed names may share an engine name: "h264" and "x264" both give libx264, so the
// engine name does not tell which entry was chosen.
const std::vector<std::pair<std::string, std::string>> &VideoCodecTable() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"mpeg-4", "mpeg4"},
      {"xvid", "libxvid"},
      {"h264", "libx264"},
      // Container names: the converter then leaves the codec to the container's default.
      {"3gp", "3gp"},
      {"3g2", "3g2"},
      {"mov", "mov"},
      {"flv", "flv"},
      {"swf", "swf"},
      {"wmv1", "wmv1"},
      {"wmv2", "wmv2"},
      {"wmv3", "wmv3"},
      {"msmpeg4", "msmpeg4"},
      {"msmpeg4v1", "msmpeg4v1"},
      {"msmpeg4v2", "msmpeg4v2"},
      {"mpeg1video", "mpeg1video"},
      {"mpeg2video", "mpeg2video"},
      {"h263", "h263"},
      {"h263p", "h263p"},
      {"rawvideo", "rawvideo"},
      {"rv10", "rv10"},
      {"rv20", "rv20"},
      {"dvvideo", "dvvideo"},
      {"huffyuv", "huffyuv"},
      {"ljpeg", "ljpeg"},
      {"mjpeg", "mjpeg"},
      {"svq1", "svq1"},
      {"zlib", "zlib"},
      // The encoders of today's quality-based outputs, and the picture copied as it is.
      {"x264", "libx264"},
      {"x265", "libx265"},
      {"vp9", "libvpx-vp9"},
      {"svt-av1", "libsvtav1"},
      {"copy", "copy"},
  };
  return table;
}

const std::vector<std::pair<std::string, std::string>> &AudioCodecTable() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"mp3", "libmp3lame"},    {"mp2", "mp2"},
      {"aac", "libfaac"},       {"ac-3", "ac3"},
      {"flac", "flac"},         {"amr_nb", "libamr_nb"},
      {"pcm_s16", "pcm_s16le"}, {"pcm_u16", "pcm_u16le"},
      {"pcm_alaw", "pcm_alaw"}, {"pcm_mulaw", "pcm_mulaw"},
      {"adpcm_ms", "adpcm_ms"}, {"adpcm_ima_wav", "adpcm_ima_wav"},
      {"wma1", "wmav1"},        {"wma2", "wmav2"},
      {"opus", "libopus"},      {"copy", "copy"},
  };
  return table;
}

std::optional<std::string> VideoEngineName(const std::string &displayName) {
  return Lookup(VideoCodecTable(), displayName);
}

std::optional<std::string> AudioEngineName(const std::string &displayName) {
  return Lookup(AudioCodecTable(), displayName);
}

// Matches "h264" in any case but not "x264", which keeps the tuning keys away from the
// quality-based entry.
bool IsH264Entry(const std::string &displayName) {
  return LowerCase(displayName) == "h264";
}

// Unlike the codec names, these texts must match exactly, case included.
std::optional<std::string> ChannelParameter(const std::string &entry) {
  if (entry == "as source") return std::string("as source");
  if (entry == "mono 1 channel") return std::string("1");
  if (entry == "stereo 2 channels") return std::string("2");
  return std::nullopt;
}

std::optional<std::string> VolumeParameter(const std::string &entry) {
  // Drops the last character, whatever it is, so "150%" becomes "150".
  const std::string number = entry.empty() ? std::string() : entry.substr(0, entry.size() - 1);
  const int percent = StrToInt(number);
  static const int offered[] = {25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 350, 400};
  // The result is on a scale where 256 stands for 100 percent: 150 gives 150 * 256 / 100 = 384.
  // The offered values are multiples of 25, so the division leaves no remainder. A number outside
  // the list, such as 110, gives nullopt.
  for (int value : offered)
    if (value == percent) return std::to_string(percent * 256 / 100);
  return std::nullopt;
}

}  // namespace marvo
