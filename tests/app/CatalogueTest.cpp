/*
 * Pins the profile catalogue and the rules that turn profile texts into choices and engine
 * parameters. Profile files are parsed from short texts in memory, so the tests need nothing on
 * disk. The list tests climb from cutting one value, through what a whole list means, to which
 * boxes a profile enables, so the first one to fail is closest to the cause. The entry rules at
 * the end are plain lookups from displayed text to parameter.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileEntryRules.h"
#include "app/ProfileLists.h"
#include "common/Convert.h"

using namespace marvo;

// Titles are compared character by character, including double spaces, missing blanks and the
// spelling as it stands. A profile is addressed by its position, so inserting or moving a title
// would also shift the section that belongs to it.
TEST(Catalogue, TitlesExactlyAsShownInOrder) {
  const std::vector<std::string> expected = {
      "iPod Video MPEG-4 (*.mp4)",
      "iPod Video H.264  (*.mp4)",
      "iPod (320 x 240) MPEG-4 Excellent (*.mp4)",
      "iPod (320 x 240) MPEG-4 Normal (*.mp4)",
      "iPod (320 x 240) MPEG-4 Mini (*.mp4)",
      "Apple TV MPEG-4 High 480P (640 x 480) (*.mp4)",
      "Apple TV MPEG-4 Low  480P (640 x 480) (*.mp4)",
      "Apple TV MPEG-4 Normal 480P (640 x 480) (*.mp4)",
      "iPod Touch MPEG-4 Excellent (*.mp4)",
      "iPod Touch MPEG-4 (480 x 320) (*.mp4)",
      "iPod Touch MPEG-4 (320 x 240) (*.mp4)",
      "iPod Touch MPEG-4 Wide Screen (*.mp4)",
      "iPhone MPEG-4 Extra Video (*.mp4)",
      "iPhone MPEG-4 Wide Screen (*.mp4)",
      "Apple H.264 (320 x 240) (*.mp4)",
      "Apple H.264 480P (640 x 480)  (*.mp4)",
      "Apple H.264 720p (1280 x 720) (*.mp4)",
      "AVI Audio-Video Interleaved (*.avi)",
      "DivX Movie (*.avi)",
      "Xvid Movie (*.avi)",
      "iRiver PMP Video (*.avi)",
      "Creative Zen Player Video (*.avi)",
      "Archos Player Video (*.avi)",
      "PS3 MPEG-4 Video (480P)(*.mp4)",
      "PS3 MPEG-4 Video (480P) Excellent(*.mp4)",
      "PS3 MPEG-4 Video (720P)(*.mp4)",
      "PS3 MPEG-4 Video (1080P)(*.mp4)",
      "PSP MPEG-4 Excellent Quality(*.mp4)",
      "PSP MPEG-4 Normal Quality(*.mp4)",
      "PSP MPEG-4 Mini Size(*.mp4)",
      "PSP H.264/AVC Video (*.mp4)",
      "PSP Video (480P)(*.mp4)",
      "3GPP  -h263 - 3rd Generation Partnership Project (*.3gp)",
      "3GPP  -mpeg4- 3rd Generation Partnership Project (*.3gp)",
      "3GPP2 -h263 - 3rd Generation Partnership Project2 (*.3g2)",
      "3GPP2 -mpeg4- 3rd Generation Partnership Project2 (*.3g2)",
      "MOV - QuickTime (*.mov)",
      "MPEG-1 Moive (*.mpg)",
      "M4V MPEG-4 Video (*.m4v)",
      "M4A MPEG-4 Audio (*.m4a)",
      "MP3 MPEG Layer-3 Audio (*.mp3)",
      "AAC Advenced Audio Codec (*.aac)",
  };
  // The first releases' profiles keep their places and titles; today's outputs come after them.
  ASSERT_EQ(SeedProfileCount, 42);
  // Fatal, because the checks below read entry 42, the first one after the seed profiles.
  ASSERT_GT(ProfileCount, SeedProfileCount);
  // The two iterators come from separate calls, which works only while CatalogueTitles returns a
  // reference to one and the same list.
  const std::vector<std::string> seed(CatalogueTitles().begin(), CatalogueTitles().begin() + SeedProfileCount);
  EXPECT_EQ(seed, expected);
  EXPECT_EQ(static_cast<int>(CatalogueTitles().size()), ProfileCount);
  EXPECT_EQ(ProfileTitle(41), expected[41]);
  EXPECT_EQ(ProfileTitle(42), "MP4 H.264 Same Size as Source (*.mp4)");
  // Valid numbers end at ProfileCount - 1; both sides are refused with an exception rather than an
  // empty title.
  EXPECT_THROW(ProfileTitle(ProfileCount), std::out_of_range);
  EXPECT_THROW(ProfileTitle(-1), std::out_of_range);
}

TEST(Catalogue, SectionNamesAndDropDownCount) {
  EXPECT_EQ(ProfileSectionName(0), "formatInfo0");
  EXPECT_EQ(ProfileSectionName(41), "formatInfo41");

  TCatalogueBox box;
  // Filling has to replace what the box held before, not append to it.
  box.Items = {"stale"};
  FillCatalogue(box);
  EXPECT_EQ(box.Items, CatalogueTitles());
  EXPECT_EQ(box.DropDownCount, 20);

  // The list opens as tall as its number of items, up to 20 rows: 19 gives 19, 21 gives 20.
  const std::pair<int, int> counts[] = {{0, 0}, {1, 1}, {19, 19}, {20, 20}, {21, 20}, {42, 20}};
  for (const auto &[items, rows] : counts) EXPECT_EQ(DropDownCountFor(items), rows) << items;
}

// The section number is the profile number. The file stores the extension without a dot, and the
// result includes one.
TEST(Catalogue, OutputExtensionDefaultsToMp4) {
  const TIniDocument file = TIniDocument::Parse("[formatInfo17]\nFileExt=avi\n[formatInfo3]\nFormat=ipod\n");
  EXPECT_EQ(OutputExtension(file, 17), ".avi");
  EXPECT_EQ(OutputExtension(file, 3), ".mp4");   // section without the key
  EXPECT_EQ(OutputExtension(file, 40), ".mp4");  // no section at all
}

// Each comma separates two entries, even when nothing stands between them: "a,,b" has two commas
// and so three entries. Blanks around an entry are part of it and are not trimmed.
TEST(ValueList, CuttingRuleKeepsBlanksAndEmptyEntries) {
  struct Case {
    const char *value;
    std::vector<std::string> entries;
  } cases[] = {
      {"320x240", {"320x240"}},
      {"320x240,", {"320x240", ""}},
      {",320x240", {"", "320x240"}},
      {"a,,b", {"a", "", "b"}},
      {",", {"", ""}},
      {"as source, 640x480 ,1280x720", {"as source", " 640x480 ", "1280x720"}},
      {"", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(SplitValueList(c.value), c.entries) << '"' << c.value << '"';
}

TEST(ValueList, NullAndEmptyMeaningPerList) {
  for (TProfileList list : AllProfileLists) {
    // The word "null" switches a list off, which is different from a list that is offered but has
    // no entries.
    const TValueList null = ParseValueList(list, "null");
    EXPECT_FALSE(null.Offered) << ListKey(list);
    EXPECT_TRUE(null.Entries.empty());

    // Only the frame size, video bit rate and frame rate boxes stay enabled, without entries.
    const bool emptyOffered =
        list == TProfileList::VideoSize || list == TProfileList::VideoBitRate || list == TProfileList::FrameRate;
    const TValueList empty = ParseValueList(list, "");
    EXPECT_EQ(empty.Offered, emptyOffered) << ListKey(list);
    EXPECT_TRUE(empty.Entries.empty()) << ListKey(list);

    // The same percentages are accepted for every list, frame sizes included: parsing only cuts
    // the text and does not judge whether an entry suits its list.
    const TValueList some = ParseValueList(list, "25%,50%,100%");
    EXPECT_TRUE(some.Offered);
    EXPECT_EQ(some.Entries.size(), 3u);
  }
  // Only the exact lower-case word means "not offered".
  EXPECT_TRUE(ParseValueList(TProfileList::VideoEncoder, "NULL").Offered);
}

// Separates a list being offered from its box being enabled. Video boxes depend on the encoder
// list of the same profile, whereas the volume box is enabled here with its own list.
TEST(ValueList, ProfileListsAndBoxStates) {
  const TIniDocument file = TIniDocument::Parse(
      "[formatInfo5]\nVideoSize=320x240,640x480\nVideoEncoder=MPEG-4\nAudioEncoder=\nVolume=25%,50%,100%\n"
      "[formatInfo6]\nVideoSize=320x240\nVideoBitRate=512\n");
  // Profile 5 names a video encoder but has no frame rate key, which makes it the case where a box
  // is enabled without a list of its own.
  const TProfileLists five = ReadProfileLists(file, 5);
  EXPECT_EQ(five[TProfileList::VideoSize].Entries, (std::vector<std::string>{"320x240", "640x480"}));
  EXPECT_FALSE(five[TProfileList::AudioEncoder].Offered);
  EXPECT_FALSE(five[TProfileList::SampleRate].Offered);  // missing key reads "null"
  EXPECT_TRUE(five.VideoEnabled());
  // A video box follows the encoder box even when its own list is not offered.
  EXPECT_TRUE(five.BoxEnabled(TProfileList::FrameRate));
  EXPECT_FALSE(five.BoxEnabled(TProfileList::AudioEncoder));
  EXPECT_TRUE(five.BoxEnabled(TProfileList::Volume));
  EXPECT_EQ(five.EntryAt(TProfileList::Volume, 2), "100%");
  // Volume has three entries, so index 3 is just past the end; it gives an empty text instead of
  // failing.
  EXPECT_EQ(five.EntryAt(TProfileList::Volume, 3), "");
  // A negative index of whatever size comes back as -1, the value for no selection.
  EXPECT_EQ(five.ValidIndex(TProfileList::Volume, -5), -1);

  // Video lists without an encoder list: the four boxes are disabled together.
  const TProfileLists six = ReadProfileLists(file, 6);
  // Profile 6 lists a frame size and a bit rate, yet without an encoder those lists are not enough
  // to enable their boxes.
  for (TProfileList list : AllProfileLists) {
    if (IsVideoList(list)) {
      EXPECT_FALSE(six.BoxEnabled(list)) << ListKey(list);
    }
  }

  // A profile file without the section offers nothing.
  const TProfileLists none = ReadProfileLists(file, 40);
  for (TProfileList list : AllProfileLists) EXPECT_FALSE(none.BoxEnabled(list)) << ListKey(list);
}

// Displayed names are matched without regard to case but otherwise in full, so a leading blank
// makes a name unknown. Engine names are not accepted in their place: "libx264" finds nothing,
// although it is what "H264" leads to.
TEST(EntryRules, VideoCodecNames) {
  const std::pair<const char *, const char *> mapped[] = {
      {"MPEG-4", "mpeg4"},
      {"mpeg-4", "mpeg4"},
      {"XviD", "libxvid"},
      {"H264", "libx264"},
      {"h264", "libx264"},
      {"MOV", "mov"},
      {"3gp", "3gp"},
      {"WMV2", "wmv2"},
      {"H263", "h263"},
      {"MPEG1VIDEO", "mpeg1video"},
      {"MJPEG", "mjpeg"},
      {"zlib", "zlib"},
      // Today's constant-quality outputs, and the copy of "change container only".
      {"x264", "libx264"},
      {"X265", "libx265"},
      {"VP9", "libvpx-vp9"},
      {"SVT-AV1", "libsvtav1"},
      {"Copy", "copy"},
  };
  for (const auto &[display, engine] : mapped) EXPECT_EQ(VideoEngineName(display), engine) << display;
  for (const char *unknown : {"DivX", "H.264", "mpeg4", "libx264", "", " MPEG-4"})
    EXPECT_FALSE(VideoEngineName(unknown).has_value()) << unknown;
  // The pairs above cover only part of the table, so its size is pinned separately to notice rows
  // added or lost.
  EXPECT_EQ(VideoCodecTable().size(), 32u);
  // The test goes by the displayed entry, not the engine name: "H264" and "x264" both lead to
  // libx264, but only the first counts.
  EXPECT_TRUE(IsH264Entry("H264"));
  EXPECT_FALSE(IsH264Entry("MPEG-4"));
  // The device H.264 tuning is no part of the constant-quality profiles.
  EXPECT_FALSE(IsH264Entry("x264"));
}

// Follows the same matching rule as the video names. A trailing blank, as in "AAC ", makes the
// name unknown.
TEST(EntryRules, AudioCodecNames) {
  const std::pair<const char *, const char *> mapped[] = {
      {"MP3", "libmp3lame"},    {"mp2", "mp2"},
      {"AAC", "libfaac"},       {"AC-3", "ac3"},
      {"FLAC", "flac"},         {"AMR_NB", "libamr_nb"},
      {"PCM_S16", "pcm_s16le"}, {"pcm_u16", "pcm_u16le"},
      {"PCM_ALAW", "pcm_alaw"}, {"pcm_mulaw", "pcm_mulaw"},
      {"ADPCM_MS", "adpcm_ms"}, {"adpcm_ima_wav", "adpcm_ima_wav"},
      {"WMA1", "wmav1"},        {"WMA2", "wmav2"},
      {"Opus", "libopus"},      {"Copy", "copy"},
  };
  for (const auto &[display, engine] : mapped) EXPECT_EQ(AudioEngineName(display), engine) << display;
  for (const char *unknown : {"Vorbis", "libmp3lame", "ac3", "AAC ", ""})
    EXPECT_FALSE(AudioEngineName(unknown).has_value()) << unknown;
  // The table has as many rows as there are pairs above, so a new codec needs a pair here as well.
  EXPECT_EQ(AudioCodecTable().size(), 16u);
}

// Unlike the codec names, these texts must match in case and blanks too. "as source" passes
// through unchanged, and the other two become bare channel counts.
TEST(EntryRules, ChannelsAreExact) {
  EXPECT_EQ(ChannelParameter("as source"), "as source");
  EXPECT_EQ(ChannelParameter("mono 1 channel"), "1");
  EXPECT_EQ(ChannelParameter("stereo 2 channels"), "2");
  for (const char *other : {"Stereo 2 channels", "stereo", "2", "", "mono 1 channel "})
    EXPECT_FALSE(ChannelParameter(other).has_value()) << other;
}

// The parameter is the percentage of 256, which stands for unchanged volume: 25% gives 64 and 175%
// gives 448.
TEST(EntryRules, VolumePercentages) {
  const std::pair<const char *, const char *> table[] = {
      {"25%", "64"},   {"50%", "128"},  {"75%", "192"},  {"100%", "256"}, {"125%", "320"}, {"150%", "384"},
      {"175%", "448"}, {"200%", "512"}, {"250%", "640"}, {"300%", "768"}, {"350%", "896"}, {"400%", "1024"},
  };
  for (const auto &[entry, volume] : table) EXPECT_EQ(VolumeParameter(entry), volume) << entry;
  // Any last character is dropped, not only "%".
  EXPECT_EQ(VolumeParameter("100x"), "256");
  // Only the listed steps are accepted. 110% is refused although it lies between two of them, so
  // the value is looked up, not calculated for any number.
  for (const char *outside : {"110%", "0%", "-25%", "500%"})
    EXPECT_FALSE(VolumeParameter(outside).has_value()) << outside;
  EXPECT_FALSE(VolumeParameter("100").has_value());  // reads as 10%
  // Once the last character is dropped, no number is left to read, and that throws. A readable
  // number outside the table only gives an empty result, so callers have two kinds of failure to
  // handle.
  for (const char *broken : {"", "%", "loud%"}) EXPECT_THROW(VolumeParameter(broken), EConvertError) << broken;
}
