#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "MarvoConvRunner.h"
#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileEntryRules.h"
#include "app/ProfileLists.h"
#include "common/Convert.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// What ffprobe calls the streams that the engine's encoders make.
std::string CodecNameOf(const std::string &encoder) {
  static const std::map<std::string, std::string> names = {
      {"libx264", "h264"},   {"libxvid", "mpeg4"},       {"msmpeg4", "msmpeg4v3"},    {"libfaac", "aac"},
      {"libmp3lame", "mp3"}, {"pcm_s16le", "pcm_s16le"}, {"mpeg1video", "mpeg1video"}};
  const auto it = names.find(encoder);
  return it == names.end() ? encoder : it->second;
}

struct TContainer {
  const char *FormatName;
  const char *Brand;  // major brand of the MP4 family; "" elsewhere
};

// Keyed by the profile's honoured Format, else by its extension.
const std::map<std::string, TContainer> kContainers = {
    {"ipod", {"mov,mp4,m4a,3gp,3g2,mj2", "M4V "}},
    {"m4v", {"mov,mp4,m4a,3gp,3g2,mj2", "M4V "}},
    {"m4a", {"mov,mp4,m4a,3gp,3g2,mj2", "M4A "}},
    {"psp", {"mov,mp4,m4a,3gp,3g2,mj2", "MSNV"}},
    {"3gp", {"mov,mp4,m4a,3gp,3g2,mj2", "3gp4"}},
    {"3g2", {"mov,mp4,m4a,3gp,3g2,mj2", "3g2a"}},
    {"mp4", {"mov,mp4,m4a,3gp,3g2,mj2", "isom"}},
    {"mov", {"mov,mp4,m4a,3gp,3g2,mj2", "qt  "}},
    {"avi", {"avi", ""}},
    {"mpg", {"mpeg", ""}},
    {"mp3", {"mp3", ""}},
    {"aac", {"aac", ""}},
};

// The profile's default choice, read from the shipped profile file.
struct TExpected {
  std::string ContainerKey;
  std::string Extension;
  std::string VideoCodec;  // empty: no video stream
  std::string AudioCodec;
  int Width = 0, Height = 0;
  int Coder = -1;  // the H.264 tuning's entropy coder
};

TExpected ExpectedOf(const TIniDocument &profiles, int index) {
  const TProfileLists lists = ReadProfileLists(profiles, index);
  const auto entry = [&](TProfileList list) {
    return lists.EntryAt(list, profiles.ReadInteger(ProfileSectionName(index), ListKey(list).insert(0, "i"), 0));
  };
  TExpected e;
  e.Extension = ProfileFileExt(profiles, index);
  const std::string format = LowerCase(profiles.ReadString(ProfileSectionName(index), "Format", ""));
  e.ContainerKey = format.empty() ? e.Extension : format;
  e.AudioCodec = CodecNameOf(AudioEngineName(entry(TProfileList::AudioEncoder)).value_or("?"));
  if (!lists.VideoEnabled()) return e;
  e.VideoCodec = CodecNameOf(VideoEngineName(entry(TProfileList::VideoEncoder)).value_or("?"));
  e.Coder = profiles.ReadInteger(ProfileSectionName(index), "paraCoder", 1);
  const std::string size = entry(TProfileList::VideoSize);
  if (size == "as source") {
    e.Width = 320;
    e.Height = 240;
  } else {
    e.Width = StrToInt(size.substr(0, size.find('x')));
    e.Height = StrToInt(size.substr(size.find('x') + 1));
  }
  return e;
}

// Mean of the 24-bit picture's bytes in the columns [x0, x1) or rows [y0, y1).
double MeanOf(const std::vector<unsigned char> &bgr, int width, int x0, int x1, int y0, int y1) {
  double sum = 0;
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c, ++count) sum += bgr[(static_cast<size_t>(y) * width + x) * 3 + c];
  return count ? sum / count : 0;
}

