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
//   TranscodeSetup.cpp      Transcode's setup: per-run tables, stream mapping, codec opening, headers
//   TranscodeLoop.cpp       Transcode's main loop and teardown, the opened-codec lists
//   PacketDispatch.cpp      ProcessInputPacket, stream copy, draining, EncodeSubtitle
//   PacketWriter.cpp        WriteOutputPacket (bitstream filters, muxing), EncodeFrameAndWrite
//   EncodeStage.cpp         EmitFrame, EmitPacket and the encoding thread behind them
//   DecodeStage.cpp         the decoding thread of a picture stream, the decode loop
//   OutputFinish.cpp        FinishOutputFile, write failure texts, the files' interrupt callbacks
//   ProgressReport.cpp      ReportProgress, WriteVideoStats
//   RunControl.cpp          StartTask, RunTranscode, stop, pause, resume, NotifyTerminate
//   EngineThread.cpp        the worker and terminate-only threads, thread priorities
//   VideoPath.cpp           EncodeVideoFrame: frame-rate sync, crop, scale, pad, encoding
//   VideoFilters.cpp        ConfigureVideoFilters, PullFilteredPicture ("vfilters")
//   AudioPath.cpp           EncodeAudioSamples: drift correction, conversion, the sample FIFO
//   FrameHooks.cpp          PreprocessVideoFrame, RunCustomHook, FrameToBitmap (deinterlacing, hooks)
//   PreviewHooks.cpp        RunPostHooks, SetPreviewFlags, the preview window factory
// The per-run records are in TranscodeState.h, the pause gate in PauseGate.h.
// Helpers of their own: CodecNames (codec lookup with aliases), EngineText (FormatDuration,
// OpenErrorText, SplitFirst), EngineLog (log levels), OptionTemplates (the generic setter's state).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Bitmap.h"
#include "engine/EncodeStage.h"
#include "engine/EngineConfig.h"
#include "engine/EngineFiles.h"
#include "engine/EngineThread.h"
#include "engine/EngineTypes.h"
#include "engine/FrameHookState.h"
#include "engine/HookPlugins.h"
#include "engine/OptionTemplates.h"
#include "engine/PauseGate.h"
#include "engine/TranscodeState.h"

namespace marvo {

class TCustomFFmpeg;

// The engine's callbacks; the component wires them. Log levels: -1 the message that ended a run,
// 0 error, 1 information and warnings.
using TEngineLogProc = std::function<void(TCustomFFmpeg *sender, int level, const std::string &text)>;
using TEngineBeforeHookProc = std::function<void(TCustomFFmpeg *sender, int64_t pts, THookAction &action)>;
using TEngineCustomHookProc = std::function<void(TCustomFFmpeg *sender, TBitmap &bitmap, int frameNumber, int64_t pts,
                                                 bool &update, bool &stopHook)>;
// Asked before a picture is made ready for the custom hook: false lets this picture pass untouched,
// without the copy and the colour conversion the hook costs.
using TEngineHookWantedProc = std::function<bool(TCustomFFmpeg *sender)>;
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
  // Closes the inputs and outputs (an output that no run finished leaves nothing: it only had its
  // hidden partial file; a finished one left empty is deleted), frees the option
  // templates, the matrices and the texts, and releases the frame-hook plug-ins.
  // Virtual so that a task can let go of what refers to the files before they close.
  virtual void ReleaseFiles();

  // ---- Options ----
  // One option by name; raises FFmpegException (or EConvertError for a bad number) on a bad value.
  void DispatchOption(const std::string &name, const std::string &value);
  // Passes a name the engine does not know itself to the libraries' option tables.
  bool SetGenericOption(const std::string &name, const std::string &value);
  enum class TGenericOutcome { Set, Blank, InvalidValue, Private, Unknown };
  // As SetGenericOption, telling why a name was not set: a blank name or value, a value the
  // option refused, a private option of some muxer, codec or protocol (kept for the outputs), or a
  // name that no option table of the libraries has.
  TGenericOutcome SetGenericOptionOutcome(const std::string &name, const std::string &value);
  // The option handler for names of the libraries: a value the option refuses raises "Invalid
  // value "%s" for option "%s"", a name no table knows raises "Unrecognized option '%s'".
  TGenericOutcome SetCheckedGenericOption(const std::string &name, const std::string &value);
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
  // "deint": "all", "detect", or "0"/"off".
  void SetFieldDeinterlace(const std::string &text);
  // "vdeblock", "vdenoise", "vsharpen", "vgray", "vflip" (PictureFilterOptions.cpp).
  void SetPictureFilter(TPictureFilterSlot slot, const std::string &text);
  // The display aspect after a crop of the input's picture, unless an aspect was given.
  void KeepPixelShapeOfCrop();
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
  // "autorotate", "noautorotate" (UprightPictures.cpp). Given after an input opened, the geometry it
  // handed on is taken again, unless an option changed it since.
  void SetAutoRotate(bool on);

