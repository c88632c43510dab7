// The conversion component: building the task list, its failures, and runs of real conversions on
// worker threads and in the main thread, with the order of their notices.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "ComponentTestSupport.h"
#include "EngineTestSupport.h"
#include "medialib/LibraryLoader.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// The stream is a temporary, so it is flushed and closed at the end of its statement, before the
// path goes to the caller. Binary mode writes line ends as given, and an empty `content` still
// creates the file, which the "Empty" case needs.
std::string WriteFile(const TTempDir &temp, const std::string &name, const std::string &content) {
  const std::string path = temp.File(name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Every task index has exactly one notice, the end-of-run notice comes last and once.
void ExpectOneNoticeEachThenTheEnd(const std::vector<TTerminateNotice> &notices, int taskCount) {
  // The count comes first and stops the helper when it is off, so `back()` below always has an
  // element. Three tasks need four notices.
  ASSERT_EQ(static_cast<int>(notices.size()), taskCount + 1);
  std::map<int, int> perIndex;
  // The last notice is left out here because it belongs to the run. `i + 1 < size()` avoids the
  // wrap that `size() - 1` would give on an empty vector.
  for (size_t i = 0; i + 1 < notices.size(); ++i) ++perIndex[notices[i].Index];
  // `operator[]` makes a missing index count as 0, so a task without a notice fails the comparison
  // like one with two. As the total is already known, a right count for each index also rules out
  // notices for foreign indexes.
  for (int index = 0; index < taskCount; ++index) EXPECT_EQ(perIndex[index], 1) << "task " << index;
  const TTerminateNotice &last = notices.back();
  EXPECT_EQ(last.Index, -1);
  EXPECT_TRUE(last.Finished);
  EXPECT_FALSE(last.Exception);
  EXPECT_EQ(last.Message, "");
}

// ---- Building the task list ----

struct TBadInputCase {
  // Becomes the last part of the test's name, so it must be unique in the list and made of
  // letters, digits or underscores.
  const char *Name;
  const char *Content;  // nullptr: the file does not exist
  const char *Format;   // forced input format
  const char *ExtOptions;
  const char *Expected;  // "%s" stands for the file name
};

class BadInputTest : public ComponentTest, public ::testing::WithParamInterface<TBadInputCase> {};

// A good task is appended before the bad one, so the count of 1 at the end shows two things: the
// failed append added nothing, and it did not disturb what was there.
TEST_P(BadInputTest, FailsWithItsMessageAndLeavesNoTask) {
  const TBadInputCase &c = GetParam();
  const std::string path = c.Content ? WriteFile(Temp, "input.mp4", c.Content) : Temp.File("missing.mp4");
  ASSERT_EQ(AddTask(TinyClip(), "kept.mkv"), 0);
  TInputOptions options;
  options.FileFormat = c.Format;
  options.ExtOptions = c.ExtOptions;
  EXPECT_EQ(Component->AppendInputFile(path, &options), -1);
  std::string expected = c.Expected;
  // Just the first "%s" is replaced; expected texts without one are compared as they stand. For
  // "Empty" the result is the full path of input.mp4 followed by ": Unknown format".
  if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
  EXPECT_EQ(Component->LastErrorMessage(), expected);
  EXPECT_EQ(Component->TaskCount(), 1);
}

// The last two cases have content that is no media either, yet they expect the message about the
// option. A wrong option must therefore be reported ahead of the unreadable content.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputTest,
    ::testing::Values(TBadInputCase{"Missing", nullptr, "", "", "%s: no such file or directory"},
                      TBadInputCase{"Empty", "", "", "", "%s: Unknown format"},
                      TBadInputCase{"NotMedia", "just some words, no pictures\n", "", "", "%s: Unknown format"},
                      TBadInputCase{"UnknownFormat", "x", "nosuchformat", "", "Unknown input format: nosuchformat"},
                      TBadInputCase{"BadExtOption", "x", "", "pass=3", "pass number can be only 1 or 2"}),
    [](const auto &info) { return std::string(info.param.Name); });

// The loaded libraries are not part of `Component`: they are unloaded and redirected through free
// functions. The test therefore has to bring them back itself before it ends.
TEST_F(ComponentTest, WithoutTheLibrariesNothingIsAppended) {
  UnloadLibraries(EngineLibrarySet);
  SetLibraryFileOverrideForTest(lkFormat, "libavformat-missing.so");
  EXPECT_FALSE(Component->LoadMediaLibraries());
  // The override is lifted right after the failed load, so the appends and the second load below
  // no longer depend on the missing file name.
  SetLibraryFileOverrideForTest(lkFormat, "");
  EXPECT_NE(Component->LastErrorMessage().find("Load library"), std::string::npos) << Component->LastErrorMessage();

  // The real library could be found again by now, but the append still fails: it does not load the
  // libraries on its own. The explicit load further down makes the same call succeed.
  EXPECT_EQ(Component->AppendInputFile(TinyClip()), -1);
  EXPECT_FALSE(Component->LastErrorMessage().empty());
  EXPECT_EQ(Component->TaskCount(), 0);
  ASSERT_TRUE(Component->LoadMediaLibraries()) << Component->LastErrorMessage();
  EXPECT_EQ(Component->AppendInputFile(TinyClip()), 0);
}

// Options records work in both directions: an empty `FileName` is filled in the caller's own
// record as well as in the copy the task keeps.
TEST_F(ComponentTest, RecordsWithoutAFileNameTakeTheArgument) {
  TInputOptions in;
  const int index = Component->AppendInputFile(TinyClip(), &in);
  ASSERT_EQ(index, 0) << Component->LastErrorMessage();
  EXPECT_EQ(in.FileName, TinyClip());
  EXPECT_EQ(Component->Tasks().Items(0)->InputOptions.FileName, TinyClip());
  EXPECT_EQ(Component->TaskProbe(0).VideoStreamCount(), 1);

  TOutputOptions out;
  out.VideoCodec = "copy";
  // A value with no bearing on the conversion, used as a marker: reading 7 back shows that the
  // record was kept, and reading 0 later shows that it was replaced.
  out.SpareInt1 = 7;
  ASSERT_TRUE(Component->AppendOutputFile(index, Temp.File("a.mkv"), &out)) << Component->LastErrorMessage();
  EXPECT_EQ(out.FileName, Temp.File("a.mkv"));
  TOutputOptions stored;
  Component->TaskOutputOptions(index, stored);
  EXPECT_EQ(stored.FileName, Temp.File("a.mkv"));
  EXPECT_EQ(stored.SpareInt1, 7);

  // A record that names its own file keeps it; the argument is what is opened.
  TOutputOptions named;
  named.FileName = "elsewhere.mkv";
  named.VideoCodec = "copy";
  ASSERT_TRUE(Component->AppendOutputFile(index, Temp.File("b.mkv"), &named));
  EXPECT_EQ(named.FileName, "elsewhere.mkv");
  // `back()` is the output just appended. Its name is the argument, b.mkv, although the record
  // still says elsewhere.mkv.
  EXPECT_EQ(Component->Tasks().Items(0)->OutputFiles.back().FileName, Temp.File("b.mkv"));

  // Without a record the copy goes back to the defaults.
  ASSERT_TRUE(Component->AppendOutputFile(index, Temp.File("c.mkv"), nullptr));
  // `stored` still holds a.mkv and 7 from the earlier read, so the empty name and the 0 can come
  // only from this call overwriting it.
  Component->TaskOutputOptions(index, stored);
  EXPECT_EQ(stored.FileName, "");
  EXPECT_EQ(stored.SpareInt1, 0);
}

// One output fails on its container format and one on its encoder. After both, the task is still
// in the list with no output attached, and it can still take a good one.
TEST_F(ComponentTest, AFailedOutputLeavesTheTaskAndTheLastErrorStays) {
  const int index = Component->AppendInputFile(TinyClip());
  ASSERT_EQ(index, 0);
  TOutputOptions bad;
  bad.FileFormat = "nosuchformat";
  EXPECT_FALSE(Component->AppendOutputFile(index, Temp.File("x.mkv"), &bad));
  EXPECT_EQ(Component->LastErrorMessage(), "Unknown output format: nosuchformat");
  TOutputOptions unknownEncoder;
  unknownEncoder.VideoCodec = "nosuchencoder";
  EXPECT_FALSE(Component->AppendOutputFile(index, Temp.File("y.mkv"), &unknownEncoder));
  // Just the encoder's name is looked for, so the wording around it may change without breaking
  // the test.
  EXPECT_NE(Component->LastErrorMessage().find("nosuchencoder"), std::string::npos) << Component->LastErrorMessage();
  EXPECT_EQ(Component->TaskCount(), 1);
  EXPECT_EQ(Component->Tasks().Items(0)->OutputFileCount(), 0);

  // A success does not clear the last error; only RemoveAllTasks does.
  const std::string failure = Component->LastErrorMessage();
  TOutputOptions good;
  good.VideoCodec = "copy";
  EXPECT_TRUE(Component->AppendOutputFile(index, Temp.File("z.mkv"), &good));
  EXPECT_EQ(Component->LastErrorMessage(), failure);
  // An index outside the list is reported differently from a bad output: it throws, where a bad
  // format or encoder returns false and sets the last error.
  EXPECT_THROW(Component->AppendOutputFile(5, Temp.File("w.mkv"), &good), EListError);
  Component->RemoveAllTasks();
  EXPECT_EQ(Component->LastErrorMessage(), "");
  EXPECT_EQ(Component->TaskCount(), 0);
  EXPECT_EQ(Component->ParallelCount(), 0);
}

TEST_F(ComponentTest, RemovingATaskRenumbersTheLaterOnes) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AddTask(TinyClip(), "t" + std::to_string(i) + ".mkv"), i);
  // The pointer is kept across the removal to show that the later task is moved and not rebuilt:
  // the same object goes from position 2 to position 1, and its `Index` follows, since notices
  // name tasks by that number.
  TFFmpeg *last = Component->Tasks().Items(2);
  Component->RemoveTask(0);
  ASSERT_EQ(Component->TaskCount(), 2);
  EXPECT_EQ(Component->Tasks().Items(1), last);
  EXPECT_EQ(Component->Tasks().Items(0)->Index, 0);
  EXPECT_EQ(last->Index, 1);
}

