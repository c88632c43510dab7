#pragma once

// Small types shared by every part of the transcoding engine.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "medialib/AvPtr.h"

namespace marvo {

// The engine's own error: option handlers and stream builders raise it with the message the user sees.
class FFmpegException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A write that a stop request broke off: the run ends as stopped, not as failed.
class EConversionStopped : public FFmpegException {
 public:
  using FFmpegException::FFmpegException;
};

// A setting the encoder or the container refused: what() is the engine's own text, which the log
// keeps; Plain() says in the user's words which stream it is, why, and what to choose instead.
class ERefusal : public FFmpegException {
 public:
  ERefusal(const std::string &engineText, std::string plain) : FFmpegException(engineText), FPlain(std::move(plain)) {}
  const std::string &Plain() const { return FPlain; }

 private:
  std::string FPlain;
};

// Fixed limits of the configuration tables.
constexpr int MaxFiles = 20;         // input files, output files
constexpr int MaxCodecThreads = 64;  // the "threads" option's largest count
constexpr int MaxStreams = 20;       // streams per file in the per-file tables (InputTsScales)
constexpr int MaxStreamMaps = 400;   // "map"
constexpr int MaxMetadataMaps = 20;  // "map_meta_data"
constexpr int MaxHookWords = 64;     // words of one "vhook" command line

// The libraries' media-type numbers (video 0, audio 1, data 2, subtitle 3, attachment 4) index the
// per-type tables.
constexpr int MediaTypeCount = 5;

// Indexes of TEngineConfig::MaxFrames.
enum TFrameKind : int { fkVideo = 0, fkAudio = 1, fkData = 2, fkSubtitle = 3 };

// Discard level that drops every packet of a stream or program.
constexpr int DiscardAll = 48;

// Quality units per quantiser step of the encoders (quality = 118 x qscale).
constexpr int QualityPerQScale = 118;

struct TStreamMap {
  int FileIndex = 0;
  int StreamIndex = 0;
  int SyncFileIndex = 0;
  int SyncStreamIndex = 0;
};

struct TMetadataMap {
  int OutFile = 0;
  int InFile = 0;
};

struct TMetadataEntry {
  std::string Key;
  std::string Value;
};

// Time range (microseconds) in which frames are offered to the frame-hook plug-ins.
struct THookRange {
  int64_t StartTime = 0;
  int64_t EndTime = 0;
};

enum THookAction : int { haContinue = 0, haIgnore = 1, haStop = 2 };

// Bitstream filters applied in order to the packets of one output stream. The contexts are allocated
// when the option is given; the transcode sets their input parameters and initialises them.
using TBitstreamFilterChain = std::vector<TBsfPtr>;

// 64 quantiser coefficients of an intra or inter matrix.
using TQuantMatrix = std::array<uint16_t, 64>;

// Frees a format context that was never opened for reading and owns no file.
struct TFormatContextFreeDeleter {
  void operator()(AVFormatContext *ctx) const { avformat_free_context(ctx); }
};
using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextFreeDeleter>;

}  // namespace marvo
