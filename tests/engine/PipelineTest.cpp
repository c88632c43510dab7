// Decoding, the picture work and encoding on threads of their own: the outputs are those of a run on
// one thread (streams, packets, pictures, sound, alignment), only runs that encode pictures get the
// threads, and pausing, resuming and stopping while either side is the busy one never hang.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "MediaEvents.h"
#include "TranscodeTestSupport.h"
#include "engine/FFmpegTask.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;

constexpr double OneFrame = 0.045;

// Every packet of the file in order: stream, pts, dts, size.
std::string PacketList(const std::string &path) {
  std::string packets;
  RunCommand("ffprobe -v error -show_entries packet=stream_index,pts,dts,size -of csv=p=0 " + ShellQuote(path),
             &packets);
  return packets;
}

struct TJob {
  const char *Name;
  const char *Source;  // "short" (4 s) or "long" (20 s) flash-and-beep clip
  TOptionList InputOptions;
  TOptionList OutputOptions;
  const char *File;
  bool Deterministic;  // the encoders give the same bytes for the same pictures
};

const TJob Jobs[] = {
    // The deinterlaced picture lies in the engine's hook buffer, which the next picture reuses.
    {"mpeg4 + mp3 AVI, deinterlaced, many decoder threads",
     "short",
     {{"threads", "8"}},
     {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"deinterlace", "1"}},
     "out.avi",
     true},
    {"mpeg4 + pcm Matroska, trimmed",
     "long",
     {{"ss", "6"}},
     {{"vcodec", "mpeg4"}, {"acodec", "pcm_s16le"}, {"t", "3"}},
     "out.mkv",
     true},
    {"mpeg1 + mp2 program stream, padded",
     "short",
     {},
     {{"vcodec", "mpeg1video"}, {"acodec", "mp2"}, {"s", "352x200"}, {"padtop", "20"}, {"padbottom", "20"}},
     "out.mpg",
     true},
    {"H.264 + AAC MP4", "short", {}, {{"vcodec", "libx264"}, {"acodec", "aac"}}, "out.mp4", false},
};

class PipelineOutputTest : public TranscodeTest {
 protected:
  std::string Convert(const TJob &job, bool pipelined, const std::string &name) {
    Restart();
    Engine->Pipelined = pipelined;
    Input(job.Source == std::string("long") ? FlashBeepClip("mkv", 20) : FlashBeepClip("mkv", 4), job.InputOptions);
    const std::string path = Output(name + job.File, job.OutputOptions);
    const std::string failure = Run();
    EXPECT_EQ(failure, "");
    return path;
  }
};

TEST_F(PipelineOutputTest, GivesTheOutputsOfARunOnOneThread) {
  for (const TJob &job : Jobs) {
    SCOPED_TRACE(job.Name);
    const std::string single = Convert(job, false, "single_");
    const std::string pipelined = Convert(job, true, "pipelined_");

    const TProbeResult a = Probe(single, true);
    const TProbeResult b = Probe(pipelined, true);
    ASSERT_TRUE(a.Ok && b.Ok);
    EXPECT_EQ(Codecs(a), Codecs(b));
    ASSERT_EQ(a.Streams.size(), b.Streams.size());
    for (size_t i = 0; i < a.Streams.size(); ++i) {
      EXPECT_EQ(a.Streams[i].at("nb_read_frames"), b.Streams[i].at("nb_read_frames")) << "stream " << i;
    }
    EXPECT_NEAR(Seconds(a.Format), Seconds(b.Format), 0.001);

    const TMediaEvents one = FindMediaEvents(single);
    const TMediaEvents two = FindMediaEvents(pipelined);
    ASSERT_TRUE(one.Ok && two.Ok) << one.Error << two.Error;
    EXPECT_EQ(one.Pictures, two.Pictures);
    EXPECT_EQ(one.Samples, two.Samples);
    EXPECT_EQ(one.Flashes.size(), two.Flashes.size());
    EXPECT_GE(WorstFlashBeepDistance(two), 0);
    EXPECT_LE(WorstFlashBeepDistance(two), OneFrame);
    EXPECT_NEAR(one.FirstPicture, two.FirstPicture, 0.001);
    EXPECT_NEAR(one.PictureEnd, two.PictureEnd, 0.001);
    EXPECT_NEAR(one.SoundEnd, two.SoundEnd, 0.001);
    // Same pictures in, same order of encoder calls and writes: the same packets out.
    if (job.Deterministic) {
      EXPECT_EQ(PacketList(single), PacketList(pipelined));
    }
  }
}

