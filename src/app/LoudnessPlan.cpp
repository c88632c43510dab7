/*
 * Works out how loud a converted sound should be and puts that into the engine's terms. The target
 * comes from the profile file, the switch and the gain from the settings, where
 * KeepLoudnessChoices stores a request under the same two keys that the readers look up. A
 * measured sound and a target become filter arguments, while a plain gain becomes a volume factor.
 * No state is kept between calls.
 */
#include "app/LoudnessPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/codec_desc.h>
}

#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileKind.h"
#include "common/Convert.h"
#include "common/Format.h"

namespace marvo {

double LoudnessTargetOf(const TIniDocument &profileFile, int profile) {
  const std::string section = ProfileSectionName(profile);
  switch (ProfileKindOf(profileFile, profile)) {
    case TProfileKind::Device:
    case TProfileKind::Audio:
      return PortableLoudness;
    case TProfileKind::Quality:
      if (LowerCase(Trim(profileFile.ReadString(section, "Level", ""))) == "auto" ||
          LowerCase(Trim(profileFile.ReadString(section, "FileExt", ""))) == "webm")
        return PortableLoudness;
      return BroadcastLoudness;
    case TProfileKind::Remux:
      break;
  }
  return BroadcastLoudness;
}

bool ProfileNormalizes(const TIniDocument &settings, int profile) {
  const std::string text = LowerCase(Trim(settings.ReadString(ProfileSectionName(profile), "Normalize", "")));
  return text == "1" || text == "true" || text == "yes";
}

double ProfileGainDb(const TIniDocument &settings, int profile) {
  const std::string text = Trim(settings.ReadString(ProfileSectionName(profile), "Gain", ""));
  if (text.empty()) return 0;
  char *end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Text left after the number, as in "3 dB", leaves `end` short of the terminator. The negated
  // range test also rejects NaN, which fails every comparison.
  if (*end != 0 || !(value >= -MaxGainDb && value <= MaxGainDb))
    throw EConvertError(Format("'%s' is not a gain in decibels from -60 to 60", text.c_str()));
  return value;
}

void KeepLoudnessChoices(const TLoudnessRequest &request, std::vector<std::pair<std::string, std::string>> &settings) {
  const auto keep = [&settings](const std::string &key, const std::string &value) {
    // Key names match without regard to case, so a stored "gain" is overwritten in place rather
    // than joined by a second "Gain".
    for (auto &[name, stored] : settings)
      if (LowerCase(name) == LowerCase(key)) {
        stored = value;
        return;
      }
    settings.emplace_back(key, value);
  };
  if (request.Normalize) keep("Normalize", *request.Normalize ? "1" : "0");
  if (request.GainDb) keep("Gain", Format("%g", *request.GainDb));
}

bool IsLosslessEncoder(const std::string &name) {
  const AVCodec *encoder = avcodec_find_encoder_by_name(name.c_str());
  const AVCodecDescriptor *descriptor = encoder ? avcodec_descriptor_get(encoder->id) : nullptr;
  return descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
}

std::string LoudnormArguments(const TLoudnessFigures &measured, double target, bool lossy) {
  // Each figure within the range the filter takes; a range target below the source's own would
  // make it compress instead of scaling.
  const double integrated = std::clamp(target, -70.0, -5.0);
  // Predicts the peak after a plain gain: -20 LUFS peaking at -3 and aimed at -16 would reach +1,
  // above -1, so a lossy encoder gets a ceiling of -1.5.
  const bool linear = measured.TruePeak + (integrated - measured.Integrated) <= LoudnessPeakLimit;
  const double peak = linear || !lossy ? LoudnessPeakLimit : LoudnessPeakLimit - LossyPeakMargin;
  // Rounds up past the measured range: 12.3 gives 14, and 3 gives the floor of 7.
  const double range = std::clamp(std::ceil(measured.Range + 1), 7.0, 50.0);
  return Format(
      "I=%.2f:TP=%.2f:LRA=%.1f:measured_I=%.2f:measured_TP=%.2f:measured_LRA=%.2f:measured_thresh=%.2f:"
      "linear=true:print_format=none",
      integrated, peak, range, std::clamp(measured.Integrated, -99.0, 0.0), std::clamp(measured.TruePeak, -99.0, 99.0),
      std::clamp(measured.Range, 0.0, 99.0), std::clamp(measured.Threshold, -99.0, 0.0));
}

int VolumeWithGain(int volume, double db) {
  // 256 with +6 dB gives 511; a negative volume counts as silence.
  const double scaled = std::round(std::max(volume, 0) * std::pow(10.0, db / 20.0));
  // Clamped before the cast, since converting a double beyond int's range is undefined.
  return static_cast<int>(std::clamp<double>(scaled, 0, INT32_MAX));
}

}  // namespace marvo
