/*
 * Turns the figures of the running files into text lines and writes them to a stream. Begin,
 * Update and End only change the map of running files; Refresh writes lines from that map, and on
 * a terminal Clear first removes the block drawn before. FDrawnLines links the two: it says how
 * far above the cursor the block starts, so while live lines stand, other terminal output has to
 * go through Message.
 */
#include "cli/ProgressDisplay.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "common/Format.h"

namespace marvo::cli {

namespace {

// Plain (non-terminal) output repeats a file's progress at most this often.
constexpr auto PlainInterval = std::chrono::seconds(5);

}  // namespace

std::string FormatClock(int64_t seconds) {
  // Negative input shows as zero. Hours run past 24 instead of wrapping: 90061 seconds give
  // 25:01:01.
  if (seconds < 0) seconds = 0;
  return Format("%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

std::string FormatSize(int64_t bytes) {
  // Units are decimal; kB drops the remainder, so 1999 bytes show as 1 kB.
  if (bytes >= 1000 * 1000) return Format("%.1f MB", bytes / 1e6);
  if (bytes >= 1000) return Format("%lld kB", static_cast<long long>(bytes / 1000));
  return Format("%lld B", static_cast<long long>(bytes < 0 ? 0 : bytes));
}

std::string FormatProgressLine(const std::string &label, const std::string &name, const TFileProgress &progress,
                               const TRunEstimate &estimate) {
  const bool known = progress.TotalMs > 0;
  std::string line = label + " " + name + " ";
  if (const std::optional<int> percent = ProgressPercent(progress.CurrentMs, progress.TotalMs))
    line += Format(" %3d%%", *percent);
  line += "  " + FormatClock(progress.CurrentMs / 1000);
  if (known) line += "/" + FormatClock(progress.TotalMs / 1000);
  line += "  " + FormatSize(progress.SizeBytes);
  if (const std::optional<double> speed = estimate.Speed()) {
    line += Format("  %.1fx", *speed);
    const std::optional<int64_t> left = estimate.TaskLeftMs();
    // Adding 999 before the division rounds up: 4001 ms left shows as 5 seconds, not 4.
    if (left && progress.TotalMs > progress.CurrentMs) line += "  left " + FormatClock((*left + 999) / 1000);
  }
  return line;
}

TProgressDisplay::TProgressDisplay(std::FILE *stream, bool terminal) : FStream(stream), FTerminal(terminal) {}

void TProgressDisplay::Begin(int file, const std::string &label, const std::string &name) {
  TRunning running;
  running.Label = label;
  running.Name = name;
  // LastPrinted starts at now, so plain output waits a full interval before the file's first line.
  running.Started = running.LastPrinted = TClock::now();
  running.Estimate.BeginTask(NowMs(), -1, 0);
  FRunning[file] = running;
}

void TProgressDisplay::Update(int file, const TFileProgress &progress) {
  // A report for a file that was never begun or has already ended is dropped, so it cannot bring
  // its line back.
  if (auto it = FRunning.find(file); it != FRunning.end()) {
    it->second.Progress = progress;
    it->second.Estimate.Update(NowMs(), progress.CurrentMs, progress.TotalMs);
  }
}

void TProgressDisplay::End(int file) {
  FRunning.erase(file);
}

int64_t TProgressDisplay::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - FEpoch).count();
}

std::string TProgressDisplay::LineOf(const TRunning &running) const {
  return FormatProgressLine(running.Label, running.Name, running.Progress, running.Estimate);
}

int TProgressDisplay::TerminalColumns() const {
  winsize size{};
  if (ioctl(fileno(FStream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void TProgressDisplay::Clear() {
  // With nothing drawn it must not go on: terminals take a move up by 0 as a move by 1, which
  // would erase a finished message.
  if (!FTerminal || FDrawnLines == 0) return;
  // Up to the first live line and erase everything below it.
  std::fprintf(FStream, "\r\x1b[%dA\x1b[J", FDrawnLines);
  FDrawnLines = 0;
  std::fflush(FStream);
}

void TProgressDisplay::Message(std::FILE *stream, const std::string &text) {
  Clear();
  // Both streams may lead to the same terminal, so pending text on FStream goes out before the
  // message is written.
  std::fflush(FStream);
  std::fprintf(stream, "%s\n", text.c_str());
  std::fflush(stream);
  if (FTerminal) Refresh();
}

void TProgressDisplay::Refresh() {
  if (!FTerminal) {
    const auto now = TClock::now();
    for (auto &[file, running] : FRunning) {
      if (now - running.LastPrinted < PlainInterval) continue;
      running.LastPrinted = now;
      std::fprintf(FStream, "%s\n", LineOf(running).c_str());
    }
    std::fflush(FStream);
    return;
  }
  Clear();
  // A line that wraps would break the count of lines to go back up over.
  const size_t width = static_cast<size_t>(TerminalColumns() > 1 ? TerminalColumns() - 1 : 1);
  for (const auto &[file, running] : FRunning) {
    std::string line = LineOf(running);
    if (line.size() > width) line.resize(width);
    std::fprintf(FStream, "%s\n", line.c_str());
    // Counts just the lines written since Clear set it to 0, which is how far the next Clear has
    // to go up.
    ++FDrawnLines;
  }
  std::fflush(FStream);
}

}  // namespace marvo::cli
