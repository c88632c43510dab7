#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/IniFile.h"
#include "app/TaskOptionsBuilder.h"
#include "common/Convert.h"
#include "support/TestSupport.h"

using namespace marvo;
using marvo::test::TTempDir;

namespace {

// The section name "formatInfo5" in SetKeys, SetFormat and the conversion error test ends in this
// number, so they have to change together or the builder looks in a section nobody wrote.
constexpr int kProfile = 5;

// A user settings file and a profile file in a scratch folder, with one profile section each.
class BuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFormat("null"); }

  // Keys are added to the section and earlier ones stay, so a second call within a test changes
  // only the keys it names. Tests rely on this to vary a few values, and have to erase the section
  // when they want a clean start.
  void SetKeys(const std::map<std::string, std::string> &keys) {
    TIniFile settings(FDir.File("settings.ini"));
    for (const auto &[key, value] : keys) settings.WriteString("formatInfo5", key, value);
  }
  // Opening the stream truncates the file, so each call replaces the whole profile. The temporary
  // stream is closed at the end of the statement, which puts the text on disk before Build reads
  // it.
  void SetFormat(const std::string &format) {
    std::ofstream(FDir.File("profiles.ini")) << "[formatInfo5]\nFileExt=mp4\nFormat=" << format << "\n";
  }
  // Both option sets start from their defaults on every call, so nothing from an earlier Build can
  // satisfy a later check. A new builder is made each time as well, after the test has changed the
  // files.
  void Build(const TSourcePicture &source, const TlvFilesRecord &row = {}) {
    FOut = TOutputOptions();
    FOut.FileName = FOutputName;
    // The row's crop is copied into the output options before the builder runs, because the
    // builder takes the crop from there when it works out frame and pads. Without a crop the
    // fields keep their defaults.
    if (row.HasCrop()) {
      FOut.CropTop = row.CropTop;
      FOut.CropBottom = row.CropBottom;
      FOut.CropLeft = row.CropLeft;
      FOut.CropRight = row.CropRight;
    }
    FIn = TInputOptions();
    TTaskOptionsBuilder(FDir.File("settings.ini"), FDir.File("profiles.ini"))
        .BuildTaskOptions(row, kProfile, FOut, FIn, source);
  }

  TTempDir FDir;
  std::string FOutputName = "/tmp/out.mp4";
  TOutputOptions FOut;
  TInputOptions FIn;
};

// One source and target pair with the frame, ratio and pads expected. Frame plus pads minus crop
// gives the target in the letterboxed rows: 300x256 with 10 left and right and 8 cropped at top
// and bottom is 320x240.
struct TFitCase {
  int SourceW, SourceH;
  const char *Target;
  int CropTop, CropBottom;
  const char *FrameSize;
  const char *Aspect;
  int PadTop, PadBottom, PadLeft, PadRight;
};

// -1 = the pad was not set.
const TFitCase kFitCases[] = {
    {640, 480, "320x240", 0, 0, "320x240", "320:240", -1, -1, -1, -1},
    {720, 480, "320x240", 0, 0, "320x212", "320:240", 14, 14, -1, -1},
    {1280, 720, "320x240", 0, 0, "320x180", "320:240", 30, 30, -1, -1},
    {720, 576, "320x240", 0, 0, "300x240", "320:240", -1, -1, 10, 10},
    {640, 480, "480x320", 0, 0, "428x320", "480:320", -1, -1, 26, 26},
    {640, 480, "720x480", 0, 0, "640x480", "720:480", -1, -1, 40, 40},
    {320, 240, "640x480", 0, 0, "640x480", "640:480", -1, -1, -1, -1},
    // Crop is added back to the frame; what the crop leaves is fitted by its own shape (720x560 as
    // 308x240, 640x260 as 320x132), not stretched to the whole source's.
    {720, 576, "320x240", 8, 8, "308x256", "320:240", -1, -1, 6, 6},
    {640, 480, "320x240", 110, 110, "320x352", "320:240", 54, 54, -1, -1},
    // The same size as the source: cropped rows come back as bars.
    {320, 240, "as source", 10, 10, "320x240", "320:240", 10, 10, 0, 0},
    // A size without "x" is 0 x 0; the infinite ratios compare equal.
    {640, 480, "null", 0, 0, "0x0", "0:0", -1, -1, -1, -1},
};

