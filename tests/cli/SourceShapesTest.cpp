// Sources shaped as people have them, converted with one profile of every family: a DVD programme
// stream with 5.1 AC-3 sound and a 16:9 picture in 720x576, a silent camera clip of an odd size,
// and programme streams with stereo MP2 and AC-3 as controls.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "MarvoConvRunner.h"

using namespace marvo::test;

namespace {

constexpr double Length = 2.0;  // seconds of every fixture

std::string DvdClip() {
  return Fixture(
      "shapes_dvd_ac3_51.mpg",
      "-f lavfi -i testsrc2=size=720x576:rate=25:duration=2 -f lavfi -i sine=frequency=440:sample_rate=48000:"
      "duration=2 -vf setsar=64/45 -c:v mpeg2video -b:v 4M -c:a ac3 -ac 6 -ar 48000");
}

std::string SilentOddClip() {
  // A white frame round the picture shows where it ends (the test card has dark parts at its edges).
  return Fixture("shapes_silent_framed_720x405.mpg",
                 "-f lavfi -i testsrc=size=720x405:rate=25:duration=2 -vf drawbox=color=white:thickness=4 "
                 "-c:v mpeg2video -an");
}

std::string ProgrammeStream(const char *audio) {
  return Fixture(
      std::string("shapes_ps_stereo_") + audio + ".mpg",
      "-f lavfi -i testsrc2=size=720x576:rate=25:duration=2 -f lavfi -i sine=frequency=440:sample_rate=48000:"
      "duration=2 -c:v mpeg2video -c:a " +
          std::string(audio) + " -ac 2");
}

// A song as music shops sell it: MP3 with its cover picture.
std::string SongWithCover() {
  return Fixture(
      "shapes_song_with_cover.mp3",
      "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -f lavfi -i color=c=red:size=300x300:duration=1 "
      "-map 0 -map 1 -frames:v 1 -c:v mjpeg -disposition:v attached_pic -c:a libmp3lame");
}

// One profile of each family: iPod MPEG-4 and H.264, the AVI that keeps the source's size, DivX,
// PSP, 3GP with H.263, MOV (keeps the size), MPEG-1, M4A and MP3.
constexpr int Psp = 27;
const int Families[] = {0, 1, 17, 18, Psp, 32, 36, 37, 39, 40};

bool SoundOnly(int profile) {
  return profile == 39 || profile == 40;
}

double Number(const std::map<std::string, std::string> &fields, const std::string &key) {
  const auto it = fields.find(key);
  return it == fields.end() ? -1 : std::atof(it->second.c_str());
}

double SampleAspect(const std::map<std::string, std::string> &video) {
  const auto it = video.find("sample_aspect_ratio");
  if (it == video.end()) return 1;
  int num = 0, den = 0;
  if (std::sscanf(it->second.c_str(), "%d:%d", &num, &den) != 2 || num <= 0 || den <= 0) return 1;
  return static_cast<double>(num) / den;
}

// The shape the picture is shown in: the part of the frame that is not a black bar, with the
// frame's pixel aspect.
double ShownShape(const std::string &path, double sampleAspect) {
  int w = 0, h = 0;
  const std::vector<unsigned char> bgr = DecodeFrameBgr(path, 1.0, w, h);
  if (bgr.size() != static_cast<size_t>(w) * h * 3 || w == 0 || h == 0) return -1;
  const auto bright = [&](int x0, int x1, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) sum += bgr[(static_cast<size_t>(y) * w + x) * 3 + c];
    return sum / (3.0 * (x1 - x0) * (y1 - y0)) > 24;
  };
  int top = 0, bottom = h, left = 0, right = w;
  while (top < h - 1 && !bright(0, w, top, top + 1)) ++top;
  while (bottom > top + 1 && !bright(0, w, bottom - 1, bottom)) --bottom;
  while (left < w - 1 && !bright(left, left + 1, 0, h)) ++left;
  while (right > left + 1 && !bright(right - 1, right, 0, h)) --right;
  return (right - left) * sampleAspect / (bottom - top);
}

