/*
 * Sets options on the engine, opens an output and checks what came out of it: its streams, codec
 * contexts, muxer fields, error text and the files on disk. Most tests follow one path: an input
 * is opened if the case has one, the options are dispatched, and the output is built from whatever
 * is pending at that moment. The pending values live in the engine and are meant to serve one
 * output, so many tests also check that they are cleared afterwards, on failure too. Tests that
 * run a table of cases call PrepareTask before each one to keep the cases apart. A few tests also
 * write a frame per stream and probe the finished file.
 */
#include <filesystem>
#include <functional>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "EngineTestSupport.h"
#include "common/Format.h"
#include "common/Paths.h"

using namespace marvo;
using namespace marvo::test;

namespace {

using TOptions = std::vector<std::pair<std::string, std::string>>;

// The test framework builds a new fixture object for each test, so tests can reuse output names
// without meeting each other's files. Cases looped inside one test do share the folder.
class OutputFilesTest : public EngineTest {
 protected:
  // The pairs are dispatched in list order and a repeated name is sent again each time. The
  // metadata test depends on this: it gives "title" twice and expects the first to win.
  void ApplyAll(const TOptions &options) {
    for (const auto &[name, value] : options) Engine->DispatchOption(name, value);
  }
  // Opens the input (when given), applies the options and opens the output; the output must open.
  TOutputFile &Open(const std::string &input, const TOptions &options, const std::string &outputName) {
    // An empty name means no input at all, which is how the tests reach the engine's defaults for
    // an output that has nothing to inherit from.
    if (!input.empty()) {
      EXPECT_TRUE(Engine->OpenInputFile(input)) << Engine->LastError;
    }
    // The options have to be pending before OpenOutputFile runs, because the streams are built
    // inside that call.
    ApplyAll(options);
    const std::string path = Folder.File(outputName);
    EXPECT_TRUE(Engine->OpenOutputFile(path)) << Engine->LastError;
    // EXPECT_TRUE records a failure but carries on, and calling back() on an empty list is
    // undefined. An ASSERT cannot be used here because it returns without a value, so an exception
    // ends the test instead.
    if (Engine->OutputFiles.empty()) throw std::runtime_error("output did not open");
    return Engine->OutputFiles.back();
  }
  // Builds one letter per stream from the first letter of FFmpeg's media type name, so a file with
  // video then audio gives "va". The string checks the number, the kinds and the order of the
  // streams in one comparison.
  static std::string Kinds(const TOutputFile &file) {
    std::string kinds;
    for (const TOutputStream &output : file.Streams) kinds += av_get_media_type_string(output.Codec->codec_type)[0];
    return kinds;
  }

  TTempDir Folder;
};

}  // namespace

TEST_F(OutputFilesTest, StreamKindsFollowTheInputsTheFormatAndTheDisableFlags) {
  struct TCase {
    // Holds the function that supplies the clip, not its path, so the clip is asked for only when
    // its case runs. A null function stands for no input.
    std::function<std::string()> Input;
    TOptions Options;
    const char *Output;
    const char *Kinds;  // v video, a audio, s subtitle, in stream order
  };
  // With inputs, a kind of stream appears only if an input has it: a subtitle codec alone adds no
  // "s", and an audio file gives "a" even in MP4. Without inputs the format's defaults decide,
  // hence "va" for the last case. A disable flag removes its kind in either position.
  const TCase cases[] = {
      {H264AacMkv, {}, "both.mkv", "va"},
      {AudioOnlyM4a, {}, "audio.mp4", "a"},  // the format's default video codec is not enough
      {WithSubtitlesMkv, {}, "subtitles.mkv", "vs"},
      {WithSubtitlesMkv, {{"sn", "1"}}, "nosubtitles.mkv", "v"},
      {H264AacMkv, {{"vn", "1"}}, "novideo.mkv", "a"},
      {H264AacMkv, {{"an", "1"}}, "noaudio.mkv", "v"},
      {H264AacMkv, {{"scodec", "ass"}}, "nosubtitleinput.mkv", "va"},
      {nullptr, {}, "noinputs.mp4", "va"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Output);
    // Starts each case from a new task, so inputs and options of the previous case cannot add
    // streams to this one.
    Engine->PrepareTask();
    TOutputFile &file = Open(c.Input ? c.Input() : "", c.Options, c.Output);
    EXPECT_EQ(Kinds(file), c.Kinds);
    // The next output starts again from the defaults of these options.
    EXPECT_FALSE(Engine->VideoDisable || Engine->AudioDisable || Engine->SubtitleDisable);
    // The joined string is empty only if all three codec names are, so one comparison covers them.
    EXPECT_EQ(Engine->VideoCodecName + Engine->AudioCodecName + Engine->SubtitleCodecName, "");
    EXPECT_EQ(Engine->OutputFormat, nullptr);
  }
}

