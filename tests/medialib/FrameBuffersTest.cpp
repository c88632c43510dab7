#include <gtest/gtest.h>

#include <cstring>

#include "medialib/FrameBuffers.h"

using namespace marvo;

namespace {

TFramePtr Picture(int value) {
  TFramePtr frame = MakeFrame();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 64;
  frame->height = 48;
  frame->pts = 7;
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  for (int plane = 0; plane < 3; ++plane)
    std::memset(frame->data[plane], value, static_cast<size_t>(frame->linesize[plane]) * (plane ? 24 : 48));
  return frame;
}

}  // namespace

// The frame the engine reuses for every picture while the encoder may still hold the previous one.
TEST(FrameBuffersTest, ASharedFrameGetsNewBuffersAndTheOtherHolderKeepsItsPicture) {
  TFramePtr reused = Picture(10);
  TFramePtr held(av_frame_clone(reused.get()));
  ASSERT_TRUE(held);

  ASSERT_TRUE(MakeWritableForOverwrite(reused.get()));
  EXPECT_TRUE(av_frame_is_writable(reused.get()));
  EXPECT_NE(reused->data[0], held->data[0]);
  EXPECT_EQ(reused->format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(reused->width, 64);
  EXPECT_EQ(reused->height, 48);
  EXPECT_EQ(reused->pts, 7);
  std::memset(reused->data[0], 200, static_cast<size_t>(reused->linesize[0]) * 48);
  EXPECT_EQ(held->data[0][0], 10);
  EXPECT_EQ(held->data[0][held->linesize[0] * 47 + 63], 10);
}

TEST(FrameBuffersTest, AFrameOfItsOwnKeepsItsBuffersAndSoundKeepsItsLayout) {
  TFramePtr own = Picture(10);
  uint8_t *before = own->data[0];
  ASSERT_TRUE(MakeWritableForOverwrite(own.get()));
  EXPECT_EQ(own->data[0], before);

  TFramePtr sound = MakeFrame();
  sound->format = AV_SAMPLE_FMT_FLTP;
  sound->sample_rate = 44100;
  sound->nb_samples = 1152;
  av_channel_layout_default(&sound->ch_layout, 2);
  ASSERT_EQ(av_frame_get_buffer(sound.get(), 0), 0);
  TFramePtr held(av_frame_clone(sound.get()));
  ASSERT_TRUE(MakeWritableForOverwrite(sound.get()));
  EXPECT_NE(sound->data[1], held->data[1]);
  EXPECT_EQ(sound->nb_samples, 1152);
  EXPECT_EQ(sound->sample_rate, 44100);
  EXPECT_EQ(sound->ch_layout.nb_channels, 2);
  EXPECT_NE(sound->data[1], nullptr);
}

// The engine's stream of scaled pictures, each held by the encoder until the next is written: the
// buffers come round again instead of a new picture for each, and a held picture is never written.
TEST(FrameBuffersTest, ARecyclerTakesBackTheBuffersNobodyHoldsAndNeverTheHeldOnes) {
  TPictureRecycler recycler;
  TFramePtr reused = Picture(10);
  uint8_t *const first = reused->data[0];

  TFramePtr held(av_frame_clone(reused.get()));
  ASSERT_TRUE(recycler.MakeWritable(reused));
  EXPECT_TRUE(av_frame_is_writable(reused.get()));
  EXPECT_NE(reused->data[0], first);
  EXPECT_EQ(reused->pts, 7);

  // Still held: the set-aside buffers are not taken back.
  TFramePtr heldSecond(av_frame_clone(reused.get()));
  ASSERT_TRUE(recycler.MakeWritable(reused));
  EXPECT_NE(reused->data[0], first);
  EXPECT_NE(reused->data[0], heldSecond->data[0]);
  std::memset(reused->data[0], 200, static_cast<size_t>(reused->linesize[0]) * 48);
  EXPECT_EQ(held->data[0][0], 10);

  // Let go: the first buffers serve again, with the current picture's properties.
  held.reset();
  TFramePtr heldThird(av_frame_clone(reused.get()));
  reused->pts = 9;
  ASSERT_TRUE(recycler.MakeWritable(reused));
  EXPECT_EQ(reused->data[0], first);
  EXPECT_EQ(reused->pts, 9);
  EXPECT_EQ(heldThird->data[0][0], 200);
}
