/*
 * Checks what the engine does with options given as name and value texts: store them in a field,
 * reject them with an exact message, only log them, or pass them to the generic codec options.
 * Tests send options through DispatchOption or Apply and then read the engine's public fields or
 * the captured log. Fingerprint condenses the configuration into one text, so a test can show that
 * a rejected or ignored option changed none of the fields in it. Options accumulate on the engine
 * within a test, so the order of calls matters unless ResetConfiguration comes between them.
 */
#include <cctype>
#include <functional>
#include <sstream>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

#include "EngineTestSupport.h"
#include "common/Convert.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "engine/EngineLog.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// The configuration fields the options touch, as one comparable text.
std::string Fingerprint(const TCustomFFmpeg &e) {
  // The table of input scales enters as its sum, which is enough to notice a single option
  // changing a single entry.
  double scales = 0;
  for (const auto &row : e.InputTsScales)
    for (double scale : row) scales += scale;
  // Formats enter as pointers, matrices only as present or absent, and lists only by their size,
  // so an added entry shows but edited contents do not. A field that a new option writes must be
  // added here before the tests can notice a change to it.
  std::ostringstream out;
  out << e.InputFormat << ' ' << e.OutputFormat << ' ' << e.FrameWidth << 'x' << e.FrameHeight << ' '
      << e.FrameAspectRatio << ' ' << e.FramePixFmt << '|' << e.PadTop << ' ' << e.PadBottom << ' ' << e.PadLeft << ' '
      << e.PadRight << '|' << e.PadColorY << ' ' << e.PadColorU << ' ' << e.PadColorV << '|' << e.CropTop << ' '
      << e.CropBottom << ' ' << e.CropLeft << ' ' << e.CropRight << '|' << e.FrameRate.num << '/' << e.FrameRate.den
      << ' ' << e.VideoQScale << ' ' << e.IntraMatrix.has_value() << e.InterMatrix.has_value() << '|'
      << e.VideoCodecName << ' ' << e.AudioCodecName << ' ' << e.SubtitleCodecName << ' ' << e.VideoStreamCopy
      << e.AudioStreamCopy << e.SubtitleStreamCopy << '|' << e.VideoCodecTag << ' ' << e.AudioCodecTag << '|'
      << e.StreamMaps.size() << ' ' << e.MetadataMaps.size() << ' ' << e.Metadata.size() << '|' << e.RecordingTime
      << ' ' << e.StartTime << ' ' << e.InputTsOffset << ' ' << e.RecTimestamp << '|' << e.DoPass << e.UsingHooks << '|'
      << e.VideoBitstreamFilters.size() << e.AudioBitstreamFilters.size() << e.SubtitleBitstreamFilters.size() << '|'
      << scales << ' ' << e.TotalOutputDuration << ' ' << e.OutputFileCount() << ' ' << e.VStatsFileName << ' '
      << e.VideoFilters << ' ' << e.HookPlugins.Entries.size();
  return out.str();
}

// One option with a value that must be refused, and the complete text of the exception it raises.
struct TBadOption {
  const char *Name;
  const char *Value;
  const char *Message;
};

