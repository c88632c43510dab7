// Whether a run's outputs hold what was asked of them. A damaged source can open and read to its
// end while its pictures or its sound decode to nothing: the run then goes through and writes a
// file, which must not pass for a conversion. Every picture and sound stream of an output must carry
// data, and one that ends far before what was read of its source is said to be short.

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "common/Format.h"
#include "engine/TranscodeInternal.h"

namespace marvo {

namespace {

// An output stream is short when it ends this much (and this share of the read length) before its
// source: a frame or an encoder block less is normal, whole seconds are not.
constexpr double ShortGapSeconds = 2.0;
constexpr double ShortGapShare = 0.25;

bool PictureOrSound(const TOutputStreamState &ost) {
  const AVMediaType type = ost.Stream->codecpar->codec_type;
  return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

const char *KindName(const TOutputStreamState &ost) {
  return ost.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? "pictures" : "sound";
}

std::string SourceName(const TCustomFFmpeg &e, const TInputStreamState &ist) {
  return ist.FileIndex >= 0 && ist.FileIndex < static_cast<int>(e.InputFiles.size())
             ? e.InputFiles[static_cast<size_t>(ist.FileIndex)].FileName
             : std::string();
}

}  // namespace

void CheckEveryStreamCarriesData(TCustomFFmpeg &e, const TTranscodeTables &t) {
  if (e.StopRequested) return;
  for (const TOutputStreamState &ost : t.OutputStreams) {
    if (!PictureOrSound(ost) || ost.Stream->nb_frames > 0) continue;
    const TInputStreamState &ist = t.InputStreams[ost.SourceIndex];
    throw FFmpegException(
        Format("The %s of '%s' gave nothing to convert (the stream is damaged or empty): the "
               "output would have no %s",
               KindName(ost), SourceName(e, ist).c_str(), KindName(ost)));
  }
}

std::string ShortOutputWarning(const TCustomFFmpeg &e, const TTranscodeTables &t) {
  // Limits that end a stream before its source on purpose.
  if (e.StopRequested || e.Shortest || e.LimitFileSize != 0) return std::string();
  for (const TOutputStreamState &ost : t.OutputStreams) {
    if (!PictureOrSound(ost) || ost.Output->SilentTrack) continue;
    const int kind = ost.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? fkVideo : fkAudio;
    if (e.MaxFrames[kind] != INT_MAX) continue;
    const TInputStreamState &ist = t.InputStreams[ost.SourceIndex];
    if (ist.NextDts == AV_NOPTS_VALUE) continue;
    // What was read of the source, on the outputs' time line and within the recording time.
    int64_t readUs = ist.NextDts - ist.Origin;
    if (ist.RecordingEnd != INT64_MAX) readUs = std::min(readUs, ist.RecordingEnd);
    const double read = static_cast<double>(readUs) / 1000000.0;
    const double written = OutputStreamSeconds(ost);
    if (read - written > std::max(ShortGapSeconds, ShortGapShare * read))
      return Format(
          "The output's %s end at %.2f s, while %.2f s of '%s' were read: the source is damaged from "
          "there on",
          KindName(ost), std::max(0.0, written), read, SourceName(e, ist).c_str());
  }
  return std::string();
}

}  // namespace marvo
