// Tools > "Watch folder..." of the real main window: the dialog with its folder chooser, a watched
// conversion of a real clip, a damaged file reported once, and the status line that stops it.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <fstream>
#include <memory>

#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/SettingsKeys.h"
#include "gui/MarvoApplication.h"
#include "gui/QtDispatcher.h"
#include "gui/TfrmMain.h"
#include "gui/Translations.h"
#include "gui/WatchFolderJob.h"
#include "gui/dialogs/TfmDirectory.h"
#include "gui/dialogs/TfrmWatchFolder.h"
#include "support/TestSupport.h"
#include "support/qt/QtTestSupport.h"

using namespace marvo;

namespace {

// Generous: only a guard against a hang on a busy machine.
constexpr int ConvertTimeoutMs = 120000;

// Gives the path of a two-second H.264/AAC clip, the length the duration check in the test
// compares against. The test copies this file into the watched folder, so the fixture itself is
// never moved away.
QString H264Clip() {
  return QString::fromStdString(
      test::Fixture("watch_h264_aac.mkv",
                    "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                    "-c:v libx264 -preset medium -c:a aac -ac 2"));
}

// Returns the index of the first profile whose title contains "MPEG-1", or -1 when there is none.
// initTestCase fails on -1, which keeps the test from storing it as the output format.
int MpegOneProfile() {
  for (int i = 0; i < ProfileCount; ++i)
    if (ProfileTitle(i).find("MPEG-1") != std::string::npos) return i;
  return -1;
}

}  // namespace

// Runs one long scenario through a single main window: choose folders, convert an arrival, report
// a damaged file, stop the watch, reopen the dialog. Each step builds on the state left by the one
// before, so the order matters.
class WatchWindowTest : public QObject {
  Q_OBJECT

 private:
  // The window is constructed on this dispatcher, so cleanupTestCase deletes it only after the
  // window is gone.
  TQtDispatcher *FDispatcher = nullptr;
  std::unique_ptr<test::TUiRecorder> FRecorder;
  std::unique_ptr<TfrmMain> FWindow;

  template <typename T>
  T *Find(QObject *parent, const char *name) {
    return test::FindChild<T>(parent, name);
  }

 private slots:
  void initTestCase() {
    QVERIFY(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China)));
    FDispatcher = new TQtDispatcher;
    FRecorder = std::make_unique<test::TUiRecorder>();
    QVERIFY(!H264Clip().isEmpty());
    QVERIFY(MpegOneProfile() >= 0);
  }

  void cleanupTestCase() {
    FWindow.reset();
    FRecorder.reset();
    delete FDispatcher;
  }