TEST_F(ComponentTest, TheProgressIntervalIsAtLeast100ms) {
  // Each pair is the value set and the value read back. 100 and 101 sit on both sides of the
  // limit, and a negative value is raised to 100 too. The first element alone names its type; the
  // other braces take it from there.
  for (const auto &[given, stored] : {std::pair{50, 100}, {100, 100}, {101, 101}, {-5, 100}, {1000, 1000}}) {
    Component->SetProgressInterval(given);
    EXPECT_EQ(Component->ProgressInterval(), stored) << given;
  }
}

// ---- Runs ----

TEST_F(ComponentTest, StartingAnEmptyListDoesNothing) {
  // Nothing to run ends nothing: a run's end would be posted at once, so a short look shows it.
  Component->StartTasks(2);
  // False means that the whole 300 ms went by without an end-of-run notice. The same is checked
  // below for the main-thread mode, which `StartTasks(0)` selects.
  EXPECT_FALSE(RunToEnd(300));
  EXPECT_TRUE(Notices().empty());
  Component->StartTasks(0);
  EXPECT_FALSE(RunToEnd(300));
  EXPECT_TRUE(Notices().empty());
}

// With two tasks allowed at once, the third has to wait until one of them reports its end. The
// handler below takes the thread ids at that very moment, because after the run it could no longer
// be told when each task started.
TEST_F(ComponentTest, TwoAtATimeTheThirdStartsOnTheFirstNotice) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AddTask(TinyClip(), "p" + std::to_string(i) + ".mkv"), i);
  std::vector<TThreadId> threadsAtFirstNotice;
  // The init-capture copies the fixture's recording handler before the assignment replaces it, so
  // the wrapper can look first and then still record the notice.
  Component->OnTerminate = [&, record = Component->OnTerminate](int index, bool finished, bool exception,
                                                                const std::string &message) {
    // This must come before `record`: the list is empty just during the first notice, which makes
    // the sample a single one of three ids.
    if (Notices().empty())
      for (int i = 0; i < 3; ++i) threadsAtFirstNotice.push_back(Component->Tasks().Items(i)->ThreadID);
    record(index, finished, exception, message);
  };
  Component->StartTasks(2);
  EXPECT_EQ(Component->ParallelCount(), 2);
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(threadsAtFirstNotice.size(), 3u);
  EXPECT_NE(threadsAtFirstNotice[0], 0);
  EXPECT_NE(threadsAtFirstNotice[1], 0);
  EXPECT_NE(threadsAtFirstNotice[0], threadsAtFirstNotice[1]);
  EXPECT_NE(threadsAtFirstNotice[0], MainThread);
  // A `ThreadID` of 0 marks a task that has not been started.
  EXPECT_EQ(threadsAtFirstNotice[2], 0) << "the third task started before a notice";

  const std::vector<TTerminateNotice> notices = Notices();
  ExpectOneNoticeEachThenTheEnd(notices, 3);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(notices[i].Finished);
    EXPECT_NE(notices[i].Thread, MainThread);
  }
  EXPECT_EQ(Component->FinishedCount(), 3);
  EXPECT_EQ(Component->PendingCount(), 0);
  // One past the last index: nothing is left to start.
  EXPECT_EQ(Component->NextTaskIndex(), 3);
  // The run closed the input the probe described; the probe let go of it first.
  EXPECT_EQ(Component->TaskProbe(0).FormatContext(), nullptr);
  // Without an open input the count is -1, which keeps "no input" apart from an input with no
  // streams.
  EXPECT_EQ(Component->TaskProbe(0).StreamCount(), -1);
}