  // ---- Inputs ----
  // Opens one input with the options given so far. False with LastError on failure.
  // `loaded`: the same file opened and analysed already (by a probe), taken instead of opening
  // it again when this open would be a plain one (no demuxer, open or decoder options).
  bool OpenInputFile(const std::string &fileName, TInputFormatPtr loaded = {});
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

  // ---- Transcode (one run; on the task's thread) ----
  // Runs the whole conversion of the opened inputs into the opened outputs: setup, main loop,
  // draining, trailers, final report. Raises FFmpegException on failure; codecs it opened stay in
  // the opened-codec lists for CloseOpenedEncoders/CloseOpenedDecoders. Sets Finished to
  // "not StopRequested" when it ends normally.
  void Transcode();
  void Transcode(std::vector<TOutputFile> &outputFiles, int outputFileCount, int streamMapCount,
                 const std::vector<TStreamMap> &streamMaps, int inputFileCount, std::vector<TInputFile> &inputFiles);
  // Close every codec still listed as open (each under LibraryLock) and empty the list.
  void CloseOpenedEncoders();
  void CloseOpenedDecoders();
  // Frees the per-run tables (RunTables); safe to call when there are none.
  void FreeTranscodeTables();
  // Blocks while the task is paused (PauseGate closed) and no stop was requested.
  void WaitWhilePaused() { PauseGate.Wait(StopRequested); }

  // Decodes one packet of an input stream (nullptr = drain at the end) and feeds every output
  // stream taken from it. 0 on success, -1 when decoding failed.
  int ProcessInputPacket(TInputStreamState &ist, int inputIndex, const AVPacket *packet);
  // One decoded subtitle to an encoded subtitle stream; outputTime in microseconds of the output.
  void EncodeSubtitle(TOutputFile &file, TOutputStreamState &ost, AVSubtitle &subtitle, int64_t outputTime);
  // The single exit of every packet: the stream's bitstream filters in order, then the interleaved
  // write. Takes the packet's data (the packet is left blank). encoder names the codec in the filter
  // failure text ("copy" when it has no codec).
  void WriteOutputPacket(AVFormatContext *muxer, AVPacket *packet, AVCodecContext *encoder,
                         TBitstreamFilterChain &filters);
  // The way from the run's thread to the encoders and muxers: directly, or through the encode stage
  // when the run has one (EncodeStage.cpp). A frame to encode (nullptr: drain the encoder), with the
  // notes of an emitted picture; a finished packet to write (its data is taken).
  void EmitFrame(TOutputFile &file, TOutputStreamState &ost, const AVFrame *frame,
                 const TEmittedPicture *picture = nullptr);
  void EmitPacket(TOutputFile &file, TOutputStreamState &ost, AVPacket *packet);
  // Sends one frame (nullptr = flush) to the stream's opened encoder and writes every packet it
  // gives back: packet time stamps go from the encoder's to the stream's time base, the coded-frame
  // values (quality, picture type, errors, key) are recorded in ost, the bytes are added to
  // VideoBytes or AudioBytes, and a pass-1 encoder's statistics text goes to the pass log. Returns
  // the size of the last packet written (0 when the encoder gave none); raises "Video encoding
  // failed" or "Audio encoding failed".
  int EncodeFrameAndWrite(TOutputFile &file, TOutputStreamState &ost, const AVFrame *frame);
  // Completes an output whose trailer is written: its buffered bytes go out, the file is closed and
  // it takes its final name. Raises FFmpegException with the system's reason when any of it fails.
  void FinishOutputFile(TOutputFile &file);
  // The failure of a write to an output: "Could not write '<file>': <the system's reason>".
  std::string WriteFailureText(const AVFormatContext *muxer, int result) const;
  // The libraries call these while they wait on a file. A stop request breaks a blocking read, and
  // a blocking write until the run finishes its outputs, whose ends must be written whole.
  static int InputInterruptCallback(void *engine);
  static int OutputInterruptCallback(void *engine);
  void ReportProgress(bool isLastReport);
  // One line of the video statistics file for a picture: the stream's frame count and frame clock
  // after it, the size of its last packet.
  void WriteVideoStats(TOutputFile &file, TOutputStreamState &ost, int frameSize, int frameNumber,
                       int64_t syncPosition);

