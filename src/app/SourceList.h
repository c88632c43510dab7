#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/SourceFileRecord.h"

namespace marvo {

// One row of the source list: the file's record, its check box and what the progress column shows.
struct TSourceRow {
  // Given when the row is added and never reused in the list's life: what a dialog or a batch
  // holds to find the row again after the user went on working.
  uint64_t Id = 0;
  TlvFilesRecord Record;
  bool Checked = true;
  std::string Progress;     // the row's last result: "" before any, "<p>%" while converting, then its end
  std::string ProgressTip;  // why the row's last conversion failed, else ""

  // The planned output's file name, as the target column shows it.
  std::string OutputName() const;
  // The source's file name and its folder, as the source and folder columns show them.
  std::string SourceName() const;
  std::string SourceFolder() const;
  // Whole seconds left after trimming: the trim length when one is set, else the source's length
  // from the trim start on.
  int TrimmedSeconds() const;
};

// The rows of the next batch and the rules that change them, without any widget. Row order is the
// order the files were added in; at most one row is selected, and the window keeps that index.
//
// Rows live in a vector that moves when rows come and go, and rows keep coming while files are read
// in the background. So nothing keeps a pointer, a reference or an index into the rows across an
// event loop (a dialog, a batch, a posted call): it keeps the row's Id, and the record it edits is
// its own copy, written back through the Id afterwards (a row gone by then is left alone).
class TSourceList {
 public:
  // The columns in the model's order. The folder column came last, so that the others kept their
  // places; it is hidden until the user shows it from the header's menu.
  enum TColumn { colSource = 0, colLength, colTrimmed, colTarget, colProgress, colFolder };
  static constexpr int ColumnCount = 6;
  // The widths the columns first show at; 0 for a column hidden at first.
  static int ColumnWidth(int column);
  // The width a hidden column gets when it is shown.
  static int ShownColumnWidth(int column);

  int Count() const { return static_cast<int>(FRows.size()); }
  bool Empty() const { return FRows.empty(); }
  bool ValidIndex(int index) const { return index >= 0 && index < Count(); }
  const TSourceRow &Row(int index) const { return FRows.at(index); }
  TSourceRow &Row(int index) { return FRows.at(index); }

  // Rows are told apart by their source path, compared exactly (case matters on Linux).
  bool Contains(const std::string &sourceFile) const;
  // The row that has this id now, -1 when it is gone.
  int IndexOf(uint64_t id) const;
  // Appends a checked row with a new id; answers its index.
  int Add(TlvFilesRecord record);
  // Deletes the row and answers the row to select afterwards: the one that took its place, the
  // new last row when it was the last, -1 when the list is now empty or the index was invalid.
  int RemoveAt(int index);
  void Clear() { FRows.clear(); }
  // Puts the rows in a new order (a sort by a column): `order[i]` is the index of the row that comes
  // i-th. Each row keeps its id, record and check box. False, and nothing changed, unless `order`
  // names every row once.
  bool Reorder(const std::vector<int> &order);

  void CheckAll() { SetAllChecked(true); }
  void UncheckAll() { SetAllChecked(false); }
  void ReverseCheck();
  // Sets the check box of one row; an invalid index (no selection) does nothing.
  void SetChecked(int index, bool checked);
  int CheckedCount() const;

 private:
  void SetAllChecked(bool checked);

  std::vector<TSourceRow> FRows;
  uint64_t FNextId = 1;
};

}  // namespace marvo
