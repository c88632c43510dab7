#pragma once

// Which sound tracks of a source an output keeps, and how: by language or by number, copied as they
// are where the output takes their codec, and mixed down to fewer channels. Stored with the user's
// other choices for a profile (its [formatInfoN] section); marvoconv's options and queue files set
// the same values.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marvo {

class TIniDocument;

enum class TMixdown { Profile, Mono, Stereo, Dpl2, Surround51 };

struct TSoundTrackChoice {
  // ISO 639 codes in lower case as given (two or three letters), "any" for the source's default
  // track and "all" for every track; empty: the profile's own rule.
  std::vector<std::string> Languages;
  int Track = 0;  // 1-based among the source's sound tracks; 0: by language
  bool Copy = false;
  TMixdown Mixdown = TMixdown::Profile;

  bool Chooses() const { return !Languages.empty() || Track > 0; }
};

// Keys of a profile's section in the user settings file.
namespace trackkeys {
constexpr char Languages[] = "paraAudioLang";
constexpr char Track[] = "paraAudioTrack";
constexpr char Copy[] = "paraAudioCopy";
constexpr char Mixdown[] = "paraMixdown";
}  // namespace trackkeys

// "eng,fra" -> {"eng", "fra"}. Throws EConvertError naming the entry that is no ISO 639 code, "any"
// or "all".
std::vector<std::string> ParseSoundLanguages(const std::string &text);
// "mono", "stereo", "dpl2", "5.1"; an empty text is the profile's own. Throws EConvertError.
TMixdown ParseMixdown(const std::string &text);
std::string MixdownName(TMixdown mixdown);  // "" for TMixdown::Profile
// Channels of a mixdown; 0 for the profile's own.
int MixdownChannels(TMixdown mixdown);

// The stored choice of `section`; missing keys keep the profile's own rules. Throws EConvertError
// for a stored value that is not one of these (a queue file edited by hand, say).
TSoundTrackChoice ReadSoundTrackChoice(const TIniDocument &settings, const std::string &section);
// The choice as the section's keys, for every key (empty values for what is not chosen).
std::vector<std::pair<std::string, std::string>> SoundTrackChoiceKeys(const TSoundTrackChoice &choice);

// Changes of the choice given on a command line: each field given replaces the stored one.
struct TSoundTrackOverride {
  std::optional<std::vector<std::string>> Languages;
  std::optional<int> Track;
  std::optional<bool> Copy;
  std::optional<TMixdown> Mixdown;

  bool Given() const { return Languages || Track || Copy || Mixdown; }
  void ApplyTo(TSoundTrackChoice &choice) const;
};

// Whether two language codes name the same language: ISO 639-1 ("en") and both ISO 639-2 forms
// ("eng"; "ger" and "deu") match each other, case aside.
bool SameLanguage(const std::string &a, const std::string &b);

}  // namespace marvo
