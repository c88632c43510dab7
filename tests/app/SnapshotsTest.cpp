// The progress window's frame capture and snapshot files.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/Snapshots.h"
#include "common/JpegFile.h"
#include "support/TestSupport.h"

using namespace marvo;
using test::TTempDir;

namespace {

// Each channel gets the same level, so the low byte of one pixel is enough to tell which picture
// was read back.
TBitmap Uniform(int width, int height, uint8_t level) {
  TBitmap bmp(width, height);
  bmp.Fill(level, level, level);
  return bmp;
}

// HOME points into a scratch folder for the fallback folder's sake.
class SnapshotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // getenv gives null for an unset variable, which a std::string must not be built from, and its
    // pointer may go stale after setenv. The value is therefore copied before HOME is changed.
    const char *home = std::getenv("HOME");
    FSavedHome = home ? home : "";
    setenv("HOME", FHome.Path().c_str(), 1);
  }
  void TearDown() override { setenv("HOME", FSavedHome.c_str(), 1); }

  TTempDir FHome;
  std::string FSavedHome;
  // Built from FHome, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  TIniFile Settings{FHome.File("settings.ini")};
};

}  // namespace

TEST_F(SnapshotsTest, TheSwitchedOnPicturesAreWrittenAndReplaceEarlierOnes) {
  const std::string folder = FHome.File("shots");
  Settings.WriteString("settings", "SnapOutPutDir", folder);
  // The defaults: both sizes in both formats.
  TSnapshotResult result = WriteSnapshots(Uniform(64, 48, 10), Uniform(372, 210, 10), Settings);
  // The vectors are compared in order: BMP before JPEG, and full before small within each format.
  // The first snapshot has no number in its names, although Number below is 1.
  EXPECT_EQ(result.Written, (std::vector<std::string>{folder + "/Snapshot_full.bmp", folder + "/Snapshot_small.bmp",
                                                      folder + "/Snapshot_full.jpg", folder + "/Snapshot_small.jpg"}));
  EXPECT_EQ(result.Warning, "");

  // The folder is returned with a closing slash, which the setting did not have.
  EXPECT_EQ(result.Folder, folder + "/");
  EXPECT_EQ(result.Number, 1);

  // JPEG only, quality from the settings; the second snapshot is numbered and the first stays.
  Settings.WriteInteger("settings", "snapBmp", 0);
  Settings.WriteInteger("settings", "jpgCmp", 90);
  result = WriteSnapshots(Uniform(64, 48, 200), Uniform(372, 210, 200), Settings);
  EXPECT_EQ(result.Written,
            (std::vector<std::string>{folder + "/Snapshot_full_2.jpg", folder + "/Snapshot_small_2.jpg"}));
  EXPECT_EQ(result.Number, 2);
  TBitmap read;
  LoadJpeg(folder + "/Snapshot_full_2.jpg", read);
  EXPECT_EQ(read.Width(), 64);
  // JPEG is lossy, so the grey level may be off by up to 3.
  EXPECT_NEAR(static_cast<int>(read.Pixel(10, 10) & 0xFF), 200, 3);
  LoadJpeg(folder + "/Snapshot_full.jpg", read);
  EXPECT_NEAR(static_cast<int>(read.Pixel(10, 10) & 0xFF), 10, 3);

  // The next number follows the highest in the folder, also when earlier ones were deleted, and
  // other files do not count.
  std::filesystem::remove(folder + "/Snapshot_full.jpg");
  std::filesystem::remove(folder + "/Snapshot_small.jpg");
  std::ofstream(folder + "/Snapshot_full_x.jpg") << "x";
  std::ofstream(folder + "/Snapshot_small_7.png") << "x";
  // The pair numbered 2 is still there, so the next is 3 even with the first JPEGs gone. Taking
  // "x" for a number or counting the .png would break this; the latter would give 8.
  EXPECT_EQ(NextSnapshotNumber(folder), 3);
  EXPECT_EQ(NextSnapshotNumber(FHome.File("no such folder")), 1);
}

TEST_F(SnapshotsTest, AFolderThatCannotBeMadeFallsBackToTheDefaultOne) {
  std::ofstream(FHome.File("plain")) << "x";
  // "plain" is a regular file, so no folder can be created below it, whatever rights the test runs
  // with.
  Settings.WriteString("settings", "SnapOutPutDir", FHome.File("plain/shots"));
  Settings.WriteInteger("settings", "snapJpg", 0);
  const TSnapshotResult result = WriteSnapshots(Uniform(8, 8, 1), Uniform(8, 8, 1), Settings);
  const std::string fallback = FHome.Path() + "/videoconverter";
  EXPECT_EQ(result.Warning,
            "无法创建输出目录:" + FHome.File("plain/shots") + ".It will create default directory " + fallback + "!");
  EXPECT_EQ(result.Written.size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(fallback + "/Snapshot_full.bmp"));
  // The setting is rewritten to the fallback, so the next snapshot reads a folder that works.
  EXPECT_EQ(Settings.ReadString("settings", "SnapOutPutDir", ""), fallback);
}

TEST_F(SnapshotsTest, BeforeTheFirstFrameNoFullSizePictureIsWritten) {
  Settings.WriteString("settings", "SnapOutPutDir", FHome.File("shots"));
  // An empty bitmap stands for the missing frame. It is left out in both formats, while the small
  // picture is still written in both.
  const TSnapshotResult result = WriteSnapshots(TBitmap(), Uniform(372, 210, 5), Settings);
  EXPECT_EQ(result.Written,
            (std::vector<std::string>{FHome.File("shots/Snapshot_small.bmp"), FHome.File("shots/Snapshot_small.jpg")}));
}

TEST(FrameCapture, TheWindowReadsWholeFramesWhileTheWorkerWrites) {
  TFrameCapture capture;
  TBitmap frame;
  EXPECT_FALSE(capture.Latest(frame));
  capture.Capture(TBitmap());  // an empty frame is not taken
  EXPECT_FALSE(capture.Latest(frame));

  std::atomic<bool> done{false};
  std::thread worker([&] {
    // The width runs through 64, 65 and 66, so the reader's bitmap has to follow a change of size
    // as well as of content. Neighbouring frames differ by one grey level, which makes a mix of
    // two visible.
    for (int i = 0; i < 2000; ++i) capture.Capture(Uniform(64 + i % 3, 48, static_cast<uint8_t>(i)));
    done = true;
  });
  while (!done) {
    if (!capture.Latest(frame)) continue;
    // Never half of one frame and half of the next.
    const uint32_t first = frame.Pixel(0, 0);
    ASSERT_EQ(frame.Pixel(frame.Width() - 1, frame.Height() - 1), first);
  }
  // Joining first makes sure that the last Capture is finished, so the frame read next must be
  // that of i = 1999.
  worker.join();
  ASSERT_TRUE(capture.Latest(frame));
  // The worker's cast to uint8_t wraps the level: 1999 - 7 * 256 = 207.
  EXPECT_EQ(frame.Pixel(0, 0) & 0xFF, 1999u & 0xFF);
  capture.Clear();
  EXPECT_FALSE(capture.Latest(frame));
}