// The rows run in order on one engine without a reset, so each relies on the earlier ones having
// changed nothing. An odd crop is reported as odd even though the height is still 0, which shows
// that evenness is checked before the range. Index 20 is the first one past the end, as valid
// indexes run from 0 to 19. The matrix message names the index of the last coefficient read:
// "1,2,3" stops at 2, and an empty text at 0.
const TBadOption BadOptions[] = {
    {"threads", "-1", "Invalid value '-1' for option 'threads': a thread count from 0 to 64 or auto"},
    {"threads", "many", "Invalid value 'many' for option 'threads': a thread count from 0 to 64 or auto"},
    {"f", "nosuchformat", "Unknown input or output format: nosuchformat"},
    {"metadata", "title", "Missing ="},
    {"t", "abc", "Invalid duration specification for t: abc"},
    {"ss", "1:xx", "Invalid duration specification for ss: 1:xx"},
    {"itsoffset", "later", "Invalid duration specification for itsoffset: later"},
    {"timestamp", "not a date", "Invalid date specification for timestamp: not a date"},
    {"itsscale", "20:2.0", "stream index over MAX_STREAMS(20)"},
    {"itsscale", "-1:2.0", "stream index over MAX_STREAMS(20)"},
    {"r", "fast", "Incorrect frame rate"},
    {"s", "huge", "Incorrect frame size"},
    {"s", "321x240", "Frame size must be a multiple of 2"},
    {"s", "320x241", "Frame size must be a multiple of 2"},
    {"aspect", "4:0", "Incorrect aspect ratio specification."},
    {"aspect", "abc", "Incorrect aspect ratio specification."},
    {"aspect", "x:3", "Incorrect aspect ratio specification."},
    {"croptop", "3", "Top crop size must be a multiple of 2"},
    {"cropbottom", "5", "Bottom crop size must be a multiple of 2"},
    {"cropleft", "7", "Left crop size must be a multiple of 2"},
    {"cropright", "9", "Right crop size must be a multiple of 2"},
    // The frame height is still 0: crop options must follow the input or "s".
    {"croptop", "10",
     "Vertical crop dimensions are outside the range of the original image.\nRemember to crop first and scale "
     "second."},
    {"cropright", "2",
     "Horizontal crop dimensions are outside the range of the original image.\nRemember to crop first and scale "
     "second."},
    {"padtop", "1", "Top pad size must be a multiple of 2"},
    {"padbottom", "3", "Bottom pad size must be a multiple of 2"},
    {"padleft", "5", "Left pad size must be a multiple of 2"},
    {"padright", "7", "Right pad size must be a multiple of 2"},
    {"qscale", "0", "qscale must be > 0.0 and <= 255"},
    {"qscale", "256", "qscale must be > 0.0 and <= 255"},
    {"qscale", "-3", "qscale must be > 0.0 and <= 255"},
    {"pass", "3", "pass number can be only 1 or 2"},
    {"intra_matrix", "1,2,3", "Syntax error in matrix \"1,2,3\" at coeff 2"},
    {"inter_matrix", "", "Syntax error in matrix \"\" at coeff 0"},
    {"vtag", "XVI", "video tag parameter must be 4 chars"},
    {"atag", "mp4a5", "audio tag parameter must be 4 chars"},
    {"vbsf", "nosuchfilter=1", "Unknown bitstream filter nosuchfilter=1"},
    {"absf", " nosuch ", "Unknown bitstream filter nosuch"},
    {"newvideo", "", "At least one output file must be specified"},
    {"newaudio", "", "At least one output file must be specified"},
    {"newsubtitle", "", "At least one output file must be specified"},
    {"target", "dvd", "frame_rate is invalid."},
    {"target", "pal-vhs", "Unknown target type"},
    {"vhook", "/nonexistent/hook.so", "Failed to add video hook function: /nonexistent/hook.so"},
    {"vhook", "", "Failed to add video hook function: "},
};

class OptionTableTest : public EngineTest {};

}  // namespace

TEST_F(OptionTableTest, BadValuesRaiseTheirMessageAndChangeNothing) {
  for (const TBadOption &bad : BadOptions) {
    SCOPED_TRACE(std::string(bad.Name) + "=" + bad.Value);
    // Taken anew for each row, so a row that does change something is reported once and does not
    // make the following rows fail this comparison too.
    const std::string before = Fingerprint(*Engine);
    try {
      Engine->DispatchOption(bad.Name, bad.Value);
      // Reached only when the option was accepted. ADD_FAILURE lets the loop continue, where FAIL
      // would leave the test and hide the remaining rows.
      ADD_FAILURE() << "no exception";
    } catch (const FFmpegException &e) {
      EXPECT_EQ(e.what(), std::string(bad.Message));
    }
    // Placed after the try block, so the fields are compared whether or not the option threw.
    EXPECT_EQ(Fingerprint(*Engine), before);
  }
}