  // ---- Video and audio output paths, frame hooks (VideoPath.cpp, VideoFilters.cpp, AudioPath.cpp,
  // FrameHooks.cpp) ----
  // One decoded (pre-processed) picture to one encoded video output stream. Checks WaitWhilePaused
  // and StopRequested before each emitted copy; the copies leave through EmitFrame.
  void EncodeVideoFrame(TOutputFile &file, TOutputStreamState &ost, TInputStreamState &ist, AVFrame *picture);
  // (SyncInput->Pts - SyncInput->Origin) / 1000000: the input clock in output seconds.
  double InputSyncSeconds(const TOutputStreamState &ost) const;
  // Builds ist's filter graph for ost at setup: 0 = success, -1 = failure (reason in LastError when known).
  int ConfigureVideoFilters(TInputStreamState &ist, TOutputStreamState &ost);
  // Takes the next picture from ist's filter sink into picture (a reference, replacing what it held)
  // and sets ist.Pts from its pts: 1 = a picture was taken, -1 = none ready.
  int PullFilteredPicture(TInputStreamState &ist, AVFrame *picture);
  // One block of decoded audio to one encoded audio output stream: interleaved signed 16-bit samples
  // at ist.Decoder's sample_rate and ch_layout (whatever ist.Decoder->sample_fmt says), size in bytes.
  void EncodeAudioSamples(TOutputFile &file, TOutputStreamState &ost, TInputStreamState &ist, const uint8_t *samples,
                          int size);
  // At the end of the input: what the loudness filter still holds goes the way of every block.
  void FlushAudioFilter(TOutputFile &file, TOutputStreamState &ost, TInputStreamState &ist);
  // EncodeAudioSamples after the loudness filter; `keepClock` for the filter's last samples, which
  // follow what was written rather than the input's clock.
  void EncodeAudioBlock(TOutputFile &file, TOutputStreamState &ost, TInputStreamState &ist, const uint8_t *samples,
                        int size, bool keepClock);
  // Deinterlacing and hooks on a decoded picture; may point its planes at the hook buffer.
  void PreprocessVideoFrame(TInputStreamState &ist, AVFrame *picture);
  void RunCustomHook(AVFrame *picture, AVCodecContext *decoder, int64_t pts);
  // Preview work for a picture just encoded (called when PreviewFlags is not empty); hookFrame is
  // the hook frame count when the picture was decoded (the encoding thread runs a few behind).
  void RunPostHooks(AVFrame *picture, AVCodecContext *encoder, int hookFrame);
  // The picture (described by its own format and size, else the codec's) into converter.Bitmap;
  // false after logging "Cannot initialize the toRGB conversion context".
  bool FrameToBitmap(TRGBFrameConverter &converter, const AVFrame &picture, const AVCodecContext *codec);
  // Sets PreviewFlags under PreviewFlagsLock; clearing bit 0 lets the preview window go.
  void SetPreviewFlags(uint8_t flags);
  // Frees the hook buffer, both bitmap converters and the preview window (ReleaseFiles).
  void ReleaseFrameHooks();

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
  std::atomic<bool> FinishingOutputs{false};  // the run writes its outputs' ends
  std::string ExceptionMessage;
  // What a finished run says about its outputs (one much shorter than its source); the terminate
  // notice of a run without an exception carries it as its message.
  std::string FinishWarning;
  int HookFrameCount = 0;
  THookAction HookAction = haContinue;
  std::vector<THookRange> HookRanges;  // sorted by EndTime
  int HookRangeIndex = 0;
  // Bit 0 preview window, bit 1 preview bitmap event; changed through SetPreviewFlags.
  std::atomic<uint8_t> PreviewFlags{0};
  // The hooked picture (in the decoded picture's format and size) and the custom hook's bitmap.
  TFramePtr HookBuffer;
  TRGBFrameConverter HookConverter;
  TPreviewState PreviewState;
  // When the run encodes pictures, decoding them, the picture work (with the sound) and encoding and
  // writing run on threads of their own. Off: the whole run happens on its one thread (the outputs
  // are the same).
  bool Pipelined = true;
  int64_t ProgressInterval = 500000;  // microseconds
  int64_t PreviewInterval = 100000;   // microseconds