// `StartTasks(0)` just schedules the work; the tasks run while `RunToEnd` pumps the dispatcher.
// This is why the checks right after the start expect no notice and a `ThreadID` of 0.
TEST_F(ComponentTest, WithoutThreadsTasksRunOneAfterAnotherInTheMainThread) {
  for (int i = 0; i < 2; ++i) ASSERT_EQ(AddTask(TinyClip(), "m" + std::to_string(i) + ".mkv"), i);
  std::vector<TClock::time_point> noticeTimes;
  // Set by a call posted from task 0's notice. It sees exactly one notice if it runs before task 1
  // has ended; had task 1 gone first, it would see at least two.
  bool postedBetweenTasks = false;
  Component->OnTerminate = [&, record = Component->OnTerminate](int index, bool finished, bool exception,
                                                                const std::string &message) {
    noticeTimes.push_back(TClock::now());
    // The main thread is free between two tasks: what is posted now runs before the next task.
    if (index == 0) Dispatcher->Post([&] { postedBetweenTasks = Notices().size() == 1; });
    // Recording after the post is still in time: the posted call needs the main thread, which is
    // busy in this handler until the notice is in the list.
    record(index, finished, exception, message);
  };
  const TClock::time_point started = TClock::now();
  Component->StartTasks(0);
  EXPECT_TRUE(Notices().empty()) << "a task ran inside StartTasks";
  EXPECT_EQ(Component->Tasks().Items(0)->ThreadID, 0);
  ASSERT_TRUE(RunToEnd());

  const std::vector<TTerminateNotice> notices = Notices();
  ExpectOneNoticeEachThenTheEnd(notices, 2);
  EXPECT_EQ(notices[0].Index, 0);
  EXPECT_EQ(notices[1].Index, 1);
  // This includes the end-of-run notice, so in this mode all three notices come in the main
  // thread.
  for (const TTerminateNotice &notice : notices) EXPECT_EQ(notice.Thread, MainThread);
  EXPECT_TRUE(notices[0].Finished && notices[1].Finished);
  EXPECT_EQ(Component->Tasks().Items(1)->ThreadID, MainThread);
  EXPECT_TRUE(postedBetweenTasks);
  ASSERT_EQ(noticeTimes.size(), 3u);
  // These are lower bounds, so a slow machine cannot break them. The wait is expected before the
  // first task as well as between the two, hence both gaps are measured.
  EXPECT_GE(noticeTimes[0] - started, 100ms);
  EXPECT_GE(noticeTimes[1] - noticeTimes[0], 100ms);
}