TEST_F(OptionTableTest, NumbersThatAreNotNumbersRaiseTheConversionError) {
  // Several of these options also have range or evenness rules, but "12x" fails earlier, while the
  // text is turned into a number. "threads" is not in the list because it answers such text with a
  // message of its own, as BadOptions shows.
  for (const char *name : {"fs", "vframes", "croptop", "padcolor", "qscale", "ar", "vol", "muxdelay", "v", "pass"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(Engine->DispatchOption(name, "12x"), EConvertError);
  }
}

TEST_F(OptionTableTest, ValuesReachTheirFields) {
  struct TCase {
    const char *Name;
    const char *Value;
    // The engine is passed as const, so a check can read the outcome but not alter it.
    std::function<void(const TCustomFFmpeg &)> Check;
  };
  // Tags are packed with the first character in the lowest byte: "XVID" is 58 56 49 44 in memory
  // order and therefore 0x44495658. A recording time of 0.0004 s is under a millisecond and ends
  // as INT64_MAX, not as 400 microseconds. Sample rate 0 and channel count -1 give 44100 and 2.
  // "xerror" and "copyts" switch on even with "0", whereas "an" obeys its value. For bitstream
  // filters the text from "=" onward is no part of the name, so "=dump_extra" has an empty name
  // and adds nothing.
  const TCase cases[] = {
      {"aspect", "16:9", [](auto &e) { EXPECT_FLOAT_EQ(e.FrameAspectRatio, 1.7777778f); }},
      {"aspect", "1.5", [](auto &e) { EXPECT_FLOAT_EQ(e.FrameAspectRatio, 1.5f); }},
      {"vtag", "XVID", [](auto &e) { EXPECT_EQ(e.VideoCodecTag, 0x44495658u); }},
      {"atag", "mp4a", [](auto &e) { EXPECT_EQ(e.AudioCodecTag, MKTAG('m', 'p', '4', 'a')); }},
      {"vtag", "", [](auto &e) { EXPECT_EQ(e.VideoCodecTag, 0u); }},
      {"r", "30000/1001",
       [](auto &e) {
         // av_cmp_q compares the values of the fractions, so an equal rate stored with other terms
         // would pass as well.
         EXPECT_EQ(av_cmp_q(e.FrameRate, AVRational{30000, 1001}), 0);
       }},
      {"r", "ntsc",
       [](auto &e) {
         EXPECT_EQ(av_cmp_q(e.FrameRate, AVRational{30000, 1001}), 0);
       }},
      {"s", "cif", [](auto &e) { EXPECT_EQ(e.FrameWidth * 1000 + e.FrameHeight, 352288); }},
      {"qscale", "255", [](auto &e) { EXPECT_FLOAT_EQ(e.VideoQScale, 255.0f); }},
      {"pass", "2", [](auto &e) { EXPECT_EQ(e.DoPass, 2); }},
      {"pix_fmt", "yuv422p", [](auto &e) { EXPECT_EQ(e.FramePixFmt, AV_PIX_FMT_YUV422P); }},
      {"pix_fmt", "nonsense", [](auto &e) { EXPECT_EQ(e.FramePixFmt, AV_PIX_FMT_NONE); }},
      {"sample_fmt", "s16", [](auto &e) { EXPECT_EQ(e.AudioSampleFmt, AV_SAMPLE_FMT_S16); }},
      {"t", "00:00:10",
       [](auto &e) {
         // The same ten seconds are kept in two units: microseconds here and milliseconds in
         // TotalOutputDuration.
         EXPECT_EQ(e.RecordingTime, 10000000);
         EXPECT_EQ(e.TotalOutputDuration, 10000);
       }},
      {"t", "0.0004", [](auto &e) { EXPECT_EQ(e.RecordingTime, INT64_MAX); }},
      {"ss", "1.5", [](auto &e) { EXPECT_EQ(e.StartTime, 1500000); }},
      {"itsoffset", "-2", [](auto &e) { EXPECT_EQ(e.InputTsOffset, -2000000); }},
      {"itsscale", "1:0.5", [](auto &e) { EXPECT_DOUBLE_EQ(e.InputTsScales[0][1], 0.5); }},
      {"timestamp", "2009-02-13T23:31:30Z", [](auto &e) { EXPECT_EQ(e.RecTimestamp, 1234567890); }},
      {"metadata", "a=b=c",
       [](auto &e) {
         // The text is split at the first "=" only, so later ones belong to the value. The ASSERT
         // leaves just this lambda and protects the indexing below it.
         ASSERT_EQ(e.Metadata.size(), 1u);
         EXPECT_EQ(e.Metadata[0].Key, "a");
         EXPECT_EQ(e.Metadata[0].Value, "b=c");
       }},
      {"an", "", [](auto &e) { EXPECT_TRUE(e.AudioDisable); }},
      {"an", "0", [](auto &e) { EXPECT_FALSE(e.AudioDisable); }},
      {"vn", "yes", [](auto &e) { EXPECT_TRUE(e.VideoDisable); }},
      {"ar", "0", [](auto &e) { EXPECT_EQ(e.AudioSampleRate, 44100); }},
      {"ar", "22050", [](auto &e) { EXPECT_EQ(e.AudioSampleRate, 22050); }},
      {"ac", "-1", [](auto &e) { EXPECT_EQ(e.AudioChannels, 2); }},
      {"vol", "-5", [](auto &e) { EXPECT_EQ(e.AudioVolume, -5); }},
      {"fs", "5000000000", [](auto &e) { EXPECT_EQ(e.LimitFileSize, 5000000000LL); }},
      {"muxpreload", "0.25", [](auto &e) { EXPECT_FLOAT_EQ(e.MuxPreload, 0.25f); }},
      {"vfilters", "", [](auto &e) { EXPECT_EQ(e.VideoFilters, ""); }},
      {"vfilters", "hflip", [](auto &e) { EXPECT_EQ(e.VideoFilters, "hflip"); }},
      {"rc_override", "0,10,2", [](auto &e) { EXPECT_EQ(e.VideoRcOverride, "0,10,2"); }},
      {"vstats_file", "/tmp/stats.log", [](auto &e) { EXPECT_EQ(e.VStatsFileName, "/tmp/stats.log"); }},
      {"xerror", "0", [](auto &e) { EXPECT_TRUE(e.ExitOnError); }},
      {"copyts", "0", [](auto &e) { EXPECT_TRUE(e.CopyTs); }},
      {"vsync", "2", [](auto &e) { EXPECT_EQ(e.VideoSyncMethod, 2); }},
      {"acodec", "copy",
       [](auto &e) {
         // "copy" is turned into a flag and does not appear as a codec name.
         EXPECT_TRUE(e.AudioStreamCopy);
         EXPECT_EQ(e.AudioCodecName, "");
       }},
      {"scodec", "", [](auto &e) { EXPECT_FALSE(e.SubtitleStreamCopy); }},
      {"vbsf", "", [](auto &e) { EXPECT_TRUE(e.VideoBitstreamFilters.empty()); }},
      {"vbsf", "=dump_extra", [](auto &e) { EXPECT_TRUE(e.VideoBitstreamFilters.empty()); }},
      {"vbsf", "h264_mp4toannexb=ignored", [](auto &e) { EXPECT_EQ(e.VideoBitstreamFilters.size(), 1u); }},
      {"absf", "aac_adtstoasc", [](auto &e) { EXPECT_EQ(e.AudioBitstreamFilters.size(), 1u); }},
      {"sbsf", "null", [](auto &e) { EXPECT_EQ(e.SubtitleBitstreamFilters.size(), 1u); }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Name) + "=" + c.Value);
    // Without the reset a row could pass on a value left by an earlier row, and the checks that
    // expect exactly one entry would depend on the order of the table.
    Engine->ResetConfiguration();
    Engine->DispatchOption(c.Name, c.Value);
    c.Check(*Engine);
  }
}

