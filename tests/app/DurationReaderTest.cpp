#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/DurationReader.h"
#include "engine/EngineThread.h"
#include "medialib/LibraryLoader.h"
#include "probe/AVProbe.h"
#include "support/TestSupport.h"

using namespace marvo;

namespace {

class DurationReaderTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no reader starts without its
  // libraries.
  void SetUp() override { ASSERT_TRUE(LoadLibraries(EngineLibrarySet)) << LastLoadError(); }

  // 2 s of H.264 with B-frames and AAC in Matroska, and 1 s of MP3.
  static std::string Video() {
    return test::Fixture("reader_h264_aac.mkv",
                         "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                         "-c:v libx264 -preset medium -c:a aac -ac 2");
  }
  static std::string Audio() { return test::Fixture("reader_tone.mp3", "-f lavfi -i sine=duration=1 -c:a libmp3lame"); }

  TPlainDispatcher Dispatcher;
};

}  // namespace

TEST_F(DurationReaderTest, ResultsArriveInTheMainThreadInTheGivenOrderAcrossRequests) {
  test::TTempDir temp;
  const std::string text = temp.File("notes.mp4");
  std::ofstream(text) << "not a media file";
  TDurationReader reader(Dispatcher, 2);
  std::vector<TDurationResult> results;
  std::vector<std::string> events;
  const TThreadId mainThread = CurrentThreadId();
  bool wrongThread = false;
  auto record = [&](const TDurationResult &result) {
    wrongThread = wrongThread || CurrentThreadId() != mainThread;
    results.push_back(result);
    events.push_back(result.Path);
  };
  // Many small files first, so that the workers finish them out of order.
  std::vector<std::string> first;
  // Even places hold the 2 s video and odd ones the 1 s audio; the text file then takes place 6,
  // the one that must fail.
  for (int i = 0; i < 6; ++i) first.push_back(i % 2 ? Audio() : Video());
  first.push_back(text);
  reader.Read(first, record, [&] { events.push_back("done 1"); });
  reader.Read({Audio()}, record, [&] { events.push_back("done 2"); });
  reader.Read({}, record, [&] { events.push_back("done 3"); });
  // Eleven events: 7 results and "done 1", 1 result and "done 2", then "done 3" alone, since an
  // empty request still reports its end.
  ASSERT_TRUE(Dispatcher.RunUntil([&] { return events.size() == 11; }, 60000));
  EXPECT_FALSE(wrongThread);
  ASSERT_EQ(results.size(), 8u);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(results[i].Path, first[i]) << i;
  EXPECT_EQ(events[7], "done 1");
  EXPECT_EQ(events[9], "done 2");
  EXPECT_EQ(events[10], "done 3");

  EXPECT_TRUE(results[0].Ok);
  EXPECT_NEAR(results[0].DurationUs / 1e6, 2.0, 0.1);
  EXPECT_TRUE(results[1].Ok);
  EXPECT_NEAR(results[1].DurationUs / 1e6, 1.0, 0.1);
  EXPECT_FALSE(results[6].Ok);
  EXPECT_FALSE(results[6].Error.empty());
  EXPECT_NE(results[6].Error.back(), '\n');
  EXPECT_EQ(reader.Pending(), 0);
}

TEST_F(DurationReaderTest, NothingIsDeliveredAfterTheReaderIsGone) {
  int delivered = 0;
  {
    TDurationReader reader(Dispatcher, 2);
    std::vector<std::string> files(20, Video());
    reader.Read(
        files, [&](const TDurationResult &) { ++delivered; }, [&] { ++delivered; });
    // Nothing has been delivered yet because the dispatcher has not run, so all 20 files still
    // count as pending when the reader is destroyed.
    EXPECT_EQ(reader.Pending(), 20);
  }
  // Results already posted would be served now; a short look is enough to see one arrive.
  Dispatcher.RunUntil([] { return false; }, 300);
  EXPECT_EQ(delivered, 0);
}

TEST_F(DurationReaderTest, AHandlerThatThrowsDoesNotHoldUpTheRest) {
  TDurationReader reader(Dispatcher, 1);
  std::vector<std::string> seen;
  bool done = false;
  reader.Read(
      {Audio(), Video(), Audio()},
      [&](const TDurationResult &result) {
        seen.push_back(result.Path);
        // Thrown after the push, so the failing result is still counted in seen.
        if (seen.size() == 1) throw std::runtime_error("handler failed");
      },
      [&] { done = true; });
  int errors = 0;
  // The handler's exception leaves RunUntil, so the loop enters it again for the remaining
  // results. A timeout ends the test through the ASSERT instead of looping forever.
  while (!done) {
    try {
      ASSERT_TRUE(Dispatcher.RunUntil([&] { return done; }, 60000));
    } catch (const std::runtime_error &) {
      ++errors;
    }
  }
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(seen.size(), 3u);
}

namespace {

// A named pipe that trickles a byte now and then, as a stalled network folder does: every read
// answers, none ever brings enough to know the file. The writer holds the pipe open for reading
// too, so that neither side's open waits for the other.
class TTricklingPipe {
 public:
  explicit TTricklingPipe(const std::string &path) : FPath(path) {
    if (mkfifo(path.c_str(), 0600) != 0) return;
    FFd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    FWriter = std::thread([this] {
      const char byte = 0;
      while (!FStop) {
        if (write(FFd, &byte, 1) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~TTricklingPipe() {
    FStop = true;
    if (FWriter.joinable()) FWriter.join();
    if (FFd >= 0) close(FFd);
  }
  bool Made() const { return FFd >= 0; }

 private:
  std::string FPath;
  int FFd = -1;
  std::atomic<bool> FStop{false};
  std::thread FWriter;
};

}  // namespace

// A probe that gets no answer gives up when asked to, and says why.
TEST_F(DurationReaderTest, AProbeThatGetsNoAnswerIsGivenUp) {
  test::TTempDir temp;
  const std::string path = temp.File("trickle.ts");
  TTricklingPipe pipe(path);
  ASSERT_TRUE(pipe.Made());
  TAVProbe probe;
  int asked = 0;
  // Given up once the probe has waited for a while; how long does not matter here.
  probe.SetGiveUp([&asked] { return ++asked > 200; });
  EXPECT_FALSE(probe.LoadFile(path));
  EXPECT_GT(asked, 200);
  EXPECT_NE(probe.LastError().find("did not answer"), std::string::npos) << probe.LastError();
}

// Only regular files are opened: a named pipe without a writer is refused at once (its open would
// wait for ever), and the files after it still come.
TEST_F(DurationReaderTest, ANamedPipeIsRefusedAndHoldsUpNothing) {
  test::TTempDir temp;
  const std::string pipe = temp.File("pipe.mkv");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  TDurationReader reader(Dispatcher, 1);
  std::vector<TDurationResult> results;
  bool done = false;
  reader.Read(
      {pipe, Audio()}, [&](const TDurationResult &result) { results.push_back(result); }, [&] { done = true; });
  ASSERT_TRUE(Dispatcher.RunUntil([&] { return done; }, 60000));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[0].Ok);
  EXPECT_EQ(results[0].Error, "not a regular file");
  EXPECT_TRUE(results[1].Ok);
}
