/*
 * Builds the video, audio and subtitle streams of an output from the pending options. The three
 * builders share one path: choose an encoder, make a codec context, put the options into it, copy
 * its parameters into a new muxer stream, and move the record into the output's stream list. A
 * copied stream has no encoder, and its context carries just a few values. Encoders are configured
 * here but not opened. Failures leave as exceptions, and the pending codec name is forgotten on
 * success and failure alike, so it cannot reach the next output.
 */
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "common/Format.h"
#include "engine/CodecNames.h"
#include "engine/CustomFFmpeg.h"
#include "engine/StandardRates.h"

namespace marvo {

namespace {

// The encoder may be null, for a copied stream or a codec without an encoder. The library then
// fills in no codec, which is why type and id are set by hand.
TCodecContextPtr MakeCodecContext(const AVCodec *encoder, AVMediaType type, int codecId) {
  TCodecContextPtr context(avcodec_alloc_context3(encoder));
  if (!context) throw std::bad_alloc();
  context->codec_type = type;
  context->codec_id = static_cast<AVCodecID>(codecId);
  return context;
}

// A sample aspect as the encoders take it: a fraction with both terms at most 255.
AVRational SampleAspect(double value) {
  return av_d2q(value, 255);
}

// The codec context frees its matrices itself, so each context gets its own library copy.
uint16_t *CopyMatrix(const std::optional<TQuantMatrix> &matrix) {
  // A null matrix leaves the encoder with its own default.
  if (!matrix) return nullptr;
  auto *copy = static_cast<uint16_t *>(av_malloc(sizeof(TQuantMatrix)));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, matrix->data(), sizeof(TQuantMatrix));
  return copy;
}

// Moves p past the number it reads. Without a number at p it returns false and leaves both p and
// value as they were.
bool ReadInteger(const char *&p, int &value) {
  char *end = nullptr;
  const long number = std::strtol(p, &end, 10);
  if (end == p) return false;
  value = static_cast<int>(number);
  p = end;
  return true;
}

// "start,end,q/start,end,q...": a positive q is a fixed quantiser for the frames, a negative one a
// quality factor of -q percent.
std::vector<RcOverride> ParseRcOverride(const std::string &text) {
  std::vector<RcOverride> overrides;
  if (text.empty()) return overrides;
  const char *p = text.c_str();
  for (;;) {
    int start = 0;
    int end = 0;
    int q = 0;
    // Any single character is accepted between the numbers. The test for the terminating zero
    // stops the chain before anything behind the text is read.
    if (!ReadInteger(p, start) || *p++ == '\0' || !ReadInteger(p, end) || *p++ == '\0' || !ReadInteger(p, q))
      throw FFmpegException("error parsing rc_override");
    RcOverride item{};
    item.start_frame = start;
    item.end_frame = end;
    // "0,100,5/101,200,-50" gives quantiser 5 for frames 0 to 100, and quantiser 0 with a factor
    // of 0.5 for frames 101 to 200.
    if (q > 0) {
      item.qscale = q;
      item.quality_factor = 1.0f;
    } else {
      item.qscale = 0;
      item.quality_factor = static_cast<float>(-q) / 100.0f;
    }
    overrides.push_back(item);
    // Text between the third number and the next slash is skipped. A slash at the very end starts
    // another entry, which then fails to parse and throws.
    p = std::strchr(p, '/');
    if (!p) break;
    ++p;
  }
  return overrides;
}

// The list must not be null and must end with the terminator; callers test the pointer first.
template <typename T>
bool Listed(const T *list, T terminator, T value) {
  for (; *list != terminator; ++list)
    if (*list == value) return true;
  return false;
}

// JPEG encoders list their full-range formats first and refuse the limited-range twins unless the
// picture's range is stated; taking the full-range twin lets the scaler convert the range.
AVPixelFormat PreferFullRangeTwin(const AVPixelFormat *list, AVPixelFormat chosen) {
  static const std::pair<AVPixelFormat, AVPixelFormat> twins[] = {
      {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P},
      {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ422P},
      {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUVJ444P},
  };
  // An encoder may publish no list, and the choice then stands. With a list of YUVJ420P, YUV420P a
  // chosen YUV420P becomes YUVJ420P; in the opposite order it stays.
  if (!list) return chosen;
  for (const auto &[limited, full] : twins) {
    if (chosen != limited) continue;
    for (const AVPixelFormat *p = list; *p != AV_PIX_FMT_NONE; ++p) {
      if (*p == full) return full;  // the full-range twin comes first: the encoder prefers it
      if (*p == limited) return chosen;
    }
  }
  return chosen;
}

// The parameters are copied as they are now, so the codec context must be filled in before this
// call. The muxer context owns the stream; the output record only points to it.
AVStream *AddStream(TOutputFile &file, TOutputStream &output) {
  AVStream *stream = avformat_new_stream(file.Context.get(), nullptr);
  if (!stream) throw FFmpegException("Could not alloc stream");
  avcodec_parameters_from_context(stream->codecpar, output.Codec.get());
  output.Stream = stream;
  return stream;
}

// Clears the caller's string after use, so that a language marks one stream only.
void SetLanguage(AVStream *stream, std::string &language) {
  if (language.empty()) return;
  av_dict_set(&stream->metadata, "language", language.c_str(), 0);
  language.clear();
}

}  // namespace

