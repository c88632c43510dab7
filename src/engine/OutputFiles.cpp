/*
 * Turns the pending options into one output: checks them, picks the container format, decides
 * which of the video, audio and subtitle streams it gets, and has the stream builders add them.
 * After that it sets metadata and muxer options and opens the target for writing. Until the end a
 * local TOutputFile owns the muxer context, so a failed return releases it and OutputFiles stays
 * as it was. The finished record is moved into that list only in the last step, and the per-output
 * options are cleared right after it.
 */
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavutil/opt.h>
}

#include "common/Convert.h"
#include "common/Format.h"
#include "engine/CustomFFmpeg.h"
#include "engine/EngineText.h"
#include "engine/SilentTrack.h"
#include "medialib/MediaUrl.h"

namespace marvo {

namespace {

// The recording timestamp as the creation time that today's muxers write.
std::string CreationTimeText(int64_t secondsSince1970) {
  // The input has whole seconds, so the fraction in the pattern is fixed zeros: 0 gives
  // 1970-01-01T00:00:00.000000Z.
  const std::time_t time = static_cast<std::time_t>(secondsSince1970);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return text;
}

}  // namespace

// Looks only at the filter names, in lower case and without their arguments: "Scale=640:360,hflip"
// yields "scale" first and returns false. An empty chain allows pads.
bool TCustomFFmpeg::FiltersAllowPad(const std::string &videoFilters) {
  static const std::string resizing = ",crop,rotate,scale,transpose,";
  std::string rest = LowerCase(videoFilters);
  while (!rest.empty()) {
    std::string piece;
    SplitFirst(rest, ",", true, piece);
    std::string filterName;
    SplitFirst(piece, "=", false, filterName);
    // The commas on both sides make this a whole-name match: "scale" is found as ",scale,", while
    // "scal" is not.
    if (resizing.find("," + filterName + ",") != std::string::npos) return false;
  }
  return true;
}

// Forgets the chosen formats as well, so that a format set for the failed file is not applied to
// the next one. Returning false lets callers report and leave in one statement.
bool TCustomFFmpeg::OpenOutputFail(const std::string &message) {
  LastError = message;
  OutputFormat = nullptr;
  InputFormat = nullptr;
  return false;
}

// The inputs should be open before this call: without them the streams follow from the format and
// the options alone, and no silent sound track is added.
bool TCustomFFmpeg::OpenOutputFile(const std::string &fileName) {
  if (OutputFileCount() >= MaxFiles)
    return OpenOutputFail(Format("%s: Too many output files (at most %d)", fileName.c_str(), MaxFiles));
  if (!VideoFilters.empty() && CropTop + CropBottom + CropLeft + CropRight != 0)
    return OpenOutputFail("Cannot enable crop options and filters at the same time.");
  // The encoder's size is the frame size plus the pads, which a filter that changes the frame size
  // would contradict.
  if (PadTop + PadBottom + PadLeft + PadRight != 0 && !FiltersAllowPad(VideoFilters))
    return OpenOutputFail(
        "Cannot enable pad options and the filters which resize frame at the same time. (crop, rotate, scale, "
        "transpose, etc.)");
  // The deinterlacer runs in the filter graph.
  VideoFiltersEnabled = !VideoFilters.empty() || FieldDeinterlace != TFieldDeinterlace::Off || HasPictureFilters();

  // A format that was set beforehand wins; otherwise the file name decides.
  if (!OutputFormat) OutputFormat = av_guess_format(nullptr, fileName.c_str(), nullptr);
  if (!OutputFormat)
    return OpenOutputFail(Format("Unable to find a suitable output format for '%s'", fileName.c_str()));
  const AVOutputFormat *format = OutputFormat;

  AVFormatContext *context = nullptr;
  if (avformat_alloc_output_context2(&context, format, nullptr, fileName.c_str()) < 0 || !context)
    return OpenOutputFail(OpenErrorText(fileName, AVERROR(ENOMEM)));
  // Set before the target is opened, because avio_open2 below gets the same callback: a stop
  // request then also breaks a blocking open.
  context->interrupt_callback = {&TCustomFFmpeg::OutputInterruptCallback, this};
  TOutputFile file;
  file.Context.reset(context);
  file.FileName = fileName;

  // Feeds of a streaming server are not supported by this library build.
  if (std::string(format->name) == "ffm" && fileName.rfind("http:", 0) == 0)
    return OpenOutputFail(Format("Could not open '%s'", fileName.c_str()));

  // A kind of stream is wanted when it is copied, when the format has a default codec for it, or
  // when a codec was named.
  bool useVideo = VideoStreamCopy || format->video_codec != AV_CODEC_ID_NONE || !VideoCodecName.empty();
  bool useAudio = AudioStreamCopy || format->audio_codec != AV_CODEC_ID_NONE || !AudioCodecName.empty();
  bool useSubtitle = SubtitleStreamCopy || format->subtitle_codec != AV_CODEC_ID_NONE || !SubtitleCodecName.empty();
  // Noted before the inputs narrow useAudio, since the silent track depends on the original wish.
  // For a source with a picture only, useAudio becomes false while this stays true; copied sound
  // never leads to a silent track.
  const bool encodesAudio = useAudio && !AudioStreamCopy;
  if (!InputFiles.empty()) {
    bool hasVideo = false;
    bool hasAudio = false;
    bool hasSubtitle = false;
    try {
      InputMediaTypes(hasVideo, hasAudio, hasSubtitle);
    } catch (const std::exception &e) {
      return OpenOutputFail(Format("check_audio_video_sub_inputs fail: %s", e.what()));
    }
    useVideo = useVideo && hasVideo;
    useAudio = useAudio && hasAudio;
    useSubtitle = useSubtitle && hasSubtitle;
  }
  useAudio = useAudio && !AudioDisable;
  useSubtitle = useSubtitle && !SubtitleDisable;
  useVideo = useVideo && !VideoDisable;
  // A picture without sound in a format that plays only files with both gets a silent sound track.
  const bool silentTrack =
      useVideo && !useAudio && encodesAudio && !AudioDisable && !InputFiles.empty() && FormatNeedsSoundTrack(format);
  useAudio = useAudio || silentTrack;

  // Turns a builder's exception into LastError and a false result. The failText must hold exactly
  // one %s, for the reason.
  const auto build = [&](void (TCustomFFmpeg::*builder)(TOutputFile &), const char *failText) {
    try {
      (this->*builder)(file);
      return true;
    } catch (const std::exception &e) {
      OpenOutputFail(Format(failText, e.what()));
      return false;
    }
  };
  if (useVideo && !build(&TCustomFFmpeg::NewVideoStream, "new_video_stream fail: %s")) return false;
  if (useAudio && !build(&TCustomFFmpeg::NewAudioStream, "new_audio_stream fail: %s")) return false;
  if (silentTrack) {
    // The last stream is the sound track only at this point; the subtitle builder appends its own
    // after it.
    file.Streams.back().SilentTrack = true;
    Log(1, Format("The source has no sound, and a %s file needs a sound track: '%s' gets a silent one as long as its "
                  "picture",
                  format->name, fileName.c_str()));
  }
  if (useSubtitle && !build(&TCustomFFmpeg::NewSubtitleStream, "new_subtitle_stream fail: %s")) return false;

  // Written before the metadata entries, so an explicit creation_time among them replaces it.
  if (RecTimestamp != 0) av_dict_set(&context->metadata, "creation_time", CreationTimeText(RecTimestamp).c_str(), 0);
  // Applied from the last entry to the first, so the entry added first wins for a repeated key.
  while (!Metadata.empty()) {
    // The dictionary copies both strings, so the entry may be dropped afterwards. With title=A
    // added before title=B, B is set first and A then overwrites it.
    const TMetadataEntry &entry = Metadata.back();
    av_dict_set(&context->metadata, entry.Key.c_str(), entry.Value.c_str(), 0);
    Metadata.pop_back();
  }

  // Such formats write numbered files and need a pattern like "img%03d.png" in the name.
  if ((format->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(fileName.c_str()))
    return OpenOutputFail(OpenErrorText(fileName, AVERROR(EDOM)));

  // Seconds to microseconds: 0.5 becomes 500000.
  context->max_delay = static_cast<int>(MuxMaxDelay * 1000000);
  // Preload and loop count are private options of the muxers that have them.
  av_opt_set_int(context, "preload", static_cast<int64_t>(MuxPreload * 1000000), AV_OPT_SEARCH_CHILDREN);
  // -1 means that no loop count was given, and the muxer keeps its own default.
  if (LoopOutput != -1) av_opt_set_int(context, "loop", LoopOutput, AV_OPT_SEARCH_CHILDREN);
  ApplyRecordedOptions(context, Templates().FormatTemplate.get(), AV_OPT_FLAG_ENCODING_PARAM);
  ApplyPrivateOptions(context);

  if (!(format->flags & AVFMT_NOFILE)) {
    // Opening for writing empties the file: never when it is one of the files being read.
    for (const TInputFile &input : InputFiles) {
      std::error_code error;
      // Compares the files themselves, not the spelling of their paths, so a link or a relative
      // path is noticed too. With the error argument, a name that does not exist gives false
      // instead of throwing.
      if (std::filesystem::equivalent(input.FileName, fileName, error))
        return OpenOutputFail(Format("Could not open '%s': it is an input file of this task", fileName.c_str()));
    }
    std::string url = MediaUrlOf(fileName);
    if (IsLocalFileUrl(url)) {
      std::string reason;
      if (!file.Partial.Create(fileName, reason))
        return OpenOutputFail(Format("Could not open '%s'", fileName.c_str()));
      url = MediaUrlOf(file.Partial.Path());
    }
    if (avio_open2(&context->pb, url.c_str(), AVIO_FLAG_WRITE, &context->interrupt_callback, nullptr) < 0)
      return OpenOutputFail(Format("Could not open '%s'", fileName.c_str()));
    // A muxer that rewrites its file when it ends (MP4's "faststart") opens it again by this name:
    // the partial file being written, not the final name it gets afterwards.
    if (url != context->url) {
      // The context frees its url with the library's allocator, so the new one must come from it
      // too. The copy is made first, which leaves the old name in place if memory runs out.
      char *written = av_strdup(url.c_str());
      if (!written) return OpenOutputFail(OpenErrorText(fileName, AVERROR(ENOMEM)));
      av_free(context->url);
      context->url = written;
    }
  }

  // The move empties the local record, so nothing may use it from here on.
  OutputFiles.push_back(std::move(file));
  ClearPerOutputOptions();
  return true;
}

}  // namespace marvo
