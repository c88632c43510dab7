#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace marvo {

class TSourceListModel;

// File > "Save queue..." and "Open queue..." of the main window: the batch of the list written to a
// queue file and read back (rules in app/QueueWindowRules.h). The file dialogs and messages go
// through the windows' seams.
class TQueueCommands : public QObject {
  Q_OBJECT

 public:
  // What the commands need of the main window; the model is the window's and outlives this object.
  struct TWindowLinks {
    QWidget *Window = nullptr;
    TSourceListModel *Model = nullptr;
    std::function<int()> Profile;             // the profile box's index
    std::function<QString()> OutputFolder;    // the folder box's text
    std::function<void()> ShowStoredChoices;  // profile and folder boxes from the settings
  };

  // Adds the two items to `fileMenu` before `before`.
  TQueueCommands(TWindowLinks links, QMenu *fileMenu, QAction *before);

  void SaveQueue();
  void OpenQueue();
  QAction *SaveAction() const { return FSave; }
  QAction *OpenAction() const { return FOpen; }

 private:
  void UpdateActions();
  QStringList Filters() const;
  void Warn(const QString &text) const;

  TWindowLinks FLinks;
  QAction *FSave = nullptr;
  QAction *FOpen = nullptr;
};

}  // namespace marvo