// No size, rate or pixel format is given, so the expected values have to come from the input clip:
// 320x240 at 25 frames per second, and 44100 Hz stereo.
TEST_F(OutputFilesTest, EncodedStreamsInheritTheInputAndCanBeWritten) {
  TOutputFile &file = Open(H264AacMkv(), {{"acodec", "libfaac"}}, "inherit.mkv");
  // Stops the test here if a stream is missing, since the lines below index the list without a
  // check.
  ASSERT_EQ(file.Streams.size(), 2u);
  const AVCodecContext *video = file.Streams[0].Codec.get();
  ASSERT_NE(file.Streams[0].Encoder, nullptr);
  EXPECT_STREQ(file.Streams[0].Encoder->name, "libx264");  // the format's default codec
  EXPECT_EQ(video->codec_id, AV_CODEC_ID_H264);
  EXPECT_EQ(video->width, 320);
  EXPECT_EQ(video->height, 240);
  // av_cmp_q compares the values of two fractions and gives 0 when they are equal, so an unreduced
  // 2/50 would pass as well as 1/25.
  EXPECT_EQ(av_cmp_q(video->time_base, AVRational{1, 25}), 0);
  EXPECT_EQ(video->pix_fmt, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(av_cmp_q(video->sample_aspect_ratio, AVRational{1, 1}), 0);

  const AVCodecContext *audio = file.Streams[1].Codec.get();
  ASSERT_NE(file.Streams[1].Encoder, nullptr);
  EXPECT_STREQ(file.Streams[1].Encoder->name, "aac");  // "libfaac" is served by the native encoder
  EXPECT_EQ(audio->sample_rate, 44100);
  EXPECT_EQ(audio->ch_layout.nb_channels, 2);
  EXPECT_EQ(audio->ch_layout.u.mask, AV_CH_LAYOUT_STEREO);
  EXPECT_EQ(av_cmp_q(audio->time_base, AVRational{1, 44100}), 0);

  // The name is copied before the file is written, so the probe below does not depend on the state
  // of the output object afterwards.
  const std::string path = file.FileName;
  // An empty message means success. Writing and probing proves that the settings checked above are
  // ones the encoders and the muxer really accept.
  ASSERT_EQ(WriteOneFrameEach(*Engine), "");
  const TProbeResult probe = Probe(path);
  ASSERT_TRUE(probe.Ok);
  ASSERT_NE(probe.Stream("video"), nullptr);
  EXPECT_EQ(probe.Stream("video")->at("codec_name"), "h264");
  EXPECT_EQ(probe.Stream("video")->at("width"), "320");
  EXPECT_EQ(probe.Stream("video")->at("height"), "240");
  ASSERT_NE(probe.Stream("audio"), nullptr);
  EXPECT_EQ(probe.Stream("audio")->at("codec_name"), "aac");
  EXPECT_EQ(probe.Stream("audio")->at("sample_rate"), "44100");
  EXPECT_EQ(probe.Stream("audio")->at("channels"), "2");
}

TEST_F(OutputFilesTest, GlobalHeaders) {
  // VideoGlobal is the value of the "vglobal" option; the three flags are what the codec contexts
  // must show for it.
  struct TCase {
    const char *Output;
    const char *VideoGlobal;
    bool VideoHeader, AudioHeader, LocalHeader;
  };
  // With "0" the container decides for both streams: MP4 sets the flag, AVI does not. "1" forces
  // it in AVI, but for video only, so audio stays false. "2" leaves the global flag off and sets
  // the local header flag, which is in flags2 and not in flags.
  const TCase cases[] = {
      {"wants.mp4", "0", true, true, false},  // the format asks for global headers
      {"plain.avi", "0", false, false, false},
      {"forced.avi", "1", true, false, false},
      {"local.avi", "2", false, false, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Output);
    Engine->PrepareTask();
    TOutputFile &file = Open(H264AacMkv(), {{"vglobal", c.VideoGlobal}, {"acodec", "mp2"}}, c.Output);
    ASSERT_EQ(file.Streams.size(), 2u);
    EXPECT_EQ((file.Streams[0].Codec->flags & AV_CODEC_FLAG_GLOBAL_HEADER) != 0, c.VideoHeader);
    EXPECT_EQ((file.Streams[1].Codec->flags & AV_CODEC_FLAG_GLOBAL_HEADER) != 0, c.AudioHeader);
    EXPECT_EQ((file.Streams[0].Codec->flags2 & AV_CODEC_FLAG2_LOCAL_HEADER) != 0, c.LocalHeader);
  }
}

TEST_F(OutputFilesTest, EncoderListsOfRatesAndFormatsAreHonoured) {
  // Each case carries its own check, because the field that matters differs: pixel format, frame
  // rate, sample format or channel layout.
  struct TCase {
    std::function<std::string()> Input;
    TOptions Options;
    const char *Output;
    std::function<void(const TOutputFile &)> Check;
  };
  // A value the encoder does not list is replaced by one it does. MPEG-1 video has no rate of 26,
  // so 25 is taken, and yuv444p becomes yuv420p. "force_fps" switches the rate replacement off and
  // 26 stays. Sample formats follow the same rule: mp2 gets S16 from a planar source, and aac gets
  // planar float from S16.
  const TCase cases[] = {
      {nullptr,
       {{"s", "160x120"}, {"vcodec", "mpeg1video"}, {"pix_fmt", "yuv444p"}, {"r", "26"}},
       "nearest.mpg",
       [](const TOutputFile &f) {
         EXPECT_EQ(f.Streams[0].Codec->pix_fmt, AV_PIX_FMT_YUV420P);
         EXPECT_EQ(av_cmp_q(f.Streams[0].Codec->time_base, AVRational{1, 25}), 0);
       }},
      {nullptr,
       {{"s", "160x120"}, {"vcodec", "mpeg1video"}, {"r", "26"}, {"force_fps", "1"}},
       "forced.mpg",
       [](const TOutputFile &f) {
         EXPECT_EQ(av_cmp_q(f.Streams[0].Codec->time_base, AVRational{1, 26}), 0);
       }},
      {nullptr,
       {{"s", "160x120"}, {"vcodec", "mpeg4"}},
       "defaultrate.avi",
       [](const TOutputFile &f) {
         // Neither an option nor an input gives a rate here, so the engine's default of 25
         // applies.
         EXPECT_EQ(av_cmp_q(f.Streams[0].Codec->time_base, AVRational{1, 25}), 0);
       }},
      {nullptr,
       {{"s", "160x120"}, {"vcodec", "mjpeg"}},
       "full_range.avi",
       [](const TOutputFile &f) { EXPECT_EQ(f.Streams[0].Codec->pix_fmt, AV_PIX_FMT_YUVJ420P); }},
      {AudioOnlyM4a,
       {{"acodec", "mp2"}},
       "planar_to_s16.mp2",
       [](const TOutputFile &f) { EXPECT_EQ(f.Streams[0].Codec->sample_fmt, AV_SAMPLE_FMT_S16); }},
      {PcmWav,
       {{"acodec", "aac"}, {"ac", "1"}},
       "s16_to_planar.m4a",
       [](const TOutputFile &f) {
         EXPECT_EQ(f.Streams[0].Codec->sample_fmt, AV_SAMPLE_FMT_FLTP);
         // The rate comes from the input even though the channel count was overridden; one does
         // not reset the other.
         EXPECT_EQ(f.Streams[0].Codec->sample_rate, 48000);
         // The stereo layout of the input no longer fits one channel.
         EXPECT_EQ(f.Streams[0].Codec->ch_layout.u.mask, AV_CH_LAYOUT_MONO);
       }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Output);
    Engine->PrepareTask();
    c.Check(Open(c.Input ? c.Input() : "", c.Options, c.Output));
  }
}

TEST_F(OutputFilesTest, SampleAspectFromTheDisplayAspect) {
  struct TCase {
    TOptions Options;
    AVRational Expected;
  };
  // The sample aspect is the display aspect times height over width, with the pads counted in the
  // width. First case: 704 + 8 + 8 = 720, and 16/9 * 576/720 = 64/45; leaving out the pads would
  // give 16/11. Second case: 4/3 * 576/720 = 16/15. The third shows that a stream copy with a
  // known size uses the same formula.
  const TCase cases[] = {
      {{{"s", "704x576"}, {"padleft", "8"}, {"padright", "8"}, {"aspect", "16:9"}}, {64, 45}},
      {{{"s", "720x576"}, {"aspect", "4:3"}}, {16, 15}},
      {{{"s", "720x576"}, {"aspect", "16:9"}, {"vcodec", "copy"}}, {64, 45}},
      {{{"aspect", "4:3"}, {"vcodec", "copy"}}, {1, 1}},  // no picture size: 4:3 is taken as square pixels
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Expected.num);
    Engine->PrepareTask();
    // The table is const, so the format is added to a copy of the case's options.
    TOptions options = c.Options;
    options.emplace_back("f", "avi");
    TOutputFile &file = Open("", options, "aspect.avi");
    const TOutputStream &video = file.Streams[0];
    EXPECT_EQ(av_cmp_q(video.Codec->sample_aspect_ratio, c.Expected), 0);
    // The aspect is held both in the codec context and in the muxer's stream, and the two must
    // agree.
    EXPECT_EQ(av_cmp_q(video.Stream->sample_aspect_ratio, c.Expected), 0);
  }
}

