#pragma once

#include <QAbstractTableModel>

#include "app/SourceList.h"

namespace marvo {

// The source list as Qt's views see it: five columns while it has rows, none while it is empty.
// Every change to the rows goes through this model so that the view follows.
class TSourceListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TSourceListModel(QObject *parent = nullptr);

  // What a sort by a column compares: the lengths as numbers of seconds, the other columns as
  // their texts.
  static constexpr int SortRole = Qt::UserRole;

  const TSourceList &List() const { return FList; }
  // A row's record for a change made at once (call RowChanged afterwards). Never kept across an
  // event loop: a dialog edits a copy and hands it back with WriteRecord.
  TlvFilesRecord &Record(int row) { return FList.Row(row).Record; }
  void RowChanged(int row);
  // The row's id, 0 for an invalid row; the row of an id, -1 when it is gone.
  uint64_t RowId(int row) const { return FList.ValidIndex(row) ? FList.Row(row).Id : 0; }
  int RowOf(uint64_t id) const { return FList.IndexOf(id); }
  // Writes an edited copy back into the row of `id`; false (and nothing written) when that row is
  // gone.
  bool WriteRecord(uint64_t id, const TlvFilesRecord &record);
  // The target column of every row, in row order (sizes that differ from the list are ignored).
  void SetOutputFiles(const std::vector<std::string> &paths);
  // What the row of `id` shows in its progress column ("<p>%", its last result, or empty) and the
  // tool tip that says why it failed.
  void SetProgress(uint64_t id, const std::string &text, const std::string &tip = std::string());

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  // A click on the list's header: the rows by that column, the lengths as times and the texts as a
  // file manager sorts names (numbers by their value, letters without regard to case). Rows that
  // compare equal keep their order; every row keeps its id, and the selection stays on its row.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Appends a checked row; answers its index.
  int AppendRow(TlvFilesRecord record);
  // Answers the row to select afterwards, or -1 when the list became empty.
  int RemoveRow(int row);
  void Clear();
  void CheckAll();
  void UncheckAll();
  void ReverseCheck();
  void SetChecked(int row, bool checked);

 private:
  void ChecksChanged();

  TSourceList FList;
};

}  // namespace marvo