TEST_F(OptionTableTest, CodecNameCopyAndNameAreIndependent) {
  Apply({{"vcodec", "copy"}});
  EXPECT_TRUE(Engine->VideoStreamCopy);
  EXPECT_EQ(Engine->VideoCodecName, "");
  // This builds on the state left by "copy". Naming a codec afterwards does not clear the copy
  // flag, so the two fields can be set together and the name alone does not tell whether the
  // stream is copied.
  Apply({{"vcodec", "mpeg4"}});
  EXPECT_EQ(Engine->VideoCodecName, "mpeg4");
  EXPECT_TRUE(Engine->VideoStreamCopy);
}

TEST_F(OptionTableTest, CropChecksAgainstTheSizeAlreadyReduced) {
  // The final height is 480 - 10 = 470, so the negative crop is accepted without an exception but
  // leaves no trace in the size.
  Apply({{"s", "640x480"}, {"croptop", "-2"}, {"croptop", "10"}});
  EXPECT_EQ(Engine->CropTop, 10);
  EXPECT_EQ(Engine->FrameHeight, 470);
  // Cropping all 470 remaining lines would leave no picture and is refused, while 468 below leaves
  // the smallest even height, 2. The width follows the same running subtraction: 640 - 20 - 600 =
  // 20.
  EXPECT_THROW(Engine->DispatchOption("cropbottom", "470"), FFmpegException);
  Apply({{"cropbottom", "468"}, {"cropleft", "20"}, {"cropright", "600"}});
  EXPECT_EQ(Engine->FrameHeight, 2);
  EXPECT_EQ(Engine->FrameWidth, 20);
  EXPECT_EQ(Engine->CropRight, 600);
}

