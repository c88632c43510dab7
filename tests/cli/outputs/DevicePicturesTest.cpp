// The pictures of every profile from an HDR10 phone clip, and the rate that the profiles made for a
// class of players keep.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

#include "MarvoConvRunner.h"
#include "OutputChecks.h"
#include "app/IniFile.h"
#include "app/LevelLimits.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileKind.h"
#include "app/ProfileLists.h"
#include "common/Convert.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// A phone's HDR10 clip: the test pattern with its white at 1000 nits in PQ with BT.2020 primaries,
// 10-bit HEVC with its mastering display (a P3 display of 1000 nits) and light levels (MaxCLL
// 1000, MaxFALL 400) in SEI messages, as x265 writes them. Shown without tone mapping it is grey:
// its brightest luma is below 185.
std::string Hdr10Clip() {
  return Fixture("pq10_hdr10_md1000_cll1000-400_320x240_25fps_1s_x265.mkv",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 -vf "
                 "zscale=tin=bt709:pin=bt709:min=bt709:rin=tv:t=smpte2084:p=bt2020:m=bt2020nc:r=tv:npl=1000,"
                 "format=yuv420p10le -c:v libx265 -x265-params "
                 "'log-level=error:pools=none:frame-threads=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)"
                 "WP(15635,16450)L(10000000,1):max-cll=1000,400' -color_trc smpte2084 -color_primaries bt2020 "
                 "-colorspace bt2020nc -c:a aac");
}

const TIniDocument &ShippedProfiles() {
  static const TIniDocument profiles = [] {
    const char *source = std::getenv("MARVO_SOURCE_DIR");
    return TIniFile(std::string(source ? source : ".") + "/data/marvovideoformat.ini").Load();
  }();
  return profiles;
}

// The codecs whose streams say which colours they hold.
bool SignalsColour(const std::string &codec) {
  static const std::set<std::string> codecs = {"h264", "hevc", "vp9", "av1", "mpeg2video"};
  return codecs.count(codec) > 0;
}

// The first picture scaled to 64x48 in 24-bit RGB, as the ffmpeg tool shows it: by the colour
// matrix the stream names, else by its size (BT.601 for a standard-definition picture).
std::string SmallRgb(const std::string &path, const std::string &filters = "") {
  std::string output;
  RunCommand("ffmpeg -v error -nostdin -i " + ShellQuote(path) + " -map 0:v:0 -vf " +
                 ShellQuote(filters + (filters.empty() ? "" : ",") + "scale=64:48,format=rgb24") +
                 " -frames:v 1 -f rawvideo -",
             &output);
  return output;
}

double MeanDifference(const std::string &a, const std::string &b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    sum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
  return sum / static_cast<double>(a.size());
}

}  // namespace

TEST(DevicePictures, EveryProfileMakesPicturesItsPlayersShowFromHdr10) {
  const std::string clip = Hdr10Clip();
  ASSERT_FALSE(clip.empty());
  const TIniDocument &profiles = ShippedProfiles();
  std::vector<int> chosen;
  for (int p = 0; p < ProfileCount; ++p)
    if (ReadProfileLists(profiles, p).VideoEnabled() && ProfileKindOf(profiles, p) != TProfileKind::Remux)
      chosen.push_back(p);
  ASSERT_GT(chosen.size(), 40u);
  // The colours the tone mapping gives, straight to RGB.
  const std::string reference =
      SmallRgb(clip,
               "zscale=tin=smpte2084:pin=bt2020:min=bt2020nc:rin=tv:t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
               "tonemap=tonemap=hable:desat=0,zscale=t=bt709,format=gbrp");
  ASSERT_EQ(reference.size(), 64u * 48 * 3);

  TTempDir out;
  std::vector<TConvResult> results(chosen.size());
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    TMarvoConv conv;
    for (size_t i = next++; i < chosen.size(); i = next++)
      results[i] = conv.Run("-p " + std::to_string(chosen[i]) + " -o " + ShellQuote(out.File(std::to_string(i))) + " " +
                            ShellQuote(clip));
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();

  for (size_t i = 0; i < chosen.size(); ++i) {
    const int p = chosen[i];
    SCOPED_TRACE(testing::Message() << "profile " << p << " " << ProfileTitle(p));
    const TConvResult &r = results[i];
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string output = Trim(r.Out);
    const TProbeResult probe = Probe(output);
    ASSERT_NE(probe.Stream("video"), nullptr);
    const auto &video = *probe.Stream("video");
    const std::string codec = Field(video, "codec_name");
    EXPECT_EQ(DecodeComplaints(output), "");

    if (codec == "hevc") {
      // H.265 keeps the ten bits, their meaning and the HDR10 description players map it with.
      EXPECT_EQ(Field(video, "pix_fmt"), "yuv420p10le");
      EXPECT_EQ(Field(video, "color_transfer"), "smpte2084");
      EXPECT_EQ(Field(video, "color_primaries"), "bt2020");
      const std::string side = FirstFrameSideData(output);
      EXPECT_NE(side.find("side_data_type=Mastering display metadata"), std::string::npos) << side;
      EXPECT_NE(side.find("max_luminance=10000000/10000"), std::string::npos) << side;
      EXPECT_NE(side.find("green_x=13250/50000"), std::string::npos) << side;
      EXPECT_NE(side.find("max_content=1000"), std::string::npos) << side;
      EXPECT_NE(side.find("max_average=400"), std::string::npos) << side;
      continue;
    }
    // Everything else is 8-bit 4:2:0 SDR: tone-mapped, its contrast back (the grey picture's
    // brightest luma is below 185).
    EXPECT_EQ(Field(video, "pix_fmt"), "yuv420p");
    const TPictureLuma luma = FirstPictureLuma(output);
    EXPECT_GT(luma.Max, 200) << "grey picture, mean " << luma.Mean;
    EXPECT_GT(luma.Mean, 60);
    // Shown in the colours the tone mapping made, whether the stream names its matrix or players
    // take it from the picture's size (a frame of the source's shape only: bars would differ).
    if (std::stoi(Field(video, "width")) * 3 == std::stoi(Field(video, "height")) * 4) {
      EXPECT_LT(MeanDifference(SmallRgb(output), reference), 10) << "colours";
    }
    if (SignalsColour(codec)) {
      EXPECT_EQ(Field(video, "color_transfer"), "bt709");
      EXPECT_EQ(Field(video, "color_primaries"), "bt709");
      EXPECT_EQ(Field(video, "color_space"), "bt709");
    }
    if (codec == "h264") {
      EXPECT_TRUE(Field(video, "profile") == "High" || Field(video, "profile") == "Main" ||
                  Field(video, "profile") == "Constrained Baseline")
          << Field(video, "profile");
      // The device profiles' own level; the quality profiles' is the one their frame needs.
      const std::string section = ProfileSectionName(p);
      const int level =
          p < SeedProfileCount ? profiles.ReadInteger(section, "paraLevel", 13) : H264LevelFor(320, 240, 25).Idc;
      EXPECT_EQ(Field(video, "level"), std::to_string(level));
    }
  }
}

