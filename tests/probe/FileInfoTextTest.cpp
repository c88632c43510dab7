/*
 * Checks the text that TAVProbe::GetFileInfoText builds for a loaded file, line by line. Each test
 * loads a small shared media file, splits the text with Lines and compares by index, so the order
 * and number of lines are under test as well as their words. Values that depend on the encoder,
 * such as bit rates and some start times, come from a separate Probe run on the same file instead
 * of being written down here. The fixture sets TZ before each test and puts it back afterwards,
 * because the time stamp line shows local time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "probe/AVProbe.h"
#include "probe/ProbeTestSupport.h"
#include "probe/ProbeTexts.h"
#include "support/TestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// The description is read in a fixed time zone so that the time stamp line is known.
class FileInfoText : public ProbeTest {
 protected:
  void SetUp() override {
    const char *zone = std::getenv("TZ");
    // Copied into a string because setenv may invalidate the pointer getenv returned. An unset TZ
    // is kept as nullopt, apart from an empty one, since TearDown has to unset it again rather
    // than set it.
    FSavedZone = zone ? std::optional<std::string>(zone) : std::nullopt;
    setenv("TZ", "CST-8", 1);
    // Makes the C library take over the changed TZ; not every local time function rereads it by
    // itself.
    tzset();
  }
  void TearDown() override {
    if (FSavedZone)
      setenv("TZ", FSavedZone->c_str(), 1);
    else
      unsetenv("TZ");
    // Without this, later tests in the same process could go on with UTC+8.
    tzset();
  }

 private:
  std::optional<std::string> FSavedZone;
};

// Splits at CR LF; fails when the text does not end with one.
std::vector<std::string> Lines(const std::string &text) {
  EXPECT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines;
  size_t start = 0;
  // Each step of 2 skips the CR LF just found. "a\r\nb\r\n" gives "a" and "b": the search then
  // starts at 6, the end of the text, and finds nothing, so no empty last line is added. Text
  // after the last CR LF would be dropped, which is why the ending is checked first.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

::testing::AssertionResult StartsAndEnds(const std::string &line, const std::string &head, const std::string &tail) {
  // rfind with position 0 looks for the head only at the start of the line. The size check comes
  // before the subtraction, which would wrap for a line shorter than the tail. An empty tail fits
  // every line; calls that pass "" check the head alone.
  if (line.rfind(head, 0) == 0 && line.size() >= tail.size() &&
      line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << line << "\" is not \"" << head << "...\" + \"" << tail << "\"";
}

// Takes the size from the file system, so the number does not depend on the probe. The unit limits
// of FormatFileSize have their own tests.
std::string DiskSizeText(const std::string &path) {
  return "File Size: " + probe::FormatFileSize(static_cast<int64_t>(std::filesystem::file_size(path)));
}

}  // namespace

TEST_F(FileInfoText, TaggedVideoFileLineByLine) {
  const std::string path = VideoAudioMp4();
  const TProbeResult oracle = Probe(path);
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(path));
  const std::vector<std::string> lines = Lines(probe.GetFileInfoText());
  // Fatal on a mismatch, since indexes up to 17 are read below: 16 lines about the file and one
  // for each of its two streams.
  ASSERT_EQ(lines.size(), 18u);
  // In the order the text must have. The bit rate is cut to whole thousands, not rounded: 123999
  // would show as 123 Kbps. The track tag "3/12" shows only its first number.
  const std::string fixed[] = {
      "File Name: " + path,
      "Format Name: mov,mp4,m4a,3gp,3g2,mj2",
      "Format Long Name: QuickTime / MOV",
      DiskSizeText(path),
      "StartTime: 0.000000",
      "Duration: 00:00:02.000",
      "Bit Rate: " + std::to_string(std::stoi(oracle.Format.at("bit_rate")) / 1000) + " Kbps",
      "Time Stamp: 2021-03-04 13:06:07",  // 05:06:07 UTC in UTC+8
      "Title: Probe Title",
      "Author: Someone",
      "Copyright: Marvo",
      "Comment: Hi",
      "Album: Albums",
      "Genre: Rock",
      "Year: 2009",
      "Track: #3",
  };
  for (size_t i = 0; i < std::size(fixed); ++i) EXPECT_EQ(lines[i], fixed[i]) << "line " << i;
  // The codec part is the libraries' own text; the rest is ours. The container shows stream ids.
  EXPECT_TRUE(StartsAndEnds(lines[16], "Stream #0[0x1](und), 1/12800: Video: h264 (High)",
                            ", 320x240 [SAR 1:1 DAR 4:3], " +
                                std::to_string(std::stoll(oracle.Streams[0].at("bit_rate")) / 1000) +
                                " kb/s, 25.00 tb(r), StartTime: 0.000000, Duration: 00:00:02.000"));
  EXPECT_TRUE(StartsAndEnds(lines[17], "Stream #1[0x2](eng), 1/44100: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz",
                            ", StartTime: 0.000000, Duration: 00:00:02.000"));
}

// The 13 lines are seven about the file, without time stamp or tags, then two program headings
// with two stream lines under each.
TEST_F(FileInfoText, ProgramsGroupTheirStreamsAndLeaveOutTheRest) {
  const std::string path = TwoProgramTs();
  const TProbeResult oracle = Probe(path);
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(path));
  const std::vector<std::string> lines = Lines(probe.GetFileInfoText());
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[1], "Format Name: mpegts");
  EXPECT_EQ(lines[3], DiskSizeText(path));
  // A transport stream need not start at zero, so the expected value is taken from the oracle.
  EXPECT_EQ(lines[4], "StartTime: " + oracle.Format.at("start_time"));
  EXPECT_EQ(lines[6].rfind("Bit Rate: ", 0), 0u);
  EXPECT_EQ(lines[7], "Program 1 First@FFmpeg");
  EXPECT_TRUE(
      StartsAndEnds(lines[8], "Stream #0[0x100], 1/90000: Video: mpeg2video",
                    ", 25.00 tb(r), StartTime: " + oracle.Streams[0].at("start_time") + ", Duration: 00:00:01.000"));
  EXPECT_TRUE(StartsAndEnds(lines[9], "Stream #1[0x101](eng), 1/90000: Audio: mp2", ""));
  // The fixture gives this program no title, so the name expected here is the one the muxer fills
  // in.
  EXPECT_EQ(lines[10], "Program 2 Service02@FFmpeg");
  EXPECT_TRUE(StartsAndEnds(lines[11], "Stream #2[0x102], 1/90000: Video: mpeg2video", ""));
  EXPECT_TRUE(StartsAndEnds(lines[12], "Stream #3[0x103], 1/90000: Audio: mp2", ""));
  // Stream 4 belongs to no program.
  EXPECT_EQ(probe.GetFileInfoText().find("Stream #4"), std::string::npos);
}

TEST_F(FileInfoText, UnknownFactsSayNotAvailableOrAreLeftOut) {
  const std::string path = StillJpeg();
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(path));
  const std::vector<std::string> lines = Lines(probe.GetFileInfoText());
  // Six lines about the file and one stream. The start time line is missing altogether, while an
  // unknown duration or bit rate keeps its line and says N/A.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "Format Name: jpeg_pipe");
  EXPECT_EQ(lines[3], DiskSizeText(path));
  // No start time line, no time stamp, no tags.
  EXPECT_EQ(lines[4], "Duration: N/A");
  EXPECT_EQ(lines[5], "Bit Rate: N/A");
  EXPECT_TRUE(StartsAndEnds(lines[6], "Stream #0, 1/25: Video: mjpeg",
                            ", 64x48 [SAR 1:1 DAR 4:3], 25.00 tb(r), Duration: N/A"));
}

TEST_F(FileInfoText, AudioCodecNameCanBeCutFromTheText) {
  // The file information dialog takes the words between "Audio: " and the next comma.
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(AudioOnlyMp3()));
  const std::vector<std::string> lines = Lines(probe.GetFileInfoText());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_TRUE(StartsAndEnds(lines[7], "Stream #0, 1/14112000: Audio: mp3, 22050 Hz, mono", ""));
  const std::string text = probe.GetFileInfoText();
  const size_t audio = text.find("Audio: ");
  // 7 is the length of "Audio: ". In "Audio: mp3, " the comma lies 10 characters after the start
  // of the match, so 10 - 7 = 3 characters are cut out.
  EXPECT_EQ(text.substr(audio + 7, text.find(',', audio) - audio - 7), "mp3");
}
