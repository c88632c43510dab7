// Sources as people have them that came out wrong: a film with its cover picture, a cropped
// picture, an interlaced DVD-style MPEG-2, and a phone's clip at a 90 kHz rate that MPEG-4 cannot
// signal. Each is converted with the profiles that met it, and the output checked with ffprobe and
// by decoding it.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "MarvoConvRunner.h"

using namespace marvo::test;

namespace {

// 640x360 at 25 fps with a 600x600 cover attached, as Matroska files keep one.
std::string FilmWithCover() {
  const std::string cover = Fixture("everyday_cover_600.jpg", "-f lavfi -i color=c=red:size=600x600 -frames:v 1");
  return Fixture("everyday_film_with_cover.mkv",
                 "-f lavfi -i testsrc2=size=640x360:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v libx264 "
                 "-threads 2 -c:a aac -attach " +
                     ShellQuote(cover) + " -metadata:s:t mimetype=image/jpeg -metadata:s:t filename=cover.jpg");
}

// A bright 640x360 picture (so that bars around it show where it ends) with square pixels.
std::string BrightClip() {
  return Fixture("everyday_bright_640x360.mkv",
                 "-f lavfi -i color=c=0xc8c8c8:size=640x360:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                 "-vf drawbox=x=300:y=160:w=40:h=40:color=blue:t=fill -c:v libx264 -threads 2 -c:a aac");
}

// PAL interlaced MPEG-2 as a DVD holds it: two fields of a moving picture in each frame, top first.
std::string InterlacedMpeg2() {
  return Fixture("everyday_interlaced_tff.mpg",
                 "-f lavfi -i \"testsrc2=size=720x576:rate=50:duration=2,tinterlace=interleave_top,fieldorder=tff\" "
                 "-f lavfi -i sine=duration=2 -c:v mpeg2video -flags +ildct+ilme -top 1 -threads 1 -b:v 6M -c:a mp2");
}

// Interlaced pictures in a file that does not say so: MPEG-4 in AVI, coded as whole pictures.
std::string UnsaidInterlaced() {
  return Fixture("everyday_interlaced_unsaid.avi",
                 "-f lavfi -i \"testsrc2=size=720x576:rate=50:duration=2,tinterlace=interleave_top\" "
                 "-f lavfi -i sine=duration=2 -c:v mpeg4 -q:v 2 -threads 1 -c:a libmp3lame");
}

// A phone's clip: a 90 kHz time base and frames of 2999 ticks (a rate of 90000/2999).
std::string PhoneClip() {
  return Fixture("everyday_phone_90khz.mp4",
                 "-f lavfi -i testsrc2=size=320x240:rate=30:duration=3 -f lavfi -i sine=duration=3 "
                 "-vf \"settb=1/90000,setpts=N*2999\" -fps_mode passthrough -enc_time_base 1/90000 "
                 "-video_track_timescale 90000 -c:v libx264 -threads 2 -c:a aac");
}

// A clip that changes its rate: 30 pictures in its first second, 15 in its second.
std::string VariableRateClip() {
  return Fixture("everyday_30_then_15fps.mp4",
                 "-f lavfi -i testsrc2=size=320x240:rate=30:duration=2 -f lavfi -i sine=duration=2 "
                 "-vf \"select='lt(t\\,1)+eq(mod(n\\,2)\\,0)'\" -fps_mode vfr -video_track_timescale 90000 "
                 "-c:v libx264 -threads 2 -c:a aac");
}

double Number(const std::map<std::string, std::string> &fields, const std::string &key) {
  const auto it = fields.find(key);
  return it == fields.end() ? -1 : std::atof(it->second.c_str());
}

std::string Field(const std::map<std::string, std::string> &fields, const std::string &key) {
  const auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

// The shape of the part of the first picture that is not a black bar, in square pixels.
double ShownShape(const std::string &path, double sampleAspect) {
  int w = 0, h = 0;
  const std::vector<unsigned char> bgr = DecodeFrameBgr(path, 0.5, w, h);
  if (bgr.size() != static_cast<size_t>(w) * h * 3 || w == 0 || h == 0) return -1;
  const auto bright = [&](int x, int y) { return bgr[(static_cast<size_t>(y) * w + x) * 3 + 1] > 100; };
  int left = 0, right = w, top = 0, bottom = h;
  while (left < w - 1 && !bright(left, h / 4)) ++left;
  while (right > left + 1 && !bright(right - 1, h / 4)) --right;
  while (top < h - 1 && !bright(w / 4, top)) ++top;
  while (bottom > top + 1 && !bright(w / 4, bottom - 1)) --bottom;
  return (right - left) * sampleAspect / (bottom - top);
}

double SampleAspect(const std::map<std::string, std::string> &video) {
  int num = 0, den = 0;
  if (std::sscanf(Field(video, "sample_aspect_ratio").c_str(), "%d:%d", &num, &den) != 2 || num <= 0 || den <= 0)
    return 1;
  return static_cast<double>(num) / den;
}

// The pictures idet finds interlaced (top or bottom field first) and progressive in a file.
struct TFieldCount {
  int Interlaced = -1;
  int Progressive = -1;
};
TFieldCount CountFields(const std::string &path) {
  std::string text;
  RunCommand("ffmpeg -v info -nostats -i " + ShellQuote(path) + " -map 0:v:0 -vf idet -f null - 2>&1", &text);
  TFieldCount count;
  const size_t at = text.find("Multi frame detection:");
  int tff = 0, bff = 0, progressive = 0;
  if (at != std::string::npos &&
      std::sscanf(text.c_str() + at, "Multi frame detection: TFF: %d BFF: %d Progressive: %d", &tff, &bff,
                  &progressive) == 3) {
    count.Interlaced = tff + bff;
    count.Progressive = progressive;
  }
  return count;
}

enum class TCheck { Cover, Crop, Interlaced, PhoneRate, VariableRate };

struct TCase {
  const char *Name;
  TCheck Check;
  std::string Source;
  std::string Arguments;  // profile and options
  // What comes out.
  int Width = 0;
  int Height = 0;
  double Shape = 0;  // of the picture without bars, square pixels
};

TEST(EverydaySources, ComeOutWithTheirOwnPictureShapeFieldsAndRate) {
  std::vector<TCase> cases = {
      // The cover gives the output neither its size nor its rate.
      {"cover, H.264", TCheck::Cover, FilmWithCover(), "-p 42", 640, 360},
      {"cover, H.265", TCheck::Cover, FilmWithCover(), "-p 46", 640, 360},
      {"cover, AV1", TCheck::Cover, FilmWithCover(), "-p 48", 640, 360},
      // The left 80 columns cropped: 560x360 with square pixels, then the profile's fit.
      {"crop, same size", TCheck::Crop, BrightClip(), "-p 42 --crop 0,0,80,0", 560, 360, 560.0 / 360},
      {"crop, raw engine", TCheck::Crop, BrightClip(), "-p raw --crop 0,0,80,0", 560, 360, 560.0 / 360},
      {"crop, 1080p cap", TCheck::Crop, BrightClip(), "-p 43 --crop 40,40,0,0", 640, 280, 640.0 / 280},
      {"crop, device letterbox", TCheck::Crop, BrightClip(), "-p 14 --crop 0,0,80,0", 320, 240, 560.0 / 360},
      // Interlaced pictures come out whole and say so.
      {"interlaced, H.264", TCheck::Interlaced, InterlacedMpeg2(), "-p 42", 720, 576},
      {"interlaced, 720p cap", TCheck::Interlaced, InterlacedMpeg2(), "-p 44", 0, 0},
      {"interlaced, VP9", TCheck::Interlaced, InterlacedMpeg2(), "-p 47", 720, 576},
      {"interlaced and cropped", TCheck::Interlaced, InterlacedMpeg2(), "-p 42 --crop 0,0,240,0", 480, 576},
      {"interlaced, not said", TCheck::Interlaced, UnsaidInterlaced(), "-p 42", 720, 576},
      // MPEG-4 Part 2 takes the standard rate nearest to the phone's.
      {"phone clip, AVI MPEG-4 as source", TCheck::PhoneRate, PhoneClip(), "-p 17", 320, 240},
      {"phone clip, iPod MPEG-4", TCheck::PhoneRate, PhoneClip(), "-p 0", 320, 240},
      // The quality profiles keep a variable rate: no picture repeated in the slower second.
      {"variable rate, MP4", TCheck::VariableRate, VariableRateClip(), "-p 42", 320, 240},
      {"variable rate, WebM", TCheck::VariableRate, VariableRateClip(), "-p 47", 320, 240},
  };
  TTempDir out;
  std::vector<TConvResult> results(cases.size());
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    TMarvoConv conv;
    for (size_t i = next++; i < cases.size(); i = next++)
      results[i] = conv.Run(cases[i].Arguments + " -o " + ShellQuote(out.File(std::to_string(i))) + " " +
                            ShellQuote(cases[i].Source));
  };
  std::thread a(worker), b(worker), c(worker);
  a.join();
  b.join();
  c.join();

  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase &c = cases[i];
    const TConvResult &result = results[i];
    SCOPED_TRACE(c.Name);
    ASSERT_FALSE(c.Source.empty());
    ASSERT_EQ(result.Status, 0) << result.Err;
    const std::string output = result.Out.substr(0, result.Out.find('\n'));
    const TProbeResult probe = Probe(output, true);
    ASSERT_TRUE(probe.Ok);
    ASSERT_EQ(probe.CountStreams("video"), 1);
    const auto &video = *probe.Stream("video");
    if (c.Width > 0) {
      EXPECT_EQ(Number(video, "width"), c.Width);
      EXPECT_EQ(Number(video, "height"), c.Height);
    }
    switch (c.Check) {
      case TCheck::Cover:
        EXPECT_EQ(Field(video, "r_frame_rate"), "25/1");
        EXPECT_EQ(Number(video, "nb_read_frames"), 25);
        break;
      case TCheck::Crop:
        EXPECT_NEAR(ShownShape(output, SampleAspect(video)), c.Shape, 0.03) << Field(video, "sample_aspect_ratio");
        // The source's pixels are square, and so are the output's.
        EXPECT_NEAR(SampleAspect(video), 1.0, 1e-9);
        break;
      case TCheck::Interlaced: {
        EXPECT_EQ(Field(video, "field_order"), "progressive");
        EXPECT_EQ(Number(video, "nb_read_frames"), 50);
        const TFieldCount fields = CountFields(output);
        // idet needs a few pictures before it decides; the source gives 50 of 50 interlaced.
        EXPECT_LE(fields.Interlaced, 5);
        EXPECT_GE(fields.Progressive, 45);
        break;
      }
      case TCheck::PhoneRate:
        EXPECT_EQ(Field(video, "codec_name"), "mpeg4");
        EXPECT_NEAR(Number(video, "nb_read_frames"), 90, 1);
        EXPECT_NEAR(Number(probe.Format, "duration"), 3.0, 0.1);
        break;
      case TCheck::VariableRate:
        EXPECT_EQ(Number(video, "nb_read_frames"), 45);
        EXPECT_NEAR(Number(probe.Format, "duration"), 2.0, 0.1);
        break;
    }
  }
  // The fixtures are what they should be: every picture has two fields, and one file does not say.
  EXPECT_GE(CountFields(InterlacedMpeg2()).Interlaced, 45);
  EXPECT_GE(CountFields(UnsaidInterlaced()).Interlaced, 45);
  const TProbeResult unsaid = Probe(UnsaidInterlaced());
  ASSERT_TRUE(unsaid.Ok && unsaid.Stream("video"));
  EXPECT_EQ(Field(*unsaid.Stream("video"), "field_order"), "unknown");
}

}  // namespace

