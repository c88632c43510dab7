// marvoconv as users break it: signals in the middle of a run, a full disk, two runs into one
// folder, large batches under a small descriptor limit, sources without a picture, misspelt engine
// options, names that look like protocols, and two passes over a batch.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MarvoConvRunner.h"
#include "common/Convert.h"
#include "common/Paths.h"

using namespace marvo;
using namespace marvo::test;
namespace fs = std::filesystem;

namespace {

std::string Q(const std::string &text) {
  return ShellQuote(text);
}

// 6 s of 320x240 H.264 with B-frames (x264's default preset) and AAC: read in real time ("re") it
// keeps a run busy long enough to be interrupted.
std::string SlowClip() {
  return Fixture("cli_slow_bframes.mkv",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 "
                 "-c:v libx264 -c:a aac -ac 2");
}

// 1 s and 3 s clips that differ in everything a second pass reads from the first's statistics.
std::string ShortBFrames() {
  return Fixture("cli_short_bframes.mkv",
                 "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                 "-c:v libx264 -c:a aac");
}
std::string LongerBFrames() {
  return Fixture("cli_longer_bframes.mkv",
                 "-f lavfi -i smptebars=size=160x120:rate=25:duration=3 -f lavfi -i sine=duration=3 "
                 "-c:v libx264 -c:a aac");
}

std::string Song() {
  return Fixture("cli_song.mp3", "-f lavfi -i sine=frequency=330:duration=2 -c:a libmp3lame -ar 44100 -ac 2");
}

std::vector<std::string> Entries(const std::string &folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

class MarvoConvSafetyTest : public ::testing::Test {
 protected:
  // The environment and program of TMarvoConv, for commands that run it in the background.
  std::string Program() const {
    return "MARVO_CONFIG_DIR=" + Q(FConv.ConfigDir()) + " HOME=" + Q(FConv.Home()) + " " + Q(MARVOCONV_PATH);
  }
  double Duration(const std::string &path) const { return std::atof(Probe(path).Format.at("duration").c_str()); }
  // Shell text that waits (a minute at most, a hang guard) until an output is open under its partial
  // name.
  std::string WaitForPartial() const {
    return "for i in $(seq 1200); do if [ -n \"$(find " + Q(FOut.Path()) +
           " -name '.*.part')\" ]; then break; fi; sleep 0.05; done";
  }

  TMarvoConv FConv;
  TTempDir FOut;
};

TEST_F(MarvoConvSafetyTest, SignalsStopTheRunAndLeaveNoFileUnderAFinalName) {
  const std::string clip = SlowClip();
  const std::string output = FOut.File("cli_slow_bframes_(new).mkv");
  for (const char *signal : {"HUP", "PIPE", "INT", "TERM", "KILL"}) {
    SCOPED_TRACE(signal);
    // Sent while the output is being written (under its hidden partial name).
    const std::string command = "(" + Program() + " -p raw --ext mkv --engine re=1 -o " + Q(FOut.Path()) + " " +
                                Q(clip) + " >/dev/null 2>&1 </dev/null & pid=$!; " + WaitForPartial() +
                                "; sleep 1; kill -" + signal + " $pid; wait $pid; echo $?)";
    std::string status;
    ASSERT_EQ(RunCommand(command, &status), 0);
    const std::vector<std::string> left = Entries(FOut.Path());
    if (std::string(signal) == "KILL") {
      EXPECT_EQ(status, "137\n");
      // Killed outright nothing can clean up, but only hidden names are left.
      for (const std::string &name : left) EXPECT_EQ(name[0], '.') << name;
      fs::remove_all(FOut.Path());
      fs::create_directory(FOut.Path());
    } else {
      EXPECT_EQ(status, "130\n");
      EXPECT_TRUE(left.empty()) << left.front();
    }
    EXPECT_FALSE(fs::exists(output));
  }
}

// A run killed outright leaves its claim and partial output behind; the next run of the same file
// clears them, takes the first name and leaves nothing hidden.
TEST_F(MarvoConvSafetyTest, TheRunAfterAKilledOneTakesTheFirstName) {
  const std::string clip = SlowClip();
  std::string status;
  ASSERT_EQ(RunCommand("(" + Program() + " -p raw --ext mkv --engine re=1 -o " + Q(FOut.Path()) + " " + Q(clip) +
                           " >/dev/null 2>&1 </dev/null & pid=$!; " + WaitForPartial() +
                           "; sleep 0.5; kill -KILL $pid; wait $pid; echo $?)",
                       &status),
            0);
  EXPECT_EQ(status, "137\n");
  EXPECT_EQ(Entries(FOut.Path()).size(), 2u) << "a claim and a partial output";

  const TConvResult r = FConv.Run("-p raw --ext mkv -o " + Q(FOut.Path()) + " " + Q(clip));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Trim(r.Out), FOut.File("cli_slow_bframes_(new).mkv"));
  EXPECT_EQ(Entries(FOut.Path()), std::vector<std::string>{"cli_slow_bframes_(new).mkv"});
}

// A file that takes the output's name while the output is being written (saved there by hand, or
// by a program that knows nothing of claims) is kept; the output takes the next name and says so.
TEST_F(MarvoConvSafetyTest, AFileWrittenUnderTheFinalNameMeanwhileSurvives) {
  const std::string clip = SlowClip();
  const std::string planned = FOut.File("cli_slow_bframes_(new).mkv");
  const std::string next = FOut.File("cli_slow_bframes_(new_1).mkv");
  std::string printed;
  ASSERT_EQ(RunCommand("(" + Program() + " -p raw --ext mkv --engine re=1 -o " + Q(FOut.Path()) + " " + Q(clip) + " >" +
                           Q(FOut.File(".out")) + " 2>" + Q(FOut.File(".err")) + " </dev/null & pid=$!; " +
                           WaitForPartial() + "; echo 'my own work' > " + Q(planned) + "; wait $pid; echo status=$?)",
                       &printed),
            0);
  EXPECT_EQ(printed, "status=0\n");
  EXPECT_EQ(FileText(planned), "my own work\n");
  EXPECT_EQ(FileText(FOut.File(".out")), next + "\n");
  EXPECT_TRUE(Has(FileText(FOut.File(".err")), planned +
                                                   " was written by someone else meanwhile and is kept; the "
                                                   "output is " +
                                                   next))
      << FileText(FOut.File(".err"));
  EXPECT_NEAR(Duration(next), 6.0, 0.2);
  fs::remove(FOut.File(".out"));
  fs::remove(FOut.File(".err"));
  EXPECT_EQ(Entries(FOut.Path()),
            (std::vector<std::string>{"cli_slow_bframes_(new).mkv", "cli_slow_bframes_(new_1).mkv"}));
}

TEST_F(MarvoConvSafetyTest, ANiceStartIsHonouredByEveryThread) {
  // Started with nice 7, no thread of the run may run at a higher priority (a lower nice value),
  // whatever priority the worker threads are given.
  std::string printed;
  const int status =
      RunCommand("(nice -n 7 env " + Program() + " -p raw --ext mkv --engine re=1 -o " + Q(FOut.Path()) + " " +
                     Q(SlowClip()) + " >/dev/null 2>&1 </dev/null & pid=$!; " + WaitForPartial() +
                     "; sleep 0.5; for t in /proc/$pid/task/*; do cut -d')' -f2 $t/stat | cut -d' ' -f18; done; "
                     "kill -INT $pid; wait $pid)",
                 &printed);
  EXPECT_EQ(status, 130) << printed;
  std::istringstream lines(printed);
  int threads = 0;
  for (std::string line; std::getline(lines, line); ++threads) EXPECT_GE(std::atoi(line.c_str()), 7) << printed;
  EXPECT_GE(threads, 2) << printed;
}

TEST_F(MarvoConvSafetyTest, AFullDiskFailsWithTheSystemsReason) {
  // A file-size limit makes writes fail as a full disk does (the signal it raises is ignored).
  const TConvResult r = FConv.Run("-p 0 -o " + Q(FOut.Path()) + " " + Q(LongerBFrames()));
  ASSERT_EQ(r.Status, 0) << "the plain run must pass first: " << r.Err;
  const std::string converted = Trim(r.Out);
  ASSERT_TRUE(fs::exists(converted)) << r.Out;
  fs::remove(converted);

  std::string err;
  const int status = RunCommand("(trap '' XFSZ; ulimit -f 40; " + Program() + " -p 0 -o " + Q(FOut.Path()) + " " +
                                    Q(LongerBFrames()) + " 2>&1 >/dev/null </dev/null; echo status=$?)",
                                &err);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(Has(err, "Could not write '" + converted + "': File too large")) << err;
  EXPECT_TRUE(Has(err, "status=1")) << err;
  EXPECT_TRUE(Entries(FOut.Path()).empty());
}

// A disk that is full before the run begins: not even the claim of a name fits, and the reason is
// the system's. A small tmpfs in a private mount namespace is the full disk.
TEST_F(MarvoConvSafetyTest, ADiskFullBeforeTheRunSaysSo) {
  std::string probe;
  if (RunCommand("unshare -rm sh -c " + Q("mount -t tmpfs -o size=64k tmpfs " + Q(FOut.Path())) + " 2>&1", &probe) != 0)
    GTEST_SKIP() << "no private mount namespace for a small full disk here: " << probe;
  const std::string script = "mount -t tmpfs -o size=64k tmpfs " + Q(FOut.Path()) +
                             " && dd if=/dev/zero of=" + Q(FOut.File("fill")) + " bs=4k 2>/dev/null; " + Program() +
                             " -p raw --ext mkv -o " + Q(FOut.Path()) + " " + Q(ShortBFrames()) +
                             " 2>&1 >/dev/null </dev/null; echo status=$?; ls -A " + Q(FOut.Path());
  std::string printed;
  ASSERT_EQ(RunCommand("unshare -rm sh -c " + Q(script), &printed), 0);
  EXPECT_TRUE(Has(printed, "no output name can be claimed in " + FOut.Path() + "/: No space left on device"))
      << printed;
  EXPECT_TRUE(Has(printed, "status=1\nfill\n")) << printed;
}

// A settings file that is no settings file is kept beside the new one and the run goes on with the
// defaults, saying so.
TEST_F(MarvoConvSafetyTest, ADamagedSettingsFileIsKeptAndTheDefaultsAreUsed) {
  const std::string settings = FConv.SettingsFile();
  fs::create_directories(fs::path(settings).parent_path());
  const std::string binary("[settings]\nOutPutFormat=3\n\0\x01\x02garbage", 34);
  std::ofstream(settings, std::ios::binary) << binary;
  const TConvResult r = FConv.Run("-p raw --ext mkv -o " + Q(FOut.Path()) + " " + Q(ShortBFrames()));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(Has(r.Err, "marvoconv: warning: the settings file " + settings +
                             " is damaged (it holds binary data); "
                             "it is kept as " +
                             settings + ".damaged and the default settings are used\n"))
      << r.Err;
  EXPECT_EQ(FileText(settings + ".damaged"), binary);
  EXPECT_EQ(Trim(r.Out), FOut.File("cli_short_bframes_(new).mkv"));
}

TEST_F(MarvoConvSafetyTest, TwoRunsIntoOneFolderNeverWriteTheSameFile) {
  const std::string clip = ShortBFrames();
  const std::string run = Program() + " -p raw --ext mkv -o " + Q(FOut.Path()) + " " + Q(clip) + " 2>/dev/null";
  std::string printed;
  ASSERT_EQ(RunCommand("(" + run + " & " + run + " & wait)", &printed), 0);
  const std::vector<std::string> files = Entries(FOut.Path());
  ASSERT_EQ(files, (std::vector<std::string>{"cli_short_bframes_(new).mkv", "cli_short_bframes_(new_1).mkv"}))
      << printed;
  for (const std::string &name : files) EXPECT_NEAR(Duration(FOut.File(name)), 1.0, 0.2) << name;
}

TEST_F(MarvoConvSafetyTest, ABatchLargerThanTheDescriptorLimitConvertsEveryFile) {
  TTempDir sources;
  const std::string clip =
      Fixture("cli_tiny_bframes.mkv", "-f lavfi -i testsrc2=size=64x48:rate=10:duration=0.5 -c:v libx264");
  std::string names;
  constexpr int Count = 40;
  for (int i = 0; i < Count; ++i) {
    const std::string name = sources.File("f" + std::to_string(i) + ".mkv");
    fs::copy_file(clip, name);
    names += " " + Q(name);
  }
  std::string printed;
  const int status = RunCommand("(ulimit -n 40; " + Program() + " -p raw --ext mkv --engine vcodec=mpeg4 -o " +
                                    Q(FOut.Path()) + names + " 2>&1 </dev/null; echo status=$?)",
                                &printed);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(Has(printed, "status=0")) << printed;
  EXPECT_EQ(static_cast<int>(Entries(FOut.Path()).size()), Count) << printed;
}

TEST_F(MarvoConvSafetyTest, ASourceWithoutPictureMakesSoundInTheProfilesContainer) {
  // Profile 0 is "iPod Video MPEG-4 (*.mp4)"; without -p the default, "MP4 H.264 Same Size as Source
  // (*.mp4)", is used.
  for (const std::string profile : {"-p 0 ", ""}) {
    SCOPED_TRACE(profile);
    const TConvResult r = FConv.Run(profile + "-o " + Q(FOut.Path()) + " " + Q(Song()));
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string output = Trim(r.Out);
    EXPECT_EQ(ExtractFileExt(output), ".mp4");
    const TProbeResult probe = Probe(output);
    EXPECT_EQ(probe.CountStreams("video"), 0);
    EXPECT_EQ(probe.CountStreams("audio"), 1);
    EXPECT_NEAR(Duration(output), 2.0, 0.1);
  }
}

TEST_F(MarvoConvSafetyTest, BadInputsAndOptionsAreErrorsThatNameThem) {
  TTempDir sources;
  const std::string headerOnly = sources.File("empty.mkv");
  {
    std::ifstream in(ShortBFrames(), std::ios::binary);
    std::string head(1500, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(headerOnly, std::ios::binary).write(head.data(), in.gcount());
  }
  const struct {
    std::string Args;
    std::string Error;
  } cases[] = {
      {"-p raw --ext mkv " + Q(headerOnly),
       "Nothing to convert in '" + headerOnly + "': it gave no picture and no sound"},
      {"-p raw --ext mkv --engine vcodecc=libx264 " + Q(ShortBFrames()), "Unrecognized option 'vcodecc'"},
      {"-p raw --ext mkv --engine b=abc " + Q(ShortBFrames()), "Invalid value \"abc\" for option \"b\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Args);
    const TConvResult r = FConv.Run("-o " + Q(FOut.Path()) + " " + c.Args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(Has(r.Err, c.Error)) << r.Err;
    EXPECT_TRUE(Entries(FOut.Path()).empty());
  }

  // A local file whose name reads like a protocol ("pipe:" would read standard input).
  const std::string piped = sources.File("pipe:0.mkv");
  fs::copy_file(ShortBFrames(), piped);
  const TConvResult r = FConv.Run("-p raw --ext mkv -o " + Q(FOut.Path()) + " " + Q(piped));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Trim(r.Out), FOut.File("pipe:0_(new).mkv"));
  EXPECT_NEAR(Duration(Trim(r.Out)), 1.0, 0.2);
}

TEST_F(MarvoConvSafetyTest, EachFileOfATwoPassBatchHasItsOwnStatistics) {
  TTempDir scratch;
  std::string printed;
  const int status =
      RunCommand("(cd " + Q(scratch.Path()) + " && TMPDIR=" + Q(scratch.Path()) + " " + Program() +
                     " -p raw --ext avi --two-pass --engine vcodec=mpeg4 --engine b=300k -o " + Q(FOut.Path()) + " " +
                     Q(ShortBFrames()) + " " + Q(LongerBFrames()) + " 2>&1 </dev/null; echo status=$?)",
                 &printed);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(Has(printed, "status=0")) << printed;
  EXPECT_NEAR(Duration(FOut.File("cli_short_bframes_(new).avi")), 1.0, 0.2);
  EXPECT_NEAR(Duration(FOut.File("cli_longer_bframes_(new).avi")), 3.0, 0.2);
  EXPECT_EQ(Entries(FOut.Path()).size(), 2u) << "no first-pass output beside the results";
  // Neither the current folder nor the temporary folder keeps statistics.
  EXPECT_TRUE(Entries(scratch.Path()).empty());
}

}  // namespace