TEST_F(OutputFilesTest, EncoderSettingsFromTheOptions) {
  std::string matrix;
  // Builds "8,9,...,71": 64 different values, so a shifted or truncated matrix shows up at the
  // first or last entry below.
  for (int i = 1; i <= 64; ++i) matrix += (i > 1 ? "," : "") + std::to_string(i + 7);
  TOutputFile &file = Open(H264AacMkv(),
                           {{"vcodec", "mpeg4"},
                            {"qscale", "4"},
                            {"intra", "1"},
                            {"pass", "1"},
                            {"psnr", "1"},
                            {"dc", "9"},
                            {"vtag", "XVID"},
                            {"intra_matrix", matrix},
                            {"rc_override", "0,100,5/200,300,-50"},
                            {"acodec", "mp2"},
                            {"aq", "3"},
                            {"atag", "abcd"},
                            {"alang", "eng"}},
                           "settings.avi");
  const AVCodecContext *video = file.Streams[0].Codec.get();
  EXPECT_TRUE(video->flags & AV_CODEC_FLAG_QSCALE);
  // The scale 4 is turned into FFmpeg's lambda units by FF_QP2LAMBDA, which is 118: 4 * 118 = 472.
  // The audio scale further down works the same way, 3 * 118 = 354.
  EXPECT_FLOAT_EQ(file.Streams[0].Quality, 472.0f);
  EXPECT_EQ(video->global_quality, 472);
  // "intra" asks for key frames only, which is expressed as a group size of 0.
  EXPECT_EQ(video->gop_size, 0);
  EXPECT_TRUE(video->flags & AV_CODEC_FLAG_PASS1);
  EXPECT_TRUE(video->flags & AV_CODEC_FLAG_PSNR);
  // The option is given in bits and the field counts from 8 bits, so 9 is stored as 1.
  EXPECT_EQ(video->intra_dc_precision, 1);
  EXPECT_EQ(video->codec_tag, MKTAG('X', 'V', 'I', 'D'));
  ASSERT_NE(video->intra_matrix, nullptr);
  EXPECT_EQ(video->intra_matrix[0], 8);
  EXPECT_EQ(video->intra_matrix[63], 71);
  // Only the intra matrix was given, so the other one must stay unset and leave the encoder its
  // own default.
  EXPECT_EQ(video->inter_matrix, nullptr);
  // Entries are separated by "/" and each is start,end,value. A positive value is a fixed
  // quantiser with factor 1, as in "0,100,5". A negative one is a percentage: -50 gives quantiser
  // 0 and factor 50/100 = 0.5.
  ASSERT_EQ(video->rc_override_count, 2);
  EXPECT_EQ(video->rc_override[0].start_frame, 0);
  EXPECT_EQ(video->rc_override[0].end_frame, 100);
  EXPECT_EQ(video->rc_override[0].qscale, 5);
  EXPECT_FLOAT_EQ(video->rc_override[0].quality_factor, 1.0f);
  EXPECT_EQ(video->rc_override[1].start_frame, 200);
  EXPECT_EQ(video->rc_override[1].end_frame, 300);
  EXPECT_EQ(video->rc_override[1].qscale, 0);
  EXPECT_FLOAT_EQ(video->rc_override[1].quality_factor, 0.5f);

  const AVCodecContext *audio = file.Streams[1].Codec.get();
  EXPECT_TRUE(audio->flags & AV_CODEC_FLAG_QSCALE);
  EXPECT_EQ(audio->global_quality, 354);
  EXPECT_EQ(audio->codec_tag, MKTAG('a', 'b', 'c', 'd'));
  const AVDictionaryEntry *language = av_dict_get(file.Streams[1].Stream->metadata, "language", nullptr, 0);
  ASSERT_NE(language, nullptr);
  EXPECT_STREQ(language->value, "eng");
  // The language went to the stream above and must not be left over for the next output.
  EXPECT_EQ(Engine->AudioLanguage, "");
}