  // ---- Transcode state ----
  std::unique_ptr<TTranscodeTables> RunTables;  // the running transcode's tables, else null
  // Codecs opened by the running transcode and not yet closed, newest first.
  std::list<TOutputStream *> OutputStreamList;
  std::list<TInputStream *> InputStreamList;
  TPauseGate PauseGate;  // closed while the task is paused
  TFilePtr VStatsFile;   // "vstats" file, made on the first encoded frame
  std::array<int, 52> QpHistogram{};

  TEngineLogProc OnLogProc;
  TEngineBeforeHookProc OnBeforeHookProc;
  TEngineCustomHookProc OnCustomHookProc;
  TEngineHookWantedProc OnCustomHookWantedProc;
  TEnginePreviewBitmapProc OnPreviewBitmapProc;
  TEngineProgressProc OnProgressProc;
  TEngineTerminateProc OnTerminateProc;

  // ---- Run control (RunControl.cpp) ----
  // Starts the run, once per engine. Unthreaded: runs it in the caller's thread and returns nullptr
  // when it has ended. Threaded: returns the worker thread, made at `priority` and waiting; the
  // caller records its id and resumes it. nullptr when the engine ran, runs or was stopped already,
  // or when the start checks failed (the terminate notice then carries the reason).
  std::shared_ptr<TFFmpegThread> StartTask(bool threaded, TConvertPriority priority);
  // The body of a run: the transcode, then closing codecs and files, then the terminate notice.
  void RunTranscode();
  // A running engine is asked to stop; one that never ran gets its terminate notice from a
  // terminate-only thread.
  void StopTask();
  // Sets StopRequested and opens the pause gate, so a paused run stops too.
  void StopRequest();
  // Pause and resume a run on a worker thread (a run in the caller's thread cannot be paused).
  void PauseTask();
  void ResumeTask();
  bool Paused() const { return PauseGate.IsClosed(); }
  // Marks the engine terminated and calls OnTerminateProc, at most once per engine. The handlers
  // may free the engine: nothing touches it after the call.
  void NotifyTerminate();
  // A worker thread runs the engine (the run has started threaded and not yet ended).
  bool HasThread() const { return FHasThread; }

 protected:
  // Asks a run to stop and waits until no thread uses the engine any more. Destruction calls it
  // before anything is freed; from the run's own thread (a handler freeing the engine) it returns
  // at once, as that thread touches nothing after its terminate notice.
  void WaitForRunEnd();

 private:
  std::shared_ptr<TRunTracker> FRunTracker = std::make_shared<TRunTracker>();
  std::atomic<bool> FHasThread{false};
  std::atomic<bool> FTerminateScheduled{false};  // a terminate-only thread is on its way
  // Makes "start" and "stop before start" exclude each other when called from different threads.
  std::mutex FRunLock;
  bool EnsureHookBuffer(AVPixelFormat pixFmt, int width, int height);
  // FrameWidth, FrameHeight and FrameAspectRatio from an opened video stream, displayed or stored
  // as AutoRotate says.
  void TakeVideoGeometry(const AVStream *stream, const AVCodecContext *codec);
  void ClearPerInputOptions();
  void ClearPerOutputOptions();
  void CloseOutputFiles();
  bool OpenOutputFail(const std::string &message);
  const AVCodec *ChooseEncoder(const TOutputFile &file, AVMediaType type, const std::string &name, int &codecId);
};

}  // namespace marvo
