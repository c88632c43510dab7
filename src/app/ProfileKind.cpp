#include "app/ProfileKind.h"

#include "app/EngineOptionTrust.h"
#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "common/Convert.h"
#include "common/Format.h"

namespace marvo {

TProfileKind ProfileKindOf(const TIniDocument &profileFile, int profile) {
  const std::string kind = LowerCase(Trim(profileFile.ReadString(ProfileSectionName(profile), "Kind", "")));
  if (kind == "quality") return TProfileKind::Quality;
  if (kind == "audio") return TProfileKind::Audio;
  if (kind == "remux") return TProfileKind::Remux;
  return TProfileKind::Device;
}

TRateControl RateControlOf(const TIniDocument &profileFile, int profile) {
  const std::string section = ProfileSectionName(profile);
  TRateControl control;
  if (LowerCase(Trim(profileFile.ReadString(section, "RateControl", ""))) != "quality") return control;
  // "0-51": the first number is the best picture.
  const std::string scale = profileFile.ReadString(section, "QualityScale", "");
  // The search starts at the second character, so a leading minus sign is not taken for the
  // separator: "-1-10" is cut into "-1" and "10".
  const size_t dash = scale.find('-', 1);
  if (dash == std::string::npos || !TryStrToInt(Trim(scale.substr(0, dash)), control.Best) ||
      !TryStrToInt(Trim(scale.substr(dash + 1)), control.Worst))
    return control;
  // Best may already be filled in when Worst fails to parse, so Quality alone tells whether the
  // scale can be used.
  control.Quality = true;
  control.List =
      ReadProfileLists(profileFile, profile).VideoEnabled() ? TProfileList::VideoBitRate : TProfileList::AudioBitRate;
  return control;
}

std::string ProfileOptionLines(const TIniDocument &profileFile, int profile) {
  // Options hold commas of their own (filter chains), so they are cut at ";".
  const std::string text = profileFile.ReadString(ProfileSectionName(profile), "Options", "");
  std::string lines;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty()) continue;
    // The profile file is a file on disk like any other a user may be handed: it sets how a
    // profile encodes, nothing that reads, writes or loads files.
    const std::string reason = RefusedEngineOption(line);
    if (!reason.empty())
      throw EConvertError(
          Format("The output profile \"%s\" (line %d of the profile file) asks for the engine "
                 "option \"%s\", which is refused: %s",
                 ProfileTitle(profile).c_str(), profileFile.LineNumber(ProfileSectionName(profile), "Options"),
                 line.c_str(), reason.c_str()));
    if (!lines.empty()) lines += "\n";
    lines += line;
  }
  return lines;
}

}  // namespace marvo