struct TSource {
  const char *Name;
  std::string Path;
  bool HasSound;
  bool HasPicture = true;
};

TEST(SourceShapes, EveryFamilyConvertsThemOrSaysWhyNot) {
  const TSource sources[] = {
      {"DVD with 5.1 AC-3", DvdClip(), true},
      {"silent 720x405 clip", SilentOddClip(), false},
      {"programme stream with MP2", ProgrammeStream("mp2"), true},
      {"programme stream with stereo AC-3", ProgrammeStream("ac3"), true},
      // Its cover is no video: a video profile makes a file with the sound only.
      {"song with a cover", SongWithCover(), true, false},
  };
  struct TJob {
    const TSource *Source;
    int Profile;
    std::string Folder;
    TConvResult Result;
  };
  std::vector<TJob> jobs;
  TTempDir out;
  for (const TSource &source : sources)
    for (int profile : Families) {
      // The controls only need to show that the sound path still works: one profile with a picture and one without.
      if (&source >= &sources[2] && profile != 0 && profile != 40 && (source.HasPicture || profile != 17)) continue;
      jobs.push_back({&source, profile, out.File(std::to_string(jobs.size())), {}});
    }
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    TMarvoConv conv;
    for (size_t i = next++; i < jobs.size(); i = next++)
      jobs[i].Result = conv.Run("-p " + std::to_string(jobs[i].Profile) + " -o " + ShellQuote(jobs[i].Folder) + " " +
                                ShellQuote(jobs[i].Source->Path));
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();

  for (const TJob &job : jobs) {
    SCOPED_TRACE(testing::Message() << job.Source->Name << ", profile " << job.Profile);
    const TConvResult &r = job.Result;
    if (!job.Source->HasSound && SoundOnly(job.Profile)) {
      EXPECT_EQ(r.Status, 1);
      EXPECT_NE(r.Err.find("has no sound to convert"), std::string::npos) << r.Err;
      EXPECT_EQ(r.Out, "");
      continue;
    }
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string output = r.Out.substr(0, r.Out.find('\n'));
    const TProbeResult probe = Probe(output);
    ASSERT_TRUE(probe.Ok);
    EXPECT_NEAR(Number(probe.Format, "duration"), Length, 0.15);
    // A PSP plays only files with sound: a silent source gets a silent track as long as its picture.
    const bool silentTrack = !job.Source->HasSound && job.Profile == Psp;
    if (!job.Source->HasSound && !silentTrack) {
      EXPECT_EQ(probe.CountStreams("audio"), 0);
    } else {
      ASSERT_EQ(probe.CountStreams("audio"), 1);
      EXPECT_NEAR(Number(*probe.Stream("audio"), "duration"), Length, 0.15);
    }
    if (silentTrack) {
      int channels = 0, rate = 0;
      const std::vector<short> samples = DecodeAudioS16(output, channels, rate);
      ASSERT_FALSE(samples.empty());
      short loudest = 0;
      for (short s : samples) loudest = std::max<short>(loudest, static_cast<short>(std::abs(s)));
      EXPECT_LT(loudest, 64);
    }
    if (SoundOnly(job.Profile) || !job.Source->HasPicture) {
      EXPECT_EQ(probe.CountStreams("video"), 0);
      continue;
    }
    ASSERT_EQ(probe.CountStreams("video"), 1);
    const auto &video = *probe.Stream("video");
    const int width = static_cast<int>(Number(video, "width"));
    const int height = static_cast<int>(Number(video, "height"));
    EXPECT_EQ(width % 2, 0) << width;
    EXPECT_EQ(height % 2, 0) << height;
    // Every source here is shown at 16:9; the DVD stores it in 720x576 (5:4).
    if (job.Source->Path == sources[0].Path || job.Source->Path == sources[1].Path) {
      EXPECT_NEAR(ShownShape(output, SampleAspect(video)), 16.0 / 9, 0.05) << width << "x" << height;
    }
  }
}

}  // namespace
