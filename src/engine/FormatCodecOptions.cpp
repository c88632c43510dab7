/*
 * Turns the text of format, codec, tag, sample format, bit rate and bitstream filter options into
 * engine state. Format and filter names are looked up in the libraries before anything is
 * assigned, so an unknown name throws FFmpegException and leaves the earlier choice in place; a
 * malformed tag does the same. Codec names are merely stored. An empty format, codec, tag or
 * filter value changes nothing.
 */
#include <new>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include "common/Convert.h"
#include "common/Format.h"
#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

// "pgmyuv" was a format of its own; today it is the image sequence format with a codec forced.
std::string FormatNameRule(TCustomFFmpeg &engine, const std::string &name) {
  if (name != "pgmyuv") return name;
  // The flag has to be set here: once the name is replaced, the result no longer differs from a
  // plain image2 request.
  engine.PgmyuvCompat = true;
  engine.Log(1, "pgmyuv format is deprecated, use image2");
  return "image2";
}

// Packs the tag with its first character in the lowest byte: "avc1" (hex 61 76 63 31) becomes
// 0x31637661. The step through uint8_t keeps a character above 127 from being sign-extended over
// its neighbours.
uint32_t TagValue(const std::string &tag, const char *message) {
  if (tag.size() != 4) throw FFmpegException(message);
  return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[3])) << 24;
}

// Clears the kind's name, then "copy" asks for a stream copy and any other text names the codec;
// the name is checked when a stream is made.
void SetCodecName(const std::string &value, std::string &codecName, bool &streamCopy) {
  if (value.empty()) return;
  codecName.clear();
  if (value == "copy")
    streamCopy = true;
  else
    codecName = value;
}

}  // namespace

void TCustomFFmpeg::SetInputFormat(const std::string &name) {
  if (name.empty()) return;
  const std::string formatName = FormatNameRule(*this, name);
  const AVInputFormat *format = av_find_input_format(formatName.c_str());
  if (!format) throw FFmpegException(Format("Unknown input format: %s", formatName.c_str()));
  InputFormat = format;
}

void TCustomFFmpeg::SetOutputFormat(const std::string &name) {
  if (name.empty()) return;
  const std::string formatName = FormatNameRule(*this, name);
  const AVOutputFormat *format = av_guess_format(formatName.c_str(), nullptr, nullptr);
  if (!format) throw FFmpegException(Format("Unknown output format: %s", formatName.c_str()));
  OutputFormat = format;
}

void TCustomFFmpeg::SetFormats(const std::string &name) {
  if (name.empty()) return;
  const std::string formatName = FormatNameRule(*this, name);
  const AVInputFormat *input = av_find_input_format(formatName.c_str());
  const AVOutputFormat *output = av_guess_format(formatName.c_str(), nullptr, nullptr);
  if (!input && !output) throw FFmpegException(Format("Unknown input or output format: %s", formatName.c_str()));
  // One of the two may be null: a name known as an output format alone sets InputFormat to null,
  // dropping one chosen earlier.
  InputFormat = input;
  OutputFormat = output;
}

void TCustomFFmpeg::SetVideoCodecName(const std::string &name) {
  SetCodecName(name, VideoCodecName, VideoStreamCopy);
}

void TCustomFFmpeg::SetAudioCodecName(const std::string &name) {
  SetCodecName(name, AudioCodecName, AudioStreamCopy);
}

void TCustomFFmpeg::SetSubtitleCodecName(const std::string &name) {
  SetCodecName(name, SubtitleCodecName, SubtitleStreamCopy);
}

void TCustomFFmpeg::SetVideoTag(const std::string &tag) {
  if (tag.empty()) return;
  VideoCodecTag = TagValue(tag, "video tag parameter must be 4 chars");
}

void TCustomFFmpeg::SetAudioTag(const std::string &tag) {
  if (tag.empty()) return;
  AudioCodecTag = TagValue(tag, "audio tag parameter must be 4 chars");
}

void TCustomFFmpeg::SetSampleFormat(const std::string &name) {
  if (name != "list") {
    // An unknown name raises no error here: the library returns AV_SAMPLE_FMT_NONE and that is
    // stored.
    AudioSampleFmt = av_get_sample_fmt(name.c_str());
    return;
  }
  char line[256];
  // For a negative format the library writes the column heading, so -1 gives the title line and 0
  // to 4 the packed formats u8 to dbl. AudioSampleFmt keeps its value.
  for (int format = -1; format <= 4; ++format)
    Log(1, Trim(av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(format))));
}

void TCustomFFmpeg::SetBitRateOption(const std::string &name, const std::string &value) {
  if (SetCheckedGenericOption(name, value) != TGenericOutcome::Set || !OnLogProc) return;
  const int type = !name.empty() && name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
  int64_t bitRate = 0;
  // The number is read back from the template, where a suffix is already resolved: "128k" reads as
  // 128000 and passes, "128" reads as 128 and warns. The warning does not undo the setting.
  av_opt_get_int(OptionTemplates.CodecTemplates[static_cast<size_t>(type)].get(), "b", 0, &bitRate);
  if (bitRate < 1000) Log(1, "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

void TCustomFFmpeg::AddBitstreamFilter(const std::string &optionName, const std::string &value) {
  // A value that starts with '=' holds no filter name and is ignored like an empty one.
  if (value.empty() || value[0] == '=') return;
  const std::string filterName = value.substr(0, value.find('='));
  const AVBitStreamFilter *filter = av_bsf_get_by_name(filterName.c_str());
  if (!filter) throw FFmpegException(Format("Unknown bitstream filter %s", Trim(value).c_str()));
  AVBSFContext *context = nullptr;
  if (av_bsf_alloc(filter, &context) < 0) throw std::bad_alloc();
  // Owned before the push, so that the context is freed if growing the chain throws.
  TBsfPtr owned(context);
  // The first letter of the option name picks the chain; any letter but 'v' and 'a', and an empty
  // name, lead to the subtitle chain. Filters keep the order in which they were added.
  const char kind = optionName.empty() ? 's' : optionName[0];
  TBitstreamFilterChain &chain =
      kind == 'v' ? VideoBitstreamFilters : (kind == 'a' ? AudioBitstreamFilters : SubtitleBitstreamFilters);
  chain.push_back(std::move(owned));
}

}  // namespace marvo
