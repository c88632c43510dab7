/*
 * Presents the row list to Qt's views and pairs changes to it with the notifications those views
 * rely on. Callers that finish later address a row by id, which is looked up again at the moment
 * of writing, so a sort or removal in between cannot redirect the write. Sorting reads its keys
 * through data() under SortRole, then moves the rows and the views' persistent indexes together.
 */
#include "gui/SourceListModel.h"

#include <QCollator>
#include <algorithm>
#include <numeric>

#include "common/ClockText.h"

namespace marvo {

TSourceListModel::TSourceListModel(QObject *parent) : QAbstractTableModel(parent) {}

void TSourceListModel::RowChanged(int row) {
  // The role list stays empty, which tells views that everything may have changed. The main window
  // looks for CheckStateRole in that list, so this signal does not make it plan the target names
  // again.
  if (FList.ValidIndex(row)) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool TSourceListModel::WriteRecord(uint64_t id, const TlvFilesRecord &record) {
  const int row = FList.IndexOf(id);
  if (row < 0) return false;
  // Only the record is replaced; the row's id, check mark and progress texts lie outside it and
  // survive.
  FList.Row(row).Record = record;
  RowChanged(row);
  return true;
}

void TSourceListModel::SetProgress(uint64_t id, const std::string &text, const std::string &tip) {
  const int row = FList.IndexOf(id);
  // Repeating the same text and tip emits nothing, which spares the view a repaint.
  if (row < 0 || (FList.Row(row).Progress == text && FList.Row(row).ProgressTip == tip)) return;
  FList.Row(row).Progress = text;
  FList.Row(row).ProgressTip = tip;
  const QModelIndex cell = index(row, TSourceList::colProgress);
  emit dataChanged(cell, cell);
}

int TSourceListModel::rowCount(const QModelIndex &parent) const {
  // A table has no child rows, so a valid parent has none.
  return parent.isValid() ? 0 : FList.Count();
}

int TSourceListModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() || FList.Empty() ? 0 : TSourceList::ColumnCount;
}

QVariant TSourceListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || !FList.ValidIndex(index.row())) return {};
  const TSourceRow &row = FList.Row(index.row());
  if (role == Qt::CheckStateRole && index.column() == 0) return row.Checked ? Qt::Checked : Qt::Unchecked;
  // The name tells the files apart at a glance; the whole path is a hover away.
  if (role == Qt::ToolTipRole && index.column() == TSourceList::colSource)
    return QString::fromStdString(row.Record.SourceFile);
  const bool length = index.column() == TSourceList::colLength || index.column() == TSourceList::colTrimmed;
  if (role == Qt::TextAlignmentRole && length) return int(Qt::AlignRight | Qt::AlignVCenter);
  // Lengths leave here as plain seconds, so sort() compares numbers rather than clock texts.
  if (role == SortRole && length)
    return index.column() == TSourceList::colLength ? row.Record.Duration : row.TrimmedSeconds();
  if (role == Qt::ToolTipRole && index.column() == TSourceList::colProgress && !row.ProgressTip.empty())
    return QString::fromStdString(row.ProgressTip);
  // SortRole passes on for the text columns, whose sort key is the text they display.
  if (role != Qt::DisplayRole && role != SortRole) return {};
  switch (index.column()) {
    case TSourceList::colSource:
      return QString::fromStdString(row.SourceName());
    case TSourceList::colLength:
      return QString::fromStdString(FormatClock(row.Record.Duration));
    case TSourceList::colTrimmed:
      return QString::fromStdString(FormatClock(row.TrimmedSeconds()));
    case TSourceList::colTarget:
      return QString::fromStdString(row.OutputName());
    case TSourceList::colProgress:
      return QString::fromStdString(row.Progress);
    case TSourceList::colFolder:
      return QString::fromStdString(row.SourceFolder());
    default:
      return {};
  }
}

bool TSourceListModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (role != Qt::CheckStateRole || index.column() != 0 || !FList.ValidIndex(index.row())) return false;
  // A partially checked value counts as unchecked.
  SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
  return true;
}

QVariant TSourceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // The first click on a column sorts it from the smallest, whatever the last column's order was.
  if (role == Qt::InitialSortOrderRole) return int(Qt::AscendingOrder);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case 0:
      return tr("来源");
    case 1:
      return tr("长度");
    case 2:
      return tr("修剪长度");
    case 3:
      return tr("目标文件");
    case 4:
      return tr("进度");
    case 5:
      return tr("文件夹");
    default:
      return {};
  }
}

Qt::ItemFlags TSourceListModel::flags(const QModelIndex &index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) result |= Qt::ItemIsUserCheckable;
  return result;
}

