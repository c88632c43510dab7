/*
 * Checks how a watched folder's files are chosen for conversion, remembered and moved away.
 * Observe takes the files seen at one look and returns those that have settled; Begin then marks a
 * file as being converted, and Record or Postpone ends that with a result or a retry pause. These
 * tests pass the time in as a number, so none has to wait. The state file, the folder scan and the
 * move to the done folder are tested on real files in scratch folders.
 */
#include "app/WatchRules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app/AtomicFile.h"
#include "app/OutputClaims.h"
#include "app/WatchScan.h"
#include "support/TestSupport.h"

namespace marvo {
namespace {

constexpr int SettleMs = 2000;

// A recursive watch of /watch, with no done folder unless one is given. Tests that watch another
// folder replace Folder afterwards.
TWatchSettings Settings(const std::string &output = "/out", const std::string &done = {}) {
  TWatchSettings settings;
  settings.Folder = "/watch";
  settings.Recursive = true;
  settings.OutputFolder = output;
  settings.DoneFolder = done;
  settings.SettleMs = SettleMs;
  return settings;
}

// Keeps the order of the files, so comparisons check that as well.
std::vector<std::string> Paths(const std::vector<TWatchedFile> &files) {
  std::vector<std::string> paths;
  for (const TWatchedFile &file : files) paths.push_back(file.Path);
  return paths;
}

using TStrings = std::vector<std::string>;

// A file copied in slowly grows at every look; it is ready only once it kept its size and time for
// the whole settle time, counted from the last change seen.
TEST(WatchRules, AFileIsReadyOnlyAfterItKeptItsSizeAndTimeForTheSettleTime) {
  TWatchRules rules(Settings());
  const struct {
    // Now and the settle time are in milliseconds; MTime only has to differ when the file was
    // touched.
    int64_t Now;
    int64_t Size;
    int64_t MTime;
    bool Ready;
  } looks[] = {
      {0, 100, 1, false},    {1000, 100, 1, false}, {1500, 400, 2, false},  // grew: the clock starts again
      {3400, 400, 2, false}, {3500, 400, 3, false},                         // only touched: again
      {5400, 400, 3, false}, {5500, 400, 3, true},
  };
  // The change at 1500 would make the file ready at 3500, but just then its time changes and the
  // wait starts over. At 5400 only 1900 ms have passed; at 5500 it is exactly 2000, which is
  // enough.
  for (const auto &look : looks) {
    const auto ready = rules.Observe({{"/watch/a.mkv", look.Size, look.MTime}}, look.Now);
    EXPECT_EQ(ready.size(), look.Ready ? 1u : 0u) << "at " << look.Now;
    if (!look.Ready) {
      EXPECT_TRUE(rules.Settling());
    }
  }
  // Being returned does not take the file: without Begin it stays due at 5500.
  EXPECT_EQ(rules.NextReadyAt(), 3500 + SettleMs);
  // A file that goes away and comes back starts afresh.
  EXPECT_TRUE(rules.Observe({}, 6000).empty());
  EXPECT_FALSE(rules.Settling());
  // Size and time are the same as before, but the look without the file forgot its wait, so it
  // must settle again from 7000.
  EXPECT_TRUE(rules.Observe({{"/watch/a.mkv", 400, 3}}, 7000).empty());
}

TEST(WatchRules, EachFileIsTakenOnceUntilItChanges) {
  TWatchRules rules(Settings());
  const TWatchedFile good{"/watch/good.mp4", 500, 10};
  const TWatchedFile bad{"/watch/bad.mp4", 300, 10};
  rules.Observe({good, bad}, 0);
  // The files come back in path order, although good was passed first.
  EXPECT_EQ(Paths(rules.Observe({good, bad}, SettleMs)), (TStrings{"/watch/bad.mp4", "/watch/good.mp4"}));
  rules.Begin(good.Path);
  rules.Begin(bad.Path);
  // Being converted: not handed out again, and nothing to wait for.
  EXPECT_TRUE(rules.Observe({good, bad}, SettleMs + 500).empty());
  EXPECT_FALSE(rules.Settling());
  // The zeros for size and time are placeholders: Record takes both from the file as it was
  // observed, which the check for 500 at the end relies on.
  rules.Record(good, TWatchRecord{0, 0, true, "/out/good_(new).mp4", {}});
  rules.Record(bad, TWatchRecord{0, 0, false, {}, "damaged"});
  // Converted and failed files alike wait for a change; the output is never an arrival.
  const TWatchedFile output{"/out/good_(new).mp4", 900, 20};
  for (int64_t now : {10000, 20000}) EXPECT_TRUE(rules.Observe({good, bad, output}, now).empty());
  // The size is the same and only the time differs, which is enough to count as a change. The new
  // file still has to settle before it is returned.
  const TWatchedFile fixed{"/watch/bad.mp4", 300, 11};
  rules.Observe({good, fixed}, 30000);
  EXPECT_EQ(Paths(rules.Observe({good, fixed}, 30000 + SettleMs)), TStrings{"/watch/bad.mp4"});
  EXPECT_EQ(rules.Records().at(good.Path).Size, 500);
}

TEST(WatchRules, AnOutputSideFailureRecordsNothingAndTriesAgainAfterAGrowingPause) {
  const struct {
    int Failures;
    int PauseMs;
  } pauses[] = {{1, 2000}, {2, 4000}, {3, 8000}, {6, 64000}, {8, 256000}, {9, 300000}, {40, 300000}};
  // The pause starts at 2000 ms and doubles with each failure, so the eighth gives 2000 * 128 =
  // 256000. The ninth would give 512000 and is held at 300000. Forty failures check that the
  // doubling does not overflow.
  for (const auto &p : pauses) EXPECT_EQ(OutputRetryPauseMs(p.Failures), p.PauseMs) << p.Failures;

  TWatchRules rules(Settings());
  const TWatchedFile file{"/watch/a.mkv", 500, 10};
  rules.Observe({file}, 0);
  ASSERT_EQ(Paths(rules.Observe({file}, SettleMs)), TStrings{file.Path});
  rules.Begin(file.Path);
  // Takes the time of the failure and returns the pause, so the next try is due at 3000 + 2000 =
  // 5000.
  EXPECT_EQ(rules.Postpone(file.Path, 3000), 2000);
  EXPECT_TRUE(rules.Records().empty());
  EXPECT_EQ(rules.NextReadyAt(), std::optional<int64_t>(5000));
  EXPECT_TRUE(rules.Observe({file}, 4999).empty());
  // The file did not change, so the end of the pause is enough and no new settle time is added.
  ASSERT_EQ(Paths(rules.Observe({file}, 5000)), TStrings{file.Path});
  rules.Begin(file.Path);
  EXPECT_EQ(rules.Postpone(file.Path, 6000), 4000);  // the second failure in a row waits longer
  EXPECT_TRUE(rules.Observe({file}, 9999).empty());
  ASSERT_EQ(Paths(rules.Observe({file}, 10000)), TStrings{file.Path});
  rules.Begin(file.Path);
  rules.Record(file, TWatchRecord{0, 0, true, "/out/a_(new).mp4", {}});
  // A success ends the pauses: the file changed later is taken as soon as it settled.
  const TWatchedFile changed{"/watch/a.mkv", 600, 11};
  // With the failures forgotten, only the settle time counts from here: ready at 22000.
  rules.Observe({changed}, 20000);
  EXPECT_EQ(Paths(rules.Observe({changed}, 20000 + SettleMs)), TStrings{file.Path});
}

TEST(WatchRules, ScansLeaveOutTheWatchsOwnFilesAndFolders) {
  // The output folder inside the watched one, and the done folder too.
  TWatchRules inside(Settings("/watch/out", "/watch/done"));
  const struct {
    std::string Path;
    bool Considered;
  } files[] = {
      {"/watch/clip.mkv", true},
      {"/watch/sub/clip.mkv", true},
      {"/watch/.clip_(new).mp4.Ab12Cd.part", false},  // a conversion's partial output
      {"/watch/.clip_(new).mp4.claim", false},
      {"/watch/.marvowatch", false},
      {"/watch/.hidden.mkv", false},
  };
  // Names that begin with a dot are left out whatever follows, which covers partial outputs,
  // claims and the state file alike.
  for (const auto &file : files) EXPECT_EQ(inside.Considers(file.Path), file.Considered) << file.Path;
  const struct {
    std::string Folder;
    bool Entered;
  } folders[] = {
      {"/watch/sub", true},       {"/watch/out", false},    {"/watch/out/deeper", false},
      {"/watch/done", false},     {"/watch/outside", true},  // only a name that begins alike
      {"/watch/.Trash-0", false},
  };
  // A folder is shut out together with all that lies below it, but only on whole path parts:
  // /watch/outside is not inside /watch/out.
  for (const auto &folder : folders) EXPECT_EQ(inside.EntersFolder(folder.Folder), folder.Entered) << folder.Folder;

  // Outputs into the watched folder itself: the folder is looked at, the outputs are known.
  TWatchRules same(Settings("/watch"));
  EXPECT_TRUE(same.EntersFolder("/watch/sub"));
  // The output is recognised by the path in its record, not by the look of its name, so
  // b_(new).mp4 below is still considered.
  same.Restore({{"/watch/a.mkv", TWatchRecord{1, 1, true, "/watch/a_(new).mp4", {}}}});
  EXPECT_FALSE(same.Considers("/watch/a_(new).mp4"));
  EXPECT_TRUE(same.Considers("/watch/b_(new).mp4"));  // a user's file of that shape is still a file

  // Own folders above the watched one, or beside it, shut out no subfolder.
  const struct {
    std::string Output, Done, Folder;
    bool Entered;
  } around[] = {
      {"/videos", {}, "/videos/in/sub", true},     {"/", {}, "/videos/in/sub", true},
      {"/out", "/videos", "/videos/in/sub", true}, {"/videos/in/out", "/videos", "/videos/in/out/x", false},
      {"/videos/in2", {}, "/videos/in/sub", true}, {"/elsewhere", {}, "/videos/in/sub/deeper", true},
  };
  for (const auto &c : around) {
    // Compared by prefix alone, an own folder such as /videos or / would shut out the whole watch.
    // It is passed over, while an output folder inside the watch still counts even when the done
    // folder lies above.
    TWatchSettings settings = Settings(c.Output, c.Done);
    settings.Folder = "/videos/in";
    EXPECT_EQ(TWatchRules(settings).EntersFolder(c.Folder), c.Entered) << c.Output << " " << c.Done << " " << c.Folder;
  }
}

TEST(WatchRules, TheStateFileKeepsEveryRecordThroughOddPathsAndOtherWriters) {
  // Tabs, newlines and backslashes must be escaped, because the state text has one record a line
  // with tabs between its fields. The long time is in nanoseconds and would lose digits if it
  // passed through a double.
  const std::map<std::string, TWatchRecord> records{
      {"/watch/a b.mkv", TWatchRecord{10, 1702681234123456789, true, "/out/a b_(new).mp4", {}}},
      {"/watch/tab\there\\new\nline.mp4", TWatchRecord{20, 5, false, {}, "Invalid data\tfound"}},
  };
  const std::string text = WatchStateText(records);
  // A line of no known form and one with a letter where a number belongs are skipped without
  // losing the good records.
  const auto back = ParseWatchState(text + "garbage line\nfailed\tx\t1\t/p\tm\n");
  ASSERT_EQ(back.size(), 2u);
  for (const auto &[path, record] : records) {
    ASSERT_TRUE(back.count(path)) << path;
    EXPECT_EQ(back.at(path).Size, record.Size);
    EXPECT_EQ(back.at(path).MTimeNs, record.MTimeNs);
    EXPECT_EQ(back.at(path).Ok, record.Ok);
    EXPECT_EQ(back.at(path).Output, record.Output);
    EXPECT_EQ(back.at(path).Message, record.Message);
  }

  // Two watches sharing an output folder keep each other's records.
  test::TTempDir folder;
  const std::string state = WatchStatePath(folder.Path());
  EXPECT_EQ(state, folder.Path() + "/.marvowatch");
  // Each save passes only its own records and merges them into the file. The second must keep
  // /one/a.mkv, and the third replaces that record while keeping /two/b.mkv.
  SaveWatchState(state, {{"/one/a.mkv", TWatchRecord{1, 1, true, "/o/a.mp4", {}}}});
  SaveWatchState(state, {{"/two/b.mkv", TWatchRecord{2, 2, false, {}, "bad"}}});
  const auto merged = SaveWatchState(state, {{"/one/a.mkv", TWatchRecord{3, 3, true, "/o/a_(new_1).mp4", {}}}});
  EXPECT_EQ(merged.size(), 2u);
  EXPECT_EQ(LoadWatchState(state).at("/one/a.mkv").Size, 3);
  EXPECT_EQ(LoadWatchState(state).at("/two/b.mkv").Message, "bad");
  // A state file that does not exist reads as no records, as on the first run.
  EXPECT_TRUE(LoadWatchState(folder.File("missing/.marvowatch")).empty());
}

// The stream is closed at the end of the statement, so the text is on disk before the caller scans
// or moves the file.
void WriteText(const std::string &path, const std::string &text) {
  std::ofstream(path) << text;
}

TEST(WatchRules, AScanEntersOnlyWhatTheRulesAllowAndSkipsClaimedOutputs) {
  test::TTempDir root;
  const std::string watch = root.File("watch");
  // mkdir makes no parents, so "watch" has to come before the folders inside it.
  for (const char *folder : {"watch", "watch/sub", "watch/out", "elsewhere"}) mkdir(root.File(folder).c_str(), 0755);
  WriteText(watch + "/a.mkv", "a");
  WriteText(watch + "/sub/b.mkv", "bb");
  WriteText(watch + "/out/c_(new).mp4", "c");
  WriteText(watch + "/.d.mkv.Xy.part", "d");
  WriteText(root.File("elsewhere/e.mkv"), "e");
  // The link leads out of the watched folder; e.mkv must not turn up through it.
  ASSERT_EQ(symlink(root.File("elsewhere").c_str(), (watch + "/link").c_str()), 0);
  // An output a live run is finishing: its claim names this very process.
  TOutputClaim claim;
  // This output lies outside the output folder and has an ordinary name, so only the claim keeps
  // it out of the scans below.
  ASSERT_EQ(claim.Make(watch + "/f_(new).mp4"), TOutputClaim::TResult::Made);
  WriteText(watch + "/f_(new).mp4", "f");

  TWatchSettings settings = Settings(watch + "/out");
  settings.Folder = watch;
  const TWatchScan deep = ScanWatchFolder(TWatchRules(settings));
  EXPECT_FALSE(deep.FolderMissing);
  EXPECT_EQ(Paths(deep.Files), (TStrings{watch + "/a.mkv", watch + "/sub/b.mkv"}));
  // The watched folder itself is listed first; the output folder and the link were not entered.
  EXPECT_EQ(deep.Folders, (TStrings{watch, watch + "/sub"}));
  EXPECT_EQ(deep.Files[1].Size, 2);

  settings.Recursive = false;
  EXPECT_EQ(Paths(ScanWatchFolder(TWatchRules(settings)).Files), TStrings{watch + "/a.mkv"});
  // A missing folder is reported as such, so it can be told from an empty one.
  settings.Folder = root.File("gone");
  EXPECT_TRUE(ScanWatchFolder(TWatchRules(settings)).FolderMissing);
}

TEST(WatchRules, AMovedOriginalNeverReplacesAFileInTheDoneFolder) {
  test::TTempDir root;
  const std::string done = root.File("done");
  mkdir(done.c_str(), 0755);
  WriteText(done + "/clip.mkv", "older");
  WriteText(done + "/clip (1).mkv", "older too");
  // Both rounds move a file of the same name. clip.mkv and clip (1).mkv are taken, so the first
  // gets (2) and the second (3).
  for (const char *text : {"first", "second"}) {
    WriteText(root.File("clip.mkv"), text);
    std::string error;
    const std::string moved = MoveToDoneFolder(root.File("clip.mkv"), done, error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(ReadWholeFile(moved), std::string(text));
    // No value means the file cannot be read: the original is gone from its place.
    EXPECT_FALSE(ReadWholeFile(root.File("clip.mkv")));
  }
  EXPECT_EQ(ReadWholeFile(done + "/clip.mkv"), std::string("older"));
  EXPECT_EQ(ReadWholeFile(done + "/clip (1).mkv"), std::string("older too"));
  EXPECT_EQ(ReadWholeFile(done + "/clip (2).mkv"), std::string("first"));
  EXPECT_EQ(ReadWholeFile(done + "/clip (3).mkv"), std::string("second"));

  // Another file system (the scratch folder against /dev/shm): copied, then removed.
  if (access("/dev/shm", W_OK) == 0) {
    test::TTempDir local;
    WriteText(local.File("far.mp4"), "far");
    // The process id keeps test runs at the same time apart. The folder is not made here, so the
    // move has to create it.
    const std::string shm = "/dev/shm/marvo-done-" + std::to_string(getpid());
    std::string error;
    const std::string moved = MoveToDoneFolder(local.File("far.mp4"), shm, error);
    EXPECT_EQ(ReadWholeFile(moved), std::string("far")) << error;
    EXPECT_FALSE(ReadWholeFile(local.File("far.mp4")));
    // This folder lies outside the scratch folders and is removed by hand, the file first because
    // rmdir takes only an empty folder.
    unlink(moved.c_str());
    rmdir(shm.c_str());
  }
  std::string error;
  // An original that does not exist gives an empty path and an error text.
  EXPECT_TRUE(MoveToDoneFolder(root.File("nothing.mkv"), done, error).empty());
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace marvo