TEST_F(OutputFilesTest, BadStreamSettingsFailTheWholeOutput) {
  struct TCase {
    std::function<std::string()> Input;
    TOptions Options;
    const char *Error;
    // Tells whether the names pending for the failed stream are gone. If they stayed, the next
    // output would fail on the same bad codec.
    std::function<bool(const TCustomFFmpeg &)> NameCleared;
  };
  // The codec cases cover a name that does not exist and an encoder of the wrong kind. The two
  // "rc_override" cases cover a wrong separator and a missing third number. The last of these sets
  // no codec name, so it has nothing to check as cleared.
  const TCase cases[] = {
      {H264AacMkv,
       {{"vcodec", "nonesuch"}},
       "new_video_stream fail: Unknown encoder 'nonesuch'",
       [](auto &e) { return e.VideoCodecName.empty(); }},
      {H264AacMkv,
       {{"acodec", "libx264"}},
       "new_audio_stream fail: Invalid encoder type 'libx264'",
       [](auto &e) { return e.AudioCodecName.empty(); }},
      {H264AacMkv,
       {{"vcodec", "mpeg4"}, {"rc_override", "0;100"}},
       "new_video_stream fail: error parsing rc_override",
       [](auto &e) { return e.VideoCodecName.empty(); }},
      {H264AacMkv,
       {{"rc_override", "0,100,"}},
       "new_video_stream fail: error parsing rc_override",
       [](auto &) { return true; }},
      {WithSubtitlesMkv,
       {{"scodec", "nonesuch"}, {"slang", "ger"}},
       "new_subtitle_stream fail: Unknown encoder 'nonesuch'",
       [](auto &e) { return e.SubtitleCodecName.empty() && e.SubtitleLanguage.empty(); }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Error);
    Engine->PrepareTask();
    ASSERT_TRUE(Engine->OpenInputFile(c.Input())) << Engine->LastError;
    ApplyAll(c.Options);
    // The .mkv extension would be enough to pick the format. It is set by hand so that the check
    // for a null OutputFormat below has something that must be cleared.
    Engine->SetOutputFormat("matroska");
    const std::string path = Folder.File("bad.mkv");
    EXPECT_FALSE(Engine->OpenOutputFile(path));
    EXPECT_EQ(Engine->LastError, c.Error);
    // A failure in one stream drops the whole output: nothing is counted and no file appears under
    // the requested name.
    EXPECT_EQ(Engine->OutputFileCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(Engine->OutputFormat, nullptr);
    EXPECT_TRUE(c.NameCleared(*Engine));
  }
}

TEST_F(OutputFilesTest, FiltersCropAndPadMustAgree) {
  struct TCase {
    TOptions Options;
    const char *Error;  // "" = the output opens
  };
  const char *padError =
      "Cannot enable pad options and the filters which resize frame at the same time. (crop, rotate, scale, "
      "transpose, etc.)";
  // Pads clash only with filters that change the picture size, so "hflip" passes and "scale" or
  // "transpose" does not. Crops clash even with "hflip". A resizing filter without pads is
  // accepted.
  const TCase cases[] = {
      {{{"vfilters", "scale=320:240"}, {"padtop", "2"}}, padError},
      {{{"vfilters", "hflip,Transpose=1"}, {"padleft", "2"}}, padError},
      {{{"vfilters", "hflip"}, {"padtop", "2"}}, ""},
      {{{"vfilters", "scale=320:240"}}, ""},
      {{{"vfilters", "hflip"}, {"croptop", "2"}}, "Cannot enable crop options and filters at the same time."},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Error);
    Engine->PrepareTask();
    ASSERT_TRUE(Engine->OpenInputFile(H264AacMkv())) << Engine->LastError;
    ApplyAll(c.Options);
    const bool opened = Engine->OpenOutputFile(Folder.File("filters.mkv"));
    // Tests the first character, not the pointer: an empty error text marks a case that must open.
    EXPECT_EQ(opened, *c.Error == '\0');
    if (opened) {
      EXPECT_TRUE(Engine->VideoFiltersEnabled);
    } else {
      EXPECT_EQ(Engine->LastError, c.Error);
    }
  }
  // Filter names are compared whole and without regard to case, at any position in the chain.
  // "scaler" is therefore allowed although it starts with "scale", while "CROP=10:10" is found
  // behind "negate" and with its arguments attached.
  EXPECT_TRUE(TCustomFFmpeg::FiltersAllowPad(""));
  EXPECT_TRUE(TCustomFFmpeg::FiltersAllowPad("hflip,negate"));
  EXPECT_TRUE(TCustomFFmpeg::FiltersAllowPad("scaler"));
  EXPECT_FALSE(TCustomFFmpeg::FiltersAllowPad("negate,CROP=10:10"));
  EXPECT_FALSE(TCustomFFmpeg::FiltersAllowPad("rotate"));
}

