// Self-check of the shipped profile file: every profile must be choosable in the settings dialog and
// every choice must name something this FFmpeg build can produce.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileChoice.h"
#include "app/ProfileEntryRules.h"
#include "app/ProfileKind.h"
#include "common/Convert.h"
#include "common/Paths.h"
#include "support/TestSupport.h"

using namespace marvo;

namespace {

// The source tree's file under CTest; the copy beside the executables when run by hand.
std::string ProfileFilePath() {
  // An empty variable counts as unset. The fallback adds no slash, so it relies on
  // ExecutableFolder ending in one.
  const char *source = std::getenv("MARVO_SOURCE_DIR");
  return source && *source ? std::string(source) + "/data/marvovideoformat.ini"
                           : ExecutableFolder() + "marvovideoformat.ini";
}

// The file is parsed on the first call and shared by the tests of this process. The static object
// outlives them, so references to it stay valid.
const TIniDocument &ProfileFile() {
  static const TIniDocument doc = TIniFile(ProfileFilePath()).Load();
  return doc;
}

// The engine serves "libfaac" through the native AAC encoder.
const AVCodec *Encoder(const std::string &engineName) {
  // The result is null when the build lacks the encoder, so callers assert on it before using it.
  return avcodec_find_encoder_by_name(engineName == "libfaac" ? "aac" : engineName.c_str());
}

// Takes WIDTHxHEIGHT with a lower-case x: "640x480" gives 640 and 480. On failure the width may
// already have been changed, so the outputs count only when true is returned.
bool ParseSize(const std::string &text, int &width, int &height) {
  const auto x = text.find('x');
  return x != std::string::npos && TryStrToInt(text.substr(0, x), width) && TryStrToInt(text.substr(x + 1), height);
}

// H.263 without its extensions knows just these five picture sizes, and FFmpeg's h263 encoder
// refuses others.
bool IsH263Size(int width, int height) {
  const std::pair<int, int> sizes[] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
  for (const auto &[w, h] : sizes)
    if (w == width && h == height) return true;
  return false;
}

// A null table means the encoder sets no limit; otherwise an entry with a zero numerator ends it.
// The tolerance lets 29.97 match 30000/1001, about 29.97003, yet keeps 23.976 and 24 apart.
bool RateSupported(const AVCodec *codec, AVRational rate) {
  if (!codec->supported_framerates) return true;
  for (const AVRational *r = codec->supported_framerates; r->num; ++r)
    if (std::fabs(av_q2d(*r) - av_q2d(rate)) < 0.001) return true;
  return false;
}

// As for frame rates, null means no limit, but here a plain 0 ends the table and whole numbers are
// compared exactly.
bool SampleRateSupported(const AVCodec *codec, int rate) {
  if (!codec->supported_samplerates) return true;
  for (const int *r = codec->supported_samplerates; *r; ++r)
    if (*r == rate) return true;
  return false;
}

// The parameter is the profile number, so each profile passes or fails as a test of its own.
class ProfileFileTest : public ::testing::TestWithParam<int> {};

}  // namespace

TEST(ProfileFile, HoldsExactlyTheCatalogueSections) {
  std::vector<std::string> expected;
  for (int n = 0; n < ProfileCount; ++n) expected.push_back(ProfileSectionName(n));
  // The vectors are compared element by element, so an extra, missing or misplaced section fails,
  // not just a wrong name.
  EXPECT_EQ(ProfileFile().Sections(), expected) << ProfileFilePath();
}

