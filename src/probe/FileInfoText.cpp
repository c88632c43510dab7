// The probe's multi-line description of a file, as the log and the file information dialog show it.

#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "common/Convert.h"
#include "common/Format.h"
#include "probe/CustomAVProbe.h"
#include "probe/ProbeLog.h"
#include "probe/ProbeTexts.h"

namespace marvo {

using namespace probe;

namespace {

// What the libraries say about a stream's codec ("Video: h264 (High), yuv420p, 320x240, ...").
std::string CodecDescription(const AVStream *stream) {
  TCodecContextPtr codec(avcodec_alloc_context3(nullptr));
  if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return std::string();
  char text[256] = {};
  avcodec_string(text, sizeof text, codec.get(), 0);
  return text;
}

// "name@provider" of a program; today's demuxers keep both as program tags.
std::string ProgramText(const AVProgram *program) {
  std::string name = Tag(program->metadata, "service_name");
  if (name.empty()) name = Tag(program->metadata, "name");
  std::string provider = Tag(program->metadata, "service_provider");
  if (provider.empty()) provider = Tag(program->metadata, "provider_name");
  return (name.empty() ? "N/A" : name) + "@" + (provider.empty() ? "N/A" : provider);
}

}  // namespace

int64_t TCustomAVProbe::ContainerFileSize() const {
  // An attached context's I/O belongs to its owner, who may be reading it on another thread: the
  // probe does not touch it and falls back to the size on disk.
  if (!FOwnsContext || !FFormatContext->pb) return 0;
  const int64_t size = avio_size(FFormatContext->pb);
  return size > 0 ? size : 0;
}

std::string TCustomAVProbe::StreamLine(int index) const {
  const AVStream *stream = FFormatContext->streams[index];
  std::string line = Format("Stream #%d", index);
  if (FFormatContext->iformat && (FFormatContext->iformat->flags & AVFMT_SHOW_IDS))
    line += Format("[0x%x]", static_cast<unsigned>(stream->id));
  const std::string language = Trim(Tag(stream->metadata, "language"));
  if (!language.empty()) line += "(" + language + ")";
  const AVRational timeBase = stream->time_base;
  int64_t divisor = av_gcd(timeBase.num, timeBase.den);
  if (divisor == 0) divisor = 1;
  line += Format(", %lld/%lld", static_cast<long long>(timeBase.num / divisor),
                 static_cast<long long>(timeBase.den / divisor));
  line += ": " + CodecDescription(stream);
  if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
    const AVRational real = stream->r_frame_rate;
    // Today's streams carry no codec time base; its inverse was the nominal frame rate, which the
    // stream keeps as its average rate. Neither known: no rate rather than "inf".
    const AVRational average = stream->avg_frame_rate;
    if (real.num != 0 && real.den != 0)
      line += Format(", %5.2f tb(r)", av_q2d(real));
    else if (average.num != 0 && average.den != 0)
      line += Format(", %5.2f tb(c)", av_q2d(average));
  }
  if (stream->start_time != AV_NOPTS_VALUE)
    line += ", StartTime: " + FormatSeconds(av_rescale_q(stream->start_time, timeBase, AVRational{1, 1000000}));
  if (stream->duration != AV_NOPTS_VALUE)
    line += ", Duration: " + FormatDuration(av_rescale_q(stream->duration, timeBase, AVRational{1, 1000000}));
  else
    line += ", Duration: N/A";
  return line;
}

std::string TCustomAVProbe::GetFileInfoText() const {
  if (!FFormatContext) {
    Log(LogInfo, MsgFileNotLoaded);
    return std::string();
  }
  const AVFormatContext *context = FFormatContext;
  const TFormatInfo info = GetFormatInfo();
  std::vector<std::string> lines;

  const std::string fileName = FileName();
  lines.push_back("File Name: " + fileName);
  lines.push_back(std::string("Format Name: ") + (context->iformat ? context->iformat->name : ""));
  lines.push_back(std::string("Format Long Name: ") +
                  (context->iformat && context->iformat->long_name ? context->iformat->long_name : ""));

  int64_t size = ContainerFileSize();
  if (size <= 0) {
    const int64_t onDisk = GetFileSize(fileName);
    if (onDisk >= 0) size = onDisk;
  }
  lines.push_back("File Size: " + FormatFileSize(size));

  if (info.StartTime != -1) lines.push_back("StartTime: " + FormatSeconds(info.StartTime));
  lines.push_back(info.Duration != -1 ? "Duration: " + FormatDuration(info.Duration) : "Duration: N/A");
  lines.push_back(info.BitRate >= 1 ? Format("Bit Rate: %d Kbps", info.BitRate / 1000) : "Bit Rate: N/A");
  if (info.Timestamp > 0) lines.push_back("Time Stamp: " + FormatLocalTime(info.Timestamp));

  if (!info.Title.empty()) lines.push_back("Title: " + info.Title);
  if (!info.Author.empty()) lines.push_back("Author: " + info.Author);
  if (!info.Copyright.empty()) lines.push_back("Copyright: " + info.Copyright);
  if (!info.Comment.empty()) lines.push_back("Comment: " + info.Comment);
  if (!info.Album.empty()) lines.push_back("Album: " + info.Album);
  if (!info.Genre.empty()) lines.push_back("Genre: " + info.Genre);
  if (info.Year > 0) lines.push_back(Format("Year: %d", info.Year));
  if (info.Track > 0) lines.push_back(Format("Track: #%d", info.Track));

  if (context->nb_programs == 0) {
    for (int i = 0; i < StreamCount(); ++i) lines.push_back(StreamLine(i));
  } else {
    for (unsigned p = 0; p < context->nb_programs; ++p) {
      const AVProgram *program = context->programs[p];
      lines.push_back(Format("Program %d ", program->id) + ProgramText(program));
      for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
        const unsigned index = program->stream_index[k];
        if (index < context->nb_streams) lines.push_back(StreamLine(static_cast<int>(index)));
      }
    }
  }

  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text;
}

}  // namespace marvo
