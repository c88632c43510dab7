/*
 * Checks the text going into and coming out of the command line: parsing of times, crops, gains,
 * options and file names, lookup of a profile by number or title, and the progress line. Parsing
 * and lookup return plain values that are compared directly, and bad input must raise ECliUsage,
 * in places with a particular message. The progress tests first build a run estimate from an
 * elapsed time and a file's progress, then compare the formatted line to the character.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/AutoJobs.h"
#include "cli/CliArguments.h"
#include "cli/ProfileLookup.h"
#include "cli/ProgressDisplay.h"

using namespace marvo::cli;
using marvo::TRunEstimate;

namespace {

// Bare digits are milliseconds; the clock form needs two-digit fields, though hours may have
// three, and takes up to three decimals. 01:02:03 is 3600000 + 120000 + 3000 = 3723000. The
// refused 99999999999 and 1000:00:00 (3600000000 ms) both exceed a 32-bit signed integer.
TEST(CliArguments, Times) {
  const struct {
    const char *Text;
    int Ms;  // -1: refused
  } cases[] = {
      {"0", 0},
      {"1500", 1500},
      {"00:00:02", 2000},
      {"01:02:03", 3723000},
      {"00:01:02.5", 62500},
      {"00:00:00.125", 125},
      {"100:00:00", 360000000},
      {"", -1},
      {"-5", -1},
      {"1.5", -1},
      {"00:60:00", -1},
      {"00:00:61", -1},
      {"0:0:1", -1},
      {"00:00:01.1234", -1},
      {"00:00", -1},
      {"aa:bb:cc", -1},
      {"99999999999", -1},
      {"1000:00:00", -1},
      {"00:00:01.", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text);
    if (c.Ms >= 0)
      EXPECT_EQ(ParseTimeMs(c.Text, "--start"), c.Ms);
    else
      EXPECT_THROW(ParseTimeMs(c.Text, "--start"), ECliUsage);
  }
}

TEST(CliArguments, Crop) {
  // Four different values make any swap of sides show, and the blank before the 6 must be
  // tolerated.
  const TCropMargins crop = ParseCrop("8, 6,4,2");
  EXPECT_EQ(crop.Top, 8);
  EXPECT_EQ(crop.Bottom, 6);
  EXPECT_EQ(crop.Left, 4);
  EXPECT_EQ(crop.Right, 2);
  EXPECT_FALSE(crop.Auto);
  EXPECT_TRUE(ParseCrop("auto").Auto);
  EXPECT_TRUE(ParseCrop(" Auto").Auto);
  for (const char *bad : {"", "automatic", "auto,0,0,0", "1,2,3", "1,2,3,4,5", "1,-2,3,4", "a,b,c,d", "1,,3,4"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseCrop(bad), ECliUsage);
  }
}

TEST(CliArguments, NormalizeAndGain) {
  const TCliOptions plain = ParseArguments({"a"});
  EXPECT_FALSE(plain.Normalize);
  EXPECT_EQ(plain.GainDb, 0);
  // The value starts with a dash, yet it must be taken as the gain and not as another option.
  const TCliOptions options = ParseArguments({"--normalize", "--gain", "-3.5", "a"});
  EXPECT_TRUE(options.Normalize);
  EXPECT_DOUBLE_EQ(options.GainDb, -3.5);
  EXPECT_DOUBLE_EQ(ParseArguments({"--gain=6", "a"}).GainDb, 6);
  // Trailing text, sizes beyond the limit in either direction, and nan and inf, which the C
  // library's number parser would accept, are all refused.
  for (const char *bad : {"", "loud", "6dB", "61", "-61", "nan", "inf"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseArguments({"--gain", bad, "a"}), ECliUsage);
  }
}

TEST(CliArguments, JobsZeroLetsTheProgramChooseFromTheCoresAndTheFiles) {
  // One file gives one job, however many cores there are.
  EXPECT_EQ(ParseArguments({"-j", "0", "a"}).Jobs, 1);
  // Ten files after the option: 4 usable cores give 4 jobs, 16 give 10.
  const std::vector<std::string> many = {"-j", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  EXPECT_EQ(ParseArguments(many).Jobs, std::min(10, marvo::UsableCores()));
}

TEST(CliArguments, OptionsAndFiles) {
  // Only the first "=" of an engine option parts name from value, so the title may hold one
  // itself. The dot of ".avi" is dropped, and "--" lets a file name begin with a dash.
  const TCliOptions o = ParseArguments({"-p",       "raw",      "--output=/tmp/o",
                                        "-j",       "2",        "--start",
                                        "00:00:01", "--length", "500",
                                        "--crop",   "2,2,0,0",  "--engine",
                                        "b=1M",     "--engine", "metadata=title=a=b",
                                        "--ext",    ".avi",     "a.mp4",
                                        "--",       "-b.mp4"});
  EXPECT_EQ(o.Action, TCliAction::Convert);
  EXPECT_TRUE(IsRawProfile(o.Profile));
  EXPECT_EQ(o.OutputFolder, "/tmp/o");
  EXPECT_EQ(o.Jobs, 2);
  EXPECT_EQ(o.StartMs, 1000);
  EXPECT_EQ(o.LengthMs, 500);
  EXPECT_TRUE(o.HasCrop);
  EXPECT_EQ(o.Crop.Top, 2);
  EXPECT_EQ(o.EngineOptions, (std::vector<std::string>{"b=1M", "metadata=title=a=b"}));
  EXPECT_EQ(o.Extension, "avi");
  EXPECT_EQ(o.Files, (std::vector<std::string>{"a.mp4", "-b.mp4"}));

  EXPECT_EQ(ParseArguments({"--info", "x.mkv"}).Action, TCliAction::Info);
  EXPECT_EQ(ParseArguments({"--list-profiles"}).Action, TCliAction::ListProfiles);
  EXPECT_EQ(ParseArguments({"--version"}).Action, TCliAction::Version);
  // Help wins even when a file was named before it.
  EXPECT_EQ(ParseArguments({"x", "--help"}).Action, TCliAction::Help);

  // The job limit is 64, an engine option needs both a name and an "=", and may not carry a line
  // break. An option that ends the line without its value is refused too.
  const std::vector<std::vector<std::string>> refused = {
      {},  // nothing to convert
      {"-j", "65", "a"},
      {"-j", "x", "a"},
      {"--length", "0", "a"},
      {"--engine", "novalue", "a"},
      {"--engine", "=1", "a"},
      {"--engine", "a=1\nan=1", "a"},
      {"--bogus", "a"},
      {"a", "-p"},
      {"-o", "", "a"},
      {"--info", "x", "y"},
  };
  for (const auto &args : refused) {
    SCOPED_TRACE(args.empty() ? "(none)" : args.front());
    EXPECT_THROW(ParseArguments(args), ECliUsage);
  }
}

// In "-vj2" the v takes no value, so the next letter is read as an option as well; j does take
// one, so the rest, "2", becomes its value. In "-vp 42" nothing follows the p, and the next
// argument is used.
TEST(CliArguments, TheUsualFormsOfOptionsMeanTheSame) {
  // Each line is one command line in another spelling: attached values, grouped short options,
  // "=" and shortened long options, files among the options.
  const std::vector<std::vector<std::string>> spellings = {
      {"-p", "42", "-v", "-j", "2", "--output", "/tmp/o", "--engine", "b=1M", "a.mp4", "b.mp4"},
      {"-p42", "-vj2", "-o/tmp/o", "--engine=b=1M", "a.mp4", "b.mp4"},
      {"--profile=42", "--verbose", "--jobs=2", "--output=/tmp/o", "--engine", "b=1M", "a.mp4", "b.mp4"},
      {"--prof", "42", "--verb", "--jo", "2", "--out=/tmp/o", "--eng=b=1M", "a.mp4", "b.mp4"},
      {"a.mp4", "-vp", "42", "-j2", "b.mp4", "-o", "/tmp/o", "--engine", "b=1M"},
      {"-vj", "2", "-p", "42", "-o", "/tmp/o", "--engine", "b=1M", "--", "a.mp4", "b.mp4"},
  };
  for (const auto &args : spellings) {
    SCOPED_TRACE(args.front() + " " + args[1]);
    const TCliOptions o = ParseArguments(args);
    EXPECT_EQ(o.Profile, "42");
    EXPECT_TRUE(o.Verbose);
    EXPECT_EQ(o.Jobs, 2);
    EXPECT_EQ(o.OutputFolder, "/tmp/o");
    EXPECT_EQ(o.EngineOptions, std::vector<std::string>{"b=1M"});
    EXPECT_EQ(o.Files, (std::vector<std::string>{"a.mp4", "b.mp4"}));
  }
  // An exact name wins over the longer names it begins; "--" makes the rest files.
  EXPECT_TRUE(ParseArguments({"--slurm", "--queue", "q.marvoqueue"}).Queue.Slurm);
  EXPECT_EQ(ParseArguments({"--", "-p42", "--help"}).Files, (std::vector<std::string>{"-p42", "--help"}));
  // A lone dash and an empty argument count as files, not as options.
  EXPECT_EQ(ParseArguments({"-", ""}).Files, (std::vector<std::string>{"-", ""}));
}

TEST(CliArguments, RefusedSpellingsSayWhatIsWrong) {
  // Messages name the option in full when it was shortened ("--prof" is reported as --profile),
  // and only the unknown letter of a group. Each text need only occur within the whole message.
  const struct {
    std::vector<std::string> Args;
    const char *Message;
  } cases[] = {
      {{"--wa", "a"}, "ambiguous option --wa: it could be --watch, --wait"},
      {{"--frobnicate", "a"}, "unknown option --frobnicate (see --help)"},
      {{"-vx", "a"}, "unknown option -x (see --help)"},
      {{"--verbose", "-xv", "a"}, "unknown option -x (see --help)"},
      {{"--two-pass=1", "a"}, "option --two-pass takes no value"},
      {{"a", "-vp"}, "option -p needs a value"},
      {{"a", "--prof"}, "option --profile needs a value"},
      {{"-j99", "a"}, "invalid -j '99': use a number from 1 to 64, or 0 to let marvoconv choose"},
      {{"--jobs=x", "a"}, "invalid --jobs 'x'"},
      {{"--output=", "a"}, "option --output needs a folder"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Args.front());
    try {
      // The exception is caught by hand because its text is compared; reaching the next line means
      // the arguments were accepted.
      ParseArguments(c.Args);
      ADD_FAILURE() << "accepted";
    } catch (const ECliUsage &e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

TEST(CliArguments, HelpFitsEightyColumns) {
  const std::string help = UsageText();
  size_t start = 0;
  // The length excludes the newline, and start moves past it, or the same newline would be found
  // again.
  for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
}

// A number is used as it stands; other text may be any part of a title, whatever its case or outer
// blanks, but must fit one profile only. "ipod" fits the titles of both 0 and 1, so it is refused.
TEST(ProfileLookup, NumbersAndTitleParts) {
  EXPECT_EQ(ResolveProfile("0"), 0);
  EXPECT_EQ(ResolveProfile("41"), 41);
  EXPECT_EQ(ResolveProfile("mpeg-1"), 37);
  EXPECT_EQ(ResolveProfile("  divx MOVIE "), 18);
  EXPECT_EQ(ResolveProfile("iPod Video H.264 (*.mp4)"), 1);  // blanks inside a title count as one
  for (const char *bad : {"56", "1000", "no such profile", "ipod"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ResolveProfile(bad), ECliUsage);
  }
  // The loop above already proves that this throws; here the message must list the candidates with
  // number and title, so that the user can choose.
  try {
    ResolveProfile("ipod");
  } catch (const ECliUsage &e) {
    EXPECT_NE(std::string(e.what()).find("0 \"iPod Video MPEG-4 (*.mp4)\""), std::string::npos) << e.what();
  }
}

// The line takes its speed and time left from the window's estimate: elapsed running time only.
TRunEstimate After(int64_t elapsedMs, const TFileProgress &progress) {
  TRunEstimate estimate;
  // A single task, begun and updated once, so the speed and time left follow from these arguments
  // alone.
  estimate.BeginTask(0, progress.TotalMs, 0);
  estimate.Update(elapsedMs, progress.CurrentMs, progress.TotalMs);
  return estimate;
}

TEST(ProgressLine, KnownAndUnknownLength) {
  // 15 s of 30 s is 50%; 15 s done in 5 s is 3.0x, and the other 15 s at that speed take 5 s.
  // Sizes are decimal: 1500000 bytes read as 1.5 MB.
  const TFileProgress half{15000, 30000, 1500000};
  EXPECT_EQ(FormatProgressLine("[1/2]", "a.mp4", half, After(5000, half)),
            "[1/2] a.mp4   50%  00:00:15/00:00:30  1.5 MB  3.0x  left 00:00:05");
  // A total of -1 means the length is unknown, so percentage, total and time left disappear, while
  // the speed, 4000 / 2000, remains.
  const TFileProgress unknown{4000, -1, 2048};
  EXPECT_EQ(FormatProgressLine("[1/1]", "b.avi", unknown, After(2000, unknown)), "[1/1] b.avi   00:00:04  2 kB  2.0x");
  // Nothing converted yet: no speed and no estimate to divide by.
  const TFileProgress none{0, 1000, 0};
  EXPECT_EQ(FormatProgressLine("[1/1]", "c.avi", none, After(3000, none)), "[1/1] c.avi    0%  00:00:00/00:00:01  0 B");
  // A time left under a second still reads one: there is work left.
  const TFileProgress almost{29800, 30000, 10};
  // Progress is cut, not rounded: 99.3% shows as 99% and 29.8 s as 00:00:29. The remaining 200 ms
  // at 2.98x take about 67 ms, which is raised to one second.
  EXPECT_EQ(FormatProgressLine("[1/1]", "d.avi", almost, After(10000, almost)),
            "[1/1] d.avi   99%  00:00:29/00:00:30  10 B  3.0x  left 00:00:01");
}

}  // namespace
