// A seeded "monkey" over the real main window: random adds (large ones too), removes, clears,
// selections, the crop and trim dialogs closed at a random moment (during their open too), the
// preview's play, pause, stop and seek, and batches started, paused, resumed and cancelled. After
// every step the window's invariants hold; a failure names its seed and step, and
// MARVO_MONKEY_SEEDS=<seed> replays it. MARVO_MONKEY_SECONDS bounds each seed's run.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <memory>
#include <random>

#include "gui/BatchController.h"
#include "gui/FileListView.h"
#include "gui/MarvoApplication.h"
#include "gui/PreviewPane.h"
#include "gui/QtDispatcher.h"
#include "gui/SourceListModel.h"
#include "gui/TfrmMain.h"
#include "gui/dialogs/SessionSeams.h"
#include "gui/dialogs/TfrmCrop.h"
#include "gui/dialogs/TfrmProgress.h"
#include "gui/dialogs/TfrmTrim.h"
#include "gui/dialogs/UiSeams.h"
#include "gui/widgets/TrackBar.h"
#include "player/FFPlayer.h"
#include "support/TestSupport.h"
#include "support/qt/QtTestSupport.h"

using namespace marvo;

namespace {

QString Clip(int kind) {
  // Small files, so that a batch of them is short: H.264 with B-frames and AAC, MPEG-4 in MP4, MP3.
  switch (kind % 3) {
    case 0:
      return QString::fromStdString(
          test::Fixture("monkey_h264.mkv",
                        "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                        "-c:v libx264 -preset medium -c:a aac -ac 2"));
    case 1:
      return QString::fromStdString(
          test::Fixture("monkey_mpeg4.mp4",
                        "-f lavfi -i testsrc2=size=176x144:rate=25:duration=3 -f lavfi -i sine=duration=3 "
                        "-c:v mpeg4 -bf 2 -c:a aac -ac 2"));
    default:
      return QString::fromStdString(test::Fixture("monkey_tone.mp3", "-f lavfi -i sine=duration=2 -c:a libmp3lame"));
  }
}

std::vector<unsigned> Seeds() {
  const char *text = std::getenv("MARVO_MONKEY_SEEDS");
  std::vector<unsigned> seeds;
  for (const QString &part : QString(text ? text : "1").split(',', Qt::SkipEmptyParts))
    seeds.push_back(part.trimmed().toUInt());
  return seeds;
}

int SecondsPerSeed() {
  const char *text = std::getenv("MARVO_MONKEY_SECONDS");
  const int seconds = text ? std::atoi(text) : 10;
  return seconds > 0 ? seconds : 10;
}

}  // namespace

class MonkeyTest : public QObject {
  Q_OBJECT

 private:
  TQtDispatcher *FDispatcher = nullptr;
  std::unique_ptr<test::TUiRecorder> FRecorder;
  std::unique_ptr<TfrmMain> FWindow;
  std::unique_ptr<test::TTempDir> FFolder;
  std::mt19937 FRandom;
  int FFileCount = 0;

  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(FRandom); }
  bool Chance(int percent) { return Pick(100) < percent; }

  // A new file of one of the kinds (a new name, so that each add brings rows).
  QString NewFile() {
    const QString source = Clip(Pick(3));
    const QString file = QString::fromStdString(
        FFolder->File(QString("f%1.%2").arg(FFileCount++).arg(QFileInfo(source).suffix()).toStdString()));
    QFile::copy(source, file);
    return file;
  }

  QString OutputFolder() const { return test::ScratchHome() + "/videoconverter"; }

  // The window's invariants; empty when they hold.
  QString Broken() const {
    TfrmMain &window = *FWindow;
    const TSourceListModel &model = window.Model();
    if (model.rowCount() != model.List().Count()) return "the model's rows and the list differ";
    if (window.FileList()->model()->rowCount() != model.List().Count()) return "the view shows other rows";
    const int selected = window.SelectedRow();
    if (selected >= model.List().Count()) return "the selection is past the last row";
    for (int row = 0; row < model.List().Count(); ++row)
      for (int other = row + 1; other < model.List().Count(); ++other)
        if (model.List().Row(row).Record.SourceFile == model.List().Row(other).Record.SourceFile)
          return "a file has two rows";
    if (TfrmCrop *crop = window.CropDialog(); crop && !crop->isVisible() && crop->Record())
      return "a closed crop dialog still holds a row";
    if (TfrmTrim *trim = window.TrimDialog(); trim && !trim->isVisible()) {
      if (trim->Record()) return "a closed trim dialog still holds a row";
      if (trim->Opening() || trim->FFPlayer().Opening() || trim->FFPlayer().Playing())
        return "a closed trim dialog still plays or opens";
    }
    const bool running = window.Batch().Running();
    // The progress window goes at once with Cancel, while the batch stops; never is it up without one.
    if (TfrmProgress *progress = window.Batch().ProgressWindow(); progress && progress->isVisible() && !running)
      return "the progress window is up without a batch";
    if (window.centralWidget()->isEnabled() == running) return "the window takes input during a batch, or none without";
    if (running && !window.Preview()->Stopped()) return "the preview plays during a batch";
    if (!running) {
      const QStringList parts = QDir(OutputFolder()).entryList({".*.part", ".*.claim"}, QDir::Files | QDir::Hidden);
      if (!parts.isEmpty()) return "a partial or claim file is left after the batch: " + parts.join(", ");
    }
    return {};
  }

  // One step a user could take now.
  void Step() {
    TfrmMain &window = *FWindow;
    if (window.Batch().Running()) return BatchStep();
    switch (Pick(12)) {
      case 0:
      case 1: {
        QStringList files;
        const int count = Chance(20) ? 15 + Pick(20) : 1 + Pick(3);
        for (int i = 0; i < count; ++i) files << NewFile();
        window.AddSources(files, false);
        break;
      }
      case 2:
        window.RemoveSelected();
        break;
      case 3:
        if (Chance(40)) window.ClearList();
        break;
      case 4:
        // A click on a column's header now and then: the rows move while adds go on.
        if (Chance(25))
          window.Model().sort(Pick(TSourceList::ColumnCount), Chance(50) ? Qt::AscendingOrder : Qt::DescendingOrder);
        window.SelectRow(window.Model().List().Count() > 0 ? Pick(window.Model().List().Count() + 1) - 1 : -1);
        break;
      case 5:
        DialogStep(true);
        break;
      case 6:
        DialogStep(false);
        break;
      case 7:
        window.Preview()->PlayPreview();
        break;
      case 8:
        if (Chance(50))
          window.Preview()->PausePreview();
        else
          window.Preview()->StopPreview();
        break;
      case 9:
        emit window.Preview()->TrackBar()->SeekRequested(Pick(3000) * 1000);
        break;
      case 10:
        if (Chance(50)) {
          for (int row = 0; row < window.Model().List().Count(); ++row) window.Model().SetChecked(row, Chance(50));
          window.Batch().StartBatch();
        }
        break;
      default:
        QTest::qWait(Pick(200));
        break;
    }
  }

  // A crop or trim dialog on the selected row, closed after a random time (during its open too),
  // with OK or Cancel.
  void DialogStep(bool crop) {
    TfrmMain &window = *FWindow;
    if (crop)
      window.ShowCrop();
    else
      window.ShowTrim();
    QDialog *dialog = crop ? static_cast<QDialog *>(window.CropDialog()) : window.TrimDialog();
    if (!dialog || !dialog->isVisible()) return;
    QTest::qWait(Pick(4) == 0 ? 0 : Pick(400));
    if (crop && Chance(50)) window.CropDialog()->findChild<QSpinBox *>("spedLeft")->setValue(2 * Pick(20));
    if (Chance(50))
      QTest::mouseClick(dialog->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    else
      dialog->reject();
    // A refused time keeps the trim dialog up: it goes with Cancel.
    if (dialog->isVisible()) dialog->reject();
  }

  void BatchStep() {
    TfrmProgress *progress = FWindow->Batch().ProgressWindow();
    // Cancelled, the batch is stopping: nothing to press until it has ended.
    if (!progress->isVisible()) return QTest::qWait(20);
    switch (Pick(5)) {
      case 0:
        QTest::mouseClick(progress->findChild<QPushButton *>("btnPause"), Qt::LeftButton);
        break;
      case 1:
        QTest::mouseClick(progress->findChild<QPushButton *>("btnResume"), Qt::LeftButton);
        break;
      case 2:
        if (Chance(40)) QTest::mouseClick(progress->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
        break;
      default:
        QTest::qWait(Pick(300));
        break;
    }
  }

  // Ends a seed's run: the batch cancelled and ended, the dialogs closed, the list cleared.
  void WindDown() {
    TfrmMain &window = *FWindow;
    if (window.Batch().Running()) {
      TfrmProgress *progress = window.Batch().ProgressWindow();
      if (progress->isVisible()) {
        QTest::mouseClick(progress->findChild<QPushButton *>("btnResume"), Qt::LeftButton);
        QTest::mouseClick(progress->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
      }
      QTRY_VERIFY_WITH_TIMEOUT(!window.Batch().Running(), 60000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(window.PendingFiles() == 0, 60000);
  }

 private slots:
  void initTestCase() {
    FDispatcher = new TQtDispatcher();
    for (int kind = 0; kind < 3; ++kind) Clip(kind);
  }

  void cleanupTestCase() {
    FWindow.reset();
    delete FDispatcher;
  }

  void TheWindowKeepsItsInvariantsWhateverTheUserDoes() {
    const int seconds = SecondsPerSeed();
    for (unsigned seed : Seeds()) {
      qInfo("monkey seed %u for %d s", seed, seconds);
      FRandom.seed(seed);
      FRecorder = std::make_unique<test::TUiRecorder>();
      // Questions (a journal to put back) are answered at random too.
      ui::SetAskHook([this](QWidget *, const QString &, const QString &) { return Chance(50); });
      ui::SetNotifyHook([](const QString &, const QString &) {});
      ui::SetPowerOffHook([] { return QString("not in a test"); });
      FFolder = std::make_unique<test::TTempDir>();
      FWindow = std::make_unique<TfrmMain>(*FDispatcher);
      FWindow->show();
      QApplication::processEvents();
      QElapsedTimer clock;
      clock.start();
      int step = 0;
      for (; clock.elapsed() < seconds * 1000; ++step) {
        Step();
        QApplication::processEvents();
        const QString broken = Broken();
        if (!broken.isEmpty())
          QFAIL(qPrintable(
              QString("seed %1, step %2: %3 (replay: MARVO_MONKEY_SEEDS=%1)").arg(seed).arg(step).arg(broken)));
      }
      WindDown();
      qInfo("seed %u: %d steps, %d rows at the end", seed, step, FWindow->Model().List().Count());
      const QString broken = Broken();
      if (!broken.isEmpty()) QFAIL(qPrintable(QString("seed %1, at the end: %2").arg(seed).arg(broken)));
      FWindow.reset();
      ui::SetAskHook({});
      ui::SetNotifyHook({});
      ui::SetPowerOffHook({});
      FRecorder.reset();
      FFolder.reset();
    }
  }
};

int main(int argc, char **argv) {
  // The players must never sound through the speakers.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::UseScratchHome();
  TMarvoApplication application(argc, argv);
  MonkeyTest tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "MonkeyTest.moc"
