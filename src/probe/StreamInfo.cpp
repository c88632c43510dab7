// The probe's records: container facts and the facts of single audio and video streams.

#include <climits>
#include <cstdlib>

extern "C" {
#include <libavutil/parseutils.h>
}

#include "common/Format.h"
#include "medialib/PictureTurn.h"
#include "probe/CustomAVProbe.h"
#include "probe/ProbeLog.h"
#include "probe/ProbeTexts.h"

namespace marvo {

using namespace probe;

namespace {

// Saturates instead of wrapping, so an oversized bit rate or tag number ends at the int limit and
// keeps its sign.
int ClampToInt(int64_t value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The first tag of `keys` that is present: today's demuxers name some of the old fixed fields
// differently (ID3 and MP4 "artist" for the author, "date" for the year).
std::string FirstTag(const AVDictionary *metadata, std::initializer_list<const char *> keys) {
  // The order of the keys is their priority, and a tag that is present but empty is passed over
  // like a missing one.
  for (const char *key : keys) {
    std::string value = Tag(metadata, key);
    if (!value.empty()) return value;
  }
  return std::string();
}

// The leading number of a tag such as "2009-05-01" or "3/12"; 0 when it has none.
int LeadingNumber(const std::string &text) {
  const char *begin = text.c_str();
  while (*begin == ' ') ++begin;
  // Only a digit may start the number, so a sign gives 0 as well: "3/12" yields 3, "-3" yields 0.
  if (*begin < '0' || *begin > '9') return 0;
  // strtoll stops at the first character that is no digit and saturates on overflow; the clamp
  // then narrows the result to int.
  return ClampToInt(std::strtoll(begin, nullptr, 10));
}

// Seconds since 1970 from the container's creation tag. A missing tag and one that cannot be
// parsed both give 0, so callers cannot tell the two apart.
int64_t CreationTime(const AVDictionary *metadata) {
  const std::string text = Tag(metadata, "creation_time");
  int64_t microseconds = 0;
  // The last argument 0 makes av_parse_time read a date; with 1 it would read a duration.
  if (text.empty() || av_parse_time(&microseconds, text.c_str(), 0) < 0) return 0;
  return microseconds / 1000000;
}

int64_t ToMicroseconds(int64_t value, AVRational timeBase) {
  // The no-value marker has to be caught before scaling, or it would be converted like a real
  // time.
  if (value == AV_NOPTS_VALUE) return -1;
  // For example, 45000 ticks of 1/90000 second become 500000 microseconds.
  return av_rescale_q(value, timeBase, AVRational{1, 1000000});
}

// Fills the fields that the audio and video records have in common. It is a template because the
// two records are unrelated types that merely share these field names. The stream must not be
// null, and its type is for the caller to check.
template <typename TInfo>
void FillStreamFacts(TInfo &info, const AVStream *stream) {
  info.Language = LimitText(Tag(stream->metadata, "language"), LanguageCapacity);
  info.CodecName = LimitText(avcodec_get_name(stream->codecpar->codec_id), CodecNameCapacity);
  // The raw time keeps the no-value marker, while the microsecond twin below turns it into -1.
  info.StartTime = stream->start_time;
  info.StartTimeUs = ToMicroseconds(stream->start_time, stream->time_base);
  info.Duration = stream->duration;
  info.DurationUs = ToMicroseconds(stream->duration, stream->time_base);
  info.BitRate = ClampToInt(stream->codecpar->bit_rate);
}

}  // namespace

// With nothing loaded the record goes back with its defaults, so its numbers stay -1. Once a file
// is loaded, a missing year, track, bit rate or creation time reads 0 instead, which lets a caller
// tell the two states apart.
TFormatInfo TCustomAVProbe::GetFormatInfo() const {
  TFormatInfo info;
  const AVFormatContext *context = FormatContext();
  if (!context) {
    Log(LogInfo, MsgFileNotLoaded);
    return info;
  }
  info.StartTime = context->start_time == AV_NOPTS_VALUE ? -1 : context->start_time;
  info.Duration = context->duration == AV_NOPTS_VALUE ? -1 : context->duration;
  info.BitRate = context->bit_rate > 0 ? ClampToInt(context->bit_rate) : 0;
  info.Timestamp = CreationTime(context->metadata);
  const AVDictionary *tags = context->metadata;
  info.Title = LimitText(Tag(tags, "title"), TagTextCapacity);
  info.Author = LimitText(FirstTag(tags, {"author", "artist"}), TagTextCapacity);
  info.Copyright = LimitText(Tag(tags, "copyright"), TagTextCapacity);
  info.Comment = LimitText(Tag(tags, "comment"), TagTextCapacity);
  info.Album = LimitText(Tag(tags, "album"), TagTextCapacity);
  // LeadingNumber reduces a full date to its year: "2009-05-01" gives 2009.
  info.Year = LeadingNumber(FirstTag(tags, {"year", "date"}));
  info.Track = LeadingNumber(Tag(tags, "track"));
  info.Genre = LimitText(Tag(tags, "genre"), GenreTextCapacity);
  return info;
}

// A negative index asks for the first audio stream. Each failure returns the record with its
// defaults, so a caller recognises it by Channels or SampleRate still being -1.
TAudioStreamInfo TCustomAVProbe::GetAudioInfo(int streamIndex) const {
  TAudioStreamInfo info;
  if (!FormatContext()) {
    Log(LogInfo, MsgFileNotLoaded);
    return info;
  }
  if (streamIndex < 0) {
    streamIndex = FirstAudioStream();
    if (streamIndex == -1) {
      Log(LogError, MsgNoAudioStream);
      return info;
    }
  }
  const AVStream *stream = ValidStream(streamIndex);
  if (!stream) return info;
  if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
    Log(LogError, Format(MsgNotAudioStream, streamIndex));
    return info;
  }
  FillStreamFacts(info, stream);
  const AVCodecParameters *codec = stream->codecpar;
  info.Channels = codec->ch_layout.nb_channels;
  info.SampleRate = codec->sample_rate;
  // The format field holds a sample format for audio but a pixel format for video, which is why
  // the stream type is checked before it is read.
  info.SampleFormat = codec->format;
  return info;
}

// Follows the same steps as GetAudioInfo, then describes the picture as it is displayed rather
// than as it is stored.
TVideoStreamInfo TCustomAVProbe::GetVideoInfo(int streamIndex) const {
  TVideoStreamInfo info;
  if (!FormatContext()) {
    Log(LogInfo, MsgFileNotLoaded);
    return info;
  }
  if (streamIndex < 0) {
    streamIndex = FirstVideoStream();
    if (streamIndex == -1) {
      Log(LogError, MsgNoVideoStream);
      return info;
    }
  }
  const AVStream *stream = ValidStream(streamIndex);
  if (!stream) return info;
  if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
    Log(LogError, Format(MsgNotVideoStream, streamIndex));
    return info;
  }
  FillStreamFacts(info, stream);
  const AVCodecParameters *codec = stream->codecpar;
  // Width, height and sample aspect all go through this one turn so that they stay consistent: a
  // stored 1920x1080 picture with a rotation of 90 is reported as 1080 wide and 1920 high.
  const TPictureTurn turn = TPictureTurn::OfStream(stream);
  info.Height = turn.DisplayedHeight(codec->width, codec->height);
  info.Width = turn.DisplayedWidth(codec->width, codec->height);
  info.Rotation = turn.Rotation;
  // The display ratio is the sample aspect times width over height: 720x576 with 16:15 samples
  // gives about 1.333.
  const AVRational sar = turn.DisplayedSampleAspect(codec->sample_aspect_ratio);
  // An unknown sample aspect ratio (0/1) gives 0 rather than a made-up square-pixel ratio.
  info.AspectRatio = sar.num != 0 && sar.den != 0 && info.Height > 0
                         ? static_cast<float>(av_q2d(sar) * info.Width / info.Height)
                         : 0.0f;
  info.PixelFormat = codec->format;
  // Kept as two integers so that a rate such as 30000/1001 loses nothing to rounding.
  info.FrameRateNum = stream->r_frame_rate.num;
  info.FrameRateDen = stream->r_frame_rate.den;
  return info;
}

}  // namespace marvo
