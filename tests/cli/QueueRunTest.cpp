/*
 * Runs queues of conversions through the real program: saved from a command line, built with
 * SaveQueue, or written as raw text to be refused. The fixture gives each test its own program
 * settings and temporary folder, and the queue file carries everything from the saving step to the
 * converting run. Results are judged by exit status, by standard output, which lists the files
 * made, by error text and by probing the outputs. Tests that expect a refusal also check that the
 * output folder stays empty and that files already there are unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MarvoConvRunner.h"
#include "app/IniFile.h"
#include "app/QueueFile.h"

using namespace marvo::test;
namespace fs = std::filesystem;

namespace {

std::string Q(const std::string &text) {
  return ShellQuote(text);
}

// A phone-like clip beside the usual one: H.264 with B-frames and AAC in MP4.
std::string Mp4Clip() {
  // The checks below rest on this shape: 320x240 is what the crop is subtracted from, and 2
  // seconds is the length of an untrimmed output.
  return Fixture("queue_clip.mp4",
                 "-f lavfi -i testsrc2=size=320x240:rate=30:duration=2 -f lavfi -i sine=frequency=660:duration=2 "
                 "-c:v libx264 -preset medium -c:a aac -ac 2");
}

// Counts the entries of the folder itself without descending, subfolders included. A missing
// folder makes the iterator throw, which fails the test.
int FilesIn(const std::string &folder) {
  int files = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator(folder)) ++files;
  return files;
}

// GoogleTest builds a new object for each test, so settings and files from one test cannot reach
// another.
class QueueRunTest : public ::testing::Test {
 protected:
  TMarvoConv FConv;
  TTempDir FDir;
  // Opened anew on each call, so the tests hold no settings object across a run of the program
  // that may write the same file.
  marvo::TIniFile Settings() const { return marvo::TIniFile(FConv.SettingsFile()); }
};

}  // namespace

// The batch of a command line saved once and converted later, with the profile choices it was saved
// with, whatever the user's settings say by then; the user's settings are left as they are.
TEST_F(QueueRunTest, ASavedBatchConvertsLaterWithItsOwnChoices) {
  fs::create_directories(FDir.File("clips"));
  // The space in the name checks that the path survives the shell, the queue file and the printed
  // result.
  fs::copy_file(TestClip(), FDir.File("clips/first take.mkv"));
  fs::copy_file(Mp4Clip(), FDir.File("clips/second.mp4"));
  const std::string queue = FDir.File("batch.marvoqueue");
  // Once so that the DivX profile has its stored choices, then with a choice of the user's own.
  ASSERT_EQ(FConv.Run("-p 18 --save-queue " + Q(queue) + " " + Q(FDir.File("clips/second.mp4"))).Status, 0);
  Settings().WriteString("formatInfo18", "paraVideoSize", "320x240");
  const TConvResult saved =
      FConv.Run("-p 18 -o " + Q(FDir.File("out")) + " --length 1000 --crop 0,0,40,40 --save-queue " + Q(queue) + " " +
                Q(FDir.File("clips/first take.mkv")) + " " + Q(FDir.File("clips/second.mp4")));
  ASSERT_EQ(saved.Status, 0) << saved.Err;
  EXPECT_EQ(saved.Out, queue + "\n");
  EXPECT_FALSE(fs::exists(FDir.File("out/first take_(new).avi")));  // saved, not converted
  const std::string text = FileText(queue);
  EXPECT_NE(text.find("paraVideoSize=320x240"), std::string::npos) << text;
  EXPECT_NE(text.find("TrimLength=1000"), std::string::npos) << text;
  // The source's full length is kept beside the trim. Only the start of the value is matched, so
  // 2, 2.0 and 2000 would all pass.
  EXPECT_NE(text.find("Duration=2"), std::string::npos) << text;

  // Changed after saving: a queue run that looked at the settings would give 640x480 instead of
  // the saved 320x240.
  Settings().WriteString("formatInfo18", "paraVideoSize", "640x480");
  // Taken after the test's own write, so any difference found later comes from the queue run.
  const std::string before = FileText(FConv.SettingsFile());
  const TConvResult r = FConv.Run("-j 0 --queue " + Q(queue));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(FileText(FConv.SettingsFile()), before);
  for (const char *name : {"first take_(new).avi", "second_(new).avi"}) {
    SCOPED_TRACE(name);
    const std::string output = FDir.File("out/") + name;
    EXPECT_NE(r.Out.find(output + "\n"), std::string::npos) << r.Out;
    const TProbeResult probe = Probe(output);
    ASSERT_TRUE(probe.Ok);
    ASSERT_NE(probe.Stream("video"), nullptr);
    EXPECT_EQ(probe.Stream("video")->at("codec_tag_string"), "DIVX");
    // The crop does not show in the size, because the profile's 320x240 is applied to what is left
    // of the picture. The raw profile in the next test has no such size.
    EXPECT_EQ(probe.Stream("video")->at("width"), "320");
    EXPECT_EQ(probe.Stream("video")->at("height"), "240");
    // The trim of 1000 ms leaves 1 second; the tolerance allows for whole frames but is far from
    // the uncut 2 seconds.
    EXPECT_NEAR(std::stod(probe.Format.at("duration")), 1.0, 0.15);
    ASSERT_NE(probe.Stream("audio"), nullptr);
  }
}

// Each item keeps its own edits; a queue moved with its files still finds them; a missing file is
// named and the rest converts; --item converts one item only.
TEST_F(QueueRunTest, ItemsWithTheirOwnEditsInAMovedQueue) {
  const std::string folder = FDir.File("project");
  fs::create_directories(folder + "/clips");
  fs::copy_file(TestClip(), folder + "/clips/a.mkv");
  fs::copy_file(Mp4Clip(), folder + "/clips/b.mp4");
  marvo::TQueue queue;
  // No size is set with the raw profile, so each item's crop can be read directly from the
  // output's dimensions.
  queue.Profile = marvo::TQueue::RawProfile;
  queue.EngineOptions = {"vcodec=mpeg4", "acodec=mp2"};
  queue.OutputFolder = folder + "/out";
  marvo::TlvFilesRecord trimmed, cropped, gone;
  trimmed.SourceFile = folder + "/clips/a.mkv";
  trimmed.StartTime = 500;
  trimmed.TrimLength = 1000;
  cropped.SourceFile = folder + "/clips/b.mp4";
  cropped.CropTop = 20;
  cropped.CropBottom = 20;
  cropped.CropLeft = 40;
  gone.SourceFile = folder + "/clips/deleted.mkv";
  // The missing file stands in the middle, so the item after it proves that the run goes on past
  // the failure.
  queue.Items = {trimmed, gone, cropped};
  marvo::SaveQueue(folder + "/q.ini", queue);
  const std::string moved = FDir.File("elsewhere");
  // From here on the folder the items were given with no longer exists, so the clips and the
  // output folder can be found only by their place relative to the queue file.
  fs::rename(folder, moved);

  const TConvResult r = FConv.Run("--queue " + Q(moved + "/q.ini"));
  // One failed item is enough for status 1, although the other two are converted.
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("deleted.mkv: no such file"), std::string::npos) << r.Err;
  TProbeResult a = Probe(moved + "/out/a_(new).mkv");
  ASSERT_TRUE(a.Ok) << r.Err;
  EXPECT_NEAR(std::stod(a.Format.at("duration")), 1.0, 0.15);
  EXPECT_EQ(a.Stream("video")->at("width"), "320");
  TProbeResult b = Probe(moved + "/out/b_(new).mkv");
  ASSERT_TRUE(b.Ok);
  EXPECT_NEAR(std::stod(b.Format.at("duration")), 2.0, 0.15);
  // The crop takes 40 from the left, 320 - 40 = 280, and 20 each from top and bottom, 240 - 20 -
  // 20 = 200.
  EXPECT_EQ(b.Stream("video")->at("width"), "280");
  EXPECT_EQ(b.Stream("video")->at("height"), "200");
  EXPECT_EQ(FilesIn(moved + "/out"), 2);

  // Cleared so that the count below covers the single-item run alone.
  fs::remove_all(moved + "/out");
  // Items are numbered from 1 in queue order and the missing file keeps its number, so 3 is b.mp4.
  // Status is 0 because the missing item is not part of this run.
  const TConvResult one = FConv.Run("--queue " + Q(moved + "/q.ini") + " --item 3");
  EXPECT_EQ(one.Status, 0) << one.Err;
  EXPECT_EQ(one.Out, moved + "/out/b_(new).mkv\n");
  EXPECT_EQ(FilesIn(moved + "/out"), 1);
}

TEST_F(QueueRunTest, BadQueuesAndCommandLinesConvertNothing) {
  const std::string clip = TestClip();
  const std::string queue = FDir.File("q.ini");
  const std::string out = FDir.File("out");
  // Created beforehand because is_empty throws on a path that does not exist.
  fs::create_directories(out);
  // Each case is one run that must fail. Status 2 is for arguments that are malformed, do not fit
  // together or ask for an item the queue lacks; status 1 is for a run that fails on what it
  // finds, such as a damaged queue or a missing clip. Error is a fragment looked for in the error
  // output, not the whole message. For --item 1-3 on a queue of one, the message names 3, the end
  // of the range.
  const struct {
    std::string Text;  // of the queue file; empty: the file is missing
    std::string Args;
    int Status;
    std::string Error;
  } cases[] = {
      {"[queue]\nVersion=1\nProfile=raw\nOutputFolder=" + out + "\nItems=2\n[item1]\nSourceFile=" + clip + "\n",
       "--queue " + Q(queue), 1, "is damaged: item 2 ([item2]) is missing"},
      {"[queue]\nVersion=7\n", "--queue " + Q(queue), 1, "newer version of the program (queue format 7"},
      {"", "--queue " + Q(queue), 1, "cannot be read"},
      {"[queue]\nVersion=1\nProfile=raw\nOutputFolder=" + out + "\nItems=1\n[item1]\nSourceFile=" + clip + "\n",
       "--queue " + Q(queue) + " --item 2", 2, "the queue has no item 2 (it holds 1)"},
      {"[queue]\nVersion=1\nProfile=raw\nOutputFolder=" + out + "\nItems=1\n[item1]\nSourceFile=" + clip + "\n",
       "--queue " + Q(queue) + " --item 1-3", 2, "the queue has no item 3 (it holds 1)"},
      {"", "--item 3-2 --queue " + Q(queue), 2, "invalid --item '3-2'"},
      {"", "--result-prefix " + Q(FDir.File("r_")) + " --queue " + Q(queue), 2,
       "--result-prefix needs --queue FILE --item N"},
      {"", "--slurm-items-per-task 2 " + Q(clip), 2, "--slurm-items-per-task needs --slurm"},
      {"", "--slurm --slurm-items-per-task 0 " + Q(clip), 2, "invalid --slurm-items-per-task '0'"},
      {"", "--queue " + Q(queue) + " " + Q(clip), 2, "--queue takes no files"},
      {"", "--queue " + Q(queue) + " -p 18", 2, "give only -j, -v and --item"},
      {"", "--item 1 " + Q(clip), 2, "--item needs --queue"},
      {"", "--item 0 --queue " + Q(queue), 2, "invalid --item '0'"},
      {"", "--save-queue " + Q(queue) + " " + Q(FDir.File("none.mkv")), 1, "none.mkv: no such file"},
      {"", "--save-queue " + Q(queue) + " -p raw --engine " + Q("vstats_file=" + out + "/x") + " " + Q(clip), 1,
       "the engine option \"vstats_file=" + out + "/x\" cannot be kept in a queue"},
      {"", "--slurm-opt=--partition=video " + Q(clip), 2, "--slurm-opt needs --slurm"},
      {"", "--wait " + Q(clip), 2, "--wait needs --slurm or --slurm-status"},
      {"", "--slurm-status 12a", 2, "invalid --slurm-status '12a'"},
      {"", "--slurm-status 12 " + Q(clip), 2, "--slurm-status takes a job number and nothing to convert"},
      {"", "--slurm --queue " + Q(queue) + " --item 2", 2, "--item cannot be used with --slurm"},
      {"", "--result-file " + Q(FDir.File("r")) + " " + Q(clip), 2, "--result-file needs --queue"},
      {"", "--slurm-status 4711", 1, "job 4711 was not submitted by marvoconv --slurm here"},
      {"", "--slurm -p raw -o " + Q(out + "/a\\b") + " " + Q(clip), 1,
       "/a\\b: sbatch reads a backslash in a log path as an escape"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Args + "\n" + c.Text);
    // Without this, the queue of an earlier case would still be there for a case that needs the
    // file to be missing.
    fs::remove(queue);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the program starts.
    if (!c.Text.empty()) std::ofstream(queue) << c.Text;
    const TConvResult r = FConv.Run(c.Args);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
    EXPECT_TRUE(fs::is_empty(out));
    if (!c.Text.empty()) {
      // A refused queue must be left byte for byte as it was, neither repaired nor rewritten.
      EXPECT_EQ(FileText(queue), c.Text);
    }
  }
}

// A queue received from someone else may not write over the user's files or run a library: each
// hostile option stops the whole queue before anything is converted, and the file it names stays
// as it was. The same options given on the user's own command line are used.
TEST_F(QueueRunTest, AHostileQueueTouchesNothingAndConvertsNothing) {
  const std::string clip = TestClip();
  const std::string out = FDir.File("out");
  fs::create_directories(out);
  const std::string notes = FDir.File("notes.txt");
  const std::string queue = FDir.File("hostile.marvoqueue");
  // The first two name a file to write and the third a library to load. In the last, the file name
  // sits inside a filter description, so judging the option by its name alone would not be enough.
  const std::string hostile[] = {"vstats_file=" + notes, "passlogfile=" + notes, "vhook=" + FDir.File("x.so"),
                                 "vfilters=movie=" + notes + "[m];[in][m]overlay"};
  for (const std::string &option : hostile) {
    SCOPED_TRACE(option);
    // Written afresh each round, so a change made under one option cannot be blamed on the next.
    std::ofstream(notes, std::ios::trunc) << "my notes\n";
    std::ofstream(queue, std::ios::trunc)
        << "[queue]\nVersion=1\nProfile=raw\nOutputFolder=" << out
        << "\nItems=2\nEngineOptions=2\nEngine1=vcodec=mpeg4\nEngine2=" << option << "\n[item1]\nSourceFile=" << clip
        << "\n[item2]\nSourceFile=" << clip << "\n";
    const TConvResult r = FConv.Run("-j 0 --queue " + Q(queue));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find(queue + ", line 8: the engine option \"" + option + "\" is refused"), std::string::npos)
        << r.Err;
    EXPECT_EQ(FileText(notes), "my notes\n");
    // Both items name a good clip, so an empty folder shows that the refusal covers the whole
    // queue and not one item.
    EXPECT_TRUE(fs::is_empty(out));
  }

  // The user's own command line keeps every option: the statistics go where it says.
  const TConvResult own =
      FConv.Run("-p raw -o " + Q(out) + " --engine vcodec=mpeg4 --engine " + Q("vstats_file=" + notes) + " " + Q(clip));
  ASSERT_EQ(own.Status, 0) << own.Err;
  // The last round left "my notes" in the file, so different content means the engine wrote its
  // statistics there.
  EXPECT_NE(FileText(notes), "my notes\n");
}
