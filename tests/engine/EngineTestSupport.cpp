/*
 * Keeps one process-wide list of media library log lines, builds an engine for each test, and
 * makes small media files on demand. A global test environment loads the libraries before the
 * first test and then routes their log into the list, which a mutex guards. Each fixture function
 * hands a file name and ffmpeg arguments to a shared helper. WriteOneFrameEach drives an already
 * configured engine's outputs through encoder, muxer and close, reporting failure as text instead
 * of throwing.
 */
#include "EngineTestSupport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

#include "medialib/LibraryLoader.h"

namespace marvo::test {

namespace {

std::mutex LogLock;
std::vector<std::string> LogLines;

// Replacing the default callback also replaces its level check, so the filter is repeated here.
// The lock is needed because codec threads may log at the same time as the test thread.
void CaptureLibraryLog(void *, int level, const char *format, va_list args) {
  if (level > av_log_get_level()) return;
  char line[2048];
  const int length = vsnprintf(line, sizeof line, format, args);
  // vsnprintf returns the length the full text would have had, or a negative value on error. A
  // 5000-character message is therefore cut to 2047 characters, and a failed format becomes an
  // empty line.
  std::string text(line, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof line) - 1)));
  std::lock_guard<std::mutex> lock(LogLock);
  LogLines.push_back(std::move(text));
}

// Loads the engine's libraries once and keeps the libraries' log out of the test output.
class TEngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A failed assertion returns from SetUp, so the callback is set only once the libraries are
    // loaded.
    ASSERT_TRUE(LoadLibraries(EngineLibrarySet)) << LastLoadError();
    av_log_set_callback(CaptureLibraryLog);
  }
  void TearDown() override { av_log_set_callback(av_log_default_callback); }
};

// Registration happens during static initialisation, before the tests run. GoogleTest owns the
// object and deletes it.
[[maybe_unused]] ::testing::Environment *const Environment =
    ::testing::AddGlobalTestEnvironment(new TEngineEnvironment);

}  // namespace

std::vector<std::string> LibraryLogLines() {
  std::lock_guard<std::mutex> lock(LogLock);
  // Returns a copy, so callers can search it without holding the lock while other threads append.
  return LogLines;
}

void ClearLibraryLog() {
  std::lock_guard<std::mutex> lock(LogLock);
  LogLines.clear();
}

void InstallLibraryLogCapture() {
  av_log_set_callback(CaptureLibraryLog);
}

