// Whole encoding runs: limits, two passes, time-stamp jumps, several inputs, damaged inputs and
// stopping while the encoders hold pictures.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "TranscodeTestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// Gives -1 when the file has no video stream or the probe holds no nb_read_frames. An exact
// comparison then fails, but -1 also satisfies an upper bound such as EXPECT_LT, so a test with
// only such a bound has to check for the stream by other means first.
int VideoFrames(const std::string &path) {
  const TProbeResult probe = Probe(path, true);
  const auto *video = probe.Stream("video");
  return video && video->count("nb_read_frames") ? std::atoi(video->at("nb_read_frames").c_str()) : -1;
}

std::vector<char> ReadAll(const std::string &path) {
  // Binary mode matters: text mode would translate line ends on Windows and change the media data.
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string &path, const std::vector<char> &bytes) {
  // The stream is a local, so it is flushed and closed on return and the whole file is on disk
  // before the engine opens it.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST_F(TranscodeTest, EncodingStopsAtTheRecordingTimeOrTheFrameLimit) {
  struct TCase {
    const char *Name;
    TOptionList InputOptions;
    TOptionList Limit;
    int Frames;
  };
  const TCase cases[] = {
      {"time", {}, {{"t", "1"}}, 25},
      // Many decoder threads give each picture several packets late: the sound reaches the time well
      // before the pictures do, and the file is read on for them.
      {"time, pictures decoded late", {{"threads", "8"}}, {{"t", "1"}}, 25},
      {"frames", {}, {{"vframes", "10"}}, 10},
  };
  // Every limit has to hold both with the pipeline and on a single thread, where packets are read,
  // decoded and encoded in a different rhythm.
  for (const bool pipelined : {true, false}) {
    for (const TCase &c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (pipelined ? "" : ", one thread"));
      Restart();
      Engine->Pipelined = pipelined;
      Input(H264AacMkv(), c.InputOptions);
      TOptionList options = {{"vcodec", "libx264"}, {"acodec", "aac"}};
      // The limit belongs to the output's options, while InputOptions such as the thread count go
      // to the input. The source runs 2 s with 50 pictures, so both kinds of limit cut in well
      // before its end.
      options.insert(options.end(), c.Limit.begin(), c.Limit.end());
      const std::string output = Output("limited.mp4", options);
      ASSERT_EQ(Run(), "");
      EXPECT_TRUE(Engine->Finished);
      // The encoder's delayed pictures are drained: every picture passed to it is in the file.
      EXPECT_NEAR(VideoFrames(output), c.Frames, c.Frames == 10 ? 0 : 1);
      // The sound ends with the pictures, its last samples at their own time.
      if (c.Frames == 25) {
        // Only the time cases expect 25 pictures, which at 25 per second make 1.0 s.
        EXPECT_NEAR(Seconds(Probe(output).Format), 1.0, 0.05);
      }
    }
  }
}

TEST_F(TranscodeTest, TheFirstPassWritesTheLogThatTheSecondPassReads) {
  for (const char *encoder : {"mpeg4", "libx264"}) {
    SCOPED_TRACE(encoder);
    // Each encoder gets its own prefix, so the libx264 run cannot pick up statistics left by
    // mpeg4. The engine adds the stream's index and the extension: "mpeg4pass" becomes
    // "mpeg4pass-0.log".
    const std::string log = Folder.File(std::string(encoder) + "pass");
    const std::string logFile = log + "-0.log";
    // The order matters: pass 2 reads what pass 1 left in the folder, and the log has to outlive
    // the Restart between them.
    for (const char *pass : {"1", "2"}) {
      Restart();
      Input(H264AacMkv());
      const std::string output =
          Output(std::string("pass") + pass + ".avi",
                 {{"vcodec", encoder}, {"b", "200k"}, {"an", "1"}, {"pass", pass}, {"passlogfile", log}});
      ASSERT_EQ(Run(), "") << "pass " << pass;
      ASSERT_TRUE(std::filesystem::exists(logFile));
      // Existence alone would also be true of a log that was opened but never filled, so the size
      // is checked too.
      EXPECT_GT(std::filesystem::file_size(logFile), 100u);
      EXPECT_EQ(VideoFrames(output), 50);
    }
  }
}