TEST_P(ProfileFileTest, ListsDefaultsAndCodecsAreUsable) {
  const int n = GetParam();
  const std::string section = ProfileSectionName(n);
  const std::string &title = ProfileTitle(n);
  SCOPED_TRACE(title);
  const TIniDocument &file = ProfileFile();
  const TProfileLists lists = ReadProfileLists(file, n);

  // The extension is the one of the title's file pattern.
  const std::string ext = ProfileFileExt(file, n);
  EXPECT_TRUE(file.ValueExists(section, "FileExt"));
  // The last "(*." is searched, so an earlier parenthesis in a title does no harm: "iPod Video
  // H.264  (*.mp4)" leaves "(*.mp4)". A title without a pattern makes substr throw, which fails
  // the test.
  EXPECT_EQ(title.substr(title.rfind("(*.")), "(*." + ext + ")");

  // A forced container is one the converter honours and this build can write.
  if (const auto format = file.Value(section, "Format")) {
    const std::set<std::string> honoured = {"ipod", "3gp", "3g2", "avi", "psp", "mov", "vcd", "flv"};
    EXPECT_TRUE(honoured.count(LowerCase(*format))) << *format;
    EXPECT_NE(av_guess_format(format->c_str(), nullptr, nullptr), nullptr) << *format;
  }

  // Every list is either not offered or has entries without stray blanks, and its default entry
  // lies inside it. Audio is always offered; video either completely or not at all.
  for (TProfileList list : AllProfileLists) {
    const TValueList &values = lists[list];
    // VideoEnabled gives one answer for the whole profile and each video list has to agree with
    // it, so a profile offering sizes but no frame rates fails.
    if (IsVideoList(list)) {
      EXPECT_EQ(values.Offered, lists.VideoEnabled()) << ListKey(list);
    } else {
      EXPECT_TRUE(values.Offered) << ListKey(list);
    }
    if (!values.Offered) {
      // A list that is not offered must not leave a default index behind.
      EXPECT_FALSE(file.ValueExists(section, IndexKey(list))) << IndexKey(list);
      continue;
    }
    EXPECT_FALSE(values.Entries.empty()) << ListKey(list);
    for (const std::string &entry : values.Entries) EXPECT_TRUE(!entry.empty() && Trim(entry) == entry) << entry;
    const auto index = file.Value(section, IndexKey(list));
    ASSERT_TRUE(index.has_value()) << IndexKey(list);
    EXPECT_EQ(lists.ValidIndex(list, StrToIntDef(*index, -1)), StrToIntDef(*index, -1)) << IndexKey(list);
  }

  // The encoders are gathered first because the later checks need them: frame rates are held
  // against each codec, and the two flags decide on picture sizes and tuning keys.
  std::vector<const AVCodec *> videoEncoders;
  bool h263 = false;
  bool h264 = false;
  for (const std::string &entry : lists[TProfileList::VideoEncoder].Entries) {
    const auto engine = VideoEngineName(entry);
    ASSERT_TRUE(engine.has_value()) << entry;
    // Copying a stream involves no encoder, so there is none to look up and none to limit the
    // rates.
    if (*engine == "copy") continue;
    const AVCodec *codec = Encoder(*engine);
    ASSERT_NE(codec, nullptr) << *engine;
    EXPECT_EQ(codec->type, AVMEDIA_TYPE_VIDEO) << *engine;
    videoEncoders.push_back(codec);
    // One H.263 entry binds the sizes of the whole profile, since the user may combine any size
    // with any encoder offered.
    h263 = h263 || *engine == "h263";
    h264 = h264 || IsH264Entry(entry);
  }
  for (const std::string &entry : lists[TProfileList::VideoSize].Entries) {
    if (entry == "as source") continue;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(ParseSize(entry, width, height)) << entry;
    // Video in 4:2:0 halves the colour planes in both directions, which calls for even sides.
    EXPECT_TRUE(width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0) << entry;
    if (h263) {
      EXPECT_TRUE(IsH263Size(width, height)) << entry;
    }
  }
  // A rate list of quality values holds whole numbers of the encoder's scale instead of rates.
  const TRateControl control = RateControlOf(file, n);
  // Best may be the larger or the smaller number, hence min and max. With Best 2 and Worst 31, for
  // example, "5" passes and "40" does not, and the same "5" fails in a list the rate control does
  // not name.
  const auto isQuality = [&](TProfileList list, const std::string &entry) {
    const int value = StrToIntDef(entry, -1);
    return control.Quality && control.List == list && value >= std::min(control.Best, control.Worst) &&
           value <= std::max(control.Best, control.Worst);
  };
  // A RateControl key that does not lead to quality control fails here, as does quality control
  // without the key.
  EXPECT_EQ(control.Quality, file.ValueExists(section, "RateControl"));
  // Under quality control "as source" is refused here too, as it is no value on the encoder's
  // scale.
  for (const std::string &entry : lists[TProfileList::VideoBitRate].Entries)
    EXPECT_TRUE(isQuality(TProfileList::VideoBitRate, entry) ||
                (!control.Quality && (entry == "as source" || StrToIntDef(entry, 0) > 0)))
        << entry;
  for (const std::string &entry : lists[TProfileList::FrameRate].Entries) {
    if (entry == "as source") continue;
    AVRational rate{0, 1};
    // A text that cannot be parsed leaves no usable rate, so the test stops here instead of going
    // on to the comparisons.
    ASSERT_GE(av_parse_video_rate(&rate, entry.c_str()), 0) << entry;
    EXPECT_GT(av_q2d(rate), 0) << entry;
    for (const AVCodec *codec : videoEncoders) EXPECT_TRUE(RateSupported(codec, rate)) << entry << " " << codec->name;
  }

  std::vector<const AVCodec *> audioEncoders;
  for (const std::string &entry : lists[TProfileList::AudioEncoder].Entries) {
    const auto engine = AudioEngineName(entry);
    ASSERT_TRUE(engine.has_value()) << entry;
    if (*engine == "copy") continue;
    const AVCodec *codec = Encoder(*engine);
    ASSERT_NE(codec, nullptr) << *engine;
    EXPECT_EQ(codec->type, AVMEDIA_TYPE_AUDIO) << *engine;
    audioEncoders.push_back(codec);
  }
  for (const std::string &entry : lists[TProfileList::SampleRate].Entries) {
    if (entry == "as source") continue;
    // Text that is no number turns into 0 and fails the check that follows.
    const int rate = StrToIntDef(entry, 0);
    EXPECT_GT(rate, 0) << entry;
    for (const AVCodec *codec : audioEncoders)
      EXPECT_TRUE(SampleRateSupported(codec, rate)) << entry << " " << codec->name;
  }
  // Quality control of the video list leaves audio rates ordinary, so this condition looks at the
  // list as well. Rates are read as floating point because some speech codecs use fractions, such
  // as 12.2.
  for (const std::string &entry : lists[TProfileList::AudioBitRate].Entries) {
    double rate = 0;
    EXPECT_TRUE(isQuality(TProfileList::AudioBitRate, entry) ||
                (!(control.Quality && control.List == TProfileList::AudioBitRate) &&
                 (entry == "as source" || (TryStrToFloat(entry, rate) && rate > 0))))
        << entry;
  }
  for (const std::string &entry : lists[TProfileList::Channel].Entries)
    EXPECT_TRUE(ChannelParameter(entry).has_value()) << entry;
  for (const std::string &entry : lists[TProfileList::Volume].Entries)
    EXPECT_TRUE(VolumeParameter(entry).has_value()) << entry;

  // The H.264 profiles carry all tuning keys, each with a value the dialog copies unchanged.
  for (const char *key : {"paraMaxBitrate", "paraBufferSize", "paraLevel", "paraQscale", "paraGop"}) {
    // Saving leaves out a paraMaxBitrate of 0, so values above zero are demanded. Profiles without
    // H.264 must not carry these keys.
    if (h264) {
      EXPECT_GT(StrToIntDef(file.ReadString(section, key, ""), 0), 0) << key;
    } else {
      EXPECT_FALSE(file.ValueExists(section, key)) << key;
    }
  }
  if (h264) {
    EXPECT_EQ(LowerCase(file.ReadString(section, "paraBitExact", "")), "true");
    // paraCoder is checked apart from the loop above because 0 is a valid choice for it.
    const std::string coder = file.ReadString(section, "paraCoder", "");
    EXPECT_TRUE(coder == "0" || coder == "1") << coder;
  }
}

