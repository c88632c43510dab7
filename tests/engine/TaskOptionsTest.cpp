// The options records and how their fields, extra option lines, hook ranges and timestamps reach
// the engine.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "ComponentTestSupport.h"
#include "EngineTestSupport.h"
#include "engine/FFmpegTask.h"

namespace marvo::test {
namespace {

// ---- Extra option lines ----

struct TSplitCase {
  const char *Text;
  std::vector<std::pair<std::string, std::string>> Lines;
};

// CR, LF and CRLF each end one line. Blanks are trimmed at the ends of the whole text but kept
// around the '=', so "x = y" gives "x " and " y". An empty line in the middle yields an empty
// pair, and a line without '=' an empty value.
TEST(ExtOptionLinesTest, SplitAtLineBreaksOfAnyKindAndTheFirstEquals) {
  const TSplitCase cases[] = {
      {"a=1\r\nb=2\rc=3\nd", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", ""}}},
      {"  \tmetadata=title=A=B \r\n", {{"metadata", "title=A=B"}}},
      {"x = y", {{"x ", " y"}}},
      {"a=1\n\nb=", {{"a", "1"}, {"", ""}, {"b", ""}}},
      {"\r\n \n", {}},
      {"", {}},
  };
  for (const TSplitCase &c : cases) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const TExtOptionLine &line : SplitExtOptions(c.Text)) lines.emplace_back(line.Name, line.Value);
    EXPECT_EQ(lines, c.Lines) << "text: " << c.Text;
  }
}

// Applies records and option lines straight to a prepared engine that is never started; the tests
// read the engine's members as the result.
class TaskEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine.PrepareTask();
    Engine.SetVerbose(0);
  }
  void OpenInput(const std::string &file) { ASSERT_TRUE(Engine.OpenInputFile(file)) << Engine.LastError; }
  TFFmpeg Engine;
};

// The record's flag is written even when it is false, so it decides whatever the line said: after
// "an", a false field turns the sound back on.
TEST_F(TaskEngineTest, AFlagLineCountsEveryValueButZeroAndTheFieldComesAfterIt) {
  struct TCase {
    const char *Ext;
    bool AfterExt;
  };
  for (const TCase &c : {TCase{"an", true}, TCase{"an=1", true}, TCase{"an=", true}, TCase{"an=0", false}}) {
    // Starts from the opposite value, so the line has to change it for the check to pass.
    Engine.AudioDisable = !c.AfterExt;
    ApplyExtOptions(Engine, c.Ext, false);
    EXPECT_EQ(Engine.AudioDisable, c.AfterExt) << c.Ext;
    for (const bool field : {false, true}) {
      TOutputOptions options;
      options.DisableAudio = field;
      ApplyOutputOptionFields(Engine, options);
      EXPECT_EQ(Engine.AudioDisable, field) << c.Ext;
    }
  }
}

TEST_F(TaskEngineTest, MetadataKeepsEqualsInValuesAndFollowsTheRecordOrder) {
  ApplyExtOptions(Engine, "metadata=title=A=B", false);
  TOutputOptions options;
  options.Year = 2009;
  options.Track = 3;
  // The length counts 5 letters, the NUL and 7 more letters. Without it the constructor itself
  // would stop at the NUL, and the cut made by the engine side would not be tested.
  options.Title = std::string("Title\0ignored", 13);
  options.Author = "Author";
  options.RightsInfo = "Rights";
  options.Comment = "Comment";
  options.Album = "Album";
  options.Genre = "Genre";
  ApplyOutputOptionFields(Engine, options);
  std::vector<std::pair<std::string, std::string>> metadata;
  for (const TMetadataEntry &entry : Engine.Metadata) metadata.emplace_back(entry.Key, entry.Value);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"title", "A=B"},        {"year", "2009"},       {"track", "3"},     {"title", "Title"}, {"author", "Author"},
      {"copyright", "Rights"}, {"comment", "Comment"}, {"album", "Album"}, {"genre", "Genre"}};
  EXPECT_EQ(metadata, expected);

  // Empty texts and numbers that are not positive add nothing.
  Engine.Metadata.clear();
  ApplyOutputOptionFields(Engine, TOutputOptions());
  EXPECT_TRUE(Engine.Metadata.empty());
}

