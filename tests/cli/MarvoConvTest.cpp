/*
 * These tests drive the marvoconv command line from outside: each one runs it through FConv,
 * checks the exit status and the text on its two output streams, and, where a conversion is due,
 * probes or decodes the file written. Throughout, status 0 means the run succeeded, 1 that an
 * input or output folder failed, and 2 that the command line itself was refused. Googletest builds
 * a new fixture object for every test, but runs within one test share its home, settings file and
 * output folder, so what one run stores the next one reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "MarvoConvRunner.h"
#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileGroups.h"

using namespace marvo::test;
namespace fs = std::filesystem;

namespace {

// Profile 18, "DivX Movie (*.avi)": MPEG-4 with the DIVX tag at 640x480 and MP3 at 44100 Hz stereo.
constexpr char DivX[] = "-p 18";

std::string Q(const std::string &text) {
  return ShellQuote(text);
}

// Counts newline characters, not pieces of text: "a\nb" gives 1 and an unterminated message gives
// 0. A check for exactly 1 therefore also demands that the message ends its line.
int Lines(const std::string &text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The sum is a double because the squares of 16-bit samples reach 2^30 and a few of them would
// overflow an int. Samples 3 and 4 give sqrt(25 / 2), about 3.54; no samples give 0 instead of 0 /
// 0.
double Rms(const std::vector<short> &samples) {
  double sum = 0;
  for (short s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

class MarvoConvTest : public ::testing::Test {
 protected:
  TMarvoConv FConv;
  TTempDir FOut;
};

TEST_F(MarvoConvTest, HelpVersionAndProfileList) {
  TConvResult r = FConv.Run("--version");
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "marvoconv 1.30\n");

  r = FConv.Run("--help");
  EXPECT_EQ(r.Status, 0);
  EXPECT_NE(r.Out.find("Usage: marvoconv"), std::string::npos);

  // A fresh settings file: the current profile is the one that plays everywhere at the source's size.
  r = FConv.Run("--list-profiles");
  EXPECT_EQ(r.Status, 0);
  EXPECT_NE(r.Out.find("*42  MP4 H.264 Same Size as Source (*.mp4)\n"), std::string::npos) << r.Out;

  marvo::TIniFile(FConv.SettingsFile()).WriteInteger("settings", "OutPutFormat", 37);
  r = FConv.Run("--list-profiles");
  EXPECT_EQ(r.Status, 0);
  // One line for each profile plus one heading for each group, so a stray blank line or an extra
  // notice on standard output fails here.
  EXPECT_EQ(Lines(r.Out), marvo::ProfileCount + static_cast<int>(marvo::ProfileGroups().size()));
  // The heading and the entry are matched as one piece, which pins that entry as the first of its
  // group. The blank before 50 is the column that holds the star of the current profile.
  EXPECT_NE(r.Out.find("Audio only:\n 50  FLAC Lossless Audio (*.flac)\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("*37  MPEG-1 Moive (*.mpg)\n"), std::string::npos) << r.Out;
  // The blank before 0 matters: without it the tail of a number such as 10 or 20 could match.
  EXPECT_NE(r.Out.find(" 0  iPod Video MPEG-4 (*.mp4)\n"), std::string::npos);
}

TEST_F(MarvoConvTest, BadCommandLinesChangeNothing) {
  const std::string clip = TestClip();
  // Args goes into the command as it stands, so an argument with blanks carries its own shell
  // quotes. Error is only a part of the expected message.
  const struct {
    std::string Args;
    const char *Error;
  } cases[] = {
      {"-p 'no such profile'", "unknown profile 'no such profile'"},
      {"-p ipod", "matches several profiles"},
      {"-p 56", "no profile number 56"},
      {"--crop 1,2", "invalid --crop '1,2'"},
      {"--start 1:2", "invalid --start '1:2'"},
      {"--length 00:00:00", "invalid --length"},
      {"--engine vcodec", "invalid --engine 'vcodec'"},
      {"--frobnicate", "unknown option --frobnicate"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Args);
    // The clip and the output folder are both good, so the option under test is the only reason
    // for the run to fail.
    const TConvResult r = FConv.Run(c.Args + " -o " + Q(FOut.Path()) + " " + Q(clip));
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(Lines(r.Err), 1) << r.Err;
    EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
    // The folder is shared by all the cases; a file left by one of them would fail the later ones
    // too.
    EXPECT_TRUE(fs::is_empty(FOut.Path()));
  }
  // The loop above adds a clip to every command, so the command without any input needs a run of
  // its own.
  const TConvResult none = FConv.Run("-o " + Q(FOut.Path()));
  EXPECT_EQ(none.Status, 2);
  EXPECT_NE(none.Err.find("no files to convert"), std::string::npos);
}

TEST_F(MarvoConvTest, ARunWhoseFilesAreAllMissingWritesNothing) {
  // With and without a profile and an output folder named: neither the settings (the profile's
  // default choice, the lock beside them) nor the output folder nor the videos folder appear.
  for (const std::string &args : std::vector<std::string>{"", "-p 18 ", "-o " + Q(FConv.Home() + "/out") + " "}) {
    SCOPED_TRACE(args);
    const TConvResult r = FConv.Run(args + Q(FConv.Home() + "/gone.mp4") + " " + Q(FConv.Home() + "/lost.mkv"));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("gone.mp4: no such file"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("lost.mkv: no such file"), std::string::npos) << r.Err;
    std::vector<std::string> written;
    for (const auto &entry : fs::recursive_directory_iterator(FConv.Home())) written.push_back(entry.path().string());
    // The streamed text is evaluated only when the comparison fails, and then the list has at
    // least one entry, so front() is not reached on an empty vector.
    EXPECT_EQ(written, std::vector<std::string>{}) << "the run wrote " << written.front();
  }
}

TEST_F(MarvoConvTest, FailedFilesAreReportedAndTheOthersConvert) {
  const std::string clip = TestClip();
  TTempDir sources;
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // run opens the file.
  std::ofstream(sources.File("notes.mp4")) << "not a video\n";
  // The good clip comes last, behind a missing file, a text file and a folder, so its output shows
  // that earlier failures do not end the run.
  const TConvResult r = FConv.Run(std::string(DivX) + " -o " + Q(FOut.Path()) + " " + Q(sources.File("gone.mp4")) +
                                  " " + Q(sources.File("notes.mp4")) + " " + Q(sources.Path()) + " " + Q(clip));
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("gone.mp4: no such file"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("notes.mp4: not a media file"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find(sources.Path() + ": is a folder"), std::string::npos) << r.Err;

  // Only the good file is printed, and only its output exists.
  const std::string output = FOut.File("cli_clip_(new).avi");
  EXPECT_EQ(r.Out, output + "\n");
  int files = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator(FOut.Path())) ++files;
  EXPECT_EQ(files, 1);

  const TProbeResult probe = Probe(output);
  ASSERT_TRUE(probe.Ok);
  EXPECT_EQ(probe.Format.at("format_name"), "avi");
  const auto *video = probe.Stream("video");
  // ASSERT leaves the test here when there is no video stream; the lines below dereference the
  // pointer.
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->at("codec_name"), "mpeg4");
  EXPECT_EQ(video->at("codec_tag_string"), "DIVX");
  EXPECT_EQ(video->at("width"), "640");
  EXPECT_EQ(video->at("height"), "480");
  ASSERT_NE(probe.Stream("audio"), nullptr);
  EXPECT_EQ(probe.Stream("audio")->at("codec_name"), "mp3");
}

TEST_F(MarvoConvTest, OutputFolderThatCannotBeMadeIsAnError) {
  const std::string clip = TestClip();
  // A regular file stands where a parent folder is needed, so creating "sub" beneath it fails
  // whatever rights the user running the test has.
  std::ofstream(FOut.File("plain-file")) << "x";
  const TConvResult r = FConv.Run(std::string(DivX) + " -o " + Q(FOut.File("plain-file") + "/sub") + " " + Q(clip));
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(Lines(r.Err), 1) << r.Err;
  EXPECT_NE(r.Err.find("cannot create the output folder"), std::string::npos) << r.Err;
}

TEST_F(MarvoConvTest, ParallelRunsNeverShareAnOutputName) {
  const std::string clip = TestClip();
  TTempDir sources;
  fs::create_directories(sources.File("a"));
  fs::create_directories(sources.File("b"));
  // Both sources have the same base name, so two jobs at once compete for the same output names.
  fs::copy_file(clip, sources.File("a/take.mkv"));
  fs::copy_file(clip, sources.File("b/take.mkv"));
  std::ofstream(FOut.File("take_(new).mpg")) << "";  // an earlier output stays untouched

  const TConvResult r = FConv.Run("-p mpeg-1 -j 2 -o " + Q(FOut.Path()) + " " + Q(sources.File("a/take.mkv")) + " " +
                                  Q(sources.File("b/take.mkv")));
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(fs::file_size(FOut.File("take_(new).mpg")), 0u);
  // With take_(new).mpg already present, the two jobs must end up with _1 and _2. Which source
  // gets which number depends on timing, so neither that nor the order of the printed lines is
  // checked.
  for (const char *name : {"take_(new_1).mpg", "take_(new_2).mpg"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(r.Out.find(FOut.File(name) + "\n"), std::string::npos) << r.Out;
    const TProbeResult probe = Probe(FOut.File(name));
    ASSERT_TRUE(probe.Ok);
    EXPECT_EQ(probe.Format.at("format_name"), "mpeg");
    ASSERT_NE(probe.Stream("video"), nullptr);
    EXPECT_EQ(probe.Stream("video")->at("codec_name"), "mpeg1video");
  }
}

TEST_F(MarvoConvTest, EngineOptionsOverrideTheProfile) {
  const std::string clip = TestClip();
  // The profile sets 44100 Hz, two channels, a 640x480 frame with its letterbox fields and the
  // DIVX tag; the command line's options come after all of them.
  const TConvResult r = FConv.Run(std::string(DivX) + " --engine ar=22050 --engine ac=1 --engine s=320x240" +
                                  " --engine vtag=XVID -o " + Q(FOut.Path()) + " " + Q(clip));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TProbeResult probe = Probe(FOut.File("cli_clip_(new).avi"));
  ASSERT_TRUE(probe.Ok);
  ASSERT_NE(probe.Stream("audio"), nullptr);
  EXPECT_EQ(probe.Stream("audio")->at("sample_rate"), "22050");
  EXPECT_EQ(probe.Stream("audio")->at("channels"), "1");
  ASSERT_NE(probe.Stream("video"), nullptr);
  EXPECT_EQ(probe.Stream("video")->at("width"), "320");
  EXPECT_EQ(probe.Stream("video")->at("height"), "240");
  EXPECT_EQ(probe.Stream("video")->at("codec_tag_string"), "XVID");
}

TEST_F(MarvoConvTest, RawProfileUsesOnlyTheEngineOptions) {
  const std::string clip = TestClip();
  const TConvResult r = FConv.Run("-p raw --ext avi --engine vcodec=mpeg2video --engine acodec=pcm_s16le -o " +
                                  Q(FOut.Path()) + " " + Q(clip));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TProbeResult probe = Probe(FOut.File("cli_clip_(new).avi"));
  ASSERT_TRUE(probe.Ok);
  ASSERT_NE(probe.Stream("video"), nullptr);
  EXPECT_EQ(probe.Stream("video")->at("codec_name"), "mpeg2video");
  // The clip's own width: with no profile there is nothing to scale it to 640.
  EXPECT_EQ(probe.Stream("video")->at("width"), "320");
  ASSERT_NE(probe.Stream("audio"), nullptr);
  EXPECT_EQ(probe.Stream("audio")->at("codec_name"), "pcm_s16le");
}

TEST_F(MarvoConvTest, TrimAndCrop) {
  const std::string clip = TestClip();
  // The first two crop values come off the height and the last two off the width: 240 - 20 - 20 =
  // 200 and 320 - 40 - 0 = 280.
  TConvResult r = FConv.Run("-p raw --engine vcodec=mpeg4 --engine acodec=mp2 --length 00:00:01 --crop 20,20,40,0 -o " +
                            Q(FOut.Path()) + " " + Q(clip));
  ASSERT_EQ(r.Status, 0) << r.Err;
  TProbeResult probe = Probe(FOut.File("cli_clip_(new).mkv"));
  ASSERT_TRUE(probe.Ok);
  // Streams end on whole frames, so the length can only come close to one second.
  EXPECT_NEAR(std::stod(probe.Format.at("duration")), 1.0, 0.15);
  ASSERT_NE(probe.Stream("video"), nullptr);
  EXPECT_EQ(probe.Stream("video")->at("width"), "280");
  EXPECT_EQ(probe.Stream("video")->at("height"), "200");
}

TEST_F(MarvoConvTest, StoredOutputFolderAndItsFallback) {
  const std::string clip = TestClip();
  marvo::TIniFile settings(FConv.SettingsFile());
  // Neither "stored" nor "deeper" exists yet, and the run below has no -o, so it must take the
  // folder from the settings and create both levels.
  settings.WriteString("settings", "OutPutDir", FOut.File("stored/deeper"));
  TConvResult r = FConv.Run(std::string(DivX) + " " + Q(clip));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, FOut.File("stored/deeper/cli_clip_(new).avi") + "\n");

  std::ofstream(FOut.File("plain-file")) << "x";
  settings.WriteString("settings", "OutPutDir", FOut.File("plain-file") + "/x");
  r = FConv.Run(std::string(DivX) + " " + Q(clip));
  // A stored folder that cannot be made is replaced by the default one and the run succeeds,
  // whereas the same trouble with a folder named by -o ends with status 1.
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string fallback = FConv.Home() + "/videoconverter";
  EXPECT_NE(r.Err.find("无法创建输出目录:" + FOut.File("plain-file") + "/x.It will create default directory " +
                       fallback + "!"),
            std::string::npos)
      << r.Err;
  EXPECT_EQ(r.Out, fallback + "/cli_clip_(new).avi\n");
  // The run writes the fallback back into the settings, so later runs start from it. The object
  // made before both runs has to see that change.
  EXPECT_EQ(settings.ReadString("settings", "OutPutDir", ""), fallback);
}

TEST_F(MarvoConvTest, FreshSettingsKeepTheSourceVolume) {
  const std::string clip = TestClip();
  // The premise of the test: a settings file left in place could carry a volume or encoder choice
  // of its own.
  ASSERT_FALSE(fs::exists(FConv.SettingsFile()));
  const TConvResult r = FConv.Run(std::string(DivX) + " -o " + Q(FOut.Path()) + " " + Q(clip));
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The profile's default choice was stored as the settings dialog would store it.
  EXPECT_EQ(marvo::TIniFile(FConv.SettingsFile()).ReadString("formatInfo18", "paraVideoEncoder", ""), "mpeg4");

  int channels = 0, rate = 0;
  // The loudness of the whole track is compared, not sample by sample, because MP3 is lossy and
  // may shift the sound in time.
  const double in = Rms(DecodeAudioS16(clip, channels, rate));
  const double out = Rms(DecodeAudioS16(FOut.File("cli_clip_(new).avi"), channels, rate));
  // A silent or very quiet source would make the ratio below meaningless, or a division by zero.
  ASSERT_GT(in, 1000);
  EXPECT_NEAR(out / in, 1.0, 0.1);
}

TEST_F(MarvoConvTest, InfoDescribesAFile) {
  TConvResult r = FConv.Run("--info " + Q(TestClip()));
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("320x240"), std::string::npos) << r.Out;
  r = FConv.Run("--info " + Q(FOut.File("gone.mkv")));
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(Lines(r.Err), 1) << r.Err;
  // Compared whole, prefix and line end included, so any rewording of this message has to be made
  // here as well.
  EXPECT_EQ(r.Err, "marvoconv: " + FOut.File("gone.mkv") + ": no such file or directory\n");
}

}  // namespace
