// Stream copy through the whole transcode: containers, key-frame gating, time limits, bitstream
// filters, stopping, pausing, damaged inputs.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "MediaEvents.h"
#include "TranscodeTestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

const TOptionList CopyBoth = {{"vcodec", "copy"}, {"acodec", "copy"}};

// The first packet of the output's video stream, read back with the demuxer.
std::vector<uint8_t> FirstVideoPacket(const std::string &path, bool &key) {
  AVFormatContext *raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return {};
  TInputFormatPtr context(raw);
  TPacketPtr packet = MakePacket();
  while (av_read_frame(raw, packet.get()) >= 0) {
    if (raw->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      return std::vector<uint8_t>(packet->data, packet->data + packet->size);
    }
    av_packet_unref(packet.get());
  }
  return {};
}

int VideoFrames(const std::string &path) {
  const TProbeResult probe = Probe(path, true);
  const auto *video = probe.Stream("video");
  return video && video->count("nb_read_frames") ? std::atoi(video->at("nb_read_frames").c_str()) : -1;
}

}  // namespace

TEST_F(TranscodeTest, CopyCarriesEveryPacketIntoAnotherContainer) {
  struct TCase {
    std::function<std::string()> Source;
    const char *Output;
    const char *Codecs;
    int Frames;
  };
  const TCase cases[] = {
      {H264AacMkv, "h264.mp4", "h264,aac", 50},
      {Mpeg4Mp3Avi, "mpeg4.mkv", "mpeg4,mp3", 50},
      {Mpeg2Mp2Ts, "mpeg2.mkv", "mpeg2video,mp2", 50},
      {MjpegPcmMov, "mjpeg.avi", "mjpeg,pcm_s16le", 50},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Output);
    Restart();
    Input(c.Source());
    const std::string output = Output(c.Output, CopyBoth);
    ASSERT_EQ(Run(), "");
    EXPECT_TRUE(Engine->Finished);
    const TProbeResult probe = Probe(output);
    ASSERT_TRUE(probe.Ok);
    EXPECT_EQ(Codecs(probe), c.Codecs);
    EXPECT_EQ(VideoFrames(output), c.Frames);
    EXPECT_NEAR(Seconds(probe.Format), 2.0, 0.1);
    EXPECT_TRUE(EngineLogContains("Stream mapping:"));
    EXPECT_TRUE(EngineLogContains("  Stream #0.0 -> #0.0"));
    EXPECT_TRUE(EngineLogContains("  Stream #0.1 -> #0.1"));
  }
}

TEST_F(TranscodeTest, CopyStartsAtAKeyFrameUnlessInitialNonKeyFramesAreWanted) {
  // Key frames at 0, 1, 2 and 3 s; the output starts at 1.5 s, in the middle of a group.
  struct TCase {
    const char *CopyInitial;
    int Frames;
    bool FirstIsKey;
  };
  for (const TCase &c : {TCase{"0", 20, true}, TCase{"1", 25, false}}) {
    SCOPED_TRACE(c.CopyInitial);
    Restart();
    Input(KeyEverySecondMkv());
    const std::string output = Output("gated.mkv", {{"vcodec", "copy"}, {"an", "1"}});
    Apply({{"ss", "1.5"}, {"copyinkf", c.CopyInitial}});
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(VideoFrames(output), c.Frames);
    bool key = false;
    EXPECT_FALSE(FirstVideoPacket(output, key).empty());
    EXPECT_EQ(key, c.FirstIsKey);
  }
}

TEST_F(TranscodeTest, CopyEndsAtTheRecordingTimeFromTheInputStartTime) {
  Input(KeyEverySecondMkv(), {{"ss", "1"}});
  const std::string output = Output("limited.mkv", {{"vcodec", "copy"}, {"acodec", "copy"}, {"t", "2"}});
  ASSERT_EQ(Run(), "");
  const TProbeResult probe = Probe(output);
  ASSERT_TRUE(probe.Ok);
  EXPECT_NEAR(Seconds(probe.Format), 2.0, 0.15);
  EXPECT_NEAR(VideoFrames(output), 20, 1);
  bool key = false;
  FirstVideoPacket(output, key);
  EXPECT_TRUE(key);
}

TEST_F(TranscodeTest, BitstreamFiltersRewriteCopiedPacketsAndAFailingFilterIsReported) {
  // AVI takes H.264 only with start codes: the filter converts the packets, and without one the
  // engine adds it itself.
  static const std::vector<uint8_t> startCode = {0, 0, 0, 1};
  for (const bool filter : {false, true}) {
    SCOPED_TRACE(filter);
    Restart();
    Input(H264AacMkv());
    if (filter) Apply({{"vbsf", "h264_mp4toannexb"}});
    const std::string output = Output("filtered.avi", {{"vcodec", "copy"}, {"an", "1"}});
    ASSERT_EQ(Run(), "");
    bool key = false;
    const std::vector<uint8_t> data = FirstVideoPacket(output, key);
    ASSERT_GE(data.size(), 4u);
    EXPECT_TRUE(std::equal(startCode.begin(), startCode.end(), data.begin()));
    EXPECT_EQ(VideoFrames(output), 50);
  }

  // A filter that cannot take the stream: raised with "xerror", else logged, and silent without a
  // log handler; the packets go on unfiltered.
  const std::string failure = "h264_mp4toannexb failed for stream 0, codec copy";
  struct TFailureCase {
    bool ExitOnError;
    bool LogHandler;
  };
  for (const TFailureCase &c : {TFailureCase{true, true}, TFailureCase{false, true}, TFailureCase{false, false}}) {
    SCOPED_TRACE(testing::Message() << c.ExitOnError << c.LogHandler);
    Restart();
    if (!c.LogHandler) Engine->OnLogProc = nullptr;
    Input(Mpeg4Mp3Avi());
    Apply({{"vbsf", "h264_mp4toannexb"}});
    if (c.ExitOnError) Apply({{"xerror", "1"}});
    const std::string output = Output("failing.avi", {{"vcodec", "copy"}, {"an", "1"}});
    const std::string message = Run();
    if (c.ExitOnError) {
      EXPECT_EQ(message.rfind(failure, 0), 0u) << message;
      continue;
    }
    EXPECT_EQ(message, "");
    EXPECT_EQ(VideoFrames(output), 50);
    bool logged = false;
    for (const auto &[level, text] : EngineLog)
      if (text.rfind(failure, 0) == 0) logged = level == 0;
    EXPECT_EQ(logged, c.LogHandler);
  }
}

