/*
 * Gives each test a fresh component on its own dispatcher and records the component's terminate
 * and log events. A test adds tasks, starts the run itself, pumps the dispatcher until the
 * end-of-run notice and then inspects copies of the records. One mutex guards both record lists,
 * and each record keeps the id of the thread that delivered it.
 */
#include "ComponentTestSupport.h"

#include "EngineTestSupport.h"

namespace marvo::test {

void ComponentTest::SetUp() {
  MainThread = CurrentThreadId();
  Dispatcher = std::make_unique<TPlainDispatcher>();
  Component = std::make_unique<TFFmpegVCL>(*Dispatcher);
  ASSERT_TRUE(Component->LoadMediaLibraries()) << Component->LastErrorMessage();
  Component->OnTerminate = [this](int index, bool finished, bool exception, const std::string &message) {
    std::lock_guard<std::mutex> lock(Lock);
    FNotices.push_back({index, finished, exception, message, CurrentThreadId()});
  };
  Component->OnLog = [this](int index, TLogLevel level, const std::string &text) {
    std::lock_guard<std::mutex> lock(Lock);
    FLogs.push_back({index, level, text, CurrentThreadId()});
  };
}

void ComponentTest::TearDown() {
  // The component was built on a reference to the dispatcher, so it has to go first.
  Component.reset();
  Dispatcher.reset();
  InstallLibraryLogCapture();
}

bool ComponentTest::EndOfRun() const {
  std::lock_guard<std::mutex> lock(Lock);
  // Index -1 marks the notice for the whole run; a notice carrying a task's index does not end the
  // wait.
  for (const TTerminateNotice &notice : FNotices)
    if (notice.Index == -1) return true;
  return false;
}

bool ComponentTest::RunToEnd(int timeoutMs) {
  // The lock is taken inside each check and not held while pumping, because the event handlers
  // need the same non-recursive mutex.
  return Dispatcher->RunUntil([this] { return EndOfRun(); }, timeoutMs);
}

std::vector<TTerminateNotice> ComponentTest::Notices() const {
  std::lock_guard<std::mutex> lock(Lock);
  return FNotices;
}

std::vector<TLogRecord> ComponentTest::Logs() const {
  std::lock_guard<std::mutex> lock(Lock);
  return FLogs;
}

bool ComponentTest::LogContains(int index, const std::string &text) const {
  // Searches a copy, so the lock is free again before the text comparison starts.
  for (const TLogRecord &record : Logs())
    if (record.Index == index && record.Text.find(text) != std::string::npos) return true;
  return false;
}

int ComponentTest::AddTask(const std::string &input, const std::string &outputName, bool paced) {
  TInputOptions in;
  if (paced) in.ExtOptions = "re=1";
  const int index = Component->AppendInputFile(input, &in);
  if (index < 0) {
    ADD_FAILURE() << Component->LastErrorMessage();
    return index;
  }
  TOutputOptions out;
  out.VideoCodec = paced ? "mpeg4" : "copy";
  out.AudioCodec = "copy";
  if (!Component->AppendOutputFile(index, Temp.File(outputName), &out)) ADD_FAILURE() << Component->LastErrorMessage();
  return index;
}

std::string TinyClip() {
  return Fixture("comp_tiny.mkv", "-f lavfi -i testsrc2=size=64x48:rate=10:duration=0.5 -c:v mpeg4");
}

std::string SmallAvClip() {
  return Fixture("comp_small_av.mkv",
                 "-f lavfi -i testsrc2=size=160x120:rate=10:duration=1 -f lavfi -i sine=frequency=440:duration=1 "
                 "-c:v mpeg4 -c:a mp2 -ar 44100 -ac 2");
}

std::string PacedClip() {
  return Fixture("comp_paced.mkv", "-f lavfi -i testsrc2=size=160x120:rate=10:duration=4 -c:v mpeg4 -g 10");
}

}  // namespace marvo::test
