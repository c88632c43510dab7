#pragma once

// The engine configuration: every field that the options set, with the value the reset gives it.
// Opening an input or output consumes the fields set before it, as on a command line.

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/SharedNumber.h"

namespace marvo {

// Which pictures the "deint" option makes progressive: none, every one (a source whose field order
// says it is interlaced), or those found interlaced by looking at their two fields (libavfilter's
// idet; for a source that does not say).
enum class TFieldDeinterlace { Off, All, Detected };

// The picture filters that have options of their own, in the order they run (after the
// deinterlacer, before crop and scale). None of them changes the picture's size.
enum class TPictureFilterSlot { Deblock, Denoise, Sharpen, Gray, Flip, UpsideDown };
constexpr int PictureFilterSlotCount = 6;
// A libavfilter filter with its arguments; an empty name is off.
struct TPictureFilter {
  std::string Name;
  std::string Args;
};

struct TEngineConfig {
  // Per input file and stream; "itsscale" fills the row of the next input file to be opened.
  std::array<std::array<double, MaxStreams>, MaxFiles> InputTsScales{};

  std::vector<TStreamMap> StreamMaps;      // "map", at most MaxStreamMaps
  std::vector<TMetadataMap> MetadataMaps;  // "map_meta_data", at most MaxMetadataMaps

  const AVInputFormat *InputFormat = nullptr;    // "f"; cleared after each input is opened
  const AVOutputFormat *OutputFormat = nullptr;  // "f", output side; cleared after each open

  // Picture geometry: "s", reduced by the crop options, taken from an opened input's video stream.
  int FrameWidth = 0;
  int FrameHeight = 0;
  float FrameAspectRatio = 0;  // display aspect; 0 = unset
  // The picture of the last opened input, while no "aspect" option has replaced its display aspect:
  // a crop then keeps the shape of the input's pixels (a square pixel stays square) instead of
  // stretching what is left to the whole picture's aspect.
  bool AspectFromInput = false;
  int InputPictureWidth = 0;
  int InputPictureHeight = 0;
  float InputPictureAspect = 0;
  // Pictures of a stream with a display matrix are turned as players show them ("noautorotate"
  // clears it); the inputs then hand on the displayed geometry.
  bool AutoRotate = true;
  int FramePixFmt = -1;     // library pixel format, -1 = unset
  int AudioSampleFmt = -1;  // library sample format, -1 = unset
  int PadTop = 0;
  int PadBottom = 0;
  int PadLeft = 0;
  int PadRight = 0;
  int PadColorY = 16;  // black until "padcolor" is given
  int PadColorU = 128;
  int PadColorV = 128;
  int CropTop = 0;
  int CropBottom = 0;
  int CropLeft = 0;
  int CropRight = 0;
  std::array<int, 4> MaxFrames = {INT_MAX, INT_MAX, INT_MAX, INT_MAX};  // by TFrameKind
  AVRational FrameRate = {0, 0};                                        // "r"; 0/0 = unset

  // Video encoding.
  float VideoQScale = 0;  // 0 = unset
  std::optional<TQuantMatrix> IntraMatrix;
  std::optional<TQuantMatrix> InterMatrix;
  std::string VideoRcOverride;  // "start,end,q/..." parsed when a video stream is made
  bool VideoDisable = false;
  int VideoDiscard = 0;
  std::string VideoCodecName;  // empty = not set
  uint32_t VideoCodecTag = 0;  // four characters, first in the low byte
  bool SameQuality = false;
  bool DoDeinterlace = false;
  int TopFieldFirst = -1;
  int MeThreshold = 0;
  int IntraDcPrecision = 8;
  bool LoopInput = false;
  int LoopOutput = -1;  // -1 = the format's default
  bool QpHist = false;
  std::string VideoFilters;
  bool VideoFiltersEnabled = false;  // VideoFilters was set when the output was opened
  // "deint": interlaced pictures made progressive by the filter graph (bwdif), before anything else
  // sees them; the output is tagged progressive.
  TFieldDeinterlace FieldDeinterlace = TFieldDeinterlace::Off;
  // The deinterlacer: "bwdif", or "yadif" when asked for ("deint=yadif").
  std::string Deinterlacer = "bwdif";
  // "vdeblock", "vdenoise", "vsharpen", "vgray", "vflip".
  std::array<TPictureFilter, PictureFilterSlotCount> PictureFilters{};
  bool HasPictureFilters() const {
    for (const TPictureFilter &filter : PictureFilters)
      if (!filter.Name.empty()) return true;
    return false;
  }
  bool IntraOnly = false;

