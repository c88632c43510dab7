#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "common/Format.h"
#include "engine/CodecNames.h"
#include "engine/CustomFFmpeg.h"
#include "engine/EngineText.h"
#include "medialib/LibraryLoader.h"
#include "medialib/MediaUrl.h"

namespace marvo {

namespace {

// The picture and sound parameters that a raw or device input needs to be read at all; demuxers that
// do not know an option leave it alone.
void FillOpenOptions(const TCustomFFmpeg &e, TDictionary &options) {
  if (e.FrameRate.num > 0 && e.FrameRate.den > 0)
    options.Set("framerate", Format("%d/%d", e.FrameRate.num, e.FrameRate.den).c_str());
  const int width = e.FrameWidth + e.PadLeft + e.PadRight;
  const int height = e.FrameHeight + e.PadTop + e.PadBottom;
  if (width > 0 && height > 0) options.Set("video_size", Format("%dx%d", width, height).c_str());
  if (e.FramePixFmt >= 0) {
    const char *name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(e.FramePixFmt));
    if (name) options.Set("pixel_format", name);
  }
  if (e.AudioSampleRate > 0) options.Set("sample_rate", Format("%d", e.AudioSampleRate).c_str());
  if (e.AudioChannels > 0) options.Set("channels", Format("%d", e.AudioChannels).c_str());
  if (e.VideoChannel != 0) options.Set("channel", Format("%d", e.VideoChannel).c_str());
  if (!e.VideoStandard.empty()) options.Set("standard", e.VideoStandard.c_str());
  if (e.LoopInput) options.Set("loop", "1");
}

// Whether the demuxer of `file` would have taken any of the open options (the raw-input ones
// are there for every open; demuxers that do not know them leave them alone).
bool DemuxerTakesAny(AVFormatContext &file, const TDictionary &options) {
  const AVDictionaryEntry *entry = nullptr;
  while ((entry = av_dict_get(options.Raw(), "", entry, AV_DICT_IGNORE_SUFFIX))) {
    if (av_opt_find(&file, entry->key, nullptr, 0, 0)) return true;
    // Only a demuxer with options of its own has an AVClass at the head of its private data.
    const bool ownOptions = file.iformat && file.iformat->priv_class && file.priv_data;
    if (ownOptions && av_opt_find(file.priv_data, entry->key, nullptr, 0, 0)) return true;
  }
  return false;
}

// Whether a file opened and analysed without the recorded demuxer options serves as well as one
// opened with them: true when there are none, or when they only ask for generated presentation
// times, which the library consults while reading packets, after the open. `readFlags` gets the
// flags to add to such a file.
bool PlainOpenServes(const TOptionTemplates &templates, int &readFlags) {
  readFlags = 0;
  if (!templates.Created()) return true;
  for (const TRecordedOption &recorded : templates.RecordedNames) {
    const AVOption *option = av_opt_find(templates.FormatTemplate.get(), recorded.Name.c_str(), nullptr, 0, 0);
    if (option && (option->flags & AV_OPT_FLAG_DECODING_PARAM) && recorded.Name != "fflags") return false;
  }
  TFormatContextPtr plain(avformat_alloc_context());
  int64_t asked = 0;
  if (!plain || av_opt_get_int(templates.FormatTemplate.get(), "fflags", 0, &asked) < 0) return false;
  const int added = static_cast<int>(asked) & ~plain->flags;
  const int removed = plain->flags & ~static_cast<int>(asked);
  if (removed != 0 || (added & ~AVFMT_FLAG_GENPTS) != 0) return false;
  readFlags = added;
  return true;
}

// The picture rate a stream's pictures are converted at: the container's, unless one picture at that
// rate would outlast the whole file (damage in the numbers it is computed from; one picture of
// 950 s in a 2 s clip), then the codec's own, else the common 25 per second.
AVRational SaneFrameRate(const AVFormatContext *context, const AVStream *stream, AVRational codecBase) {
  const AVRational rate = stream->r_frame_rate;
  const int64_t length = context->duration;
  const auto fits = [length](AVRational r) {
    return r.num > 0 && r.den > 0 && av_rescale(1000000, r.den, r.num) <= length;
  };
  if (length <= 0 || length == AV_NOPTS_VALUE || rate.num <= 0 || rate.den <= 0 || fits(rate)) return rate;
  const AVRational codecRate{codecBase.den, codecBase.num};
  return fits(codecRate) && av_q2d(codecRate) <= 1000 ? codecRate : AVRational{25, 1};
}

}  // namespace

