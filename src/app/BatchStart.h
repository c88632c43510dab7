#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/IniFile.h"
#include "app/LoudnessPlan.h"
#include "app/SoundTrackChoice.h"
#include "app/SourceFileRecord.h"
#include "engine/EngineThread.h"
#include "engine/TaskOptions.h"

namespace marvo {

class TFFmpegVCL;
class TOutputPlanner;

// Why a source could not become a task.
enum class TRowFailure {
  None,
  Folder,        // the source is a folder
  Missing,       // the source is gone
  Unreadable,    // the probe cannot open it (Detail: the probe's reason)
  NoOutputName,  // no output name could be claimed in the output folder (Detail: the folder and why)
  BadSettings,   // the profile's stored choices hold a value that is no number (Detail: which)
  NoSound,       // the profile makes a sound-only file and the source has no sound
  Refused,       // a stream of the source cannot go into the profile's file (Detail: which, why, what instead)
  InputFailed,   // the component refused the input (Detail: its reason)
  OutputFailed,  // the component refused the output (Detail: its reason); the task is gone again
};

struct TPreparedTask {
  int Task = -1;       // the component's task, -1 on failure
  std::string Output;  // the claimed final output; on failure the name it would have had, if any
  TRowFailure Failure = TRowFailure::None;
  std::string Detail;
  // What the profile leaves out of the source (a subtitle track the container cannot hold, ...).
  std::vector<std::string> Notices;
  // The source picture's shape as shown (width / height, pixels' own shape included, turned
  // upright); 0 when unknown or without a picture.
  float DisplayAspect = 0;
};

// Turns one source with its edits (trim, crop, fitting) into a task of the conversion component:
// probe the source, fill the input and output records, let the profile add its choices, append the
// input and the output. The main window's batch and marvoconv both make their tasks here, so a file
// converts the same whichever started it. Main thread only (the component's).
class TBatchStart {
 public:
  // Additions of the caller to the records (engine options, the frame hook, two-pass options),
  // made before the profile's choices so that its plan of the output's tracks can follow them; the
  // profile's builder only ever adds to what they wrote.
  using TAdjust = std::function<void(TInputOptions &in, TOutputOptions &out)>;

  // `profile` < 0 converts without a profile: only what `adjust` adds. `suffix` is "." + extension.
  TBatchStart(TFFmpegVCL &component, TOutputPlanner &planner, int profile, std::string suffix);

  // `output`: the output an earlier pass of the same source claimed; empty claims a new one.
  // `target`: where this task writes when not to the output itself (a first pass). On failure
  // nothing stays claimed that this call claimed, and no task is left behind.
  TPreparedTask Prepare(const TlvFilesRecord &row, const std::string &output = {}, const std::string &target = {},
                        const TAdjust &adjust = {});

  // Loudness normalisation and gain beyond the profile's own setting. A source to normalise is first
  // measured; `measuring` hears of that pass (false from it stops the measure, and the sound then
  // keeps its level).
  void SetLoudness(TLoudnessRequest request, TMeasureProgress measuring = {});
  // Sound track choices of this run (a command line's) over the profile's stored ones.
  void SetSoundOverride(const TSoundTrackOverride &sound) { FSound = sound; }

 private:
  void PlanLoudness(const TlvFilesRecord &row, TOutputOptions &out, std::vector<std::string> &notices) const;

  TLoudnessRequest FLoudness;
  TMeasureProgress FMeasuring;
  TFFmpegVCL &FComponent;
  TOutputPlanner &FPlanner;
  int FProfile;
  std::string FSuffix;
  TSoundTrackOverride FSound;
};

// The component's thread priority for the [settings] key "priority": 0 idle, 1 normal, 2 lower,
// 3 lowest; any other value leaves the priority as it is (nullopt).
std::optional<TConvertPriority> PriorityOfSetting(int value);
// Applies the stored priority to the component.
void ApplyStoredPriority(TFFmpegVCL &component, const TIniDocument &settings);

}  // namespace marvo
