#pragma once

// TCustomFFmpeg, the transcoding engine of one task. It is configured like a command-line
// transcoder, by (name, value) options; opening an input or an output consumes the options given
// before it. The class is implemented across several files, one per concern:
//   EngineConfig.cpp        construction, reset, PrepareTask, ReleaseFiles, logging, verbosity
//   OptionTable.cpp         DispatchOption and the table of option names
//   PictureOptions.cpp      frame size, aspect, crop, pad, pad colour, frame rate, qscale, matrices
//   FormatCodecOptions.cpp  formats, codec names, tags, sample formats, bit rate, bitstream filters
//   TimeMapOptions.cpp      times, stream and metadata maps, metadata, statistics file, "vhook"
//   GenericOptions.cpp      SetGenericOption, ApplyRecordedOptions, ApplyPrivateOptions, FindCodecID
//   InputFiles.cpp          OpenInputFile, InputMediaTypes
//   OutputFiles.cpp         OpenOutputFile, FiltersAllowPad
//   OutputStreams.cpp       NewVideoStream, NewAudioStream, NewSubtitleStream
//   TargetPresets.cpp       "target", ApplyTarget
//   HookPlugins.cpp         the frame-hook plug-in loader and its process-wide library cache
// Helpers of their own: CodecNames (codec lookup with aliases), EngineText (FormatDuration,
// OpenErrorText, SplitFirst), EngineLog (log levels), OptionTemplates (the generic setter's state).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Bitmap.h"
#include "engine/EngineConfig.h"
#include "engine/EngineFiles.h"
#include "engine/EngineTypes.h"
#include "engine/HookPlugins.h"
#include "engine/OptionTemplates.h"

namespace marvo {

class TCustomFFmpeg;

// The engine's callbacks; the component wires them. Log levels: -1 the message that ended a run,
// 0 error, 1 information and warnings.
using TEngineLogProc = std::function<void(TCustomFFmpeg *sender, int level, const std::string &text)>;
using TEngineBeforeHookProc = std::function<void(TCustomFFmpeg *sender, int64_t pts, THookAction &action)>;
using TEngineCustomHookProc = std::function<void(TCustomFFmpeg *sender, TBitmap &bitmap, int frameNumber, int64_t pts,
                                                 bool &update, bool &stopHook)>;
using TEnginePreviewBitmapProc =
    std::function<void(TCustomFFmpeg *sender, TBitmap &bitmap, int frameNumber, int64_t pts)>;
using TEngineProgressProc =
    std::function<void(TCustomFFmpeg *sender, int frameNumber, int fps, int currentDuration, float quality,
                       float bitRate, int64_t currentSize, int totalOutputDuration)>;
using TEngineTerminateProc = std::function<void(TCustomFFmpeg *sender)>;

enum TEdge : int { edTop = 0, edBottom = 1, edLeft = 2, edRight = 3 };

class TCustomFFmpeg : public TEngineConfig {
 public:
  TCustomFFmpeg();
  virtual ~TCustomFFmpeg();
  TCustomFFmpeg(const TCustomFFmpeg &) = delete;
  TCustomFFmpeg &operator=(const TCustomFFmpeg &) = delete;

  // ---- Life cycle ----
  // Every configuration field to its default; frees nothing that ReleaseFiles would free.
  void ResetConfiguration();
  // Ready for a new task's options: releases the files, resets, makes the option templates. Does
  // nothing when the engine's libraries are not loaded.
  void PrepareTask();
  // Closes the inputs and outputs (an output file left empty is deleted), frees the option
  // templates, the matrices and the texts, and releases the frame-hook plug-ins.
  void ReleaseFiles();

  // ---- Options ----
  // One option by name; raises FFmpegException (or EConvertError for a bad number) on a bad value.
  void DispatchOption(const std::string &name, const std::string &value);
  // Passes a name the engine does not know itself to the libraries' option tables.
  bool SetGenericOption(const std::string &name, const std::string &value);
  // Copies every recorded generic option whose flags contain all of `flags` from the template into
  // the target (a codec, format or scaler context).
  void ApplyRecordedOptions(void *target, void *templateObject, int flags);
  // Offers the options no template knew to a muxer's or encoder's private options.
  void ApplyPrivateOptions(void *target);
  // Codec id of a named encoder or decoder of the media type; an empty name gives 0 (none). False
  // with LastError "Unknown %s '%s'" or "Invalid %s type '%s'".
  bool FindCodecID(const std::string &name, int mediaType, bool encoder, int &codecId);
  void SetVerbose(int level);
  TOptionTemplates &Templates();  // made on first use when PrepareTask has not made them

