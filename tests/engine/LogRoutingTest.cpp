// The libraries' log lines: assembled per thread, prefixed with the logging object, filtered by
// the level, and delivered to the task that runs on the logging thread.

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "ComponentTestSupport.h"
#include "engine/EngineLog.h"

namespace marvo::test {
namespace {

TEST(LogListTest, TheFirstItemServesTheFirstThreadAndOthersFollowIt) {
  // A list is never empty: it starts with one item that belongs to no thread yet. The first lookup
  // claims that item, and other threads get items of their own.
  TLogList list;
  EXPECT_EQ(list.Count(), 1u);
  TLogItem &first = list.Lookup(11);
  EXPECT_EQ(first.ThreadID, 11);
  first.Pending = "one";
  // Compares addresses, because a copy would lose the pending text "one".
  EXPECT_EQ(&list.Lookup(11), &first);
  TLogItem &second = list.Lookup(22);
  EXPECT_EQ(second.ThreadID, 22);
  EXPECT_EQ(second.Pending, "");
  TLogItem &third = list.Lookup(33);
  EXPECT_EQ(list.Count(), 3u);
  // Items must keep their address when the list grows, since callers hold references to them while
  // other threads are added.
  EXPECT_EQ(&list.Lookup(22), &second);
  EXPECT_EQ(&list.Lookup(33), &third);
  EXPECT_EQ(list.Lookup(11).Pending, "one");

  // The references taken above are not used after this call, since their items may be gone.
  list.Clear();
  EXPECT_EQ(list.Count(), 1u);
  // After a clear the first item is free again for whichever thread logs first.
  EXPECT_EQ(list.Lookup(22).Pending, "");
  EXPECT_EQ(list.Count(), 1u);
}

class LogRoutingTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    // An unfinished line left on this thread by an earlier test would otherwise be joined to the
    // first line logged here.
    ClearThreadLogs();
  }
  // Lines from the library, without the engine's own lines.
  std::vector<TLogRecord> LinesContaining(const std::string &marker) const {
    std::vector<TLogRecord> lines;
    for (const TLogRecord &record : Logs())
      if (record.Text.find(marker) != std::string::npos) lines.push_back(record);
    return lines;
  }
};

TEST_F(LogRoutingTest, PiecesBecomeOneLineThatIsPrefixedOnce) {
  AVCodecContext *codec = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MPEG4));
  av_log(codec, AV_LOG_INFO, "marker-1 starts ");
  av_log(codec, AV_LOG_INFO, "and %s ", "goes on");
  EXPECT_TRUE(LinesContaining("marker-1").empty()) << "an unfinished line was delivered";
  // One call does three things: it completes the pending line, delivers a whole second line and
  // leaves a third waiting for its line end.
  av_log(codec, AV_LOG_INFO, "to its end\nmarker-2 second line\nmarker-3 rest");
  std::vector<TLogRecord> lines = LinesContaining("marker-");
  // The prefix is built from the live context, so it has to be taken before the context is freed
  // below.
  const std::string prefix = LibraryLogPrefix(codec);
  // "marker-3 rest" has no line end yet and is still held back.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Text, prefix + "marker-1 starts and goes on to its end");
  // Only text that begins a line at the start of a call is prefixed; this line began in the middle
  // of one.
  EXPECT_EQ(lines[1].Text, "marker-2 second line");
  // -1 means that the logging thread belongs to no task.
  EXPECT_EQ(lines[0].Index, -1);
  EXPECT_EQ(lines[0].Level, llInfo);
  EXPECT_EQ(lines[0].Thread, MainThread);
  // The pending text belongs to the thread and not to the logging object, so a call without an
  // object can finish it.
  av_log(nullptr, AV_LOG_INFO, " ends\n");
  lines = LinesContaining("marker-3");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, "marker-3 rest ends");
  avcodec_free_context(&codec);

  // "[name @ address]" with the class description's address in upper-case hexadecimal.
  EXPECT_EQ(prefix.rfind("[mpeg4 @ ", 0), 0u) << prefix;
  // The address has a fixed width of two digits per byte, zeros included: 16 digits with 8-byte
  // pointers.
  EXPECT_EQ(prefix.size(), std::string("[mpeg4 @ ]").size() + 2 * sizeof(void *));
  // The address starts after the 9 characters of "[mpeg4 @ ".
  const std::string address = prefix.substr(9, 2 * sizeof(void *));
  EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << address;
  EXPECT_EQ(LibraryLogPrefix(nullptr), "");
}