// Two tasks are running and three are waiting when the stop comes. All five must report, although
// three of them were never started.
TEST_F(ComponentTest, StoppingTheRunTerminatesEveryTaskOnceThenEndsIt) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(AddTask(PacedClip(), "s" + std::to_string(i) + ".mkv", true), i);
  Component->StartTasks(2);
  const auto running = [&](int index) { return Component->Tasks().Items(index)->ThreadID != 0; };
  // Both workers must be running before the stop, or the test would cover fewer interrupted tasks
  // than it means to.
  ASSERT_TRUE(Dispatcher->RunUntil([&] { return running(0) && running(1); }, 60000));
  // The paced clips take seconds: none ends by itself in this short look.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(Notices().empty());
  Component->StopTasks();
  // Checked before the dispatcher is pumped again: `StopTasks` itself empties the waiting list,
  // and the notices may follow later.
  EXPECT_EQ(Component->PendingCount(), 0);
  ASSERT_TRUE(RunToEnd());

  const std::vector<TTerminateNotice> notices = Notices();
  ExpectOneNoticeEachThenTheEnd(notices, 5);
  // The last notice is skipped because it says `Finished` even for a stopped run, while each
  // task's own notice must say neither finished nor failed.
  for (size_t i = 0; i + 1 < notices.size(); ++i) {
    const TTerminateNotice &notice = notices[i];
    EXPECT_FALSE(notice.Finished) << notice.Index;
    EXPECT_FALSE(notice.Exception) << notice.Index << " " << notice.Message;
    EXPECT_NE(notice.Thread, MainThread);
  }
  // The waiting tasks never got a thread, yet their notices passed the check above: they are
  // reported from another thread than the main one.
  for (int index : {2, 3, 4}) EXPECT_EQ(Component->Tasks().Items(index)->ThreadID, 0);
}