  // Handlers that the component also calls directly with typed values.
  void SetInputFormat(const std::string &name);
  void SetOutputFormat(const std::string &name);
  void SetFormats(const std::string &name);  // "f": input and output side at once
  void SetVideoCodecName(const std::string &name);
  void SetAudioCodecName(const std::string &name);
  void SetSubtitleCodecName(const std::string &name);
  void SetVideoTag(const std::string &tag);
  void SetAudioTag(const std::string &tag);
  void SetFrameRate(const std::string &text);
  void SetFrameSize(const std::string &text);
  void SetFrameAspectRatio(const std::string &text);
  void SetCrop(TEdge edge, int value);
  void SetPad(TEdge edge, int value);
  void SetPadColor(int color);  // 0xBBGGRR
  void SetRecordingTime(int64_t microseconds);
  void SetTimeScale(const std::string &text);  // "itsscale": stream index, separator, scale
  void SetRecTimestamp(const std::string &name, const std::string &value);
  void SetVStatsFile();                     // "vstats": a file named after the time of day
  void SetTarget(const std::string &text);  // "target": [pal-|ntsc-|film-]name
  void SetPixelFormat(const std::string &name);
  void SetSampleFormat(const std::string &name);
  void SetQScale(float q);
  void SetMatrix(bool intra, const std::string &text);
  void AddStreamMap(const std::string &text);
  void AddMetadataMap(const std::string &text);
  void AddMetadata(const std::string &keyValue);
  void AddBitstreamFilter(const std::string &optionName, const std::string &value);
  void AddVideoHook(const std::string &commandLine);
  void SetBitRateOption(const std::string &name, const std::string &value);
  void ParseTimeOption(const std::string &name, const std::string &value, bool duration, int64_t &microseconds);

  // ---- Inputs ----
  // Opens one input with the options given so far. False with LastError on failure.
  bool OpenInputFile(const std::string &fileName);
  // Which kinds of stream the opened inputs have.
  void InputMediaTypes(bool &hasVideo, bool &hasAudio, bool &hasSubtitle) const;
  int InputFileCount() const { return static_cast<int>(InputFiles.size()); }

  // ---- Outputs ----
  // Creates one output with its streams from the configuration. False with LastError on failure.
  bool OpenOutputFile(const std::string &fileName);
  void NewVideoStream(TOutputFile &file);
  void NewAudioStream(TOutputFile &file);
  void NewSubtitleStream(TOutputFile &file);
  // Target preset "vcd", "svcd", "dvd", "dv" or "dv50" for the norm "pal", "ntsc", "film" or any
  // other text (detect; fallbackNorm decides when detection fails).
  void ApplyTarget(const std::string &target, const std::string &norm, const std::string &fallbackNorm);
  static bool FiltersAllowPad(const std::string &videoFilters);
  int OutputFileCount() const { return static_cast<int>(OutputFiles.size()); }

  // ---- Frame-hook plug-ins ----
  // args[0] is the plug-in's full path; returns one of the Hook* result codes.
  int AddHookPlugin(const std::vector<std::string> &args);
  void ProcessHookPlugins(THookPicture *picture, int pixFmt, int width, int height, int64_t pts);
  void ReleaseHookPlugins();

  // Sends a line to OnLogProc when one is assigned.
  void Log(int level, const std::string &text);

  // ---- Opened files ----
  std::vector<TInputFile> InputFiles;    // at most MaxFiles
  std::vector<TOutputFile> OutputFiles;  // at most MaxFiles

  TOptionTemplates OptionTemplates;
  THookPlugins HookPlugins;
  std::string LastError;         // text of the last failed open or codec lookup
  int TotalOutputDuration = -1;  // milliseconds, -1 = unknown

  // ---- Run control, hooks and preview (used by the transcode and run-control files) ----
  std::atomic<bool> Running{false};
  std::atomic<bool> StopRequested{false};
  std::atomic<bool> Finished{false};
  std::atomic<bool> Terminated{false};
  std::atomic<bool> ExceptionRaised{false};
  std::string ExceptionMessage;
  int HookFrameCount = 0;
  THookAction HookAction = haContinue;
  std::vector<THookRange> HookRanges;  // sorted by EndTime
  int HookRangeIndex = 0;
  uint8_t PreviewFlags = 0;           // bit 0 preview window, bit 1 preview bitmap event
  int64_t ProgressInterval = 500000;  // microseconds
  int64_t PreviewInterval = 100000;   // microseconds

  TEngineLogProc OnLogProc;
  TEngineBeforeHookProc OnBeforeHookProc;
  TEngineCustomHookProc OnCustomHookProc;
  TEnginePreviewBitmapProc OnPreviewBitmapProc;
  TEngineProgressProc OnProgressProc;
  TEngineTerminateProc OnTerminateProc;

 private:
  void ClearPerInputOptions();
  void ClearPerOutputOptions();
  void CloseOutputFiles();
  bool OpenOutputFail(const std::string &message);
  const AVCodec *ChooseEncoder(const TOutputFile &file, AVMediaType type, const std::string &name, int &codecId);
};

}  // namespace marvo
