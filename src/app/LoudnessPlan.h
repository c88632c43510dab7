#pragma once

// Loudness normalisation to EBU R128 as a profile and a command line ask for it: which loudness a
// profile's output aims at, and the `loudnorm` arguments that take a measured sound there.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/LoudnessMeasure.h"

namespace marvo {

class TIniDocument;

// Phones, players and browsers are heard in noisy places at a low volume: -16 LUFS. Outputs meant
// for a television or to be kept as a master follow the broadcast level: -23 LUFS.
constexpr double PortableLoudness = -16.0;
constexpr double BroadcastLoudness = -23.0;
constexpr double LoudnessPeakLimit = -1.0;  // dBTP

// What the user asked for; what is unset follows the profile's own settings ("Normalize" and
// "Gain" in the profile's section of the settings file).
struct TLoudnessRequest {
  std::optional<bool> Normalize;
  std::optional<double> GainDb;  // added to the target when normalising, else applied as a plain gain
};

// The profile's target: the device profiles, the sound-only ones and today's profiles made for a
// class of players (Level=auto) or for the web (WebM) are portable; the rest are broadcast-like.
double LoudnessTargetOf(const TIniDocument &profileFile, int profile);

// The profile's stored choice (settings file, profile section, key "Normalize").
bool ProfileNormalizes(const TIniDocument &settings, int profile);
// The profile's stored gain in dB (key "Gain"; none: 0). Throws EConvertError for a value that is
// no number of decibels from -60 to 60.
double ProfileGainDb(const TIniDocument &settings, int profile);
constexpr double MaxGainDb = 60;

// A queue keeps the profile's settings as they were saved; the choices of the command line that
// saved it become the profile's there ("Normalize", "Gain"), so the queue converts as that line did.
void KeepLoudnessChoices(const TLoudnessRequest &request, std::vector<std::pair<std::string, std::string>> &settings);

// The `loudnorm` arguments that bring a sound measured as `measured` to `target` LUFS with its true
// peak at most LoudnessPeakLimit. The filter scales linearly when that keeps the peak and the range;
// otherwise its limiter holds the peaks, and for a lossy encoder (`lossy`), whose coding lifts them a
// little again, it holds them LossyPeakMargin lower.
std::string LoudnormArguments(const TLoudnessFigures &measured, double target, bool lossy);
constexpr double LossyPeakMargin = 0.5;  // dB

// True when the engine's sound encoder `name` keeps every sample (FLAC, PCM); false for an unknown one.
bool IsLosslessEncoder(const std::string &name);

// The engine's volume (256 = unchanged) that `volume` becomes with a further gain of `db`.
int VolumeWithGain(int volume, double db);

}  // namespace marvo
