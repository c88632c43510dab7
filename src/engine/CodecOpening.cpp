// The end of a transcode's setup: the layout dump, the stream mapping listing, the encoders and
// decoders (opened under the library lock and registered for closing after a failure), metadata
// maps, bitstream filters, headers and the SDP description of RTP outputs.

#include <algorithm>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/time.h>
}

#include "common/Convert.h"
#include "common/Format.h"
#include "engine/EngineText.h"
#include "engine/RefusalText.h"
#include "engine/TranscodeInternal.h"
#include "medialib/LibraryLoader.h"

namespace marvo {

namespace {

[[noreturn]] void Fail(const std::string &message) {
  throw FFmpegException(message);
}

void ListStreamMapping(TCustomFFmpeg &e, TTranscodeTables &t) {
  if (e.Verbose < 0 || !e.OnLogProc) return;
  e.Log(1, "Stream mapping:");
  for (const TOutputStreamState &ost : t.OutputStreams) {
    const TInputStreamState &ist = t.InputStreams[ost.SourceIndex];
    e.Log(1, Format("  Stream #%d.%d -> #%d.%d", ist.FileIndex, ist.StreamIndex, ost.FileIndex, ost.StreamIndex));
    if (ost.SyncInput != &ist) e.Log(1, Format(" [sync #%d.%d]", ost.SyncInput->FileIndex, ost.SyncInput->StreamIndex));
  }
}

void OpenDecoder(TCustomFFmpeg &e, TInputStreamState &ist) {
  AVCodecContext *dec = ist.Decoder;
  if (avcodec_is_open(dec)) return;
  const AVCodec *codec = ist.Input->ForcedDecoder;
  if (!codec) codec = avcodec_find_decoder(ist.Stream->codecpar->codec_id);
  if (!codec)
    Fail(Format("Unsupported codec (id=%d) for input stream #%d.%d", static_cast<int>(ist.Stream->codecpar->codec_id),
                ist.FileIndex, ist.StreamIndex));
  int result = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    result = avcodec_open2(dec, codec, nullptr);
  }
  if (result < 0) Fail(Format("Error while opening codec for input stream #%d.%d", ist.FileIndex, ist.StreamIndex));
  e.InputStreamList.push_front(ist.Input);
}

void OpenEncoder(TCustomFFmpeg &e, TTranscodeTables &t, TOutputStreamState &ost) {
  AVCodecContext *enc = ost.Encoder;
  const AVCodec *codec = ost.Output->Encoder;
  if (!codec) codec = avcodec_find_encoder(enc->codec_id);
  if (!codec) Fail(Format("Unsupported codec for output stream #%d.%d", ost.FileIndex, ost.StreamIndex));
  if (enc->codec_type == AVMEDIA_TYPE_SUBTITLE) {
    // Text subtitle encoders build their header from the decoder's style header, which exists only
    // once the decoder is open.
    TInputStreamState &ist = t.InputStreams[ost.SourceIndex];
    OpenDecoder(e, ist);
    if (ist.Decoder->subtitle_header && !enc->subtitle_header) {
      enc->subtitle_header = static_cast<uint8_t *>(av_mallocz(ist.Decoder->subtitle_header_size + 1));
      if (!enc->subtitle_header) Fail("av_mallocz fail");
      memcpy(enc->subtitle_header, ist.Decoder->subtitle_header, ist.Decoder->subtitle_header_size);
      enc->subtitle_header_size = ist.Decoder->subtitle_header_size;
    }
    if (enc->time_base.num <= 0 || enc->time_base.den <= 0) enc->time_base = AV_TIME_BASE_Q;
  }
  // A failed open clears some of what the encoder was asked for; the refusal names it.
  const TEncoderRequest asked = EncoderRequestOf(*enc);
  int result = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    result = avcodec_open2(enc, codec, nullptr);
  }
  if (result < 0)
    throw ERefusal(
        Format("Error while opening codec for output stream #%d.%d - maybe incorrect parameters such as bit_rate, "
               "rate, width or height",
               ost.FileIndex, ost.StreamIndex),
        EncoderRefusalText(t, ost, codec, asked));
  e.OutputStreamList.push_front(ost.Output);
  e.HeaderBytes += enc->extradata_size;
  // The muxer learns the encoder's settings (extradata included) from the stream's parameters.
  if (avcodec_parameters_from_context(ost.Stream->codecpar, enc) < 0) Fail("av_mallocz fail");
  ost.Stream->time_base = enc->time_base;
  if (enc->codec_type == AVMEDIA_TYPE_VIDEO) ost.Stream->avg_frame_rate = enc->framerate;
}

