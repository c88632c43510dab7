#include "app/ProgressFigures.h"

#include <algorithm>

#include "common/Format.h"

namespace marvo {

namespace {

constexpr size_t LongestWholeName = 50;
constexpr size_t KeptNameStart = 44;
// Below this the speed says more about the start-up than about the conversion.
constexpr int64_t SteadyAfterMs = 1000;

bool StartsCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

size_t CharacterCount(const std::string &text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), StartsCharacter));
}

// The byte position after the first `count` characters.
size_t BytesOfCharacters(const std::string &text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (StartsCharacter(text[i]) && seen++ == count) return i;
  }
  return text.size();
}

}  // namespace

std::optional<int> ProgressPercent(int currentMs, int totalMs) {
  if (totalMs <= 0) return std::nullopt;
  const int64_t percent = static_cast<int64_t>(std::max(currentMs, 0)) * 100 / totalMs;
  return static_cast<int>(std::min<int64_t>(percent, 100));
}

std::string ShortOutputName(const std::string &path) {
  if (CharacterCount(path) <= LongestWholeName) return path;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const std::string extension =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : path.substr(dot);
  return path.substr(0, BytesOfCharacters(path, KeptNameStart)) + ".." + extension;
}

std::string ClockText(int64_t seconds) {
  seconds = std::max<int64_t>(seconds, 0);
  return Format("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
}

void TRunEstimate::BeginTask(int64_t nowMs, int lengthMs, int64_t laterMs) {
  FBeganMs = FNowMs = nowMs;
  FCurrentMs = 0;
  FTotalMs = lengthMs;
  FLaterMs = std::max<int64_t>(laterMs, 0);
}

void TRunEstimate::Update(int64_t nowMs, int currentMs, int totalMs) {
  FNowMs = nowMs;
  FCurrentMs = std::max(currentMs, 0);
  FTotalMs = totalMs;
}

std::optional<double> TRunEstimate::Speed() const {
  const int64_t elapsed = FNowMs - FBeganMs;
  if (elapsed < SteadyAfterMs || FCurrentMs <= 0) return std::nullopt;
  return static_cast<double>(FCurrentMs) / static_cast<double>(elapsed);
}

std::optional<int64_t> TRunEstimate::TaskLeftMs() const {
  const std::optional<double> speed = Speed();
  if (!speed || FTotalMs <= 0) return std::nullopt;
  return static_cast<int64_t>(std::max(FTotalMs - FCurrentMs, 0) / *speed);
}

std::optional<int64_t> TRunEstimate::BatchLeftMs() const {
  const std::optional<int64_t> task = TaskLeftMs();
  if (!task) return std::nullopt;
  return *task + static_cast<int64_t>(static_cast<double>(FLaterMs) / *Speed());
}

}  // namespace marvo
