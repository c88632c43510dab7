/*
 * Opens media files through the engine and checks what it takes from them: picture and sound
 * parameters, decoders, timestamp offsets, total duration and error texts. Options set before an
 * open apply to that one input and are reset afterwards, whether it succeeded or not, so tests
 * that open several files set them again each time. Successful inputs are appended to the engine's
 * list and a failed one leaves the list as it was. The media come from fixtures, some made on the
 * spot from a command line.
 */
#include <fstream>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "EngineTestSupport.h"
#include "common/Format.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// The check below is shared by tests of good and of failing opens, because the reset has to happen
// on both paths; otherwise the next input would inherit a format or codec meant for this one.
class InputFilesTest : public EngineTest {
 protected:
  // The per-input options are gone after every open, successful or not.
  void ExpectPerInputOptionsCleared() {
    EXPECT_EQ(Engine->InputFormat, nullptr);
    EXPECT_EQ(Engine->OutputFormat, nullptr);
    EXPECT_EQ(Engine->VideoCodecName, "");
    EXPECT_EQ(Engine->AudioCodecName, "");
    EXPECT_EQ(Engine->SubtitleCodecName, "");
    EXPECT_EQ(Engine->VideoChannel, 0);
  }
};

}  // namespace

TEST_F(InputFilesTest, TakesPictureAndSoundParametersFromTheStreams) {
  ASSERT_TRUE(Engine->OpenInputFile(H264AacMkv())) << Engine->LastError;
  EXPECT_EQ(Engine->FrameWidth, 320);
  EXPECT_EQ(Engine->FrameHeight, 240);
  EXPECT_FLOAT_EQ(Engine->FrameAspectRatio, 4.0f / 3.0f);
  EXPECT_EQ(Engine->FramePixFmt, AV_PIX_FMT_YUV420P);
  // av_cmp_q compares values, so an unreduced 50/2 would pass as well.
  EXPECT_EQ(av_cmp_q(Engine->FrameRate, AVRational{25, 1}), 0);
  EXPECT_EQ(Engine->AudioSampleRate, 44100);
  EXPECT_EQ(Engine->AudioChannels, 2);
  EXPECT_EQ(Engine->AudioSampleFmt, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(Engine->AudioChannelLayout, static_cast<int64_t>(AV_CH_LAYOUT_STEREO));
  EXPECT_NEAR(Engine->TotalOutputDuration, 2000, 100);

  ASSERT_EQ(Engine->InputFileCount(), 1);
  const TInputFile &file = Engine->InputFiles[0];
  EXPECT_EQ(file.FileName, H264AacMkv());
  ASSERT_EQ(file.Streams.size(), 2u);
  for (const TInputStream &input : file.Streams) {
    // This must stop the test, since the next line dereferences the decoder.
    ASSERT_NE(input.Decoder, nullptr);
    EXPECT_EQ(input.Decoder->codec_id, input.Stream->codecpar->codec_id);
    // A forced decoder is set only when the user names one; here it was chosen from the stream.
    EXPECT_EQ(input.ForcedDecoder, nullptr);
  }
  EXPECT_EQ(file.Streams[0].Decoder->width, 320);
  EXPECT_EQ(file.Streams[1].Decoder->sample_rate, 44100);
  ExpectPerInputOptionsCleared();
}

TEST_F(InputFilesTest, DisplayAspectFromTheSampleAspect) {
  ASSERT_TRUE(Engine->OpenInputFile(Sar16by15Mkv())) << Engine->LastError;
  EXPECT_EQ(Engine->FrameWidth, 720);
  EXPECT_EQ(Engine->FrameHeight, 576);
  // The samples are wider than high: 720 * 16 / 15 = 768, and 768 / 576 = 1.3333.
  EXPECT_NEAR(Engine->FrameAspectRatio, 720.0 * 16 / 15 / 576, 1e-5);

  // Without a sample aspect the picture's own proportions count.
  ASSERT_TRUE(Engine->OpenInputFile(Fixture("eng_nosar.nut",
                                            "-f lavfi -i testsrc2=size=176x144:rate=25:duration=0.2 "
                                            "-vf setsar=0 -c:v rawvideo -pix_fmt yuv420p")))
      << Engine->LastError;
  // setsar=0 leaves the sample aspect unknown, so the result is 176 / 144 = 1.2222. It also shows
  // that a second open replaces the picture parameters of the first.
  EXPECT_FLOAT_EQ(Engine->FrameAspectRatio, 176.0f / 144.0f);
}

TEST_F(InputFilesTest, ForcedDecodersDisableFlagsAndRecordedOptions) {
  // These two go to different places: the first to the decoder context, the second to the format
  // context. Both have to be set before the open that uses them.
  ASSERT_TRUE(Engine->SetGenericOption("skip_loop_filter", "all"));
  ASSERT_TRUE(Engine->SetGenericOption("fflags", "+genpts"));
  Apply({{"vcodec", "h264"}, {"an", "1"}});
  ASSERT_TRUE(Engine->OpenInputFile(H264AacMkv())) << Engine->LastError;
  const TInputFile &file = Engine->InputFiles[0];
  ASSERT_NE(file.Streams[0].ForcedDecoder, nullptr);
  EXPECT_STREQ(file.Streams[0].ForcedDecoder->name, "h264");
  EXPECT_EQ(file.Streams[0].Decoder->skip_loop_filter, AVDISCARD_ALL);
  EXPECT_TRUE(file.Context->flags & AVFMT_FLAG_GENPTS);
  // Disabled audio is still listed as a stream, but the demuxer is told to discard its packets.
  EXPECT_EQ(file.Streams[1].Stream->discard, AVDISCARD_ALL);
  EXPECT_NE(file.Streams[0].Stream->discard, AVDISCARD_ALL);
  ExpectPerInputOptionsCleared();
}

TEST_F(InputFilesTest, StartPositionSeeksPastTheFilesStartTime) {
  Apply({{"ss", "5"}});
  ASSERT_TRUE(Engine->OpenInputFile(StartsAt1sMkv())) << Engine->LastError;
  const TInputFile &file = Engine->InputFiles[0];
  EXPECT_EQ(file.Context->start_time, 1000000);
  // In microseconds: the file begins at 1 s and 5 s are to be skipped, so 1000000 + 5000000 is
  // taken off every timestamp.
  EXPECT_EQ(file.TsOffset, -6000000);
  // The start position holds for one input only and is used up by the open.
  EXPECT_EQ(Engine->StartTime, 0);

  TPacketPtr packet = MakePacket();
  // The offset alone does not prove a seek, so the next packet is read to see where the file
  // stands.
  ASSERT_GE(av_read_frame(file.Context.get(), packet.get()), 0);
  const double seconds = packet->pts * av_q2d(file.Context->streams[packet->stream_index]->time_base);
  // The target is 6 s on the file's own clock, its start of 1 s plus 5. Seeking lands on key
  // frames, so a position up to a second earlier is accepted.
  EXPECT_GE(seconds, 5.0);
  EXPECT_LE(seconds, 6.0);
}

TEST_F(InputFilesTest, TimestampOffsets) {
  // Without a start position the file's own start time is taken off.
  ASSERT_TRUE(Engine->OpenInputFile(StartsAt1sMkv())) << Engine->LastError;
  EXPECT_EQ(Engine->InputFiles[0].TsOffset, -1000000);

  // With copied timestamps only the asked offset counts.
  Apply({{"copyts", ""}, {"itsoffset", "2"}, {"ss", "3"}});
  ASSERT_TRUE(Engine->OpenInputFile(StartsAt1sMkv())) << Engine->LastError;
  // Only the 2 s offset is left: neither the file's start of 1 s nor the start position of 3 s is
  // taken off.
  EXPECT_EQ(Engine->InputFiles[1].TsOffset, 2000000);
}

TEST_F(InputFilesTest, TotalDurationIsTheLongestInput) {
  ASSERT_TRUE(Engine->OpenInputFile(AudioOnlyM4a())) << Engine->LastError;
  const int audioLength = Engine->TotalOutputDuration;
  EXPECT_NEAR(audioLength, 1000, 100);
  ASSERT_TRUE(Engine->OpenInputFile(H264AacMkv())) << Engine->LastError;
  const int longer = Engine->TotalOutputDuration;
  EXPECT_NEAR(longer, 2000, 100);
  ASSERT_TRUE(Engine->OpenInputFile(AudioOnlyM4a())) << Engine->LastError;
  // The total is a maximum and not a sum or the latest value: about 1000, then 2000, and still
  // 2000 after the short file is opened again.
  EXPECT_EQ(Engine->TotalOutputDuration, longer);
}

TEST_F(InputFilesTest, ProgramIdDiscardsTheOtherPrograms) {
  Apply({{"programid", "2"}});
  ASSERT_TRUE(Engine->OpenInputFile(TwoProgramsTs())) << Engine->LastError;
  const AVFormatContext *context = Engine->InputFiles[0].Context.get();
  ASSERT_EQ(context->nb_programs, 2u);
  for (unsigned i = 0; i < context->nb_programs; ++i) {
    SCOPED_TRACE(context->programs[i]->id);
    // Comparing two conditions checks both directions at once: program 2 is kept and every other
    // one is discarded.
    EXPECT_EQ(context->programs[i]->discard == AVDISCARD_ALL, context->programs[i]->id != 2);
  }
}

TEST_F(InputFilesTest, FrameRateDifferenceIsLogged) {
  ASSERT_TRUE(Engine->OpenInputFile(H264AacMkv())) << Engine->LastError;
  // H.264 counts fields: its codec time base is half the frame duration.
  EXPECT_TRUE(EngineLogContains(
      "Seems stream 0 codec frame rate differs from container frame rate: 50.00 (50/1) -> 25.00 (25/1)"));
  // The same file is opened again below, so the line from the first open has to go before its
  // absence can be checked.
  EngineLog.clear();
  Engine->SetVerbose(0);
  ASSERT_TRUE(Engine->OpenInputFile(H264AacMkv())) << Engine->LastError;
  EXPECT_TRUE(EngineLog.empty());
  Engine->SetVerbose(1);
}

TEST_F(InputFilesTest, FailuresGiveTheirTextAndLeaveNothingOpen) {
  TTempDir folder;
  const std::string empty = folder.File("empty.avi");
  std::ofstream(empty).close();
  const std::string text = folder.File("notes.mp4");
  std::ofstream(text) << "These are notes, not a movie.\n";
  const std::string truncated = folder.File("truncated.mp4");
  {
    // The index of an MP4 made without fast start is at its end: cut it off.
    std::ifstream in(Fixture("eng_moov_at_end.mp4",
                             "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v mpeg4 -movflags -faststart"),
                     std::ios::binary);
    // The first 4096 bytes still identify the file as MP4, so it gets past format detection and
    // fails on its header instead.
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // gcount() limits the write to what was really read, so a shorter source would not be padded
    // with zeros.
    std::ofstream(truncated, std::ios::binary).write(head.data(), in.gcount());
  }
  const std::string missing = folder.File("missing.mkv");

  struct TCase {
    std::string File;
    std::vector<std::pair<std::string, std::string>> Options;
    std::string Error;
  };
  // The rows fail at successive stages: finding the file, opening it, recognising its format,
  // reading its header and choosing decoders. The last three use a good file, so only the decoder
  // name can be at fault.
  const std::vector<TCase> cases = {
      {missing, {}, missing + ": no such file or directory"},
      {empty, {}, empty + ": Unknown format"},
      {text, {}, text + ": Unknown format"},
      {truncated, {}, truncated + ": Error while parsing header"},
      {folder.Path(), {}, folder.Path() + ": Error while opening file"},
      {H264AacMkv(), {{"vcodec", "nonesuch"}}, "Unknown decoder 'nonesuch'"},
      {H264AacMkv(), {{"acodec", "h264"}}, "Invalid decoder type 'h264'"},
      {H264AacMkv(), {{"scodec", "mpeg4"}}, "Invalid decoder type 'mpeg4'"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Error);
    // Gives the per-input settings values that differ from their defaults; otherwise the check
    // that they were cleared would prove nothing.
    Engine->SetOutputFormat("mp4");
    Engine->DispatchOption("vc", "3");
    for (const auto &[name, value] : c.Options) Engine->DispatchOption(name, value);
    // All rows share one engine, so a failed input must not change the total it had before.
    const int duration = Engine->TotalOutputDuration;
    EXPECT_FALSE(Engine->OpenInputFile(c.File));
    EXPECT_EQ(Engine->LastError, c.Error);
    EXPECT_EQ(Engine->InputFileCount(), 0);
    EXPECT_EQ(Engine->TotalOutputDuration, duration);
    ExpectPerInputOptionsCleared();
  }
}

TEST_F(InputFilesTest, AtMostTwentyInputs) {
  // The same path may be opened repeatedly; the limit counts inputs, not distinct files.
  for (int i = 0; i < MaxFiles; ++i) ASSERT_TRUE(Engine->OpenInputFile(AudioOnlyM4a())) << i;
  EXPECT_FALSE(Engine->OpenInputFile(AudioOnlyM4a()));
  EXPECT_EQ(Engine->LastError, Format("%s: Too many input files (at most 20)", AudioOnlyM4a().c_str()));
  EXPECT_EQ(Engine->InputFileCount(), MaxFiles);
}
