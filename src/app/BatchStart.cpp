#include "app/BatchStart.h"

#include <utility>

#include "app/GlobalUnit.h"
#include "app/OutputNaming.h"
#include "app/ProfileKind.h"
#include "app/SettingsKeys.h"
#include "app/StreamPlan.h"
#include "app/TaskOptionsBuilder.h"
#include "common/Convert.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "engine/FFmpegVCL.h"
#include "medialib/MediaUrl.h"

namespace marvo {

namespace {

// Task keeps its default of -1, so the result reads as failed by its index as well as by Failure.
TPreparedTask Failed(TRowFailure failure, std::string detail = {}) {
  TPreparedTask result;
  result.Failure = failure;
  result.Detail = std::move(detail);
  return result;
}

}  // namespace

TBatchStart::TBatchStart(TFFmpegVCL &component, TOutputPlanner &planner, int profile, std::string suffix)
    : FComponent(component), FPlanner(planner), FProfile(profile), FSuffix(std::move(suffix)) {}

TPreparedTask TBatchStart::Prepare(const TlvFilesRecord &row, const std::string &output, const std::string &target,
                                   const TAdjust &adjust) {
  if (DirectoryExists(row.SourceFile)) return Failed(TRowFailure::Folder);
  if (!FileExists(row.SourceFile)) return Failed(TRowFailure::Missing);

  TAVProbe &probe = FComponent.Probe();
  if (!probe.LoadFile(row.SourceFile)) return Failed(TRowFailure::Unreadable, probe.LastError());
  // The probe is the component's own and lent only for this call.
  struct TCloser {
    TAVProbe &Probe;
    ~TCloser() { Probe.Close(); }
  } closer{probe};

  TInputOptions in;
  in.FileName = row.SourceFile;
  in.FileFormat = probe.ForcedFormat();
  if (row.StartTime >= 0) in.StartTime = row.StartTime;

  const bool claimed = output.empty();
  const std::string finalOutput = claimed ? FPlanner.Plan(probe.FileName(), FSuffix) : output;
  if (finalOutput.empty())
    return Failed(TRowFailure::NoOutputName,
                  FPlanner.LastError().empty() ? FPlanner.Folder() : FPlanner.Folder() + ": " + FPlanner.LastError());
  const auto fail = [&](TRowFailure failure, std::string detail) {
    if (claimed) FPlanner.Release(finalOutput);
    TPreparedTask result = Failed(failure, std::move(detail));
    result.Output = finalOutput;  // for the message; no longer claimed
    return result;
  };

  const std::string written = target.empty() ? finalOutput : target;
  TOutputOptions out;
  out.FileName = written;
  // The claimed name was free when it was chosen; whatever takes it meanwhile is someone's work.
  out.KeepExistingFile = target.empty();
  if (row.HasCrop()) {
    out.CropTop = row.CropTop;
    out.CropLeft = row.CropLeft;
    out.CropBottom = row.CropBottom;
    out.CropRight = row.CropRight;
  }
  if (row.TrimLength > 0) out.RecordingTime = row.TrimLength;

  // The caller's options go in first: the profile's plan of the output's tracks follows what they
  // ask (no sound, every sound track copied, ...), and the engine still applies them after the
  // profile's own settings.
  if (adjust) adjust(in, out);
  std::vector<std::string> notices;
  if (FProfile >= 0) {
    try {
      TTaskOptionsBuilder builder(GlobalObject());
      builder.SetSoundOverride(FSound);
      builder.BuildTaskOptions(row, FProfile, out, in, probe);
      notices = builder.Notices();
    } catch (const EStreamRefused &e) {
      return fail(TRowFailure::Refused, e.what());
    } catch (const EConvertError &e) {
      return fail(TRowFailure::BadSettings, e.what());
    }
    // Said in the user's words here; the engine would only find an output without any stream.
    if (out.DisableVideo && probe.AudioStreamCount() <= 0) return fail(TRowFailure::NoSound, {});
    try {
      if (probe.AudioStreamCount() > 0 && !out.DisableAudio) PlanLoudness(row, out, notices);
    } catch (const EConvertError &e) {
      return fail(TRowFailure::BadSettings, e.what());
    }
  }
  const float displayAspect = probe.VideoStreamCount() > 0 ? probe.GetVideoInfo(-1).AspectRatio : 0.0f;
  // The task takes the file as the probe opened and analysed it, rather than doing both again.
  TInputFormatPtr loaded = probe.TakeLoadedFile();
  probe.Close();

  const int task = FComponent.AppendInputFile(row.SourceFile, &in, std::move(loaded));
  if (task < 0) return fail(TRowFailure::InputFailed, FComponent.LastErrorMessage());
  if (!FComponent.AppendOutputFile(task, written, &out)) {
    const std::string reason = FComponent.LastErrorMessage();
    FComponent.RemoveTask(task);
    return fail(TRowFailure::OutputFailed, reason);
  }
  TPreparedTask result;
  result.Task = task;
  result.Output = finalOutput;
  result.Notices = std::move(notices);
  result.DisplayAspect = displayAspect > 0 ? displayAspect : 0.0f;
  return result;
}

void TBatchStart::SetLoudness(TLoudnessRequest request, TMeasureProgress measuring) {
  FLoudness = request;
  FMeasuring = std::move(measuring);
}

void TBatchStart::PlanLoudness(const TlvFilesRecord &row, TOutputOptions &out,
                               std::vector<std::string> &notices) const {
  const TIniDocument settings = TIniFile(GlobalObject().SettingsFile()).Load();
  const double gain = FLoudness.GainDb ? *FLoudness.GainDb : ProfileGainDb(settings, FProfile);
  if (!FLoudness.Normalize.value_or(ProfileNormalizes(settings, FProfile))) {
    if (gain != 0) out.AudioVolume = VolumeWithGain(out.AudioVolume < 0 ? 256 : out.AudioVolume, gain);
    return;
  }
  const TIniDocument profiles = TIniFile(GlobalObject().ProfileFile()).Load();
  if (ProfileKindOf(profiles, FProfile) == TProfileKind::Remux || LowerCase(out.AudioCodec) == "copy") {
    notices.push_back("the sound is copied unchanged, so its loudness stays as it is");
    return;
  }
  // The measure covers what the output keeps of the sound: the trim's start and length.
  TLoudnessSpan span;
  if (row.StartTime > 0) span.Start = static_cast<int64_t>(row.StartTime) * 1000;
  if (out.RecordingTime > 0) span.Length = static_cast<int64_t>(out.RecordingTime) * 1000;
  std::string error;
  const auto figures = MeasureLoudness(MediaUrlOf(row.SourceFile), span, FMeasuring, error);
  if (!figures) {
    notices.push_back("the loudness cannot be measured (" + error + "), so the sound keeps its level");
    return;
  }
  const double target = LoudnessTargetOf(profiles, FProfile) + gain;
  out.Loudnorm = LoudnormArguments(*figures, target, !IsLosslessEncoder(out.AudioCodec));
  // The filter sets the level from the measured source; a volume before it would move it off target.
  out.AudioVolume = -1;
  notices.push_back(
      Format("loudness %.1f LUFS, true peak %.1f dBTP: normalised to %.1f LUFS, true peak at most %.0f dBTP",
             figures->Integrated, figures->TruePeak, target, LoudnessPeakLimit));
}

std::optional<TConvertPriority> PriorityOfSetting(int value) {
  switch (value) {
    case 0:
      return tpIdle;
    case 1:
      return tpNormal;
    case 2:
      return tpLower;
    case 3:
      return tpLowest;
    default:
      return std::nullopt;
  }
}

void ApplyStoredPriority(TFFmpegVCL &component, const TIniDocument &settings) {
  const auto priority =
      PriorityOfSetting(settings.ReadInteger(settings::Section, settings::Priority, settings::PriorityDefault));
  if (priority) component.SetThreadPriority(*priority);
}

}  // namespace marvo
