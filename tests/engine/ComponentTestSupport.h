#pragma once

// A conversion component on a plain dispatcher, with its events recorded, for the component, run
// control and log routing tests.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FFmpegVCL.h"
#include "support/TestSupport.h"

namespace marvo::test {

struct TTerminateNotice {
  int Index = 0;
  bool Finished = false;
  bool Exception = false;
  std::string Message;
  TThreadId Thread = 0;
};

struct TLogRecord {
  int Index = 0;
  TLogLevel Level = llInfo;
  std::string Text;
  TThreadId Thread = 0;
};

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Pumps the dispatcher until the end-of-run notice arrived; false after `timeoutMs`.
  bool RunToEnd(int timeoutMs = 60000);
  bool EndOfRun() const;
  std::vector<TTerminateNotice> Notices() const;
  std::vector<TLogRecord> Logs() const;
  bool LogContains(int index, const std::string &text) const;
  // A task copying `input` into the scratch folder as `outputName`; its index. A `paced` task reads
  // its input in real time, which needs decoding: it encodes its video with mpeg4.
  int AddTask(const std::string &input, const std::string &outputName, bool paced = false);

  TTempDir Temp;
  std::unique_ptr<TPlainDispatcher> Dispatcher;
  std::unique_ptr<TFFmpegVCL> Component;
  TThreadId MainThread = 0;
  mutable std::mutex Lock;
  std::vector<TTerminateNotice> FNotices;
  std::vector<TLogRecord> FLogs;
};

// Tiny clips for runs that only need to finish: 64x48, 10 fps, mpeg4 in Matroska.
std::string TinyClip();  // 0.5 s
// A clip with sound: 160x120 mpeg4 + 44.1 kHz stereo MP2, 1 s.
std::string SmallAvClip();
// 160x120 mpeg4, 4 s: read in real time ("re") it keeps a task running long enough to pause it.
std::string PacedClip();

}  // namespace marvo::test