bool LibraryLogContains(const std::string &text) {
  for (const std::string &line : LibraryLogLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void EngineTest::SetUp() {
  Engine = std::make_unique<TCustomFFmpeg>();
  Engine->PrepareTask();
  Engine->SetVerbose(1);
  Engine->OnLogProc = [this](TCustomFFmpeg *, int level, const std::string &text) {
    EngineLog.emplace_back(level, text);
  };
  // Comes last, so lines logged while the engine was made and prepared don't count towards the
  // test.
  ClearLibraryLog();
}

void EngineTest::TearDown() {
  // The log handler captures this fixture and writes to EngineLog, a member destroyed before
  // Engine. Releasing the engine here keeps the list alive for anything logged on the way down.
  Engine.reset();
}

void EngineTest::Apply(std::initializer_list<std::pair<std::string, std::string>> options) {
  for (const auto &[name, value] : options) Engine->DispatchOption(name, value);
}

bool EngineTest::EngineLogContains(const std::string &text) const {
  return EngineLogCount(text) > 0;
}

// Matches the whole text, unlike LibraryLogContains, which accepts a part of a line.
int EngineTest::EngineLogCount(const std::string &text) const {
  int count = 0;
  for (const auto &line : EngineLog)
    if (line.second == text) ++count;
  return count;
}

std::string H264AacMkv() {
  return Fixture("eng_h264_aac_bframes.mkv",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                 "-c:v libx264 -pix_fmt yuv420p -threads 2 -c:a aac -ac 2 -ar 44100");
}

std::string AudioOnlyM4a() {
  return Fixture("eng_audio.m4a", "-f lavfi -i sine=frequency=440:duration=1 -c:a aac -ar 44100 -ac 1");
}

std::string PcmWav() {
  return Fixture("eng_pcm.wav", "-f lavfi -i sine=frequency=440:duration=1 -c:a pcm_s16le -ar 48000 -ac 2");
}

std::string Sar16by15Mkv() {
  // 720x576 with 16:15 pixels displays as 4:3: 720 * 16 / 15 = 768, and 768 / 576 = 4 / 3.
  return Fixture("eng_sar16_15.mkv",
                 "-f lavfi -i testsrc2=size=720x576:rate=25:duration=0.2 -vf setsar=16/15 -c:v mpeg4 -q:v 20");
}

std::string Ntsc2997Mkv() {
  return Fixture("eng_ntsc.mkv", "-f lavfi -i testsrc2=size=160x120:rate=30000/1001:duration=0.5 -c:v mpeg4");
}

std::string Fps15Mkv() {
  return Fixture("eng_fps15.mkv", "-f lavfi -i testsrc2=size=160x120:rate=15:duration=0.5 -c:v mpeg4");
}

std::string StartsAt1sMkv() {
  return Fixture("eng_start1s.mkv",
                 "-f lavfi -i testsrc2=size=160x120:rate=10:duration=7 -c:v mpeg4 -g 10 -output_ts_offset 1");
}

std::string TwoProgramsTs() {
  // The st= numbers are output stream indexes, so they depend on the order of the two -map
  // options.
  return Fixture("eng_programs.ts",
                 "-f lavfi -i testsrc2=size=160x120:rate=25:duration=0.5 -f lavfi -i sine=duration=0.5 "
                 "-map 0:v -map 1:a -c:v mpeg2video -c:a mp2 "
                 "-program program_num=1:st=0 -program program_num=2:st=1");
}

std::string WithSubtitlesMkv() {
  const std::string srt = FixtureText("eng_subtitles.srt", "1\n00:00:00,000 --> 00:00:00,400\nHello\n\n");
  return Fixture("eng_subtitles.mkv", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=0.5 -i " + ShellQuote(srt) +
                                          " -map 0:v -map 1:s -c:v mpeg4 -c:s subrip");
}

namespace {

// One black picture or one frame of silence in the encoder's own format.
TFramePtr BlankFrame(const AVCodecContext *c) {
  TFramePtr frame = MakeFrame();
  if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
  } else {
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    // A frame_size of 0 means the encoder takes any number of samples, as PCM does; 1024 is then
    // used. The value is known only after the encoder is opened.
    frame->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
  }
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
    ptrdiff_t lines[4];
    for (int i = 0; i < 4; ++i) lines[i] = frame->linesize[i];
    av_image_fill_black(frame->data, lines, c->pix_fmt, AVCOL_RANGE_MPEG, c->width, c->height);
  } else {
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels, c->sample_fmt);
  }
  frame->pts = 0;
  return frame;
}

}  // namespace

std::string WriteOneFrameEach(TCustomFFmpeg &engine) {
  for (TOutputFile &file : engine.OutputFiles) {
    for (TOutputStream &output : file.Streams) {
      if (output.StreamCopy) continue;
      if (!output.Encoder) return "no encoder";
      AVCodecContext *c = output.Codec.get();
      // All encoders of a file are opened before its header, since the muxer needs every stream's
      // parameters by then.
      if (avcodec_open2(c, output.Encoder, nullptr) < 0) return std::string("cannot open ") + output.Encoder->name;
      avcodec_parameters_from_context(output.Stream->codecpar, c);
      output.Stream->time_base = c->time_base;
    }
    if (avformat_write_header(file.Context.get(), nullptr) < 0) return "cannot write header of " + file.FileName;
    for (TOutputStream &output : file.Streams) {
      AVCodecContext *c = output.Codec.get();
      if (output.StreamCopy || c->codec_type == AVMEDIA_TYPE_SUBTITLE) continue;
      TFramePtr frame = BlankFrame(c);
      // The null frame starts draining, so an encoder that holds pictures back for reordering
      // still gives up its packet.
      if (!frame || avcodec_send_frame(c, frame.get()) < 0 || avcodec_send_frame(c, nullptr) < 0)
        return std::string("cannot encode with ") + output.Encoder->name;
      TPacketPtr packet = MakePacket();
      while (avcodec_receive_packet(c, packet.get()) == 0) {
        packet->stream_index = output.Stream->index;
        // Writing the header may have changed the stream's time base. With 1/25 in the encoder and
        // 1/1000 in the stream, a duration of 1 becomes 40.
        av_packet_rescale_ts(packet.get(), c->time_base, output.Stream->time_base);
        if (av_interleaved_write_frame(file.Context.get(), packet.get()) < 0) return "cannot write " + file.FileName;
      }
    }
    av_write_trailer(file.Context.get());
    try {
      engine.FinishOutputFile(file);
    } catch (const std::exception &e) {
      return e.what();
    }
  }
  // Reached only when every file was finished; an earlier error return leaves the list as it is.
  engine.OutputFiles.clear();
  return "";
}

}  // namespace marvo::test