// The reference values are read after the input is opened, so settings made by the open itself
// don't count as changes by the record.
TEST_F(TaskEngineTest, ADefaultRecordLeavesTheConfigurationAsItWas) {
  OpenInput(SmallAvClip());
  const int sampleRate = Engine.AudioSampleRate;
  const int channels = Engine.AudioChannels;
  const int width = Engine.FrameWidth;
  ApplyOutputOptionFields(Engine, TOutputOptions());
  // Only the fields applied "always" are written, and with the engine's own defaults.
  EXPECT_EQ(Engine.AudioSampleRate, sampleRate);
  EXPECT_EQ(Engine.AudioChannels, channels);
  EXPECT_EQ(Engine.AudioVolume, 256);
  EXPECT_EQ(Engine.FrameWidth, width);
  EXPECT_EQ(Engine.CropTop + Engine.CropLeft + Engine.PadTop + Engine.PadRight, 0);
  // The pad colour is always applied: black by the full-range factors of the colour handler.
  EXPECT_EQ(Engine.PadColorY, 0);
  EXPECT_EQ(Engine.PadColorU, 128);
  EXPECT_EQ(Engine.PadColorV, 128);
  EXPECT_EQ(Engine.VideoSyncMethod, -1);
  EXPECT_EQ(Engine.AudioSyncMethod, 0);
  EXPECT_EQ(Engine.RecordingTime, INT64_MAX);
  // Stays 0 because the default record doesn't ask for the current time, as a Timestamp of 0
  // would.
  EXPECT_EQ(Engine.RecTimestamp, 0);
  EXPECT_FLOAT_EQ(Engine.MuxMaxDelay, 0.7f);
  EXPECT_FALSE(Engine.AudioDisable || Engine.VideoDisable || Engine.SubtitleDisable || Engine.CopyTs);
  EXPECT_TRUE(Engine.OptionTemplates.RecordedNames.empty());
}

TEST_F(TaskEngineTest, TheFieldsReachTheirOptions) {
  OpenInput(SmallAvClip());
  TOutputOptions o;
  o.MuxDelay = 0.25f;
  o.MuxPreload = 0.125f;
  o.AudioCodec = "mp2";
  o.AudioVolume = 512;
  o.AudioChannels = 1;
  o.AudioSampleRate = 22050;
  o.AudioBitrate = 64000;
  o.AudioLanguage = "eng";
  o.AudioSync = 1;
  o.VideoCodec = "mpeg4";
  o.FrameRate = "15";
  o.FrameSize = "80x60";
  o.CropTop = 2;
  o.CropBottom = 4;
  o.CropLeft = 6;
  o.CropRight = 8;
  o.PadTop = 10;
  o.PadRight = 12;
  // The colour is laid out as 0xBBGGRR, with red in the lowest byte.
  o.PadColor = 0x0000FF;  // red
  o.GopSize = 12;
  o.VideoBitrate = 300000;
  o.VideoSync = 2;
  o.VideoTag = "XVID";
  o.DisableSubtitle = true;
  o.SubtitleLanguage = "deu";
  o.CopyTimestamps = true;
  // Times are milliseconds in the record and microseconds in the engine: 1500 becomes 1500000.
  o.StartTime = 1500;
  o.RecordingTime = 2500;
  ApplyOutputOptionFields(Engine, o);

  EXPECT_FLOAT_EQ(Engine.MuxMaxDelay, 0.25f);
  EXPECT_FLOAT_EQ(Engine.MuxPreload, 0.125f);
  EXPECT_EQ(Engine.AudioCodecName, "mp2");
  EXPECT_EQ(Engine.AudioVolume, 512);
  EXPECT_EQ(Engine.AudioChannels, 1);
  EXPECT_EQ(Engine.AudioSampleRate, 22050);
  EXPECT_EQ(Engine.AudioLanguage, "eng");
  EXPECT_EQ(Engine.AudioSyncMethod, 1);
  EXPECT_EQ(Engine.VideoCodecName, "mpeg4");
  EXPECT_EQ(Engine.FrameRate.num, 15);
  // The crops come after the size and take their share of it.
  EXPECT_EQ(Engine.FrameWidth, 80 - 6 - 8);
  EXPECT_EQ(Engine.FrameHeight, 60 - 2 - 4);
  EXPECT_EQ(Engine.CropTop, 2);
  EXPECT_EQ(Engine.CropBottom, 4);
  EXPECT_EQ(Engine.CropLeft, 6);
  EXPECT_EQ(Engine.CropRight, 8);
  EXPECT_EQ(Engine.PadTop, 10);
  EXPECT_EQ(Engine.PadBottom, 0);
  EXPECT_EQ(Engine.PadRight, 12);
  // Full-range conversion of pure red: Y = 0.299 * 255 = 76, U = 128 - 0.169 * 255 = 85, and V =
  // 128 + 0.5 * 255, which ends at 255.
  EXPECT_EQ(Engine.PadColorY, 76);
  EXPECT_EQ(Engine.PadColorU, 85);
  EXPECT_EQ(Engine.PadColorV, 255);
  EXPECT_EQ(Engine.VideoSyncMethod, 2);
  EXPECT_EQ(Engine.VideoCodecTag, MKTAG('X', 'V', 'I', 'D'));
  EXPECT_TRUE(Engine.SubtitleDisable);
  EXPECT_EQ(Engine.SubtitleLanguage, "deu");
  EXPECT_TRUE(Engine.CopyTs);
  EXPECT_EQ(Engine.StartTime, 1500000);
  EXPECT_EQ(Engine.RecordingTime, 2500000);
  // The progress length is what is converted: the opened input is shorter than the recording time.
  EXPECT_EQ(Engine.TotalOutputDuration, 1019);
  // The list keeps the order of application. Size, rate and the other fields went into engine
  // members and leave no entry here.
  std::vector<std::string> recorded;
  for (const TRecordedOption &option : Engine.OptionTemplates.RecordedNames) recorded.push_back(option.Name);
  EXPECT_EQ(recorded, (std::vector<std::string>{"ab", "g", "b"}));  // audio bit rate, GOP, video bit rate
}