TEST_F(ComponentTest, PausedTasksStopWhenTheRunIsStopped) {
  for (int i = 0; i < 2; ++i) ASSERT_EQ(AddTask(PacedClip(), "q" + std::to_string(i) + ".mkv", true), i);
  Component->StartTasks(2);
  ASSERT_TRUE(Dispatcher->RunUntil([&] { return Component->Tasks().Items(1)->ThreadID != 0; }, 60000));
  Component->PauseTasks();
  EXPECT_TRUE(Component->Tasks().Items(0)->Paused());
  Component->ResumeTasks();
  EXPECT_FALSE(Component->Tasks().Items(0)->Paused());
  // Paused again so that the stop meets tasks that are holding still. If a paused task did not
  // notice the stop, `RunToEnd` would time out.
  Component->PauseTasks();
  Component->StopTasks();
  ASSERT_TRUE(RunToEnd());
  ExpectOneNoticeEachThenTheEnd(Notices(), 2);
}

// The pause is the run's: a task started while it is set (the first one, or the next one started by
// the notice of a task that ended during the pause) holds still until the resume.
TEST_F(ComponentTest, ATaskStartedDuringThePauseWaitsForTheResume) {
  // Plain copies, not paced ones: they would end quickly when left alone, so a missing notice can
  // be put down to the pause and not to slow reading.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(AddTask(PacedClip(), "p" + std::to_string(i) + ".mkv"), i);
  const auto noticeOf = [&](int index) {
    for (const TTerminateNotice &notice : Notices())
      if (notice.Index == index) return true;
    return false;
  };
  // Unpaused, a copy of the 4 s clip ends in a fraction of this.
  const auto holdsStill = [&](int index) {
    // A notice ends the wait early, so a task that fails to hold still is found at once; one that
    // does costs the full 1.5 s.
    Dispatcher->RunUntil([&] { return noticeOf(index); }, 1500);
    return !noticeOf(index) && Component->Tasks().Items(index)->Paused();
  };

  // The pause is set before there is a run, and `StartTasks` must not clear it.
  Component->PauseTasks();
  Component->StartTasks(1);
  // The thread exists as soon as `StartTasks` returns, even under the pause: the task is started
  // and then waits, instead of having its start put off.
  ASSERT_NE(Component->Tasks().Items(0)->ThreadID, 0);
  EXPECT_TRUE(holdsStill(0));

  // Task 0 ends during the pause; its notice starts task 1, which must start paused.
  Component->Tasks().Items(0)->StopTask();
  ASSERT_TRUE(Dispatcher->RunUntil([&] { return Component->Tasks().Items(1)->ThreadID != 0; }, 60000));
  EXPECT_TRUE(Component->TasksPaused());
  EXPECT_TRUE(holdsStill(1));

  Component->ResumeTasks();
  ASSERT_TRUE(RunToEnd());
  const std::vector<TTerminateNotice> notices = Notices();
  ExpectOneNoticeEachThenTheEnd(notices, 2);
  // Task 0 was stopped and so did not finish; task 1 was merely held back and must complete after
  // the resume.
  EXPECT_FALSE(notices[0].Finished);
  EXPECT_TRUE(notices[1].Finished) << notices[1].Message;
  EXPECT_FALSE(Component->TasksPaused());
}