// A named encoder must exist, or this throws. Without a name the container's default codec is
// taken, and a null result is no error here: the builders test the encoder before they read its
// lists. The codecId is set in both cases.
const AVCodec *TCustomFFmpeg::ChooseEncoder(const TOutputFile &file, AVMediaType type, const std::string &name,
                                            int &codecId) {
  if (!name.empty()) {
    if (!FindCodecID(name, type, true, codecId)) throw FFmpegException(LastError);
    return FindCodecByName(name, true);
  }
  codecId = av_guess_codec(file.Context->oformat, nullptr, file.Context->url, nullptr, type);
  return codecId != AV_CODEC_ID_NONE ? avcodec_find_encoder(static_cast<AVCodecID>(codecId)) : nullptr;
}

// Takes the frame size, rate, format and quality from the engine's pending options. The recorded
// options go in first and the engine's own settings after them, so for a field set by both the
// later assignment counts.
void TCustomFFmpeg::NewVideoStream(TOutputFile &file) {
  // Everything is checked before the stream is added, so a failure leaves the muxer unchanged.
  TOutputStream output;
  AVRational sampleAspect = {0, 1};
  int codecId = AV_CODEC_ID_NONE;
  try {
    if (!VideoStreamCopy) output.Encoder = ChooseEncoder(file, AVMEDIA_TYPE_VIDEO, VideoCodecName, codecId);
    output.Codec = MakeCodecContext(output.Encoder, AVMEDIA_TYPE_VIDEO, codecId);
    AVCodecContext *c = output.Codec.get();
    AVCodecContext *videoTemplate = Templates().CodecTemplates[AVMEDIA_TYPE_VIDEO].get();
    c->thread_count = ThreadCount;
    if (VideoCodecTag != 0) c->codec_tag = VideoCodecTag;
    // Bit 1 asks for global headers and bit 2 for local ones; 0 leaves the choice to the
    // container. The template gets the same bits because ApplyRecordedOptions reads from it
    // afterwards, and a recorded "flags" value could otherwise drop them.
    if ((VideoGlobalHeader & 1) || (VideoGlobalHeader == 0 && (file.Context->oformat->flags & AVFMT_GLOBALHEADER))) {
      c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      videoTemplate->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (VideoGlobalHeader & 2) {
      c->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
      videoTemplate->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    }

    if (VideoStreamCopy) {
      output.StreamCopy = true;
      // Picture aspect to sample aspect: 720x576 shown at 4:3 gives 576 * 1.3333 / 720 = 1.0667,
      // or 16/15. Without a size the picture is taken as 4:3, so an aspect of 4/3 gives square
      // samples.
      sampleAspect =
          SampleAspect(FrameWidth * FrameHeight != 0 ? static_cast<double>(FrameHeight) * FrameAspectRatio / FrameWidth
                                                     : FrameAspectRatio * 3.0 / 4.0);
      c->sample_aspect_ratio = sampleAspect;
    } else {
      // 25 frames per second when no rate is known. Unless ForceFps is set, the rate is then moved
      // to the nearest one the encoder lists and passed through RateTheEncoderTakes.
      AVRational rate = FrameRate.num != 0 ? FrameRate : AVRational{25, 1};
      ApplyRecordedOptions(c, videoTemplate, AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
      ApplyPrivateOptions(c);
      if (output.Encoder && output.Encoder->supported_framerates && !ForceFps)
        rate = output.Encoder->supported_framerates[av_find_nearest_q_idx(rate, output.Encoder->supported_framerates)];
      if (!ForceFps) rate = RateTheEncoderTakes(static_cast<AVCodecID>(codecId), rate);
      // The time base is the inverse of the rate, one tick per frame: 25/1 gives 1/25.
      c->time_base = {rate.den, rate.num};
      c->framerate = rate;
      // Pads that would make a picture no encoder can hold are refused before they overflow.
      const int64_t width = static_cast<int64_t>(FrameWidth) + PadLeft + PadRight;
      const int64_t height = static_cast<int64_t>(FrameHeight) + PadTop + PadBottom;
      // The range is tested first, because the casts to unsigned would cut a larger value before
      // the library could judge it.
      if (width > INT32_MAX || height > INT32_MAX ||
          (width > 0 && height > 0 &&
           av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0, nullptr) < 0))
        throw FFmpegException(Format("The pads (top %d, bottom %d, left %d, right %d) make a picture of %" PRId64
                                     "x%" PRId64 ", larger than any encoder takes",
                                     PadTop, PadBottom, PadLeft, PadRight, width, height));
      c->width = static_cast<int>(width);
      c->height = static_cast<int>(height);
      // Uses the padded size, as that is the picture the encoder gets: 16:9 at 720x576 gives
      // 1.7778 * 576 / 720 = 1.4222, or 64/45.
      sampleAspect =
          SampleAspect(c->width * c->height != 0 ? static_cast<double>(FrameAspectRatio) * c->height / c->width
                                                 : FrameAspectRatio * 3.0 / 4.0);
      c->sample_aspect_ratio = sampleAspect;
      c->pix_fmt = static_cast<AVPixelFormat>(FramePixFmt);
      // A format the encoder does not list is replaced by the first one it does; the full-range
      // choice below then works on the result.
      if (output.Encoder && output.Encoder->pix_fmts && !Listed(output.Encoder->pix_fmts, AV_PIX_FMT_NONE, c->pix_fmt))
        c->pix_fmt = output.Encoder->pix_fmts[0];
      if (output.Encoder) c->pix_fmt = PreferFullRangeTwin(output.Encoder->pix_fmts, c->pix_fmt);
      // A group size of 0 makes every picture an intra picture.
      if (IntraOnly) c->gop_size = 0;
      if (VideoQScale != 0 || SameQuality) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // The record keeps the exact value, while global_quality holds only its whole part.
        output.Quality = QualityPerQScale * VideoQScale;
        c->global_quality = static_cast<int>(output.Quality);
      }
      c->intra_matrix = CopyMatrix(IntraMatrix);
      c->inter_matrix = CopyMatrix(InterMatrix);
      const std::vector<RcOverride> overrides = ParseRcOverride(VideoRcOverride);
      if (!overrides.empty()) {
        // The codec context frees this array itself, so it must come from the library's allocator
        // and cannot point into the vector.
        c->rc_override = static_cast<RcOverride *>(av_malloc_array(overrides.size(), sizeof(RcOverride)));
        if (!c->rc_override) throw std::bad_alloc();
        std::memcpy(c->rc_override, overrides.data(), overrides.size() * sizeof(RcOverride));
        c->rc_override_count = static_cast<int>(overrides.size());
      }
      // Only when no option has set it: the decoder buffer starts three quarters full, so a size
      // of 1000000 gives 750000.
      if (c->rc_initial_buffer_occupancy == 0) c->rc_initial_buffer_occupancy = c->rc_buffer_size * 3 / 4;
      // The library counts from 8 bits: 8 is stored as 0 and 10 as 2.
      c->intra_dc_precision = IntraDcPrecision - 8;
      if (DoPsnr) c->flags |= AV_CODEC_FLAG_PSNR;
      if (DoPass == 1) c->flags |= AV_CODEC_FLAG_PASS1;
      if (DoPass == 2) c->flags |= AV_CODEC_FLAG_PASS2;
    }

    AVStream *stream = AddStream(file, output);
    // Set on the stream as well as on the codec, for muxers that read the aspect there.
    stream->sample_aspect_ratio = sampleAspect;
    // Only a wish: the muxer may choose another time base when it writes the header.
    if (!output.StreamCopy) stream->time_base = c->time_base;
  } catch (...) {
    VideoCodecName.clear();
    throw;
  }
  // A moved-from list has no guaranteed content; the clear makes sure the next output starts
  // without filters.
  output.BitstreamFilters = std::move(VideoBitstreamFilters);
  VideoBitstreamFilters.clear();
  file.Streams.push_back(std::move(output));
  // The choices made for this stream go back to their defaults, so that the next output does not
  // inherit them.
  VideoDisable = false;
  VideoCodecName.clear();
  VideoStreamCopy = false;
}

