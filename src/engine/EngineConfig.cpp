#include <filesystem>
#include <system_error>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/CustomFFmpeg.h"
#include "engine/EngineLog.h"
#include "medialib/LibraryLoader.h"

namespace marvo {

TCustomFFmpeg::TCustomFFmpeg() {
  OptionTemplates.DebugCallback = [this](int level) { SetVerbose(level); };
  // References to opened files stay valid while further files are opened.
  InputFiles.reserve(MaxFiles);
  OutputFiles.reserve(MaxFiles);
  ResetConfiguration();
}

TCustomFFmpeg::~TCustomFFmpeg() {
  WaitForRunEnd();
  ReleaseFiles();
}

void TCustomFFmpeg::ResetConfiguration() {
  static_cast<TEngineConfig &>(*this) = TEngineConfig();
  HookFrameCount = 0;
  HookAction = haContinue;
  HookRanges.clear();
  HookRangeIndex = 0;
  PreviewFlags = 0;
  ExceptionRaised = false;
  ExceptionMessage.clear();
  FinishWarning.clear();
  TotalOutputDuration = -1;
}

void TCustomFFmpeg::PrepareTask() {
  if (!LibrariesLoaded(EngineLibrarySet)) return;
  ReleaseFiles();
  ResetConfiguration();
  Running = false;
  StopRequested = false;
  Finished = false;
  Terminated = false;
  TotalOutputDuration = -1;
  OptionTemplates.Create(SwsFlags);
}

void TCustomFFmpeg::ReleaseFiles() {
  OptionTemplates.Release();
  CloseOutputFiles();
  InputFiles.clear();
  IntraMatrix.reset();
  InterMatrix.reset();
  VStatsFile.reset();
  VStatsFileName.clear();
  VideoCodecName.clear();
  AudioCodecName.clear();
  SubtitleCodecName.clear();
  VideoStandard.clear();
  VideoRcOverride.clear();
  AudioLanguage.clear();
  AudioMatrixEncoding.clear();
  SubtitleLanguage.clear();
  ReleaseHookPlugins();
  ReleaseFrameHooks();
}

void TCustomFFmpeg::CloseOutputFiles() {
  // A local output that the run did not finish is only a hidden partial file, removed with it.
  // Otherwise closing writes out what the muxer still buffers; only then is an output that never
  // received anything known to be empty, and an empty file is of no use to anybody.
  for (TOutputFile &file : OutputFiles) {
    const bool hasFile = file.Context && file.Context->oformat && !(file.Context->oformat->flags & AVFMT_NOFILE) &&
                         !file.Partial.Active();
    file.Streams.clear();
    file.Context.reset();
    file.Partial.Discard();
    std::error_code error;
    if (hasFile && std::filesystem::is_regular_file(file.FileName, error) &&
        std::filesystem::file_size(file.FileName, error) == 0 && !error)
      std::filesystem::remove(file.FileName, error);
  }
  OutputFiles.clear();
}

TOptionTemplates &TCustomFFmpeg::Templates() {
  if (!OptionTemplates.Created()) OptionTemplates.Create(SwsFlags);
  return OptionTemplates;
}

void TCustomFFmpeg::Log(int level, const std::string &text) {
  if (OnLogProc) OnLogProc(this, level, text);
}

void TCustomFFmpeg::SetVerbose(int level) {
  Verbose = level;
  av_log_set_level(LibraryLogLevel(level));
  LogThreshold() = level;
}

void TCustomFFmpeg::ClearPerInputOptions() {
  InputFormat = nullptr;
  OutputFormat = nullptr;
  VideoChannel = 0;
  VideoCodecName.clear();
  AudioCodecName.clear();
  SubtitleCodecName.clear();
}

void TCustomFFmpeg::ClearPerOutputOptions() {
  OutputFormat = nullptr;
  InputFormat = nullptr;
  VideoDisable = false;
  AudioDisable = false;
  SubtitleDisable = false;
  VideoCodecName.clear();
  AudioCodecName.clear();
  SubtitleCodecName.clear();
  VideoStreamCopy = false;
  AudioStreamCopy = false;
  SubtitleStreamCopy = false;
  AudioLanguage.clear();
  AudioMatrixEncoding.clear();
  SubtitleLanguage.clear();
}

}  // namespace marvo
