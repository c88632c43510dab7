#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "app/SoundTrackChoice.h"
#include "cli/QueueArguments.h"
#include "cli/WatchArguments.h"

namespace marvo::cli {

// A command line that cannot be run: the message names the argument and what is wrong with it.
class ECliUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TCliAction { Convert, ListProfiles, Info, Help, Version, Watch, ExportProfile, ImportProfile };

struct TCropMargins {
  int Top = 0;
  int Bottom = 0;
  int Left = 0;
  int Right = 0;
  bool Auto = false;  // "auto": each source's black bars, found before it converts
};

struct TCliOptions {
  TCliAction Action = TCliAction::Convert;
  std::vector<std::string> Files;  // sources to convert, or the one file of --info
  std::string Profile;             // -p as given; empty: the stored current profile
  // --export-profile N FILE (Profile is N) and --import-profile FILE: the profile file to write or read.
  std::string ShareFile;
  std::string OutputFolder;  // -o; empty: the stored output folder
  std::string Extension;     // --ext without a leading dot; empty: the profile's
  int Jobs = 1;
  int StartMs = 0;   // --start; 0 = from the beginning
  int LengthMs = 0;  // --length; 0 = up to the end
  bool HasCrop = false;
  TCropMargins Crop;
  std::vector<std::string> EngineOptions;  // --engine NAME=VALUE, in order
  bool TwoPass = false;
  bool Normalize = false;     // --normalize; otherwise the profile's own setting
  double GainDb = 0;          // --gain
  TSoundTrackOverride Sound;  // --audio-lang, --audio-track, --audio-copy, --mixdown
  bool Verbose = false;
  TCliWatch Watch;
  TQueueOptions Queue;  // queue files and Slurm
};

// "-p raw": no profile, only the --engine options.
bool IsRawProfile(const std::string &profile);

// Parses argv[1..]. Throws ECliUsage.
TCliOptions ParseArguments(const std::vector<std::string> &args);

// Milliseconds ("1500") or HH:MM:SS with an optional fraction of up to three digits
// ("00:01:02.5" = 62500). Throws ECliUsage naming `what` for anything else.
int ParseTimeMs(const std::string &text, const std::string &what);

// Decibels from -60 to 60 ("6", "-3.5"). Throws ECliUsage.
double ParseGainDb(const std::string &text);

// "T,B,L,R": four non-negative integers, or "auto". Throws ECliUsage.
TCropMargins ParseCrop(const std::string &text);

// The usage text of --help.
std::string UsageText();

}  // namespace marvo::cli
