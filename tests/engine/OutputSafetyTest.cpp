// What a run leaves on disk: a complete file under its final name, or nothing there at all. Full
// devices, inputs with nothing in them, stops and failures in the middle, and the statistics of a
// second pass.

#include <malloc.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ComponentTestSupport.h"
#include "TranscodeTestSupport.h"

namespace marvo::test {
namespace {

namespace fs = std::filesystem;

// 2 s of 320x240 H.264 with B-frames (x264's default preset, several threads) and AAC.
std::string BFramesClip() {
  return Fixture("safety_bframes.mkv",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                 "-c:v libx264 -c:a aac -ac 2");
}

// The first bytes of that clip: a header that promises streams, and not one packet.
std::string HeaderOnlyClip(const TTempDir &folder) {
  const std::string path = folder.File("header-only.mkv");
  std::ifstream in(BFramesClip(), std::ios::binary);
  std::string head(1500, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  std::ofstream(path, std::ios::binary).write(head.data(), in.gcount());
  return path;
}

std::vector<std::string> FolderEntries(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Files larger than `bytes` cannot be written while it lives: a write past it fails with EFBIG
// ("File too large"), as a full disk fails with ENOSPC, through the same paths of the libraries.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }
  TFileSizeLimit(const TFileSizeLimit &) = delete;
  TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

 private:
  rlimit FOld{};
  void (*FOldHandler)(int) = SIG_DFL;
};

class OutputSafetyTest : public TranscodeTest {
 protected:
  std::string ConvertToMp4() {
    Input(BFramesClip());
    return Output("out.mp4", {{"vcodec", "mpeg4"}, {"acodec", "aac"}});
  }
};

TEST_F(OutputSafetyTest, AFullDeviceFailsTheRunWithItsReasonAndLeavesNoFile) {
  const std::string path = ConvertToMp4();
  ASSERT_EQ(Run(), "");
  const auto fullSize = static_cast<rlim_t>(fs::file_size(path));
  fs::remove(path);

  // Early: while the packets are written. Late: only the index that MP4 writes at the end (and the
  // last buffered bytes) no longer fit, which used to pass for a converted file.
  for (const rlim_t limit : {fullSize / 4, fullSize - 64}) {
    SCOPED_TRACE(limit);
    Restart();
    ConvertToMp4();
    std::string message;
    {
      TFileSizeLimit full(limit);
      message = Run();
    }
    EXPECT_EQ(message, "Could not write '" + path + "': File too large");
    EXPECT_TRUE(FolderEntries(Folder.Path()).empty()) << "neither the output nor its partial file";
  }
}

TEST_F(OutputSafetyTest, AnInputWithoutPictureOrSoundIsAnErrorNotAnEmptyFile) {
  TTempDir sources;
  const std::string source = HeaderOnlyClip(sources);
  Input(source);
  Output("out.mkv", {{"vcodec", "mpeg4"}, {"acodec", "mp2"}});
  EXPECT_EQ(Run(), "Nothing to convert in '" + source + "': it gave no picture and no sound");
  EXPECT_TRUE(FolderEntries(Folder.Path()).empty());
}

TEST_F(OutputSafetyTest, TheOutputTakesItsFinalNameOnlyWhenComplete) {
  fs::path existing = Folder.File("out.mkv");
  std::ofstream(existing) << "the user's older file";
  Input(BFramesClip());
  const std::string path = Output("out.mkv", {{"vcodec", "mpeg4"}, {"acodec", "mp2"}});
  // Opened, not yet run: the final name still holds what it held, the output a hidden name beside.
  const auto entries = FolderEntries(Folder.Path());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].rfind(".out.mkv.", 0), 0u) << entries[0];
  EXPECT_EQ(entries[1], "out.mkv");
  EXPECT_EQ(fs::file_size(existing), 21u);

