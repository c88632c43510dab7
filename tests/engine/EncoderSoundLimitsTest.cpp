// The nearest rate and channel layout that the real encoders of this FFmpeg take.

#include <gtest/gtest.h>

#include <string>

#include "engine/EncoderSoundLimits.h"

using namespace marvo;

namespace {

std::string NearestLayoutName(const char *encoder, const char *layout) {
  const AVCodec *codec = avcodec_find_encoder_by_name(encoder);
  if (!codec) return std::string("no encoder ") + encoder;
  AVChannelLayout wanted{};
  if (av_channel_layout_from_string(&wanted, layout) < 0) return std::string("no layout ") + layout;
  AVChannelLayout nearest = NearestEncoderLayout(codec, wanted);
  char text[128] = {0};
  av_channel_layout_describe(&nearest, text, sizeof text);
  av_channel_layout_uninit(&wanted);
  av_channel_layout_uninit(&nearest);
  return text;
}

}  // namespace

TEST(EncoderSoundLimits, TheNearestListedRate) {
  struct TCase {
    const char *Encoder;
    int Rate;
    int Expected;
  };
  const TCase cases[] = {
      {"aac", 11024, 11025},                                     // a camera's rate
      {"aac", 96000, 96000},                                     // listed
      {"libmp3lame", 96000, 48000},                              // above the highest
      {"libmp3lame", 11024, 11025}, {"libmp3lame", 4000, 8000},  // below the lowest
      {"libopus", 44100, 48000},    {"libopus", 22050, 24000},
      {"libopus", 10000, 12000},                             // halfway between 8000 and 12000 goes up
      {"ac3", 22050, 32000},        {"flac", 11024, 11024},  // lists none: takes any
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Encoder) + " " + std::to_string(c.Rate));
    const AVCodec *codec = avcodec_find_encoder_by_name(c.Encoder);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(NearestEncoderRate(codec, c.Rate), c.Expected);
  }
}

TEST(EncoderSoundLimits, TheNearestLayout) {
  struct TCase {
    const char *Encoder;
    const char *Layout;
    const char *Expected;
  };
  const TCase cases[] = {
      {"libopus", "5.1(side)", "5.1"},  // the Vorbis channel order's six channels
      {"libopus", "5.1", "5.1"},
      {"libopus", "quad(side)", "quad"},
      {"libopus", "7.1", "7.1"},
      {"libvorbis", "5.1(side)", "5.1"},
      {"libmp3lame", "5.1", "stereo"},  // stereo-only encoders mix down
      {"libmp3lame", "5.1(side)", "stereo"},
      {"libmp3lame", "mono", "mono"},
      {"mp2", "3.0", "stereo"},
      {"alac", "5.1(side)", "5.1"},
      {"alac", "7.1", "7.1(wide)"},
      {"aac", "5.1(side)", "5.1(side)"},  // lists none: takes any
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Encoder) + " " + c.Layout);
    EXPECT_EQ(NearestLayoutName(c.Encoder, c.Layout), c.Expected);
  }
}