// Whether a run has the decoding and encoding threads, seen from its own progress reports.
TEST_F(TranscodeTest, OnlyRunsThatEncodePicturesGetTheDecodingAndEncodingThreads) {
  struct TCase {
    const char *Name;
    std::string Source;
    TOptionList Options;
    const char *File;
    bool Pipelined;
    bool Expected;
  };
  const TCase cases[] = {
      {"pictures encoded", H264AacMkv(), {{"vcodec", "mpeg4"}, {"acodec", "aac"}}, "a.mkv", true, true},
      {"switched off", H264AacMkv(), {{"vcodec", "mpeg4"}, {"acodec", "aac"}}, "b.mkv", false, false},
      {"copy only", H264AacMkv(), {{"vcodec", "copy"}, {"acodec", "copy"}}, "c.mkv", true, false},
      {"pictures copied, sound encoded", H264AacMkv(), {{"vcodec", "copy"}, {"acodec", "mp2"}}, "d.mkv", true, false},
      {"sound only", Mp3Audio(), {{"acodec", "pcm_s16le"}}, "e.wav", true, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Engine->Pipelined = c.Pipelined;
    Engine->ProgressInterval = 0;
    bool sawEncoding = false;
    bool sawDecoding = false;
    bool reported = false;
    Engine->OnProgressProc = [&](TCustomFFmpeg *engine, int, int, int, float, float, int64_t, int) {
      reported = true;
      if (!engine->RunTables) return;
      sawEncoding = sawEncoding || engine->RunTables->EncodeStage;
      sawDecoding = sawDecoding || !engine->RunTables->DecodeStages.empty();
    };
    Input(c.Source);
    Output(c.File, c.Options);
    ASSERT_EQ(Run(), "");
    EXPECT_TRUE(reported);
    EXPECT_EQ(sawEncoding, c.Expected);
    EXPECT_EQ(sawDecoding, c.Expected);
  }
}

// A threaded task whose two sides are paused, resumed and stopped while one of them is the busy one.
class PipelineControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine = std::make_unique<TFFmpeg>();
    Engine->PrepareTask();
    Engine->OnTerminateProc = [this](TCustomFFmpeg *engine) {
      std::lock_guard<std::mutex> lock(Lock);
      Ended = true;
      Finished = engine->Finished;
      Failure = engine->ExceptionMessage;
      Changed.notify_all();
    };
  }
  void TearDown() override { Engine.reset(); }

  void Open(const std::string &input, const TOptionList &options) {
    ASSERT_TRUE(Engine->OpenInputFile(input)) << Engine->LastError;
    for (const auto &[name, value] : options) Engine->DispatchOption(name, value);
    ASSERT_TRUE(Engine->OpenOutputFile(Output)) << Engine->LastError;
  }
  void Start() {
    std::shared_ptr<TFFmpegThread> thread = Engine->StartTask(true, tpNormal);
    ASSERT_TRUE(thread);
    thread->Resume();
  }
  int64_t Written() const { return Engine->VideoBytes + Engine->AudioBytes; }
  // Waits (a hang guard, not a timing) until the encoders have written something.
  bool WaitForOutput() {
    for (int i = 0; i < 6000 && Written() == 0 && !HasEnded(); ++i) std::this_thread::sleep_for(10ms);
    return Written() > 0;
  }
  // Once both sides have settled at the gate, nothing more is written however long the pause lasts.
  void ExpectStandsStill() {
    int64_t before = -1;
    for (int i = 0; i < 100 && Written() != before; ++i) {
      before = Written();
      std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Written(), before);
    EXPECT_FALSE(HasEnded());
  }
  bool HasEnded() {
    std::lock_guard<std::mutex> lock(Lock);
    return Ended;
  }
  bool WaitForEnd() {
    std::unique_lock<std::mutex> lock(Lock);
    return Changed.wait_for(lock, 120s, [this] { return Ended; });
  }

  TTempDir Temp;
  std::string Output = Temp.File("out.mkv");
  std::unique_ptr<TFFmpeg> Engine;
  std::mutex Lock;
  std::condition_variable Changed;
  bool Ended = false;
  bool Finished = false;
  std::string Failure;
};