void TSourceListModel::sort(int column, Qt::SortOrder order) {
  const int count = FList.Count();
  // A negative column, Qt's way of saying unsorted, leaves the rows as they are.
  if (column < 0 || column >= TSourceList::ColumnCount || count < 2) return;
  const bool length = column == TSourceList::colLength || column == TSourceList::colTrimmed;
  // Keys are fetched once per row, not once per comparison; only the vector that suits the column
  // is filled.
  std::vector<int> numbers(count);
  std::vector<QString> texts(count);
  for (int row = 0; row < count; ++row) {
    const QVariant key = data(index(row, column), SortRole);
    if (length)
      numbers[row] = key.toInt();
    else
      texts[row] = key.toString();
  }
  // The C locale would compare code units only: names sort as people read them in any locale.
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator(locale);
  // Digit runs compare by value, so "clip2" comes before "clip10".
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const auto less = [&](int a, int b) {
    return length ? numbers[a] < numbers[b] : collator.compare(texts[a], texts[b]) < 0;
  };
  // Maps new positions to old rows: lengths 30, 10, 20 in ascending order give {1, 2, 0}.
  std::vector<int> sorted(count);
  std::iota(sorted.begin(), sorted.end(), 0);
  // Descending order swaps the arguments instead of reversing the result, so equal rows keep their
  // order both ways.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](int a, int b) { return order == Qt::AscendingOrder ? less(a, b) : less(b, a); });
  // Ascending row numbers mean that nothing moves, so the layout signals and the renaming they set
  // off are skipped.
  if (std::is_sorted(sorted.begin(), sorted.end())) return;

  // Has to precede the reordering, because views use this signal to save their state as persistent
  // indexes.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newRowOf(count);
  // The inverse map, from old row to new position: {1, 2, 0} becomes {2, 0, 1}, so old row 0 ends
  // up at row 2.
  for (int row = 0; row < count; ++row) newRowOf[sorted[row]] = row;
  FList.Reorder(sorted);
  // Both lists are matched by position, so an invalid index still gets an entry in the second one.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  for (const QModelIndex &old : before)
    after << (old.isValid() ? index(newRowOf[old.row()], old.column()) : QModelIndex());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TSourceListModel::AppendRow(TlvFilesRecord record) {
  // The columns come with the first row, so the first row changes the whole shape.
  if (FList.Empty()) {
    beginResetModel();
    const int row = FList.Add(std::move(record));
    endResetModel();
    return row;
  }
  // Qt wants the positions the new rows will have, so the count is read before the add: with 3
  // rows, first and last are both 3.
  beginInsertRows(QModelIndex(), FList.Count(), FList.Count());
  const int row = FList.Add(std::move(record));
  endInsertRows();
  return row;
}

int TSourceListModel::RemoveRow(int row) {
  if (!FList.ValidIndex(row)) return -1;
  // Removing the last row also takes the columns away, which a row removal cannot announce, so the
  // model is reset.
  if (FList.Count() == 1) {
    Clear();
    return -1;
  }
  beginRemoveRows(QModelIndex(), row, row);
  const int next = FList.RemoveAt(row);
  endRemoveRows();
  return next;
}

void TSourceListModel::Clear() {
  beginResetModel();
  FList.Clear();
  endResetModel();
}

void TSourceListModel::CheckAll() {
  FList.CheckAll();
  ChecksChanged();
}

void TSourceListModel::UncheckAll() {
  FList.UncheckAll();
  ChecksChanged();
}

void TSourceListModel::ReverseCheck() {
  FList.ReverseCheck();
  ChecksChanged();
}

void TSourceListModel::SetChecked(int row, bool checked) {
  // Also absorbs the -1 that the window passes when no row is selected.
  if (!FList.ValidIndex(row)) return;
  FList.SetChecked(row, checked);
  // The main window answers this role by planning the target names again.
  emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

void TSourceListModel::SetOutputFiles(const std::vector<std::string> &paths) {
  if (FList.Empty() || paths.size() != static_cast<size_t>(FList.Count())) return;
  for (int row = 0; row < FList.Count(); ++row) FList.Row(row).Record.OutputFile = paths[static_cast<size_t>(row)];
  // Naming only DisplayRole matters: the window calls this method when check marks change, so
  // announcing CheckStateRole here would start that cycle again.
  emit dataChanged(index(0, 3), index(FList.Count() - 1, 3), {Qt::DisplayRole});
}

void TSourceListModel::ChecksChanged() {
  // An empty list has no last row to build an index from.
  if (!FList.Empty()) emit dataChanged(index(0, 0), index(FList.Count() - 1, 0), {Qt::CheckStateRole});
}

}  // namespace marvo
