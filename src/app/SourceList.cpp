/*
 * Keeps the source rows and answers what the list's columns show. Callers address rows by index,
 * which shifts when rows are removed or reordered; IndexOf leads from the lasting Id back to the
 * current index.
 */
#include "app/SourceList.h"

#include <algorithm>

#include "common/Paths.h"

namespace marvo {

std::string TSourceRow::OutputName() const {
  return ExtractFileName(Record.OutputFile);
}

std::string TSourceRow::SourceName() const {
  return ExtractFileName(Record.SourceFile);
}

std::string TSourceRow::SourceFolder() const {
  std::string folder = ExtractFilePath(Record.SourceFile);
  // The size test keeps the root folder as "/".
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Division drops part seconds: a trim length of 1999 ms gives 1, and a 60 s source started at 1500
// ms gives 59. A start beyond the known duration gives 0.
int TSourceRow::TrimmedSeconds() const {
  if (Record.TrimLength > 0) return Record.TrimLength / 1000;
  // A start without a length converts from there to the end.
  return std::max(0, Record.Duration - Record.StartTime / 1000);
}

int TSourceList::ColumnWidth(int column) {
  return column == colFolder ? 0 : ShownColumnWidth(column);
}

int TSourceList::ShownColumnWidth(int column) {
  // Widths stand in the order of TColumn, so a new column needs its place here and in ColumnCount.
  static constexpr int widths[ColumnCount] = {140, 70, 90, 120, 60, 200};
  return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

bool TSourceList::Contains(const std::string &sourceFile) const {
  return std::any_of(FRows.begin(), FRows.end(),
                     [&](const TSourceRow &row) { return row.Record.SourceFile == sourceFile; });
}

int TSourceList::IndexOf(uint64_t id) const {
  const auto found = std::find_if(FRows.begin(), FRows.end(), [id](const TSourceRow &row) { return row.Id == id; });
  return found == FRows.end() ? -1 : static_cast<int>(found - FRows.begin());
}

int TSourceList::Add(TlvFilesRecord record) {
  TSourceRow row;
  // Ids start at 1, so a default row's 0 is never found.
  row.Id = FNextId++;
  row.Record = std::move(record);
  FRows.push_back(std::move(row));
  return Count() - 1;
}

int TSourceList::RemoveAt(int index) {
  if (!ValidIndex(index)) return -1;
  FRows.erase(FRows.begin() + index);
  if (FRows.empty()) return -1;
  // Count() is already the reduced one: removing index 2 of three rows gives min(2, 1) = 1.
  return std::min(index, Count() - 1);
}

bool TSourceList::Reorder(const std::vector<int> &order) {
  // Equal size, valid indexes and no repeats together prove that each row is named once; {0, 0, 2}
  // fails at the second 0. All checks run before the first move, because a refusal halfway would
  // leave emptied rows behind.
  if (order.size() != FRows.size()) return false;
  std::vector<bool> seen(FRows.size(), false);
  for (int index : order) {
    if (!ValidIndex(index) || seen[index]) return false;
    seen[index] = true;
  }
  std::vector<TSourceRow> rows;
  rows.reserve(FRows.size());
  for (int index : order) rows.push_back(std::move(FRows[index]));
  FRows = std::move(rows);
  return true;
}

void TSourceList::ReverseCheck() {
  for (TSourceRow &row : FRows) row.Checked = !row.Checked;
}

void TSourceList::SetChecked(int index, bool checked) {
  if (ValidIndex(index)) FRows[index].Checked = checked;
}

int TSourceList::CheckedCount() const {
  return static_cast<int>(std::count_if(FRows.begin(), FRows.end(), [](const TSourceRow &row) { return row.Checked; }));
}

void TSourceList::SetAllChecked(bool checked) {
  for (TSourceRow &row : FRows) row.Checked = checked;
}

}  // namespace marvo
