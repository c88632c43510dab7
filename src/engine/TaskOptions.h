#pragma once

// The records that describe one conversion task: its input (TInputOptions) and each of its outputs
// (TOutputOptions), with the rules by which the component turns their fields into engine options.
// Times are milliseconds, as everywhere outside the engine.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"

namespace marvo {

class TCustomFFmpeg;

struct TInputOptions {
  std::string FileName;    // filled with AppendInputFile's argument when empty; the argument is opened
  std::string FileFormat;  // forced demuxer short name; empty: probed
  int StartTime = -1;      // ms; > 0: the start position
  int ProgramID = -1;      // >= 0: the program to read
  std::string ExtOptions;  // extra engine options, one name=value pair per line
  int SpareInt1 = 0;       // for the caller; never read
  int SpareInt2 = 0;
};

struct TOutputOptions {
  std::string FileName;  // filled with AppendOutputFile's argument when empty
  // The name was chosen to be free (the program's output naming): a file that takes it while the
  // output is written is kept, and the output takes the next free name (TakeCommittedName).
  // Otherwise the finished output replaces a file of its name.
  bool KeepExistingFile = false;
  std::string SpareText;  // for the caller; never read
  std::string FileFormat;
  int PacketSize = -1;
  int MuxRate = -1;
  float MuxDelay = -1.0f;    // seconds
  float MuxPreload = -1.0f;  // seconds
  std::string AudioCodec;    // encoder name or "copy"
  bool DisableAudio = false;
  int AudioVolume = -1;  // 256 = unchanged
  std::string Loudnorm;  // the `loudnorm` filter's arguments (LoudnessPlan.h); empty = the sound as it is
  int AudioChannels = -1;
  int AudioSampleRate = -1;  // Hz
  int AudioBitrate = -1;     // bit/s
  int AudioBitrateTolerance = -1;
  std::string AudioLanguage;
  int AudioSync = 0;
  std::string AudioTag;    // four characters
  std::string VideoCodec;  // encoder name or "copy"
  bool DisableVideo = false;
  std::string FrameRate;
  std::string FrameSize;
  std::string FrameAspectRatio;
  int CropTop = -1;
  int CropBottom = -1;
  int CropLeft = -1;
  int CropRight = -1;
  int PadTop = -1;
  int PadBottom = -1;
  int PadLeft = -1;
  int PadRight = -1;
  // A colour as 0x00BBGGRR (red in the low byte). A value with all of the top byte set names a
  // system colour of the desktop it was chosen on; see ColorToRGB.
  int32_t PadColor = 0;
  int GopSize = -1;
  int VideoBitrate = -1;  // bit/s
  int VideoMaxRate = -1;
  int VideoMinRate = -1;
  int VideoBitrateTolerance = -1;
  int VideoBufferSize = -1;
  int VideoSync = -1;  // -1 automatic
  std::string VideoTag;
  std::string VideoFilters;
  bool DisableSubtitle = false;
  std::string SubtitleLanguage;
  bool CopyTimestamps = false;
  int StartTime = -1;      // ms; > 0: the start position
  int RecordingTime = -1;  // ms; > 0: the recording length and the task's length for progress
  // Local date and time as days since 1899-12-30: 0 = now, > 0 = this moment, < 0 = leave alone.
  double Timestamp = -1.0;
  int Year = -1;
  int Track = -1;
  // Metadata texts; the text up to a zero byte counts, an empty one is not written.
  std::string Title;
  std::string Author;
  std::string RightsInfo;  // written as "copyright"
  std::string Comment;
  std::string Album;
  std::string Genre;
  int Target = 0;           // 1 "vcd", 2 "svcd", 3 "dvd", else none
  int TargetNorm = 0;       // 1 "pal", 2 "ntsc", else "auto"
  int DefaultNorm = 1;      // norm when "auto" cannot decide: 1 "pal", else "ntsc"
  bool CustomHook = false;  // every frame goes to OnCustomHook
  bool BeforeHook = false;  // without CustomHook: OnBeforeHook decides per frame
  // Without either hook: "start-end" millisecond ranges, comma-separated, in which frames go to the
  // frame-hook plug-ins.
  std::string HookTimeRanges;
  std::string ExtOptions;  // extra engine options, one name=value pair per line, in two passes
  // Extra engine options in the same line form, applied once after the fields and hooks and before
  // the output is opened, so they override any field (a command line's options over a profile's).
  // The stream-adding options newvideo, newaudio and newsubtitle need the opened output: they
  // belong in ExtOptions.
  std::string LateOptions;
  // Extra engine options in the same line form, applied once after the output is opened: the
  // lines that add the output's further streams (newaudio, newsubtitle, each after its settings)
  // and the stream maps that name the source of every output stream.
  std::string StreamOptions;
  int SpareInt1 = 0;
  int SpareInt2 = 0;
};

// ---- The rules of application (TaskOptions.cpp, ExtOptions.cpp, HookRanges.cpp) ----

// Applies the input record's fields after the first pass of its ExtOptions: format, start, program.
void ApplyInputOptionFields(TCustomFFmpeg &engine, const TInputOptions &options);
// Applies the output record's fields from FileFormat to Genre, in the order of the record.
void ApplyOutputOptionFields(TCustomFFmpeg &engine, const TOutputOptions &options);
// The target preset of the record (Target, TargetNorm, DefaultNorm); nothing when Target names none.
void ApplyOutputTarget(TCustomFFmpeg &engine, const TOutputOptions &options);

// One line of an ExtOptions text.
struct TExtOptionLine {
  std::string Name;
  std::string Value;
};
// The lines of an ExtOptions text: trimmed, any line break, each line split at its first "=".
std::vector<TExtOptionLine> SplitExtOptions(const std::string &text);
// The first pass skips "newvideo", "newaudio" and "newsubtitle" (they need the opened output);
// the second pass hands every line over again. A handler's exception ends the processing.
void ApplyExtOptions(TCustomFFmpeg &engine, const std::string &text, bool secondPass);

// The kept ranges of a HookTimeRanges text, in microseconds, in the order of the text.
std::vector<THookRange> ParseHookTimeRanges(const std::string &text);
// Gives the engine its hook ranges, sorted by end time.
void SetHookRanges(TCustomFFmpeg &engine, std::vector<THookRange> ranges);

// Seconds since 1970 UTC of a local date-time given as days since 1899-12-30.
int64_t LocalDateTimeToUnixSeconds(double localDateTime);
// A record colour as plain 0x00BBGGRR. System colours have no meaning on this desktop and become
// black, the pad's own default.
int32_t ColorToRGB(int32_t color);

}  // namespace marvo
