/*
 * Pins down what a probe answers with no file, after a failed load, on a stream cut short and
 * without its libraries. Damaged inputs are written to a temporary folder, some of them cut from
 * the start of good clips. ExpectEmpty defines the state that a failed load has to leave behind,
 * even if the probe held a file before. The last test unloads libraries that the whole process
 * shares, so it loads them again before each next case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "probe/AVProbe.h"
#include "probe/ProbeLog.h"
#include "probe/ProbeTestSupport.h"
#include "support/TestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

class FailedLoad : public ProbeTest {};

void WriteFile(const std::string &path, const std::string &content) {
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // when the function returns.
  std::ofstream(path, std::ios::binary) << content;
}

// A file shorter than asked for is no error: gcount tells how much arrived and the string is cut
// to that. Asking for 4096 bytes of a 100-byte file gives 100, and a file that cannot be opened
// gives an empty string.
std::string Head(const std::string &path, size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string content(bytes, '\0');
  in.read(content.data(), static_cast<std::streamsize>(bytes));
  content.resize(static_cast<size_t>(in.gcount()));
  return content;
}

// The counts must be -1, not 0.
void ExpectEmpty(const TAVProbe &probe) {
  EXPECT_EQ(probe.FormatContext(), nullptr);
  EXPECT_FALSE(probe.OwnsContext());
  EXPECT_EQ(probe.ForcedFormat(), "");
  for (int count :
       {probe.StreamCount(), probe.ProgramCount(), probe.AudioStreamCount(), probe.VideoStreamCount(),
        probe.SubtitleStreamCount(), probe.FirstAudioStream(), probe.FirstVideoStream(), probe.FirstSubtitleStream()})
    EXPECT_EQ(count, -1);
}

}  // namespace

TEST_F(FailedLoad, EveryQueryOnAnEmptyProbeAnswersAndLogs) {
  TAVProbe probe;
  ExpectEmpty(probe);
  // Capturing starts after ExpectEmpty, so its queries cannot add to the lines counted below. A
  // logging query added before that count changes the expected number.
  TLogCapture log;

  const TFormatInfo format = probe.GetFormatInfo();
  EXPECT_EQ(format.StartTime, -1);
  EXPECT_EQ(format.Duration, -1);
  EXPECT_EQ(format.BitRate, -1);
  EXPECT_EQ(format.Timestamp, -1);
  EXPECT_EQ(format.Year, -1);
  EXPECT_EQ(format.Track, -1);
  EXPECT_EQ(format.Title, "");
  const TVideoStreamInfo video = probe.GetVideoInfo();
  EXPECT_EQ(video.Width, -1);
  EXPECT_EQ(video.AspectRatio, -1.0f);
  EXPECT_EQ(video.CodecName, "");
  EXPECT_EQ(probe.GetAudioInfo(0).SampleRate, -1);
  EXPECT_EQ(probe.GetFileInfoText(), "");
  EXPECT_EQ(probe.FileName(), "");
  EXPECT_EQ(probe.FormatName(), "");
  EXPECT_FALSE(probe.IsAudioStream(0));
  EXPECT_FALSE(probe.IsVideoStream(0));
  EXPECT_TRUE(probe.ReadFrameBitmap().Empty());
  EXPECT_TRUE(probe.LastFrameBitmap().Empty());
  // With no file Seek returns false, whereas on a borrowed context it throws.
  EXPECT_FALSE(probe.Seek(-1, 0));
  EXPECT_EQ(probe.LastError(), "file not loaded.");

  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 10u);  // every query above but LastFrameBitmap
  for (const auto &line : lines) {
    EXPECT_EQ(line.first, probe::LogInfo);
    EXPECT_EQ(line.second, "file not loaded.\n");
  }
  probe.Close();  // closing an empty probe is harmless
  ExpectEmpty(probe);
}

TEST_F(FailedLoad, UnknownForcedFormatNamesTheFormat) {
  TAVProbe probe;
  // The clip itself is good, so the error has to name the format and not the file.
  EXPECT_FALSE(probe.LoadFile(VideoAudioMp4(), "no_such_format"));
  EXPECT_EQ(probe.LastError(), "Unknown input format: no_such_format");
  ExpectEmpty(probe);
}

TEST_F(FailedLoad, OpenFailuresGiveTheOpenTextAndLeaveTheProbeEmpty) {
  TTempDir dir;
  const std::string missing = dir.File("missing.avi");
  const std::string empty = dir.File("empty.avi");
  const std::string text = dir.File("notes.txt");
  const std::string truncated = dir.File("truncated.mp4");
  WriteFile(empty, "");
  WriteFile(text, "This is not a media file.\nJust words.\n");
  // An mp4 written in one pass keeps its index at the end: the head alone has no readable header.
  WriteFile(truncated, Head(VideoAudioMp4(), 4096));

  // The expected texts contain the temporary paths, so they are put together at run time. The text
  // file appears twice: without a format it is not recognised, while forcing "mpegts" gets it past
  // that point, to fail on the codec parameters.
  const struct {
    std::string File;
    std::string Format;
    std::string Error;
  } cases[] = {
      {missing, "", missing + ": no such file or directory"},
      {text, "", text + ": Unknown format"},
      // Nothing in it to recognise, whatever its name says.
      {empty, "", empty + ": Unknown format"},
      {truncated, "", truncated + ": Error while parsing header"},
      {text, "mpegts", text + ": could not find codec parameters"},
  };
  for (const auto &c : cases) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(VideoAudioMp4()));  // a failure must also drop the previous file
    EXPECT_FALSE(probe.LoadFile(c.File, c.Format)) << c.File;
    EXPECT_EQ(probe.LastError(), c.Error);
    ExpectEmpty(probe);
    EXPECT_EQ(probe.GetFileInfoText(), "");
  }
}

TEST_F(FailedLoad, TruncatedStreamDecodesWhatIsThereThenGivesBlack) {
  TTempDir dir;
  const std::string source = MpegTwoSeconds();
  const std::string truncated = dir.File("truncated.avi");
  // Keeping the first third leaves the header and some pictures, so loading succeeds and the data
  // runs out during reading.
  WriteFile(truncated, Head(source, static_cast<size_t>(std::filesystem::file_size(source) / 3)));

  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(truncated)) << probe.LastError();
  TLogCapture log;
  int pictures = 0;
  bool black = false;
  // Stops at the first black picture. The limit of 60 makes a probe that never gives black fail
  // the test instead of looping forever.
  for (int i = 0; i < 60 && !black; ++i) {
    const TBitmap &bitmap = probe.ReadFrameBitmap();
    // Holds for the black picture too: it must keep the video's size.
    ASSERT_EQ(bitmap.Width(), 176);
    ASSERT_EQ(bitmap.Height(), 144);
    // Two opposite corners and the centre of the 176x144 picture must all be zero, so one dark
    // spot in a real picture does not pass for the end.
    black = bitmap.Pixel(0, 0) == 0 && bitmap.Pixel(175, 143) == 0 && bitmap.Pixel(88, 72) == 0;
    if (!black) ++pictures;
  }
  EXPECT_TRUE(black);
  // The lower bound shows that the pictures before the cut were decoded, the upper one that the
  // cut took effect.
  EXPECT_GT(pictures, 3);
  EXPECT_LT(pictures, 50);
  EXPECT_TRUE(log.Has(probe::LogDetail, "stream eof reached.\n"));
  // Reading on past the end keeps answering black without hanging.
  EXPECT_EQ(probe.ReadFrameBitmap().Pixel(10, 10), 0u);
}

TEST_F(FailedLoad, MissingLibrariesRaiseInTheirOrder) {
  TAVProbe probe;
  const struct {
    TLibraryKind Kind;
    const char *Text;
  } cases[] = {
      {lkCodec, "LibAVCodec not loaded."},
      {lkFormat, "LibAVFormat not loaded."},
      {lkUtility, "LibAVUtil not loaded."},
      {lkScaler, "LibSwScale not loaded."},
  };
  for (const auto &c : cases) {
    // The scaler is unloaded in every case, yet only the last one expects its message. With the
    // codec and the scaler both gone, for example, the codec must be named, so the scaler is
    // checked after it.
    UnloadLibraries(MakeLibrarySet({c.Kind, lkScaler}));
    try {
      probe.LoadFile(VideoAudioMp4());
      ADD_FAILURE() << "no exception for " << c.Text;
    } catch (const EAVProbeError &e) {
      EXPECT_STREQ(e.what(), c.Text);
    }
    // Even detaching, which needs no file, raises while a library is missing.
    EXPECT_THROW(probe.AttachContext(nullptr), EAVProbeError);
    // Restores the full set, so that the next case lacks only what it unloads itself.
    ASSERT_TRUE(LoadLibraries(EngineLibrarySet)) << LastLoadError();
  }
  // The same probe went through all the failures and must still load a file.
  EXPECT_TRUE(probe.LoadFile(VideoAudioMp4()));
}