  void TheDialogStartsAWatchThatConvertsArrivalsUntilItIsStopped() {
    // Stored before the window exists, so the window finds it whenever it reads its settings. The
    // .mpg name and the mpeg1video codec expected below depend on it.
    TIniFile(GlobalObject().SettingsFile()).WriteInteger(settings::Section, settings::OutPutFormat, MpegOneProfile());
    FWindow = std::make_unique<TfrmMain>(*FDispatcher);
    FWindow->show();
    FWindow->SetWatchSettleMs(300);
    QTemporaryDir root;
    const QString watched = root.filePath("incoming");
    const QString done = root.filePath("done");
    // Only the watched folder is created. The one for finished originals is left missing, so
    // finding arrival.mkv there later also shows that the watch made it.
    QVERIFY(QDir().mkpath(watched));

    QAction *command = Find<QAction>(FWindow.get(), "actWatchFolder");
    QCOMPARE(command->text(), QString("监视文件夹(&W)..."));
    // The dialog is modal, yet trigger() returns while it is open, which lets the test go on to
    // operate it.
    command->trigger();
    TfrmWatchFolder *dialog = FWindow->WatchDialog();
    QVERIFY(dialog && dialog->isVisible() && dialog->isModal());
    QVERIFY(!Find<QLineEdit>(dialog, "edDone")->isEnabled());

    // The folder through the chooser, as a user picks it.
    QTest::mouseClick(Find<QPushButton>(dialog, "btnFolder"), Qt::LeftButton);
    TfmDirectory *chooser = dialog->FolderChooser();
    QVERIFY(chooser && chooser->isVisible());
    chooser->SelectFolder(watched);
    QTest::mouseClick(chooser->OkButton(), Qt::LeftButton);
    QCOMPARE(Find<QLineEdit>(dialog, "edFolder")->text(), watched);

    // Moving the originals needs a folder for them: the dialog says so and stays.
    Find<QCheckBox>(dialog, "ckMoveDone")->setChecked(true);
    QTest::mouseClick(Find<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    // This one message is the baseline: the count must still be 1 after the damaged file has
    // failed.
    QCOMPARE(FRecorder->Messages.size(), size_t{1});
    QCOMPARE(FRecorder->Messages.back().Text, QString("请选择转换后原文件要移到的文件夹。"));
    QVERIFY(dialog->isVisible());
    Find<QLineEdit>(dialog, "edDone")->setText(done);
    QTest::mouseClick(Find<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());

    TWatchFolderJob *job = FWindow->WatchJob();
    QVERIFY(job && job->Running());
    QLabel *status = Find<QLabel>(FWindow.get(), "lblWatchStatus");
    QVERIFY(FWindow->statusBar()->isVisible());
    QVERIFY2(status->text().startsWith("正在监视 " + watched), qPrintable(status->text()));
    QCOMPARE(command->text(), QString("停止监视(&W)"));

    // The spy is attached before the file arrives, so no result can be missed. Argument 1 of the
    // signal tells success, argument 2 is the output path.
    QSignalSpy finished(job, &TWatchFolderJob::FileFinished);
    QVERIFY(QFile::copy(H264Clip(), watched + "/arrival.mkv"));
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1, ConvertTimeoutMs);
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    const QString output = finished.at(0).at(2).toString();
    QCOMPARE(output, test::ScratchHome() + "/videoconverter/arrival_(new).mpg");
    const test::TProbeResult probe = test::Probe(output.toStdString());
    QVERIFY(probe.Ok && probe.Stream("video") && probe.Stream("audio"));
    QCOMPARE(probe.Stream("video")->at("codec_name"), std::string("mpeg1video"));
    // Accepts lengths between 1.7 and 2.3 seconds, since re-encoding need not keep the exact
    // duration.
    QVERIFY(std::abs(std::stod(probe.Format.at("duration")) - 2.0) < 0.3);
    QVERIFY(!QFile::exists(watched + "/arrival.mkv"));
    QVERIFY(QFile::exists(done + "/arrival.mkv"));

    {
      // The inner block closes the stream, so all 20000 bytes are written out before the wait
      // begins. The bytes follow a fixed pattern (0, 138, 25, ...) that repeats every 251, making
      // the file the same on each run.
      std::ofstream damaged((watched + "/damaged.mp4").toStdString(), std::ios::binary);
      for (int i = 0; i < 20000; ++i) damaged.put(static_cast<char>(i * 7919 % 251));
    }
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 2, ConvertTimeoutMs);
    QCOMPARE(finished.at(1).at(1).toBool(), false);
    // Reported once: later looks at the folder leave it alone until it changes.
    QTest::qWait(1500);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(FWindow->findChild<QPlainTextEdit *>("mmoLog")->toPlainText().count("转换失败"), 1);
    // Polled, because the status text may change later than the signal.
    QTRY_VERIFY_WITH_TIMEOUT(status->text().contains("已转换 1 个,失败 1 个"), 60000);
    QCOMPARE(FRecorder->Messages.size(), size_t{1});  // no box for an unattended watch

    QTest::mouseClick(Find<QPushButton>(FWindow.get(), "btnWatchStop"), Qt::LeftButton);
    // The job pointer taken earlier is not used past this point, as the window no longer has a
    // job.
    QTRY_VERIFY_WITH_TIMEOUT(FWindow->WatchJob() == nullptr, 60000);
    QVERIFY(!FWindow->statusBar()->isVisible());
    QCOMPARE(command->text(), QString("监视文件夹(&W)..."));

    // The next dialog opens with the last choice.
    command->trigger();
    // The same dialog object is shown again, so the pointer from the first opening still serves.
    QVERIFY(dialog->isVisible());
    QCOMPARE(Find<QLineEdit>(dialog, "edFolder")->text(), watched);
    QVERIFY(Find<QCheckBox>(dialog, "ckMoveDone")->isChecked());
    QCOMPARE(Find<QLineEdit>(dialog, "edDone")->text(), done);
    dialog->reject();
  }
};

int main(int argc, char **argv) {
  // The window's preview player must never sound through the speakers.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Must come before anything asks for the settings file or the output folder, so that both lie in
  // the scratch home.
  test::UseScratchHome();
  TMarvoApplication application(argc, argv);
  WatchWindowTest tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "WatchWindowTest.moc"
