#include "probe/CustomAVProbe.h"

#include <cerrno>
#include <mutex>

#include "common/Convert.h"
#include "common/Format.h"
#include "medialib/LibraryLoader.h"
#include "medialib/MediaUrl.h"
#include "probe/ProbeLog.h"
#include "probe/ProbeTexts.h"

namespace marvo {

using namespace probe;

TCustomAVProbe::TCustomAVProbe() {
  Recount();
}

TCustomAVProbe::~TCustomAVProbe() {
  CloseContext();
}

void TCustomAVProbe::CheckLibraries() {
  if (!LibraryLoaded(lkCodec)) throw EAVProbeError("LibAVCodec not loaded.");
  if (!LibraryLoaded(lkFormat)) throw EAVProbeError("LibAVFormat not loaded.");
  if (!LibraryLoaded(lkUtility)) throw EAVProbeError("LibAVUtil not loaded.");
  if (!LibraryLoaded(lkScaler)) throw EAVProbeError("LibSwScale not loaded.");
}

bool TCustomAVProbe::LoadFile(const std::string &fileName, const std::string &formatName) {
  CheckLibraries();
  Close();

  const AVInputFormat *format = nullptr;
  if (!formatName.empty()) {
    format = av_find_input_format(formatName.c_str());
    if (!format) {
      FLastError = Format(MsgUnknownInputFormat, formatName.c_str());
      return false;
    }
  }

  AVFormatContext *context = avformat_alloc_context();
  if (!context) {
    FLastError = OpenErrorText(fileName, AVERROR(ENOMEM));
    return false;
  }
  FGivenUp = false;
  // Only asked while this probe loads; the reads the file's own I/O makes later ask too (libavformat
  // copies the callback into it), so a context that asks this probe never leaves it (TakeLoadedFile).
  if (FGiveUp) context->interrupt_callback = {&TCustomAVProbe::InterruptCallback, this};
  FLoading = true;
  int result;
  {
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    // Frees the pre-allocated context itself when it fails.
    const std::string url = MediaUrlOf(fileName, format && (format->flags & AVFMT_NOFILE));
    result = avformat_open_input(&context, url.c_str(), format, nullptr);
  }
  if (result < 0) {
    FLoading = false;
    FLastError = FGivenUp ? Format(MsgOpenGivenUp, fileName.c_str())
                          : OpenErrorText(fileName, ClassifyOpenError(fileName, result, format != nullptr));
    Close();
    return false;
  }
  FOwnedContext.reset(context);
  FFormatContext = context;
  FOwnsContext = true;

  {
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    result = avformat_find_stream_info(context, nullptr);
  }
  FLoading = false;
  if (result < 0) {
    FLastError = Format(FGivenUp ? MsgOpenGivenUp : MsgCouldNotFindCodecPars, fileName.c_str());
    Close();
    return false;
  }
  Recount();
  FForcedFormat = formatName;
  return true;
}

int TCustomAVProbe::InterruptCallback(void *opaque) {
  auto *probe = static_cast<TCustomAVProbe *>(opaque);
  if (probe->FLoading && !probe->FGivenUp && probe->FGiveUp && probe->FGiveUp()) probe->FGivenUp = true;
  return probe->FGivenUp ? 1 : 0;
}

// A null context is accepted and simply leaves the probe empty. A borrowed one never enters
// FOwnedContext, so CloseContext cannot free it.
void TCustomAVProbe::AttachContext(AVFormatContext *context) {
  CheckLibraries();
  // Closing first would free the very context we are asked to describe.
  if (context && context == FOwnedContext.get()) return;
  Close();
  FOwnsContext = false;
  FFormatContext = context;
  Recount();
}

void TCustomAVProbe::Close() {
  CloseContext();
}

TInputFormatPtr TCustomAVProbe::TakeLoadedFile() {
  // A file opened with a forced demuxer is not the one a plain open would give.
  if (!FOwnsContext || !FOwnedContext || FReadPositionMoved || !FForcedFormat.empty() || FGiveUp) return {};
  TInputFormatPtr file = std::move(FOwnedContext);
  Close();
  return file;
}

// Recount comes last because it needs the cleared FFormatContext to put the counts back to -1.
void TCustomAVProbe::CloseContext() {
  FReadPositionMoved = false;
  FForcedFormat.clear();
  FFormatContext = nullptr;  // an attached context is only forgotten
  FOwnedContext.reset();
  FOwnsContext = false;
  Recount();
}

namespace {

bool IsCoverStream(const AVFormatContext *context, int index) {
  return index >= 0 && (context->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

}  // namespace

void TCustomAVProbe::Recount() {
  FStreamCount = FProgramCount = -1;
  FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = -1;
  FFirstAudioStream = FFirstVideoStream = FFirstSubtitleStream = -1;
  if (!FFormatContext) return;
  FStreamCount = static_cast<int>(FFormatContext->nb_streams);
  FProgramCount = static_cast<int>(FFormatContext->nb_programs);
  FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = 0;
  for (int i = 0; i < FStreamCount; ++i) {
    switch (FFormatContext->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        // The picture of the file is its first stream that is not a cover (an attached picture);
        // a song's cover is its picture only when it has no other.
        if (FVideoStreamCount++ == 0 ||
            (IsCoverStream(FFormatContext, FFirstVideoStream) && !IsCoverStream(FFormatContext, i)))
          FFirstVideoStream = i;
        break;
      case AVMEDIA_TYPE_AUDIO:
        if (FAudioStreamCount++ == 0) FFirstAudioStream = i;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (FSubtitleStreamCount++ == 0) FFirstSubtitleStream = i;
        break;
      default:
        break;
    }
  }
}

AVStream *TCustomAVProbe::ValidStream(int index) const {
  if (index < 0 || index >= FStreamCount) {
    Log(LogError, Format(MsgStreamIndexInvalid, index));
    return nullptr;
  }
  return FFormatContext->streams[index];
}

bool TCustomAVProbe::IsStillImageFormat() const {
  // A context opened for writing has no input format and so is never taken for a still picture.
  if (!FFormatContext || !FFormatContext->iformat) return false;
  // A single picture file is read by "image2" when named as a sequence, and by the picture
  // demuxers ("png_pipe", "jpeg_pipe", ...) when opened by its own name.
  const std::string name = FFormatContext->iformat->name;
  // The suffix needs at least one character before it: "png_pipe" has 8 characters and is compared
  // from position 3, while a bare "_pipe" does not match.
  return SameText(name, "image2") || SameText(name, "image2pipe") ||
         (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

std::string TCustomAVProbe::FileName() const {
  if (!FFormatContext) {
    Log(LogInfo, MsgFileNotLoaded);
    return std::string();
  }
  return FFormatContext->url ? NameOfMediaUrl(FFormatContext->url) : "";
}

std::string TCustomAVProbe::FormatName() const {
  if (!FFormatContext) {
    Log(LogInfo, MsgFileNotLoaded);
    return std::string();
  }
  return FFormatContext->iformat ? FFormatContext->iformat->name : "";
}

// Unlike in GetAudioInfo, -1 does not select the first stream here: ValidStream logs it as invalid
// and the answer is false.
bool TCustomAVProbe::IsAudioStream(int streamIndex) const {
  if (!FFormatContext) {
    Log(LogInfo, MsgFileNotLoaded);
    return false;
  }
  const AVStream *stream = ValidStream(streamIndex);
  return stream && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

bool TCustomAVProbe::IsVideoStream(int streamIndex) const {
  if (!FFormatContext) {
    Log(LogInfo, MsgFileNotLoaded);
    return false;
  }
  const AVStream *stream = ValidStream(streamIndex);
  return stream && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

}  // namespace marvo
