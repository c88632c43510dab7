/*
 * Turns the sound track options of a command line into fields of a TSoundTrackOverride and
 * supplies their usage text. The parser looks at one argument per call and calls `value` only for
 * an option that takes one, so an argument it does not know leaves both `value` and `sound`
 * untouched. A field is written after its value has passed the checks, and a repeated option
 * replaces what the earlier one stored.
 */
#include "cli/SoundArguments.h"

#include "cli/CliArguments.h"
#include "common/Convert.h"

namespace marvo::cli {

bool ParseSoundOption(const std::string &arg, const std::function<std::string()> &value, TSoundTrackOverride &sound) {
  try {
    if (arg == "--audio-lang") {
      const std::string text = value();
      const std::vector<std::string> languages = ParseSoundLanguages(text);
      if (languages.empty()) throw ECliUsage("option --audio-lang needs one or more languages, such as eng,fra");
      sound.Languages = languages;
      return true;
    }
    if (arg == "--audio-track") {
      const std::string text = value();
      int track = 0;
      // Tracks count from 1, so "0", "-1" and "two" are refused, while " 2 " passes because the
      // blanks are trimmed first.
      if (!TryStrToInt(Trim(text), track) || track < 1)
        throw ECliUsage("invalid --audio-track '" + text +
                        "': use 1 for the source's first sound track, 2 for the second, ...");
      sound.Track = track;
      return true;
    }
    if (arg == "--audio-copy") {
      sound.Copy = true;
      return true;
    }
    if (arg == "--mixdown") {
      const std::string text = value();
      const TMixdown mixdown = ParseMixdown(text);
      // TMixdown::Profile is no explicit choice, so a text that parses to it is refused instead of
      // being stored.
      if (mixdown == TMixdown::Profile) throw ECliUsage("option --mixdown needs mono, stereo, dpl2 or 5.1");
      sound.Mixdown = mixdown;
      return true;
    }
  } catch (const EConvertError &e) {
    // An EConvertError raised while a value is read leaves as ECliUsage with the option's name in
    // front.
    throw ECliUsage("invalid " + arg + ": " + e.what());
  }
  return false;
}

std::string SoundUsageText() {
  return "      --audio-lang LIST     keep the sound tracks in these languages, in this\n"
         "                            order: ISO 639 codes (eng,fra or en,fr), any for\n"
         "                            the source's default track, all for every track;\n"
         "                            one-track profiles keep the first match\n"
         "      --audio-track N       keep the source's Nth sound track (1 is the first)\n"
         "      --audio-copy          copy sound tracks as they are (AC-3, E-AC-3, DTS,\n"
         "                            AAC, Opus, FLAC) where the output takes them;\n"
         "                            others are converted with the profile's codec\n"
         "      --mixdown MODE        mono, stereo, dpl2 (Dolby Pro Logic II) or 5.1;\n"
         "                            default: the profile's channels\n";
}

}  // namespace marvo::cli
