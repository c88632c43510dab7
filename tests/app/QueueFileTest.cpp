/*
 * Checks that a batch queue survives being saved to a text file and loaded back, and that files
 * which cannot be used are refused with a reason. SampleQueue and Row build the queues in memory.
 * SaveQueue and LoadQueue take them through a file in a temporary folder, and ExpectSameItems
 * compares the rows. Later tests carry a queue between settings files with QueueFromSettings and
 * ApplyQueueSettings, and let PlanQueueOpening sort its items into rows to add and files to
 * report. Each test has its own TTempDir, so no state passes between them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/QueueFile.h"
#include "app/QueueWindowRules.h"
#include "common/Convert.h"
#include "support/TestSupport.h"

using namespace marvo;
using marvo::test::FileText;
using marvo::test::TTempDir;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders first, because an ofstream does not create them: the open would fail
// silently and the test would go on without its file.
void Touch(const std::string &path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "x";
}

// The numbers are positional: start and length of the trim, then crop top, bottom, left and right.
// Duration is fixed at 12, so a comparison of rows also covers a field the caller does not set.
TlvFilesRecord Row(const std::string &source, int start, int length, int top, int bottom, int left, int right,
                   const std::string &zoom = "lbox") {
  TlvFilesRecord row;
  row.SourceFile = source;
  row.Duration = 12;
  row.StartTime = start;
  row.TrimLength = length;
  row.ZoomMode = zoom;
  row.CropTop = top;
  row.CropBottom = bottom;
  row.CropLeft = left;
  row.CropRight = right;
  return row;
}

// A queue as the window saves one: rows with trims and crops, the DivX profile with tuned choices.
TQueue SampleQueue(const std::string &clips, const std::string &output) {
  TQueue queue;
  queue.Profile = 18;
  // The choices are an ordered list of pairs, and the tests compare them in order. The last value
  // holds a comma and a space, which have to come back unchanged.
  queue.ProfileSettings = {{"iVideoSize", "2"}, {"VideoBitRate", "1500"}, {"Description", "DivX, my choice"}};
  queue.OutputFolder = output;
  queue.Priority = 3;
  queue.Extension = "avi";
  queue.TwoPass = true;
  // The second option has further equals signs in its value, so a reader that cut at each one, or
  // at the last, would not give back the same text.
  queue.EngineOptions = {"b=2000k", "metadata=title=a=b"};
  // The second row has 0, 2, 4 and 6 as its crops, so two sides swapped on the way through the
  // file would show. The first has a blank in its file name and a trim of 1500 and 30000.
  queue.Items = {Row(clips + "/a clip.mkv", 1500, 30000, 8, 0, 0, 0), Row(clips + "/b.mp4", 0, 0, 0, 2, 4, 6, "full")};
  return queue;
}

// ASSERT_EQ needs a function returning void and leaves only this helper, not the calling test. It
// has to come before the loop, which indexes b by the size of a.
void ExpectSameItems(const std::vector<TlvFilesRecord> &a, const std::vector<TlvFilesRecord> &b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].SourceFile, b[i].SourceFile);
    EXPECT_EQ(a[i].Duration, b[i].Duration);
    EXPECT_EQ(a[i].StartTime, b[i].StartTime);
    EXPECT_EQ(a[i].TrimLength, b[i].TrimLength);
    EXPECT_EQ(a[i].ZoomMode, b[i].ZoomMode);
    EXPECT_EQ(a[i].CropTop, b[i].CropTop);
    EXPECT_EQ(a[i].CropBottom, b[i].CropBottom);
    EXPECT_EQ(a[i].CropLeft, b[i].CropLeft);
    EXPECT_EQ(a[i].CropRight, b[i].CropRight);
  }
}

}  // namespace

// Compares the file's text as well as the loaded queue: a round trip alone would also pass if
// writer and reader agreed on a wrong key name.
TEST(QueueFile, KeepsEverythingOfTheBatch) {
  TTempDir dir;
  const std::string clips = dir.File("clips"), output = dir.File("out");
  Touch(clips + "/a clip.mkv");
  Touch(clips + "/b.mp4");
  fs::create_directories(output);
  const TQueue saved = SampleQueue(clips, output);
  const std::string path = dir.File("batch.marvoqueue");
  SaveQueue(path, saved);

  const std::string text = FileText(path);
  // Readable by a person: the format's version, the profile by its title, absolute and relative names.
  EXPECT_NE(text.find("Version=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ProfileTitle=" + Trim(ProfileTitle(18)) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("SourceFile=" + clips + "/a clip.mkv\n"), std::string::npos) << text;
  // The relative name is counted from the folder of the queue file, here the temporary folder
  // itself, which leaves clips/a clip.mkv.
  EXPECT_NE(text.find("RelativeSourceFile=clips/a clip.mkv\n"), std::string::npos) << text;

  const TQueue loaded = LoadQueue(path);
  EXPECT_EQ(loaded.Profile, 18);
  EXPECT_EQ(loaded.ProfileSettings, saved.ProfileSettings);
  EXPECT_EQ(loaded.OutputFolder, output);
  EXPECT_EQ(loaded.Priority, 3);
  EXPECT_EQ(loaded.Extension, "avi");
  EXPECT_TRUE(loaded.TwoPass);
  EXPECT_EQ(loaded.EngineOptions, saved.EngineOptions);
  ExpectSameItems(loaded.Items, saved.Items);

  // The raw profile is a special value instead of a catalogue number, so it gets a round trip of
  // its own. Saving to the same path also shows that an existing queue file is replaced.
  TQueue raw = saved;
  raw.Profile = TQueue::RawProfile;
  raw.ProfileSettings.clear();
  SaveQueue(path, raw);
  EXPECT_EQ(LoadQueue(path).Profile, TQueue::RawProfile);
}

TEST(QueueFile, AQueueMovedWithItsFilesFindsThemThere) {
  TTempDir dir;
  const std::string before = dir.File("before"), after = dir.File("after");
  Touch(before + "/clips/a clip.mkv");
  Touch(before + "/clips/b.mp4");
  fs::create_directories(before + "/out");
  SaveQueue(before + "/batch.marvoqueue", SampleQueue(before + "/clips", before + "/out"));
  // Renaming the whole folder leaves the absolute names in the queue pointing at nothing, while
  // the relative ones still fit. The output folder is found again in the same way as the clips.
  fs::rename(before, after);

  const TQueue moved = LoadQueue(after + "/batch.marvoqueue");
  ASSERT_EQ(moved.Items.size(), 2u);
  EXPECT_EQ(moved.Items[0].SourceFile, after + "/clips/a clip.mkv");
  EXPECT_EQ(moved.Items[1].SourceFile, after + "/clips/b.mp4");
  EXPECT_EQ(moved.OutputFolder, after + "/out");

  // Where the absolute names still exist they win; a file found nowhere keeps its absolute name,
  // so that the run can name it.
  Touch(before + "/clips/a clip.mkv");
  // b.mp4 is now in neither place: the rename took it out of the old folder, and only a clip.mkv
  // was put back there.
  fs::remove(after + "/clips/b.mp4");
  const TQueue mixed = LoadQueue(after + "/batch.marvoqueue");
  EXPECT_EQ(mixed.Items[0].SourceFile, before + "/clips/a clip.mkv");
  EXPECT_EQ(mixed.Items[1].SourceFile, before + "/clips/b.mp4");
}

TEST(QueueFile, AHandWrittenQueueNeedsOnlyTheEssentials) {
  TTempDir dir;
  Touch(dir.File("x.mkv"));
  // The names out and x.mkv are relative and must resolve against the queue file's folder, not the
  // working directory. ZoomMode and Priority are left out, so the checks below show their
  // defaults, lbox and 1.
  std::ofstream(dir.File("q.ini")) << "[queue]\nVersion=1\nProfile=raw\nOutputFolder=out\nItems=1\n"
                                      "EngineOptions=1\nEngine1=vcodec=libx264\n[item1]\nSourceFile=x.mkv\n";
  const TQueue queue = LoadQueue(dir.File("q.ini"));
  EXPECT_EQ(queue.Profile, TQueue::RawProfile);
  EXPECT_EQ(queue.OutputFolder, dir.Path() + "/out");
  ASSERT_EQ(queue.Items.size(), 1u);
  EXPECT_EQ(queue.Items[0].SourceFile, dir.File("x.mkv"));
  EXPECT_EQ(queue.Items[0].ZoomMode, "lbox");
  EXPECT_EQ(queue.Priority, 1);
}

TEST(QueueFile, TheProfileIsFoundByItsTitleWhenTheNumbersMoved) {
  TTempDir dir;
  // Number 3 and the title of profile 18 disagree, and the title wins. The source file does not
  // exist, which does not stop the queue from loading.
  std::ofstream(dir.File("q.ini")) << "[queue]\nVersion=1\nProfile=3\nProfileTitle=" << Trim(ProfileTitle(18))
                                   << "\nOutputFolder=/tmp\nItems=1\n[item1]\nSourceFile=/nowhere/x.mkv\n";
  EXPECT_EQ(LoadQueue(dir.File("q.ini")).Profile, 18);
}

TEST(QueueFile, ADamagedOrNewerQueueIsRefusedWithItsReason) {
  TTempDir dir;
  // The text ends inside [item1], so a line appended by a case below, such as CropTop=-8, becomes
  // a key of that item.
  const std::string good = "[queue]\nVersion=1\nProfile=18\nOutputFolder=/tmp\nItems=1\n[item1]\nSourceFile=/x.mkv\n";
  const struct {
    // Error is only a fragment looked for in the message, so the wording around it may change
    // without breaking the case.
    std::string Text;
    const char *Error;
  } cases[] = {
      {"", "is not a queue file"},
      {"[settings]\nOutPutFormat=3\n", "is not a queue file"},
      {"\x89PNG\r\n\x1a\n\x00\x00binary", "is not a queue file"},
      {"[queue]\nVersion=one\n", "is damaged: [queue] Version is 'one'"},
      {"[queue]\nVersion=2\nProfile=18\nItems=1\n", "newer version of the program (queue format 2"},
      {"[queue]\nVersion=1\nProfile=18\nOutputFolder=/tmp\n", "does not say how many Items"},
      {"[queue]\nVersion=1\nProfile=18\nOutputFolder=/tmp\nItems=many\n", "Items is 'many'"},
      {"[queue]\nVersion=1\nProfile=18\nOutputFolder=/tmp\nItems=0\n", "holds no files to convert"},
      {"[queue]\nVersion=1\nProfile=18\nOutputFolder=/tmp\nItems=2\n[item1]\nSourceFile=/x.mkv\n",
       "item 2 ([item2]) is missing"},
      {"[queue]\nVersion=1\nProfile=18\nOutputFolder=/tmp\nItems=1\n[item1]\nDuration=3\n",
       "[item1] names no SourceFile"},
      {good + "CropTop=-8\n", "[item1] CropTop is '-8'"},
      {good + "TrimLength=30 s\n", "[item1] TrimLength is '30 s'"},
      {good + "ZoomMode=stretch\n", "ZoomMode is 'stretch'"},
      {"[queue]\nVersion=1\nProfile=999\nOutputFolder=/tmp\nItems=1\n[item1]\nSourceFile=/x.mkv\n",
       "names profile 999"},
      {"[queue]\nVersion=1\nProfile=18\nProfileTitle=Betamax\nOutputFolder=/tmp\nItems=1\n[item1]\nSourceFile=/x\n",
       "names the profile \"Betamax\""},
      {"[queue]\nVersion=1\nProfile=18\nOutputFolder=/tmp\nPriority=9\nItems=1\n[item1]\nSourceFile=/x\n",
       "Priority is '9'"},
      {"[queue]\nVersion=1\nProfile=18\nOutputFolder=/tmp\nEngineOptions=1\nEngine1=b\nItems=1\n[item1]\nSourceFile=/"
       "x\n",
       "Engine1 is not NAME=VALUE"},
      {"[queue]\nVersion=1\nProfile=18\nItems=1\n[item1]\nSourceFile=/x\n", "names no OutputFolder"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text);
    const std::string path = dir.File("q.ini");
    // Every case reuses one path, so the file is truncated first. Binary mode writes the bytes of
    // the case as they are.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.Text;
    try {
      LoadQueue(path);
      // Reached only if LoadQueue returned. The failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << "loaded";
    } catch (const EQueueFileError &e) {
      EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
      // The message must also name the queue file, not only what is wrong in it.
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(LoadQueue(dir.File("missing.ini")), EQueueFileError);
  EXPECT_THROW(LoadQueue(dir.Path()), EQueueFileError);
}

TEST(QueueFile, AQueueThatCannotBeWrittenLeavesNoFile) {
  TTempDir dir;
  TQueue queue = SampleQueue(dir.File("clips"), dir.File("out"));
  // A line break in a name cannot be held by a format of one KEY=VALUE per line. It sits in the
  // second item, so a file left behind after writing the first would be caught below.
  queue.Items[1].SourceFile = dir.File("two\nlines.mkv");
  EXPECT_THROW(SaveQueue(dir.File("q.ini"), queue), EQueueFileError);
  EXPECT_FALSE(fs::exists(dir.File("q.ini")));
  std::ofstream(dir.File("plain")) << "x";
  // The parent of this path is a plain file, so no folder can be made there and the error comes
  // from the file system instead of the queue's contents.
  EXPECT_THROW(SaveQueue(dir.File("plain/q.ini"), SampleQueue("/a", "/b")), EQueueFileError);
}

TEST(QueueFile, SettingsGoIntoTheQueueAndBackIntoTheSettings) {
  TTempDir dir;
  const std::string settings = dir.File("marvovideoconverter.ini");
  TIniFile(settings).Update([](TIniDocument &doc) {
    doc.WriteInteger("settings", "OutPutFormat", 2);
    doc.WriteInteger("settings", "priority", 2);
    doc.WriteString("settings", "skinIndex", "4");
    doc.WriteString("formatInfo18", "iVideoSize", "4");
    doc.WriteString("formatInfo18", "VideoBitRate", "3000");
    doc.WriteString("formatInfo2", "iVideoSize", "1");
    return true;
  });
  // The stored format is 2 but the call asks for 18: the argument decides, and only the choices of
  // [formatInfo18] are taken, not those of [formatInfo2]. The priority comes from the settings.
  const TQueue queue = QueueFromSettings(settings, 18, "/videos/out", {Row("/a.mkv", 0, 0, 0, 0, 0, 0)});
  EXPECT_EQ(queue.Priority, 2);
  const std::vector<std::pair<std::string, std::string>> choices = {{"iVideoSize", "4"}, {"VideoBitRate", "3000"}};
  EXPECT_EQ(queue.ProfileSettings, choices);

  // Opening the queue elsewhere makes its profile, choices, folder and priority the stored ones;
  // the user's other settings stay.
  const std::string other = dir.File("other.ini");
  TIniFile(other).Update([](TIniDocument &doc) {
    // These leftovers show that applying replaces the profile's section instead of merging into
    // it: iVideoSize goes from 0 to 4, and paraOld, which the queue lacks, has to vanish.
    doc.WriteString("formatInfo18", "iVideoSize", "0");
    doc.WriteString("formatInfo18", "paraOld", "1");
    doc.WriteString("settings", "skinIndex", "6");
    return true;
  });
  ApplyQueueSettings(other, queue);
  const TIniDocument applied = TIniFile(other).Load();
  EXPECT_EQ(applied.ReadString("formatInfo18", "iVideoSize", ""), "4");
  EXPECT_EQ(applied.ReadString("formatInfo18", "VideoBitRate", ""), "3000");
  EXPECT_FALSE(applied.ValueExists("formatInfo18", "paraOld"));
  EXPECT_EQ(applied.ReadInteger("settings", "OutPutFormat", -1), 18);
  EXPECT_EQ(applied.ReadString("settings", "OutPutDir", ""), "/videos/out");
  EXPECT_EQ(applied.ReadInteger("settings", "priority", -1), 2);
  EXPECT_EQ(applied.ReadInteger("settings", "skinIndex", -1), 6);
}

TEST(QueueFile, OpeningInTheWindowAddsWhatIsThereOnce) {
  TTempDir dir;
  Touch(dir.File("a.mkv"));
  Touch(dir.File("b.mkv"));
  TQueue queue = SampleQueue(dir.Path(), dir.File("out"));
  // Engine options, an extension of its own and two-pass each make a queue one for the command
  // line only, so the sample's are cleared before the window is asked to open it.
  queue.EngineOptions.clear();
  queue.Extension.clear();
  queue.TwoPass = false;
  queue.Items = {Row(dir.File("a.mkv"), 0, 0, 0, 0, 0, 0), Row(dir.File("gone.mkv"), 0, 0, 0, 0, 0, 0),
                 Row(dir.File("b.mkv"), 100, 0, 2, 0, 0, 0), Row(dir.File("a.mkv"), 0, 0, 0, 0, 0, 0)};
  const auto listed = [&](const std::string &source) { return source == dir.File("a.mkv"); };
  // Of the four items, a.mkv is already listed and skipped both times, gone.mkv is reported as
  // missing, and b.mkv remains as the one row, with its trim kept.
  TQueueOpening opening = PlanQueueOpening(queue, listed);
  EXPECT_EQ(opening.Refusal, TQueueOpening::TRefusal::None);
  ASSERT_EQ(opening.Rows.size(), 1u);
  EXPECT_EQ(opening.Rows[0].SourceFile, dir.File("b.mkv"));
  EXPECT_EQ(opening.Rows[0].StartTime, 100);
  EXPECT_EQ(opening.Missing, std::vector<std::string>{dir.File("gone.mkv")});
  // With nothing listed yet, a.mkv and b.mkv are added. The second a.mkv is dropped as a repeat
  // within the queue, hence 2 and not 3.
  EXPECT_EQ(PlanQueueOpening(queue, [](const std::string &) { return false; }).Rows.size(), 2u);

  // What the window cannot convert as the queue says is refused as a whole.
  for (auto change : std::vector<void (*)(TQueue &)>{
           [](TQueue &q) { q.Profile = TQueue::RawProfile; }, [](TQueue &q) { q.EngineOptions = {"b=1M"}; },
           [](TQueue &q) { q.Extension = "mkv"; }, [](TQueue &q) { q.TwoPass = true; }}) {
    // Each change is made to a fresh copy, so each one alone must be enough for the refusal. No
    // rows come back, although b.mkv could have been added.
    TQueue changed = queue;
    change(changed);
    opening = PlanQueueOpening(changed, listed);
    EXPECT_EQ(opening.Refusal, TQueueOpening::TRefusal::CommandLineOnly);
    EXPECT_TRUE(opening.Rows.empty());
  }

  EXPECT_EQ(QueueFileNameFor("/q/weekend"), "/q/weekend.marvoqueue");
  EXPECT_EQ(QueueFileNameFor("/q/weekend.ini"), "/q/weekend.ini");
  // The dot belongs to the folder, not to the file name, so the extension is still added.
  EXPECT_EQ(QueueFileNameFor("/q.d/weekend"), "/q.d/weekend.marvoqueue");
}

// A named pipe in a queue is never opened: it is told apart from a missing file, and the rest comes.
TEST(QueueFile, OpeningInTheWindowRefusesANamedPipe) {
  TTempDir dir;
  Touch(dir.File("a.mkv"));
  // Opening a pipe for reading normally waits until something opens it for writing. Nothing does
  // here, so code that tried to open it could hang the test instead of failing it.
  ASSERT_EQ(mkfifo(dir.File("pipe.mkv").c_str(), 0600), 0);
  TQueue queue = SampleQueue(dir.Path(), dir.File("out"));
  queue.EngineOptions.clear();
  queue.Extension.clear();
  queue.TwoPass = false;
  queue.Items = {Row(dir.File("pipe.mkv"), 0, 0, 0, 0, 0, 0), Row(dir.File("a.mkv"), 0, 0, 0, 0, 0, 0)};
  const TQueueOpening opening = PlanQueueOpening(queue, [](const std::string &) { return false; });
  EXPECT_EQ(opening.NotRegular, std::vector<std::string>{dir.File("pipe.mkv")});
  EXPECT_TRUE(opening.Missing.empty());
  ASSERT_EQ(opening.Rows.size(), 1u);
  EXPECT_EQ(opening.Rows[0].SourceFile, dir.File("a.mkv"));
}