namespace {

// Busy noise on every picture: at constant quality x264 makes about 22 Mb/s of it, almost twice
// what level 3.0 allows (12.5 Mb/s in the High profile).
std::string NoisyClip() {
  return Fixture("noise60_alls_640x360_30fps_3s_x264qp0.mkv",
                 "-f lavfi -i testsrc2=size=640x360:rate=30:duration=3,noise=alls=60:allf=t+u -f lavfi -i "
                 "sine=duration=3 -c:v libx264 -preset ultrafast -qp 0 -threads 2 -c:a aac");
}

struct TPacket {
  double Time;
  long Bits;
};

// The picture stream's packets in presentation order.
std::vector<TPacket> VideoPackets(const std::string &path) {
  std::string output;
  RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,size -of csv=p=0 " + ShellQuote(path),
             &output);
  std::vector<TPacket> packets;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    packets.push_back({StrToFloat(line.substr(0, comma)), 8L * StrToInt(Trim(line.substr(comma + 1)))});
  }
  std::sort(packets.begin(), packets.end(), [](const TPacket &x, const TPacket &y) { return x.Time < y.Time; });
  return packets;
}

}  // namespace

TEST(DevicePictures, PlayerClassProfilesKeepTheRateOfTheLevelTheySignal) {
  const std::string clip = NoisyClip();
  ASSERT_FALSE(clip.empty());
  TTempDir out;
  TMarvoConv conv;
  for (const int p : {42, 46}) {
    SCOPED_TRACE(ProfileTitle(p));
    const TConvResult r =
        conv.Run("-p " + std::to_string(p) + " -o " + ShellQuote(out.File(std::to_string(p))) + " " + ShellQuote(clip));
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string output = Trim(r.Out);
    const auto &video = *Probe(output).Stream("video");
    const TLevelLimit limit = p == 42 ? H264LevelFor(640, 360, 30) : HevcLevelFor(640, 360, 30);
    ASSERT_EQ(limit.Idc, 30);
    // ffprobe gives H.265's level as thirty times the level number.
    EXPECT_EQ(Field(video, "level"), std::to_string(p == 42 ? limit.Idc : limit.Idc * 3));

    // A decoder's buffer of MaxBuffer bits, filled at MaxBitRate, never runs dry: up to any
    // picture, no more bits arrive than the buffer held plus what the rate brought since.
    const std::vector<TPacket> packets = VideoPackets(output);
    ASSERT_GE(packets.size(), 80u);
    const double start = packets.front().Time;
    const double step = 1.0 / 30;
    double total = 0, peak = 0;
    int firstOver = -1;  // the first picture that came too late
    for (size_t i = 0, j = 0; i < packets.size(); ++i) {
      total += packets[i].Bits;
      if (firstOver < 0 && total > limit.MaxBuffer + limit.MaxBitRate * (packets[i].Time - start + step))
        firstOver = static_cast<int>(i);
      // The busiest second.
      double window = 0;
      for (j = i; j < packets.size() && packets[j].Time < packets[i].Time + 1.0; ++j) window += packets[j].Bits;
      peak = std::max(peak, window);
    }
    EXPECT_EQ(firstOver, -1) << "bits beyond the buffer";
    EXPECT_LE(peak, limit.MaxBitRate + limit.MaxBuffer);
    RecordProperty("peak_bits_per_second_profile_" + std::to_string(p), std::to_string(static_cast<long>(peak)));
  }
}
