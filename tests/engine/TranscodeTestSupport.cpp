/*
 * Drives the engine step by step for the transcode tests. Options are dispatched one at a time and
 * stay with the engine, then Input or Output opens a file, and Run converts and cleans up. The
 * fixture functions at the end give the ffmpeg arguments of further clips and return their paths.
 */
#include "TranscodeTestSupport.h"

#include <cstdlib>

namespace marvo::test {

void TranscodeTest::Input(const std::string &path, const TOptionList &options) {
  for (const auto &[name, value] : options) Engine->DispatchOption(name, value);
  // ASSERT leaves only this function; the calling test is marked as failed but goes on.
  ASSERT_TRUE(Engine->OpenInputFile(path)) << Engine->LastError;
}

std::string TranscodeTest::Output(const std::string &name, const TOptionList &options) {
  for (const auto &[option, value] : options) Engine->DispatchOption(option, value);
  const std::string path = Folder.File(name);
  // EXPECT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(Engine->OpenOutputFile(path)) << Engine->LastError;
  return path;
}

// Only the engine's own exception becomes a message; another kind passes through to the test
// framework. The clean-up runs after success and failure alike, with the codecs closed before the
// files are released.
std::string TranscodeTest::Run() {
  std::string message;
  try {
    Engine->Transcode();
  } catch (const FFmpegException &e) {
    message = e.what();
  }
  Engine->CloseOpenedEncoders();
  Engine->CloseOpenedDecoders();
  Engine->ReleaseFiles();
  return message;
}

std::string TranscodeTest::Codecs(const TProbeResult &probe) {
  std::string codecs;
  for (const auto &stream : probe.Streams) {
    if (!codecs.empty()) codecs += ",";
    const auto it = stream.find("codec_name");
    // The placeholder keeps the later codecs at their positions.
    codecs += it != stream.end() ? it->second : "?";
  }
  return codecs;
}

double TranscodeTest::Seconds(const std::map<std::string, std::string> &keys, const char *key) {
  const auto it = keys.find(key);
  // A missing key gives -1, which no real length can match.
  return it != keys.end() ? std::atof(it->second.c_str()) : -1.0;
}

std::string Mpeg4Mp3Avi() {
  return Fixture("xc_mpeg4_mp3.avi",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                 "-c:v mpeg4 -q:v 5 -c:a libmp3lame -ar 44100 -ac 2");
}

std::string MjpegPcmMov() {
  return Fixture("xc_mjpeg_pcm.mov",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                 "-c:v mjpeg -q:v 5 -pix_fmt yuvj420p -c:a pcm_s16le -ar 48000 -ac 2");
}

std::string Mpeg2Mp2Ts() {
  return Fixture("xc_mpeg2_mp2.ts",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                 "-c:v mpeg2video -q:v 5 -c:a mp2 -ar 48000 -ac 2");
}

std::string Mp3Audio() {
  return Fixture("xc_audio.mp3", "-f lavfi -i sine=frequency=440:duration=2 -c:a libmp3lame -ar 44100 -ac 2");
}

std::string KeyEverySecondMkv() {
  return Fixture("xc_key1s_pcm.mkv",
                 "-f lavfi -i testsrc2=size=160x120:rate=10:duration=4 -f lavfi -i sine=duration=4 "
                 "-c:v mpeg4 -g 10 -bf 0 -c:a pcm_s16le -ar 8000 -ac 1");
}

}  // namespace marvo::test