  ASSERT_EQ(Run(), "");
  EXPECT_EQ(FolderEntries(Folder.Path()), std::vector<std::string>{"out.mkv"});
  const TProbeResult probe = Probe(path);
  ASSERT_TRUE(probe.Ok);
  EXPECT_EQ(Codecs(probe), "mpeg4,mp2");
  EXPECT_NEAR(Seconds(probe.Format), 2.0, 0.1);
}

TEST_F(OutputSafetyTest, LocalNamesThatLookLikeProtocolsAreTheFilesTheyName) {
  // "pipe:" would read standard input, "concat:" would join other files.
  TTempDir sources;
  for (const std::string name : {"pipe:0.mkv", "concat:x.mkv"}) {
    SCOPED_TRACE(name);
    Restart();
    const std::string source = sources.File(name);
    fs::copy_file(BFramesClip(), source, fs::copy_options::overwrite_existing);
    Input(source);
    const std::string path = Output("out-" + name, {{"vcodec", "mpeg4"}, {"acodec", "mp2"}});
    ASSERT_EQ(Run(), "");
    const TProbeResult probe = Probe(path);
    ASSERT_TRUE(probe.Ok);
    EXPECT_NEAR(Seconds(probe.Format), 2.0, 0.1);
  }
}

TEST_F(OutputSafetyTest, MisspeltNamesAndRefusedValuesAreErrorsThatNameThem) {
  const struct {
    const char *Name;
    const char *Value;
    const char *Error;
  } cases[] = {
      {"vcodecc", "libx264", "Unrecognized option 'vcodecc'"},
      {"b", "abc", "Invalid value \"abc\" for option \"b\""},
      {"ab", "lots", "Invalid value \"lots\" for option \"ab\""},
      {"g", "many", "Invalid value \"many\" for option \"g\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      Engine->DispatchOption(c.Name, c.Value);
      ADD_FAILURE() << "accepted";
    } catch (const FFmpegException &e) {
      EXPECT_EQ(std::string(e.what()), c.Error);
    }
  }
  // Private options of a muxer or an encoder still wait for the output that takes them.
  EXPECT_NO_THROW(Engine->DispatchOption("preset", "veryfast"));
  EXPECT_NO_THROW(Engine->DispatchOption("movflags", "+faststart"));
}

TEST_F(OutputSafetyTest, PicturesThatCropsOrPadsWouldOverflowAreRefused) {
  Input(BFramesClip());
  Apply({{"s", "640x480"}, {"padtop", "2000000000"}, {"padbottom", "2000000000"}});
  EXPECT_FALSE(Engine->OpenOutputFile(Folder.File("pads.mkv")));
  EXPECT_EQ(Engine->LastError,
            "new_video_stream fail: The pads (top 2000000000, bottom 2000000000, left 0, right 0) make a picture of "
            "640x4000000480, larger than any encoder takes");

  // The crops fit the size asked for, but not the 320x240 source.
  Restart();
  Input(BFramesClip());
  Output("crops.mkv", {{"s", "640x480"}, {"croptop", "200"}, {"cropbottom", "100"}, {"vcodec", "mpeg4"}});
  EXPECT_EQ(Run(), "The crop (top 200, bottom 100, left 0, right 0) leaves nothing of the 320x240 source picture");
  EXPECT_TRUE(FolderEntries(Folder.Path()).empty());

  // A crop of 0 takes nothing, also from a source without a picture.
  Restart();
  Input(Mp3Audio());
  Apply({{"croptop", "0"}, {"cropleft", "0"}});
  const std::string path = Output("sound.mp4", {});
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(Codecs(Probe(path)), "aac");
}

TEST_F(OutputSafetyTest, TheSecondPassStatisticsAreFreedWhenTheSetupFails) {
  // The first stream's statistics are read, then the second stream's are missing: the run fails
  // with the first one's buffer in its encoder, which has not been opened.
  const std::string log = Folder.File("stats");
  std::ofstream(log + "-0.log") << std::string(8 << 20, 'x');
  const auto used = [] {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
  };
  int64_t before = 0;
  for (int round = 0; round < 6; ++round) {
    if (round == 1) before = used();  // after the first round's one-time allocations
    Restart();
    Input(BFramesClip());
    Output("a.avi", {{"vcodec", "mpeg4"}, {"an", "1"}, {"pass", "2"}, {"passlogfile", log}});
    Output("b.avi", {{"vcodec", "mpeg4"}, {"an", "1"}, {"pass", "2"}, {"passlogfile", log}});
    EXPECT_EQ(Run(), "Cannot read log file " + log + "-1.log for pass-2 encoding");
  }
  EXPECT_LT(used() - before, 16 << 20) << "5 rounds of 8 MB statistics each";
}

// The component: a stop leaves a complete file or none, and never a partial one.
class OutputStopTest : public ComponentTest {};

TEST_F(OutputStopTest, AStoppedTaskLeavesAPlayableFileOrNone) {
  ASSERT_EQ(AddTask(PacedClip(), "out.mkv", true), 0);
  Component->StartTasks(1);
  // Stopped while it writes: the output is still under its hidden name, the final one is free.
  const std::string path = Temp.File("out.mkv");
  bool partialSeen = false;
  // A hang guard of a minute: the hidden file shows up as soon as the task starts writing.
  for (int i = 0; i < 12000 && !partialSeen; ++i) {
    Dispatcher->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const std::string &name : FolderEntries(Temp.Path()))
      partialSeen = partialSeen || name.rfind(".out.mkv.", 0) == 0;
  }
  EXPECT_TRUE(partialSeen);
  EXPECT_FALSE(fs::exists(path));
  Component->StopTasks();
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_FALSE(Notices()[0].Finished);
  EXPECT_FALSE(Notices()[0].Exception) << Notices()[0].Message;
  Component->RemoveAllTasks();

  const auto entries = FolderEntries(Temp.Path());
  for (const std::string &name : entries) EXPECT_NE(name[0], '.') << "a partial file stayed: " << name;
  if (fs::exists(path)) {
    const TProbeResult probe = Probe(path, true);
    ASSERT_TRUE(probe.Ok);
    ASSERT_NE(probe.Stream("video"), nullptr);
    EXPECT_GT(std::atoi(probe.Stream("video")->at("nb_read_frames").c_str()), 0);
  }
}

TEST_F(OutputStopTest, StartingTasksThatRanAlreadyEndsWithTheirNotices) {
  ASSERT_EQ(AddTask(TinyClip(), "a.mkv"), 0);
  ASSERT_EQ(AddTask(TinyClip(), "b.mkv"), 1);
  Component->StartTasks(1);
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(Notices().size(), 3u);
  FNotices.clear();
  for (int parallel : {1, 0}) {
    SCOPED_TRACE(parallel);
    Component->StartTasks(parallel);
    ASSERT_TRUE(RunToEnd()) << "the second start never ended";
    ASSERT_EQ(Notices().size(), 3u);
    EXPECT_EQ(Notices()[2].Index, -1);
    FNotices.clear();
  }
}

}  // namespace
}  // namespace marvo::test