bool TCustomFFmpeg::OpenInputFile(const std::string &fileName, TInputFormatPtr loaded) {
  // The per-input options belong to this input whether it opens or not.
  struct TPerInputReset {
    TCustomFFmpeg &Engine;
    ~TPerInputReset() { Engine.ClearPerInputOptions(); }
  } perInputReset{*this};

  if (InputFileCount() >= MaxFiles) {
    LastError = Format("%s: Too many input files (at most %d)", fileName.c_str(), MaxFiles);
    return false;
  }

  TFormatContextPtr pending(avformat_alloc_context());
  if (!pending) {
    LastError = OpenErrorText(fileName, AVERROR(ENOMEM));
    return false;
  }
  int videoId = 0;
  int audioId = 0;
  int subtitleId = 0;
  if (!FindCodecID(VideoCodecName, AVMEDIA_TYPE_VIDEO, false, videoId) ||
      !FindCodecID(AudioCodecName, AVMEDIA_TYPE_AUDIO, false, audioId) ||
      !FindCodecID(SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, subtitleId))
    return false;
  if (PgmyuvCompat && videoId == AV_CODEC_ID_NONE) videoId = AV_CODEC_ID_PGMYUV;

  TDictionary options;
  FillOpenOptions(*this, options);
  ApplyRecordedOptions(pending.get(), Templates().FormatTemplate.get(), AV_OPT_FLAG_DECODING_PARAM);
  pending->interrupt_callback = {&TCustomFFmpeg::InputInterruptCallback, this};
  pending->video_codec_id = static_cast<AVCodecID>(videoId);
  pending->audio_codec_id = static_cast<AVCodecID>(audioId);
  pending->subtitle_codec_id = static_cast<AVCodecID>(subtitleId);

  const std::string url = MediaUrlOf(fileName, InputFormat && (InputFormat->flags & AVFMT_NOFILE));
  // A file the caller has opened and analysed already (the batch start's probe) saves opening and
  // analysing it again, when this open would have been the same plain one.
  int readFlags = 0;
  const bool takesLoaded = loaded && loaded->url && url == loaded->url && !InputFormat &&
                           !DemuxerTakesAny(*loaded, options) && ProgramID == 0 && videoId == AV_CODEC_ID_NONE &&
                           audioId == AV_CODEC_ID_NONE && subtitleId == AV_CODEC_ID_NONE &&
                           PlainOpenServes(Templates(), readFlags);
  TInputFile file;
  int result = 0;
  if (takesLoaded) {
    file.Context = std::move(loaded);
    file.Context->interrupt_callback = pending->interrupt_callback;
    file.Context->flags |= readFlags;
  } else {
    loaded.reset();
    // The library frees a context of the caller's when the open fails.
    AVFormatContext *opened = pending.release();
    result = avformat_open_input(&opened, url.c_str(), InputFormat, options.Get());
    if (result < 0) {
      LastError = OpenErrorText(fileName, ClassifyOpenError(fileName, result, InputFormat != nullptr));
      return false;
    }
    file.Context.reset(opened);
  }
  AVFormatContext *context = file.Context.get();
  file.FileName = fileName;

  if (ProgramID != 0) {
    for (unsigned i = 0; i < context->nb_programs; ++i)
      if (context->programs[i]->id != ProgramID) context->programs[i]->discard = AVDISCARD_ALL;
  }

  if (!takesLoaded) {
    // Stream analysis opens and closes decoders, which must not run alongside other codec opens.
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    result = avformat_find_stream_info(context, nullptr);
  }
  if (result < 0 && Verbose >= 0) {
    LastError = Format("%s: could not find codec parameters", fileName.c_str());
    return false;
  }

  const int64_t startTime = StartTime;
  if (startTime > 0 && context->duration != AV_NOPTS_VALUE && context->duration > 0 && startTime >= context->duration) {
    LastError = Format("%s: the start time %s is beyond the end of the file (%s)", fileName.c_str(),
                       FormatDuration(startTime).c_str(), FormatDuration(context->duration).c_str());
    return false;
  }
  int64_t seekTo = startTime;
  if (context->start_time != AV_NOPTS_VALUE) seekTo += context->start_time;
  if (startTime != 0) {
    // The seek lands on a key frame at or before the start; the transcode decodes from there and
    // cuts what comes before the start. A failed seek leaves the file at its beginning, which the
    // cut handles alike, only slower.
    av_seek_frame(context, -1, seekTo, AVSEEK_FLAG_BACKWARD);
    file.CutsBeforeZero = true;
    StartTime = 0;
  }

  const int fileIndex = InputFileCount();
  // A film's cover (an attached picture) gives the outputs neither its size nor its rate: the
  // picture that is converted is the first that is not a cover. A song's cover is all it has.
  bool hasFilmPicture = false;
  for (unsigned i = 0; i < context->nb_streams; ++i)
    hasFilmPicture = hasFilmPicture || (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                                        !IsCoverPicture(context->streams[i]));
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream *stream = context->streams[i];
    const AVCodecParameters *par = stream->codecpar;
    if (par->codec_type < AVMEDIA_TYPE_UNKNOWN || par->codec_type >= AVMEDIA_TYPE_NB)
      throw FFmpegException("invalid codec_type");

    TInputStream input;
    input.Stream = stream;
    const std::string *forcedName = par->codec_type == AVMEDIA_TYPE_VIDEO      ? &VideoCodecName
                                    : par->codec_type == AVMEDIA_TYPE_AUDIO    ? &AudioCodecName
                                    : par->codec_type == AVMEDIA_TYPE_SUBTITLE ? &SubtitleCodecName
                                                                               : nullptr;
    if (forcedName) input.ForcedDecoder = FindCodecByName(*forcedName, false);
    const AVCodec *decoder = input.ForcedDecoder ? input.ForcedDecoder : avcodec_find_decoder(par->codec_id);
    input.Decoder.reset(avcodec_alloc_context3(decoder));
    if (!input.Decoder || avcodec_parameters_to_context(input.Decoder.get(), par) < 0) {
      LastError = OpenErrorText(fileName, AVERROR(ENOMEM));
      return false;
    }
    AVCodecContext *c = input.Decoder.get();
    c->pkt_timebase = stream->time_base;
    c->thread_count = ThreadCount;

    switch (par->codec_type) {
      case AVMEDIA_TYPE_VIDEO: {
        ApplyRecordedOptions(c, Templates().CodecTemplates[AVMEDIA_TYPE_VIDEO].get(),
                             AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
        if (c->pix_fmt == AV_PIX_FMT_NONE) c->pix_fmt = static_cast<AVPixelFormat>(0);
        if (!hasFilmPicture || !IsCoverPicture(stream)) {
          TakeVideoGeometry(stream, c);
          FramePixFmt = c->pix_fmt;
          const AVRational codecBase = av_stream_get_codec_timebase(stream);
          const AVRational rate = SaneFrameRate(context, stream, codecBase);
          if ((codecBase.den != rate.num || codecBase.num != rate.den) && Verbose > 0)
            Log(1, Format("Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> %2.2f "
                          "(%d/%d)",
                          static_cast<int>(i), static_cast<double>(codecBase.den) / codecBase.num, codecBase.den,
                          codecBase.num, static_cast<double>(rate.num) / rate.den, rate.num, rate.den));
          FrameRate = rate;
        }
        if (VideoDisable)
          stream->discard = AVDISCARD_ALL;
        else if (VideoDiscard != 0)
          stream->discard = static_cast<AVDiscard>(VideoDiscard);
        break;
      }
      case AVMEDIA_TYPE_AUDIO:
        ApplyRecordedOptions(c, Templates().CodecTemplates[AVMEDIA_TYPE_AUDIO].get(),
                             AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
        AudioChannelLayout =
            c->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<int64_t>(c->ch_layout.u.mask) : 0;
        AudioChannels = c->ch_layout.nb_channels;
        AudioSampleRate = c->sample_rate;
        AudioSampleFmt = c->sample_fmt;
        if (AudioDisable) stream->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (SubtitleDisable) stream->discard = AVDISCARD_ALL;
        break;
      default:
        break;
    }
    file.Streams.push_back(std::move(input));
  }

  // The progress length is the part that is converted: from the start time, at most the recording time.
  if (context->duration != AV_NOPTS_VALUE) {
    int64_t converted = std::max<int64_t>(0, context->duration - std::max<int64_t>(0, startTime));
    if (RecordingTime != INT64_MAX) converted = std::min(converted, RecordingTime);
    if (converted / 1000 > TotalOutputDuration)
      TotalOutputDuration = static_cast<int>(std::min<int64_t>(converted / 1000, INT32_MAX));
  }
  file.TsOffset = CopyTs ? InputTsOffset : InputTsOffset - seekTo;
  InputFiles.push_back(std::move(file));
  if (Verbose >= 0) av_dump_format(context, fileIndex, fileName.c_str(), 0);
  return true;
}

void TCustomFFmpeg::InputMediaTypes(bool &hasVideo, bool &hasAudio, bool &hasSubtitle) const {
  hasVideo = hasAudio = hasSubtitle = false;
  for (const TInputFile &file : InputFiles) {
    for (const TInputStream &input : file.Streams) {
      const AVMediaType type = input.Stream->codecpar->codec_type;
      if (type < AVMEDIA_TYPE_UNKNOWN || type >= AVMEDIA_TYPE_NB)
        throw FFmpegException("invalid codec_type of input file");
      // A song's cover picture is no picture to convert.
      hasVideo = hasVideo || (type == AVMEDIA_TYPE_VIDEO && !IsCoverPicture(input.Stream));
      hasAudio = hasAudio || type == AVMEDIA_TYPE_AUDIO;
      hasSubtitle = hasSubtitle || type == AVMEDIA_TYPE_SUBTITLE;
    }
  }
}

}  // namespace marvo
