/*
 * Formats in two passes, the first measuring the length and the second filling a string of exactly
 * that size.
 */
#include "common/Format.h"

#include <cstdio>
#include <vector>

namespace marvo {

std::string FormatV(const char *fmt, va_list args) {
  va_list measure;
  // Measuring consumes an argument list, so it works on a copy.
  va_copy(measure, args);
  const int needed = std::vsnprintf(nullptr, 0, fmt, measure);
  va_end(measure);
  if (needed <= 0) return std::string();
  std::string out(static_cast<size_t>(needed), '\0');
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

std::string Format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = FormatV(fmt, args);
  va_end(args);
  return out;
}

}  // namespace marvo