// Follows the same steps as the video builder. Global headers depend on the container alone here.
void TCustomFFmpeg::NewAudioStream(TOutputFile &file) {
  TOutputStream output;
  int codecId = AV_CODEC_ID_NONE;
  try {
    if (!AudioStreamCopy) output.Encoder = ChooseEncoder(file, AVMEDIA_TYPE_AUDIO, AudioCodecName, codecId);
    output.Codec = MakeCodecContext(output.Encoder, AVMEDIA_TYPE_AUDIO, codecId);
    AVCodecContext *c = output.Codec.get();
    AVCodecContext *audioTemplate = Templates().CodecTemplates[AVMEDIA_TYPE_AUDIO].get();
    c->thread_count = ThreadCount;
    if (AudioCodecTag != 0) c->codec_tag = AudioCodecTag;
    if (file.Context->oformat->flags & AVFMT_GLOBALHEADER) {
      c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      audioTemplate->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }

    if (AudioStreamCopy) {
      output.StreamCopy = true;
      // A copied stream gets the library's default layout for the channel count, and none when the
      // count is unknown.
      if (AudioChannels > 0) av_channel_layout_default(&c->ch_layout, AudioChannels);
    } else {
      ApplyRecordedOptions(c, audioTemplate, AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
      ApplyPrivateOptions(c);
      // Values of -99999 and below mean that no quality was set, which keeps 0 and small negative
      // numbers usable as real settings.
      if (AudioQScale > -99999.0f) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        output.Quality = QualityPerQScale * AudioQScale;
        c->global_quality = static_cast<int>(output.Quality);
      }
      // The input's layout only describes the output when the channel count was kept.
      const uint64_t mask = static_cast<uint64_t>(AudioChannelLayout);
      // Each set bit of the mask is one channel. A six-channel mask with AudioChannels at 2 does
      // not match, so the default stereo layout is used; a mask of two bits would be kept.
      if (mask != 0 && AudioChannels > 0 && av_popcount64(mask) == AudioChannels)
        av_channel_layout_from_mask(&c->ch_layout, mask);
      else if (AudioChannels > 0)
        av_channel_layout_default(&c->ch_layout, AudioChannels);
      c->sample_fmt = static_cast<AVSampleFormat>(AudioSampleFmt);
      // As with pixel formats, an unlisted sample format gives way to the encoder's first.
      if (output.Encoder && output.Encoder->sample_fmts &&
          !Listed(output.Encoder->sample_fmts, AV_SAMPLE_FMT_NONE, c->sample_fmt))
        c->sample_fmt = output.Encoder->sample_fmts[0];
    }
    // Placed after the options and outside the branch, so it holds for copied and encoded sound.
    // The time base is one tick per sample: 48000 gives 1/48000.
    c->sample_rate = AudioSampleRate;
    c->time_base = {1, AudioSampleRate};

    AVStream *stream = AddStream(file, output);
    if (!output.StreamCopy) stream->time_base = c->time_base;
    SetLanguage(stream, AudioLanguage);
    if (!output.StreamCopy) output.MatrixEncoding = AudioMatrixEncoding;
  } catch (...) {
    // A failure also drops the language and the matrix encoding, which belong to this stream only.
    AudioCodecName.clear();
    AudioLanguage.clear();
    AudioMatrixEncoding.clear();
    throw;
  }
  output.BitstreamFilters = std::move(AudioBitstreamFilters);
  AudioBitstreamFilters.clear();
  file.Streams.push_back(std::move(output));
  AudioDisable = false;
  AudioCodecName.clear();
  AudioMatrixEncoding.clear();
  AudioStreamCopy = false;
}

