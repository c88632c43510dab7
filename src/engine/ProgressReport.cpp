// Measuring a running transcode: the progress callback or report line, the size summary at the end,
// and the per-frame video statistics file.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/time.h>
}

#include "common/Format.h"
#include "engine/TranscodeInternal.h"

namespace marvo {

namespace {

// Takes a squared error as a fraction of the largest possible one and gives decibels: 0.0001 gives
// 40 dB. An error of 0 gives infinity, which printf can print.
double Psnr(double x) {
  return -10.0 * std::log10(x);
}

// The report line: a fixed buffer that pieces are appended to and cut at its end.
class TReportLine {
 public:
  // The format attribute counts the implicit this as argument 1, so the format is argument 2 and
  // the values start at 3.
  void Append(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    if (FLength >= sizeof FText - 1) return;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(FText + FLength, sizeof FText - FLength, format, args);
    va_end(args);
    // vsnprintf returns the length the whole piece needed, not what it stored, so the sum is
    // capped. With 1000 characters held, a piece of 40 stores 23 and the length becomes 1023, not
    // 1040.
    if (written > 0) FLength = std::min(sizeof FText - 1, FLength + static_cast<size_t>(written));
  }
  const char *Text() const { return FText; }

 private:
  char FText[1024] = {0};
  size_t FLength = 0;
};

// The stored quality is scaled by QualityPerQScale and divided back here. A stream that is not
// encoded has none and reports -1.
float CodedQuality(const TOutputStreamState &ost) {
  if (!ost.EncodingNeeded) return -1.0f;
  return static_cast<float>(ost.CodedQuality) / static_cast<float>(QualityPerQScale);
}

}  // namespace

void TCustomFFmpeg::ReportProgress(bool isLastReport) {
  if (!RunTables || OutputFiles.empty()) return;
  TTranscodeTables &t = *RunTables;
  const int64_t size = WrittenSize(*this, OutputFiles[0]);
  TReportLine line;
  // 1e10 stands for "no stream has a time yet"; the steps below test for it.
  double outputTime = 1e10;
  int frameNumber = -1;
  int fps = -1;
  float quality = -1.0f;
  bool firstVideo = true;

  for (TOutputStreamState &ost : t.OutputStreams) {
    const AVCodecContext *enc = ost.Encoder;
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
      const float q = CodedQuality(ost);
      if (!firstVideo) {
        line.Append("q=%2.1f ", q);
      } else {
        firstVideo = false;
        const float seconds = static_cast<float>(av_gettime() - TranscodeStartTime) / 1000000.0f;
        // This leaves the whole function: until the first video stream has a frame, neither
        // callback nor line is produced.
        if (ost.FrameNumber < 1) return;
        frameNumber = ost.FrameNumber;
        // The rate stays 0 during the first second, where it would be mostly noise. Adding 0.5
        // rounds it: 99 frames in 4 s are 24.75 and show as 25.
        fps = seconds > 1 ? static_cast<int>(static_cast<float>(frameNumber) / seconds + 0.5f) : 0;
        quality = q;
        line.Append("frame=%5d fps=%3d q=%3.1f ", frameNumber, fps, quality);
        if (isLastReport) line.Append("L");
        if (QpHist) {
          const long qp = std::lrint(quality);
          // Counts one entry per report, not per frame. The range check drops the -1 of a copied
          // stream.
          if (qp >= 0 && qp < static_cast<long>(QpHistogram.size())) ++QpHistogram[qp];
          // One hex digit per quality step, growing with the logarithm of its count: 0 gives 0, 7
          // gives 3, 1000 gives A.
          for (int j = 0; j < 32; ++j) line.Append("%X", static_cast<int>(std::lrint(std::log2(QpHistogram[j] + 1.0))));
        }
        if (ost.EncodingNeeded && (enc->flags & AV_CODEC_FLAG_PSNR)) {
          double errorSum = 0;
          double scaleSum = 0;
          static const char planes[3] = {'Y', 'U', 'V'};
          line.Append("PSNR=");
          for (int j = 0; j < 3; ++j) {
            double error = static_cast<double>(ost.CodedError[j]);
            double scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
            // While running, the figures describe the last coded frame. The last report takes the
            // encoder's error fields instead and multiplies the scale by the frame count to match.
            if (isLastReport) {
              error = static_cast<double>(enc->error[j]);
              scale *= frameNumber;
            }
            // A chroma plane is taken to have a quarter of the luma samples, as in 4:2:0: 103680
            // against 414720 at 720x576. The scale is computed afresh for each plane, so the
            // division does not add up.
            if (j > 0) scale /= 4;
            errorSum += error;
            scaleSum += scale;
            line.Append("%c:%2.2f ", planes[j], Psnr(error / scale));
          }
          // The overall value comes from the summed errors and scales, which weights planes by
          // size; averaging the decibels would not.
          line.Append("*:%2.2f ", Psnr(errorSum / scaleSum));
        }
      }
    }
    const double seconds = OutputStreamSeconds(ost);
    // The stream that is furthest behind sets the time, and streams still at zero are passed over.
    if (seconds > 0 && seconds < outputTime) outputTime = seconds;
  }
  if (outputTime < 0.01) outputTime = 0.01;
  // A stream that starts late (sound behind pictures reordered for B-frames) would pull the time
  // back; what was reported once stays reached.
  if (RunTables && outputTime < 1e10) {
    outputTime = std::max(outputTime, RunTables->ReportedSeconds);
    // The test above keeps the 1e10 marker out of this field; once stored, the maximum would hold
    // it for good.
    RunTables->ReportedSeconds = outputTime;
  }