// What a user who never opened the settings dialog converts with: the defaults written once.
TEST_P(ProfileFileTest, DefaultChoiceGivesTheConverterEverythingItReads) {
  const int n = GetParam();
  marvo::test::TTempDir dir;
  TProfileChoice choice(dir.File("marvovideoconverter.ini"), ProfileFilePath());
  // The settings file does not exist yet, so the section has to be written and the call must
  // return true.
  ASSERT_TRUE(choice.EnsureProfileSection(n));
  const TIniFile settings(dir.File("marvovideoconverter.ini"));
  const std::string section = ProfileSectionName(n);
  // Whether there is video is taken from the profile file, not from the settings under test.
  const bool video = ReadProfileLists(ProfileFile(), n).VideoEnabled();

  EXPECT_EQ(settings.ValueExists(section, "paraVideoEncoder"), video);
  for (const char *key : {"paraAudioEncoder", "paraChannel", "paraVolume", "paraSampleRate", "paraAudioBitRate"})
    EXPECT_FALSE(settings.ReadString(section, key, "").empty()) << key;
  // An audio-only profile stores these three keys with empty texts, so they are checked for video
  // profiles alone.
  if (video) {
    for (const char *key : {"paraVideoSize", "paraVideoBitRate", "paraFrameRate"})
      EXPECT_FALSE(settings.ReadString(section, key, "").empty()) << key;
  }
  EXPECT_EQ(settings.ReadString(section, "paraVolume", ""), "256");
}

// Range excludes its end, so the numbers run from 0 to ProfileCount - 1 and a profile added to the
// catalogue is tested without a change here.
INSTANTIATE_TEST_SUITE_P(EveryProfile, ProfileFileTest, ::testing::Range(0, ProfileCount));
