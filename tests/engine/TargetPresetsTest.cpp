extern "C" {
#include <libavutil/opt.h>
}

#include <functional>

#include "EngineTestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// Applies presets to the fixture's engine and reads back what they left in the option templates,
// from which an output takes its codec and muxer settings when it is opened.
class TargetPresetsTest : public EngineTest {
 protected:
  // `value` starts at 0, so a name that the template of this media type doesn't know also reads as
  // 0.
  int64_t TemplateInt(AVMediaType type, const char *name) {
    int64_t value = 0;
    av_opt_get_int(Engine->OptionTemplates.CodecTemplates[static_cast<size_t>(type)].get(), name, 0, &value);
    return value;
  }
  // First recorded value under this name, or an empty text when there is none; the table below
  // uses the same empty text for a preset without a mux rate.
  std::string PrivateOption(const std::string &name) {
    for (const TPrivateOption &option : Engine->OptionTemplates.PrivateOptions)
      if (option.Name == name) return option.Value;
    return "";
  }
};

// One row of expectations: the target and norm to apply, then the engine state they must produce.
struct TPreset {
  const char *Target;
  const char *Norm;
  const char *VideoCodec;
  const char *AudioCodec;
  const char *Format;
  int Width, Height;
  AVRational Rate;
  int PixFmt;  // -1: not set by the preset
  int Gop;     // 0: not set
  int BitRate, MaxRate, MinRate, BufSize, AudioBitRate;
  int SampleRate;
  unsigned PacketSize;
  const char *MuxRate;
  float Preload;
  float Aspect;  // default aspect of the preset, 0 = none
};

// The norm picks size and rate: film takes NTSC's 480 lines but runs at 24000/1001. The DV rows
// name no codecs and set a pixel format instead, which differs between PAL, NTSC and dv50.
const TPreset Presets[] = {
    {"vcd",   "pal",   "mpeg1video", "mp2",  "vcd",  352,   288,  {25, 1},   -1,    15,
     1150000, 1150000, 1150000,      327680, 224000, 44100, 2324, "1411200", 0.44f, 4.0f / 3},
    {"vcd",   "ntsc",  "mpeg1video", "mp2",  "vcd",  352,   240,  {30000, 1001}, -1,    18,
     1150000, 1150000, 1150000,      327680, 224000, 44100, 2324, "1411200",     0.44f, 4.0f / 3},
    {"svcd",  "pal", "mpeg2video", "mp2",  "svcd", 480,  576, {25, 1}, -1,      15, 2040000,
     2516000, 0,     1835008,      224000, 44100,  2324, "",  0.5f,    4.0f / 3},
    {"dvd",   "ntsc", "mpeg2video", "ac3",  "dvd", 720,  480,        {30000, 1001}, -1,       18, 6000000,
     9000000, 0,      1835008,      448000, 48000, 2048, "10080000", 0.5f,          16.0f / 9},
    {"dvd",   "film", "mpeg2video", "ac3",  "dvd", 720,  480,        {24000, 1001}, -1,       18, 6000000,
     9000000, 0,      1835008,      448000, 48000, 2048, "10080000", 0.5f,          16.0f / 9},
    {"dv", "pal", "", "", "dv", 720, 576, {25, 1}, AV_PIX_FMT_YUV420P, 0, 0, 0, 0, 0, 0, 48000, 0, "", 0.5f, 0},
    {"dv", "ntsc", "", "", "dv", 720, 480, {30000, 1001}, AV_PIX_FMT_YUV411P, 0, 0, 0, 0, 0, 0, 48000, 0, "", 0.5f, 0},
    {"dv50", "film", "",    "", "dv", 720,  480, {24000, 1001}, AV_PIX_FMT_YUV422P, 0, 0, 0, 0,
     0,      0,      48000, 0,  "",   0.5f, 0},
};

}  // namespace