void CopyMetadataMaps(TCustomFFmpeg &e, std::vector<TOutputFile> &outputFiles, std::vector<TInputFile> &inputFiles) {
  for (const TMetadataMap &map : e.MetadataMaps) {
    if (map.OutFile < 0 || map.OutFile >= static_cast<int>(outputFiles.size()))
      Fail(Format("Invalid output file index %d map_meta_data(%d,%d)", map.OutFile, map.OutFile, map.InFile));
    if (map.InFile < 0 || map.InFile >= static_cast<int>(inputFiles.size()))
      Fail(Format("Invalid input file index %d map_meta_data(%d,%d)", map.InFile, map.OutFile, map.InFile));
    AVFormatContext *out = outputFiles[map.OutFile].Context.get();
    const AVFormatContext *in = inputFiles[map.InFile].Context.get();
    const AVDictionaryEntry *tag = nullptr;
    while ((tag = av_dict_get(in->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
      av_dict_set(&out->metadata, tag->key, tag->value, 0);
  }
}

// Hands a filter failure to the log or, with ExitOnError, raises it.
void ReportFilterFailure(TCustomFFmpeg &e, const AVBSFContext *bsf, int streamIndex, const AVCodecContext *encoder,
                         int result) {
  if (!e.ExitOnError && !e.OnLogProc) return;
  const std::string text = OpenErrorText(Format("%s failed for stream %d, codec %s", bsf->filter->name, streamIndex,
                                                encoder && encoder->codec ? encoder->codec->name : "copy"),
                                         result);
  if (e.ExitOnError) throw FFmpegException(text);
  e.Log(0, text);
}

// Each filter of a stream's chain reads what the one before it gives; the first reads the stream.
// A filter that refuses the stream is left out, so its packets go on unfiltered as they would
// after any other filter failure.
// Containers that carry H.264 and HEVC as start-code streams but do not convert the length-prefixed
// form of MP4 and Matroska themselves.
bool WantsStartCodes(const AVOutputFormat *format) {
  static const char *const names[] = {"avi", "h264", "hevc", "mpeg", "vob", "dvd", "svcd", "vcd"};
  for (const char *name : names)
    if (std::string(format->name) == name) return true;
  return false;
}

// A copied H.264 or HEVC stream from MP4 or Matroska into such a container gets the converting
// bitstream filter, unless the user chose the stream's filters.
void AddStartCodeFilter(TOutputStreamState &ost, const AVOutputFormat *format) {
  TBitstreamFilterChain &chain = ost.Output->BitstreamFilters;
  const AVCodecParameters *par = ost.Stream->codecpar;
  if (ost.EncodingNeeded || !chain.empty() || !WantsStartCodes(format)) return;
  const char *name = par->codec_id == AV_CODEC_ID_H264   ? "h264_mp4toannexb"
                     : par->codec_id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb"
                                                         : nullptr;
  // Length-prefixed streams describe themselves in extradata that starts with version 1.
  if (!name || par->extradata_size < 1 || par->extradata[0] != 1) return;
  const AVBitStreamFilter *filter = av_bsf_get_by_name(name);
  AVBSFContext *bsf = nullptr;
  if (!filter || av_bsf_alloc(filter, &bsf) < 0) return;
  chain.emplace_back(bsf);
}

void InitBitstreamFilters(TCustomFFmpeg &e, TOutputStreamState &ost, const AVOutputFormat *format) {
  AddStartCodeFilter(ost, format);
  TBitstreamFilterChain &chain = ost.Output->BitstreamFilters;
  const AVCodecParameters *par = ost.Stream->codecpar;
  AVRational timeBase = ost.Stream->time_base;
  for (auto it = chain.begin(); it != chain.end();) {
    AVBSFContext *bsf = it->get();
    int result = avcodec_parameters_copy(bsf->par_in, par);
    bsf->time_base_in = timeBase;
    if (result >= 0) result = av_bsf_init(bsf);
    if (result < 0) {
      ReportFilterFailure(e, bsf, ost.Stream->index, ost.Encoder, result);
      it = chain.erase(it);
      continue;
    }
    par = bsf->par_out;
    timeBase = bsf->time_base_out;
    ++it;
  }
  if (!chain.empty()) {
    if (avcodec_parameters_copy(ost.Stream->codecpar, par) < 0) Fail("av_mallocz fail");
    ost.Stream->time_base = timeBase;
  }
}

void LogSdp(TCustomFFmpeg &e, std::vector<TOutputFile> &outputFiles) {
  if (!e.OnLogProc || outputFiles.empty()) return;
  std::vector<AVFormatContext *> contexts;
  for (TOutputFile &file : outputFiles) {
    if (std::string(file.Context->oformat->name) != "rtp") return;
    contexts.push_back(file.Context.get());
  }
  char sdp[2048] = {0};
  av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), sdp, sizeof sdp);
  e.Log(1, "SDP: " + Trim(sdp));
}

}  // namespace

