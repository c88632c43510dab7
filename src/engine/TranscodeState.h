#pragma once

// The per-run records of one transcode: made by the setup, used by the main loop, the packet
// dispatch, the video and audio paths and the progress report, and freed when the run ends.
// Pointers into the engine's file tables (TInputStream, TOutputStream, their codec contexts) stay
// valid for the whole run: those tables do not change while a task runs.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

#include "engine/DeepSamples.h"
#include "engine/EngineFiles.h"
#include "engine/OutputPathState.h"
#include "engine/SharedNumber.h"
#include "engine/UprightPictures.h"
#include "medialib/AvPtr.h"
#include "medialib/FrameBuffers.h"

namespace marvo {

class TDecodeStage;
class TEncodeStage;

struct TFileCloser {
  void operator()(FILE *file) const { std::fclose(file); }
};
using TFilePtr = std::unique_ptr<FILE, TFileCloser>;

struct TInputFileState {
  bool EndOfFile = false;  // reading failed or reached the end
  // A copied video stream of this file starts at a start time: every stream of the file waits for
  // the key frame the copy can start from (see the dispatch).
  bool AnchorPending = false;
  int FirstStream = 0;  // position of this file's stream 0 in the input stream table
  int StreamCount = 0;
};

struct TInputStreamState {
  int FileIndex = 0;
  int StreamIndex = 0;
  AVStream *Stream = nullptr;         // the demuxer's stream
  TInputStream *Input = nullptr;      // the engine's record of the stream
  AVCodecContext *Decoder = nullptr;  // Input->Decoder; opened only when DecodingNeeded
  bool Discard = true;                // no output stream takes this stream: its packets are dropped
  bool DecodingNeeded = false;        // some output stream encodes from it
  int64_t StartWallTime = 0;          // av_gettime() at the start, only with rate emulation
  // The packet clock, in microseconds: the dts of the current packet, or for a packet without one
  // the time its predecessors' durations lead to. Drives the reading order and the detection of
  // time-stamp jumps.
  int64_t NextDts = AV_NOPTS_VALUE;
  int64_t Dts = 0;
  bool SawDts = false;  // some packet of the stream carried a dts
  // The time of the current decoded unit (a decoded picture's or sound block's own time stamp; for
  // a copied stream the packet clock), in microseconds. Decoders with frame threads hand a unit back
  // several packets after the one that carried it, so this is never taken from the packet clock.
  int64_t NextPts = AV_NOPTS_VALUE;
  int64_t Pts = 0;
  // The packet clock of the first packet handed to the decoder: where a stream without time stamps
  // starts.
  int64_t FirstDecodedDts = AV_NOPTS_VALUE;
  // Nothing before this time reaches an output (a start time); INT64_MIN = no cut.
  int64_t CutTime = INT64_MIN;
  // The time that becomes the outputs' 0, in microseconds.
  int64_t Origin = 0;
  // Output time at which the outputs fed by this stream end (the recording time, moved later when a
  // copy had to start before the start time); INT64_MAX = no limit.
  int64_t RecordingEnd = INT64_MAX;
  bool IsStart = true;  // cleared by the first audio resynchronisation
  // The decoding thread of a picture stream in a pipelined run (owned by the run's tables), else null
  // and the stream is decoded on the run's thread.
  TDecodeStage *DecodeStage = nullptr;
  int Quality = 0;  // quality of the last decoded picture (AVFrame::quality)
  // Decoded pictures are turned as players show them before anything else sees them; the setup
  // and the video path size everything for the turned pictures.
  TUprightPictures Upright;

  // Video filter graph of the stream (VideoFilters): the buffer source takes decoded pictures with
  // pts in microseconds (time base 1/1000000); the sink gives them back in the encoder's pixel format.
  TFilterGraphPtr FilterGraph;
  AVFilterContext *FilterSource = nullptr;
  AVFilterContext *FilterSink = nullptr;
  TFramePtr FilterPicture;  // last picture taken from the sink
  // The graph is set up for the pictures the stream announced; one that changes its size or format on
  // the way (a broadcast recording at an advertisement, a damaged file) is converted back first, since
  // filters that look at neighbouring pictures (idet, bwdif) would read outside the smaller one.
  TSwsPtr FilterConformScaler;
  TFramePtr FilterConformed;
  TPictureRecycler FilterConformedBuffers;

