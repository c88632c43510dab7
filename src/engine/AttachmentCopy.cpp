// Attached files of a source (fonts, covers) carried into the outputs that keep them. They are
// streams without packets: the whole file is the stream's extradata, named by its tags.

#include <cstring>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "common/Format.h"
#include "engine/TranscodeInternal.h"

namespace marvo {

namespace {

// Matroska is the container that stores attachments; the others either refuse them or drop them
// silently.
bool KeepsAttachments(const AVOutputFormat *format) {
  return std::string(format->name) == "matroska";
}

void AddAttachment(AVFormatContext *out, const AVStream *source) {
  AVStream *stream = avformat_new_stream(out, nullptr);
  if (!stream) throw FFmpegException("Could not alloc stream");
  if (avcodec_parameters_copy(stream->codecpar, source->codecpar) < 0 ||
      av_dict_copy(&stream->metadata, source->metadata, 0) < 0)
    throw FFmpegException("Could not copy an attachment");
  stream->disposition = source->disposition;
}

}  // namespace

void CopyAttachments(TCustomFFmpeg &e, std::vector<TOutputFile> &outputFiles,
                     const std::vector<TInputFile> &inputFiles) {
  if (e.AttachmentInputFile < 0) return;
  if (e.AttachmentInputFile >= static_cast<int>(inputFiles.size()))
    throw FFmpegException(Format("Invalid input file index %d map_attachments", e.AttachmentInputFile));
  const AVFormatContext *in = inputFiles[static_cast<size_t>(e.AttachmentInputFile)].Context.get();
  for (TOutputFile &file : outputFiles) {
    AVFormatContext *out = file.Context.get();
    if (!KeepsAttachments(out->oformat)) continue;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
      const AVStream *source = in->streams[i];
      if (source->codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT && source->codecpar->extradata_size > 0)
        AddAttachment(out, source);
    }
  }
}

}  // namespace marvo
