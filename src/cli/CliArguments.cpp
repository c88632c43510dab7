/*
 * Turns the command line into one TCliOptions, or throws ECliUsage with a message that quotes what
 * was wrong. ParseArguments works in two steps: a callback given to ParseOptions stores the
 * options one at a time, then the chain after it settles on one action and checks which options go
 * together. Checks that need the whole line belong in the second step, since options may come in
 * any order. The value parsers build on Digits, whose -1 stands for anything that is not a plain
 * number within int.
 */
#include "cli/CliArguments.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "app/AutoJobs.h"
#include "cli/OptionParser.h"
#include "cli/PictureArguments.h"
#include "cli/SoundArguments.h"
#include "common/Convert.h"

namespace marvo::cli {

namespace {

// Signs, spaces and the empty text are refused too, so "-5" and "+5" are no numbers here.
bool AllDigits(const std::string &text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A non-negative decimal number that fits an int, or -1.
int64_t Digits(const std::string &text) {
  // Ten digits is the length of INT_MAX, 2147483647, so the text cannot overflow stoll; 9999999999
  // passes here and is refused by the comparison below. Leading zeros count towards the ten.
  if (!AllDigits(text) || text.size() > 10) return -1;
  const int64_t value = std::stoll(text);
  return value > INT_MAX ? -1 : value;
}

}  // namespace

bool IsRawProfile(const std::string &profile) {
  return SameText(profile, "raw");
}

// Text of digits alone is milliseconds, anything else must have both colons: "90000" and
// "00:01:30" both give 90000.
int ParseTimeMs(const std::string &text, const std::string &what) {
  const auto bad = [&]() {
    return ECliUsage("invalid " + what + " '" + text + "': use milliseconds or HH:MM:SS[.mmm]");
  };
  if (AllDigits(text)) {
    const int64_t ms = Digits(text);
    if (ms < 0) throw bad();
    return static_cast<int>(ms);
  }
  const size_t first = text.find(':');
  // Without a first colon the second is npos as well, so the one test below covers both cases.
  const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) throw bad();
  const std::string hours = text.substr(0, first);
  const std::string minutes = text.substr(first + 1, second - first - 1);
  // Takes all that follows the second colon. A third colon, as in "1:02:03:04", ends up in the
  // seconds and fails the digit check.
  std::string seconds = text.substr(second + 1);
  std::string fraction;
  if (const size_t dot = seconds.find('.'); dot != std::string::npos) {
    fraction = seconds.substr(dot + 1);
    seconds = seconds.substr(0, dot);
    // Checked before the padding with zeros, so "00:00:01." with nothing after the dot is refused,
    // as is a fourth decimal.
    if (!AllDigits(fraction) || fraction.size() > 3) throw bad();
  }
  const int64_t h = Digits(hours), m = Digits(minutes), s = Digits(seconds);
  // Minutes and seconds need exactly two digits and stop at 59; hours may have one digit or many,
  // so "1:05:09" is accepted and "1:5:9" is not.
  if (h < 0 || m < 0 || s < 0 || minutes.size() != 2 || seconds.size() != 2 || m > 59 || s > 59) throw bad();
  while (fraction.size() < 3) fraction += '0';
  // The fraction has been padded to three digits and so reads as milliseconds: ".5" is 500 and
  // ".05" is 50. The sum is made in 64 bits, where even INT_MAX hours do not overflow.
  const int64_t ms = ((h * 60 + m) * 60 + s) * 1000 + std::stoll(fraction);
  // The longest time that fits is 596:31:23.647.
  if (ms > INT_MAX) throw bad();
  return static_cast<int>(ms);
}

TCropMargins ParseCrop(const std::string &text) {
  if (SameText(Trim(text), "auto")) return {.Auto = true};
  int values[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', start);
    // The first three pieces must end in a comma and the fourth must not, which makes it exactly
    // four: "1,2,3" fails at the third piece, "1,2,3,4,5" at the fourth.
    if ((comma == std::string::npos) != (i == 3)) throw ECliUsage("invalid --crop '" + text + "': use T,B,L,R or auto");
    // Each piece is trimmed, so "0, 0, 10, 10" is accepted.
    const std::string piece = Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    const int64_t value = Digits(piece);
    if (value < 0)
      throw ECliUsage("invalid --crop '" + text + "': each margin must be a whole number of pixels, 0 or more");
    values[i] = static_cast<int>(value);
    start = comma + 1;
  }
  // Filled by position: the first four fields of TCropMargins have to stay in the order top,
  // bottom, left, right.
  return {values[0], values[1], values[2], values[3]};
}

double ParseGainDb(const std::string &text) {
  const std::string trimmed = Trim(text);
  char *end = nullptr;
  // Empty text becomes NAN, which the range test refuses; end then stays null and is not followed.
  const double value = trimmed.empty() ? NAN : std::strtod(trimmed.c_str(), &end);
  // Written as "not within the range" because a NAN fails both comparisons; strtod also reads the
  // word "nan". Text left over after the number, as in "6dB", is refused too.
  if (!(value >= -60 && value <= 60) || (end && *end != 0))
    throw ECliUsage("invalid --gain '" + text + "': use decibels from -60 to 60 (e.g. 6 or -3.5)");
  return value;
}

TCliOptions ParseArguments(const std::vector<std::string> &args) {
  TCliOptions options;
  bool listProfiles = false, help = false, version = false;
  std::string infoFile, exportProfile, importFile;
  // An empty `arg` stands for a plain argument, whose text is a file. Options that take no value
  // never call value().
  ParseOptions(args, [&](const std::string &arg, const std::function<std::string()> &value) {
    if (arg.empty()) {
      options.Files.push_back(value());
    } else if (arg == "-p" || arg == "--profile") {
      options.Profile = value();
      if (Trim(options.Profile).empty()) throw ECliUsage("option " + arg + " needs a profile number or title");
    } else if (arg == "-o" || arg == "--output") {
      options.OutputFolder = value();
      if (options.OutputFolder.empty()) throw ECliUsage("option " + arg + " needs a folder");
    } else if (arg == "-j" || arg == "--jobs") {
      const std::string text = value();
      const int64_t jobs = Digits(text);
      // 0 is let through here and replaced by a real count at the end; the -1 of Digits covers
      // text that is no number.
      if (jobs < 0 || jobs > 64)
        throw ECliUsage("invalid " + arg + " '" + text + "': use a number from 1 to 64, or 0 to let marvoconv choose");
      options.Jobs = static_cast<int>(jobs);
    } else if (arg == "--start") {
      options.StartMs = ParseTimeMs(value(), "--start");
    } else if (arg == "--length") {
      const std::string text = value();
      options.LengthMs = ParseTimeMs(text, "--length");
      // ParseTimeMs accepts 0, which is right for --start but would leave nothing to convert here.
      if (options.LengthMs <= 0) throw ECliUsage("invalid --length '" + text + "': it must be longer than 0");
    } else if (arg == "--crop") {
      options.Crop = ParseCrop(value());
      options.HasCrop = true;
    } else if (arg == "--engine") {
      const std::string text = value();
      // Only a first "=" with a name before it is required: "b=" and "a=b=c" pass, "=1" does not.
      const size_t eq = text.find('=');
      // One option per argument: a line break would smuggle further options into the list.
      if (eq == std::string::npos || eq == 0 || text.find_first_of("\r\n") != std::string::npos)
        throw ECliUsage("invalid --engine '" + text + "': use NAME=VALUE");
      options.EngineOptions.push_back(text);
    } else if (arg == "--ext") {
      std::string ext = value();
      // ".mkv" and "mkv" mean the same; one leading dot is dropped. A "/" is refused because the
      // extension becomes part of a file name and would point into another folder.
      if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
      if (ext.empty() || ext.find('/') != std::string::npos) throw ECliUsage("invalid --ext '" + ext + "'");
      options.Extension = ext;
    } else if (arg == "--list-profiles") {
      listProfiles = true;
    } else if (arg == "--info") {
      infoFile = value();
    } else if (arg == "--export-profile") {
      exportProfile = value();
      if (Trim(exportProfile).empty()) throw ECliUsage("option --export-profile needs a profile number or title");
    } else if (arg == "--import-profile") {
      importFile = value();
      if (importFile.empty()) throw ECliUsage("option --import-profile needs a profile file");
    } else if (ParsePictureOption(arg, value, options.EngineOptions)) {
    } else if (arg == "--two-pass") {
      options.TwoPass = true;
    } else if (arg == "--normalize") {
      options.Normalize = true;
    } else if (arg == "--gain") {
      options.GainDb = ParseGainDb(value());
    } else if (arg == "-v" || arg == "--verbose") {
      options.Verbose = true;
    } else if (ParseSoundOption(arg, value, options.Sound)) {
    } else if (ParseWatchOption(arg, value, options.Watch)) {
    } else if (arg == "-h" || arg == "--help") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (ParseQueueOption(arg, value, options.Queue)) {
    } else {
      // Reached only when the picture, sound, watch and queue parsers have all answered false.
      // Their branches above are empty because the call in the condition does the work.
      throw ECliUsage("unknown option " + arg + " (see --help)");
    }
  });

  // The order decides when several actions are given: --help wins over --version, and both over
  // the rest. The checks in the callback have run by then, so an unknown option beside --help is
  // still an error.
  if (help) {
    options.Action = TCliAction::Help;
  } else if (version) {
    options.Action = TCliAction::Version;
  } else if (listProfiles) {
    options.Action = TCliAction::ListProfiles;
  } else if (!exportProfile.empty()) {
    // The profile is the option's value and the file to write is the one plain argument, which the
    // callback put among the files.
    if (options.Files.size() != 1 || !importFile.empty())
      throw ECliUsage("--export-profile N FILE takes one profile and the one file to write");
    if (IsRawProfile(exportProfile)) throw ECliUsage("\"raw\" is no profile and cannot be exported");
    options.Action = TCliAction::ExportProfile;
    // Takes the place of a profile given with -p.
    options.Profile = exportProfile;
    options.ShareFile = options.Files.front();
    // The file is a target, not a source, so it must not stay in the list of files to convert.
    options.Files.clear();
  } else if (!importFile.empty()) {
    if (!options.Files.empty()) throw ECliUsage("--import-profile takes one profile file and no files to convert");
    options.Action = TCliAction::ImportProfile;
    options.ShareFile = importFile;
  } else if (!infoFile.empty()) {
    options.Action = TCliAction::Info;
    if (!options.Files.empty()) throw ECliUsage("--info takes one file and no files to convert");
    // The file to describe is handed on as the only entry of Files; the check before it keeps
    // other files from being dropped without a word.
    options.Files = {infoFile};
  } else if (CheckWatchOptions(options.Watch, !options.Files.empty())) {
    if (options.Queue.Given()) throw ECliUsage("--watch cannot be used with the queue and Slurm options");
    options.Action = TCliAction::Watch;
  } else {
    CheckQueueOptions(options);
  }
  // Tested here, not in the callback, because -p may follow the sound options on the command line.
  if (options.Sound.Given() && IsRawProfile(options.Profile))
    throw ECliUsage("the sound track options need a profile: -p raw converts with the --engine options only");
  // Comes last because the automatic count depends on the number of files, which is settled only
  // now.
  if (options.Jobs == 0) options.Jobs = AutoJobCount(static_cast<int>(options.Files.size()), UsableCores());
  return options;
}

// Nothing ties this text to the parser: a new option needs a branch in ParseArguments and a line
// here, and the limits and defaults named here have to be kept in step by hand. The picture,
// sound, watch and queue options bring their own text, set between --verbose and --list-profiles.
std::string UsageText() {
  return "Usage: marvoconv [options] FILE...\n"
         "Converts each FILE with an output profile into the output folder.\n"
         "Values follow their option as -p 42, -p42, --profile 42 or --profile=42; a\n"
         "long option may be shortened while it stays unambiguous (--prof 42).\n"
         "\n"
         "  -p, --profile N|TEXT|raw  profile number, or a unique part of its title (any\n"
         "                            case); default: the current profile of the\n"
         "                            settings. \"raw\" uses no profile, only the --engine\n"
         "                            options\n"
         "  -o, --output DIR          output folder (created when missing); default: the\n"
         "                            stored output folder, else videoconverter in the\n"
         "                            videos folder\n"
         "      --ext EXT             output extension; default: the profile's (mkv with\n"
         "                            -p raw)\n"
         "  -j, --jobs N              convert N files at once (default 1); 0: one per\n"
         "                            core, at most one per file\n"
         "      --start TIME          start converting at TIME\n"
         "      --length TIME         convert only TIME from the start; TIME is\n"
         "                            milliseconds or HH:MM:SS[.mmm]\n"
         "      --crop T,B,L,R|auto   remove source rows and columns: top, bottom, left,\n"
         "                            right; auto: the black bars each source shows\n"
         "      --engine NAME=VALUE   engine option for each output, applied after the\n"
         "                            profile (repeatable; e.g. vcodec=libx264, b=1M,\n"
         "                            ar=48000)\n"
         "      --two-pass            encode each file twice, the second time with the\n"
         "                            first's statistics (kept in a private folder unless\n"
         "                            the engine option passlogfile names one)\n"
         "      --normalize           bring the sound to the EBU R128 loudness (-16 LUFS\n"
         "                            for device, phone, web and sound-only profiles,\n"
         "                            -23 LUFS for the others; true peak at most -1\n"
         "                            dBTP), measured in a first pass\n"
         "      --gain DB             raise (or lower, below 0) the sound by DB\n"
         "                            decibels; with --normalize, the target\n"
         "  -v, --verbose             show the engine's log\n" +
         PictureUsageText() + SoundUsageText() + WatchUsageText() + QueueUsageText() +
         "      --list-profiles       list the profiles with their numbers\n"
         "      --export-profile N FILE  write profile N (number or title) with your\n"
         "                            choices for it into FILE, to take elsewhere\n"
         "      --import-profile FILE add the profile in FILE as a new profile of your\n"
         "                            own (listed under \"My profiles\")\n"
         "      --info FILE           describe a media file\n"
         "  -h, --help                show this help\n"
         "      --version             show the program's name and version\n"
         "\n"
         "Outputs are named <name>_(new).<ext>, or <name>_(new_N).<ext> when that file\n"
         "exists. The path of each converted file is printed on standard output;\n"
         "progress and errors go to standard error. Exit status: 0 when every file\n"
         "converted, 1 when any failed, 2 for a bad command line.\n";
}

}  // namespace marvo::cli