TEST_F(TargetPresetsTest, EveryValueOfThePresetTable) {
  for (const TPreset &p : Presets) {
    SCOPED_TRACE(std::string(p.Target) + " " + p.Norm);
    // One engine serves all rows, so each starts from a fresh configuration; the DV rows follow
    // the DVD rows and would otherwise still find their recorded codec options.
    Engine->PrepareTask();
    EngineLog.clear();
    // Six channels going in show which presets keep a surround count and which force stereo.
    Engine->AudioChannels = 6;
    Engine->ApplyTarget(p.Target, p.Norm, "pal");
    EXPECT_EQ(Engine->VideoCodecName, p.VideoCodec);
    EXPECT_EQ(Engine->AudioCodecName, p.AudioCodec);
    ASSERT_NE(Engine->OutputFormat, nullptr);
    EXPECT_STREQ(Engine->OutputFormat->name, p.Format);
    EXPECT_EQ(Engine->FrameWidth, p.Width);
    EXPECT_EQ(Engine->FrameHeight, p.Height);
    EXPECT_EQ(av_cmp_q(Engine->FrameRate, p.Rate), 0);
    EXPECT_EQ(Engine->FramePixFmt, p.PixFmt);
    EXPECT_EQ(Engine->AudioSampleRate, p.SampleRate);
    EXPECT_EQ(Engine->AudioChannels, std::string(p.Target) == "svcd" || std::string(p.Target) == "dvd" ? 6 : 2);
    EXPECT_FLOAT_EQ(Engine->MuxPreload, p.Preload);
    EXPECT_EQ(PrivateOption("muxrate"), p.MuxRate);
    EXPECT_EQ(Engine->OptionTemplates.FormatTemplate->packet_size, p.PacketSize);
    // Gop doubles as the mark of a preset with codec options. Where it is 0, nothing at all may
    // have been recorded by name.
    if (p.Gop != 0) {
      EXPECT_EQ(TemplateInt(AVMEDIA_TYPE_VIDEO, "g"), p.Gop);
      EXPECT_EQ(TemplateInt(AVMEDIA_TYPE_VIDEO, "b"), p.BitRate);
      EXPECT_EQ(TemplateInt(AVMEDIA_TYPE_VIDEO, "maxrate"), p.MaxRate);
      EXPECT_EQ(TemplateInt(AVMEDIA_TYPE_VIDEO, "minrate"), p.MinRate);
      EXPECT_EQ(TemplateInt(AVMEDIA_TYPE_VIDEO, "bufsize"), p.BufSize);
      EXPECT_EQ(TemplateInt(AVMEDIA_TYPE_AUDIO, "b"), p.AudioBitRate);
    } else {
      EXPECT_TRUE(Engine->OptionTemplates.RecordedNames.empty());
    }
    EXPECT_FLOAT_EQ(Engine->FrameAspectRatio, p.Aspect);
    // 1.5 lies between 4:3 (1.33) and 16:9 (1.78), so the choice of message needs no exact float
    // match.
    if (p.Aspect != 0) {
      ASSERT_FALSE(EngineLog.empty());
      EXPECT_EQ(EngineLog.back().second,
                p.Aspect > 1.5f ? "Assuming 16:9 for aspect ratio" : "Assuming 4:3 for aspect ratio");
    }
  }
}

// An aspect set beforehand replaces the preset's default and also suppresses the log line that
// would announce it. The channel count is only raised to a minimum of two: svcd leaves six alone,
// as the table test shows.
TEST_F(TargetPresetsTest, ChannelsAndAspectThatWereGivenStay) {
  Engine->AudioChannels = 1;
  Engine->DispatchOption("aspect", "16:9");
  Engine->ApplyTarget("svcd", "ntsc", "pal");
  EXPECT_EQ(Engine->AudioChannels, 2);  // mono becomes stereo
  EXPECT_FLOAT_EQ(Engine->FrameAspectRatio, 16.0f / 9);
  EXPECT_TRUE(EngineLog.empty());
}