// Every device profile at its default choice converts a short clip into the container, codecs and frame
// size it names, with audio, and with video only when it offers a video encoder (today's outputs have
// their own test over a corpus of today's files).
TEST(AllProfiles, EachProfileMakesWhatItNames) {
  const std::string clip = TestClip();
  const char *source = std::getenv("MARVO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const TIniDocument profiles = TIniFile(std::string(source) + "/data/marvovideoformat.ini").Load();
  TTempDir out;

  std::vector<TConvResult> results(SeedProfileCount);
  std::atomic<int> next{0};
  const auto worker = [&] {
    TMarvoConv conv;  // settings of its own: no two programs rewrite one settings file at once
    for (int p = next++; p < SeedProfileCount; p = next++)
      results[static_cast<size_t>(p)] = conv.Run("-p " + std::to_string(p) + " -o " +
                                                 ShellQuote(out.File(std::to_string(p))) + " " + ShellQuote(clip));
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();

  for (int p = 0; p < SeedProfileCount; ++p) {
    SCOPED_TRACE(testing::Message() << "profile " << p << " " << ProfileTitle(p));
    const TExpected e = ExpectedOf(profiles, p);
    const TConvResult &r = results[static_cast<size_t>(p)];
    const std::string output = out.File(std::to_string(p) + "/cli_clip_(new)." + e.Extension);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, output + "\n");

    const TProbeResult probe = Probe(output);
    ASSERT_TRUE(probe.Ok);
    ASSERT_EQ(kContainers.count(e.ContainerKey), 1u) << e.ContainerKey;
    const TContainer &container = kContainers.at(e.ContainerKey);
    EXPECT_EQ(probe.Format.at("format_name"), container.FormatName);
    if (*container.Brand) {
      const std::string brand =
          container.Brand == std::string("M4V ") && e.VideoCodec.empty() ? "M4A " : container.Brand;
      EXPECT_EQ(probe.Format.count("tags.major_brand") ? probe.Format.at("tags.major_brand") : "", brand);
    }

    ASSERT_EQ(probe.CountStreams("audio"), 1);
    EXPECT_EQ(probe.Stream("audio")->at("codec_name"), e.AudioCodec);
    if (e.VideoCodec.empty()) {
      EXPECT_EQ(probe.CountStreams("video"), 0);
      continue;
    }
    ASSERT_EQ(probe.CountStreams("video"), 1);
    const auto &video = *probe.Stream("video");
    EXPECT_EQ(video.at("codec_name"), e.VideoCodec);
    if (e.VideoCodec == "mpeg4" && e.ContainerKey == "avi" && video.at("codec_tag_string") != "xvid") {
      EXPECT_EQ(video.at("codec_tag_string"), "DIVX");
    }
    // CAVLC is asked for by the profiles made for Baseline players.
    if (e.VideoCodec == "h264" && e.Coder == 0) {
      EXPECT_EQ(video.at("profile"), "Constrained Baseline");
    }
    EXPECT_EQ(std::stoi(video.at("width")), e.Width);
    EXPECT_EQ(std::stoi(video.at("height")), e.Height);

    // A frame of another shape than the 4:3 source shows the picture between black bars.
    const double shape = static_cast<double>(e.Width) / e.Height * 3 / 4;
    if (shape > 1.05 || shape < 0.95) {
      int w = 0, h = 0;
      const auto frame = DecodeFrameBgr(output, 1.0, w, h);
      ASSERT_EQ(frame.size(), static_cast<size_t>(w) * h * 3);
      const double bar = shape > 1 ? MeanOf(frame, w, 0, 4, 0, h) : MeanOf(frame, w, 0, w, 0, 4);
      EXPECT_LT(bar, 24) << "no black bar";
      EXPECT_GT(MeanOf(frame, w, w / 4, 3 * w / 4, h / 4, 3 * h / 4), 40) << "no picture";
    }
  }
}

}  // namespace