  // Audio.
  int AudioSampleRate = 44100;
  int64_t AudioChannelLayout = 0;  // channel mask, 0 = unknown
  float AudioQScale = -99999.0f;   // -99999 = unset
  bool AudioDisable = false;
  int AudioChannels = 2;
  std::string AudioCodecName;
  uint32_t AudioCodecTag = 0;
  std::string AudioLanguage;
  // How the next sound track's channels are folded into fewer ("dplii": a Dolby Pro Logic II
  // pair, "dolby": Dolby Surround); empty for the resampler's plain centre-weighted downmix.
  std::string AudioMatrixEncoding;

  // Subtitles.
  bool SubtitleDisable = false;
  std::string SubtitleCodecName;
  std::string SubtitleLanguage;

  // Muxing and timing.
  float MuxPreload = 0.5f;            // seconds
  float MuxMaxDelay = 0.7f;           // seconds
  int64_t RecordingTime = INT64_MAX;  // microseconds; INT64_MAX = unlimited
  int64_t StartTime = 0;              // microseconds; consumed by the next input opened
  int64_t RecTimestamp = 0;           // seconds since 1970 UTC; 0 = unset
  int64_t InputTsOffset = 0;          // microseconds
  std::vector<TMetadataEntry> Metadata;
  int ChapterInputFile = -1;  // "map_chapters": the input whose chapters every output gets; -1 none
  // "map_attachments": the input whose attached files (fonts, covers) every output that keeps them
  // gets; -1 none
  int AttachmentInputFile = -1;

  bool DoHexDump = false;
  bool DoPktDump = false;
  bool DoPsnr = false;
  int DoPass = 0;
  std::string PassLogFileName;
  bool AudioStreamCopy = false;
  bool VideoStreamCopy = false;
  bool SubtitleStreamCopy = false;
  int VideoSyncMethod = -1;  // -1 = automatic
  int AudioSyncMethod = 0;
  float AudioDriftThreshold = 0.1f;
  bool CopyTs = false;
  bool Shortest = false;
  int VideoGlobalHeader = 0;
  std::string VStatsFileName;  // empty = no statistics file
  int ProgramID = 0;
  int CopyInitialNonKeyframes = 0;
  bool RateEmu = false;
  int VideoChannel = 0;
  std::string VideoStandard;
  int AudioVolume = 256;  // 256 = unchanged
  // The `loudnorm` filter's arguments that bring the sound to a loudness; empty = as it is.
  std::string LoudnessFilter;
  bool ExitOnError = false;
  bool UsingHooks = false;  // a frame-hook plug-in was added
  int Verbose = 1;          // -1 quiet, 0 errors, 1 information, 2 debug, 3 everything
  int ThreadCount = 1;
  // False: a stopped run's outputs are not wanted. The run then neither drains its decoders and
  // encoders nor writes the trailers; its partial files are only removed. True: a stop still
  // gives a playable file with every picture the encoders were given.
  bool KeepStoppedOutput = true;
  bool InputSync = false;
  int64_t LimitFileSize = 0;  // bytes, 0 = none
  bool ForceFps = false;
  bool PgmyuvCompat = false;
  float DtsDeltaThreshold = 10.0f;
  int SwsFlags = 4;  // bicubic

  // Pending bitstream filters; the next output stream of the kind takes its chain over.
  TBitstreamFilterChain VideoBitstreamFilters;
  TBitstreamFilterChain AudioBitstreamFilters;
  TBitstreamFilterChain SubtitleBitstreamFilters;

  // Counters and buffers of the transcode. The byte counts grow on the thread that writes encoded
  // packets while the progress report reads them.
  TSharedNumber<int64_t> VideoBytes = 0;
  TSharedNumber<int64_t> AudioBytes = 0;
  int64_t HeaderBytes = 0;
  int DupFrames = 0;
  int DropFrames = 0;
  int64_t TranscodeStartTime = 0;  // wall clock, microseconds
  int VideoEncodeBufferSize = 262144;
};

}  // namespace marvo
