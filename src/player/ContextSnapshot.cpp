/*
 * Copies the container's fields first, then its streams, then its programs. A program names its
 * streams by index, so the streams have to be there first, and creating them in source order keeps
 * the indexes the same. A failed stream, program or metadata copy ends in nullptr, and the
 * half-built copy is freed by its owning pointer.
 */
#include "player/ContextSnapshot.h"

namespace marvo {

namespace {

bool CopyStream(const AVStream &from, AVFormatContext &to) {
  AVStream *stream = avformat_new_stream(&to, nullptr);
  // The new stream already belongs to `to`, so a failure here leaks nothing: freeing that context
  // frees the stream.
  if (!stream || avcodec_parameters_copy(stream->codecpar, from.codecpar) < 0) return false;
  stream->id = from.id;
  stream->time_base = from.time_base;
  stream->start_time = from.start_time;
  stream->duration = from.duration;
  stream->nb_frames = from.nb_frames;
  stream->disposition = from.disposition;
  stream->sample_aspect_ratio = from.sample_aspect_ratio;
  stream->avg_frame_rate = from.avg_frame_rate;
  stream->r_frame_rate = from.r_frame_rate;
  return av_dict_copy(&stream->metadata, from.metadata, 0) >= 0;
}

bool CopyProgram(const AVProgram &from, AVFormatContext &to) {
  AVProgram *program = av_new_program(&to, from.id);
  if (!program) return false;
  for (unsigned i = 0; i < from.nb_stream_indexes; ++i) av_program_add_stream_index(&to, from.id, from.stream_index[i]);
  program->program_num = from.program_num;
  return av_dict_copy(&program->metadata, from.metadata, 0) >= 0;
}

}  // namespace

TDescriptionContextPtr SnapshotContext(const AVFormatContext &source) {
  TDescriptionContextPtr copy(avformat_alloc_context());
  if (!copy) return nullptr;
  copy->iformat = source.iformat;
  copy->start_time = source.start_time;
  copy->duration = source.duration;
  copy->bit_rate = source.bit_rate;
  // The copy needs a string of its own, since avformat_free_context frees the url along with the
  // context.
  if (source.url && !(copy->url = av_strdup(source.url))) return nullptr;
  if (av_dict_copy(&copy->metadata, source.metadata, 0) < 0) return nullptr;
  for (unsigned i = 0; i < source.nb_streams; ++i)
    if (!CopyStream(*source.streams[i], *copy)) return nullptr;
  for (unsigned i = 0; i < source.nb_programs; ++i)
    if (!CopyProgram(*source.programs[i], *copy)) return nullptr;
  return copy;
}

}  // namespace marvo
