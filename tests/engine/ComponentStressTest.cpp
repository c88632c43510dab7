// Many short tasks two at a time, with pauses, resumes and stops thrown in at random moments: every
// task is terminated exactly once and the end of the run is told last.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "ComponentTestSupport.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;

constexpr int TaskCount = 50;

class ComponentStressTest : public ComponentTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ComponentStressTest, EveryTaskEndsOnceAndTheRunEndsLast) {
  std::mt19937 random(GetParam());
  for (int i = 0; i < TaskCount; ++i) {
    // Every fifth task reads in real time, so that pauses and stops meet tasks in the middle of a run.
    const bool paced = i % 5 == 0;
    ASSERT_EQ(AddTask(TinyClip(), "stress" + std::to_string(i) + ".mkv", paced), i);
  }
  // Some runs end by stopping them all.
  const bool stopAll = GetParam() % 2 == 1;
  const int stopAllAt = 20 + static_cast<int>(random() % 40);

  Component->StartTasks(2);
  bool paused = false;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  for (int turn = 0; !EndOfRun(); ++turn) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run never ended";
    Dispatcher->ProcessMessages();
    switch (random() % 12) {
      case 0:
        Component->PauseTasks();
        paused = true;
        break;
      case 1:
      case 2:
        Component->ResumeTasks();
        paused = false;
        break;
      case 3:
        // A single task told to stop, whatever state it is in.
        Component->Tasks().Items(static_cast<int>(random() % TaskCount))->StopTask();
        break;
      default:
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 5));
        break;
    }
    if (stopAll && turn == stopAllAt) Component->StopTasks();
    // A pause that lasted long enough ends, or tasks would never finish.
    if (paused && turn % 8 == 7) {
      Component->ResumeTasks();
      paused = false;
    }
  }
  std::this_thread::sleep_for(50ms);  // any late duplicate would show up now
  Dispatcher->ProcessMessages();

  const std::vector<TTerminateNotice> notices = Notices();
  ASSERT_EQ(static_cast<int>(notices.size()), TaskCount + 1);
  std::map<int, int> perIndex;
  for (size_t i = 0; i + 1 < notices.size(); ++i) ++perIndex[notices[i].Index];
  for (int index = 0; index < TaskCount; ++index) EXPECT_EQ(perIndex[index], 1) << "task " << index;
  EXPECT_EQ(notices.back().Index, -1);
  EXPECT_EQ(Component->FinishedCount(), TaskCount);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ComponentStressTest, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace marvo::test
