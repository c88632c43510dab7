/*
 * Writes the ticked rows of the source list to a queue file and reads such a file back into the
 * list. Saving gathers records from the model and adds the window's current profile and output
 * folder. Opening runs in a fixed order: load, plan against the present list, store the queue's
 * settings, append rows, refresh the boxes, then report what was left out. A refusal or an
 * exception before the append leaves the list as it was.
 */
#include "gui/QueueCommands.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <exception>

#include "app/GlobalUnit.h"
#include "app/QueueWindowRules.h"
#include "gui/SourceListModel.h"
#include "gui/dialogs/SaveFileSeam.h"
#include "gui/dialogs/UiSeams.h"

namespace marvo {

namespace {

QString Q(const std::string &text) {
  return QString::fromStdString(text);
}

}  // namespace

// The base class reads `links.Window` before the move into `FLinks`, since bases are initialised
// first. Each insertion goes directly ahead of `before`, so the menu order is Open, Save,
// separator.
TQueueCommands::TQueueCommands(TWindowLinks links, QMenu *fileMenu, QAction *before)
    : QObject(links.Window), FLinks(std::move(links)) {
  FOpen = new QAction(tr("打开队列(&O)..."), fileMenu);
  FOpen->setObjectName("actOpenQueue");
  FSave = new QAction(tr("保存队列(&Q)..."), fileMenu);
  FSave->setObjectName("actSaveQueue");
  fileMenu->insertAction(before, FOpen);
  fileMenu->insertAction(before, FSave);
  fileMenu->insertSeparator(before);
  connect(FOpen, &QAction::triggered, this, &TQueueCommands::OpenQueue);
  connect(FSave, &QAction::triggered, this, &TQueueCommands::SaveQueue);
  connect(FLinks.Model, &QAbstractItemModel::modelReset, this, &TQueueCommands::UpdateActions);
  connect(FLinks.Model, &QAbstractItemModel::rowsInserted, this, &TQueueCommands::UpdateActions);
  connect(FLinks.Model, &QAbstractItemModel::rowsRemoved, this, &TQueueCommands::UpdateActions);
  UpdateActions();
}

// Looks at rows, not ticks, so Save stays enabled when rows exist but none is ticked; SaveQueue
// handles that case itself.
void TQueueCommands::UpdateActions() {
  FSave->setEnabled(!FLinks.Model->List().Empty());
}

QStringList TQueueCommands::Filters() const {
  return {tr("队列文件 (*%1)").arg(QueueFileExtension), tr("所有文件 (*)")};
}

void TQueueCommands::Warn(const QString &text) const {
  ui::ShowMessage(FLinks.Window, QMessageBox::Warning, Q(GlobalObject().AppName()), text);
}

void TQueueCommands::SaveQueue() {
  const TSourceList &list = FLinks.Model->List();
  // Copies of the records, so moving `rows` into the queue later leaves the list intact.
  std::vector<TlvFilesRecord> rows;
  for (int row = 0; row < list.Count(); ++row)
    if (list.Row(row).Checked) rows.push_back(list.Row(row).Record);
  if (rows.empty()) return Warn(tr("没有勾选的文件。队列只保存勾选的文件。"));
  const QString chosen =
      ui::GetSaveFileName(FLinks.Window, Filters(), QDir::homePath() + "/" + tr("队列") + QueueFileExtension);
  if (chosen.isEmpty()) return;
  const std::string path = QueueFileNameFor(chosen.toStdString());
  try {
    // The qualifier is needed: inside this class plain `SaveQueue` finds the member, which takes
    // no arguments.
    marvo::SaveQueue(
        path, QueueOfWindow(GlobalObject(), FLinks.Profile(), FLinks.OutputFolder().toStdString(), std::move(rows)));
  } catch (const std::exception &e) {
    Warn(tr("无法保存队列文件。\n%1").arg(Q(e.what())));
  }
}

void TQueueCommands::OpenQueue() {
  const QStringList picked = ui::GetOpenFileNames(FLinks.Window, Filters());
  if (picked.isEmpty()) return;
  TQueue queue;
  try {
    queue = LoadQueue(picked.first().toStdString());
  } catch (const std::exception &e) {
    return Warn(tr("无法打开队列文件。\n%1").arg(Q(e.what())));
  }
  const TSourceList &list = FLinks.Model->List();
  // The plan asks the list through this callback; nothing is added to the model yet.
  TQueueOpening opening = PlanQueueOpening(queue, [&list](const std::string &source) { return list.Contains(source); });
  if (opening.Refusal == TQueueOpening::TRefusal::CommandLineOnly)
    return Warn(
        tr("这个队列使用只有 marvoconv 才有的选项(无输出格式、引擎选项、扩展名或两遍编码)。"
           "请用 marvoconv --queue 转换它。"));
  try {
    // Comes before any row is appended, so a failed write ends the command with the list
    // unchanged.
    ApplyQueueSettings(GlobalObject().SettingsFile(), queue);
  } catch (const std::exception &e) {
    return Warn(tr("无法保存设置。\n%1").arg(Q(e.what())));
  }
  for (TlvFilesRecord &row : opening.Rows) FLinks.Model->AppendRow(std::move(row));
  // After the rows, so that the new rows are named with the queue's profile and folder too.
  FLinks.ShowStoredChoices();
  // Only `Rows` was moved from, so both lists of left-out files are still whole; each non-empty
  // one gets its own message.
  if (!opening.Missing.empty()) {
    QStringList names;
    for (const std::string &missing : opening.Missing) names << Q(missing);
    Warn(tr("队列中的这些文件找不到,其余的已加入列表:\n%1").arg(names.join('\n')));
  }
  if (!opening.NotRegular.empty()) {
    QStringList names;
    for (const std::string &other : opening.NotRegular) names << Q(other);
    Warn(tr("队列中的这些不是普通文件(例如命名管道或设备),未加入列表:\n%1").arg(names.join('\n')));
  }
}

}  // namespace marvo