TEST_F(LogRoutingTest, ALongLineIsCutButTheLinesAfterItArrive) {
  const std::string longText(3000, 'x');
  av_log(nullptr, AV_LOG_INFO, "marker-long %s\nmarker-next\n", longText.c_str());
  // Here the excess builds up over two calls, so the limit has to hold for the assembled line and
  // not just for a single piece.
  av_log(nullptr, AV_LOG_INFO, "marker-long-piece %s", longText.c_str());
  av_log(nullptr, AV_LOG_INFO, "%s\n", longText.c_str());
  av_log(nullptr, AV_LOG_INFO, "marker-later\n");
  const std::vector<TLogRecord> lines = LinesContaining("marker-");
  ASSERT_EQ(lines.size(), 4u);
  // A delivered line has at most LibraryLogLineSize - 1 characters. The marker counts towards
  // them, so it is joined to the text before the cut.
  EXPECT_EQ(lines[0].Text, ("marker-long " + longText).substr(0, LibraryLogLineSize - 1));
  EXPECT_EQ(lines[1].Text, "marker-next");
  EXPECT_EQ(lines[2].Text, ("marker-long-piece " + longText).substr(0, LibraryLogLineSize - 1));
  EXPECT_EQ(lines[3].Text, "marker-later");
}

TEST_F(LogRoutingTest, TheLevelFiltersAndMapsLibraryMessages) {
  struct TCase {
    TLogLevel Setting;
    int LibraryLevel;
    bool Delivered;
    // Read only for delivered lines; in the other rows its value has no meaning.
    TLogLevel Delivery;
  };
  // The library has more levels than the component, so some are merged: a fatal message arrives as
  // llError and a warning as llInfo. llQuiet holds back even errors.
  const TCase cases[] = {
      {llInfo, AV_LOG_ERROR, true, llError},  {llInfo, AV_LOG_WARNING, true, llInfo},
      {llInfo, AV_LOG_INFO, true, llInfo},    {llInfo, AV_LOG_VERBOSE, false, llInfo},
      {llError, AV_LOG_INFO, false, llInfo},  {llError, AV_LOG_FATAL, true, llError},
      {llQuiet, AV_LOG_ERROR, false, llInfo}, {llAll, AV_LOG_DEBUG, true, llDebug},
      {llAll, AV_LOG_TRACE, true, llAll},
  };
  int n = 0;
  for (const TCase &c : cases) {
    Component->SetLogLevel(c.Setting);
    const std::string marker = "marker-level-" + std::to_string(n++);
    av_log(nullptr, c.LibraryLevel, "%s\n", marker.c_str());
    const std::vector<TLogRecord> lines = LinesContaining(marker);
    ASSERT_EQ(lines.size(), c.Delivered ? 1u : 0u) << marker;
    if (c.Delivered) {
      EXPECT_EQ(lines[0].Level, c.Delivery) << marker;
    }
  }
  Component->SetLogLevel(llInfo);
  EXPECT_EQ(LogThreshold(), 1);
}