TEST_F(TranscodeTest, ATimestampJumpIsSmoothedUnlessTimestampsAreCopied) {
  // Two one-second transport streams, the second one stamped 20 s later, one after the other.
  const std::string first = Fixture("xc_jump_a.ts",
                                    "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                                    "-c:v mpeg2video -c:a mp2 -ar 48000");
  const std::string second = Fixture("xc_jump_b.ts",
                                     "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                                     "-c:v mpeg2video -c:a mp2 -ar 48000 -output_ts_offset 20");
  std::vector<char> bytes = ReadAll(first);
  const std::vector<char> rest = ReadAll(second);
  // Transport streams are made of self-contained packets without a file-wide header, so appending
  // one file's bytes to the other's gives a readable stream.
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  const std::string jumping = Folder.File("jump.ts");
  WriteAll(jumping, bytes);

  for (const bool copyTs : {false, true}) {
    SCOPED_TRACE(copyTs);
    Restart();
    Engine->SetVerbose(3);
    if (copyTs) Apply({{"copyts", ""}});
    Input(jumping);
    const std::string output = Output("smooth.mkv", {{"vcodec", "copy"}, {"acodec", "copy"}});
    ASSERT_EQ(Run(), "");
    // The last matching line decides: the flag ends true only if that line was logged at level 1.
    bool logged = false;
    for (const auto &[level, text] : EngineLog)
      if (text.rfind("timestamp discontinuity ", 0) == 0) logged = level == 1;
    EXPECT_EQ(logged, !copyTs);
    // Smoothed, the two one-second parts follow each other and make about 2 s. With the time
    // stamps copied, the gap of almost 20 s stays in the output, so its length lies far above 15
    // s.
    const double seconds = Seconds(Probe(output).Format);
    if (copyTs)
      EXPECT_GT(seconds, 15.0);
    else
      EXPECT_NEAR(seconds, 2.0, 0.2);
  }
}

TEST_F(TranscodeTest, TwoInputsFeedOneOutputAndShortestEndsWithTheFirstInput) {
  for (const bool shortest : {false, true}) {
    SCOPED_TRACE(shortest);
    Restart();
    Input(H264AacMkv());  // 2 s
    Input(PcmWav());      // 1 s
    // The order of the maps is the order of the output streams: the first input's video becomes
    // #0.0 and the WAV's sound #0.1.
    Apply({{"map", "0:0"}, {"map", "1:0"}});
    if (shortest) Apply({{"shortest", ""}});
    const std::string output = Output("joined.mkv", {{"vcodec", "mpeg4"}, {"acodec", "mp2"}});
    ASSERT_EQ(Run(), "");
    EXPECT_TRUE(EngineLogContains("  Stream #1.0 -> #0.1"));
    const TProbeResult probe = Probe(output);
    ASSERT_TRUE(probe.Ok);
    EXPECT_EQ(Codecs(probe), "mpeg4,mp2");
    EXPECT_EQ(probe.Stream("audio")->at("sample_rate"), "48000");
    // The sound ends after 1 s, about 25 pictures in. The bound of 40 leaves room for pictures
    // already under way at that moment, yet stays clear of the full 50.
    if (shortest)
      EXPECT_LT(VideoFrames(output), 40);
    else
      EXPECT_EQ(VideoFrames(output), 50);
  }
}

TEST_F(TranscodeTest, DamagedInputsAreConvertedAsFarAsTheyCanBeDecoded) {
  const std::vector<char> source = ReadAll(Mpeg2Mp2Ts());
  struct TCase {
    const char *Name;
    std::vector<char> Bytes;
  };
  // Overwrites the bytes from 40% to 50% of the file and leaves the start intact, so the streams
  // can still be recognised. The values are computed from the index, which damages every run in
  // the same way: index 1 gives 7919 & 0xFF, that is 0xEF.
  std::vector<char> garbage = source;
  for (size_t i = garbage.size() * 4 / 10; i < garbage.size() * 5 / 10; ++i)
    garbage[i] = static_cast<char>((i * 7919) & 0xFF);
  // Keeps the first 60% of the bytes, roughly 30 of 50 pictures, and may cut through the middle of
  // a packet.
  const std::vector<char> truncated(source.begin(), source.begin() + static_cast<ptrdiff_t>(source.size() * 6 / 10));
  for (const TCase &c : {TCase{"garbage.ts", garbage}, TCase{"truncated.ts", truncated}}) {
    SCOPED_TRACE(c.Name);
    Restart();
    const std::string input = Folder.File(c.Name);
    WriteAll(input, c.Bytes);
    Input(input);
    const std::string output = Output(std::string(c.Name) + ".mp4", {{"vcodec", "mpeg4"}, {"acodec", "aac"}});
    ASSERT_EQ(Run(), "");
    EXPECT_TRUE(Engine->Finished);
    // The lower bound shows that the run did not give up at the damage; the upper one allows two
    // pictures more than the 50 of an undamaged source.
    const int frames = VideoFrames(output);
    EXPECT_GT(frames, 20);
    EXPECT_LE(frames, 52);
    int width = 0;
    int height = 0;
    // 0.5 s is a quarter of the way in, ahead of the damage in either file, so a picture must
    // decode there.
    EXPECT_FALSE(DecodeFrameBgr(output, 0.5, width, height).empty());
    EXPECT_EQ(width, 320);
  }
}

TEST_F(TranscodeTest, AStopWhileEncodingDrainsTheEncodersIntoAPlayableFile) {
  Input(H264AacMkv());
  const std::string output = Output("stopped.mp4", {{"vcodec", "libx264"}, {"acodec", "aac"}});
  // The test needs a report soon after the tenth picture, while much of the 50-picture input is
  // still to come.
  Engine->ProgressInterval = 0;
  int stoppedAt = 0;
  Engine->OnProgressProc = [&](TCustomFFmpeg *engine, int frameNumber, int, int, float, float, int64_t, int) {
    // Checking StopRequested keeps stoppedAt at the count of the report that asked for the stop; a
    // later report could otherwise overwrite it.
    if (frameNumber >= 10 && !engine->StopRequested) {
      stoppedAt = frameNumber;
      engine->StopRequested = true;
    }
  };
  ASSERT_EQ(Run(), "");
  // Run gives an empty message for a stopped run as well as for a complete one; Finished is what
  // tells them apart.
  EXPECT_FALSE(Engine->Finished);
  // libx264 holds pictures back; all the ones it was given reach the file.
  EXPECT_EQ(VideoFrames(output), stoppedAt);
  int width = 0;
  int height = 0;
  EXPECT_FALSE(DecodeFrameBgr(output, 0.1, width, height).empty());
}

// A run whose stopped output nobody wants (the window removes it) lets go of it at once: nothing
// is drained or finished, and not even a hidden partial file stays once the files are released.
TEST_F(TranscodeTest, AStopOfARunThatKeepsNoStoppedOutputLeavesNoFile) {
  Input(H264AacMkv());
  const std::string output = Output("abandoned.mp4", {{"vcodec", "libx264"}, {"acodec", "aac"}});
  Engine->KeepStoppedOutput = false;
  Engine->ProgressInterval = 0;
  Engine->OnProgressProc = [&](TCustomFFmpeg *engine, int frameNumber, int, int, float, float, int64_t, int) {
    if (frameNumber >= 10) engine->StopRequested = true;
  };
  ASSERT_EQ(Run(), "");
  EXPECT_FALSE(Engine->Finished);
  // Has to come before the folder is searched, because the partial file may stay until the files
  // are released.
  Engine->ReleaseFiles();
  EXPECT_FALSE(std::filesystem::exists(output));
  // The partial file lies beside the output under a name that starts with a dot and goes on after
  // the extension, so the folder is searched for that part of the name.
  for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(output).parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".abandoned.mp4."), std::string::npos) << entry.path();
}

