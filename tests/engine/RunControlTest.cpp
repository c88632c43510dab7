// Run control of one engine: starting once, the start checks, stopping before and during a run,
// pausing, the terminate notice, thread priorities and destruction while a run goes on.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ComponentTestSupport.h"
#include "EngineTestSupport.h"
#include "engine/FFmpegTask.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;

int NiceOf(TThreadId thread) {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

// What a worker ends up with: its priority's steps below the program's start.
int ExpectedNice(TConvertPriority priority) {
  return RelativeNice(StartNice(), priority);
}

// An engine with its log and its terminate notices recorded.
class RunControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine = std::make_unique<TFFmpeg>();
    Engine->PrepareTask();
    Engine->SetVerbose(1);
    Engine->OnLogProc = [this](TCustomFFmpeg *, int level, const std::string &text) {
      std::lock_guard<std::mutex> lock(Lock);
      Log.emplace_back(level, text);
    };
    Engine->OnTerminateProc = [this](TCustomFFmpeg *engine) {
      std::lock_guard<std::mutex> lock(Lock);
      ++Notices;
      NoticeThread = CurrentThreadId();
      NoticeNice = NiceOf(NoticeThread);
      Finished = engine->Finished;
      Exception = engine->ExceptionRaised;
      Message = engine->ExceptionMessage;
      Changed.notify_all();
    };
  }
  void TearDown() override { Engine.reset(); }

  // The input and a stream-copy output. A `paced` task reads its input in real time, which only a
  // decoded input can do: it encodes its video.
  void OpenCopyTask(const std::string &input, bool paced = false) {
    if (paced) Engine->DispatchOption("re", "1");
    ASSERT_TRUE(Engine->OpenInputFile(input)) << Engine->LastError;
    Engine->SetVideoCodecName(paced ? "mpeg4" : "copy");
    Engine->SetAudioCodecName("copy");
    ASSERT_TRUE(Engine->OpenOutputFile(Output)) << Engine->LastError;
  }

  bool WaitForNotices(int count, std::chrono::milliseconds timeout = 60s) {
    std::unique_lock<std::mutex> lock(Lock);
    return Changed.wait_for(lock, timeout, [&] { return Notices >= count; });
  }

  bool LogHas(int level, const std::string &text) {
    std::lock_guard<std::mutex> lock(Lock);
    for (const auto &[l, t] : Log)
      if (l == level && t == text) return true;
    return false;
  }

  TTempDir Temp;
  const std::string Output = Temp.File("out.mkv");
  std::unique_ptr<TFFmpeg> Engine;
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::pair<int, std::string>> Log;
  int Notices = 0;
  TThreadId NoticeThread = 0;
  int NoticeNice = 0;
  bool Finished = false;
  bool Exception = false;
  std::string Message;
};

TEST_F(RunControlTest, AnEngineRunsOnceInTheCallersThread) {
  OpenCopyTask(TinyClip());
  EXPECT_EQ(Engine->StartTask(false, tpNormal), nullptr);
  ASSERT_EQ(Notices, 1);
  EXPECT_EQ(NoticeThread, CurrentThreadId());
  EXPECT_TRUE(Finished);
  EXPECT_FALSE(Exception) << Message;
  EXPECT_TRUE(Engine->Terminated);
  EXPECT_FALSE(Engine->Running);
  EXPECT_EQ(Probe(Output).CountStreams("video"), 1);

  // A second start, threaded or not, and a stop of the ended engine do nothing.
  EXPECT_EQ(Engine->StartTask(false, tpNormal), nullptr);
  EXPECT_EQ(Engine->StartTask(true, tpNormal), nullptr);
  Engine->StopTask();
  // A second notice would be sent at once; a short look shows none comes.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Notices, 1);
}

TEST_F(RunControlTest, AThreadedRunWaitsToBeResumedAndRunsAtItsPriority) {
  OpenCopyTask(TinyClip());
  std::atomic<int> progressNice{-100};
  Engine->OnProgressProc = [&](TCustomFFmpeg *, int, int, int, float, float, int64_t, int) {
    progressNice = NiceOf(CurrentThreadId());
  };
  std::shared_ptr<TFFmpegThread> thread = Engine->StartTask(true, tpLower);
  ASSERT_NE(thread, nullptr);
  ASSERT_NE(thread->ThreadID(), 0);
  EXPECT_NE(thread->ThreadID(), CurrentThreadId());
  EXPECT_TRUE(Engine->HasThread());
  // A thread that ran unresumed would end the tiny copy in this short look.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Notices, 0) << "the thread ran before it was resumed";

  thread->Resume();
  ASSERT_TRUE(WaitForNotices(1));
  EXPECT_EQ(NoticeThread, thread->ThreadID());
  EXPECT_EQ(NoticeNice, ExpectedNice(tpLower));
  EXPECT_EQ(progressNice, ExpectedNice(tpLower));
  EXPECT_TRUE(Finished);
  EXPECT_FALSE(Engine->HasThread());
}

struct TStartCheckCase {
  const char *Name;
  bool WithInput;
  const char *Message;
};

class StartCheckTest : public RunControlTest, public ::testing::WithParamInterface<TStartCheckCase> {};