// The picture is scaled to the tighter side, made even, and the rest is split into two equal bars.
// For 720x480 into 320x240 the height is 480 * 320 / 720 = 213.3, which becomes 212, and (240 -
// 212) / 2 = 14 goes above and below. For 640x480 into 480x320 the width 426.7 becomes 428,
// leaving 26 on each side.
TEST_F(BuilderTest, LetterboxFittingTable) {
  for (const TFitCase &c : kFitCases) {
    SCOPED_TRACE(testing::Message() << c.SourceW << "x" << c.SourceH << " -> " << c.Target << " crop " << c.CropTop);
    SetKeys({{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", c.Target}});
    // The zoom mode is left at the record's default, which the expected pads show to be the
    // letterboxing one.
    TlvFilesRecord row;
    row.CropTop = c.CropTop;
    row.CropBottom = c.CropBottom;
    Build({c.SourceW, c.SourceH, 800000}, row);
    EXPECT_EQ(FOut.FrameSize, c.FrameSize);
    EXPECT_EQ(FOut.FrameAspectRatio, c.Aspect);
    EXPECT_EQ(FOut.PadTop, c.PadTop);
    EXPECT_EQ(FOut.PadBottom, c.PadBottom);
    EXPECT_EQ(FOut.PadLeft, c.PadLeft);
    EXPECT_EQ(FOut.PadRight, c.PadRight);
    // "not set" crops are normalised to 0 for the engine as well.
    EXPECT_EQ(FOut.CropLeft, 0);
  }
}

// The fourth source value is the shape the picture is shown in, which can differ from its stored
// pixels. For 720x576 shown at 16:9, a width of 320 gives a height of 180 and bars of 30, and at
// source size the ratio becomes 576 * 16 / 9 = 1024 to 576. For rv10, 405 rows lose the odd one to
// give 404, then 4 more are cropped to reach 400, a multiple of 16.
TEST_F(BuilderTest, PicturesKeepTheShapeTheyAreShownInAndSizesTheEncoderTakes) {
  const struct {
    const char *Name;
    TSourcePicture Source;
    const char *Encoder;
    const char *Target;
    const char *ZoomMode;
    const char *FrameSize;
    const char *Aspect;
    int PadTop, PadLeft, CropBottom, CropRight;
  } cases[] = {
      // A 16:9 DVD stored in 720x576: letterboxed as 16:9, or kept with its wide pixels.
      {"DVD into 4:3", {720, 576, -1, 16.0 / 9}, "mpeg4", "320x240", "lbox", "320x180", "320:240", 30, -1, 0, 0},
      {"DVD as source", {720, 576, -1, 16.0 / 9}, "mpeg4", "as source", "lbox", "720x576", "1024:576", 0, 0, 0, 0},
      // An odd size is cropped to an even one; the engine leaves out the last odd row or column.
      {"odd as source", {720, 405, -1, 720.0 / 405}, "mpeg4", "as source", "lbox", "720x404", "720:404", 0, 0, 0, 0},
      {"odd both ways", {721, 405, -1, 0}, "libx264", "as source", "lbox", "720x404", "720:404", 0, 0, 0, 0},
      {"odd, another zoom mode", {720, 405, -1, 0}, "mpeg4", "320x240", "full", "720x404", "720:404", -1, -1, 0, 0},
      // Encoders that want multiples of 16: whole pairs are cropped, the last odd row left out.
      {"odd for RealVideo 1", {720, 405, -1, 0}, "rv10", "as source", "lbox", "720x404", "720:400", 0, 0, 4, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    SetKeys({{"paraVideoEncoder", c.Encoder}, {"paraVideoSize", c.Target}});
    TlvFilesRecord row;
    row.ZoomMode = c.ZoomMode;
    Build(c.Source, row);
    EXPECT_EQ(FOut.FrameSize, c.FrameSize);
    EXPECT_EQ(FOut.FrameAspectRatio, c.Aspect);
    EXPECT_EQ(FOut.PadTop, c.PadTop);
    EXPECT_EQ(FOut.PadLeft, c.PadLeft);
    // A crop that was not set may be negative, so it is raised to 0 here and counts the same as no
    // crop.
    EXPECT_EQ(std::max(FOut.CropBottom, 0), c.CropBottom);
    EXPECT_EQ(std::max(FOut.CropRight, 0), c.CropRight);
  }
}

TEST_F(BuilderTest, OtherZoomModesAndPicturelessSourcesAreNotFitted) {
  SetKeys({{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}});
  TlvFilesRecord row;
  row.ZoomMode = "full";
  Build({720, 480, -1}, row);
  // An even 720x480 source needs no frame size in this mode, while the odd 720x405 in the table
  // above gets 720x404.
  EXPECT_EQ(FOut.FrameSize, "");
  EXPECT_EQ(FOut.PadTop, -1);

  // The default row is used here, so it is the missing picture and not the zoom mode that stops
  // the fitting.
  Build({-1, -1, -1});  // an audio file converted with a video profile
  EXPECT_EQ(FOut.FrameSize, "");
  EXPECT_EQ(FOut.FrameAspectRatio, "");
}

TEST_F(BuilderTest, H263SnapsUnsupportedSizes) {
  const struct {
    const char *Size;
    const char *Expected;  // fitted from a source of the same shape, so the frame is W x H
  } cases[] = {{"320x240", "352x288"}, {"176x144", "176x144"}, {"640x480", "704x576"}, {"1280x720", "704x576"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Size);
    SetKeys({{"paraVideoEncoder", "h263"}, {"paraVideoSize", c.Size}});
    // 1408x1152 is exactly four times 352x288 and has the shape of 176x144 and 704x576 too, so no
    // bars shrink the frame and its size shows which one was picked.
    Build({1408, 1152, -1});
    EXPECT_EQ(FOut.VideoCodec, "h263");
    EXPECT_EQ(FOut.FrameSize, c.Expected);
  }
}

TEST_F(BuilderTest, VideoCodecRules) {
  const struct {
    const char *Encoder;
    const char *Format;
    const char *OutputName;
    const char *Codec;
    const char *Tag;
    const char *FileFormat;
  } cases[] = {
      // Only AVI gets the DIVX tag: MP4, the iPod and PSP variants, 3GP and M4V refuse it, and MOV
      // players know MPEG-4 by its standard tag.
      {"mpeg4", "null", "/o/a.avi", "mpeg4", "DIVX", ""},
      {"mpeg4", "avi", "/o/a.avi", "mpeg4", "DIVX", "avi"},
      {"mpeg4", "null", "/o/a.mp4", "mpeg4", "", ""},
      {"mpeg4", "ipod", "/o/a.mp4", "mpeg4", "", "ipod"},
      {"mpeg4", "psp", "/o/a.mp4", "mpeg4", "", "psp"},
      {"mpeg4", "3gp", "/o/a.3gp", "mpeg4", "", "3gp"},
      {"mpeg4", "null", "/o/a.mov", "mpeg4", "", ""},
      {"mpeg4", "null", "/o/a.m4v", "mpeg4", "", ""},
      {"libxvid", "null", "/o/a.avi", "libxvid", "", ""},
      {"mpeg1video", "mp4", "/o/a.mpg", "mpeg1video", "", ""},  // "mp4" is not a honoured name
      {"wmv2", "null", "/o/a.wmv", "", "", ""},                 // the output format's default codec
      {"flv", "FLV", "/o/a.flv", "", "", "FLV"},                // as read
      {"MPEG4", "null", "/o/a.avi", "", "", ""},                // names are exact
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Encoder << " " << c.Format << " " << c.OutputName);
    SetKeys({{"paraVideoEncoder", c.Encoder}, {"paraVideoSize", "320x240"}});
    // The tag depends on the format and the output name together: with "null" as the format, only
    // the file extension tells AVI from the others.
    SetFormat(c.Format);
    FOutputName = c.OutputName;
    Build({320, 240, -1});
    EXPECT_EQ(FOut.VideoCodec, c.Codec);
    EXPECT_EQ(FOut.VideoTag, c.Tag);
    EXPECT_EQ(FOut.FileFormat, c.FileFormat);
  }
}

TEST_F(BuilderTest, H264TuningBecomesEncoderOptions) {
  SetKeys({{"paraVideoEncoder", "libx264"},
           {"paraGop", "150"},
           {"paraBitExact", "TRUE"},
           {"paraLevel", "30"},
           {"paraQscale", "25"},
           {"paraBufferSize", "1500"},
           {"paraMaxBitrate", "1200"},
           {"paraCoder", "0"}});
  Build({320, 240, -1});
  EXPECT_EQ(FOut.VideoCodec, "libx264");
  EXPECT_EQ(FOut.GopSize, 150);
  // Buffer size and maximum rate are given in thousands, so 1500 becomes 1500000. A coder of 0
  // also brings bf=0, 8x8dct=0 and weightp=0, which the coder=1 case below does not.
  EXPECT_EQ(FOut.ExtOptions,
            "flags=+bitexact\nlevel=30\nbufsize=1500000\nmaxrate=1200000\ncoder=0\nbf=0\n8x8dct=0\nweightp=0");

  // Values that give no option: bit-exact off, zero level/buffer/rate, negative coder.
  SetKeys({{"paraBitExact", "False"},
           {"paraLevel", "0"},
           {"paraBufferSize", "0"},
           {"paraMaxBitrate", "0"},
           {"paraCoder", "-1"}});
  // The encoder is still libx264 from the first SetKeys, so the empty result comes from the values
  // and not from a change of codec.
  Build({320, 240, -1});
  EXPECT_EQ(FOut.ExtOptions, "");

  SetKeys({{"paraCoder", "1"}});
  Build({320, 240, -1});
  EXPECT_EQ(FOut.ExtOptions, "coder=1");

  // Tuning keys of another codec's choice are ignored.
  SetKeys({{"paraVideoEncoder", "mpeg4"}});
  // The GOP of 150 and the coder of 1 are still in the file at this point, which is what makes the
  // empty options and the unset GOP size meaningful.
  Build({320, 240, -1});
  EXPECT_EQ(FOut.ExtOptions, "");
  EXPECT_EQ(FOut.GopSize, -1);
}

TEST_F(BuilderTest, RatesAndAudioSettings) {
  SetKeys({{"paraVideoEncoder", "mpeg4"},
           {"paraVideoBitRate", "768"},
           {"paraFrameRate", "23.976"},
           {"paraAudioEncoder", "libmp3lame"},
           {"paraChannel", "1"},
           {"paraSampleRate", "22050"},
           {"paraAudioBitRate", "12.2"},
           {"paraVolume", "512"}});
  Build({320, 240, 1000});
  // Rates are stored in kbit/s and multiplied by 1000, fractions included: 12.2 gives 12200 below.
  // The source's own rate of 1000 plays no part when the profile names one.
  EXPECT_EQ(FOut.VideoBitrate, 768000);
  EXPECT_EQ(FOut.FrameRate, "23.976");
  EXPECT_EQ(FOut.AudioCodec, "libmp3lame");
  EXPECT_EQ(FOut.AudioChannels, 1);
  EXPECT_EQ(FOut.AudioSampleRate, 22050);
  EXPECT_EQ(FOut.AudioBitrate, 12200);
  EXPECT_EQ(FOut.AudioVolume, 512);
  EXPECT_EQ(FOut.PadColor, 0);
  EXPECT_EQ(FIn.ExtOptions, "");
  EXPECT_FALSE(FOut.DisableVideo);

  SetKeys({{"paraVideoBitRate", "as source"},
           {"paraFrameRate", "as source"},
           {"paraChannel", "as source"},
           {"paraSampleRate", "as source"},
           {"paraAudioBitRate", "as source"},
           {"paraVolume", "256"}});
  Build({320, 240, 1234000});
  // "as source" takes the video rate from the source, already in bit/s, so it is not multiplied
  // again. The other settings are simply left unset.
  EXPECT_EQ(FOut.VideoBitrate, 1234000);
  EXPECT_EQ(FOut.FrameRate, "");
  EXPECT_EQ(FOut.AudioChannels, -1);
  EXPECT_EQ(FOut.AudioSampleRate, -1);
  EXPECT_EQ(FOut.AudioBitrate, -1);
  // 256 is the unchanged volume, so no volume option is written for it.
  EXPECT_EQ(FOut.AudioVolume, -1);
}

TEST_F(BuilderTest, MissingKeysTakeDefaultsAndKeepTheVolume) {
  SetKeys({{"paraVideoEncoder", "mpeg4"}});
  Build({320, 240, -1});
  EXPECT_EQ(FOut.AudioCodec, "libfaac");
  EXPECT_EQ(FOut.AudioChannels, 2);
  EXPECT_EQ(FOut.AudioSampleRate, 44100);
  EXPECT_EQ(FOut.AudioBitrate, 128000);
  EXPECT_EQ(FOut.VideoBitrate, 512000);
  EXPECT_EQ(FOut.FrameRate, "29.97");
  EXPECT_EQ(FOut.AudioVolume, -1);  // unchanged, not 3 of 256
}

// No video encoder key is written, and that alone makes the profile audio-only. The video size,
// the "ipod" format and the source's picture and rate are there to show that they are ignored.
TEST_F(BuilderTest, AudioOnlyProfileSetsOnlyAudio) {
  SetFormat("ipod");
  SetKeys({{"paraVideoSize", "320x240"}, {"paraAudioEncoder", "aac"}, {"paraVolume", "128"}});
  Build({640, 480, 900000});
  EXPECT_EQ(FIn.ExtOptions, "vn=1");
  EXPECT_TRUE(FOut.DisableVideo);
  EXPECT_EQ(FOut.AudioCodec, "aac");
  EXPECT_EQ(FOut.AudioVolume, 128);
  EXPECT_EQ(FOut.VideoCodec, "");
  EXPECT_EQ(FOut.FileFormat, "");
  EXPECT_EQ(FOut.FrameSize, "");
  EXPECT_EQ(FOut.VideoBitrate, -1);
  EXPECT_EQ(FOut.FrameRate, "");
}

TEST_F(BuilderTest, ValuesThatAreNotNumbersRaiseConversionErrors) {
  const std::map<std::string, std::string> cases[] = {
      {{"paraVideoEncoder", "mpeg4"}, {"paraVideoBitRate", ""}},
      {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "wide x tall"}},
      {{"paraVideoEncoder", "mpeg4"}, {"paraChannel", "stereo"}},
      {{"paraVideoEncoder", "mpeg4"}, {"paraVideoBitRate", "99999999"}},  // would wrap as bit/s
      {{"paraVideoEncoder", "mpeg4"}, {"paraVideoBitRate", "-512"}},
      {{"paraVideoEncoder", ""}, {"paraAudioBitRate", "-128"}},
      {{"paraVideoEncoder", ""}, {"paraAudioBitRate", "9e99"}},
      {{"paraVideoEncoder", "libx264"}, {"paraLevel", "high"}},
      {{"paraVideoEncoder", "libx264"}, {"paraQscale", "q"}},
      {{"paraVideoEncoder", "libx264"}, {"paraGop", ""}},
      {{"paraVideoEncoder", ""}, {"paraAudioBitRate", "fast"}},
      {{"paraVideoEncoder", ""}, {"paraVolume", "loud"}},
  };
  for (const auto &keys : cases) {
    SCOPED_TRACE(keys.rbegin()->first + "=" + keys.rbegin()->second);
    TIniFile(FDir.File("settings.ini")).EraseSection("formatInfo5");
    SetKeys(keys);
    EXPECT_THROW(Build({320, 240, -1}), EConvertError);
  }
}

}  // namespace
