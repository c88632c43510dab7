/*
 * Compares the stream and format facts TAVProbe reports with those of a separate Probe run, and
 * with constants where the fixture's arguments fix the value. The tests load a shared media file,
 * ask for counts, indexes and info structures, and then check the answers to wrong requests. Such
 * requests return default values and log a message, which TLogCapture records. It is created after
 * loading where messages matter, so that only those of the queries are seen.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

#include "probe/AVProbe.h"
#include "probe/ProbeLog.h"
#include "probe/ProbeTestSupport.h"
#include "support/TestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

class StreamInfo : public ProbeTest {};

// Adding 0.5 rounds to the nearest microsecond before the cast cuts off the fraction; a product
// such as 21332.9999 would otherwise become 21332. This holds for times from zero up.
int64_t SecondsToUs(const std::string &seconds) {
  return static_cast<int64_t>(std::stod(seconds) * 1000000.0 + 0.5);
}

}  // namespace

TEST_F(StreamInfo, VideoAndAudioFileAgreesWithFfprobe) {
  const std::string path = VideoAudioMp4();
  const TProbeResult oracle = Probe(path);
  // Fatal, because the two stream lookups below are dereferenced without a check of their own.
  ASSERT_TRUE(oracle.Ok);
  const auto &videoOracle = *oracle.Stream("video");
  const auto &audioOracle = *oracle.Stream("audio");

  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(path)) << probe.LastError();
  EXPECT_TRUE(probe.OwnsContext());
  // Empty because LoadFile was given no format name.
  EXPECT_EQ(probe.ForcedFormat(), "");
  EXPECT_EQ(probe.StreamCount(), 2);
  EXPECT_EQ(probe.ProgramCount(), 0);
  EXPECT_EQ(probe.VideoStreamCount(), 1);
  EXPECT_EQ(probe.AudioStreamCount(), 1);
  EXPECT_EQ(probe.SubtitleStreamCount(), 0);
  EXPECT_EQ(probe.FirstVideoStream(), 0);
  EXPECT_EQ(probe.FirstAudioStream(), 1);
  EXPECT_EQ(probe.FirstSubtitleStream(), -1);
  EXPECT_EQ(probe.FileName(), path);
  EXPECT_EQ(probe.FormatName(), "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_TRUE(probe.IsVideoStream(0));
  EXPECT_FALSE(probe.IsAudioStream(0));
  EXPECT_TRUE(probe.IsAudioStream(1));

  const TFormatInfo format = probe.GetFormatInfo();
  EXPECT_EQ(format.StartTime, SecondsToUs(oracle.Format.at("start_time")));
  EXPECT_EQ(format.Duration, SecondsToUs(oracle.Format.at("duration")));
  EXPECT_EQ(format.BitRate, std::stoi(oracle.Format.at("bit_rate")));
  EXPECT_EQ(format.Timestamp, 1614834367);  // 2021-03-04T05:06:07Z
  EXPECT_EQ(format.Title, "Probe Title");
  EXPECT_EQ(format.Author, "Someone");  // the file says "artist"
  EXPECT_EQ(format.Album, "Albums");
  EXPECT_EQ(format.Copyright, "Marvo");
  EXPECT_EQ(format.Comment, "Hi");
  EXPECT_EQ(format.Genre, "Rock");
  EXPECT_EQ(format.Year, 2009);
  EXPECT_EQ(format.Track, 3);  // "3/12"

  // Without an index the first stream of the kind is described, here stream 0 for video and stream
  // 1 for audio.
  const TVideoStreamInfo video = probe.GetVideoInfo();
  EXPECT_EQ(video.CodecName, "h264");
  EXPECT_EQ(video.Width, 320);
  EXPECT_EQ(video.Height, 240);
  EXPECT_FLOAT_EQ(video.AspectRatio, 320.0f / 240.0f);  // square pixels
  EXPECT_EQ(video.PixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(video.FrameRateNum, 25);
  EXPECT_EQ(video.FrameRateDen, 1);
  EXPECT_EQ(video.BitRate, std::stoi(videoOracle.at("bit_rate")));
  // Duration counts in the stream's own time base, DurationUs in microseconds. With a time base of
  // 1/12800, 2 s are 25600 units but 2000000 microseconds.
  EXPECT_EQ(video.Duration, std::stoll(videoOracle.at("duration_ts")));
  EXPECT_EQ(video.DurationUs, 2000000);
  EXPECT_EQ(video.StartTimeUs, SecondsToUs(videoOracle.at("start_time")));
  // The video stream gets no language in the fixture, and the mp4 container then states "und". The
  // mp3 file below has no language entry at all and gives an empty string.
  EXPECT_EQ(video.Language, "und");

  const TAudioStreamInfo audio = probe.GetAudioInfo();
  EXPECT_EQ(audio.CodecName, "aac");
  EXPECT_EQ(audio.Language, "eng");
  EXPECT_EQ(audio.Channels, 2);
  EXPECT_EQ(audio.SampleRate, 44100);
  EXPECT_EQ(audio.SampleFormat, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(audio.BitRate, std::stoi(audioOracle.at("bit_rate")));
  EXPECT_EQ(audio.Duration, std::stoll(audioOracle.at("duration_ts")));
  EXPECT_EQ(audio.DurationUs, SecondsToUs(audioOracle.at("duration")));
  // An explicit index answers the same as the first stream of the kind.
  EXPECT_EQ(probe.GetAudioInfo(1).DurationUs, audio.DurationUs);
}

// Numeric fields fall back to -1, which tells "unknown" from a real 0. The two mistakes have
// different messages: an existing stream of the wrong kind, and an index outside the file.
TEST_F(StreamInfo, WrongStreamKindOrIndexGivesDefaultsAndTheMessage) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(VideoAudioMp4()));
  TLogCapture log;
  EXPECT_EQ(probe.GetAudioInfo(0).SampleRate, -1);
  EXPECT_TRUE(log.Has(probe::LogError, "stream #0 is not audio stream.\n"));
  const TVideoStreamInfo video = probe.GetVideoInfo(1);
  EXPECT_EQ(video.Width, -1);
  EXPECT_EQ(video.StartTime, -1);
  EXPECT_EQ(video.AspectRatio, -1.0f);
  EXPECT_TRUE(log.Has(probe::LogError, "stream #1 is not video stream.\n"));
  // The file has streams 0 and 1, so 2 is the first index past the end.
  EXPECT_EQ(probe.GetVideoInfo(2).Width, -1);
  EXPECT_TRUE(log.Has(probe::LogError, "stream index #2 is invalid.\n"));
  // Emptied so that the messages checked below can only come from the two calls that follow.
  log.Clear();
  // The yes/no questions also log a bad index instead of just answering false. A negative index is
  // not taken as "the first stream" here.
  EXPECT_FALSE(probe.IsVideoStream(7));
  EXPECT_FALSE(probe.IsAudioStream(-3));
  EXPECT_TRUE(log.Has(probe::LogError, "stream index #7 is invalid.\n"));
  EXPECT_TRUE(log.Has(probe::LogError, "stream index #-3 is invalid.\n"));
}

TEST_F(StreamInfo, AudioOnlyFileHasNoVideo) {
  const std::string path = AudioOnlyMp3();
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(path)) << probe.LastError();
  EXPECT_EQ(probe.FormatName(), "mp3");
  EXPECT_EQ(probe.VideoStreamCount(), 0);
  EXPECT_EQ(probe.FirstVideoStream(), -1);
  EXPECT_EQ(probe.AudioStreamCount(), 1);
  EXPECT_EQ(probe.FirstAudioStream(), 0);

  TLogCapture log;
  // Asking for the first video stream when there is none has its own message, for the default
  // argument and for an explicit -1 alike. Index 0 does exist in this file, so further down it is
  // reported as the wrong kind instead.
  EXPECT_EQ(probe.GetVideoInfo().Width, -1);
  EXPECT_TRUE(log.Has(probe::LogError, "no video stream.\n"));
  log.Clear();
  EXPECT_TRUE(probe.ReadFrameBitmap(-1).Empty());
  EXPECT_TRUE(log.Has(probe::LogError, "no video stream.\n"));
  EXPECT_TRUE(probe.ReadFrameBitmap(0).Empty());
  EXPECT_TRUE(log.Has(probe::LogError, "stream #0 is not video stream.\n"));

  const TAudioStreamInfo audio = probe.GetAudioInfo();
  EXPECT_EQ(audio.CodecName, "mp3");
  EXPECT_EQ(audio.Channels, 1);
  EXPECT_EQ(audio.SampleRate, 22050);
  EXPECT_EQ(audio.Language, "");
  // An mp3 stream consists of whole frames of samples, so its length is not exactly the 1.5 s
  // asked for; 0.1 s either way is accepted.
  EXPECT_NEAR(static_cast<double>(probe.GetFormatInfo().Duration), 1.5e6, 0.1e6);
  EXPECT_EQ(probe.GetFormatInfo().Timestamp, 0);  // no creation time in the file
  EXPECT_EQ(probe.GetFormatInfo().Year, 0);
}

TEST_F(StreamInfo, ForcedFormatIsRememberedUntilClose) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(MpegTwoSeconds(), "avi")) << probe.LastError();
  EXPECT_EQ(probe.ForcedFormat(), "avi");
  EXPECT_EQ(probe.GetVideoInfo().CodecName, "mpeg4");
  EXPECT_EQ(probe.GetVideoInfo().Width, 176);
  probe.Close();
  EXPECT_EQ(probe.ForcedFormat(), "");
  // After Close the count is -1 rather than 0, so "nothing loaded" differs from a file without
  // streams.
  EXPECT_EQ(probe.StreamCount(), -1);
  EXPECT_EQ(probe.FormatContext(), nullptr);
}

// The counts cover the whole file, not one program: two programs with a video and an audio stream
// each, plus one audio stream outside both, make five.
TEST_F(StreamInfo, ProgramsAreCounted) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(TwoProgramTs())) << probe.LastError();
  EXPECT_EQ(probe.ProgramCount(), 2);
  EXPECT_EQ(probe.StreamCount(), 5);
  EXPECT_EQ(probe.VideoStreamCount(), 2);
  EXPECT_EQ(probe.AudioStreamCount(), 3);
  EXPECT_EQ(probe.FirstAudioStream(), 1);
  EXPECT_EQ(probe.GetAudioInfo().Language, "eng");
  // Stream 2 is the second program's video, reached only by giving its index.
  EXPECT_EQ(probe.GetVideoInfo(2).CodecName, "mpeg2video");
}