  if (OnProgressProc || Verbose > 0 || isLastReport) {
    // Kilobits are counted in thousands but the size in units of 1024 bytes: 1000000 bytes over 8
    // s are 1000 kbits/s and 977 kB.
    const double bitRate = static_cast<double>(size) * 8.0 / outputTime / 1000.0;
    line.Append("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", static_cast<double>(size) / 1024.0, outputTime,
                bitRate);
    if (Verbose > 1) line.Append(" dup=%d drop=%d", DupFrames, DropFrames);
    if (OnProgressProc) {
      // No stream has a time yet: report none rather than a time that does not fit.
      const double milliseconds = outputTime * 1000.0;
      // Converting a double beyond the int range is undefined, so the comparison must come before
      // the cast.
      const int currentDuration = milliseconds < static_cast<double>(INT_MAX) ? static_cast<int>(milliseconds) : 0;
      OnProgressProc(this, frameNumber, fps, currentDuration, quality, static_cast<float>(bitRate), size,
                     TotalOutputDuration);
    } else if (Verbose >= 0 && OnLogProc) {
      // The text is logged only when no progress callback is set; the callback gets the numbers
      // instead.
      Log(1, line.Text());
    }
  }

  if (isLastReport && Verbose >= 0 && OnLogProc) {
    // Overhead is what the file holds beyond the stream data: 1020 kB written for 1000 kB of data
    // is 2%.
    const int64_t raw = VideoBytes + AudioBytes + HeaderBytes;
    // Nothing encoded at all: no meaningful overhead.
    const double overhead = raw > 0 ? 100.0 * static_cast<double>(size - raw) / static_cast<double>(raw) : 0.0;
    Log(1, Format("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %.2f%%\r\n",
                  static_cast<double>(VideoBytes) / 1024.0, static_cast<double>(AudioBytes) / 1024.0,
                  static_cast<double>(HeaderBytes) / 1024.0, overhead));
  }
}

void TCustomFFmpeg::WriteVideoStats(TOutputFile &, TOutputStreamState &ost, int frameSize, int frameNumber,
                                    int64_t syncPosition) {
  // The file is opened on the first call, replacing any earlier contents, and stays open for the
  // following ones.
  if (!VStatsFile) {
    VStatsFile.reset(std::fopen(VStatsFileName.c_str(), "w"));
    if (!VStatsFile) throw FFmpegException("fopen fail: " + VStatsFileName);
  }
  const AVCodecContext *enc = ost.Encoder;
  if (enc->codec_type != AVMEDIA_TYPE_VIDEO) return;
  FILE *file = VStatsFile.get();
  std::fprintf(file, "frame= %5d q= %2.1f ", frameNumber, CodedQuality(ost));
  if (enc->flags & AV_CODEC_FLAG_PSNR)
    std::fprintf(
        file, "PSNR= %6.2f ",
        Psnr(static_cast<double>(ost.CodedError[0]) / (static_cast<double>(enc->width) * enc->height * 255.0 * 255.0)));
  std::fprintf(file, "f_size= %6d ", frameSize);
  // The position counts ticks of the encoder's time base. The floor below keeps the first frame,
  // at position 0, from dividing by zero.
  double seconds = static_cast<double>(syncPosition) * av_q2d(enc->time_base);
  if (seconds < 0.01) seconds = 0.01;
  // The rate as if every frame had this size and lasted one tick: 5000 bytes at a time base of
  // 1/25 give 1000 kbits/s.
  const double bitRate = static_cast<double>(frameSize) * 8.0 / av_q2d(enc->time_base) / 1000.0;
  const double averageBitRate = static_cast<double>(VideoBytes) * 8.0 / seconds / 1000.0;
  std::fprintf(file, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
               static_cast<double>(VideoBytes) / 1024.0, seconds, bitRate, averageBitRate);
  std::fprintf(file, "type= %c\n", av_get_picture_type_char(static_cast<AVPictureType>(ost.CodedPictType.Load())));
}

}  // namespace marvo
