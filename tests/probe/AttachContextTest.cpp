/*
 * Checks that a probe can describe a media file opened by someone else without taking it over. The
 * tests open the file directly through avformat, lend the raw pointer to a TAVProbe, and
 * afterwards look at both the probe's answers and the owner's context. The owner is declared
 * before the probe that borrows from it, so it is destroyed later and the borrowed pointer stays
 * valid.
 */
#include <gtest/gtest.h>

#include "probe/AVProbe.h"
#include "probe/ProbeLog.h"
#include "probe/ProbeTestSupport.h"
#include "support/TestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// Opens a file the way another owner (the engine, the player) does.
TInputFormatPtr OpenElsewhere(const std::string &path) {
  AVFormatContext *context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  // Ownership is taken before the next call that can fail, so the early return below does not leak
  // the open context.
  TInputFormatPtr owned(context);
  if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
  return owned;
}

class AttachContext : public ProbeTest {};

}  // namespace

TEST_F(AttachContext, DescribesTheOwnersFileLikeItsOwnAndLeavesItOpen) {
  const std::string path = VideoAudioMp4();
  TInputFormatPtr owner = OpenElsewhere(path);
  ASSERT_TRUE(owner);
  TAVProbe own;
  ASSERT_TRUE(own.LoadFile(path));
  {
    TAVProbe attached;
    attached.AttachContext(owner.get());
    EXPECT_FALSE(attached.OwnsContext());
    EXPECT_EQ(attached.FormatContext(), owner.get());
    EXPECT_EQ(attached.StreamCount(), 2);
    EXPECT_EQ(attached.FirstAudioStream(), 1);
    EXPECT_EQ(attached.GetVideoInfo().Width, 320);
    // Same text, though the attached probe takes the size from the disk instead of the owner's I/O.
    EXPECT_EQ(attached.GetFileInfoText(), own.GetFileInfoText());
  }
  // The probe is gone; the owner's context is still open and readable.
  TPacketPtr packet = MakePacket();
  EXPECT_GE(av_read_frame(owner.get(), packet.get()), 0);
}

// A refusal must show in three places: the exception, LastError and the log, where the text gains
// a line break. Opening a file already moves its read position, so the final check compares with a
// freshly opened copy instead of with 0.
TEST_F(AttachContext, SeekAndReadRefuseTheOwnersFile) {
  TInputFormatPtr owner = OpenElsewhere(MpegTwoSeconds());
  ASSERT_TRUE(owner);
  TAVProbe probe;
  probe.AttachContext(owner.get());
  TLogCapture log;
  try {
    probe.Seek(-1, 1000000);
    ADD_FAILURE() << "Seek did not raise";
  } catch (const EAVProbeError &e) {
    EXPECT_STREQ(e.what(), "file cannot be seeked, handle is readonly.");
  }
  EXPECT_EQ(probe.LastError(), "file cannot be seeked, handle is readonly.");
  EXPECT_TRUE(log.Has(probe::LogInfo, "file cannot be seeked, handle is readonly.\n"));
  try {
    probe.ReadFrameBitmap();
    ADD_FAILURE() << "ReadFrameBitmap did not raise";
  } catch (const EAVProbeError &e) {
    EXPECT_STREQ(e.what(), "frame cannot be read, handle is readonly.");
  }
  EXPECT_EQ(probe.LastError(), "frame cannot be read, handle is readonly.");
  EXPECT_TRUE(log.Has(probe::LogInfo, "frame cannot be read, handle is readonly.\n"));
  // Nothing was read from the owner's file.
  EXPECT_EQ(avio_tell(owner->pb), avio_tell(OpenElsewhere(MpegTwoSeconds())->pb));
}

TEST_F(AttachContext, DetachingOrLoadingForgetsTheContextWithoutClosingIt) {
  TInputFormatPtr owner = OpenElsewhere(MpegTwoSeconds());
  ASSERT_TRUE(owner);
  TAVProbe probe;
  probe.AttachContext(owner.get());
  // Attaching null is the way to detach; the probe then answers -1 like one that never had a file.
  probe.AttachContext(nullptr);
  EXPECT_EQ(probe.FormatContext(), nullptr);
  EXPECT_EQ(probe.StreamCount(), -1);

  probe.AttachContext(owner.get());
  ASSERT_TRUE(probe.LoadFile(AudioOnlyMp3()));
  EXPECT_TRUE(probe.OwnsContext());
  // Attaching over an owned file closes that one and describes the other.
  probe.AttachContext(owner.get());
  EXPECT_EQ(probe.FormatName(), "avi");
  // Close must only let go of a borrowed context. Had it been freed here, the read below would
  // touch released memory.
  probe.Close();
  TPacketPtr packet = MakePacket();
  EXPECT_GE(av_read_frame(owner.get(), packet.get()), 0);
}

// The pointer passed in is the one the probe already owns. Closing the old file before storing the
// new pointer would leave it dangling, so this case must change nothing, ownership included;
// decoding a picture shows the context still works.
TEST_F(AttachContext, AttachingTheProbesOwnFileKeepsIt) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(MpegTwoSeconds()));
  probe.AttachContext(probe.FormatContext());
  ASSERT_NE(probe.FormatContext(), nullptr);
  EXPECT_TRUE(probe.OwnsContext());
  EXPECT_EQ(probe.StreamCount(), 1);
  EXPECT_EQ(probe.ReadFrameBitmap().Width(), 176);
}