  // Decoded audio is handed on as interleaved signed 16-bit samples at the decoder's own rate and
  // channel layout; this converter is made for the decoder's native format on the first frame
  // (and remade when the decoder's format, rate or layout changes).
  TSwrPtr ToS16;
  int ToS16Format = -1;
  int ToS16Rate = 0;
  int ToS16Channels = 0;
  uint64_t ToS16Mask = 0;
  // The same sound at 32 bits for lossless outputs of a deeper source (DeepSamples.h).
  TDeepSamples DeepSamples;
  int IgnoredSoundStamps = 0;  // sound time stamps that lay before the samples counted
};

struct TOutputStreamState {
  int FileIndex = 0;
  int StreamIndex = 0;
  int SourceIndex = 0;                     // position of the feeding stream in the input stream table
  AVStream *Stream = nullptr;              // the muxer's stream
  TOutputStream *Output = nullptr;         // the engine's record (encoder settings, filters, quality)
  AVCodecContext *Encoder = nullptr;       // Output->Codec; opened only when EncodingNeeded
  bool EncodingNeeded = false;             // false for stream copy
  int FrameNumber = 0;                     // video frames given to the encoder, or packets copied
  TInputStreamState *SyncInput = nullptr;  // whose clock drives synchronisation
  int64_t SyncPosition = 0;                // next output unit: frames in the encoder time base, or audio samples
  // Everything up to the recording time was written: later input is not wanted by this stream.
  bool ReachedLimit = false;
  // Microseconds by which this stream's output time runs ahead of the input clock: the start-up
  // delay of the sound encoders of a file whose container cannot say it (EncoderDelay.cpp).
  int64_t ClockShift = 0;
  int64_t LastCopiedDts = AV_NOPTS_VALUE;  // stream copy: the last decoding time written, stream time base

  // Video geometry.
  bool VideoResample = false;
  TFramePtr ResampledPicture;  // encoder pixel format and size, buffers allocated at setup
  TSwsPtr Scaler;
  int ScaleSourceHeight = 0;
  bool VideoCrop = false;
  int CropTop = 0;
  int CropLeft = 0;
  bool VideoPad = false;
  int PadTop = 0;
  int PadBottom = 0;
  int PadLeft = 0;
  int PadRight = 0;

  // Audio conversion. The input is always interleaved S16 at the decoder's rate and layout.
  bool AudioResample = false;
  TSwrPtr Resampler;        // made by the audio path on first use
  int ConvertPair = -6;     // output format + 5 x input format the converter was made for
  TSwrPtr SampleConverter;  // made by the audio path on first use
  // Samples waiting to fill whole encoder frames, in the encoder's sample format and channel count
  // (made at setup for encoded audio).
  TAudioFifoPtr SampleFifo;

  TFilePtr PassLogFile;  // pass-1 statistics log, else null

  TVideoPathState VideoPath;  // VideoPath.cpp
  TAudioPathState AudioPath;  // AudioPath.cpp

  // End (pts + duration) of the latest packet handed to the muxer, in seconds: the stream's output
  // time for everything but encoded video. Written where the stream's packets are written, read by
  // the reading order and the progress report.
  TSharedNumber<double> MuxedSeconds = 0;

  // What the encoder said about the last packet it produced (the old "coded frame"), from the
  // packet's AV_PKT_DATA_QUALITY_STATS side data and its key flag. Written by the encoding thread,
  // read by the progress report.
  TSharedNumber<bool> HasCodedFrame = false;
  TSharedNumber<int> CodedQuality = 0;  // lambda units: QualityPerQScale x quantiser
  TSharedNumber<int> CodedPictType = AV_PICTURE_TYPE_NONE;
  TSharedNumber<int64_t> CodedError[4] = {0, 0, 0, 0};  // sum of squared errors per plane (PSNR flag)
  TSharedNumber<bool> CodedKey = false;
  // Size of the last packet a picture of this stream gave, for the video statistics file; only the
  // encoding thread uses it.
  int StatsFrameSize = 0;
};

// Everything one run owns besides the three tables' rows; one instance per running transcode.
struct TTranscodeTables {
  std::vector<TInputFileState> InputFiles;
  std::vector<TInputStreamState> InputStreams;    // sized once: addresses stay valid for the run
  std::vector<TOutputStreamState> OutputStreams;  // sized once

  // Reused for every packet and every decoded unit.
  TPacketPtr ReadPacket;
  TPacketPtr CopyPacket;
  TPacketPtr EncodedPacket;
  TFramePtr DecodedPicture;
  TFramePtr DecodedAudio;
  TFramePtr FilteredPicture;
  std::vector<uint8_t> DecodedSamples;    // interleaved S16, grows, never shrinks during a run
  std::vector<uint8_t> SubtitleBuffer;    // 65536 bytes, made on first use
  std::vector<TPacketPtr> FilterPackets;  // one per depth of a bitstream filter chain
  TPacketPtr SubtitlePacket;              // encoded subtitles, apart from the encoders' packets
  double ReportedSeconds = 0;             // the output time the last progress report gave
  // The first output's size and write position after its latest packet, published by the thread
  // that writes it for the progress report and the file size limit.
  TSharedNumber<int64_t> FirstOutputSize = 0;
  TSharedNumber<int64_t> FirstOutputPosition = 0;

  TTranscodeTables();
  ~TTranscodeTables();
  TTranscodeTables(const TTranscodeTables &) = delete;
  TTranscodeTables &operator=(const TTranscodeTables &) = delete;

  // Decoding of the picture streams that feed encoders, each on a thread of its own, when the run
  // has pictures to encode. They touch nothing but their decoders.
  std::vector<std::unique_ptr<TDecodeStage>> DecodeStages;
  // Encoding and writing on a thread of their own, when the run has pictures to encode; else null
  // and everything happens on the run's thread. Declared last: it is stopped before the records it
  // uses go.
  std::unique_ptr<TEncodeStage> EncodeStage;
};

}  // namespace marvo