// A batch of real conversions, on two worker threads and in the main thread.
class BatchTest : public ComponentTest, public ::testing::WithParamInterface<int> {};

TEST_P(BatchTest, ConvertsEveryTask) {
  struct TJob {
    const char *File;
    const char *VideoCodec;
    const char *AudioCodec;
    bool NoVideo;
    // nullptr means that the output must have no video stream at all.
    const char *ExpectedVideo;
    const char *ExpectedAudio;
  };
  const TJob jobs[] = {
      {"one.mp4", "mpeg4", "aac", false, "mpeg4", "aac"},
      {"two.avi", "mpeg4", "mp2", false, "mpeg4", "mp2"},
      {"three.m4a", "", "aac", true, nullptr, "aac"},
  };
  for (const TJob &job : jobs) {
    const int index = Component->AppendInputFile(SmallAvClip());
    ASSERT_GE(index, 0) << Component->LastErrorMessage();
    TOutputOptions out;
    out.VideoCodec = job.VideoCodec;
    out.AudioCodec = job.AudioCodec;
    out.DisableVideo = job.NoVideo;
    // Size, sample rate and channel count all differ from the 160x120, 44.1 kHz stereo source, so
    // the probe below can tell a real conversion from a copy.
    out.FrameSize = "96x64";
    out.AudioSampleRate = 22050;
    out.AudioChannels = 1;
    out.AudioBitrate = 64000;
    out.Title = "batch";
    ASSERT_TRUE(Component->AppendOutputFile(index, Temp.File(job.File), &out)) << Component->LastErrorMessage();
  }
  Component->StartTasks(GetParam());
  ASSERT_TRUE(RunToEnd());
  const std::vector<TTerminateNotice> notices = Notices();
  ExpectOneNoticeEachThenTheEnd(notices, 3);
  // With two workers the tasks may end in either order, so notices are checked by position and not
  // matched to jobs; the helper has already made sure that each task is there once.
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(notices[i].Finished && !notices[i].Exception) << notices[i].Message;

  for (const TJob &job : jobs) {
    SCOPED_TRACE(job.File);
    // The files are probed after the whole run, when each has been completed and closed.
    const TProbeResult result = Probe(Temp.File(job.File));
    ASSERT_TRUE(result.Ok);
    if (job.ExpectedVideo) {
      const auto *video = result.Stream("video");
      ASSERT_NE(video, nullptr);
      EXPECT_EQ(video->at("codec_name"), job.ExpectedVideo);
      EXPECT_EQ(video->at("width"), "96");
      EXPECT_EQ(video->at("height"), "64");
    } else {
      EXPECT_EQ(result.CountStreams("video"), 0);
    }
    const auto *audio = result.Stream("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->at("codec_name"), job.ExpectedAudio);
    EXPECT_EQ(audio->at("sample_rate"), "22050");
    EXPECT_EQ(audio->at("channels"), "1");
    // The tolerance leaves room for whole audio frames: one AAC frame has 1024 samples, about 46
    // ms at 22050 Hz, so the sound seldom ends exactly at 1 s.
    EXPECT_NEAR(std::stod(result.Format.at("duration")), 1.0, 0.2);
  }
}

// The parameter is the number given to `StartTasks`: 2 runs on worker threads, 0 in the main
// thread.
INSTANTIATE_TEST_SUITE_P(Modes, BatchTest, ::testing::Values(2, 0),
                         [](const auto &info) { return info.param > 0 ? "Threaded" : "MainThread"; });

TEST_F(ComponentTest, AFailingTaskReportsAndTheNextOneStillRuns) {
  // Stream copy cannot hand pictures to a custom hook: the run fails in its setup.
  const int failing = Component->AppendInputFile(TinyClip());
  TOutputOptions copyWithHook;
  copyWithHook.VideoCodec = "copy";
  copyWithHook.CustomHook = true;
  // Appending succeeds although the options clash; the conflict comes out when the task runs. The
  // same goes for the missing output of the next task.
  ASSERT_TRUE(Component->AppendOutputFile(failing, Temp.File("hook.mkv"), &copyWithHook));
  // And a task that never got an output.
  ASSERT_EQ(Component->AppendInputFile(TinyClip()), 1);
  ASSERT_EQ(AddTask(TinyClip(), "fine.mkv"), 2);

  // One task at a time makes the notices come in list order, so they can be checked by position
  // below.
  Component->StartTasks(1);
  ASSERT_TRUE(RunToEnd());
  const std::vector<TTerminateNotice> notices = Notices();
  ExpectOneNoticeEachThenTheEnd(notices, 3);
  const std::string hookText = "-vcodec copy and CustomHook are incompatible (frames are not decoded)";
  const std::string noOutput = "At least one output file must be specified";
  EXPECT_EQ(notices[0].Index, 0);
  EXPECT_TRUE(notices[0].Exception);
  EXPECT_FALSE(notices[0].Finished);
  EXPECT_EQ(notices[0].Message, hookText);
  EXPECT_EQ(notices[1].Index, 1);
  EXPECT_TRUE(notices[1].Exception);
  EXPECT_EQ(notices[1].Message, noOutput);
  EXPECT_EQ(notices[2].Index, 2);
  EXPECT_TRUE(notices[2].Finished);
  EXPECT_FALSE(notices[2].Exception);

  // Each failure must also be logged under its own task's index at level llQuiet, with exactly the
  // text of the notice.
  bool fatalLines[2] = {false, false};
  for (const TLogRecord &record : Logs()) {
    if (record.Level != llQuiet) continue;
    if (record.Index == 0 && record.Text == hookText) fatalLines[0] = true;
    if (record.Index == 1 && record.Text == noOutput) fatalLines[1] = true;
  }
  EXPECT_TRUE(fatalLines[0]);
  EXPECT_TRUE(fatalLines[1]);
}

// The settings are taken over when a task starts and not when it is appended: `ThreadCount` is 1
// after `AddTask` and becomes the component's 0 in the run.
TEST_F(ComponentTest, TasksRunWithTheComponentsCodecThreadsAndPriority) {
  ASSERT_EQ(AddTask(TinyClip(), "a.mkv", true), 0);
  ASSERT_EQ(AddTask(TinyClip(), "b.mkv", true), 1);
  EXPECT_EQ(Component->CodecThreads(), 0);
  EXPECT_EQ(Component->Tasks().Items(0)->ThreadCount, 1) << "the engine's own default";
  Component->SetThreadPriority(tpLowest);
  // The start value lies outside the range of nice values, -20 to 19, so the test also fails if no
  // progress is ever reported.
  std::atomic<int> nice{-100};
  // Runs in the task's own thread, and Linux keeps a nice value per thread, so the thread id gives
  // this task's priority. Each call overwrites the last, which leaves the second task's value.
  Component->OnProgress = [&](int, int, int, int, float, float, int64_t, int) {
    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()));
  };
  Component->StartTasks(1);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Component->Tasks().Items(0)->ThreadCount, 0) << "the codecs' automatic count";
  // The second task's thread is born from one that is already lowered. Its priority must be worked
  // out from the starting nice value, or it would be lowered twice.
  EXPECT_EQ(nice, RelativeNice(StartNice(), tpLowest)) << "the second task is started by the first's thread";

  Component->RemoveAllTasks();
  // The fixture's list outlives `RemoveAllTasks`. With the old end-of-run notice still in it, the
  // next `RunToEnd` would return before the new run had ended.
  FNotices.clear();
  ASSERT_EQ(AddTask(TinyClip(), "c.mkv", true), 0);
  Component->SetCodecThreads(3);
  Component->StartTasks(1);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Component->Tasks().Items(0)->ThreadCount, 3);
}

