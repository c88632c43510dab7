/*
 * Checks how a set of list indices chosen for a profile becomes the settings keys a conversion
 * reads, and which broken profile data stops that. The fixture writes a small profile file into
 * its own temporary folder; FChoice takes its lists and defaults from there and stores its results
 * in a separate settings file. The tests read those results back through FSettings, a second
 * handle on the same settings path, or compare the file's whole text. Saving with explicit
 * indices, filling in a default section and reading stored, shown or resolved selections are
 * covered apart, because they treat missing and out-of-range values differently.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileChoice.h"
#include "common/Convert.h"
#include "support/TestSupport.h"

using namespace marvo;
using marvo::test::TTempDir;

namespace {

// Profile 1 offers H.264 among other codecs, with tuning values that exercise each copy rule;
// profile 39 is audio-only; profile 2 carries a broken tuning value; profile 3 a broken volume list.
const char kProfiles[] =
    "[formatInfo1]\n"
    "FileExt=mp4\n"
    "VideoSize=320x240,640x480\n"
    "VideoBitRate=512,768\n"
    "FrameRate=25,29.97\n"
    "VideoEncoder=MPEG-4,H264,DivX\n"
    "AudioBitRate=96,128\n"
    "SampleRate=44100,48000\n"
    "AudioEncoder=AAC,Vorbis\n"
    "Channel=as source,mono 1 channel,stereo 2 channels,surround\n"
    "Volume=25%,50%,100%,110%\n"
    "iVideoSize=1\niVideoBitRate=1\niFrameRate=1\niVideoEncoder=1\niAudioBitRate=1\niSampleRate=0\n"
    "iAudioEncoder=0\niChannel=2\niVolume=2\n"
    "paraBitExact=TRUE\nparaMaxBitrate=0\nparaBufferSize=1500\nparaLevel=30\nparaGop=150\nparaCoder=0\n"
    "\n"
    "[formatInfo39]\n"
    "FileExt=m4a\n"
    "AudioBitRate=64,128\nSampleRate=as source,44100\nAudioEncoder=AAC\n"
    "Channel=as source,stereo 2 channels\nVolume=50%,100%\n"
    "iAudioBitRate=1\niSampleRate=1\niChannel=1\niVolume=1\n"
    "\n"
    "[formatInfo2]\n"
    "VideoEncoder=H264\nAudioEncoder=AAC\nVolume=100%\nparaLevel=high\n"
    "\n"
    "[formatInfo3]\n"
    "VideoEncoder=MPEG-4\nAudioEncoder=AAC\nVolume=loud\n"
    "\n"
    "[formatInfo4]\n"
    "VideoEncoder=h264\nAudioEncoder=AAC\nVolume=100%\nparaCoder=-1\n";

// Binary mode keeps the line ends as they are on disk, so two results can be compared byte for
// byte. A file that cannot be opened yields an empty string.
std::string FileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ProfileChoiceTest : public ::testing::Test {
 protected:
  // The members already exist when SetUp runs, so the path is known. The temporary stream closes
  // at the end of the statement, which puts the complete text on disk before a test calls FChoice.
  void SetUp() override { std::ofstream(FProfilePath, std::ios::binary) << kProfiles; }
  // The default "<missing>" tells an absent key from one stored with an empty text; the tests for
  // audio-only profiles depend on that difference.
  std::string Para(int profile, const std::string &key) const {
    return FSettings.ReadString("formatInfo" + std::to_string(profile), key, "<missing>");
  }

  // The order of these members matters: the paths are built from FDir, and FSettings and FChoice
  // from the paths. Destruction runs the other way, so the folder goes last.
  TTempDir FDir;
  std::string FProfilePath = FDir.File("marvovideoformat.ini");
  std::string FSettingsPath = FDir.File("config/marvovideoconverter.ini");
  TIniFile FSettings{FSettingsPath};
  TProfileChoice FChoice{FSettingsPath, FProfilePath};
};

// The indices are positional and put the frame rate before the video encoder, unlike the order of
// the keys in the settings file. For profile 1, Select(1, 0, 1, 1, 1, 1, 0, 1, 2) means 640x480,
// 512, 29.97, H264, 128, 48000, AAC, mono and 100%.
TProfileSelection Select(int videoSize, int videoBitRate, int frameRate, int videoEncoder, int audioBitRate,
                         int sampleRate, int audioEncoder, int channel, int volume) {
  return {videoSize, videoBitRate, frameRate, videoEncoder, audioBitRate, sampleRate, audioEncoder, channel, volume};
}

}  // namespace

TEST_F(ProfileChoiceTest, OkStoresIndicesParametersAndH264Tuning) {
  FChoice.Save(1, Select(1, 0, 1, 1, 1, 1, 0, 1, 2));

  EXPECT_EQ(FSettings.ReadInteger("settings", "OutPutFormat", -1), 1);
  // Comparing the whole text also pins the order of the keys and shows that no paraMaxBitrate line
  // appears. Mono is stored as 1 and a volume of 100% as 256.
  EXPECT_EQ(FileText(FSettingsPath),
            "[settings]\nOutPutFormat=1\n\n"
            "[formatInfo1]\n"
            "Description=iPod Video H.264  (*.mp4)\n"
            "iVideoSize=1\niVideoBitRate=0\niVideoEncoder=1\niFrameRate=1\niSampleRate=1\niAudioBitRate=1\n"
            "iChannel=1\niVolume=2\niAudioEncoder=0\n"
            "paraVideoSize=640x480\nparaVideoBitRate=512\nparaFrameRate=29.97\n"
            "paraVideoEncoder=libx264\n"
            // as read when "true" in any case; MaxBitrate 0 is not copied; Qscale falls back to 25; the
            // CAVLC choice 0 survives
            "paraBitExact=TRUE\nparaBufferSize=1500\nparaLevel=30\nparaQscale=25\nparaGop=150\nparaCoder=0\n"
            "paraSampleRate=48000\nparaAudioBitRate=128\n"
            "paraChannel=1\nparaVolume=256\nparaAudioEncoder=libfaac\n");
}

TEST_F(ProfileChoiceTest, ShownSelectionTakesTheDefaultForAMissingOrGarbageKey) {
  FSettings.WriteString("formatInfo1", "iVideoSize", "0");
  FSettings.WriteString("formatInfo1", "iVideoBitRate", "0");
  // A word and an empty text are no numbers, so they give way to the profile's iVideoEncoder=1 and
  // iVolume=2. The 9 is a number and stays, although Channel has four entries.
  FSettings.WriteString("formatInfo1", "iVideoEncoder", "two");
  FSettings.WriteString("formatInfo1", "iVolume", "");
  FSettings.WriteString("formatInfo1", "iChannel", "9");
  // Saved numbers stay, even outside the list; the rest are the profile's defaults.
  EXPECT_EQ(FChoice.ShownSelection(1), Select(0, 0, 1, 1, 1, 0, 0, 9, 2));
  // Nothing is stored for profile 39, so each list shows its default.
  EXPECT_EQ(FChoice.ShownSelection(39), FChoice.DefaultSelection(39));
}

TEST_F(ProfileChoiceTest, MissingTuningKeysCopyTheirDefaults) {
  // Profile 4 spells its entry "h264" in lower case and still gets the encoder and its tuning. Of
  // the tuning keys it holds paraCoder alone, so the others show their defaults; the default
  // paraMaxBitrate of 1500 is written, while the 0 in profile 1 is left out.
  FChoice.Save(4, Select(0, 0, 0, 0, 0, 0, 0, 0, 0));
  const std::pair<const char *, const char *> expected[] = {
      {"paraVideoEncoder", "libx264"},
      {"paraBitExact", "True"},
      {"paraMaxBitrate", "1500"},
      {"paraBufferSize", "128"},
      {"paraLevel", "13"},
      {"paraQscale", "25"},
      {"paraGop", "250"},
      {"paraCoder", "1"},  // out of range: CABAC
  };
  for (const auto &[key, value] : expected) EXPECT_EQ(Para(4, key), value) << key;
}

TEST_F(ProfileChoiceTest, EntriesOutsideTheRulesLeaveEarlierParametersInPlace) {
  FChoice.Save(1, Select(0, 0, 0, 1, 0, 0, 0, 2, 2));  // H264: tuning copied
  // Saving updates the section key by key instead of replacing it, so keys the new choice has no
  // value for keep what the previous save wrote.
  FChoice.Save(1, Select(0, 0, 0, 0, 0, 0, 0, 2, 2));  // MPEG-4 afterwards
  EXPECT_EQ(Para(1, "paraVideoEncoder"), "mpeg4");
  EXPECT_EQ(Para(1, "paraGop"), "150");  // the copied tuning stays

  FChoice.Save(1, Select(0, 0, 0, 2, 0, 0, 1, 3, 3));  // DivX, Vorbis, "surround", 110%
  EXPECT_EQ(Para(1, "paraVideoEncoder"), "mpeg4");
  EXPECT_EQ(Para(1, "paraAudioEncoder"), "libfaac");
  // "surround" and 110% give no parameter, so the 2 of "stereo 2 channels" and the 256 of 100%
  // remain from the save before.
  EXPECT_EQ(Para(1, "paraChannel"), "2");
  EXPECT_EQ(Para(1, "paraVolume"), "256");
  // The index is stored even when its entry gives no parameter, so an i-key and its para-key can
  // stem from different choices.
  EXPECT_EQ(Para(1, "iVideoEncoder"), "2");
}

TEST_F(ProfileChoiceTest, NothingSelectedWritesMinusOneAndEmptyTexts) {
  // Profile 39 has no video lists: OK stores -1 and empty texts and no video codec, so it converts
  // without video.
  FChoice.Save(39, FChoice.DefaultSelection(39));
  EXPECT_EQ(Para(39, "iVideoSize"), "-1");
  EXPECT_EQ(Para(39, "iVideoEncoder"), "-1");
  EXPECT_EQ(Para(39, "paraVideoSize"), "");
  EXPECT_EQ(Para(39, "paraVideoBitRate"), "");
  EXPECT_EQ(Para(39, "paraFrameRate"), "");
  // The encoder key is absent rather than empty, unlike the size and the two rates above.
  EXPECT_EQ(Para(39, "paraVideoEncoder"), "<missing>");
  EXPECT_EQ(Para(39, "paraSampleRate"), "44100");
  // The defaults of profile 39 point at the second entries: "stereo 2 channels" gives 2 and 100%
  // gives 256.
  EXPECT_EQ(Para(39, "paraChannel"), "2");
  EXPECT_EQ(Para(39, "paraVolume"), "256");

  // An index beyond its list selects nothing.
  FChoice.Save(1, Select(7, -3, 0, 0, 0, 0, 0, 0, 0));
  // Index 7 lies past the two sizes and -3 lies below zero; both are stored as -1.
  EXPECT_EQ(Para(1, "iVideoSize"), "-1");
  EXPECT_EQ(Para(1, "paraVideoSize"), "");
  EXPECT_EQ(Para(1, "iVideoBitRate"), "-1");
  EXPECT_EQ(Para(1, "paraChannel"), "as source");
  // Volume scales with 256 for 100%, so 25% becomes 64. "as source" has no number and is stored as
  // text.
  EXPECT_EQ(Para(1, "paraVolume"), "64");
}

TEST_F(ProfileChoiceTest, BrokenNumbersStopOkBeforeAnythingIsWritten) {
  // A first good save gives the file a known content and makes 39 the current profile, so a
  // partial write by one of the failing calls below would show.
  FChoice.Save(39, FChoice.DefaultSelection(39));
  const std::string before = FileText(FSettingsPath);

  // Index 0 picks H264 here, which is what brings the tuning value paraLevel into play.
  EXPECT_THROW(FChoice.Save(2, Select(0, 0, 0, 0, 0, 0, 0, 0, 0)), EConvertError);  // paraLevel=high
  EXPECT_THROW(FChoice.Save(3, Select(0, 0, 0, 0, 0, 0, 0, 0, 0)), EConvertError);  // volume "loud"
  // No volume list at all: nothing selected reads as an empty number.
  EXPECT_THROW(FChoice.Save(20, Select(0, 0, 0, 0, 0, 0, 0, 0, 0)), EConvertError);
  // Profile numbers run from 0 to ProfileCount - 1, so ProfileCount itself is the first one
  // refused.
  EXPECT_THROW(FChoice.Save(ProfileCount, Select(0, 0, 0, 0, 0, 0, 0, 0, 0)), std::out_of_range);
  EXPECT_EQ(FileText(FSettingsPath), before);
  EXPECT_EQ(FSettings.ReadInteger("settings", "OutPutFormat", -1), 39);
}

TEST_F(ProfileChoiceTest, SelectionsShownOnShowAndByDefault) {
  EXPECT_EQ(FChoice.DefaultSelection(1), Select(1, 1, 1, 1, 1, 0, 0, 2, 2));
  // StoredSelection gives 0 for a missing or unreadable key, where ShownSelection would take the
  // profile's default.
  EXPECT_EQ(FChoice.StoredSelection(1), Select(0, 0, 0, 0, 0, 0, 0, 0, 0));  // nothing saved yet

  FSettings.WriteString("formatInfo1", "iVideoSize", "abc");
  FSettings.WriteInteger("formatInfo1", "iVolume", 9);
  const TProfileSelection stored = FChoice.StoredSelection(1);
  EXPECT_EQ(stored[static_cast<size_t>(TProfileList::VideoSize)], 0);
  EXPECT_EQ(stored[static_cast<size_t>(TProfileList::Volume)], 9);
  const TProfileSelection shown = TProfileChoice::Resolve(FChoice.LoadLists(1), stored);
  // Resolve holds the stored indices against the lists: 9 is beyond the four volumes and becomes
  // -1, while 0 is a valid size and stays.
  EXPECT_EQ(shown[static_cast<size_t>(TProfileList::Volume)], -1);
  EXPECT_EQ(shown[static_cast<size_t>(TProfileList::VideoSize)], 0);
}

TEST_F(ProfileChoiceTest, DefaultSectionIsWrittenOnceAndNeverOverwritten) {
  // A current profile other than 1 is set first, to show that filling in defaults does not switch
  // profiles as Save does.
  FSettings.WriteInteger("settings", "OutPutFormat", 5);
  EXPECT_TRUE(FChoice.EnsureProfileSection(1));
  EXPECT_EQ(Para(1, "Description"), "iPod Video H.264  (*.mp4)");
  EXPECT_EQ(Para(1, "paraVideoSize"), "640x480");
  EXPECT_EQ(Para(1, "paraVideoEncoder"), "libx264");
  EXPECT_EQ(Para(1, "paraLevel"), "30");
  EXPECT_EQ(Para(1, "paraChannel"), "2");
  EXPECT_EQ(Para(1, "paraVolume"), "256");
  EXPECT_EQ(Para(1, "paraAudioEncoder"), "libfaac");
  EXPECT_EQ(FSettings.ReadInteger("settings", "OutPutFormat", -1), 5);  // the current profile is left alone

  const std::string once = FileText(FSettingsPath);
  EXPECT_FALSE(FChoice.EnsureProfileSection(1));
  EXPECT_EQ(FileText(FSettingsPath), once);

  // A saved choice, even a partial one, is the user's: it is never replaced by the defaults.
  FChoice.Save(1, Select(0, 0, 0, 0, 0, 0, 0, 0, 0));
  FSettings.Update([](TIniDocument &doc) { return doc.EraseSection("formatInfo39"); });
  FSettings.WriteString("formatInfo39", "paraAudioEncoder", "mp2");
  EXPECT_FALSE(FChoice.EnsureProfileSection(1));
  // One stored key is enough to make the section count as present, so the call returns false and
  // adds none of the missing keys.
  EXPECT_FALSE(FChoice.EnsureProfileSection(39));
  EXPECT_EQ(Para(1, "paraVideoSize"), "320x240");
  EXPECT_EQ(Para(39, "paraAudioEncoder"), "mp2");
  EXPECT_EQ(Para(39, "paraVolume"), "<missing>");
}

TEST_F(ProfileChoiceTest, DefaultSectionFromAMissingProfileIsAClearErrorAndWritesNothing) {
  // The exception is caught by hand because its message matters: it has to name both the profile's
  // title and the profile file.
  try {
    FChoice.EnsureProfileSection(20);  // no such section in the profile file
    FAIL() << "no error";
  } catch (const EConvertError &e) {
    EXPECT_NE(std::string(e.what()).find("iRiver PMP Video (*.avi)"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(FProfilePath), std::string::npos) << e.what();
  }
  TProfileChoice noProfileFile(FSettingsPath, FDir.File("missing.ini"));
  EXPECT_THROW(noProfileFile.EnsureProfileSection(0), EConvertError);
  // A section left behind by the failed call would pass for a saved choice the next time and keep
  // the defaults from being written.
  EXPECT_FALSE(FSettings.SectionExists("formatInfo20"));
  EXPECT_FALSE(FSettings.SectionExists("formatInfo0"));
}