// With the norm "auto", the rate of the opened input or the one given by "r" can settle the norm,
// and the fallback decides when neither is a PAL or NTSC rate. A 15 fps input with "r" 25 and
// fallback ntsc thus ends as PAL with 576 lines.
TEST_F(TargetPresetsTest, NormDetection) {
  struct TCase {
    std::function<std::string()> Input;
    const char *Rate;  // "r" given after the input, or ""
    const char *Fallback;
    int Height;
    AVRational FrameRate;
    const char *Log;
  };
  const TCase cases[] = {
      {Ntsc2997Mkv, "", "pal", 480, {30000, 1001}, "Assuming NTSC for target."},
      {Ntsc2997Mkv, "15", "pal", 480, {30000, 1001}, "Assuming NTSC for target."},  // the input's stream decides
      {Fps15Mkv, "", "pal", 576, {25, 1}, "Assuming PAL for target."},
      {Fps15Mkv, "", "film", 480, {24000, 1001}, "Assuming NTSC for target."},
      {Fps15Mkv, "", "ntsc", 480, {30000, 1001}, "Assuming NTSC for target."},
      {Fps15Mkv, "25", "ntsc", 576, {25, 1}, "Assuming PAL for target."},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Log);
    Engine->PrepareTask();
    EngineLog.clear();
    ASSERT_TRUE(Engine->OpenInputFile(c.Input())) << Engine->LastError;
    if (*c.Rate) Engine->DispatchOption("r", c.Rate);
    Engine->ApplyTarget("dvd", "auto", c.Fallback);
    EXPECT_EQ(Engine->FrameHeight, c.Height);
    EXPECT_EQ(av_cmp_q(Engine->FrameRate, c.FrameRate), 0);
    EXPECT_EQ(EngineLogCount(c.Log), 1);
  }
  // Quietly at verbosity 0.
  Engine->PrepareTask();
  EngineLog.clear();
  // DV has no default aspect to announce, so the norm notice is the message that verbosity 0 has
  // to hold back here.
  Engine->SetVerbose(0);
  Engine->DispatchOption("r", "25");
  Engine->ApplyTarget("dv", "auto", "ntsc");
  EXPECT_TRUE(EngineLog.empty());
  Engine->SetVerbose(1);
}

// The option value is trimmed and split into norm and target, as " pal-dv50 " shows. The targets
// go to the same engine one after another, and each replaces the size and rate of the one before.
TEST_F(TargetPresetsTest, TargetOptionTakesTheNormFromItsPrefix) {
  Engine->DispatchOption("target", " pal-dv50 ");
  EXPECT_EQ(Engine->FrameHeight, 576);
  EXPECT_EQ(Engine->FramePixFmt, AV_PIX_FMT_YUV422P);
  Engine->DispatchOption("target", "film-vcd");
  EXPECT_EQ(av_cmp_q(Engine->FrameRate, AVRational{24000, 1001}), 0);
  // Without a prefix the norm is detected from the frame rate set so far.
  Engine->DispatchOption("r", "25");
  Engine->DispatchOption("target", "svcd");
  EXPECT_EQ(Engine->FrameHeight, 576);
  EXPECT_THROW(Engine->ApplyTarget("betamax", "pal", "pal"), FFmpegException);
}

// Follows the preset through to opened encoders: values stored in the templates must arrive in the
// codec contexts and the muxer context, and writing a frame must then give no error text.
TEST_F(TargetPresetsTest, ADvdOutputFromThePresetOpensItsEncoders) {
  ASSERT_TRUE(Engine->OpenInputFile(H264AacMkv())) << Engine->LastError;
  Engine->ApplyTarget("dvd", "pal", "pal");
  TTempDir folder;
  ASSERT_TRUE(Engine->OpenOutputFile(folder.File("disc.vob"))) << Engine->LastError;
  const TOutputFile &file = Engine->OutputFiles[0];
  ASSERT_EQ(file.Streams.size(), 2u);
  const AVCodecContext *video = file.Streams[0].Codec.get();
  EXPECT_STREQ(file.Streams[0].Encoder->name, "mpeg2video");
  EXPECT_EQ(video->width, 720);
  EXPECT_EQ(video->height, 576);
  EXPECT_EQ(video->gop_size, 15);
  EXPECT_EQ(video->bit_rate, 6000000);
  EXPECT_EQ(video->rc_max_rate, 9000000);
  EXPECT_EQ(video->rc_buffer_size, 1835008);
  // The rate control buffer starts three quarters full: 1835008 * 3 / 4 = 1376256 bits.
  EXPECT_EQ(video->rc_initial_buffer_occupancy, 1835008 * 3 / 4);
  // 4:3 shown on 720x576 gives pixels of 4/3 * 576/720 = 16/15; 16:9 would give 64/45.
  EXPECT_EQ(av_cmp_q(video->sample_aspect_ratio, AVRational{16, 15}), 0);  // the input's 4:3 stays
  const AVCodecContext *audio = file.Streams[1].Codec.get();
  EXPECT_STREQ(file.Streams[1].Encoder->name, "ac3");
  EXPECT_EQ(audio->bit_rate, 448000);
  EXPECT_EQ(audio->sample_rate, 48000);
  EXPECT_EQ(file.Context->packet_size, 2048u);
  EXPECT_EQ(WriteOneFrameEach(*Engine), "");
}
