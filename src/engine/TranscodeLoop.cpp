// The main loop of a transcode: pick the input that is furthest behind, read a packet, correct its
// time stamps, hand it to the dispatch; then the teardown that drains, writes the trailers and
// closes the codecs. Also the opened-codec lists and the freeing of the per-run tables.

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/time.h>
}

#include "common/Format.h"
#include "engine/DecodeStage.h"
#include "engine/StampDamage.h"
#include "engine/TranscodeInternal.h"
#include "medialib/LibraryLoader.h"

namespace marvo {

namespace {

enum class TReadResult { Packet, Retry, Ended };

TReadResult ReadPacket(TInputFile &file, AVPacket *packet) {
  const int result = av_read_frame(file.Context.get(), packet);
  if (result >= 0) return TReadResult::Packet;
  // A live feed that has nothing yet is not at its end.
  if (result == AVERROR(EAGAIN)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TReadResult::Retry;
  }
  return TReadResult::Ended;
}

// The input file to read next: the one whose output streams are furthest behind; -1 when every
// feeding file has ended or a frame limit is reached.
int ChooseInputFile(TCustomFFmpeg &e, TTranscodeTables &t, double &minOutputSeconds) {
  double minInput = 1e100;
  minOutputSeconds = 1e100;
  int chosen = -1;
  for (TOutputStreamState &ost : t.OutputStreams) {
    // A stream that has everything up to the recording time wants nothing more.
    // A silent track follows its picture and wants no input of its own.
    if (ost.ReachedLimit || ost.Output->SilentTrack) continue;
    const TInputStreamState &ist = t.InputStreams[ost.SourceIndex];
    const double outputSeconds = OutputStreamSeconds(ost);
    const double inputTime = static_cast<double>(ist.Pts);
    if (!t.InputFiles[ist.FileIndex].EndOfFile) {
      if (inputTime < minInput) {
        minInput = inputTime;
        if (e.InputSync) chosen = ist.FileIndex;
      }
      if (outputSeconds < minOutputSeconds) {
        minOutputSeconds = outputSeconds;
        if (!e.InputSync) chosen = ist.FileIndex;
      }
    }
    const int kind = ost.Encoder->codec_type;
    if (kind >= 0 && kind < static_cast<int>(e.MaxFrames.size()) && ost.FrameNumber >= e.MaxFrames[kind]) return -1;
  }
  return chosen;
}

// Per-file offset and scale, then the correction of a jump in a format whose time stamps may be
// discontinuous.
void CorrectTimestamps(TCustomFFmpeg &e, TInputFile &file, int fileIndex, TInputStreamState &ist, AVPacket *packet) {
  const AVRational timeBase = ist.Stream->time_base;
  // Damage first, on the stamps as read: a stamp the stream's time cannot have is dropped, and the
  // stream's time goes on from its predecessors (never hours of repeated pictures or silence).
  const TStampWindow window = StampWindowOf(file.Context.get());
  const bool discontinuous = (file.Context->iformat->flags & AVFMT_TS_DISCONT) != 0;
  bool damaged = !e.CopyTs && ClearDamagedStamps(packet, timeBase, window, e.DtsDeltaThreshold);
  // Without a known length, a jump far ahead of the stream's own time is the damage to look for. A
  // format whose stamps may jump on purpose has its jumps followed below instead.
  if (!e.CopyTs && !window.Known && !discontinuous && ist.NextDts != AV_NOPTS_VALUE)
    damaged = ClearStampsFarAhead(packet, timeBase, ist.NextDts - file.TsOffset, e.DtsDeltaThreshold) || damaged;
  if (damaged && e.Verbose >= 1)
    e.Log(1, Format("damaged time stamp in stream #%d.%d: the stream's time goes on", ist.FileIndex, ist.StreamIndex));
  const int64_t offset = FromMicroseconds(file.TsOffset, timeBase);
  if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
  if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset;

  if (packet->stream_index < MaxStreams) {
    const double scale = e.InputTsScales[fileIndex][packet->stream_index];
    if (scale != 0) {
      if (packet->pts != AV_NOPTS_VALUE) packet->pts = std::llrint(static_cast<double>(packet->pts) * scale);
      if (packet->dts != AV_NOPTS_VALUE) packet->dts = std::llrint(static_cast<double>(packet->dts) * scale);
    }
  }

  if (packet->dts == AV_NOPTS_VALUE || ist.NextDts == AV_NOPTS_VALUE ||
      !(file.Context->iformat->flags & AVFMT_TS_DISCONT) || e.CopyTs)
    return;
  const int64_t dts = ToMicroseconds(packet->dts, timeBase);
  const int64_t delta = dts - ist.NextDts;
  if (std::llabs(delta) > static_cast<int64_t>(e.DtsDeltaThreshold * 1000000.0) || dts + 1 < ist.Dts) {
    file.TsOffset -= delta;
    if (e.Verbose >= 3)
      e.Log(1, Format("timestamp discontinuity %" PRId64 ", new offset= %" PRId64, delta, file.TsOffset));
    const int64_t shift = FromMicroseconds(delta, timeBase);
    packet->dts -= shift;
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
  }
}

bool EncodesPictures(const TOutputStreamState &ost) {
  return ost.EncodingNeeded && ost.Encoder->codec_type == AVMEDIA_TYPE_VIDEO;
}

// A run that encodes pictures gets three threads: decoding, the picture work, encoding and writing.
// Those are the works worth threads of their own; a run that only copies or only converts sound
// would gain nothing but a thread switch per packet.
void StartStages(TCustomFFmpeg &e) {
  if (!e.Pipelined) return;
  TTranscodeTables &t = *e.RunTables;
  if (std::none_of(t.OutputStreams.begin(), t.OutputStreams.end(), EncodesPictures)) return;
  t.EncodeStage = std::make_unique<TEncodeStage>(e);
  for (const TOutputStreamState &ost : t.OutputStreams) {
    TInputStreamState &ist = t.InputStreams[ost.SourceIndex];
    if (!EncodesPictures(ost) || !ist.DecodingNeeded || ist.DecodeStage) continue;
    t.DecodeStages.push_back(std::make_unique<TDecodeStage>(e, ist.Decoder));
    ist.DecodeStage = t.DecodeStages.back().get();
  }
}

void MainLoop(TCustomFFmpeg &e, std::vector<TOutputFile> &outputFiles, std::vector<TInputFile> &inputFiles) {
  TTranscodeTables &t = *e.RunTables;
  AVPacket *packet = t.ReadPacket.get();
  int64_t lastReport = e.TranscodeStartTime;
  for (;;) {
    e.WaitWhilePaused();
    if (e.StopRequested) break;

    double minOutputSeconds = 0;
    const int fileIndex = ChooseInputFile(e, t, minOutputSeconds);
    // Streams stop wanting input at the recording time on their own (ReachedLimit), each at the
    // end its input asks for.
    if (fileIndex < 0) break;
    if (e.LimitFileSize != 0 && outputFiles[0].Context->pb && WrittenPosition(e, outputFiles[0]) > e.LimitFileSize)
      break;

    TInputFile &file = inputFiles[fileIndex];
    TInputFileState &fileState = t.InputFiles[fileIndex];
    const TReadResult read = ReadPacket(file, packet);
    if (read == TReadResult::Retry) continue;
    if (read == TReadResult::Ended) {
      fileState.EndOfFile = true;
      if (e.Shortest) break;
      continue;
    }
    if (e.DoPktDump && packet->stream_index >= 0 && packet->stream_index < fileState.StreamCount)
      av_pkt_dump_log2(nullptr, AV_LOG_INFO, packet, e.DoHexDump, file.Context->streams[packet->stream_index]);

    if (packet->stream_index >= 0 && packet->stream_index < fileState.StreamCount &&
        !t.InputStreams[fileState.FirstStream + packet->stream_index].Discard) {
      const int index = fileState.FirstStream + packet->stream_index;
      TInputStreamState &ist = t.InputStreams[index];
      CorrectTimestamps(e, file, fileIndex, ist, packet);
      if (e.ProcessInputPacket(ist, index, packet) < 0) {
        const std::string text = Format("Error while decoding stream #%d.%d", ist.FileIndex, ist.StreamIndex);
        if (e.ExitOnError) throw FFmpegException(text);
        if (e.Verbose >= 0) e.Log(1, text);
        av_packet_unref(packet);
        continue;
      }
    }
    av_packet_unref(packet);

    const int64_t now = av_gettime();
    if (now - lastReport > e.ProgressInterval) {
      lastReport = now;
      e.ReportProgress(false);
    }
  }
}

void CloseCodec(AVCodecContext *context) {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  av_freep(&context->stats_in);
  avcodec_close(context);
}

int64_t PacketsMuxed(const TOutputFile &file) {
  int64_t count = 0;
  for (unsigned i = 0; i < file.Context->nb_streams; ++i) count += file.Context->streams[i]->nb_frames;
  return count;
}

// Writes every output's trailer. An output that received nothing is no conversion: without a stop
// request that fails the run (a stopped run leaves no empty file: it is never finished).
void WriteTrailers(TCustomFFmpeg &e, std::vector<TOutputFile> &outputFiles) {
  for (TOutputFile &file : outputFiles) {
    const int result = av_write_trailer(file.Context.get());
    if (result < 0) throw FFmpegException(e.WriteFailureText(file.Context.get(), result));
  }
  for (TOutputFile &file : outputFiles)
    if (PacketsMuxed(file) == 0 && !e.StopRequested)
      throw FFmpegException(Format("Nothing to convert in '%s': it gave no picture and no sound",
                                   e.InputFiles.empty() ? "" : e.InputFiles.front().FileName.c_str()));
}

// The last bytes, the close and the final name of every output that received anything.
void FinishOutputs(TCustomFFmpeg &e, std::vector<TOutputFile> &outputFiles) {
  for (TOutputFile &file : outputFiles)
    if (PacketsMuxed(file) > 0) e.FinishOutputFile(file);
}

void Teardown(TCustomFFmpeg &e, std::vector<TOutputFile> &outputFiles) {
  TTranscodeTables &t = *e.RunTables;
  e.FinishingOutputs = true;
  // A stopped run whose output nobody wants is not drained: what the decoders and encoders still
  // hold (an x264 lookahead is a second or more of HD) would only keep the user waiting.
  const bool abandoned = e.StopRequested && !e.KeepStoppedOutput;
  if (abandoned) {
    // Not flushed, the picture decoders' threads may still be at work: they let go and end before
    // their codecs are closed.
    for (TInputStreamState &ist : t.InputStreams) ist.DecodeStage = nullptr;
    t.DecodeStages.clear();
  } else {
    for (size_t i = 0; i < t.InputStreams.size(); ++i)
      if (t.InputStreams[i].DecodingNeeded) e.ProcessInputPacket(t.InputStreams[i], static_cast<int>(i), nullptr);
  }
  // From here on the run's thread writes alone.
  if (t.EncodeStage) {
    if (!abandoned) t.EncodeStage->Finish();  // else its thread lets go of what is queued for it
    t.EncodeStage.reset();
  }
  if (!abandoned) {
    for (TOutputStreamState &ost : t.OutputStreams) FlushBitstreamFilters(e, outputFiles[ost.FileIndex], ost);
    WriteTrailers(e, outputFiles);
    CheckEveryStreamCarriesData(e, t);
    e.FinishWarning = ShortOutputWarning(e, t);
    if (!e.FinishWarning.empty()) e.Log(0, e.FinishWarning);
  }
  e.ReportProgress(true);

  for (TOutputStreamState &ost : t.OutputStreams) {
    if (!ost.EncodingNeeded) continue;
    CloseCodec(ost.Encoder);
    e.OutputStreamList.remove(ost.Output);
  }
  for (TInputStreamState &ist : t.InputStreams) {
    if (!ist.DecodingNeeded) continue;
    CloseCodec(ist.Decoder);
    e.InputStreamList.remove(ist.Input);
  }
  // An abandoned output stays a hidden partial file, removed when the task lets go of its files.
  if (!abandoned) FinishOutputs(e, outputFiles);
  e.Finished = !e.StopRequested;
}

}  // namespace

void TCustomFFmpeg::Transcode() {
  Transcode(OutputFiles, OutputFileCount(), static_cast<int>(StreamMaps.size()), StreamMaps, InputFileCount(),
            InputFiles);
}

void TCustomFFmpeg::Transcode(std::vector<TOutputFile> &outputFiles, int outputFileCount, int streamMapCount,
                              const std::vector<TStreamMap> &streamMaps, int inputFileCount,
                              std::vector<TInputFile> &inputFiles) {
  // The counts say how many entries of each table take part.
  if (outputFileCount != static_cast<int>(outputFiles.size()) ||
      inputFileCount != static_cast<int>(inputFiles.size()) || streamMapCount != static_cast<int>(streamMaps.size()))
    throw FFmpegException("invalid transcode tables");
  try {
    SetupTranscode(*this, outputFiles, streamMaps, inputFiles);
    StartStages(*this);
    MainLoop(*this, outputFiles, inputFiles);
    Teardown(*this, outputFiles);
  } catch (...) {
    FreeTranscodeTables();
    throw;
  }
  FreeTranscodeTables();
}

void TCustomFFmpeg::FreeTranscodeTables() {
  RunTables.reset();
}

void TCustomFFmpeg::CloseOpenedEncoders() {
  for (TOutputStream *output : OutputStreamList)
    if (output->Codec) CloseCodec(output->Codec.get());
  OutputStreamList.clear();
}

void TCustomFFmpeg::CloseOpenedDecoders() {
  for (TInputStream *input : InputStreamList)
    if (input->Decoder) CloseCodec(input->Decoder.get());
  InputStreamList.clear();
}

}  // namespace marvo