TEST_F(OptionTableTest, PadColourArithmeticRoundsTowardMinusInfinity) {
  struct TCase {
    int Color, Y, U, V;
  };
  // The colours use the full range, so black gives Y 0 and white 255, unlike the default of 16. Y
  // follows the usual weights: red 0.299 * 255 is about 76, green 0.587 * 255 about 150, blue
  // 0.114 * 255 about 29. U and V are centred on 128, which is why the greys have 128 in both.
  const TCase cases[] = {
      {0x000000, 0, 128, 128},    // black
      {0x0000FF, 76, 85, 255},    // red in the low byte
      {0x00FF00, 150, 43, 21},    // green
      {0xFF0000, 29, 255, 107},   // blue
      {0xFFFFFF, 255, 128, 128},  // white
  };
  EXPECT_EQ(Engine->PadColorY, 16);  // the default stands until a colour is set
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Color);
    // The option receives the colour in decimal, so red arrives as "255" and white as "16777215".
    Engine->DispatchOption("padcolor", std::to_string(c.Color));
    EXPECT_EQ(Engine->PadColorY, c.Y);
    EXPECT_EQ(Engine->PadColorU, c.U);
    EXPECT_EQ(Engine->PadColorV, c.V);
  }
}

TEST_F(OptionTableTest, MatricesNeedSixtyFourCoefficients) {
  std::string text;
  // Each coefficient is its index plus one, so checking the first and the last also shows that the
  // order is kept.
  for (int i = 1; i <= 64; ++i) text += (i > 1 ? "," : "") + std::to_string(i);
  Apply({{"intra_matrix", text}});
  ASSERT_TRUE(Engine->IntraMatrix.has_value());
  EXPECT_EQ((*Engine->IntraMatrix)[0], 1);
  EXPECT_EQ((*Engine->IntraMatrix)[63], 64);
  EXPECT_FALSE(Engine->InterMatrix.has_value());

  // Cutting at the last comma leaves the numbers 1 to 63. The last one read has index 62, and that
  // is the index the message names.
  const std::string short63 = text.substr(0, text.rfind(','));
  try {
    Engine->DispatchOption("inter_matrix", short63);
    FAIL() << "no exception";
  } catch (const FFmpegException &e) {
    EXPECT_EQ(e.what(), "Syntax error in matrix \"" + short63 + "\" at coeff 62");
  }
  // A matrix that is too short is dropped as a whole; the field stays empty instead of holding 63
  // values.
  EXPECT_FALSE(Engine->InterMatrix.has_value());
}

