/*
 * Records the probe's log messages in memory and makes the media files the probe tests share.
 * TLogCapture installs a libavutil log callback when constructed and puts the default one back
 * when destroyed; in between, messages gather in one list that its query methods read. The list
 * belongs to the file, not the object, because the callback is a plain C function, so two captures
 * alive at once would disturb each other.
 */
#include "probe/ProbeTestSupport.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "support/TestSupport.h"

namespace marvo::test {

namespace {

// Guards Captured, as the libraries may log from their own threads.
std::mutex CaptureLock;
std::vector<std::pair<int, std::string>> Captured;
int PreviousLevel = AV_LOG_INFO;

// Messages with a context come from library components and are skipped. Longer texts are cut to
// 1023 characters, so an exact comparison with one would fail.
void CaptureCallback(void *context, int level, const char *format, va_list args) {
  if (context) return;
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  std::lock_guard<std::mutex> lock(CaptureLock);
  Captured.emplace_back(level, std::string(text));
}

}  // namespace

// The list outlives each capture, so it is emptied first; otherwise an earlier test's message
// could satisfy Has. The old level must be read before it is replaced.
TLogCapture::TLogCapture() {
  Clear();
  PreviousLevel = av_log_get_level();
  av_log_set_level(AV_LOG_DEBUG);
  av_log_set_callback(CaptureCallback);
}

TLogCapture::~TLogCapture() {
  av_log_set_callback(av_log_default_callback);
  av_log_set_level(PreviousLevel);
}

// Level and whole text must both match, including the trailing newline of the message.
bool TLogCapture::Has(int level, const std::string &text) const {
  std::lock_guard<std::mutex> lock(CaptureLock);
  for (const auto &line : Captured)
    if (line.first == level && line.second == text) return true;
  return false;
}

bool TLogCapture::HasText(const std::string &text) const {
  std::lock_guard<std::mutex> lock(CaptureLock);
  for (const auto &line : Captured)
    if (line.second == text) return true;
  return false;
}

// Returns a copy made under the lock, so the caller can walk it while logging goes on.
std::vector<std::pair<int, std::string>> TLogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(CaptureLock);
  return Captured;
}

void TLogCapture::Clear() {
  std::lock_guard<std::mutex> lock(CaptureLock);
  Captured.clear();
}

// A key frame every 10 pictures at 25 fps means one every 0.4 s, which seek tests rely on. The
// backslash keeps the title one shell argument.
std::string VideoAudioMp4() {
  return Fixture("probe_h264_aac.mp4",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 "
                 "-f lavfi -i sine=frequency=440:duration=2:sample_rate=44100 "
                 "-c:v libx264 -pix_fmt yuv420p -g 10 -c:a aac -ac 2 -b:a 96k "
                 "-metadata title=Probe\\ Title -metadata artist=Someone -metadata album=Albums "
                 "-metadata date=2009 -metadata track=3/12 -metadata genre=Rock -metadata comment=Hi "
                 "-metadata copyright=Marvo -metadata creation_time=2021-03-04T05:06:07Z "
                 "-metadata:s:a:0 language=eng");
}

std::string AudioOnlyMp3() {
  return Fixture("probe_audio.mp3",
                 "-f lavfi -i sine=frequency=440:duration=1.5:sample_rate=22050 -ac 1 -c:a libmp3lame");
}

std::string StillJpeg() {
  return Fixture("probe_still.jpg", "-f lavfi -i testsrc2=size=64x48 -frames:v 1");
}

// The st numbers count output streams in -map order. The fifth, st 4, is named by no program on
// purpose.
std::string TwoProgramTs() {
  return Fixture("probe_programs.ts",
                 "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -f lavfi -i sine=frequency=440:duration=1 "
                 "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f lavfi -i sine=frequency=880:duration=1 "
                 "-f lavfi -i sine=frequency=220:duration=1 "
                 "-map 0:v -map 1:a -map 2:v -map 3:a -map 4:a -c:v mpeg2video -c:a mp2 "
                 "-program title=First:program_num=1:st=0:st=1 -program program_num=2:st=2:st=3 "
                 "-metadata:s:1 language=eng");
}

std::string MpegTwoSeconds() {
  return Fixture("probe_mpeg4.avi", "-f lavfi -i testsrc2=size=176x144:rate=25:duration=2 -c:v mpeg4 -g 10 -q:v 3");
}

}  // namespace marvo::test
