/*
 * Checks the list of source files and the way spare width is shared among table columns. The list
 * tests build their rows through ListOf, change them, and read them back through Files and Checks,
 * so one comparison covers the order or the check marks of the whole list. The column tests use no
 * list: they pass widths and the room available to ColumnExtras or FittedExtras and compare the
 * pixels added to each column.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ColumnFit.h"
#include "app/SourceList.h"

using namespace marvo;

namespace {

// Adds one row for each name, in the given order. The output path is only a filler: the one test
// that reads an output name sets its own first.
TSourceList ListOf(const std::vector<std::string> &files) {
  TSourceList list;
  for (const std::string &file : files) {
    TlvFilesRecord record;
    record.SourceFile = file;
    record.OutputFile = "/out/" + file + "_(new)_ipod.mp4";
    list.Add(record);
  }
  return list;
}

std::vector<std::string> Files(const TSourceList &list) {
  std::vector<std::string> files;
  for (int i = 0; i < list.Count(); ++i) files.push_back(list.Row(i).Record.SourceFile);
  return files;
}

std::vector<bool> Checks(const TSourceList &list) {
  std::vector<bool> checks;
  for (int i = 0; i < list.Count(); ++i) checks.push_back(list.Row(i).Checked);
  return checks;
}

}  // namespace

TEST(SourceList, RemovingSelectsTheRowThatTookItsPlaceOrTheNewLast) {
  struct TCase {
    std::vector<std::string> Rows;
    // The index handed to RemoveAt; -1 stands for no selection.
    int Removed;
    // The index RemoveAt returns, counted after the removal. It is -1 when no row is left and also
    // when the index was out of range.
    int Selected;
    std::vector<std::string> Left;
  };
  const TCase cases[] = {
      {{"a", "b", "c"}, 0, 0, {"b", "c"}},  // first: the new first row
      {{"a", "b", "c"}, 1, 1, {"a", "c"}},  // middle: the row that moved up
      {{"a", "b", "c"}, 2, 1, {"a", "b"}},  // last: the new last row
      {{"a"}, 0, -1, {}},                   // only: the list is empty
      {{"a", "b"}, -1, -1, {"a", "b"}},     // nothing selected: nothing happens
      {{"a", "b"}, 5, -1, {"a", "b"}},
  };
  for (const TCase &c : cases) {
    TSourceList list = ListOf(c.Rows);
    EXPECT_EQ(list.RemoveAt(c.Removed), c.Selected) << "removing " << c.Removed;
    EXPECT_EQ(Files(list), c.Left) << "removing " << c.Removed;
  }
}

TEST(SourceList, CheckCommands) {
  TSourceList list = ListOf({"a", "b", "c"});
  EXPECT_EQ(Checks(list), (std::vector<bool>{true, true, true})) << "rows are added checked";
  list.SetChecked(1, false);
  EXPECT_EQ(Checks(list), (std::vector<bool>{true, false, true}));
  // Each row is flipped on its own, so true, false, true becomes false, true, false and one
  // checked row remains.
  list.ReverseCheck();
  EXPECT_EQ(Checks(list), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(list.CheckedCount(), 1);
  list.SetChecked(-1, true);  // no selection
  EXPECT_EQ(Checks(list), (std::vector<bool>{false, true, false}));
  list.CheckAll();
  EXPECT_EQ(list.CheckedCount(), 3);
  list.UncheckAll();
  EXPECT_EQ(list.CheckedCount(), 0);
}

TEST(SourceList, RowsAreToldApartByTheExactPath) {
  TSourceList list = ListOf({"/m/clip.avi"});
  EXPECT_TRUE(list.Contains("/m/clip.avi"));
  EXPECT_FALSE(list.Contains("/m/CLIP.avi"));
  EXPECT_FALSE(list.Contains("/m/clip.avi "));
}

TEST(SourceList, ColumnTexts) {
  TSourceList list = ListOf({"/m/clip.avi"});
  // A reference into the list: the edits below change the stored row itself.
  TSourceRow &row = list.Row(0);
  row.Record.Duration = 95;
  row.Record.OutputFile = "/out/clip_(new)_ipod.mp4";
  EXPECT_EQ(row.OutputName(), "clip_(new)_ipod.mp4");
  EXPECT_EQ(row.SourceName(), "clip.avi");
  EXPECT_EQ(row.SourceFolder(), "/m");
  row.Record.SourceFile = "/clip.avi";
  EXPECT_EQ(row.SourceFolder(), "/") << "the root keeps its one slash";
  row.Record.SourceFile = "/m/clip.avi";
  // Duration is in seconds, StartTime and TrimLength in milliseconds: 95 - 60000 / 1000 leaves 35.
  EXPECT_EQ(row.TrimmedSeconds(), 95) << "untrimmed: the source's length";
  row.Record.StartTime = 60000;
  EXPECT_EQ(row.TrimmedSeconds(), 35) << "a start alone: from there to the end";
  // A length takes over from the rest of the source: 30500 ms counts as 30 whole seconds, not the
  // 35 that remain after the start.
  row.Record.TrimLength = 30500;
  EXPECT_EQ(row.TrimmedSeconds(), 30);
  // A length of 0 means none is set, so the start alone counts again; 95 - 120 would be negative
  // and is held at 0.
  row.Record.TrimLength = 0;
  row.Record.StartTime = 120000;
  EXPECT_EQ(row.TrimmedSeconds(), 0) << "a start beyond the known length";
}

TEST(SourceList, ReorderMovesWholeRowsAndRefusesWhatIsNoOrder) {
  TSourceList list = ListOf({"a", "b", "c"});
  list.SetChecked(1, false);
  const uint64_t idOfB = list.Row(1).Id;
  // In turn: empty, too short, an index twice, an index out of range, too long. A refused order
  // must leave the rows as they were.
  for (const std::vector<int> &bad : std::vector<std::vector<int>>{{}, {0, 1}, {0, 1, 1}, {0, 1, 3}, {2, 1, 0, 0}}) {
    EXPECT_FALSE(list.Reorder(bad));
    EXPECT_EQ(Files(list), (std::vector<std::string>{"a", "b", "c"}));
  }
  // The order gives the old index for each new place: old row 1 comes first, so the result is b,
  // c, a. Read the other way round it would give c, a, b.
  ASSERT_TRUE(list.Reorder({1, 2, 0}));
  EXPECT_EQ(Files(list), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(Checks(list), (std::vector<bool>{false, true, true}));
  // The id stays with its row, so it finds b at its new place.
  EXPECT_EQ(list.IndexOf(idOfB), 0);
  // A row added afterwards still gets an id of its own.
  TlvFilesRecord record;
  record.SourceFile = "d";
  list.Add(record);
  for (int row = 0; row < 3; ++row) EXPECT_NE(list.Row(row).Id, list.Row(3).Id);
}

TEST(ColumnFit, SpareRoomGoesToTheGrowingColumnsByTheirWidths) {
  const std::vector<int> growing = {0, 3};
  // A width of 0 is a hidden column, and Extras holds the pixels to add, not the final widths. At
  // 740 the widths take 480, and the 260 left split as 140 and 120. At 481 both shares of the
  // single pixel round down to 0, so the first growing column gets it.
  struct Case {
    std::vector<int> Widths;
    int Available;
    std::vector<int> Extras;
  } cases[] = {
      {{140, 70, 90, 120, 60, 0}, 480, {0, 0, 0, 0, 0, 0}},      // no room to spare
      {{140, 70, 90, 120, 60, 0}, 400, {0, 0, 0, 0, 0, 0}},      // less than needed
      {{140, 70, 90, 120, 60, 0}, 740, {140, 0, 0, 120, 0, 0}},  // in proportion
      {{140, 70, 90, 120, 60, 0}, 481, {1, 0, 0, 0, 0, 0}},      // rounding to the first
      {{140, 70, 90, 0, 60, 150}, 610, {100, 0, 0, 0, 0, 0}},    // a hidden target takes nothing
      {{140, 70}, 300, {90, 0}},                                 // fewer columns than growing
  };
  for (const Case &c : cases) EXPECT_EQ(ColumnExtras(c.Widths, c.Available, growing), c.Extras) << c.Available;
  // The only growing column present is hidden, so the 230 spare pixels go to no one.
  EXPECT_EQ(ColumnExtras({0, 70}, 300, growing), (std::vector<int>{0, 0}));
}

TEST(ColumnFit, AColumnIsFirstRaisedToItsLongestWordAndTheRestGoesToTheNames) {
  const std::vector<int> growing = {0, 3, 5};
  const std::vector<int> least = {0, 0, 0, 0, 78, 0};  // "Not reached" in the result column
  // The raise is taken before the spare room is shared: 78 - 60 adds 18 to the result column, and
  // at 758 that leaves 758 - 498 = 260 for the growing ones. At 480 nothing is spare, yet the 18
  // are still added.
  struct Case {
    std::vector<int> Widths;
    int Available;
    std::vector<int> Extras;
  } cases[] = {
      {{140, 70, 90, 120, 60, 0}, 480, {0, 0, 0, 0, 18, 0}},           // the word first, even if the list scrolls
      {{140, 70, 90, 120, 60, 0}, 758, {140, 0, 0, 120, 18, 0}},       // the rest to the names by their widths
      {{140, 70, 90, 120, 60, 200}, 1158, {140, 0, 0, 120, 18, 200}},  // and to a folder column shown
      {{140, 70, 90, 120, 90, 0}, 770, {140, 0, 0, 120, 0, 0}},        // a column wide enough stays
      {{140, 70, 90, 120, 0, 0}, 420, {0, 0, 0, 0, 0, 0}},             // a hidden one is not raised
  };
  for (const Case &c : cases) EXPECT_EQ(FittedExtras(c.Widths, least, c.Available, growing), c.Extras) << c.Available;
  EXPECT_EQ(FittedExtras({140, 70}, {}, 300, growing), (std::vector<int>{90, 0})) << "no needs given";
}