TEST_F(TranscodeTest, AStopRequestEndsTheRunWithAPlayableFile) {
  Input(KeyEverySecondMkv());
  const std::string output = Output("stopped.mkv", CopyBoth);
  Engine->ProgressInterval = 0;
  int reports = 0;
  Engine->OnProgressProc = [&](TCustomFFmpeg *engine, int frameNumber, int, int, float, float, int64_t, int) {
    ++reports;
    if (frameNumber >= 5) engine->StopRequested = true;
  };
  ASSERT_EQ(Run(), "");
  EXPECT_FALSE(Engine->Finished);
  const int frames = VideoFrames(output);
  EXPECT_GE(frames, 5);
  EXPECT_LT(frames, 40);
  EXPECT_TRUE(Probe(output).Ok);
}

TEST_F(TranscodeTest, APausedRunWaitsAtTheGateAndAStopOpensIt) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    Restart();
    Input(KeyEverySecondMkv());
    const std::string output = Output("paused.mkv", CopyBoth);
    std::atomic<int> reports{0};
    std::atomic<bool> paused{false};
    Engine->ProgressInterval = 0;
    Engine->OnProgressProc = [&](TCustomFFmpeg *engine, int frameNumber, int, int, float, float, int64_t, int) {
      ++reports;
      if (frameNumber >= 5 && !paused) {
        engine->PauseGate.Close();
        paused = true;
      }
    };
    std::string message = "not run";
    std::thread worker([&] { message = Run(); });
    while (!paused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A report under way when the gate closed may still land; after that none comes while it is
    // closed, which a quarter of a second (several pictures' worth) would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int reportsWhenPaused = reports;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(reports, reportsWhenPaused);
    if (stop) Engine->StopRequested = true;
    Engine->PauseGate.Open();
    worker.join();
    EXPECT_EQ(message, "");
    EXPECT_EQ(Engine->Finished, !stop);
    ASSERT_TRUE(Probe(output).Ok);
    const int frames = VideoFrames(output);
    if (stop) {
      EXPECT_GE(frames, 5);
      EXPECT_LT(frames, 40);
    } else {
      EXPECT_EQ(frames, 40);
    }
  }
}

TEST_F(TranscodeTest, ATruncatedInputIsCopiedAsFarAsItGoes) {
  const std::string source = H264AacMkv();
  const std::string truncated = Folder.File("truncated.mkv");
  {
    std::ifstream in(source, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(truncated, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() * 6 / 10));
  }
  Input(truncated);
  const std::string output = Output("rest.mp4", CopyBoth);
  ASSERT_EQ(Run(), "");
  const TProbeResult probe = Probe(output);
  ASSERT_TRUE(probe.Ok);
  const int frames = VideoFrames(output);
  EXPECT_GT(frames, 10);
  EXPECT_LT(frames, 50);
}

// Matroska stores no decoding times for the first packets of a stream with B-frames; the copy makes
// them up without running ahead of the real ones, into every common container, also from a start
// time (the copy starts at the key frame before it, picture and sound together, and still ends where
// the length says).
TEST_F(TranscodeTest, BFramesFromMatroskaCopyIntoEveryContainer) {
  const std::string source = FlashBeepClip("mkv", 4);
  struct TCase {
    const char *File;
    TOptionList Trim;
    int Pictures;
  };
  const TCase cases[] = {
      {"copy.mkv", {}, 100},
      {"copy.mp4", {}, 100},
      {"copy.avi", {}, 100},
      {"copy.ts", {}, 100},
      // The only key frame is at 0: 2 s before the start, 1 s after it.
      {"trim.mkv", {{"t", "1"}}, 75},
      {"trim.mp4", {{"t", "1"}}, 75},
      {"trim.avi", {{"t", "1"}}, 75},
      {"trim.ts", {{"t", "1"}}, 75},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.File);
    Restart();
    Input(source, c.Trim.empty() ? TOptionList{} : TOptionList{{"ss", "2"}});
    TOptionList options = CopyBoth;
    options.insert(options.end(), c.Trim.begin(), c.Trim.end());
    const std::string output = Output(c.File, options);
    ASSERT_EQ(Run(), "");
    const TMediaEvents events = FindMediaEvents(output);
    ASSERT_TRUE(events.Ok) << events.Error;
    // Packets are whole pictures: the last one may come a reordering delay past the length.
    EXPECT_NEAR(events.Pictures, c.Pictures, 3);
    EXPECT_NEAR(events.SoundLength(), c.Pictures / 25.0, 0.05);
    // AVI keeps no presentation times: its pictures show a B-frame delay late in any program.
    if (std::string(c.File).find(".avi") == std::string::npos) {
      EXPECT_LE(WorstFlashBeepDistance(events), 0.045);
      EXPECT_NEAR(events.FirstPicture, events.FirstSample, 0.045);
    }
  }
}