TEST_F(OutputFilesTest, FormatChoiceAndFileFailures) {
  // The extension belongs to no known format, so without a format option there is nothing to
  // choose a muxer by.
  const std::string unknown = Folder.File("clip.xyz");
  EXPECT_FALSE(Engine->OpenOutputFile(unknown));
  EXPECT_EQ(Engine->LastError, Format("Unable to find a suitable output format for '%s'", unknown.c_str()));

  // A format option overrides the extension, for this output only.
  Engine->DispatchOption("f", "matroska");
  EXPECT_TRUE(Engine->OpenOutputFile(unknown)) << Engine->LastError;
  EXPECT_STREQ(Engine->OutputFiles.back().Context->oformat->name, "matroska");
  EXPECT_EQ(Engine->OutputFormat, nullptr);

  const std::string unwritable = Folder.File("no-such-folder/clip.mkv");
  EXPECT_FALSE(Engine->OpenOutputFile(unwritable));
  EXPECT_EQ(Engine->LastError, Format("Could not open '%s'", unwritable.c_str()));
  // The one success stays open: neither the failure before it nor the one after it changes the
  // count.
  EXPECT_EQ(Engine->OutputFileCount(), 1);
}

TEST_F(OutputFilesTest, AnInputIsNeverOpenedForWriting) {
  const std::string source = Folder.File("source.mkv");
  // Works on a private copy, so a failure of the protection under test would not damage the clip
  // that other tests use.
  std::filesystem::copy_file(H264AacMkv(), source);
  const auto size = std::filesystem::file_size(source);
  ASSERT_TRUE(Engine->OpenInputFile(source)) << Engine->LastError;
  // The extra "/./" makes the text differ from the input's path while naming the same file, so
  // comparing the two strings would not be enough to catch it.
  const std::string sameFile = Folder.Path() + "/./source.mkv";
  EXPECT_FALSE(Engine->OpenOutputFile(sameFile));
  EXPECT_EQ(Engine->LastError, Format("Could not open '%s': it is an input file of this task", sameFile.c_str()));
  // The size is compared because opening a file for writing normally empties it, even if nothing
  // is written later.
  EXPECT_EQ(std::filesystem::file_size(source), size);
  EXPECT_EQ(Engine->OutputFileCount(), 0);
}