// The top byte tells the kind of colour: 0x00 passes unchanged, 0x02 is stripped to leave the
// lower three bytes, and 0xFF marks a system colour, which becomes 0.
TEST(PadColorTest, SystemColoursBecomeBlack) {
  EXPECT_EQ(ColorToRGB(0x00123456), 0x00123456);
  EXPECT_EQ(ColorToRGB(static_cast<int32_t>(0xFF00000F)), 0);  // the old button-face constant
  EXPECT_EQ(ColorToRGB(0x02FF0000), 0x00FF0000);               // a palette-relative colour keeps its RGB
}

// Norm 1 gives the PAL height and 2 the NTSC one, while 0 and the unknown 7 fall back to
// DefaultNorm. So 3/0 with default 1 gives 720x576, and 3/7 with default 2 gives 720x480. In the
// last case FrameSize replaces the 352x288 of the preset.
TEST_F(TaskEngineTest, TargetPresetsComeFirstAndTheFieldsOverrideThem) {
  OpenInput(SmallAvClip());  // 10 fps: neither PAL nor NTSC, so "auto" takes the default norm
  struct TCase {
    int Target, Norm, DefaultNorm;
    const char *FrameSize;
    int Width, Height;
  };
  for (const TCase &c : {TCase{1, 1, 0, "", 352, 288}, TCase{2, 2, 1, "", 480, 480}, TCase{3, 0, 1, "", 720, 576},
                         TCase{3, 7, 2, "", 720, 480}, TCase{1, 1, 1, "160x120", 160, 120}}) {
    // A new engine for each case keeps one preset's settings out of the next; the fixture's engine
    // stays untouched for the check without a preset.
    TFFmpeg engine;
    engine.PrepareTask();
    engine.SetVerbose(-1);
    ASSERT_TRUE(engine.OpenInputFile(SmallAvClip()));
    TOutputOptions o;
    o.Target = c.Target;
    o.TargetNorm = c.Norm;
    o.DefaultNorm = c.DefaultNorm;
    o.FrameSize = c.FrameSize;
    ApplyOutputTarget(engine, o);
    ApplyOutputOptionFields(engine, o);
    EXPECT_EQ(engine.FrameWidth, c.Width) << c.Target << "/" << c.Norm;
    EXPECT_EQ(engine.FrameHeight, c.Height) << c.Target << "/" << c.Norm;
  }
  TOutputOptions none;
  // 4 selects no preset, so neither the size nor the output format may change.
  none.Target = 4;
  const int width = Engine.FrameWidth;
  ApplyOutputTarget(Engine, none);
  EXPECT_EQ(Engine.FrameWidth, width);
  EXPECT_EQ(Engine.OutputFormat, nullptr);
}

// ---- Hook time ranges ----

TEST(HookRangesTest, OnlyRangesThatEndAfterTheyStartAndAtOrAfterZeroAreKept) {
  // Ranges come in milliseconds and leave in microseconds, in the order of the text. An end equal
  // to the start is enough (0-0); an earlier end (500-400), a missing end (3000-) or a part
  // without a dash (7000) drops the range.
  struct TCase {
    const char *Text;
    std::vector<std::pair<int64_t, int64_t>> Ranges;
  };
  const TCase cases[] = {
      {"1000-2000,500-400,3000-", {{1000000, 2000000}}},
      {" 5000 - 6000 , 1000-2000 ", {{5000000, 6000000}, {1000000, 2000000}}},
      {"0-0", {{0, 0}}},
      {"abc-100", {{-1000, 100000}}},  // a start that is no number counts as -1 ms
      {"7000", {}},
      {"", {}},
      {",,", {}},
  };
  for (const TCase &c : cases) {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const THookRange &range : ParseHookTimeRanges(c.Text)) ranges.emplace_back(range.StartTime, range.EndTime);
    EXPECT_EQ(ranges, c.Ranges) << c.Text;
  }
}

