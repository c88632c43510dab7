// One window per session: this test program runs the real main window as the session's window on
// a private session bus it starts, and the real program is started beside it as later launches.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <cstdlib>
#include <memory>

#include "gui/BatchController.h"
#include "gui/MarvoApplication.h"
#include "gui/OneWindow.h"
#include "gui/QtDispatcher.h"
#include "gui/SourceListModel.h"
#include "gui/TfrmMain.h"
#include "gui/dialogs/SessionSeams.h"
#include "gui/dialogs/TfrmProgress.h"
#include "support/TestSupport.h"
#include "support/qt/QtTestSupport.h"

using namespace marvo;

namespace {

QString VideoClip() {
  return QString::fromStdString(test::Fixture("onewindow_h264_aac.mkv",
                                              "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                              "sine=duration=2 -c:v libx264 -c:a aac -ac 2"));
}
// Long enough that a batch of it is surely caught converting (it is held by Pause besides).
QString LongClip() {
  return QString::fromStdString(test::Fixture("onewindow_long_h264_aac.mkv",
                                              "-f lavfi -i testsrc2=size=320x240:rate=25:duration=8 -f lavfi -i "
                                              "sine=duration=8 -c:v libx264 -c:a aac -ac 2"));
}
QString AudioClip() {
  return QString::fromStdString(test::Fixture("onewindow_tone.mp3", "-f lavfi -i sine=duration=2 -c:a libmp3lame"));
}

// A session bus of the test's own in a temporary folder, stopped by its process id.
class TPrivateBus {
 public:
  // Starts the daemon; on failure the test program ends with the daemon's log.
  void Start() {
    FDaemon.setProgram("dbus-daemon");
    FDaemon.setArguments(
        {"--session", "--nofork", "--nopidfile", "--print-address", "--address=unix:dir=" + FFolder.path()});
    FDaemon.start();
    if (!FDaemon.waitForStarted(60000)) qFatal("dbus-daemon did not start: %s", qPrintable(FDaemon.errorString()));
    while (!FDaemon.canReadLine() && FDaemon.waitForReadyRead(60000)) {
    }
    FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
    if (FAddress.isEmpty()) qFatal("dbus-daemon gave no address: %s", FDaemon.readAllStandardError().constData());
  }
  ~TPrivateBus() {
    if (FDaemon.state() == QProcess::NotRunning) return;
    FDaemon.terminate();  // SIGTERM to the daemon's process id
    if (!FDaemon.waitForFinished(5000)) FDaemon.kill();
  }
  const QString &Address() const { return FAddress; }
  qint64 Pid() const { return FDaemon.processId(); }

 private:
  QTemporaryDir FFolder;
  QProcess FDaemon;
  QString FAddress;
};

}  // namespace

class OneWindowTest : public QObject {
  Q_OBJECT

  TPrivateBus FBus;
  std::unique_ptr<TQtDispatcher> FDispatcher;
  std::unique_ptr<TfrmMain> FWindow;
  std::unique_ptr<TOneWindow> FOneWindow;
  std::unique_ptr<test::TUiRecorder> FRecorder;
  // The answer to the window's questions; no puts back no rows of a batch cut short.
  bool FAnswerYes = false;

  // The real program, started as a later launch with `arguments` in `folder`, on the private bus
  // unless `busAddress` says otherwise.
  std::unique_ptr<QProcess> Launch(const QStringList &arguments, const QString &folder, const QString &busAddress) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.remove("DISPLAY");  // no autolaunched bus through an X server
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(MARVOVIDEOCONVERTER_PATH, arguments);
    if (!process->waitForStarted(60000)) qFatal("the program did not start: %s", qPrintable(process->errorString()));
    return process;
  }

  // Hands `files` over as a file manager's "Open with" does, without waiting for the answer.
  std::unique_ptr<QProcess> SendOpen(const QStringList &files) {
    auto send = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", FBus.Address());
    send->setProcessEnvironment(environment);
    send->start("dbus-send", {"--session", "--print-reply", QString("--dest=") + OneWindowService, OneWindowPath,
                              QString(OneWindowInterface) + ".Open", "array:string:" + files.join(',')});
    if (!send->waitForStarted(10000)) qFatal("dbus-send did not start: %s", qPrintable(send->errorString()));
    return send;
  }

  // A window of the session's as the program's start makes it.
  void OpenSessionWindow() {
    FWindow = std::make_unique<TfrmMain>(*FDispatcher);
    FWindow->show();
    TfrmMain *window = FWindow.get();
    FOneWindow->SetReceiver(window, [window](const QStringList &files) { return window->TakeHandedFiles(files); });
  }

  // A batch of the listed rows, held by Pause right after Start, so that what follows surely
  // happens while it converts.
  void StartHeldBatch(const QStringList &files) {
    FWindow->ClearList();
    QSignalSpy added(FWindow.get(), &TfrmMain::SourcesAdded);
    FWindow->AddSources(files, false);
    QVERIFY(added.count() == 1 || added.wait(60000));
    QCOMPARE(FWindow->Model().rowCount(), files.size());
    QTest::mouseClick(test::FindChild<QToolButton>(FWindow.get(), "btnStart"), Qt::LeftButton);
    QVERIFY(FWindow->Batch().Running());
    QTest::mouseClick(test::FindChild<QPushButton>(FWindow->Batch().ProgressWindow(), "btnPause"), Qt::LeftButton);
  }

  static QString OutputOf(const QString &source) {
    return test::ScratchHome() + "/videoconverter/" + QFileInfo(source).completeBaseName() + "_(new).mp4";
  }

  QStringList ListedFiles() const {
    QStringList files;
    for (int row = 0; row < FWindow->Model().rowCount(); ++row)
      files << QString::fromStdString(FWindow->Model().Record(row).SourceFile);
    return files;
  }

 private slots:
  void initTestCase() {
    FBus.Start();
    qputenv("DBUS_SESSION_BUS_ADDRESS", FBus.Address().toUtf8());
    FRecorder = std::make_unique<test::TUiRecorder>();
    ui::SetAskHook([this](QWidget *, const QString &, const QString &) { return FAnswerYes; });
    FDispatcher = std::make_unique<TQtDispatcher>();
    FOneWindow = std::make_unique<TOneWindow>();
    // The first start claims the name and keeps its own window.
    QVERIFY(!FOneWindow->HandedToRunningWindow({}));
    QVERIFY(FOneWindow->OwnsName());
    OpenSessionWindow();
  }

  void cleanupTestCase() {
    ui::SetAskHook({});
    FOneWindow.reset();
    FWindow.reset();
  }

  void ALaterStartHandsItsFilesToTheRunningWindowAndEnds() {
    // Relative paths are the later start's: they are made absolute against its own folder.
    const QFileInfo video(VideoClip());
    auto start = Launch({video.fileName(), AudioClip()}, video.absolutePath(), FBus.Address());
    QTRY_VERIFY_WITH_TIMEOUT(start->state() == QProcess::NotRunning, 60000);
    QCOMPARE(start->exitStatus(), QProcess::NormalExit);
    QCOMPARE(start->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(FWindow->Model().rowCount(), 2, 60000);
    QCOMPARE(ListedFiles(), QStringList({video.absoluteFilePath(), AudioClip()}));

    // A start without files only brings the window to the front.
    auto bare = Launch({}, QDir::tempPath(), FBus.Address());
    QTRY_VERIFY_WITH_TIMEOUT(bare->state() == QProcess::NotRunning, 60000);
    QCOMPARE(bare->exitCode(), 0);
    QCOMPARE(FWindow->Model().rowCount(), 2);
  }

  void FileAddressesAreDecodedAndOtherAddressesRefusedWithAMessage() {
    // As a file manager passes them: percent-encoded, beside an address that is no local file.
    QTemporaryDir folder;
    const QString named = folder.filePath("my clip 家.m4a");
    QVERIFY(QFile::copy(AudioClip(), named));
    const QString address = QUrl::fromLocalFile(named).toString(QUrl::FullyEncoded);
    QVERIFY2(address.contains("%20"), qPrintable(address));
    const int rows = FWindow->Model().rowCount();
    const size_t messages = FRecorder->Messages.size();
    auto start = Launch({address, "https://example.org/clip.mp4"}, QDir::tempPath(), FBus.Address());
    QTRY_VERIFY_WITH_TIMEOUT(start->state() == QProcess::NotRunning, 30000);
    QCOMPARE(start->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(FWindow->Model().rowCount(), rows + 1, 30000);
    QCOMPARE(ListedFiles().last(), named);
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder->Messages.size(), messages + 1, 60000);
    QVERIFY2(FRecorder->Messages.back().Text.contains("https://example.org/clip.mp4"),
             qPrintable(FRecorder->Messages.back().Text));
    QVERIFY(!FRecorder->Messages.back().Text.contains("my clip"));
    FWindow->RemoveSelected();
  }

  void HelpAndVersionAnswerWithoutADisplayAndUnknownOptionsAreNoFiles() {
    struct TCase {
      QStringList Arguments;
      int Status;
      const char *Expected;  // in standard output
    };
    const TCase cases[] = {
        {{"--version"}, 0, "Marvo Video Converter ver 1.30"},
        {{"--help"}, 0, "--version"},
        {{"-h", "clip.mkv"}, 0, "file://"},
        {{"--frobnicate"}, 2, ""},
    };
    for (const TCase &c : cases) {
      QProcess process;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      // Neither a display nor a platform that stands in for one: the window program would abort.
      environment.remove("DISPLAY");
      environment.remove("WAYLAND_DISPLAY");
      environment.remove("QT_QPA_PLATFORM");
      // An unknown option is told once Qt has taken its own options, which needs a platform.
      if (c.Status != 0) environment.insert("QT_QPA_PLATFORM", "offscreen");
      environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QDir::tempPath() + "/no-bus-here");
      process.setProcessEnvironment(environment);
      process.start(MARVOVIDEOCONVERTER_PATH, c.Arguments);
      QVERIFY(process.waitForFinished(60000));
      const QByteArray out = process.readAllStandardOutput();
      const QByteArray err = process.readAllStandardError();
      QCOMPARE(process.exitStatus(), QProcess::NormalExit);
      QVERIFY2(process.exitCode() == c.Status, (c.Arguments.join(' ') + ": " + err).toUtf8().constData());
      QVERIFY2(out.contains(c.Expected), out.constData());
      if (c.Status != 0) QVERIFY2(err.contains("--frobnicate"), err.constData());
    }
  }

  void TheWindowRefusesPathsThatAreNotAbsolute() {
    const int rows = FWindow->Model().rowCount();
    QProcess send;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", FBus.Address());
    send.setProcessEnvironment(environment);
    send.start("dbus-send", {"--session", "--print-reply", QString("--dest=") + OneWindowService, OneWindowPath,
                             QString(OneWindowInterface) + ".Open", "array:string:" + AudioClip() + ",clip.mkv"});
    QTRY_VERIFY_WITH_TIMEOUT(send.state() == QProcess::NotRunning, 60000);
    QVERIFY2(send.exitCode() != 0, send.readAllStandardOutput().constData());
    QVERIFY(send.readAllStandardError().contains("not an absolute path: clip.mkv"));
    QCOMPARE(FWindow->Model().rowCount(), rows);
  }

  // A file manager hands a file over while a batch converts: the batch goes on with its own files to
  // the end, the new file waits in the list for the next Start, and the window is usable after.
  void AFileHandedOverDuringABatchWaitsForTheNextStart() {
    // The window is the test case's: earlier functions' messages stay in its recorder.
    const size_t messagesBefore = FRecorder->Messages.size();
    StartHeldBatch({LongClip(), VideoClip()});
    QSignalSpy ended(&FWindow->Batch(), &TBatchController::BatchEnded);
    auto send = SendOpen({AudioClip()});
    QTRY_VERIFY_WITH_TIMEOUT(send->state() == QProcess::NotRunning, 30000);
    QCOMPARE(send->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(FWindow->Model().rowCount(), 3, 30000);
    QVERIFY(FWindow->Batch().Running());
    QTest::mouseClick(test::FindChild<QPushButton>(FWindow->Batch().ProgressWindow(), "btnResume"), Qt::LeftButton);
    QVERIFY(ended.count() == 1 || ended.wait(180000));

    QCOMPARE(ListedFiles(), QStringList({LongClip(), VideoClip(), AudioClip()}));
    for (int row = 0; row < 2; ++row) QCOMPARE(FWindow->Model().index(row, 4).data().toString(), QString("完成"));
    QVERIFY2(FWindow->Model().index(2, 4).data().toString().isEmpty(), "the running batch left the new row alone");
    for (const QString &converted : {LongClip(), VideoClip()})
      QVERIFY2(test::Probe(OutputOf(converted).toStdString()).Ok, qPrintable(converted));
    QVERIFY(!QFile::exists(OutputOf(AudioClip())));
    QVERIFY(!FWindow->Batch().ProgressWindow()->isVisible());
    QVERIFY(FWindow->centralWidget()->isEnabled());
    QVERIFY(test::FindChild<QToolButton>(FWindow.get(), "btnStart")->isEnabled());

    // The next Start converts it.
    FWindow->Model().SetChecked(0, false);
    FWindow->Model().SetChecked(1, false);
    QTest::mouseClick(test::FindChild<QToolButton>(FWindow.get(), "btnStart"), Qt::LeftButton);
    QVERIFY(ended.count() == 2 || ended.wait(180000));
    QCOMPARE(FWindow->Model().index(2, 4).data().toString(), QString("完成"));
    QVERIFY(QFile::exists(OutputOf(AudioClip())));
    QVERIFY2(FRecorder->Messages.size() == messagesBefore, qPrintable(FRecorder->Messages.back().Text));
  }

  // The window closed during a batch stays until the batch has ended and then closes itself; files
  // handed over meanwhile are refused (the later start opens a window of its own with them).
  void AWindowClosingDuringABatchRefusesHandOversAndClosesAtTheBatchsEnd() {
    QDir(test::ScratchHome() + "/videoconverter").removeRecursively();
    StartHeldBatch({LongClip(), VideoClip()});
    FAnswerYes = true;  // to "stop and quit?"
    QSignalSpy ended(&FWindow->Batch(), &TBatchController::BatchEnded);
    QVERIFY(!FWindow->close());
    auto send = SendOpen({AudioClip()});
    QTRY_VERIFY_WITH_TIMEOUT(send->state() == QProcess::NotRunning, 30000);
    QVERIFY(send->exitCode() != 0);
    QVERIFY(send->readAllStandardError().contains("the window is closing"));
    QVERIFY(ended.count() == 1 || ended.wait(180000));
    QTRY_VERIFY_WITH_TIMEOUT(!FWindow->isVisible(), 30000);
    FAnswerYes = false;
    QCOMPARE(FWindow->Model().rowCount(), 2);
    // The stopped file left nothing behind.
    QVERIFY(!QFile::exists(OutputOf(LongClip())));
    FWindow.reset();
    OpenSessionWindow();
  }

  // The program ends during a batch without the window's close, with a hand-over on its way: the
  // window's going serves no call (it would reach a window half gone); the call is answered after,
  // with a refusal.
  void AHandOverQueuedWhileTheWindowGoesDuringABatchIsRefused() {
    StartHeldBatch({LongClip()});
    auto send = SendOpen({AudioClip()});
    // Time for the call to reach this process's queue; a call not there yet is refused all the same.
    QThread::msleep(500);
    FWindow.reset();
    QTRY_VERIFY_WITH_TIMEOUT(send->state() == QProcess::NotRunning, 30000);
    QVERIFY(send->exitCode() != 0);
    QVERIFY(send->readAllStandardError().contains("the window is closing"));
    OpenSessionWindow();
  }

  void WithoutASessionBusAStartKeepsAWindowOfItsOwn() {
    const int rows = FWindow->Model().rowCount();
    auto start = Launch({AudioClip()}, QDir::tempPath(), "unix:path=" + QDir::tempPath() + "/no-bus-here");
    // It runs its own window instead of ending (a start that hands its files over ends well within
    // this short look); the running window gets nothing.
    QVERIFY(!start->waitForFinished(3000));
    QCOMPARE(FWindow->Model().rowCount(), rows);
    start->terminate();  // by its process id
    QVERIFY(start->waitForFinished(60000));
  }
};

int main(int argc, char **argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::UseScratchHome();
  TMarvoApplication application(argc, argv);
  OneWindowTest tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "OneWindowTest.moc"