TEST_F(OptionTableTest, StreamAndMetadataMapsReadNumbersLikeStrtol) {
  struct TCase {
    const char *Text;
    TStreamMap Map;
  };
  // Each number may be decimal, hexadecimal or octal, as the prefix tells: "0x1.010" is file 1,
  // stream 8. Either "." or ":" separates the parts. A missing stream counts as 0, and a missing
  // sync pair repeats the file and stream, so "2" becomes 2, 0, 2, 0.
  const TCase cases[] = {
      {"0.1:0.0", {0, 1, 0, 0}}, {"0:1", {0, 1, 0, 1}}, {"0x1.010", {1, 8, 1, 8}},
      {"1:2:3:4", {1, 2, 3, 4}}, {"2", {2, 0, 2, 0}},
  };
  // Every map is appended, so the entry at index i belongs to case i in the loop below.
  for (const TCase &c : cases) Apply({{"map", c.Text}});
  ASSERT_EQ(Engine->StreamMaps.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Text);
    const TStreamMap &m = Engine->StreamMaps[i];
    EXPECT_EQ(m.FileIndex, cases[i].Map.FileIndex);
    EXPECT_EQ(m.StreamIndex, cases[i].Map.StreamIndex);
    EXPECT_EQ(m.SyncFileIndex, cases[i].Map.SyncFileIndex);
    EXPECT_EQ(m.SyncStreamIndex, cases[i].Map.SyncStreamIndex);
  }

  // The output file comes first and the input file second. A comma separates them as well, and
  // "010" is again octal 8.
  Apply({{"map_meta_data", "1:0"}, {"map_meta_data", "0x2,010"}});
  ASSERT_EQ(Engine->MetadataMaps.size(), 2u);
  EXPECT_EQ(Engine->MetadataMaps[0].OutFile, 1);
  EXPECT_EQ(Engine->MetadataMaps[0].InFile, 0);
  EXPECT_EQ(Engine->MetadataMaps[1].OutFile, 2);
  EXPECT_EQ(Engine->MetadataMaps[1].InFile, 8);
}

TEST_F(OptionTableTest, FullTablesRejectMoreEntries) {
  // Identical maps are accepted, so repeating "0:0" fills the table exactly to its limit and only
  // the next one throws.
  for (int i = 0; i < MaxStreamMaps; ++i) Engine->DispatchOption("map", "0:0");
  EXPECT_THROW(Engine->DispatchOption("map", "0:0"), FFmpegException);
  EXPECT_EQ(Engine->StreamMaps.size(), static_cast<size_t>(MaxStreamMaps));
  // The two tables have separate limits: this one still takes its full number of entries while the
  // stream maps are full.
  for (int i = 0; i < MaxMetadataMaps; ++i) Engine->DispatchOption("map_meta_data", "0:0");
  EXPECT_THROW(Engine->DispatchOption("map_meta_data", "0:0"), FFmpegException);
}

TEST_F(OptionTableTest, IgnoredNamesOnlyLog) {
  for (const char *name : {"L", "h", "version", "formats", "i", "y", "benchmark", "apre", "vpre", "spre"}) {
    const std::string before = Fingerprint(*Engine);
    Engine->DispatchOption(name, "x");
    // The log must name each option, so a user can see that it was recognised but has no effect.
    EXPECT_TRUE(EngineLogContains(std::string("Do nothing: option - ") + name));
    EXPECT_EQ(Fingerprint(*Engine), before);
  }
}

TEST_F(OptionTableTest, FormatListsAreLogged) {
  Apply({{"pix_fmt", "list"}});
  // The first line is a heading, so the formats start at index 1. For yuv420p the columns show 3
  // components and 12 bits per pixel.
  EXPECT_EQ(EngineLog.size(), 51u);
  EXPECT_EQ(EngineLog[1].second, "yuv420p           3         12");
  // "list" only prints; the field holds -1, the value for no format, and no pixel format is
  // selected.
  EXPECT_EQ(Engine->FramePixFmt, -1);
  // Emptied so that the count and index 0 below refer to the sample format list alone.
  EngineLog.clear();
  Apply({{"sample_fmt", "list"}});
  ASSERT_EQ(EngineLog.size(), 6u);
  EXPECT_EQ(EngineLog[0].second, "name   depth");
  EXPECT_EQ(Engine->AudioSampleFmt, -1);
}

TEST_F(OptionTableTest, FormatNames) {
  Apply({{"f", "pgmyuv"}});
  ASSERT_NE(Engine->InputFormat, nullptr);
  ASSERT_NE(Engine->OutputFormat, nullptr);
  // The old name stands for image2 on both sides, and the difference survives only in the
  // PgmyuvCompat flag.
  EXPECT_STREQ(Engine->InputFormat->name, "image2");
  EXPECT_STREQ(Engine->OutputFormat->name, "image2");
  EXPECT_TRUE(Engine->PgmyuvCompat);
  EXPECT_TRUE(EngineLogContains("pgmyuv format is deprecated, use image2"));

  // A name only one side knows sets that side and clears the other.
  Apply({{"f", "ipod"}});
  EXPECT_EQ(Engine->InputFormat, nullptr);
  EXPECT_STREQ(Engine->OutputFormat->name, "ipod");

  // "ipod" can be written but not read, so asking for it as input alone is an error, while "f"
  // accepts it because one side knows it.
  EXPECT_THROW(Engine->SetInputFormat("ipod"), FFmpegException);
  EXPECT_THROW(Engine->SetOutputFormat("nosuch"), FFmpegException);
  // An empty name is accepted and changes nothing: the output is still "ipod" after this and after
  // the failed call above.
  Engine->SetInputFormat("");
  Engine->SetOutputFormat("");
  EXPECT_STREQ(Engine->OutputFormat->name, "ipod");
}