void ReportBitstreamFilterFailure(TCustomFFmpeg &e, const AVBSFContext *bsf, int streamIndex,
                                  const AVCodecContext *encoder, int result) {
  ReportFilterFailure(e, bsf, streamIndex, encoder, result);
}

void OpenCodecsAndWriteHeaders(TCustomFFmpeg &e, std::vector<TOutputFile> &outputFiles,
                               std::vector<TInputFile> &inputFiles) {
  TTranscodeTables &t = *e.RunTables;
  for (size_t i = 0; i < outputFiles.size(); ++i)
    av_dump_format(outputFiles[i].Context.get(), static_cast<int>(i), outputFiles[i].FileName.c_str(), 1);
  ListStreamMapping(e, t);

  for (TOutputStreamState &ost : t.OutputStreams)
    if (ost.EncodingNeeded) OpenEncoder(e, t, ost);
  for (TInputStreamState &ist : t.InputStreams)
    if (ist.DecodingNeeded) OpenDecoder(e, ist);
  for (TInputStreamState &ist : t.InputStreams) {
    ist.Pts = 0;
    ist.NextPts = AV_NOPTS_VALUE;
    ist.Dts = 0;
    ist.NextDts = AV_NOPTS_VALUE;
    ist.SawDts = false;
    ist.IsStart = true;
    // A start time given to the input was reached by a seek and became time 0; one given to the
    // output is reached by decoding up to it. Both cut what lies before.
    ist.CutTime = INT64_MIN;
    if (inputFiles[static_cast<size_t>(ist.FileIndex)].CutsBeforeZero) ist.CutTime = 0;
    if (e.StartTime != 0) ist.CutTime = std::max(ist.CutTime, e.StartTime);
    ist.Origin = ist.CutTime != INT64_MIN ? ist.CutTime : 0;
    ist.RecordingEnd = e.RecordingTime;
  }
  for (TOutputStreamState &ost : t.OutputStreams) {
    const TInputStreamState &ist = t.InputStreams[static_cast<size_t>(ost.SourceIndex)];
    // Only after a seek is the first key frame read the one at or before the start.
    if (!ost.EncodingNeeded && inputFiles[static_cast<size_t>(ist.FileIndex)].CutsBeforeZero &&
        ist.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      t.InputFiles[static_cast<size_t>(ist.FileIndex)].AnchorPending = true;
  }

  ShiftForEncoderDelays(e, t, outputFiles);

  CopyMetadataMaps(e, outputFiles, inputFiles);
  CopyChapters(e, outputFiles, inputFiles);
  CopyAttachments(e, outputFiles, inputFiles);
  for (TOutputStreamState &ost : t.OutputStreams)
    InitBitstreamFilters(e, ost, outputFiles[static_cast<size_t>(ost.FileIndex)].Context->oformat);

  for (size_t i = 0; i < outputFiles.size(); ++i)
    if (avformat_write_header(outputFiles[i].Context.get(), nullptr) < 0)
      throw ERefusal(
          Format("Could not write header for output file #%d (incorrect codec parameters ?)", static_cast<int>(i)),
          HeaderRefusalText(t, outputFiles[i], static_cast<int>(i)));
  LogSdp(e, outputFiles);
  e.TranscodeStartTime = av_gettime();
}

}  // namespace marvo
