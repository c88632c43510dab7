// The windows while the user goes on working: dialogs on rows that keep arriving, a trim dialog whose
// file is slow to open, Clear during a large add, names given relative to the current folder.

#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "app/GlobalUnit.h"
#include "gui/BatchController.h"
#include "gui/MarvoApplication.h"
#include "gui/PreviewPane.h"
#include "gui/QtDispatcher.h"
#include "gui/SourceListModel.h"
#include "gui/TfrmMain.h"
#include "gui/dialogs/TfrmCrop.h"
#include "gui/dialogs/TfrmProgress.h"
#include "gui/dialogs/TfrmTrim.h"
#include "player/FFPlayer.h"
#include "support/TestSupport.h"
#include "support/qt/MainWindowTest.h"
#include "support/qt/QtTestSupport.h"

using namespace marvo;

namespace {

constexpr int Patience = 60000;

QString Clip() {
  return QString::fromStdString(
      test::Fixture("lifetimes_h264_aac.mkv",
                    "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i sine=duration=4 "
                    "-c:v libx264 -preset medium -c:a aac -ac 2"));
}

}  // namespace

class WindowLifetimesTest : public test::TMainWindowTest {
  Q_OBJECT

 private:
  std::unique_ptr<test::TTempDir> FFolder;

  // `count` copies of the clip, as a large add brings them.
  QStringList Copies(int count, const QString &prefix = "copy") {
    QStringList files;
    for (int i = 0; i < count; ++i) {
      const QString file = QString::fromStdString(FFolder->File(QString("%1%2.mkv").arg(prefix).arg(i).toStdString()));
      if (!QFile::exists(file)) QFile::copy(Clip(), file);
      files << file;
    }
    return files;
  }

  int Rows() const { return FWindow->Model().List().Count(); }

  // Adds and waits for the add's one end.
  void AddAndWait(const QStringList &files) {
    QSignalSpy added(FWindow.get(), &TfrmMain::SourcesAdded);
    FWindow->AddSources(files, false);
    QVERIFY(added.count() == 1 || added.wait(Patience));
  }

 private slots:
  void initTestCase() {
    FDispatcher = new TQtDispatcher();
    Clip();
  }

  void init() {
    FRecorder = std::make_unique<test::TUiRecorder>();
    FFolder = std::make_unique<test::TTempDir>();
  }

  void cleanup() {
    FWindow.reset();
    FRecorder.reset();
    FFolder.reset();
  }

  void cleanupTestCase() { delete FDispatcher; }

