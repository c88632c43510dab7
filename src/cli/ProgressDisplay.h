#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/ProgressFigures.h"

namespace marvo::cli {

// What the engine last reported of one running file.
struct TFileProgress {
  int CurrentMs = 0;
  int TotalMs = -1;  // -1 when the length is unknown
  int64_t SizeBytes = 0;
};

// "[2/5] name  42%  00:00:12/00:00:30  1.4 MB  3.2x  left 00:00:05": the percentage and the time
// left only when the length is known, the speed (media time per wall time) once the estimate, the
// window's own, can say (the time left rounded up to whole seconds).
std::string FormatProgressLine(const std::string &label, const std::string &name, const TFileProgress &progress,
                               const TRunEstimate &estimate);
// "1.4 MB", "512 kB", "900 B".
std::string FormatSize(int64_t bytes);
// Whole seconds as HH:MM:SS.
std::string FormatClock(int64_t seconds);

// The progress of the running files on standard error, owned by the main thread. On a terminal
// it keeps one live line per running file below the finished messages; elsewhere it writes plain
// lines: a file's progress at most every few seconds, and every message once.
class TProgressDisplay {
 public:
  TProgressDisplay(std::FILE *stream, bool terminal);

  void Begin(int file, const std::string &label, const std::string &name);
  void Update(int file, const TFileProgress &progress);
  void End(int file);
  // A line that stays: on the terminal above the live lines. `stream` may be stdout.
  void Message(std::FILE *stream, const std::string &text);
  // Draws what changed; called from a timer.
  void Refresh();
  // Removes the live lines (before the program ends).
  void Clear();

 private:
  using TClock = std::chrono::steady_clock;
  struct TRunning {
    std::string Label;
    std::string Name;
    TFileProgress Progress;
    TRunEstimate Estimate;
    TClock::time_point Started;
    TClock::time_point LastPrinted;
    bool Printed = false;
  };
  std::string LineOf(const TRunning &running) const;
  int64_t NowMs() const;
  int TerminalColumns() const;

  std::FILE *FStream;
  bool FTerminal;
  std::map<int, TRunning> FRunning;
  int FDrawnLines = 0;
  const TClock::time_point FEpoch = TClock::now();
};

}  // namespace marvo::cli