TEST_F(OutputFilesTest, StreamAddingOptionsExtendTheLastOutput) {
  TOutputFile &file = Open(H264AacMkv(), {}, "extended.mkv");
  ASSERT_EQ(file.Streams.size(), 2u);
  // "newaudio" acts as soon as it is dispatched and uses the codec and language pending at that
  // point, so it has to come last.
  Apply({{"acodec", "mp2"}, {"alang", "fre"}, {"newaudio", ""}});
  ASSERT_EQ(file.Streams.size(), 3u);
  EXPECT_STREQ(file.Streams[2].Encoder->name, "mp2");
  EXPECT_EQ(file.Streams[2].Stream->index, 2);
  Engine->DispatchOption("vcodec", "nonesuch");
  // Dispatching an option that fails throws, whereas OpenOutputFile returns false and fills
  // LastError.
  EXPECT_THROW(Engine->DispatchOption("newvideo", ""), FFmpegException);
  EXPECT_EQ(file.Streams.size(), 3u);  // a failed builder adds nothing to the muxer
  // The engine's stream list and the muxer's own count must stay equal; a stream known only to the
  // muxer would get no packets.
  EXPECT_EQ(file.Context->nb_streams, 3u);

  const std::string path = file.FileName;
  ASSERT_EQ(WriteOneFrameEach(*Engine), "");
  const TProbeResult probe = Probe(path);
  ASSERT_EQ(probe.Streams.size(), 3u);
  EXPECT_EQ(probe.Streams[2].at("codec_name"), "mp2");
  EXPECT_EQ(probe.Streams[2].at("tags.language"), "fre");
}