// The short form of the same path: there is no size, rate or format to settle, so the context gets
// only the recorded and private options.
void TCustomFFmpeg::NewSubtitleStream(TOutputFile &file) {
  TOutputStream output;
  int codecId = AV_CODEC_ID_NONE;
  try {
    if (!SubtitleStreamCopy) output.Encoder = ChooseEncoder(file, AVMEDIA_TYPE_SUBTITLE, SubtitleCodecName, codecId);
    output.Codec = MakeCodecContext(output.Encoder, AVMEDIA_TYPE_SUBTITLE, codecId);
    AVCodecContext *c = output.Codec.get();
    if (SubtitleStreamCopy) {
      output.StreamCopy = true;
    } else {
      ApplyRecordedOptions(c, Templates().CodecTemplates[AVMEDIA_TYPE_SUBTITLE].get(),
                           AV_OPT_FLAG_SUBTITLE_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
      ApplyPrivateOptions(c);
    }
    AVStream *stream = AddStream(file, output);
    SetLanguage(stream, SubtitleLanguage);
  } catch (...) {
    // Cleared before the exception goes on, so that a later output does not take over the failed
    // stream's codec or language.
    SubtitleCodecName.clear();
    SubtitleLanguage.clear();
    throw;
  }
  output.BitstreamFilters = std::move(SubtitleBitstreamFilters);
  SubtitleBitstreamFilters.clear();
  // The record is added last, when the muxer stream exists and the filters have been handed over.
  file.Streams.push_back(std::move(output));
  SubtitleDisable = false;
  SubtitleCodecName.clear();
  SubtitleStreamCopy = false;
}

}  // namespace marvo
