/*
 * Turns durations and the libraries' open errors into text for the user. ClassifyOpenError refines
 * an error code, and OpenErrorText words it: AVERROR_INVALIDDATA reads as an unknown format,
 * AVERROR(EINVAL) as a broken header.
 */
#include "medialib/MediaTexts.h"

#include <cerrno>
#include <cinttypes>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "common/Format.h"
#include "medialib/MediaUrl.h"

namespace marvo {

std::string FormatDuration(int64_t t) {
  const int64_t seconds = t / 1000000;
  // For 3723004567 the whole seconds are 3723 and the rest is 4567 microseconds, which gives
  // "01:02:03.004".
  return Format("%.2" PRId64 ":%.2" PRId64 ":%.2" PRId64 ".%.3" PRId64, seconds / 60 / 60, (seconds / 60) % 60,
                seconds % 60, (t % 1000000) * 1000 / 1000000);
}

std::string OpenErrorText(const std::string &fileName, int errorCode) {
  const char *file = fileName.c_str();
  if (errorCode == AVERROR_INVALIDDATA || errorCode == AVERROR_DEMUXER_NOT_FOUND || errorCode == AVERROR(EILSEQ))
    return Format("%s: Unknown format", file);
  if (errorCode == AVERROR(EDOM))
    return Format(
        "%s: Incorrect image filename syntax.\r\n"
        "Use '%%d' to specify the image number:\r\n"
        "  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\r\n"
        "  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'.",
        file);
  if (errorCode == AVERROR(EINVAL)) return Format("%s: Error while parsing header", file);
  if (errorCode == AVERROR(ENOMEM)) return Format("%s: memory allocation error occurred", file);
  if (errorCode == AVERROR(EIO))
    return Format("%s: I/O error occurred\r\nUsually that means that input file is truncated and/or corrupted.", file);
  if (errorCode == AVERROR(ENOENT)) return Format("%s: no such file or directory", file);
  // Codes without a text of their own end here.
  return Format("%s: Error while opening file", file);
}

int ClassifyOpenError(const std::string &fileName, int errorCode, bool formatForced) {
  if (errorCode != AVERROR_INVALIDDATA) return errorCode;
  // With a forced format there is no format left to detect, so the header must be at fault and the
  // file is not opened again.
  if (formatForced) return AVERROR(EINVAL);
  // Judged by content alone: a text file named .mp4 is of unknown format, not a broken MP4.
  AVIOContext *io = nullptr;
  // If the file cannot be reopened for probing, the first error stands.
  if (avio_open(&io, MediaUrlOf(fileName).c_str(), AVIO_FLAG_READ) < 0) return errorCode;
  const AVInputFormat *format = nullptr;
  const int result = av_probe_input_buffer2(io, &format, "", nullptr, 0, 0);
  // Probing leaves the context open, so it is closed here, before either result is returned.
  avio_closep(&io);
  return result >= 0 && format ? AVERROR(EINVAL) : errorCode;
}

}  // namespace marvo