TEST_F(OutputFilesTest, BitstreamFiltersMoveToTheNextStreamOfTheirKind) {
  // Filters of one kind pile up in the order given. They are dispatched before the input is opened
  // here and still have to be there when the output is built.
  Apply({{"vbsf", "h264_mp4toannexb"}, {"vbsf", "dump_extra"}, {"absf", "aac_adtstoasc"}});
  TOutputFile &file = Open(H264AacMkv(), {}, "filters.mkv");
  EXPECT_EQ(file.Streams[0].BitstreamFilters.size(), 2u);
  EXPECT_STREQ(file.Streams[0].BitstreamFilters[0]->filter->name, "h264_mp4toannexb");
  EXPECT_EQ(file.Streams[1].BitstreamFilters.size(), 1u);
  // Both lists are empty because the filters were handed over, so a second stream of the same kind
  // would start without them.
  EXPECT_TRUE(Engine->VideoBitstreamFilters.empty());
  EXPECT_TRUE(Engine->AudioBitstreamFilters.empty());
}

TEST_F(OutputFilesTest, MetadataAndTimestampReachTheFile) {
  TOutputFile &file = Open(H264AacMkv(),
                           {{"metadata", "title=First"},
                            {"metadata", "title=Second"},
                            {"metadata", "artist=Somebody"},
                            {"timestamp", "2009-02-13T23:31:30Z"}},
                           "tags.mkv");
  // A missing key gives an empty string, so a lost tag fails the comparison instead of
  // dereferencing null.
  const auto tag = [&](const char *key) {
    const AVDictionaryEntry *entry = av_dict_get(file.Context->metadata, key, nullptr, 0);
    return std::string(entry ? entry->value : "");
  };
  EXPECT_EQ(tag("title"), "First");  // the entry added first wins
  EXPECT_EQ(tag("artist"), "Somebody");
  // The time is parsed and written again in full, which is why microseconds appear that the option
  // did not have.
  EXPECT_EQ(tag("creation_time"), "2009-02-13T23:31:30.000000Z");
  EXPECT_TRUE(Engine->Metadata.empty());

  const std::string path = file.FileName;
  ASSERT_EQ(WriteOneFrameEach(*Engine), "");
  const TProbeResult probe = Probe(path);
  EXPECT_EQ(probe.Format.at("tags.title"), "First");
  // The Matroska muxer stores tag names in capitals, so "artist" is read back as "ARTIST".
  EXPECT_EQ(probe.Format.at("tags.ARTIST"), "Somebody");
}

