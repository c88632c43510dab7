// The end of an output's life in a run: the last bytes, the close and the final name, each checked,
// so that a full disk or a failing device fails the task instead of passing for a converted file.
// Also the interrupt callbacks through which a stop request breaks a blocking read or write.

extern "C" {
#include <libavutil/error.h>
}

#include "common/Format.h"
#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

std::string ErrorReason(int result) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, text, sizeof text);
  return text;
}

}  // namespace

std::string TCustomFFmpeg::WriteFailureText(const AVFormatContext *muxer, int result) const {
  std::string name = muxer && muxer->url ? muxer->url : "";
  for (const TOutputFile &file : OutputFiles)
    if (file.Context.get() == muxer) name = file.FileName;
  // The device's own reason ("No space left on device") rather than what the muxer made of it.
  if (muxer && muxer->pb && muxer->pb->error < 0) result = muxer->pb->error;
  return Format("Could not write '%s': %s", name.c_str(), ErrorReason(result).c_str());
}

void TCustomFFmpeg::FinishOutputFile(TOutputFile &file) {
  AVFormatContext *muxer = file.Context.get();
  if (muxer && muxer->pb && !(muxer->oformat->flags & AVFMT_NOFILE)) {
    avio_flush(muxer->pb);
    if (muxer->pb->error < 0) throw FFmpegException(WriteFailureText(muxer, muxer->pb->error));
    // Closing reports what the last write-out or the device said; the close does not.
    const int result = avio_closep(&muxer->pb);
    if (result < 0) throw FFmpegException(WriteFailureText(muxer, result));
  }
  std::string reason;
  if (!file.Partial.Commit(reason))
    throw FFmpegException(Format("Could not write '%s': %s", file.FileName.c_str(), reason.c_str()));
  if (!file.Partial.FinalPath().empty() && file.Partial.FinalPath() != file.FileName) {
    Log(1, Format("'%s' was written by someone else meanwhile and is kept; the output is '%s'", file.FileName.c_str(),
                  file.Partial.FinalPath().c_str()));
    file.FileName = file.Partial.FinalPath();
  }
}

int TCustomFFmpeg::InputInterruptCallback(void *engine) {
  return static_cast<TCustomFFmpeg *>(engine)->StopRequested ? 1 : 0;
}

int TCustomFFmpeg::OutputInterruptCallback(void *engine) {
  const auto *e = static_cast<TCustomFFmpeg *>(engine);
  return e->StopRequested && !e->FinishingOutputs ? 1 : 0;
}

}  // namespace marvo
