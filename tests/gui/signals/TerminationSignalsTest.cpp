// The window killed in the middle of a batch. The window runs in a child process (this program
// started again with ChildArgument), set up as the program's start sets it up, with the signal
// handling the program installs; the test signals it while its batch converts and then converts
// the same file in a window of its own.

#include <signal.h>
#include <sys/types.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/BatchJournal.h"
#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/OutputNaming.h"
#include "app/SourceList.h"
#include "app/WindowPlacement.h"
#include "gui/BatchController.h"
#include "gui/MarvoApplication.h"
#include "gui/QtDispatcher.h"
#include "gui/TerminationSignals.h"
#include "gui/TfrmMain.h"
#include "gui/Translations.h"
#include "gui/dialogs/SessionSeams.h"
#include "gui/dialogs/TfrmProgress.h"
#include "gui/dialogs/UiSeams.h"
#include "support/TestSupport.h"
#include "support/qt/QtTestSupport.h"

using namespace marvo;

namespace {

const char *const ChildArgument = "--window-child";
// A child that only shows the window, made larger than its designed size.
const char *const ShapeChildArgument = "--shape-child";
constexpr int ShapeWidth = 900;
constexpr int ShapeHeight = 600;
// After the clip: the child leaves its event loop on the signal without the window's close, as a
// program end by any other way than the window would.
const char *const WithoutCloseArgument = "--without-close";
// What the child prints once its batch is converting and held.
const QByteArray ChildReady = "converting\n";
constexpr int TimeoutMs = 120000;

// 10 s of H.264 with B-frames and AAC: a batch of it takes long enough to be caught converting.
QString Clip() {
  return QString::fromStdString(
      test::Fixture("signal_h264_aac.mkv",
                    "-f lavfi -i testsrc2=size=320x240:rate=25:duration=10 -f lavfi -i sine=duration=10 "
                    "-c:v libx264 -c:a aac -ac 2"));
}

// The default output folder; the child finds it through the home folder its parent gave it.
QString OutputFolder() {
  return QDir::homePath() + "/videoconverter";
}

// Everything in the output folder, hidden files too.
QStringList OutputFiles() {
  return QDir(OutputFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A partial output of at least this size holds converted pictures.
constexpr qint64 ConvertedBytes = 20000;

qint64 PartialOutputSize() {
  for (const QFileInfo &file : QDir(OutputFolder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
    if (file.fileName().endsWith(".part")) return file.size();
  return -1;
}

// The child: the program's window converting `source`. Once pictures are written it holds the batch
// (pause), so that the signal surely finds it converting, and says so on its output. Messages and
// questions go to its error output: no box may wait for a click nobody gives.
int RunWindowChild(int argc, char **argv, const QString &source, bool windDown) {
  TMarvoApplication application(argc, argv);
  InstallTranslation(QLocale(QLocale::Chinese, QLocale::China));
  ui::SetMessageHook([](QWidget *, QMessageBox::Icon, const QString &, const QString &text) {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
  });
  ui::SetAskHook([](QWidget *, const QString &, const QString &text) {
    std::fprintf(stderr, "question: %s\n", qPrintable(text));
    return false;
  });
  TQtDispatcher dispatcher;
  QuitOnTerminationSignals();
  TfrmMain window(dispatcher);
  window.show();
  QObject::connect(&window, &TfrmMain::SourcesAdded, &window, [&window] { window.Batch().StartBatch(); });
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &window, [&window, &watch] {
    if (!window.Batch().Running() || PartialOutputSize() < ConvertedBytes) return;
    watch.stop();
    test::FindChild<QPushButton>(window.Batch().ProgressWindow(), "btnPause")->click();
    std::fwrite(ChildReady.constData(), 1, static_cast<size_t>(ChildReady.size()), stdout);
    std::fflush(stdout);
  });
  watch.start(10);
  window.AddSources({source}, false);
  if (windDown) WindDownOnTerminationSignals([&window](int status) { window.EndOnSignal(status); });
  const int status = QApplication::exec();
  WindDownOnTerminationSignals({});
  return status;
}

// The shape child: the window at ShapeWidth x ShapeHeight, which says so once it is shown.
int RunShapeChild(int argc, char **argv) {
  TMarvoApplication application(argc, argv);
  TQtDispatcher dispatcher;
  QuitOnTerminationSignals();
  TfrmMain window(dispatcher);
  window.show();
  window.resize(ShapeWidth, ShapeHeight);
  QTimer::singleShot(0, &window, [] {
    std::fwrite(ChildReady.constData(), 1, static_cast<size_t>(ChildReady.size()), stdout);
    std::fflush(stdout);
  });
  return QApplication::exec();
}

}  // namespace

class TerminationSignalsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China)));
    QVERIFY(!Clip().isEmpty());
  }

  void init() {
    for (const std::string &journal : TBatchJournal::LeftBehind(GlobalObject().SettingsFile()))
      TBatchJournal::Discard(journal);
    QDir(OutputFolder()).removeRecursively();
  }

  // The program's end by another way than the window's close (the loop left at once on the signal):
  // the window's going stops the batch and joins its threads before anything they call is freed,
  // and still removes the partial output and keeps the rows for the next start.
  void AProgramEndWithoutTheWindowsCloseStopsTheBatchFirst() {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {ChildArgument, Clip(), WithoutCloseArgument});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    while (!said.contains(ChildReady) && child.waitForReadyRead(TimeoutMs)) said += child.readAllStandardOutput();
    QVERIFY2(said.contains(ChildReady), child.readAllStandardError().constData());
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    QVERIFY(child.waitForFinished(TimeoutMs));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, child.readAllStandardError().constData());
    QCOMPARE(child.exitCode(), 128 + SIGTERM);
    QCOMPARE(OutputFiles().join(' '), QString());
    const std::vector<std::string> leftBehind = TBatchJournal::LeftBehind(GlobalObject().SettingsFile());
    QCOMPARE(leftBehind.size(), size_t(1));
    QCOMPARE(TBatchJournal(leftBehind[0]).Unfinished().size(), size_t(1));
    TBatchJournal::Discard(leftBehind[0]);
  }

  void ASignalKeepsTheWindowsShapeInTheSettings() {
    QFile::remove(QString::fromStdString(GlobalObject().SettingsFile()));
    QProcess child;
    child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    child.start(QCoreApplication::applicationFilePath(), {ShapeChildArgument});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    while (!said.contains(ChildReady) && child.waitForReadyRead(TimeoutMs)) said += child.readAllStandardOutput();
    QVERIFY2(said.contains(ChildReady), child.readAllStandardError().constData());
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    QVERIFY(child.waitForFinished(TimeoutMs));
    QCOMPARE(child.exitCode(), 128 + SIGTERM);
    const TWindowShape shape = ReadWindowShape(TIniFile(GlobalObject().SettingsFile()), 2, TSourceList::ColumnCount);
    QVERIFY2(shape.Normal.has_value(), "no place and size stored");
    QCOMPARE(shape.Normal->Width, ShapeWidth);
    QCOMPARE(shape.Normal->Height, ShapeHeight);
  }

  void AKilledWindowLeavesTheNameFreeForTheNextBatch_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGKILL") << SIGKILL;
  }

  void AKilledWindowLeavesTheNameFreeForTheNextBatch() {
    QFETCH(int, signal);
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    child.start(QCoreApplication::applicationFilePath(), {ChildArgument, Clip()});
    QVERIFY(child.waitForStarted(TimeoutMs));
    QByteArray said;
    while (!said.contains(ChildReady) && child.waitForReadyRead(TimeoutMs)) said += child.readAllStandardOutput();
    QVERIFY2(said.contains(ChildReady), child.readAllStandardError().constData());

    ::kill(static_cast<pid_t>(child.processId()), signal);
    QVERIFY(child.waitForFinished(TimeoutMs));
    const QString base = QFileInfo(Clip()).completeBaseName();
    // The child's own journal, left behind now that the child is gone.
    const std::vector<std::string> leftBehind = TBatchJournal::LeftBehind(GlobalObject().SettingsFile());
    QCOMPARE(leftBehind.size(), size_t(1));
    const std::vector<TlvFilesRecord> unfinished = TBatchJournal(leftBehind[0]).Unfinished();
    // The batch stays in the journal for the next start, whichever way the window went.
    QCOMPARE(unfinished.size(), size_t(1));
    QCOMPARE(QString::fromStdString(unfinished[0].SourceFile), Clip());
    if (signal == SIGKILL) {
      QCOMPARE(child.exitStatus(), QProcess::CrashExit);
      // Nothing could clean up after a kill; what is left is hidden.
      for (const QString &name : OutputFiles()) QVERIFY2(name.startsWith('.'), qPrintable(name));
    } else {
      // The window stopped the batch and removed the partial output and its claim.
      QCOMPARE(child.exitStatus(), QProcess::NormalExit);
      QCOMPARE(child.exitCode(), 128 + signal);
      QCOMPARE(OutputFiles(), QStringList());
    }

    // The next batch of the same file takes the first name and leaves nothing hidden behind.
    TBatchJournal::Discard(leftBehind[0]);
    TQtDispatcher dispatcher;
    test::TUiRecorder recorder;
    TfrmMain window(dispatcher);
    window.show();
    QSignalSpy added(&window, &TfrmMain::SourcesAdded);
    window.AddSources({Clip()}, false);
    QVERIFY(added.count() == 1 || added.wait(TimeoutMs));
    QSignalSpy ended(&window.Batch(), &TBatchController::BatchEnded);
    QTest::mouseClick(test::FindChild<QToolButton>(&window, "btnStart"), Qt::LeftButton);
    QVERIFY(ended.count() == 1 || ended.wait(TimeoutMs));
    QCOMPARE(OutputFiles(), QStringList({base + "_(new).mp4"}));
    QVERIFY(recorder.Messages.empty());
  }
};

int main(int argc, char **argv) {
  // The window's preview player must never sound through the speakers.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (argc == 2 && std::strcmp(argv[1], ShapeChildArgument) == 0) return RunShapeChild(argc, argv);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], ChildArgument) == 0) {
    // The parent's settings and home folder, from the environment it passed on.
    const bool windDown = argc == 3 || std::strcmp(argv[3], WithoutCloseArgument) != 0;
    return RunWindowChild(argc, argv, QString::fromLocal8Bit(argv[2]), windDown);
  }
  test::UseScratchHome();
  TMarvoApplication application(argc, argv);
  TerminationSignalsTest tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "TerminationSignalsTest.moc"