  // The crop and trim dialogs edit rows while the rows of a large add are still arriving (the list's
  // storage moves meanwhile): OK writes into the row it was opened on, nothing else changes.
  void ADialogOnARowKeepsItsRowWhileRowsArrive() {
    TfrmMain &window = OpenWindow();
    const QStringList files = Copies(40);
    QSignalSpy added(&window, &TfrmMain::SourcesAdded);
    window.AddSources(files, false);
    QTRY_VERIFY_WITH_TIMEOUT(Rows() >= 1, Patience);
    window.SelectRow(0);
    window.ShowCrop();
    TfrmCrop *crop = window.CropDialog();
    QVERIFY(crop && crop->isVisible() && crop->isModal());
    // The add may have ended while the first row was awaited: the spy has kept that end.
    QVERIFY(added.count() == 1 || added.wait(Patience));
    QCOMPARE(Rows(), 40);
    crop->findChild<QSpinBox *>("spedLeft")->setValue(40);
    QTest::mouseClick(crop->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    QVERIFY(!crop->isVisible());
    const int left = window.Model().List().Row(0).Record.CropLeft;
    QVERIFY2(left > 0 && left % 2 == 0, "OK wrote the crop into the row it was opened on");
    for (int row = 1; row < Rows(); ++row) QCOMPARE(window.Model().List().Row(row).Record.CropLeft, 0);

    // The same for the trim dialog, with its own player opening the file.
    window.ClearList();
    window.AddSources(Copies(40, "again"), false);
    QTRY_VERIFY_WITH_TIMEOUT(Rows() >= 1, Patience);
    window.SelectRow(0);
    window.ShowTrim();
    TfrmTrim *trim = window.TrimDialog();
    QVERIFY(trim && trim->isVisible() && trim->isModal());
    QTRY_VERIFY_WITH_TIMEOUT(Rows() == 40 && window.PendingFiles() == 0, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(!trim->Opening(), Patience);
    auto *start = trim->findChild<QLineEdit *>("maskedtStartTime");
    start->setText("00:00:01");
    QTest::mouseClick(trim->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    QVERIFY(!trim->isVisible());
    QCOMPARE(window.Model().List().Row(0).Record.StartTime, 1000);
    for (int row = 1; row < Rows(); ++row) QCOMPARE(window.Model().List().Row(row).Record.StartTime, 0);
    QVERIFY(FRecorder->Messages.empty());
  }

  // A row whose dialog is open goes away (Clear): the dialog's OK is left alone, nothing is written.
  void ARowGoneWhileItsDialogIsOpenIsLeftAlone() {
    TfrmMain &window = OpenWindow();
    AddAndWait(Copies(2));
    window.SelectRow(1);
    window.ShowCrop();
    TfrmCrop *crop = window.CropDialog();
    QVERIFY(crop->isVisible());
    window.ClearList();
    AddAndWait(Copies(1, "other"));
    crop->findChild<QSpinBox *>("spedLeft")->setValue(40);
    QTest::mouseClick(crop->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    QCOMPARE(Rows(), 1);
    QCOMPARE(window.Model().List().Row(0).Record.CropLeft, 0);
  }

  // A trim dialog whose file is slow to open (a named pipe without a writer): it is modal before the
  // open starts, Escape during the open closes it quietly, and it opens again as often as asked.
  void TheTrimDialogIsModalBeforeItsOpenAndEscapeCancelsIt() {
    TfrmMain &window = OpenWindow();
    const QString file = Copies(1, "slow").first();
    AddAndWait({file});
    QVERIFY(QFile::remove(file));
    QCOMPARE(mkfifo(file.toLocal8Bit().constData(), 0600), 0);
    window.SelectRow(0);
    for (int round = 0; round < 3; ++round) {
      window.ShowTrim();
      TfrmTrim *trim = window.TrimDialog();
      QVERIFY(trim && trim->isVisible());
      QCOMPARE(QApplication::activeModalWidget(), trim);
      QVERIFY(trim->Opening());
      // A FIFO without writer never opens: a short look shows the open still under way.
      QTest::qWait(200);
      QVERIFY2(trim->Opening(), "the pipe has no writer: the open is still under way");
      QTest::keyClick(trim, Qt::Key_Escape);
      QVERIFY(!trim->isVisible());
      QVERIFY(!trim->Opening());
      QVERIFY(!trim->FFPlayer().Opening() && !trim->FFPlayer().Playing());
      // A failure box would be posted at once; a short look shows none comes.
      QTest::qWait(100);
      QVERIFY2(FRecorder->Messages.empty(), "a cancelled open is no failure");
    }
    // Clear while the dialog's open is under way: the dialog's end writes nothing anywhere.
    window.ShowTrim();
    window.ClearList();
    window.TrimDialog()->reject();
    QCOMPARE(Rows(), 0);
    QVERIFY(FRecorder->Messages.empty());
  }

  // Clear during a large add sticks; the selection moves once per add, only when none was made.
  void ClearDuringALargeAddSticksAndTheSelectionStaysWhereTheUserPutIt() {
    TfrmMain &window = OpenWindow();
    QSignalSpy added(&window, &TfrmMain::SourcesAdded);
    window.AddSources(Copies(40), false);
    QTRY_VERIFY_WITH_TIMEOUT(Rows() >= 1, Patience);
    window.ClearList();
    QCOMPARE(Rows(), 0);
    QCOMPARE(window.PendingFiles(), 0);
    QVERIFY(added.count() == 1 || added.wait(Patience));
    // Rows of the dropped add would be posted with its end; a short look shows none comes late.
    QTest::qWait(300);
    QCOMPARE(Rows(), 0);
    // The files dropped can be added again.
    AddAndWait(Copies(3));
    QCOMPARE(Rows(), 3);
    QCOMPARE(window.SelectedRow(), 0);

    window.SelectRow(2);
    window.AddSources(Copies(30, "more"), false);
    QTRY_VERIFY_WITH_TIMEOUT(Rows() > 3, Patience);
    QCOMPARE(window.SelectedRow(), 2);
    window.SelectRow(1);
    QTRY_VERIFY_WITH_TIMEOUT(window.PendingFiles() == 0, Patience);
    QCOMPARE(Rows(), 33);
    QCOMPARE(window.SelectedRow(), 1);
  }

  // Play on the empty list waits for the next add; a batch started before that add ended comes first:
  // the preview does not start under the conversion.
  void APlayWaitingForAnAddDoesNotStartDuringABatch() {
    TfrmMain &window = OpenWindow();
    window.Preview()->PlayPreview();  // the open dialog (its seam) is cancelled
    QVERIFY(window.Preview()->PlayAfterAdding());
    QSignalSpy added(&window, &TfrmMain::SourcesAdded);
    window.AddSources(Copies(30), false);
    QTRY_VERIFY_WITH_TIMEOUT(Rows() >= 1, Patience);
    window.Batch().StartBatch();
    QVERIFY(window.Batch().Running());
    QVERIFY(added.count() == 1 || added.wait(Patience));
    QVERIFY(window.Preview()->Stopped() && !window.Preview()->Opening());
    QTest::mouseClick(window.Batch().ProgressWindow()->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Batch().Running(), Patience);
    QVERIFY(window.Preview()->Stopped());
  }

  // A named pipe picked in the Add dialog, dropped, or in a dropped folder is never opened: the
  // named ones are told, the files beside them are added, later adds go on, and a row whose file
  // became a pipe fails at Start instead of holding the batch. The window's end does not hang.
  void ANamedPipeIsRefusedFromEveryWayIn() {
    TfrmMain &window = OpenWindow();
    const QString pipe = QString::fromStdString(FFolder->File("pipe.mkv"));
    QCOMPARE(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    const QString clip = Copies(1, "beside").first();
    FRecorder->FilesToPick = {{pipe, clip}};
    QSignalSpy added(&window, &TfrmMain::SourcesAdded);
    window.AddFiles();
    QVERIFY(added.count() == 1 || added.wait(Patience));
    QCOMPARE(Rows(), 1);
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    QVERIFY(FRecorder->Messages[0].Text.contains(pipe));

    // A drop of a folder holding a pipe and a file, and of a pipe by name: only the named one is told.
    const QString folder = QString::fromStdString(FFolder->File("dropped"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(mkfifo((folder + "/inside.mkv").toLocal8Bit().constData(), 0600), 0);
    QVERIFY(QFile::copy(Clip(), folder + "/film.mkv"));
    const QString named = QString::fromStdString(FFolder->File("named.mkv"));
    QCOMPARE(mkfifo(named.toLocal8Bit().constData(), 0600), 0);
    window.AddSources({folder, named}, true);
    QVERIFY(added.count() == 2 || added.wait(Patience));
    QCOMPARE(Rows(), 2);
    QCOMPARE(FRecorder->Messages.size(), size_t(2));
    QVERIFY(FRecorder->Messages[1].Text.contains(named));
    QVERIFY(!FRecorder->Messages[1].Text.contains("inside.mkv"));

    // A listed file replaced by a pipe fails at Start; the other row converts.
    QVERIFY(QFile::remove(clip));
    QCOMPARE(mkfifo(clip.toLocal8Bit().constData(), 0600), 0);
    QSignalSpy ended(&window.Batch(), &TBatchController::BatchEnded);
    window.Batch().StartBatch();
    QVERIFY(ended.count() == 1 || ended.wait(Patience));
    const QString reason = window.Model().index(0, 4).data(Qt::ToolTipRole).toString();
    QVERIFY2(reason.contains("not a regular file"), qPrintable(window.Model().index(0, 4).data().toString() + reason));
    QCOMPARE(window.Model().index(1, 4).data().toString(), QString("完成"));
  }

  // A name relative to the current folder (the command line) is the same row as the absolute one,
  // and the row keeps the absolute name.
  void RelativeNamesBecomeAbsolute() {
    TfrmMain &window = OpenWindow();
    const QString file = Copies(1, "relative").first();
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QFileInfo(file).absolutePath()));
    AddAndWait({QFileInfo(file).fileName()});
    AddAndWait({"./" + QFileInfo(file).fileName()});
    QDir::setCurrent(before);
    AddAndWait({file});
    QCOMPARE(Rows(), 1);
    QCOMPARE(QString::fromStdString(window.Model().List().Row(0).Record.SourceFile),
             QFileInfo(file).canonicalFilePath());
  }
};

int main(int argc, char **argv) {
  // The players must never sound through the speakers.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::UseScratchHome();
  TMarvoApplication application(argc, argv);
  WindowLifetimesTest tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "WindowLifetimesTest.moc"