TEST_F(TaskEngineTest, TheEngineKeepsHookRangesByEndTime) {
  // A leftover position from earlier ranges, which setting new ones must put back to 0.
  Engine.HookRangeIndex = 3;
  // Sorting goes by the end: 0-9000 starts first but comes last, and the two ranges that end at
  // 2000 stay in the order given.
  SetHookRanges(Engine, ParseHookTimeRanges("5000-6000,1000-2000,0-9000,1500-2000"));
  std::vector<std::pair<int64_t, int64_t>> ranges;
  for (const THookRange &range : Engine.HookRanges) ranges.emplace_back(range.StartTime, range.EndTime);
  const std::vector<std::pair<int64_t, int64_t>> expected = {
      {1000000, 2000000}, {1500000, 2000000}, {5000000, 6000000}, {0, 9000000}};
  EXPECT_EQ(ranges, expected);
  EXPECT_EQ(Engine.HookRangeIndex, 0);
}

// ---- Timestamps ----

class TimeZoneTest : public ::testing::Test {
 protected:
  // Copies the value, since the pointer from getenv may not survive a later setenv, and notes
  // separately whether TZ was set at all: unset and empty are different states to restore.
  void SetUp() override {
    const char *zone = std::getenv("TZ");
    FHadZone = zone != nullptr;
    if (zone) FZone = zone;
  }
  // TZ belongs to the whole process, so it has to be put back for the tests that follow.
  void TearDown() override {
    if (FHadZone)
      setenv("TZ", FZone.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static void Use(const char *zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  bool FHadZone = false;
  std::string FZone;
};

// Day 25569 is 1970-01-01 and the fraction is the part of the day, so 0.5 is 43200 seconds. For
// 39814.5: 14245 days * 86400 + 43200 = 1230811200, plus the 5 hours of EST = 1230829200.
TEST_F(TimeZoneTest, LocalDateTimesTakeTheOffsetOfTheirOwnDate) {
  Use("UTC0");
  EXPECT_EQ(LocalDateTimeToUnixSeconds(25569.5), 43200);  // 1970-01-01 12:00
  // The rule is spelled out, so no zone database is needed: 5 hours behind UTC, and 4 from the
  // second Sunday of March to the first Sunday of November.
  Use("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(LocalDateTimeToUnixSeconds(39814.5), 1230829200);  // 2009-01-01 12:00 EST = 17:00 UTC
  EXPECT_EQ(LocalDateTimeToUnixSeconds(39995.5), 1246464000);  // 2009-07-01 12:00 EDT = 16:00 UTC
}

TEST_F(TimeZoneTest, ZeroMeansNowAndANegativeTimestampLeavesTheEngineAlone) {
  Use("UTC0");
  TFFmpeg engine;
  engine.PrepareTask();
  TOutputOptions o;
  o.Timestamp = -1;
  engine.RecTimestamp = 12345;
  ApplyOutputOptionFields(engine, o);
  EXPECT_EQ(engine.RecTimestamp, 12345);

  o.Timestamp = 0;
  // The clock may tick during the call, so the result is held between a reading before it and one
  // after it.
  const int64_t before = std::time(nullptr);
  ApplyOutputOptionFields(engine, o);
  EXPECT_GE(engine.RecTimestamp, before);
  EXPECT_LE(engine.RecTimestamp, std::time(nullptr));

  // A quarter of a day past 1970-01-01: 0.25 * 86400 = 21600.
  o.Timestamp = 25569.25;
  ApplyOutputOptionFields(engine, o);
  EXPECT_EQ(engine.RecTimestamp, 21600);
}

// ---- Through the component ----

class ComponentOptionsTest : public ComponentTest {
 protected:
  // Kinds of the streams of the task's first output, in order ('v', 'a', 's').
  std::string StreamKinds(int index) {
    std::string kinds;
    for (const TOutputStream &stream : Component->Tasks().Items(index)->OutputFiles.at(0).Streams) {
      const AVMediaType type = stream.Stream->codecpar->codec_type;
      kinds += type == AVMEDIA_TYPE_VIDEO ? 'v' : type == AVMEDIA_TYPE_AUDIO ? 'a' : 's';
    }
    return kinds;
  }
};

// In the first pass "an" is overruled by DisableAudio, which is applied after it. In the second
// pass "newaudio" and "newvideo" append streams in the order of their lines, so "vaav" is the
// default pair followed by one more of each.
TEST_F(ComponentOptionsTest, TheOutputsFieldsOverrideItsFirstPassAndTheSecondPassAddsStreams) {
  struct TCase {
    const char *Ext;
    bool DisableAudio;
    const char *Kinds;
  };
  const TCase cases[] = {
      {"an", false, "va"},
      {"an=0", true, "v"},
      {"newaudio", false, "vaa"},
      {"newaudio\nnewvideo", false, "vaav"},
  };
  for (const TCase &c : cases) {
    const int index = Component->AppendInputFile(SmallAvClip());
    ASSERT_GE(index, 0) << Component->LastErrorMessage();
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.AudioCodec = "mp2";
    o.DisableAudio = c.DisableAudio;
    o.ExtOptions = c.Ext;
    ASSERT_TRUE(Component->AppendOutputFile(index, Temp.File("o" + std::to_string(index) + ".mkv"), &o))
        << c.Ext << ": " << Component->LastErrorMessage();
    EXPECT_EQ(StreamKinds(index), c.Kinds) << c.Ext;
  }
}

// Lines take effect one by one: vol=300 is already in the engine when pass=3 fails. Neither the
// later vol=100 nor the field's 50 is reached and nothing is undone, so 300 remains while no
// output file is added.
TEST_F(ComponentOptionsTest, AFailingLineStopsTheRestOfTheRecord) {
  const int index = Component->AppendInputFile(SmallAvClip());
  ASSERT_EQ(index, 0);
  TOutputOptions o;
  o.ExtOptions = "vol=300\npass=3\nvol=100";
  o.AudioVolume = 50;
  EXPECT_FALSE(Component->AppendOutputFile(index, Temp.File("x.mkv"), &o));
  EXPECT_EQ(Component->LastErrorMessage(), "pass number can be only 1 or 2");
  TFFmpeg &task = *Component->Tasks().Items(index);
  EXPECT_EQ(task.AudioVolume, 300);
  EXPECT_EQ(task.OutputFileCount(), 0);
}

TEST_F(ComponentOptionsTest, TheInputRecordSetsFormatStartAndProgram) {
  TInputOptions in;
  in.FileFormat = "matroska";
  // 500 ms is 500000 microseconds and "itsoffset" counts in seconds, so the file's offset ends at
  // 2000000 - 500000 = 1500000.
  in.StartTime = 500;
  in.ProgramID = 0;
  in.ExtOptions = "newaudio\nitsoffset=2";
  // "newaudio" is an output-side line and the input side runs only the first pass.
  const int index = Component->AppendInputFile(SmallAvClip(), &in);
  ASSERT_EQ(index, 0) << Component->LastErrorMessage();
  const TFFmpeg &task = *Component->Tasks().Items(index);
  EXPECT_STREQ(task.InputFiles[0].Context->iformat->name, "matroska,webm");
  // The start was consumed by the open: the file's offset takes it away, the "itsoffset" adds.
  EXPECT_EQ(task.InputFiles[0].TsOffset, 2000000 - 500000);
  EXPECT_EQ(task.ProgramID, 0);
}

// CustomHook wins when both flags are set. With either hook wired, the time ranges are not handed
// to the engine, which then holds 0 of them; with neither, both ranges of the text are kept.
TEST_F(ComponentOptionsTest, HookFieldsWireOneKindOfHook) {
  struct TCase {
    bool Custom, Before;
    bool ExpectCustom, ExpectBefore;
    size_t Ranges;
  };
  for (const TCase &c :
       {TCase{true, true, true, false, 0}, TCase{false, true, false, true, 0}, TCase{false, false, false, false, 2}}) {
    const int index = Component->AppendInputFile(TinyClip());
    ASSERT_GE(index, 0);
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.CustomHook = c.Custom;
    o.BeforeHook = c.Before;
    o.HookTimeRanges = "0-100,200-300";
    ASSERT_TRUE(Component->AppendOutputFile(index, Temp.File("h" + std::to_string(index) + ".mkv"), &o));
    const TFFmpeg &task = *Component->Tasks().Items(index);
    EXPECT_EQ(static_cast<bool>(task.OnCustomHookProc), c.ExpectCustom);
    EXPECT_EQ(static_cast<bool>(task.OnBeforeHookProc), c.ExpectBefore);
    EXPECT_EQ(task.HookRanges.size(), c.Ranges);
  }
}

}  // namespace
}  // namespace marvo::test