// A broadcast recording whose picture size changes on the way, as at an advertisement: interlaced
// MPEG-2 at 720x576 for a second, then at 352x288, in one transport stream. The filter graph that
// deinterlaces was set up for the first size; the smaller pictures reach it converted back to that
// size, never read past their end.
TEST(EverydaySources, ABroadcastThatChangesItsPictureSizeComesOutWhole) {
  const std::string parts[] = {
      Fixture("everyday_broadcast_576.ts",
              "-f lavfi -i testsrc2=size=720x576:rate=25:duration=1 -c:v mpeg2video "
              "-flags +ildct+ilme -top 1 -b:v 4M -f mpegts"),
      Fixture("everyday_broadcast_288.ts",
              "-f lavfi -i testsrc2=size=352x288:rate=25:duration=1 -c:v mpeg2video "
              "-flags +ildct+ilme -top 1 -b:v 2M -f mpegts"),
  };
  // What the second part looks like at the first part's size.
  const std::string expected =
      Fixture("everyday_broadcast_288_at_576.mkv", "-i " + ShellQuote(parts[1]) + " -vf scale=720:576 -c:v ffv1");
  TTempDir out;
  const std::string joined = out.File("broadcast.ts");
  {
    std::ofstream to(joined, std::ios::binary);
    for (const std::string &part : parts) {
      std::ifstream from(part, std::ios::binary);
      to << from.rdbuf();
    }
  }
  TMarvoConv conv;
  const TConvResult result = conv.Run("-p 42 -o " + ShellQuote(out.File("o")) + " " + ShellQuote(joined));
  ASSERT_EQ(result.Status, 0) << result.Err;
  const std::string output = result.Out.substr(0, result.Out.find('\n'));
  const TProbeResult probe = Probe(output, true);
  ASSERT_TRUE(probe.Ok);
  const auto &video = *probe.Stream("video");
  EXPECT_EQ(Number(video, "width"), 720);
  EXPECT_EQ(Number(video, "height"), 576);
  EXPECT_GE(Number(video, "nb_read_frames"), 48);
  // The second part's pictures are its own, scaled: not rows read from elsewhere.
  int w = 0, h = 0, ew = 0, eh = 0;
  const std::vector<unsigned char> got = DecodeFrameBgr(output, 1.5, w, h);
  const std::vector<unsigned char> want = DecodeFrameBgr(expected, 0.5, ew, eh);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_FALSE(got.empty());
  double difference = 0;
  for (size_t i = 0; i < got.size(); ++i) difference += std::abs(static_cast<int>(got[i]) - static_cast<int>(want[i]));
  EXPECT_LT(difference / static_cast<double>(got.size()), 12.0);
}