TEST_F(ComponentTest, PreviewBitmapsArriveInTheMainThreadAndHooksInTheTasks) {
  Component->SetPreviewBitmap(true);
  TInputOptions in;
  const int index = Component->AppendInputFile(SmallAvClip(), &in);
  ASSERT_EQ(index, 0);
  TOutputOptions out;
  out.VideoCodec = "mpeg4";
  // The hook needs decoded pictures, so the video is encoded here; with "copy" the run would fail
  // in its setup.
  out.CustomHook = true;
  ASSERT_TRUE(Component->AppendOutputFile(index, Temp.File("preview.mkv"), &out)) << Component->LastErrorMessage();

  // The two handlers run in different threads and the main thread reads the totals, hence the
  // atomics.
  std::atomic<int> previews{0};
  std::atomic<int> previewsElsewhere{0};
  std::atomic<int> hooks{0};
  std::atomic<int> hooksInMain{0};
  Component->OnPreviewBitmap = [&](int i, TBitmap &bitmap, int, int64_t) {
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(bitmap.Empty());
    ++previews;
    if (CurrentThreadId() != MainThread) ++previewsElsewhere;
  };
  Component->OnCustomHook = [&](int i, TBitmap &bitmap, int, int64_t, bool &update, bool &) {
    EXPECT_EQ(i, 0);
    EXPECT_EQ(bitmap.Width(), 160);
    update = false;
    ++hooks;
    if (CurrentThreadId() == MainThread) ++hooksInMain;
  };
  Component->StartTasks(1);
  ASSERT_TRUE(RunToEnd());
  EXPECT_GT(previews, 0);
  EXPECT_EQ(previewsElsewhere, 0);
  // The hook gets each of the clip's 10 pictures, so its count is exact; for previews the test
  // asks just for more than none.
  EXPECT_EQ(hooks, 10);
  EXPECT_EQ(hooksInMain, 0);
}