struct TBusySide {
  const char *Name;
  TOptionList Options;
};

// Encoding the busy side: a slow encoder keeps its queue full and the picture work waiting for room.
// Decoding the busy side: a large picture decoded and shrunk for a fast encoder keeps the queues
// empty and the picture work and the encoder waiting for work. The picture work the busy side: each
// picture deinterlaced and scaled up, between a decoder and an encoder that wait for it.
std::vector<TBusySide> BusySides() {
  return {
      {"encoder busy", {{"vcodec", "libx264"}, {"s", "1280x720"}, {"acodec", "pcm_s16le"}}},
      {"decoder busy", {{"vcodec", "mpeg1video"}, {"s", "160x96"}, {"acodec", "pcm_s16le"}}},
      {"picture work busy",
       {{"vcodec", "mpeg1video"}, {"deinterlace", "1"}, {"s", "2048x1152"}, {"qscale", "31"}, {"acodec", "pcm_s16le"}}},
  };
}

std::string BusyInput() {
  return Fixture("pipeline_720p_bframes.mkv",
                 "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=8 -f lavfi -i sine=frequency=440:duration=8 "
                 "-c:v libx264 -preset medium -c:a aac -ac 2");
}

TEST_F(PipelineControlTest, PauseResumeAndStopWhileEitherSideIsBusyNeverHang) {
  int run = 0;
  for (const TBusySide &side : BusySides()) {
    for (const bool stopWhilePaused : {false, true}) {
      SCOPED_TRACE(std::string(side.Name) + (stopWhilePaused ? ", stopped while paused" : ", resumed, then stopped"));
      TearDown();
      SetUp();
      Ended = false;
      Output = Temp.File("run" + std::to_string(++run) + ".mkv");
      Open(BusyInput(), side.Options);
      Start();
      ASSERT_TRUE(WaitForOutput());
      Engine->PauseTask();
      ExpectStandsStill();
      if (!stopWhilePaused) {
        Engine->ResumeTask();
        const int64_t paused = Written();
        // A hang guard of a minute, not a timing: it ends with the first bytes written.
        for (int i = 0; i < 6000 && Written() == paused && !HasEnded(); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(Written() > paused || HasEnded());
      }
      Engine->StopTask();
      ASSERT_TRUE(WaitForEnd()) << "the run did not end after the stop";
      EXPECT_EQ(Failure, "");
    }
  }
}

TEST_F(PipelineControlTest, APausedAndResumedRunIsComplete) {
  Open(FlashBeepClip("mkv", 4), {{"vcodec", "mpeg4"}, {"acodec", "pcm_s16le"}});
  Start();
  Engine->PauseTask();
  std::this_thread::sleep_for(100ms);
  Engine->ResumeTask();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(Finished);
  EXPECT_EQ(Failure, "");
  const TMediaEvents events = FindMediaEvents(Output);
  ASSERT_TRUE(events.Ok) << events.Error;
  EXPECT_NEAR(events.Pictures, 100, 1);
  EXPECT_LE(WorstFlashBeepDistance(events), OneFrame);
}

}  // namespace
}  // namespace marvo::test