TEST_F(TranscodeTest, TextSubtitlesAreEncodedWithTheirTimes) {
  // mov_text builds its header from the decoder's style header, so its decoder opens first.
  for (const auto &[name, codec] : {std::pair{"subtitles.mkv", "ass"}, std::pair{"subtitles.mp4", "mov_text"}}) {
    SCOPED_TRACE(codec);
    Restart();
    Input(WithSubtitlesMkv());
    // Without video the subtitles are the only output stream, so the packet list and the codec
    // list below hold nothing else.
    const std::string output = Output(name, {{"vn", "1"}, {"scodec", codec}});
    ASSERT_EQ(Run(), "");
    std::string packets;
    ASSERT_EQ(RunCommand("ffprobe -v error -show_entries packet=pts_time,duration_time -of csv " + ShellQuote(output),
                         &packets),
              0);
    EXPECT_EQ(packets, "packet,0.000000,0.400000\n");
    EXPECT_EQ(Codecs(Probe(output)), codec);
  }
}

TEST_F(TranscodeTest, ATrimDropsSubtitlesGoneBeforeItsStartAndShortensTheOneOnScreen) {
  const std::string srt = Folder.File("three.srt");
  {
    // The inner block closes the file before ffmpeg is given its path; text still in the buffer
    // would be missing from the fixture.
    std::ofstream out(srt);
    out << "1\n00:00:00,000 --> 00:00:00,400\nbefore\n\n"
           "2\n00:00:00,800 --> 00:00:01,600\non screen at the start\n\n"
           "3\n00:00:01,500 --> 00:00:01,900\nafter\n\n";
  }
  // A key-frame distance of 100 is more than the 50 pictures of the clip, so no second key frame
  // falls due.
  const std::string source =
      Fixture("eng_three_subtitles_key0.mkv", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -i " +
                                                  ShellQuote(srt) + " -map 0:v -map 1:s -c:v mpeg4 -g 100 -c:s subrip");
  // The seek lands on the only key frame, at 0, before every subtitle.
  Input(source, {{"ss", "1"}});
  const std::string output = Output("trimmed.mkv", {{"vn", "1"}, {"scodec", "ass"}});
  ASSERT_EQ(Run(), "");
  std::string packets;
  ASSERT_EQ(RunCommand("ffprobe -v error -show_entries packet=pts_time,duration_time -of csv " + ShellQuote(output),
                       &packets),
            0);
  // Times count from the start at 1 s. The first subtitle ended at 0.4 s and is gone. The second,
  // 0.8 to 1.6 s, is cut to begin at 0 and lasts 1.6 - 1.0 = 0.6 s. The third moves from 1.5 to
  // 0.5 s and keeps its 0.4 s, although it overlaps the second.
  EXPECT_EQ(packets, "packet,0.000000,0.600000\npacket,0.500000,0.400000\n");
}
