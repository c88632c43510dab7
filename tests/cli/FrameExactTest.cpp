// Every source frame once: clips whose every frame carries its number (eight broad black and white
// stripes, its bits, which survive any lossy coding) at the common camera and film rates, in
// Matroska (millisecond stamps) and MP4, with the picture starting from 0 to one frame after the
// sound. Each output is decoded and its numbers read back: a profile that keeps the source's rate
// writes every frame once, in order; one that changes the rate repeats or leaves out frames only
// as the two rates require.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "MarvoConvRunner.h"

using namespace marvo::test;

namespace {

constexpr int Width = 320;
constexpr int Height = 240;
constexpr int Bits = 8;
constexpr int Stripe = Width / Bits;
constexpr double Length = 1.2;  // seconds

struct TRate {
  const char *Text;  // for the ffmpeg tool
  double Value;
};

const TRate Rates[] = {
    {"24000/1001", 24000.0 / 1001}, {"25", 25}, {"30000/1001", 30000.0 / 1001}, {"60000/1001", 60000.0 / 1001}};

// Where the picture starts after the sound, in frames of the clip.
const double Offsets[] = {0, 0.25, 0.5, 0.75, 1};

// A clip of numbered frames whose picture starts `offset` frames after its sound.
std::string NumberedClip(const TRate &rate, const char *container, double offset) {
  char shift[32];
  std::snprintf(shift, sizeof shift, "%.6f", offset / rate.Value);
  const std::string lavfi = std::string("color=c=gray:size=320x240:rate=") + rate.Text +
                            ":duration=" + std::to_string(Length) +
                            ",format=gray,geq=lum='if(mod(floor(N/pow(2\\,floor(X/40)))\\,2)\\,235\\,16)',"
                            "format=yuv420p,setpts=PTS+" +
                            shift + "/TB";
  char name[96];
  std::snprintf(name, sizeof name, "frames_%s_%.2f.%s", rate.Text, offset, container);
  std::string file = name;
  std::replace(file.begin(), file.end(), '/', '_');
  return Fixture(file, "-f lavfi -i \"" + lavfi +
                           "\" -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.2 -c:v libx264 -preset "
                           "veryfast -threads 2 -c:a aac");
}

// The numbers of the output's pictures, in the order they are shown.
std::vector<int> FrameNumbers(const std::string &path) {
  std::string raw;
  const int status = RunCommand("ffmpeg -v error -i " + ShellQuote(path) +
                                    " -map 0:v:0 -fps_mode passthrough -vf scale=320:240 -f rawvideo -pix_fmt gray -",
                                &raw);
  std::vector<int> numbers;
  if (status != 0) return numbers;
  const size_t frame = static_cast<size_t>(Width) * Height;
  for (size_t start = 0; start + frame <= raw.size(); start += frame) {
    const unsigned char *row = reinterpret_cast<const unsigned char *>(raw.data()) + start + frame / 2;
    int number = 0;
    for (int bit = 0; bit < Bits; ++bit)
      if (row[bit * Stripe + Stripe / 2] > 128) number |= 1 << bit;
    numbers.push_back(number);
  }
  return numbers;
}

std::string Listed(const std::vector<int> &numbers) {
  std::string text;
  for (int n : numbers) text += " " + std::to_string(n);
  return text;
}

struct TCase {
  const TRate *Rate;
  const char *Container;
  double Offset;
  const char *Profile;
  double OutputRate;  // 0: the source's
  std::string Source;
  std::string Folder;
  TConvResult Result;
};

// Profile 14 writes 29.97 frames a second whatever the source's rate.
constexpr double DeviceRate = 30000.0 / 1001;

TEST(FrameExact, EverySourceFrameOnceUnlessTheRateChanges) {
  std::vector<TCase> cases;
  TTempDir out;
  for (const TRate &rate : Rates)
    for (const char *container : {"mkv", "mp4"})
      for (double offset : Offsets) {
        const std::string source = NumberedClip(rate, container, offset);
        ASSERT_FALSE(source.empty());
        std::vector<std::pair<const char *, double>> profiles = {{"42", 0}, {"raw", 0}};
        // Half a frame is where rounded stamps tipped pictures either way: every family there.
        if (offset == 0.5) profiles.insert(profiles.end(), {{"47", 0}, {"48", 0}, {"14", DeviceRate}});
        for (const auto &[profile, outputRate] : profiles)
          cases.push_back(
              {&rate, container, offset, profile, outputRate, source, out.File(std::to_string(cases.size())), {}});
      }

  std::atomic<size_t> next{0};
  const auto worker = [&] {
    TMarvoConv conv;
    for (size_t i = next++; i < cases.size(); i = next++)
      cases[i].Result = conv.Run(std::string("-p ") + cases[i].Profile + " -o " + ShellQuote(cases[i].Folder) + " " +
                                 ShellQuote(cases[i].Source));
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) workers.emplace_back(worker);
  for (std::thread &w : workers) w.join();

  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Rate->Text << " fps " << c.Container << ", picture " << c.Offset
                                    << " frame after the sound, profile " << c.Profile);
    ASSERT_EQ(c.Result.Status, 0) << c.Result.Err;
    const std::vector<int> numbers = FrameNumbers(c.Result.Out.substr(0, c.Result.Out.find('\n')));
    const std::vector<int> original = FrameNumbers(c.Source);
    ASSERT_FALSE(original.empty());
    SCOPED_TRACE("frames:" + Listed(numbers));
    ASSERT_FALSE(numbers.empty());
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    EXPECT_EQ(numbers.front(), 0);
    EXPECT_EQ(numbers.back(), original.back());
    if (c.OutputRate == 0) {
      // The source's rate: every frame once.
      std::vector<int> expected(original.size());
      for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i);
      EXPECT_EQ(numbers, expected);
      continue;
    }
    // Another rate: as many frames as the rate gives, each source frame shown as often as the two
    // rates call for (a faster output never leaves one out, a slower one never shows one twice).
    const double ratio = c.OutputRate / c.Rate->Value;
    EXPECT_NEAR(static_cast<double>(numbers.size()), original.size() * ratio, 1.5);
    int longestRun = 0, widestGap = 0;
    for (size_t i = 0, run = 1; i < numbers.size(); ++i, ++run) {
      if (i + 1 == numbers.size() || numbers[i + 1] != numbers[i]) {
        longestRun = std::max(longestRun, static_cast<int>(run));
        run = 0;
      }
      if (i > 0) widestGap = std::max(widestGap, numbers[i] - numbers[i - 1]);
    }
    EXPECT_LE(longestRun, static_cast<int>(std::ceil(ratio - 1e-3)));
    EXPECT_LE(widestGap, static_cast<int>(std::ceil(1 / ratio - 1e-3)));
  }
}

}  // namespace