TEST_F(LogRoutingTest, EachThreadsLinesGoToItsOwnTask) {
  ASSERT_EQ(AddTask(TinyClip(), "a.mkv"), 0);
  ASSERT_EQ(AddTask(TinyClip(), "b.mkv"), 1);
  // The threads meet twice. The first meeting makes sure both tasks know their thread before
  // anything is logged, the second that both half lines are pending before either is finished.
  // With a single shared buffer the two texts would run together.
  std::barrier step(2);
  // Both threads leave a line unfinished before either finishes its own.
  const auto worker = [&](int task, const char *name) {
    // This id is what connects a thread to its task, so it must be set before the thread logs.
    Component->Tasks().Items(task)->ThreadID = CurrentThreadId();
    step.arrive_and_wait();
    av_log(nullptr, AV_LOG_INFO, "marker-%s one ", name);
    step.arrive_and_wait();
    av_log(nullptr, AV_LOG_INFO, "two\n");
  };
  std::thread first(worker, 0, "first");
  std::thread second(worker, 1, "second");
  first.join();
  second.join();
  av_log(nullptr, AV_LOG_INFO, "marker-main\n");

  const std::vector<TLogRecord> lines = LinesContaining("marker-");
  ASSERT_EQ(lines.size(), 3u);
  // Looked up by text, because the two threads may finish their lines in either order.
  std::map<std::string, int> indexOf;
  for (const TLogRecord &record : lines) indexOf[record.Text] = record.Index;
  EXPECT_EQ(indexOf["marker-first one two"], 0);
  EXPECT_EQ(indexOf["marker-second one two"], 1);
  EXPECT_EQ(indexOf["marker-main"], -1);
  // Two workers and the main thread have logged, and the entries of the ended threads are still
  // there.
  EXPECT_EQ(ThreadLogCount(), 3u);
}

TEST_F(LogRoutingTest, EveryComponentHearsEveryLine) {
  TFFmpegVCL other(*Dispatcher);
  std::vector<std::string> heard;
  other.OnLog = [&](int index, TLogLevel, const std::string &text) {
    // The other component has no tasks, so for it the line comes from no task.
    EXPECT_EQ(index, -1);
    heard.push_back(text);
  };
  av_log(nullptr, AV_LOG_ERROR, "marker-both\n");
  EXPECT_EQ(LinesContaining("marker-both").size(), 1u);
  EXPECT_EQ(heard, std::vector<std::string>{"marker-both"});
}

TEST_F(LogRoutingTest, AComponentGoneHearsNothingMore) {
  std::vector<std::string> heard;
  {
    // The block ends this component's life before the next line is logged, while the list it
    // writes to lives on outside.
    TFFmpegVCL other(*Dispatcher);
    other.OnLog = [&](int, TLogLevel, const std::string &text) { heard.push_back(text); };
    av_log(nullptr, AV_LOG_ERROR, "marker-before\n");
  }
  av_log(nullptr, AV_LOG_ERROR, "marker-after\n");
  EXPECT_EQ(heard, std::vector<std::string>{"marker-before"});
  // The fixture's own component is still there and must go on hearing lines.
  EXPECT_EQ(LinesContaining("marker-after").size(), 1u);
}

TEST_F(LogRoutingTest, TheEnginesOwnLinesKeepTheirLevels) {
  ASSERT_EQ(AddTask(TinyClip(), "a.mkv"), 0);
  TFFmpeg &task = *Component->Tasks().Items(0);
  task.Log(-1, "marker-fatal");
  task.Log(0, "marker-error");
  task.Log(1, "marker-info");
  const std::vector<TLogRecord> lines = LinesContaining("marker-");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Level, llQuiet);
  EXPECT_EQ(lines[1].Level, llError);
  EXPECT_EQ(lines[2].Level, llInfo);
  // These calls come from the test's thread, so the index is taken from the task that logs and not
  // from the thread.
  for (const TLogRecord &record : lines) EXPECT_EQ(record.Index, 0);
}

TEST_F(LogRoutingTest, LinesOfARunningTaskCarryItsIndex) {
  ASSERT_EQ(AddTask(TinyClip(), "a.mkv"), 0);
  ASSERT_EQ(AddTask(TinyClip(), "b.mkv"), 1);
  // Atomic, since the runs may report progress from different threads.
  std::atomic<int> hooked{0};
  // A library line logged from inside each run, on the task's own thread.
  Component->OnProgress = [&](int index, int, int, int, float, float, int64_t, int) {
    av_log(nullptr, AV_LOG_WARNING, "marker-run %d\n", index);
    ++hooked;
  };
  Component->StartTasks(2);
  ASSERT_TRUE(RunToEnd());
  // Without any line the loop below would pass without checking anything.
  ASSERT_GT(hooked, 0);
  // The text holds the index given to the progress callback and the record holds the one found by
  // routing; they must agree for each line.
  for (const TLogRecord &record : LinesContaining("marker-run"))
    EXPECT_EQ(record.Text, "marker-run " + std::to_string(record.Index));
}

}  // namespace
}  // namespace marvo::test