TEST_F(ComponentTest, APictureTheHookDoesNotWantPassesWithoutReachingIt) {
  TInputOptions in;
  ASSERT_EQ(Component->AppendInputFile(SmallAvClip(), &in), 0);
  TOutputOptions out;
  out.VideoCodec = "mpeg4";
  out.CustomHook = true;
  ASSERT_TRUE(Component->AppendOutputFile(0, Temp.File("wanted.mkv"), &out)) << Component->LastErrorMessage();

  std::atomic<int> asked{0};
  // A plain vector is enough: one task fills it from its thread, and the main thread reads it
  // after the run has ended.
  std::vector<int> hookedFrames;
  Component->OnCustomHookWanted = [&](int i) {
    EXPECT_EQ(i, 0);
    // The old value of the counter decides: 0, 3, 6 and 9 give true, which are the 1st, 4th, 7th
    // and 10th pictures. Frame numbers start at 1 and also count the refused pictures, so the hook
    // sees 1, 4, 7 and 10.
    return asked++ % 3 == 0;
  };
  Component->OnCustomHook = [&](int, TBitmap &bitmap, int frameNumber, int64_t, bool &update, bool &) {
    EXPECT_FALSE(bitmap.Empty());
    update = false;
    hookedFrames.push_back(frameNumber);
  };
  Component->StartTasks(1);
  ASSERT_TRUE(RunToEnd());
  // Every picture is asked about and counted; only the wanted ones are made into bitmaps.
  EXPECT_EQ(asked, 10);
  EXPECT_EQ(hookedFrames, (std::vector<int>{1, 4, 7, 10}));
}

TEST_F(ComponentTest, FreeingTheComponentDuringARunStopsItsTasks) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AddTask(PacedClip(), "f" + std::to_string(i) + ".mkv", true), i);
  // Previews go through the main thread, so turning them on makes sure that calls to the component
  // are queued when it is destroyed.
  Component->SetPreviewBitmap(true);
  Component->OnPreviewBitmap = [](int, TBitmap &, int, int64_t) {};
  Component->StartTasks(2);
  ASSERT_TRUE(Dispatcher->RunUntil([&] { return Component->Tasks().Items(1)->ThreadID != 0; }, 60000));
  std::this_thread::sleep_for(300ms);  // previews are on their way to a main thread that does not pump
  // The dispatcher is a separate object and lives on, so the calls still queued in it can be run
  // after the component is gone.
  Component.reset();
  // No event was fired while the component went away, and the queued calls find it gone.
  Dispatcher->ProcessMessages();
  // The recorder would have caught a notice from the destructor as well as one from the queued
  // calls.
  EXPECT_TRUE(Notices().empty());
}

}  // namespace
}  // namespace marvo::test