TEST_F(OptionTableTest, BitRateWarningWhenTheValueLooksLikeKilobits) {
  // The log is not cleared in this test, so the counts add up: 64 warns once, 64000 and 128000 add
  // nothing, and the audio rate 128 brings the total to 2.
  Apply({{"b", "64"}});
  const std::string warning = "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s";
  EXPECT_EQ(EngineLogCount(warning), 1);
  Apply({{"b", "64000"}, {"ab", "128000"}});
  EXPECT_EQ(EngineLogCount(warning), 1);
  Apply({{"ab", "128"}});
  EXPECT_EQ(EngineLogCount(warning), 2);
  // Without a log handler nothing is read back.
  Engine->OnLogProc = nullptr;
  // 5 is low enough to warn, so an unchanged count shows that the message had nowhere to go.
  Apply({{"vb", "5"}});
  EXPECT_EQ(EngineLogCount(warning), 2);
}

TEST_F(OptionTableTest, VerbositySetsTheLibrariesLevelAndTheThreshold) {
  Apply({{"v", "2"}});
  EXPECT_EQ(Engine->Verbose, 2);
  // One number drives two settings: the libraries' own log level, here debug for 2 and quiet for
  // -1, and the threshold of the engine log, which takes the number as it is.
  EXPECT_EQ(av_log_get_level(), AV_LOG_DEBUG);
  EXPECT_EQ(LogThreshold().load(), 2);
  Apply({{"v", "-1"}});
  EXPECT_EQ(av_log_get_level(), AV_LOG_QUIET);
  EXPECT_EQ(LogThreshold().load(), -1);
  // The libraries' level is global to the process and outlives this engine, so it is set back for
  // the tests that follow.
  Engine->SetVerbose(1);
}

TEST_F(OptionTableTest, VStatsNamesAFileBesideTheProgram) {
  Apply({{"vstats", ""}});
  const std::string &name = Engine->VStatsFileName;
  const std::string prefix = ExecutableFolder() + "vstats_";
  // The ten characters after the prefix are six digits and ".log". This has to be an ASSERT
  // because the substr calls below rely on the length.
  ASSERT_EQ(name.size(), prefix.size() + 10) << name;
  EXPECT_EQ(name.substr(0, prefix.size()), prefix);
  EXPECT_EQ(name.substr(name.size() - 4), ".log");
  // The cast is needed because isdigit is undefined for negative values, which a plain char can
  // hold.
  for (char c : name.substr(prefix.size(), 6)) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << name;
}

TEST_F(OptionTableTest, UnknownNamesGoToTheGenericSetter) {
  Apply({{"g", "20"}, {"preset", "fast"}});
  // "g" is a field common to all codecs, so it is written straight into the video template.
  EXPECT_EQ(Engine->OptionTemplates.CodecTemplates[AVMEDIA_TYPE_VIDEO]->gop_size, 20);
  ASSERT_FALSE(Engine->OptionTemplates.RecordedNames.empty());
  // "g" is still the last recorded name although "preset" came after it: "preset" belongs to
  // particular encoders and goes to PrivateOptions instead.
  EXPECT_EQ(Engine->OptionTemplates.RecordedNames.back().Name, "g");
  ASSERT_EQ(Engine->OptionTemplates.PrivateOptions.size(), 1u);
  EXPECT_EQ(Engine->OptionTemplates.PrivateOptions.back().Name, "preset");
  // A name no option table of the libraries has is a mistake to report, not to ignore.
  EXPECT_THROW(Engine->DispatchOption("nosuchoption", "1"), FFmpegException);
}
