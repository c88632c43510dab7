// A file the probe loaded, handed over so that the next owner need not open and analyse it again.

#include <gtest/gtest.h>

#include "probe/AVProbe.h"
#include "probe/ProbeTestSupport.h"
#include "support/TestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

class TakeLoadedFile : public ProbeTest {};

// Where in the file the next packet read from `context` lies.
int64_t FirstPacketPosition(AVFormatContext *context) {
  TPacketPtr packet = MakePacket();
  return av_read_frame(context, packet.get()) >= 0 ? packet->pos : -1;
}

}  // namespace

TEST_F(TakeLoadedFile, HandsOverTheFileAsLoadedAndEmptiesTheProbe) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(VideoAudioMp4()));
  AVFormatContext *context = probe.FormatContext();
  TInputFormatPtr file = probe.TakeLoadedFile();
  ASSERT_EQ(file.get(), context);
  EXPECT_EQ(probe.FormatContext(), nullptr);
  EXPECT_EQ(probe.StreamCount(), -1);
  EXPECT_FALSE(probe.TakeLoadedFile());
  // Its streams are analysed and it reads from its first packet, like a file opened afresh.
  EXPECT_EQ(file->nb_streams, 2u);
  EXPECT_GT(file->streams[0]->codecpar->format, -1);
  TAVProbe fresh;
  ASSERT_TRUE(fresh.LoadFile(VideoAudioMp4()));
  EXPECT_EQ(FirstPacketPosition(file.get()), FirstPacketPosition(fresh.FormatContext()));
}

TEST_F(TakeLoadedFile, KeepsAFileItHasReadFromOrDoesNotOwn) {
  struct TCase {
    const char *What;
    void (*Use)(TAVProbe &);
  };
  const TCase cases[] = {
      {"a picture decoded", [](TAVProbe &probe) { probe.ReadFrameBitmap(); }},
      {"a seek", [](TAVProbe &probe) { probe.Seek(-1, 1000000); }},
  };
  for (const TCase &c : cases) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(MpegTwoSeconds()));
    c.Use(probe);
    EXPECT_FALSE(probe.TakeLoadedFile()) << c.What;
    EXPECT_TRUE(probe.OwnsContext()) << c.What;
    // Loading again starts from a file nothing has read from.
    ASSERT_TRUE(probe.LoadFile(MpegTwoSeconds()));
    EXPECT_TRUE(probe.TakeLoadedFile()) << c.What;
  }

  // A demuxer forced by name is not what a plain open of the file would choose.
  TAVProbe forced;
  ASSERT_TRUE(forced.LoadFile(MpegTwoSeconds(), "avi"));
  EXPECT_FALSE(forced.TakeLoadedFile());
  EXPECT_TRUE(forced.OwnsContext());

  TAVProbe owner;
  ASSERT_TRUE(owner.LoadFile(MpegTwoSeconds()));
  TAVProbe attached;
  attached.AttachContext(owner.FormatContext());
  EXPECT_FALSE(attached.TakeLoadedFile());
  EXPECT_EQ(attached.FormatContext(), owner.FormatContext());
}
