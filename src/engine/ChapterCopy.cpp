// Chapters of a source carried into the outputs, on the outputs' time line.

#include <algorithm>
#include <cstdint>
#include <limits>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include "common/Format.h"
#include "engine/TranscodeInternal.h"

namespace marvo {

namespace {

constexpr AVRational Microseconds = {1, AV_TIME_BASE};

// Appends one chapter to the muxer's list; the muxer frees it with the context.
void AddChapter(AVFormatContext *out, const AVChapter *source, int64_t start, int64_t end) {
  auto *chapter = static_cast<AVChapter *>(av_mallocz(sizeof(AVChapter)));
  if (!chapter) throw FFmpegException("Could not allocate a chapter");
  chapter->id = source->id;
  chapter->time_base = Microseconds;
  chapter->start = start;
  chapter->end = end;
  int count = static_cast<int>(out->nb_chapters);
  if (av_dict_copy(&chapter->metadata, source->metadata, 0) < 0 ||
      av_dynarray_add_nofree(&out->chapters, &count, chapter) < 0) {
    av_dict_free(&chapter->metadata);
    av_free(chapter);
    throw FFmpegException("Could not allocate a chapter");
  }
  out->nb_chapters = static_cast<unsigned>(count);
}

}  // namespace

void CopyChapters(TCustomFFmpeg &e, std::vector<TOutputFile> &outputFiles, const std::vector<TInputFile> &inputFiles) {
  if (e.ChapterInputFile < 0) return;
  if (e.ChapterInputFile >= static_cast<int>(inputFiles.size()))
    throw FFmpegException(Format("Invalid input file index %d map_chapters", e.ChapterInputFile));
  const TInputFile &input = inputFiles[static_cast<size_t>(e.ChapterInputFile)];
  const AVFormatContext *in = input.Context.get();
  // The source's time 0 lies at TsOffset on the output's time line; an output start time cuts
  // what comes before it, and the recording time what comes after its end.
  const int64_t shift = input.TsOffset - std::max<int64_t>(e.StartTime, 0);
  const int64_t length = e.RecordingTime;
  for (TOutputFile &file : outputFiles) {
    AVFormatContext *out = file.Context.get();
    // Only containers that keep chapters get them (the MP4 family, Matroska, Ogg, ...); others
    // would ignore them anyway.
    if (out->nb_chapters > 0) continue;
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
      const AVChapter *chapter = in->chapters[i];
      int64_t start = av_rescale_q(chapter->start, chapter->time_base, Microseconds) + shift;
      int64_t end = av_rescale_q(chapter->end, chapter->time_base, Microseconds) + shift;
      if (end <= 0 || start >= length) continue;
      start = std::max<int64_t>(start, 0);
      if (length != std::numeric_limits<int64_t>::max()) end = std::min(end, length);
      AddChapter(out, chapter, start, end);
    }
  }
}

}  // namespace marvo
