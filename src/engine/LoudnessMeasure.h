#pragma once

// The measuring pass of loudness normalisation: the sound of one stream of a file, within a
// start and a length, decoded and run through libavfilter's `ebur128` (EBU R128 with true peak).
// Done before the task is built, since the normalising filter needs the whole sound's figures.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace marvo {

struct TLoudnessFigures {
  double Integrated = 0;  // LUFS
  double Range = 0;       // LU
  double TruePeak = 0;    // dBTP, the loudest channel
  double Threshold = 0;   // LUFS, the relative gate of the integrated loudness
};

struct TLoudnessSpan {
  int Stream = -1;     // the file's stream index; -1 = the stream the libraries deem best
  int64_t Start = 0;   // microseconds from the file's start
  int64_t Length = 0;  // microseconds; 0 = up to the end
};

// Called now and then with the part measured (0..1); false stops the measure.
using TMeasureProgress = std::function<bool(double part)>;

// The figures, or nothing with `error` saying why (no sound, a damaged file, a stop, too short a
// sound for a gated loudness).
std::optional<TLoudnessFigures> MeasureLoudness(const std::string &file, const TLoudnessSpan &span,
                                                const TMeasureProgress &progress, std::string &error);

}  // namespace marvo
