// marvoconv --watch with real files arriving in a real folder and real conversions.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "MarvoConvRunner.h"
#include "cli/CliArguments.h"
#include "support/TestSupport.h"

// Starts the converter in watch mode as a child process, puts files into a temporary folder and
// judges the run by its output, its exit status and the files left behind. TWatchProcess sends the
// child's two output streams to files, which the tests poll through WaitFor until an expected line
// appears. A test that starts a watch stops it before checking final counts, because only then can
// no more lines come. Two tests start a second watch on the same folder and configuration to see
// what is remembered between runs. The last two tests check command lines and option parsing
// without leaving a watch running.
extern char **environ;

namespace marvo::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so polling it is harmless before anything has
// been written.
std::string ReadText(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Empty text gives no lines, and a last line without its newline still counts: "a\nb" gives two.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
int Count(const std::string &text, const std::string &part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Counts a line once even when it holds the text several times, as a message may that names a file
// twice.
int CountLines(const std::string &text, const std::string &part) {
  int count = 0;
  for (const std::string &line : Lines(text)) count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

// Polls every 50 ms and tests the condition before the deadline, so it is tried at least once. The
// steady clock keeps the limit right when the system time is changed.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = 90000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A marvoconv --watch running in the background, its output in files, stopped with a signal.
class TWatchProcess {
 public:
  // The number goes up in the first initialiser and is reused in the second, so the first process
  // writes watch-out-1 and watch-err-1.
  TWatchProcess(const TMarvoConv &conv, const std::string &folder, const std::vector<std::string> &args)
      : FOutFile(conv.Home() + "/watch-out-" + std::to_string(++Runs)),
        FErrFile(conv.Home() + "/watch-err-" + std::to_string(Runs)) {
    std::vector<std::string> argv{MARVOCONV_PATH, "--watch", folder};
    argv.insert(argv.end(), args.begin(), args.end());
    // The two variables set here are left out of the inherited environment, so neither appears
    // twice. Matching with the "=" keeps other variables whose names merely begin with HOME.
    std::vector<std::string> env{"MARVO_CONFIG_DIR=" + conv.ConfigDir(), "HOME=" + conv.Home()};
    for (char **e = environ; *e; ++e)
      if (std::string(*e).rfind("HOME=", 0) != 0 && std::string(*e).rfind("MARVO_CONFIG_DIR=", 0) != 0)
        env.push_back(*e);
    // These pointers lead into the strings of argv and env, so they are taken after both vectors
    // have their final size: growing a vector can move its strings. Both arrays must end in a null
    // pointer.
    std::vector<char *> argp, envp;
    for (std::string &a : argv) argp.push_back(a.data());
    for (std::string &e : env) envp.push_back(e.data());
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets no input, and its output goes to files, so it cannot block on a full pipe
    // that nobody reads.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, FOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, FErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // After a failed spawn the process id is unspecified; -1 is what Started and the destructor
    // test for.
    if (posix_spawn(&FPid, MARVOCONV_PATH, &actions, nullptr, argp.data(), envp.data()) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Covers a test that returns early from a failed ASSERT: the child is killed and reaped before
  // the fixture's folders are destroyed.
  ~TWatchProcess() {
    if (FPid > 0) Stop(SIGKILL);
  }
  bool Started() const { return FPid > 0; }
  std::string Out() const { return ReadText(FOutFile); }
  std::string Err() const { return ReadText(FErrFile); }
  bool Watching() const { return Err().find("watching") != std::string::npos; }
  // The exit status, or -1 when it did not end within a minute.
  int Stop(int signal = SIGTERM) {
    // Needs a running child: with an id of -1, kill would signal every process the user may
    // signal.
    kill(FPid, signal);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs and its id once it has ended,
    // which also fills in the status.
    const bool ended = WaitFor([&] { return waitpid(FPid, &status, WNOHANG) == FPid; }, 60000);
    // The second waitpid blocks until the killed child is reaped; `ended` stays false, so the
    // result is -1.
    if (!ended) kill(FPid, SIGKILL), waitpid(FPid, &status, 0);
    // The system may give a reaped id to another process, so the destructor must not signal it
    // again.
    FPid = -1;
    // Death by a signal also gives -1, so a 0 shows that the process caught the signal and exited
    // by itself.
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  static inline int Runs = 0;
  // Must stay declared before FErrFile: members are initialised in this order, and the shared run
  // number depends on it.
  std::string FOutFile;
  std::string FErrFile;
  pid_t FPid = -1;
};

// Copies `from` into `to` in `pieces` parts with a pause after each, as a slow download does.
void WriteSlowly(const std::string &from, const std::string &to, int pieces, int pauseMs) {
  const std::string data = ReadText(from);
  std::ofstream out(to, std::ios::binary);
  // The added 1 keeps the step above zero and the number of parts within `pieces`: 10 bytes in 5
  // parts gives steps of 3, written as 3, 3, 3 and 1. `pieces` must not be zero.
  const size_t step = data.size() / static_cast<size_t>(pieces) + 1;
  for (size_t at = 0; at < data.size(); at += step) {
    out.write(data.data() + at, static_cast<std::streamsize>(std::min(step, data.size() - at)));
    // Without the flush, the data could wait in the stream's buffer and the file would not grow
    // between the pauses.
    out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
}

double Duration(const std::string &path) {
  const TProbeResult probe = Probe(path);
  return probe.Ok && probe.Format.count("duration") ? std::stod(probe.Format.at("duration")) : -1;
}

// Lists hidden entries directly in the folder, apart from .marvowatch and lock files, which may
// stay after a run. The folder must exist, or the iterator throws.
std::vector<std::string> HiddenLeftovers(const std::string &folder) {
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name[0] == '.' && name != ".marvowatch" && name.find(".lock") == std::string::npos) left.push_back(name);
  }
  return left;
}

// GoogleTest builds a new fixture for each test, so no configuration or folder carries over from
// one test to another; within a test, successive watches share both.
class WatchFolderTest : public ::testing::Test {
 protected:
  TMarvoConv FConv;
  TTempDir FRoot;
  std::string Watched() const { return FRoot.File("incoming"); }
  // The outputs go into a folder inside the watched one: the watch must not take them for arrivals.
  std::string Output() const { return FRoot.File("incoming/converted"); }
  void SetUp() override { fs::create_directories(Watched()); }
};

TEST_F(WatchFolderTest, ArrivalsAreConvertedOnceCompleteAndOnceOnly) {
  const std::string clip = TestClip();
  const std::string phone = PortraitClip(90);
  ASSERT_FALSE(clip.empty());
  ASSERT_FALSE(phone.empty());
  // Notices only: the rescan is far off, so every arrival below is found through the kernel's notices.
  const std::vector<std::string> args{"--recursive", "--settle", "2",  "--rescan", "600",
                                      "-p",          "mpeg-1",   "-o", Output()};
  {
    TWatchProcess watch(FConv, Watched(), args);
    ASSERT_TRUE(watch.Started());
    // Files added before this message could be found by the first look at the folder, which would
    // not test the notices.
    ASSERT_TRUE(WaitFor([&] { return watch.Watching(); })) << watch.Err();
    // Moved in from elsewhere on the same file system, and copied into a subfolder.
    fs::copy_file(phone, FRoot.File("phone.mp4"));
    // The rename makes the file appear whole in one step, unlike the copies below.
    fs::rename(FRoot.File("phone.mp4"), Watched() + "/phone.mp4");
    // The subfolder is made while the watch runs and filled at once, so the file may be there
    // before the new folder is noticed.
    fs::create_directories(Watched() + "/holiday");
    fs::copy_file(clip, Watched() + "/holiday/take.mkv");
    // Written in pieces with pauses shorter than the settle time: a Matroska file cut short still
    // opens as media, so only waiting for the end gives the whole clip.
    WriteSlowly(clip, Watched() + "/slow.mkv", 5, 300);
    // At least three, so that a surplus output ends the wait and is caught by the exact count
    // below.
    ASSERT_TRUE(WaitFor([&] { return Lines(watch.Out()).size() >= 3; })) << watch.Err();
    // Nothing more comes: not the outputs in the watched tree, not the state file.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // The pause before this outlasts the 2 s settle time, so a file wrongly taken for an arrival
    // would have begun converting.
    EXPECT_EQ(watch.Stop(SIGINT), 0) << watch.Err();
    const std::vector<std::string> outputs = Lines(watch.Out());
    ASSERT_EQ(outputs.size(), 3u) << watch.Out() << watch.Err();
    for (const std::string &output : outputs) {
      EXPECT_EQ(fs::path(output).parent_path(), fs::path(Output())) << output;
      const bool portrait = output.find("phone") != std::string::npos;
      EXPECT_NEAR(Duration(output), Duration(portrait ? phone : clip), 0.25) << output;
      EXPECT_EQ(Probe(output).Stream("video")->at("codec_name"), "mpeg1video");
    }
    EXPECT_EQ(Count(watch.Err(), "converting "), 3) << watch.Err();
    EXPECT_TRUE(fs::exists(Watched() + "/phone.mp4"));  // the originals stay without a done folder
    EXPECT_TRUE(HiddenLeftovers(Output()).empty());
  }

  // A restart converts nothing twice; a file changed since is converted again; the done folder
  // takes the originals; a damaged file is reported once, however often the folder is looked at.
  {
    std::vector<std::string> again = args;
    // Index 4 is the value after --rescan; an option inserted earlier in args would shift it.
    again[4] = "0.2";  // a look every 0.2 s
    again.insert(again.end(), {"--done-folder", FRoot.File("done")});
    TWatchProcess watch(FConv, Watched(), again);
    ASSERT_TRUE(WaitFor([&] { return watch.Watching(); })) << watch.Err();
    // Ten looks at the folder: a file converted again would have started by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(watch.Out(), "");
    {
      // The inner block closes the file before the test goes on. The bytes come from a fixed
      // formula, so each run has the same damage; the largest product, 19999 * 7919, fits an int.
      std::ofstream damaged(Watched() + "/damaged.mp4", std::ios::binary);
      for (int i = 0; i < 20000; ++i) damaged.put(static_cast<char>(i * 7919 % 251));
    }
    // copy_file throws when the target exists, so the old file goes first.
    fs::remove(Watched() + "/phone.mp4");
    fs::copy_file(clip, Watched() + "/phone.mp4");  // another file under a known name
    ASSERT_TRUE(WaitFor([&] { return Lines(watch.Out()).size() >= 1 && Count(watch.Err(), "damaged.mp4") >= 1; }))
        << watch.Err();
    // Fifteen more looks at the folder, each of which would report the damaged file again.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(watch.Stop(SIGTERM), 0) << watch.Err();
    EXPECT_EQ(Lines(watch.Out()).size(), 1u) << watch.Out();
    EXPECT_EQ(CountLines(watch.Err(), "damaged.mp4"), 1) << watch.Err();
    // Only phone.mp4: the damaged file does not even open as media.
    EXPECT_EQ(Count(watch.Err(), "converting "), 1) << watch.Err();
    EXPECT_FALSE(fs::exists(Watched() + "/phone.mp4"));
    EXPECT_TRUE(fs::exists(FRoot.File("done/phone.mp4")));
    EXPECT_TRUE(fs::exists(Watched() + "/damaged.mp4"));  // a failure stays where it is
    // The first watch converted this one without a done folder, and the second leaves it alone.
    EXPECT_TRUE(fs::exists(Watched() + "/slow.mkv"));
  }
}

TEST_F(WatchFolderTest, AStopCutsTheRunningConversionAndTheNextWatchDoesItAgain) {
  // A clip long enough to be stopped while it converts; "re=1" reads it at its own speed.
  const std::string clip = Fixture("watch_long.mkv",
                                   "-f lavfi -i testsrc2=size=320x240:rate=25:duration=8 -f lavfi -i "
                                   "sine=frequency=440:duration=8 -c:v libx264 -c:a aac -ac 2");
  // Placed before the watch starts, so this also covers files already in the folder.
  fs::copy_file(clip, Watched() + "/long.mkv");
  const std::vector<std::string> cheap{"--settle",     "0",        "-p",         "raw", "--engine",
                                       "vcodec=mpeg4", "--engine", "acodec=mp2", "-o",  Output()};
  std::vector<std::string> slow = cheap;
  slow.insert(slow.end(), {"--engine", "re=1"});
  {
    TWatchProcess watch(FConv, Watched(), slow);
    // Waits for the conversion rather than for "watching", since the stop has to fall inside it.
    // At its own speed the 8 s clip is far from done one second later.
    ASSERT_TRUE(WaitFor([&] { return Count(watch.Err(), "converting ") == 1; })) << watch.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(watch.Stop(SIGTERM), 0) << watch.Err();
    EXPECT_EQ(watch.Out(), "");
    EXPECT_TRUE(HiddenLeftovers(Output()).empty());
    // A visible name here would be a cut-off output that looks finished.
    for (const auto &entry : fs::directory_iterator(Output()))
      EXPECT_EQ(entry.path().filename().string()[0], '.') << entry.path();
  }
  // The source has not changed, so it is converted again because the first attempt never finished.
  // Without "re=1" this goes at full speed.
  TWatchProcess watch(FConv, Watched(), cheap);
  ASSERT_TRUE(WaitFor([&] { return Lines(watch.Out()).size() == 1; })) << watch.Err();
  EXPECT_EQ(watch.Stop(), 0);
  // The full 8 s show that the conversion began anew instead of continuing where it was cut.
  EXPECT_NEAR(Duration(Lines(watch.Out()).front()), 8.0, 0.25);
}

TEST_F(WatchFolderTest, OutputsWrittenIntoTheWatchedFolderItselfAreNeverTakenForArrivals) {
  // Source and output share one folder, and a look every 0.2 s meets the output again and again;
  // taking it for an arrival would produce another output each time.
  TWatchProcess watch(FConv, Watched(),
                      {"--settle", "0.3", "--rescan", "0.2", "-p", "raw", "--engine", "vcodec=mpeg4", "--engine",
                       "acodec=mp2", "-o", Watched()});
  ASSERT_TRUE(WaitFor([&] { return watch.Watching(); })) << watch.Err();
  fs::copy_file(TestClip(), Watched() + "/clip.mkv");
  ASSERT_TRUE(WaitFor([&] { return Lines(watch.Out()).size() == 1; })) << watch.Err();
  // Ten looks at the folder: the output taken for an arrival would be converting by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_EQ(watch.Stop(SIGINT), 0);
  // The source already holds the name clip.mkv, so the output gets a name of its own beside it.
  EXPECT_EQ(Lines(watch.Out()), std::vector<std::string>{Watched() + "/clip_(new).mkv"}) << watch.Err();
  EXPECT_EQ(Count(watch.Err(), "converting "), 1) << watch.Err();
}

// The watch's flags for cheap conversions that the kernel's notices alone must bring about: the
// rescan is far off.
std::vector<std::string> NoticesOnly(const std::string &output) {
  return {"--settle", "0.3",          "--rescan", "600",        "-p", "raw",
          "--engine", "vcodec=mpeg4", "--engine", "acodec=mp2", "-o", output};
}

TEST_F(WatchFolderTest, AnOutputFolderRemovedWhileWatchingIsMadeAgainAndNothingIsHeldAgainstTheFile) {
  const std::string output = FRoot.File("out");
  TWatchProcess watch(FConv, Watched(), NoticesOnly(output));
  ASSERT_TRUE(WaitFor([&] { return watch.Watching(); })) << watch.Err();
  fs::copy_file(TestClip(), Watched() + "/first.mkv");
  ASSERT_TRUE(WaitFor([&] { return Lines(watch.Out()).size() == 1; })) << watch.Err();
  fs::remove_all(output);
  fs::copy_file(TestClip(), Watched() + "/second.mkv");
  ASSERT_TRUE(WaitFor([&] { return Lines(watch.Out()).size() == 2; }, 60000)) << watch.Err();
  EXPECT_EQ(watch.Stop(), 0);
  EXPECT_EQ(Lines(watch.Out()).back(), output + "/second_(new).mkv") << watch.Err();
  EXPECT_NEAR(Duration(output + "/second_(new).mkv"), Duration(TestClip()), 0.25);
  // The new state file knows both files, and neither as failed: a restart converts nothing again.
  const std::string state = ReadText(output + "/.marvowatch");
  EXPECT_EQ(CountLines(state, "done\t"), 2) << state;
  EXPECT_EQ(Count(state, "failed"), 0) << state;
}

TEST_F(WatchFolderTest, AWatchedFolderMadeAgainWithItsOutputFolderInsideIsWatchedThroughNoticesAgain) {
  TWatchProcess watch(FConv, Watched(), NoticesOnly(Output()));
  ASSERT_TRUE(WaitFor([&] { return watch.Watching(); })) << watch.Err();
  fs::remove_all(Watched());
  ASSERT_TRUE(WaitFor([&] { return watch.Err().find("cannot read the folder") != std::string::npos; })) << watch.Err();
  fs::create_directories(Watched());
  // Found by the look for the folder's return, which also asks for the new folder's notices ...
  fs::copy_file(TestClip(), Watched() + "/back.mkv");
  ASSERT_TRUE(WaitFor([&] { return Lines(watch.Out()).size() == 1; }, 60000)) << watch.Err();
  // ... through which alone the next arrival is found.
  fs::copy_file(TestClip(), Watched() + "/later.mkv");
  ASSERT_TRUE(WaitFor([&] { return Lines(watch.Out()).size() == 2; }, 60000)) << watch.Err();
  EXPECT_EQ(watch.Stop(), 0);
  EXPECT_EQ(Lines(watch.Out()),
            (std::vector<std::string>{Output() + "/back_(new).mkv", Output() + "/later_(new).mkv"}));
  EXPECT_EQ(Count(ReadText(Output() + "/.marvowatch"), "failed"), 0);
}

TEST_F(WatchFolderTest, AnOutputFolderAboveTheWatchedOneShutsOutNoSubfolder) {
  // Outputs into the parent of the watched folder, subfolders watched too.
  std::vector<std::string> args = NoticesOnly(FRoot.Path());
  args.push_back("--recursive");
  TWatchProcess watch(FConv, Watched(), args);
  ASSERT_TRUE(WaitFor([&] { return watch.Watching(); })) << watch.Err();
  fs::create_directories(Watched() + "/holiday");
  fs::copy_file(TestClip(), Watched() + "/holiday/take.mkv");
  ASSERT_TRUE(WaitFor([&] { return Lines(watch.Out()).size() == 1; }, 60000)) << watch.Err();
  EXPECT_EQ(watch.Stop(), 0);
  EXPECT_EQ(Lines(watch.Out()), std::vector<std::string>{FRoot.File("take_(new).mkv")});
}

// A small file system of its own in `folder`, for as long as the object lives. Only where the test
// may mount one (as root with the right to mount, as in a container made for tests).
class TSmallFileSystem {
 public:
  TSmallFileSystem(const std::string &folder, const std::string &size) : FFolder(folder) {
    fs::create_directories(folder);
    FMounted =
        geteuid() == 0 &&
        std::system(
            ("mount -t tmpfs -o size=" + size + " marvo-test " + ShellQuote(folder) + " 2>/dev/null").c_str()) == 0;
  }
  ~TSmallFileSystem() {
    // A folder left mounted is only a leftover of a test run; nothing more can be done about it here.
    if (FMounted) [[maybe_unused]]
      const int status = std::system(("umount -l " + ShellQuote(FFolder)).c_str());
  }
  bool Mounted() const { return FMounted; }
  bool Remount(const std::string &how) {
    return std::system(("mount -o remount," + how + " " + ShellQuote(FFolder)).c_str()) == 0;
  }

 private:
  std::string FFolder;
  bool FMounted = false;
};

TEST_F(WatchFolderTest, AFullOrReadOnlyOutputFolderHoldsNothingAgainstTheFileAndItIsConvertedOnceThereIsRoom) {
  const std::string output = FRoot.File("small");
  TSmallFileSystem small(output, "4m");
  if (!small.Mounted())
    GTEST_SKIP() << "a small file system cannot be mounted here (needs root and the right to mount)";
  {
    // Filled up to a few bytes.
    std::ofstream filler(output + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  TWatchProcess watch(FConv, Watched(), NoticesOnly(output));
  ASSERT_TRUE(WaitFor([&] { return watch.Watching(); })) << watch.Err();
  fs::copy_file(TestClip(), Watched() + "/clip.mkv");
  ASSERT_TRUE(WaitFor([&] { return Count(watch.Err(), "clip.mkv: ") >= 1; })) << watch.Err();
  EXPECT_NE(watch.Err().find("trying again"), std::string::npos) << watch.Err();
  fs::remove(output + "/filler");
  ASSERT_TRUE(WaitFor([&] { return Lines(watch.Out()).size() == 1; }, 60000)) << watch.Err();

  // Read-only: the same.
  ASSERT_TRUE(small.Remount("ro"));
  fs::copy_file(TestClip(), Watched() + "/second.mkv");
  ASSERT_TRUE(WaitFor([&] { return Count(watch.Err(), "second.mkv: ") >= 1; })) << watch.Err();
  ASSERT_TRUE(small.Remount("rw"));
  ASSERT_TRUE(WaitFor([&] { return Lines(watch.Out()).size() == 2; }, 60000)) << watch.Err();
  EXPECT_EQ(watch.Stop(), 0);
  EXPECT_EQ(Lines(watch.Out()), (std::vector<std::string>{output + "/clip_(new).mkv", output + "/second_(new).mkv"}));
  EXPECT_NEAR(Duration(output + "/clip_(new).mkv"), Duration(TestClip()), 0.25);
  const std::string state = ReadText(output + "/.marvowatch");
  EXPECT_EQ(CountLines(state, "done\t"), 2) << state << watch.Err();
  EXPECT_EQ(Count(state, "failed"), 0) << state;
  EXPECT_EQ(Count(watch.Err(), "marvoconv: " + Watched() + "/clip.mkv: "), 0) << watch.Err();  // no failure line
}

TEST_F(WatchFolderTest, BadWatchCommandLinesAreRefused) {
  // Status 2 stands for options that are malformed or do not belong together, status 1 for a
  // well-formed line whose folders cannot be used.
  const struct {
    std::string Args;
    int Status;
    std::string Says;
  } cases[] = {
      {"--watch " + ShellQuote(FRoot.File("missing")) + " -o " + ShellQuote(Output()), 1, "cannot read the folder"},
      {"--recursive " + ShellQuote(TestClip()), 2, "belong to --watch"},
      {"--watch " + ShellQuote(Watched()) + " " + ShellQuote(TestClip()), 2, "name no files"},
      {"--watch " + ShellQuote(Watched()) + " --settle soon", 2, "invalid --settle"},
      {"--watch " + ShellQuote(Watched()) + " --done-folder " + ShellQuote(Watched()) + " -o " + ShellQuote(Output()),
       1, "must not be the watched folder"},
  };
  for (const auto &c : cases) {
    const TConvResult r = FConv.Run(c.Args);
    EXPECT_EQ(r.Status, c.Status) << c.Args << "\n" << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
  }
}

TEST(WatchArguments, TheWatchOptionsMakeAWatchRun) {
  // Covers both ways of giving a value, "--done-folder=done" and "--settle 0.5". Times are given
  // in seconds and kept in milliseconds, so 0.5 becomes 500.
  const cli::TCliOptions options = cli::ParseArguments(
      {"--watch", "in", "--recursive", "--done-folder=done", "--settle", "0.5", "--rescan", "2", "-p", "3"});
  EXPECT_EQ(options.Action, cli::TCliAction::Watch);
  EXPECT_EQ(options.Watch.Folder, "in");
  EXPECT_TRUE(options.Watch.Recursive);
  EXPECT_EQ(options.Watch.DoneFolder, "done");
  EXPECT_EQ(options.Watch.SettleMs, 500);
  EXPECT_EQ(options.Watch.RescanMs, 2000);
  EXPECT_EQ(options.Profile, "3");
  const cli::TCliOptions defaults = cli::ParseArguments({"--watch", "in"});
  EXPECT_EQ(defaults.Watch.SettleMs, 5000);
  EXPECT_EQ(defaults.Watch.RescanMs, 30000);
  EXPECT_FALSE(defaults.Watch.Recursive);
  // Zero is allowed for the settle time, meaning no wait, but refused for the rescan interval
  // below.
  EXPECT_EQ(cli::ParseArguments({"--watch", "in", "--settle", "0"}).Watch.SettleMs, 0);
  for (const std::vector<std::string> &bad : std::vector<std::vector<std::string>>{{"--watch", "in", "--rescan", "0"},
                                                                                   {"--watch", "in", "--settle", "-1"},
                                                                                   {"--watch", "in", "--settle", "1e9"},
                                                                                   {"--watch", ""},
                                                                                   {"--done-folder", "d", "a.mkv"},
                                                                                   {"--watch", "in", "a.mkv"}})
    EXPECT_THROW(cli::ParseArguments(bad), cli::ECliUsage) << bad.back();
}

}  // namespace
}  // namespace marvo::test
