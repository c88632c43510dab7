// The setup of a transcode: the per-run tables, which input stream feeds which output stream, the
// parameters of copied and encoded streams, picture geometry, two-pass logs. The codec opening and
// the headers follow in CodecOpening.cpp.

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
}

#include "common/Format.h"
#include "engine/EncoderSoundLimits.h"
#include "engine/TranscodeInternal.h"
#include "medialib/FrameBuffers.h"

namespace marvo {

void OpenCodecsAndWriteHeaders(TCustomFFmpeg &e, std::vector<TOutputFile> &outputFiles,
                               std::vector<TInputFile> &inputFiles);

namespace {

[[noreturn]] void Fail(const std::string &message) {
  throw FFmpegException(message);
}

void DumpOutput(std::vector<TOutputFile> &outputFiles, int index) {
  TOutputFile &file = outputFiles[index];
  av_dump_format(file.Context.get(), index, file.FileName.c_str(), 1);
}

AVMediaType InputType(const TInputStreamState &ist) {
  return ist.Stream->codecpar->codec_type;
}

// The kind of output stream an input stream feeds unless a map says otherwise. A song's cover is
// kept as a stream of one picture: it feeds no picture stream of its own accord.
AVMediaType FeedingType(const TInputStreamState &ist) {
  return IsCoverPicture(ist.Stream) ? AVMEDIA_TYPE_ATTACHMENT : InputType(ist);
}

AVMediaType OutputType(const TOutputStreamState &ost) {
  return ost.Encoder->codec_type;
}

void BuildInputTables(TCustomFFmpeg &e, TTranscodeTables &t, std::vector<TInputFile> &inputFiles) {
  int total = 0;
  t.InputFiles.resize(inputFiles.size());
  for (size_t i = 0; i < inputFiles.size(); ++i) {
    t.InputFiles[i].FirstStream = total;
    t.InputFiles[i].StreamCount = static_cast<int>(inputFiles[i].Context->nb_streams);
    total += t.InputFiles[i].StreamCount;
  }
  t.InputStreams.resize(total);
  int k = 0;
  for (size_t i = 0; i < inputFiles.size(); ++i) {
    for (int j = 0; j < t.InputFiles[i].StreamCount; ++j, ++k) {
      TInputStreamState &ist = t.InputStreams[k];
      ist.FileIndex = static_cast<int>(i);
      ist.StreamIndex = j;
      ist.Stream = inputFiles[i].Context->streams[j];
      ist.Input = &inputFiles[i].Streams[j];
      ist.Decoder = ist.Input->Decoder.get();
      ist.Discard = true;
      if (e.AutoRotate) ist.Upright.Turn = TPictureTurn::OfStream(ist.Stream);
      if (e.RateEmu) ist.StartWallTime = av_gettime();
    }
  }
}

void CheckMaps(TTranscodeTables &t, const std::vector<TStreamMap> &maps, int outputStreamCount) {
  if (!maps.empty() && static_cast<int>(maps.size()) != outputStreamCount)
    Fail("Number of stream maps must match number of output streams");
  const int fileCount = static_cast<int>(t.InputFiles.size());
  for (const TStreamMap &map : maps) {
    if (map.FileIndex < 0 || map.FileIndex >= fileCount || map.StreamIndex < 0 ||
        map.StreamIndex >= t.InputFiles[map.FileIndex].StreamCount)
      Fail(Format("Could not find input stream #%d.%d", map.FileIndex, map.StreamIndex));
    if (map.SyncFileIndex < 0 || map.SyncFileIndex >= fileCount || map.SyncStreamIndex < 0 ||
        map.SyncStreamIndex >= t.InputFiles[map.SyncFileIndex].StreamCount)
      Fail(Format("Could not find sync stream #%d.%d", map.SyncFileIndex, map.SyncStreamIndex));
  }
}

// The first input stream of a program with the engine's program id that nobody takes yet.
int FindInProgram(TCustomFFmpeg &e, TTranscodeTables &t, std::vector<TInputFile> &inputFiles, AVMediaType type) {
  for (size_t f = 0; f < inputFiles.size(); ++f) {
    AVFormatContext *ctx = inputFiles[f].Context.get();
    for (unsigned p = 0; p < ctx->nb_programs; ++p) {
      const AVProgram *program = ctx->programs[p];
      if (program->id != e.ProgramID) continue;
      for (unsigned s = 0; s < program->nb_stream_indexes; ++s) {
        const int index = t.InputFiles[f].FirstStream + static_cast<int>(program->stream_index[s]);
        if (index >= static_cast<int>(t.InputStreams.size())) continue;
        const TInputStreamState &ist = t.InputStreams[index];
        if (ist.Discard && FeedingType(ist) == type) return index;
      }
    }
  }
  return -1;
}

int FindUnmapped(TTranscodeTables &t, AVMediaType type) {
  for (size_t k = 0; k < t.InputStreams.size(); ++k)
    if (t.InputStreams[k].Discard && FeedingType(t.InputStreams[k]) == type) return static_cast<int>(k);
  // An input stream may feed several output streams: the last one of the type, taken or not.
  int last = -1;
  for (size_t k = 0; k < t.InputStreams.size(); ++k)
    if (FeedingType(t.InputStreams[k]) == type) last = static_cast<int>(k);
  return last;
}

void MapStreams(TCustomFFmpeg &e, TTranscodeTables &t, std::vector<TOutputFile> &outputFiles,
                const std::vector<TStreamMap> &maps, std::vector<TInputFile> &inputFiles) {
  for (size_t i = 0; i < t.OutputStreams.size(); ++i) {
    TOutputStreamState &ost = t.OutputStreams[i];
    int source = -1;
    if (!maps.empty()) {
      const TStreamMap &map = maps[i];
      source = t.InputFiles[map.FileIndex].FirstStream + map.StreamIndex;
      if (InputType(t.InputStreams[source]) != OutputType(ost)) {
        DumpOutput(outputFiles, ost.FileIndex);
        Fail(Format("Codec type mismatch for mapping #%d.%d -> #%d.%d", map.FileIndex, map.StreamIndex, ost.FileIndex,
                    ost.StreamIndex));
      }
    } else if (ost.Output->SilentTrack) {
      // Follows the picture of its file.
      for (size_t j = 0; j < i; ++j)
        if (t.OutputStreams[j].FileIndex == ost.FileIndex && OutputType(t.OutputStreams[j]) == AVMEDIA_TYPE_VIDEO)
          source = t.OutputStreams[j].SourceIndex;
    } else if (e.ProgramID != 0) {
      source = FindInProgram(e, t, inputFiles, OutputType(ost));
    } else {
      source = FindUnmapped(t, OutputType(ost));
    }
    if (source < 0) {
      DumpOutput(outputFiles, ost.FileIndex);
      Fail(Format("Could not find input stream matching output stream #%d.%d", ost.FileIndex, ost.StreamIndex));
    }
    ost.SourceIndex = source;
    t.InputStreams[source].Discard = false;
    if (!maps.empty())
      ost.SyncInput = &t.InputStreams[t.InputFiles[maps[i].SyncFileIndex].FirstStream + maps[i].SyncStreamIndex];
    else
      ost.SyncInput = &t.InputStreams[source];
  }
}

// Whether the output container may carry the input's codec tag for a copied stream. A tag is kept
// only when the container reads it as the same codec: the number of a transport stream's stream
// type means another codec in a RIFF table, and a muxer refuses such a pair.
bool KeepCodecTag(const AVOutputFormat *format, const AVCodecParameters *in) {
  if (!format->codec_tag) return true;
  if (av_codec_get_id(format->codec_tag, in->codec_tag) == in->codec_id) return true;
  return av_codec_get_tag(format->codec_tag, in->codec_id) == 0;
}

void SetupStreamCopy(TCustomFFmpeg &e, TOutputFile &file, TOutputStreamState &ost, TInputStreamState &ist) {
  const AVCodecParameters *in = ist.Stream->codecpar;
  AVCodecParameters *out = ost.Stream->codecpar;
  const AVMediaType type = in->codec_type;
  // Reject what cannot work before anything is copied.
  if (type == AVMEDIA_TYPE_AUDIO && e.AudioVolume != 256)
    Fail("-acodec copy and -vol are incompatible (frames are not decoded)");
  if (type == AVMEDIA_TYPE_AUDIO && !e.LoudnessFilter.empty())
    Fail("-acodec copy and -loudnorm are incompatible (frames are not decoded)");
  if (type == AVMEDIA_TYPE_VIDEO) {
    if (e.OnCustomHookProc) Fail("-vcodec copy and CustomHook are incompatible (frames are not decoded)");
    if (e.UsingHooks) Fail("-vcodec copy and -vhook are incompatible (frames are not decoded)");
    if (e.PreviewFlags != 0) Fail("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
  }
  if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_SUBTITLE)
    Fail("invalid codec_type of output stream");

  const uint32_t wantedTag = ost.Encoder->codec_tag;
  const AVRational sampleAspect = ost.Stream->sample_aspect_ratio;
  if (avcodec_parameters_copy(out, in) < 0) Fail("av_mallocz fail");
  CarryDisplayMatrix(ist.Stream, ost.Stream);
  if (wantedTag != 0)
    out->codec_tag = wantedTag;
  else if (!KeepCodecTag(file.Context->oformat, in))
    out->codec_tag = 0;

  // The stream's own time base, unless it is finer than a millisecond and coarser codec ticks
  // describe the frames exactly.
  AVRational timeBase = ist.Stream->time_base;
  const AVRational codecBase = av_stream_get_codec_timebase(ist.Stream);
  const int ticks = std::max(1, ist.Decoder->ticks_per_frame);
  if (codecBase.num > 0 && codecBase.den > 0) {
    const double tick = av_q2d(codecBase) * ticks;
    if (av_q2d(timeBase) < tick && av_q2d(timeBase) < 0.001) {
      timeBase = codecBase;
      timeBase.num *= ticks;
    }
  }
  ost.Stream->time_base = timeBase;
  ost.Encoder->time_base = timeBase;

  if (type == AVMEDIA_TYPE_AUDIO) {
    if ((out->block_align == 1 && out->codec_id == AV_CODEC_ID_MP3) || out->codec_id == AV_CODEC_ID_AC3)
      out->block_align = 0;
  } else if (type == AVMEDIA_TYPE_VIDEO) {
    ost.Stream->avg_frame_rate = ist.Stream->avg_frame_rate;
    ost.Stream->r_frame_rate = ist.Stream->r_frame_rate;
    // The muxers refuse a stream whose two aspect fields disagree.
    if (sampleAspect.num != 0) out->sample_aspect_ratio = sampleAspect;
    ost.Stream->sample_aspect_ratio = out->sample_aspect_ratio;
  }
}

// Crops are checked against the size the user gave; the source's own picture may be smaller, and a
// crop that leaves nothing of it is refused here with what is wrong rather than failing in the scaler.
void CheckCropFitsSource(const TCustomFFmpeg &e, int sourceWidth, int sourceHeight) {
  if (!e.VideoFilters.empty()) return;
  const int64_t width = static_cast<int64_t>(sourceWidth) - e.CropLeft - e.CropRight;
  const int64_t height = static_cast<int64_t>(sourceHeight) - e.CropTop - e.CropBottom;
  if (width <= 0 || height <= 0)
    Fail(Format("The crop (top %d, bottom %d, left %d, right %d) leaves nothing of the %dx%d source picture", e.CropTop,
                e.CropBottom, e.CropLeft, e.CropRight, sourceWidth, sourceHeight));
}

// A picture of odd width or height cannot be encoded in 4:2:0 at its own size. A frame one row or
// column short of such a (cropped) picture takes it without its last row or column, rather than
// scaling every other one by a fraction of a pixel. The rows or columns left out: 0 or 1.
int LeftOutOfOddPicture(int picture, int frame) {
  return picture % 2 != 0 && picture - frame == 1 ? 1 : 0;
}

void SetupVideoEncoding(TCustomFFmpeg &e, TOutputStreamState &ost, TInputStreamState &ist) {
  const AVCodecContext *dec = ist.Decoder;
  AVCodecContext *enc = ost.Encoder;
  // Deinterlaced pictures are whole pictures: players must not weave them again.
  if (e.FieldDeinterlace != TFieldDeinterlace::Off) enc->field_order = AV_FIELD_PROGRESSIVE;
  // The pictures as they reach the crop: turned upright when the stream says so.
  const int decodedWidth = ist.Upright.Width(dec);
  const int decodedHeight = ist.Upright.Height(dec);
  if (!e.AutoRotate) CarryDisplayMatrix(ist.Stream, ost.Stream);
  CheckCropFitsSource(e, decodedWidth, decodedHeight);
  ost.VideoCrop = e.CropTop + e.CropBottom + e.CropLeft + e.CropRight != 0;
  ost.VideoPad = e.PadTop + e.PadBottom + e.PadLeft + e.PadRight != 0;
  // The decoded picture's size without what an odd edge leaves out.
  int keptWidth = decodedWidth;
  int keptHeight = decodedHeight;
  if (!e.VideoFiltersEnabled) {
    keptWidth -= LeftOutOfOddPicture(decodedWidth - e.CropLeft - e.CropRight, enc->width - e.PadLeft - e.PadRight);
    keptHeight -= LeftOutOfOddPicture(decodedHeight - e.CropTop - e.CropBottom, enc->height - e.PadTop - e.PadBottom);
  }
  ost.VideoResample = enc->width + e.CropLeft + e.CropRight != keptWidth + e.PadLeft + e.PadRight ||
                      enc->height + e.CropTop + e.CropBottom != keptHeight + e.PadTop + e.PadBottom ||
                      enc->pix_fmt != dec->pix_fmt;
  if (ost.VideoCrop) {
    ost.CropTop = e.CropTop;
    ost.CropLeft = e.CropLeft;
  }
  if (ost.VideoPad) {
    ost.PadTop = e.PadTop;
    ost.PadBottom = e.PadBottom;
    ost.PadLeft = e.PadLeft;
    ost.PadRight = e.PadRight;
    if (!ost.VideoResample) {
      ost.ResampledPicture = MakePicture(enc->pix_fmt, enc->width, enc->height);
      if (!ost.ResampledPicture) Fail("avpicture_alloc fail");
    }
  }
  if (ost.VideoResample) {
    ost.ResampledPicture = MakePicture(enc->pix_fmt, enc->width, enc->height);
    if (!ost.ResampledPicture) Fail("Cannot allocate temp picture, check pix fmt");
    int64_t flags = e.SwsFlags;
    if (SwsContext *scalerTemplate = e.Templates().ScalerTemplate.get())
      av_opt_get_int(scalerTemplate, "sws_flags", 0, &flags);
    e.SwsFlags = static_cast<int>(flags);
    const int srcWidth = keptWidth - e.CropLeft - e.CropRight;
    const int srcHeight = keptHeight - e.CropTop - e.CropBottom;
    const int dstWidth = enc->width - e.PadLeft - e.PadRight;
    const int dstHeight = enc->height - e.PadTop - e.PadBottom;
    if (srcWidth > 0 && srcHeight > 0 && dstWidth > 0 && dstHeight > 0)
      ost.Scaler.reset(sws_getContext(srcWidth, srcHeight, dec->pix_fmt, dstWidth, dstHeight, enc->pix_fmt, e.SwsFlags,
                                      nullptr, nullptr, nullptr));
    if (!ost.Scaler) Fail("Cannot get resampling context");
    ost.ScaleSourceHeight = e.VideoFiltersEnabled ? decodedHeight : keptHeight - e.CropTop - e.CropBottom;
  }
  ost.EncodingNeeded = true;
  ist.DecodingNeeded = true;
  e.LastError.clear();
  if (e.VideoFiltersEnabled && e.ConfigureVideoFilters(ist, ost) != 0)
    Fail(e.LastError.empty() ? std::string("Error opening filters!") : "Error opening filters: " + e.LastError);
}

void SetupAudioEncoding(TCustomFFmpeg &e, TOutputStreamState &ost, TInputStreamState &ist) {
  FitSoundToEncoder(e, ost, ist);
  const AVCodecContext *enc = ost.Encoder;
  const int channels = std::max(1, enc->ch_layout.nb_channels);
  const int bytesPerSample = std::max(1, av_get_bytes_per_sample(enc->sample_fmt));
  ost.SampleFifo.reset(av_audio_fifo_alloc(enc->sample_fmt, channels, std::max(1, 1024 / (bytesPerSample * channels))));
  if (!ost.SampleFifo) Fail("av_fifo_init fail");
  ost.ConvertPair = -6;
  ost.AudioResample = ost.AudioResample || enc->sample_rate != ist.Decoder->sample_rate || e.AudioSyncMethod >= 2;
  ost.EncodingNeeded = true;
  ist.DecodingNeeded = true;
}

void OpenPassLog(TCustomFFmpeg &e, TOutputStreamState &ost, int position) {
  AVCodecContext *enc = ost.Encoder;
  if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return;
  std::string name = (e.PassLogFileName.empty() ? std::string("ffmpeg2pass") : e.PassLogFileName) + "-" +
                     std::to_string(position) + ".log";
  if (name.size() > 1023) name.resize(1023);
  // Encoders that keep their own statistics file (x264) are told where it is, so both passes of
  // every encoder use the same name.
  if (enc->priv_data && av_opt_find(enc->priv_data, "stats", nullptr, 0, 0)) {
    av_opt_set(enc->priv_data, "stats", name.c_str(), 0);
    return;
  }
  if (enc->flags & AV_CODEC_FLAG_PASS1) {
    ost.PassLogFile.reset(std::fopen(name.c_str(), "w"));
    if (!ost.PassLogFile) Fail(Format("Cannot write log file %s for pass-1 encoding", name.c_str()));
    return;
  }
  TFilePtr file(std::fopen(name.c_str(), "r"));
  if (!file) Fail(Format("Cannot read log file %s for pass-2 encoding", name.c_str()));
  std::fseek(file.get(), 0, SEEK_END);
  const long size = std::max(0L, std::ftell(file.get()));
  std::fseek(file.get(), 0, SEEK_SET);
  char *buffer = static_cast<char *>(av_malloc(static_cast<size_t>(size) + 1));
  if (!buffer) Fail("Could not allocate log buffer");
  const size_t read = std::fread(buffer, 1, static_cast<size_t>(size), file.get());
  buffer[read] = '\0';
  av_freep(&enc->stats_in);
  enc->stats_in = buffer;
}

void SetupOutputStream(TCustomFFmpeg &e, TTranscodeTables &t, std::vector<TOutputFile> &outputFiles, int position) {
  TOutputStreamState &ost = t.OutputStreams[position];
  TInputStreamState &ist = t.InputStreams[ost.SourceIndex];
  TOutputFile &file = outputFiles[ost.FileIndex];
  if (ost.Output->SilentTrack) {
    // Nothing of the picture it follows describes it; it is fed silence as the pictures go.
    ost.EncodingNeeded = true;
    return;
  }

  // A track's language and name tell the viewer which track is which (commentary, a dub).
  for (const char *key : {"language", "title"})
    if (const AVDictionaryEntry *tag = av_dict_get(ist.Stream->metadata, key, nullptr, 0))
      if (!av_dict_get(ost.Stream->metadata, key, nullptr, 0)) av_dict_set(&ost.Stream->metadata, key, tag->value, 0);
  // The MP4 family stores no track title; players show its handler name instead.
  const std::string muxer = file.Context->oformat->name;
  const bool mp4Family =
      muxer == "mp4" || muxer == "mov" || muxer == "ipod" || muxer == "psp" || muxer == "3gp" || muxer == "3g2";
  if (const AVDictionaryEntry *title = av_dict_get(ist.Stream->metadata, "title", nullptr, 0))
    if (mp4Family && !av_dict_get(ost.Stream->metadata, "handler_name", nullptr, 0))
      av_dict_set(&ost.Stream->metadata, "handler_name", title->value, 0);
  ost.Stream->disposition = ist.Stream->disposition;

  if (ost.Output->StreamCopy) {
    SetupStreamCopy(e, file, ost, ist);
  } else {
    switch (OutputType(ost)) {
      case AVMEDIA_TYPE_AUDIO:
        SetupAudioEncoding(e, ost, ist);
        break;
      case AVMEDIA_TYPE_VIDEO:
        SetupVideoEncoding(e, ost, ist);
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        ost.EncodingNeeded = true;
        ist.DecodingNeeded = true;
        break;
      default:
        Fail("invalid codec_type of output stream");
    }
  }
  if (ost.EncodingNeeded) OpenPassLog(e, ost, position);
  if (OutputType(ost) == AVMEDIA_TYPE_VIDEO) {
    const int64_t needed = 6LL * ost.Stream->codecpar->width * ost.Stream->codecpar->height + 200;
    const int64_t encoded = 6LL * ost.Encoder->width * ost.Encoder->height + 200;
    const int64_t size =
        std::max({static_cast<int64_t>(e.VideoEncodeBufferSize), ost.EncodingNeeded ? encoded : needed});
    e.VideoEncodeBufferSize = static_cast<int>(std::min<int64_t>(size, INT32_MAX));
  }
}

}  // namespace

void SetupTranscode(TCustomFFmpeg &e, std::vector<TOutputFile> &outputFiles, const std::vector<TStreamMap> &maps,
                    std::vector<TInputFile> &inputFiles) {
  e.RunTables = std::make_unique<TTranscodeTables>();
  TTranscodeTables &t = *e.RunTables;
  BuildInputTables(e, t, inputFiles);

  int outputStreamCount = 0;
  for (size_t i = 0; i < outputFiles.size(); ++i) {
    if (outputFiles[i].Streams.empty()) {
      DumpOutput(outputFiles, static_cast<int>(i));
      Fail(Format("Output file #%d does not contain any stream", static_cast<int>(i)));
    }
    outputStreamCount += static_cast<int>(outputFiles[i].Streams.size());
  }
  CheckMaps(t, maps, outputStreamCount);

  t.OutputStreams.resize(outputStreamCount);
  int k = 0;
  for (size_t i = 0; i < outputFiles.size(); ++i) {
    for (size_t j = 0; j < outputFiles[i].Streams.size(); ++j, ++k) {
      TOutputStreamState &ost = t.OutputStreams[k];
      ost.FileIndex = static_cast<int>(i);
      ost.StreamIndex = static_cast<int>(j);
      ost.Output = &outputFiles[i].Streams[j];
      ost.Stream = ost.Output->Stream;
      ost.Encoder = ost.Output->Codec.get();
    }
  }
  MapStreams(e, t, outputFiles, maps, inputFiles);
  for (int i = 0; i < outputStreamCount; ++i) SetupOutputStream(e, t, outputFiles, i);

  t.ReadPacket = MakePacket();
  t.CopyPacket = MakePacket();
  t.EncodedPacket = MakePacket();
  t.DecodedPicture = MakeFrame();
  t.DecodedAudio = MakeFrame();
  t.FilteredPicture = MakeFrame();
  if (!t.ReadPacket || !t.CopyPacket || !t.EncodedPacket || !t.DecodedPicture || !t.DecodedAudio || !t.FilteredPicture)
    Fail("av_malloc fail");

  OpenCodecsAndWriteHeaders(e, outputFiles, inputFiles);
}

}  // namespace marvo