TEST_P(StartCheckTest, AMissingFileFailsTheStartAndTheEmptyOutputGoes) {
  const TStartCheckCase &c = GetParam();
  if (c.WithInput) {
    ASSERT_TRUE(Engine->OpenInputFile(TinyClip())) << Engine->LastError;
  } else {
    // An output without an input: its streams come from the format's defaults.
    ASSERT_TRUE(Engine->OpenOutputFile(Output)) << Engine->LastError;
    ASSERT_FALSE(std::filesystem::is_empty(Temp.Path())) << "the output is open under its partial name";
  }
  EXPECT_EQ(Engine->StartTask(true, tpNormal), nullptr);
  ASSERT_EQ(Notices, 1);
  EXPECT_EQ(NoticeThread, CurrentThreadId());
  EXPECT_FALSE(Finished);
  EXPECT_TRUE(Exception);
  EXPECT_EQ(Message, c.Message);
  EXPECT_TRUE(LogHas(-1, c.Message));
  EXPECT_EQ(Engine->OutputFileCount(), 0);
  EXPECT_EQ(Engine->InputFileCount(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(Temp.Path())) << "an output that never ran stays behind";
}

INSTANTIATE_TEST_SUITE_P(
    Checks, StartCheckTest,
    ::testing::Values(TStartCheckCase{"NoOutput", true, "At least one output file must be specified"},
                      TStartCheckCase{"NoInput", false, "At least one input file must be specified"}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(RunControlTest, StoppingANeverStartedEngineSendsOneNoticeFromAnIdleThread) {
  OpenCopyTask(TinyClip());
  Engine->StopTask();
  Engine->StopTask();  // before the terminate-only thread has run, too
  ASSERT_TRUE(WaitForNotices(1));
  Engine->StopTask();
  // A second notice would be sent at once; a short look shows none comes.
  std::this_thread::sleep_for(100ms);
  std::lock_guard<std::mutex> lock(Lock);
  EXPECT_EQ(Notices, 1);
  EXPECT_NE(NoticeThread, CurrentThreadId());
  EXPECT_EQ(NoticeNice, 19);
  EXPECT_FALSE(Finished);
  EXPECT_FALSE(Exception);
  EXPECT_TRUE(Engine->Terminated);
  // A stopped engine is never started afterwards.
  EXPECT_EQ(Engine->StartTask(true, tpNormal), nullptr);
}

TEST_F(RunControlTest, APausedRunHoldsStillAndStopsWhenAsked) {
  OpenCopyTask(PacedClip(), true);
  std::atomic<int> written{0};  // ms of output
  Engine->ProgressInterval = 0;
  Engine->OnProgressProc = [&](TCustomFFmpeg *, int, int, int currentDuration, float, float, int64_t, int) {
    written = currentDuration;
  };
  std::shared_ptr<TFFmpegThread> thread = Engine->StartTask(true, tpNormal);
  ASSERT_NE(thread, nullptr);
  thread->Resume();
  const auto deadline = std::chrono::steady_clock::now() + 60s;  // a hang guard only
  while (written < 300 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_GE(written, 300);

  Engine->PauseTask();
  EXPECT_TRUE(Engine->Paused());
  std::this_thread::sleep_for(300ms);  // lets a frame that was under way arrive
  const int pausedAt = written;
  std::this_thread::sleep_for(500ms);  // five frames' worth at the paced rate
  EXPECT_EQ(written, pausedAt);
  EXPECT_EQ(Notices, 0);

  Engine->StopTask();
  ASSERT_TRUE(WaitForNotices(1));
  EXPECT_FALSE(Finished);
  EXPECT_FALSE(Exception) << Message;
  // The stopped run's partial output has content and stays.
  ASSERT_TRUE(std::filesystem::exists(Output));
  EXPECT_GT(std::filesystem::file_size(Output), 0u);
}

TEST_F(RunControlTest, ResumingAPausedRunLetsItFinish) {
  OpenCopyTask(TinyClip(), true);
  std::shared_ptr<TFFmpegThread> thread = Engine->StartTask(true, tpNormal);
  ASSERT_NE(thread, nullptr);
  Engine->PauseTask();  // closed before the first turn of the loop
  thread->Resume();
  // Unpaused, the tiny copy would end in this short look.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Notices, 0);
  Engine->ResumeTask();
  EXPECT_FALSE(Engine->Paused());
  ASSERT_TRUE(WaitForNotices(1));
  EXPECT_TRUE(Finished);
}

TEST_F(RunControlTest, PausingARunInTheCallersThreadDoesNothing) {
  OpenCopyTask(TinyClip());
  Engine->OnProgressProc = [&](TCustomFFmpeg *engine, int, int, int, float, float, int64_t, int) {
    engine->PauseTask();
    EXPECT_FALSE(engine->Paused());
  };
  Engine->StartTask(false, tpNormal);
  EXPECT_EQ(Notices, 1);
  EXPECT_TRUE(Finished);
}

TEST_F(RunControlTest, FreeingAnEngineWhileItRunsStopsItAndWaits) {
  OpenCopyTask(PacedClip(), true);
  std::shared_ptr<TFFmpegThread> thread = Engine->StartTask(true, tpNormal);
  ASSERT_NE(thread, nullptr);
  thread->Resume();
  std::this_thread::sleep_for(100ms);
  Engine.reset();
  // The notice came before the engine was gone, from the run's own thread.
  EXPECT_EQ(Notices, 1);
  EXPECT_FALSE(Finished);
}

TEST_F(RunControlTest, ATerminateHandlerMayFreeItsOwnEngine) {
  OpenCopyTask(TinyClip());
  TFFmpeg *engine = Engine.release();
  engine->OnTerminateProc = [this](TCustomFFmpeg *sender) {
    delete sender;
    std::lock_guard<std::mutex> lock(Lock);
    ++Notices;
    Changed.notify_all();
  };
  std::shared_ptr<TFFmpegThread> thread = engine->StartTask(true, tpNormal);
  ASSERT_NE(thread, nullptr);
  thread->Resume();
  EXPECT_TRUE(WaitForNotices(1));
}

}  // namespace
}  // namespace marvo::test
