/*
 * Turns the user's choice of sound tracks from text into values and back, and compares language
 * codes. ReadSoundTrackChoice parses the stored keys of a section, SoundTrackChoiceKeys produces
 * the same keys from a choice, and a TSoundTrackOverride can replace single fields in between. Two
 * constant tables, one of languages and one of mixdowns, serve the lookups; bad languages, track
 * numbers and mixdowns end in EConvertError.
 */
#include "app/SoundTrackChoice.h"

#include <algorithm>

#include "app/IniFile.h"
#include "common/Convert.h"
#include "common/Format.h"

namespace marvo {

namespace {

// ISO 639-1 with its ISO 639-2 bibliographic and terminology forms, where they differ, for the
// languages films come in. Codes outside the table still match themselves.
struct TLanguageCodes {
  const char *Two;
  const char *Bibliographic;
  const char *Terminology;
};
constexpr TLanguageCodes Languages[] = {
    {"ar", "ara", "ara"}, {"bg", "bul", "bul"}, {"bn", "ben", "ben"}, {"ca", "cat", "cat"}, {"cs", "cze", "ces"},
    {"cy", "wel", "cym"}, {"da", "dan", "dan"}, {"de", "ger", "deu"}, {"el", "gre", "ell"}, {"en", "eng", "eng"},
    {"es", "spa", "spa"}, {"et", "est", "est"}, {"eu", "baq", "eus"}, {"fa", "per", "fas"}, {"fi", "fin", "fin"},
    {"fr", "fre", "fra"}, {"ga", "gle", "gle"}, {"gl", "glg", "glg"}, {"he", "heb", "heb"}, {"hi", "hin", "hin"},
    {"hr", "hrv", "hrv"}, {"hu", "hun", "hun"}, {"hy", "arm", "hye"}, {"id", "ind", "ind"}, {"is", "ice", "isl"},
    {"it", "ita", "ita"}, {"ja", "jpn", "jpn"}, {"ka", "geo", "kat"}, {"ko", "kor", "kor"}, {"lt", "lit", "lit"},
    {"lv", "lav", "lav"}, {"mk", "mac", "mkd"}, {"ms", "may", "msa"}, {"nl", "dut", "nld"}, {"no", "nor", "nor"},
    {"pl", "pol", "pol"}, {"pt", "por", "por"}, {"ro", "rum", "ron"}, {"ru", "rus", "rus"}, {"sk", "slo", "slk"},
    {"sl", "slv", "slv"}, {"sq", "alb", "sqi"}, {"sr", "srp", "srp"}, {"sv", "swe", "swe"}, {"ta", "tam", "tam"},
    {"th", "tha", "tha"}, {"tr", "tur", "tur"}, {"uk", "ukr", "ukr"}, {"ur", "urd", "urd"}, {"vi", "vie", "vie"},
    {"zh", "chi", "zho"},
};

// Returns the address of the table's own entry, so two codes name one language when their pointers
// are equal. The code must already be in lower case.
const TLanguageCodes *CodesOf(const std::string &code) {
  for (const TLanguageCodes &codes : Languages)
    if (code == codes.Two || code == codes.Bibliographic || code == codes.Terminology) return &codes;
  return nullptr;
}

// An empty text passes, so the caller checks the length too.
bool Letters(const std::string &text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

struct TMixdownName {
  TMixdown Mixdown;
  const char *Name;
  int Channels;
};
// TMixdown::Profile has no entry, which is why the lookups below fall through to an empty name and
// 0 channels for it. A new mixdown needs a line here to be parsed, named and counted.
constexpr TMixdownName Mixdowns[] = {
    {TMixdown::Mono, "mono", 1},
    {TMixdown::Stereo, "stereo", 2},
    {TMixdown::Dpl2, "dpl2", 2},
    {TMixdown::Surround51, "5.1", 6},
};

}  // namespace

std::vector<std::string> ParseSoundLanguages(const std::string &text) {
  std::vector<std::string> languages;
  size_t start = 0;
  // The test includes the end of the text, so "eng," takes one more turn with an empty entry and
  // then stops.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string entry =
        LowerCase(Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (!entry.empty()) {
      // Just the form is checked, not the table: "xyz" is accepted and can still match a track
      // tagged the same way.
      if (entry != "any" && entry != "all" && !((entry.size() == 2 || entry.size() == 3) && Letters(entry)))
        throw EConvertError(
            Format("\"%s\" is not a language: use ISO 639 codes such as eng or en, any or all", entry.c_str()));
      // Repeats are dropped by spelling, keeping the first place: "eng,,FRA,eng" gives eng, fra.
      // "en,eng" keeps both, though they name one language.
      if (std::find(languages.begin(), languages.end(), entry) == languages.end()) languages.push_back(entry);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return languages;
}

TMixdown ParseMixdown(const std::string &text) {
  const std::string name = LowerCase(Trim(text));
  if (name.empty()) return TMixdown::Profile;
  for (const TMixdownName &entry : Mixdowns)
    if (name == entry.Name) return entry.Mixdown;
  throw EConvertError(Format("\"%s\" is not a mixdown: use mono, stereo, dpl2 or 5.1", text.c_str()));
}

std::string MixdownName(TMixdown mixdown) {
  for (const TMixdownName &entry : Mixdowns)
    if (entry.Mixdown == mixdown) return entry.Name;
  return {};
}

int MixdownChannels(TMixdown mixdown) {
  for (const TMixdownName &entry : Mixdowns)
    if (entry.Mixdown == mixdown) return entry.Channels;
  return 0;
}

TSoundTrackChoice ReadSoundTrackChoice(const TIniDocument &settings, const std::string &section) {
  TSoundTrackChoice choice;
  choice.Languages = ParseSoundLanguages(settings.ReadString(section, trackkeys::Languages, ""));
  const std::string track = Trim(settings.ReadString(section, trackkeys::Track, ""));
  // A missing or blank value leaves Track at 0, and a stored 0 means the same; negative numbers
  // and other text are refused.
  if (!track.empty() && (!TryStrToInt(track, choice.Track) || choice.Track < 0))
    throw EConvertError(Format("\"%s\" is not a sound track number (1 for the first)", track.c_str()));
  // Unlike the other keys this one does not throw: a value other than "true", case aside, means no
  // copying. Case must not matter, since SoundTrackChoiceKeys writes "True".
  choice.Copy = SameText(Trim(settings.ReadString(section, trackkeys::Copy, "")), "true");
  choice.Mixdown = ParseMixdown(settings.ReadString(section, trackkeys::Mixdown, ""));
  return choice;
}

std::vector<std::pair<std::string, std::string>> SoundTrackChoiceKeys(const TSoundTrackChoice &choice) {
  std::string languages;
  for (const std::string &language : choice.Languages) languages += (languages.empty() ? "" : ",") + language;
  return {{trackkeys::Languages, languages},
          {trackkeys::Track, choice.Track > 0 ? std::to_string(choice.Track) : std::string()},
          {trackkeys::Copy, choice.Copy ? "True" : "False"},
          {trackkeys::Mixdown, MixdownName(choice.Mixdown)}};
}

void TSoundTrackOverride::ApplyTo(TSoundTrackChoice &choice) const {
  // What counts is whether a field was given, not its value: an empty language list or a false
  // Copy also replaces the stored one.
  if (Languages) choice.Languages = *Languages;
  if (Track) choice.Track = *Track;
  if (Copy) choice.Copy = *Copy;
  if (Mixdown) choice.Mixdown = *Mixdown;
}

bool SameLanguage(const std::string &a, const std::string &b) {
  const std::string x = LowerCase(Trim(a)), y = LowerCase(Trim(b));
  // A track without a language tag matches nothing, not even another empty code.
  if (x.empty() || y.empty()) return false;
  if (x == y) return true;
  const TLanguageCodes *codes = CodesOf(x);
  // The null test keeps two different codes outside the table from matching, as both lookups give
  // nullptr. "ger" and "deu" reach the same entry and match.
  return codes && codes == CodesOf(y);
}

}  // namespace marvo