TEST_F(OutputFilesTest, RecordedAndPrivateOptionsReachTheOutput) {
  TOutputFile &file = Open(H264AacMkv(),
                           {{"g", "20"},
                            {"ab", "64000"},
                            {"packetsize", "2324"},
                            {"muxrate", "1411200"},
                            {"muxpreload", "0.44"},
                            {"muxdelay", "0.2"},
                            {"vcodec", "mpeg1video"},
                            {"acodec", "mp2"},
                            {"f", "vcd"}},
                           "muxer.mpg");
  EXPECT_EQ(file.Streams[0].Codec->gop_size, 20);
  EXPECT_EQ(file.Streams[1].Codec->bit_rate, 64000);
  // "g" is meant for video. The audio context must not pick it up, although it has the same field.
  EXPECT_NE(file.Streams[1].Codec->gop_size, 20);
  EXPECT_EQ(file.Context->packet_size, 2324u);
  // Delays are given in seconds and stored in microseconds: 0.2 becomes 200000, and the preload of
  // 0.44 below becomes 440000.
  EXPECT_EQ(file.Context->max_delay, 200000);
  int64_t value = 0;
  // These values belong to the muxer's private options; without the search flag the lookup would
  // stop at the format context and not find them.
  ASSERT_GE(av_opt_get_int(file.Context.get(), "muxrate", AV_OPT_SEARCH_CHILDREN, &value), 0);
  EXPECT_EQ(value, 1411200);
  ASSERT_GE(av_opt_get_int(file.Context.get(), "preload", AV_OPT_SEARCH_CHILDREN, &value), 0);
  EXPECT_EQ(value, 440000);

  Engine->PrepareTask();
  // "preset" comes before the codec is named, so it has to be kept until the encoder that knows it
  // is created.
  TOutputFile &x264 = Open(H264AacMkv(), {{"preset", "ultrafast"}, {"vcodec", "libx264"}}, "x264.mkv");
  uint8_t *preset = nullptr;
  ASSERT_GE(av_opt_get(x264.Streams[0].Codec.get(), "preset", AV_OPT_SEARCH_CHILDREN, &preset), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(preset), "ultrafast");
  // av_opt_get returns a newly allocated string that the caller must free.
  av_free(preset);
}

TEST_F(OutputFilesTest, StreamCopies) {
  TOutputFile &file = Open(H264AacMkv(), {{"vcodec", "copy"}, {"acodec", "copy"}}, "copy.mkv");
  ASSERT_EQ(file.Streams.size(), 2u);
  for (const TOutputStream &output : file.Streams) {
    EXPECT_TRUE(output.StreamCopy);
    // A copied stream has no encoder, yet its codec context still carries the type and layout of
    // the source, as checked below.
    EXPECT_EQ(output.Encoder, nullptr);
  }
  EXPECT_EQ(file.Streams[0].Codec->codec_type, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(file.Streams[1].Codec->ch_layout.nb_channels, 2);
  EXPECT_FALSE(Engine->VideoStreamCopy || Engine->AudioStreamCopy);
}

TEST_F(OutputFilesTest, AnOutputThatNoRunFinishedLeavesNothingWhenReleased) {
  // Written under a hidden partial name; only a finished run gives it the final name.
  const std::string empty = Open("", {{"s", "160x120"}, {"vcodec", "mpeg4"}}, "empty.avi").FileName;
  TOutputFile &written = Open("", {{"s", "160x120"}, {"vcodec", "mpeg4"}}, "written.avi");
  // Puts a byte into this output, so the test covers one file with data and one without; neither
  // may survive the release.
  avio_w8(written.Context->pb, 0);
  const std::string writtenPath = written.FileName;
  const std::string folder = ExtractFilePath(writtenPath);
  EXPECT_FALSE(std::filesystem::exists(empty));
  EXPECT_FALSE(std::filesystem::exists(writtenPath));
  EXPECT_TRUE(std::filesystem::exists(written.Partial.Path()));
  EXPECT_EQ(ExtractFilePath(written.Partial.Path()), folder);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix: a
  // dot, the final name and another dot.
  EXPECT_EQ(ExtractFileName(written.Partial.Path()).rfind(".written.avi.", 0), 0u);
  // The paths were copied earlier because the output objects must not be used after this call.
  Engine->ReleaseFiles();
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(Engine->OutputFileCount(), 0);
}

TEST_F(OutputFilesTest, AtMostTwentyOutputs) {
  for (int i = 0; i < MaxFiles; ++i) {
    // The format is used up by each output and has to be given again every time. The "null" muxer
    // writes no file, so the limit is reached without touching the disk.
    Engine->DispatchOption("f", "null");
    ASSERT_TRUE(Engine->OpenOutputFile("-")) << i << Engine->LastError;
  }
  Engine->DispatchOption("f", "null");
  EXPECT_FALSE(Engine->OpenOutputFile("-"));
  // The format is valid here too, so the limit is the only reason left for the refusal.
  EXPECT_EQ(Engine->LastError, "-: Too many output files (at most 20)");
  EXPECT_EQ(Engine->OutputFileCount(), MaxFiles);
}
