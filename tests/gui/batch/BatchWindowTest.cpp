#include <sys/resource.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "app/BatchJournal.h"
#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/SettingsKeys.h"
#include "common/Bitmap.h"
#include "common/JpegFile.h"
#include "common/Paths.h"
#include "gui/BatchController.h"
#include "gui/MarvoApplication.h"
#include "gui/PreviewPane.h"
#include "gui/QtDispatcher.h"
#include "gui/SourceListModel.h"
#include "gui/TfrmMain.h"
#include "gui/Translations.h"
#include "gui/dialogs/SessionSeams.h"
#include "gui/dialogs/TfrmCrop.h"
#include "gui/dialogs/TfrmPreference.h"
#include "gui/dialogs/TfrmProgress.h"
#include "gui/dialogs/TfrmSettings.h"
#include "support/TestSupport.h"
#include "support/qt/MainWindowTest.h"
#include "support/qt/QtTestSupport.h"

using namespace marvo;

namespace {

// Generous: only a guard against a hang on a busy machine.
constexpr int BatchTimeoutMs = 180000;

// Users' kinds of files: H.264 with B-frames and AAC in Matroska, MPEG-4 with B-frames and AAC in
// MP4, an MP3, a raw H.264 stream that tells no length, and a longer 640x480 film.
QString H264Clip() {
  return QString::fromStdString(
      test::Fixture("batch_h264_aac.mkv",
                    "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                    "-c:v libx264 -preset medium -c:a aac -ac 2"));
}
QString Mpeg4Clip() {
  return QString::fromStdString(
      test::Fixture("batch_mpeg4_aac.mp4",
                    "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                    "-c:v mpeg4 -bf 2 -c:a aac -ac 2"));
}
QString ToneClip() {
  return QString::fromStdString(test::Fixture("batch_tone.mp3", "-f lavfi -i sine=duration=2 -c:a libmp3lame"));
}
QString RawH264Clip() {
  return QString::fromStdString(test::Fixture(
      "batch_raw.h264", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx264 -preset medium -f h264"));
}
QString LongClip() {
  return QString::fromStdString(
      test::Fixture("batch_long_640x480.mkv",
                    "-f lavfi -i testsrc2=size=640x480:rate=25:duration=40 -f lavfi -i sine=duration=40 "
                    "-c:v libx264 -preset medium -c:a aac -ac 2"));
}

// A PAL DVD's pictures: 720 x 576 of wide pixels, shown 16:9.
QString WideDvdClip() {
  return QString::fromStdString(
      test::Fixture("batch_dvd_720x576_169.mpg",
                    "-f lavfi -i testsrc2=size=720x576:rate=25:duration=40 -f lavfi -i sine=duration=40 "
                    "-c:v mpeg2video -b:v 4M -aspect 16:9 -c:a mp2 -f mpeg"));
}

QString BaseName(const QString &path) {
  return QFileInfo(path).completeBaseName();
}

TIniFile Settings() {
  return TIniFile(GlobalObject().SettingsFile());
}

// The nice values of this process's threads.
std::set<int> ThreadNiceValues() {
  std::set<int> values;
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command's closing parenthesis; nice is field 19, the 17th after it.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 17 && rest >> field; ++i) {
    }
    values.insert(std::stoi(field));
  }
  return values;
}

}  // namespace

class BatchWindowTest : public test::TMainWindowTest {
  Q_OBJECT

 private:
  int FPowerOffs = 0;
  QString FPowerOffAnswer;
  std::vector<QString> FQuestions;
  bool FAnswerYes = true;
  std::vector<QString> FNotifications;

  template <typename T>
  T *Find(QObject *parent, const char *name) {
    return test::FindChild<T>(parent, name);
  }

  TfrmProgress *Progress() { return FWindow->Batch().ProgressWindow(); }

  void Add(const QStringList &files) {
    QSignalSpy added(FWindow.get(), &TfrmMain::SourcesAdded);
    FWindow->AddSources(files, false);
    QVERIFY(added.count() == 1 || added.wait(60000));
  }

  // Presses Start and waits until the batch has ended.
  void RunBatch() {
    QSignalSpy ended(&FWindow->Batch(), &TBatchController::BatchEnded);
    QTest::mouseClick(Find<QToolButton>(FWindow.get(), "btnStart"), Qt::LeftButton);
    QVERIFY(ended.count() == 1 || ended.wait(BatchTimeoutMs));
  }

  void Start() {
    QTest::mouseClick(Find<QToolButton>(FWindow.get(), "btnStart"), Qt::LeftButton);
    QVERIFY(FWindow->Batch().Running());
  }

  QString OutputFolder() const { return test::ScratchHome() + "/videoconverter"; }
  QString OutputOf(const QString &source, const QString &number = "new") const {
    return OutputFolder() + "/" + BaseName(source) + "_(" + number + ").mp4";
  }
  // Everything in the output folder, hidden files too.
  QStringList OutputFiles() const {
    return QDir(OutputFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }

  QString Figure(const char *label) { return Find<QLabel>(Progress(), label)->text(); }

  // Checks a converted file as a viewer would meet it: the profile's codecs and frame, its length.
  void VerifyConverted(const QString &output, double seconds, bool video = true) {
    const test::TProbeResult probe = test::Probe(output.toStdString());
    QVERIFY2(probe.Ok, qPrintable(output));
    if (video) {
      const auto *stream = probe.Stream("video");
      QVERIFY2(stream, qPrintable(QString("%1 has no picture").arg(output)));
      QCOMPARE(stream->at("codec_name"), std::string("mpeg4"));
      QCOMPARE(stream->at("width"), std::string("320"));
      QCOMPARE(stream->at("height"), std::string("240"));
    }
    QVERIFY(probe.Stream("audio"));
    QCOMPARE(probe.Stream("audio")->at("codec_name"), std::string("aac"));
    QVERIFY(std::abs(std::stod(probe.Format.at("duration")) - seconds) < 0.3);
  }

 private slots:
  void initTestCase() {
    QVERIFY(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China)));
    FDispatcher = new TQtDispatcher;
    for (const QString &clip : {H264Clip(), Mpeg4Clip(), ToneClip(), RawH264Clip(), LongClip()})
      QVERIFY(!clip.isEmpty());
    ui::SetPowerOffHook([this] {
      ++FPowerOffs;
      return FPowerOffAnswer;
    });
    ui::SetAskHook([this](QWidget *, const QString &, const QString &text) {
      FQuestions.push_back(text);
      return FAnswerYes;
    });
    ui::SetNotifyHook([this](const QString &, const QString &body) { FNotifications.push_back(body); });
  }

  void init() {
    QFile::remove(QString::fromStdString(GlobalObject().SettingsFile()));
    TBatchJournal::OfSettings(GlobalObject().SettingsFile()).End();
    for (const std::string &journal : TBatchJournal::LeftBehind(GlobalObject().SettingsFile()))
      TBatchJournal::Discard(journal);
    QDir(OutputFolder()).removeRecursively();
    // The checks below are of the first profile's 320x240 MPEG-4, which is not the default.
    TIniFile(GlobalObject().SettingsFile()).WriteInteger(settings::Section, settings::OutPutFormat, 0);
    FRecorder = std::make_unique<test::TUiRecorder>();
    FPowerOffs = 0;
    FPowerOffAnswer.clear();
    FQuestions.clear();
    FAnswerYes = true;
    FNotifications.clear();
  }

  void cleanup() {
    FWindow.reset();
    FRecorder.reset();
  }

  void cleanupTestCase() {
    ui::SetPowerOffHook({});
    ui::SetAskHook({});
    ui::SetNotifyHook({});
    delete FDispatcher;
  }

  void CheckedRowsConvertAndTheUncheckedOneIsSkipped() {
    TfrmMain &window = OpenWindow();
    Add({H264Clip(), RawH264Clip(), Mpeg4Clip(), ToneClip()});
    QCOMPARE(window.Model().List().Count(), 4);
    window.Model().SetChecked(1, false);
    // A preview playing when Start is pressed stops first.
    window.SelectRow(0);
    QTest::mouseClick(Find<QToolButton>(&window, "imgbtnPlay"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Preview()->Opening(), 60000);
    QVERIFY(!window.Preview()->Stopped());
    QSignalSpy ended(&window.Batch(), &TBatchController::BatchEnded);
    Start();
    QVERIFY(window.Preview()->Stopped());
    QVERIFY(ended.count() == 1 || ended.wait(BatchTimeoutMs));

    VerifyConverted(OutputOf(H264Clip()), 2.0);
    VerifyConverted(OutputOf(Mpeg4Clip()), 2.0);
    VerifyConverted(OutputOf(ToneClip()), 2.0, false);
    QCOMPARE(OutputFiles(), QStringList({BaseName(H264Clip()) + "_(new).mp4", BaseName(Mpeg4Clip()) + "_(new).mp4",
                                         BaseName(ToneClip()) + "_(new).mp4"}));
    const QStringList percentages = {"完成", "", "完成", "完成"};
    for (int row = 0; row < 4; ++row) QCOMPARE(window.Model().index(row, 4).data().toString(), percentages[row]);
    QVERIFY(FRecorder->Messages.empty());

    // The progress window went with the batch; the folder opened (its box is checked every time),
    // nothing powered off; the list commands are back; no rows are left to put back.
    QVERIFY(!Progress()->isVisible());
    QCOMPARE(FRecorder->OpenedUrls, std::vector<QUrl>{QUrl::fromLocalFile(OutputFolder())});
    QCOMPARE(FPowerOffs, 0);
    for (const char *button : {"btnAdd", "btnStart", "btnClear"})
      QVERIFY(Find<QToolButton>(&window, button)->isEnabled());
    QVERIFY(TBatchJournal::OfSettings(GlobalObject().SettingsFile()).Unfinished().empty());
    QVERIFY(!QFile::exists(QString::fromStdString(TBatchJournal::OfSettings(GlobalObject().SettingsFile()).Path())));

    // Nothing checked: Start does nothing at all.
    window.UncheckAll();
    QTest::mouseClick(Find<QToolButton>(&window, "btnStart"), Qt::LeftButton);
    QVERIFY(!window.Batch().Running());
    QVERIFY(!Progress()->isVisible());
  }

  void AnInputOfUnknownLengthConvertsWithoutAPercentage() {
    TfrmMain &window = OpenWindow();
    Add({RawH264Clip()});
    RunBatch();
    const test::TProbeResult probe = test::Probe(OutputOf(RawH264Clip()).toStdString());
    QVERIFY(probe.Ok && probe.Stream("video"));
    const int frames = 50;
    QVERIFY(std::abs(std::stod(probe.Format.at("duration")) - frames / 25.0) < 0.3);
    QCOMPARE(window.Model().index(0, 4).data().toString(), QString("完成"));
    QVERIFY(FRecorder->Messages.empty());
  }

  void FailingRowsAreToldAndTheOthersConvert() {
    TfrmMain &window = OpenWindow();
    test::TTempDir temp;
    const QString gone = QString::fromStdString(temp.File("gone.mkv"));
    const QString damaged = QString::fromStdString(temp.File("damaged.mp4"));
    QFile::copy(H264Clip(), gone);
    QFile::copy(Mpeg4Clip(), damaged);
    Add({H264Clip(), gone, damaged, Mpeg4Clip()});
    QCOMPARE(window.Model().List().Count(), 4);
    // Since they were added, one file went and one was overwritten with something else.
    QFile::remove(gone);
    {
      QFile file(damaged);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(QByteArray(4096, 'x'));
    }
    RunBatch();

    QCOMPARE(FRecorder->Messages.size(), size_t(2));
    QVERIFY(FRecorder->Messages[0].Text.contains(gone));
    QVERIFY(FRecorder->Messages[1].Text.contains(damaged));
    for (const test::TShownMessage &message : FRecorder->Messages) QCOMPARE(message.Icon, QMessageBox::Warning);
    VerifyConverted(OutputOf(H264Clip()), 2.0);
    VerifyConverted(OutputOf(Mpeg4Clip()), 2.0);
    QCOMPARE(OutputFiles().size(), 2);
    // Each row shows its own end; a failed one says why in its tool tip.
    const QStringList results = {"完成", "失败", "失败", "完成"};
    for (int row = 0; row < 4; ++row) QCOMPARE(window.Model().index(row, 4).data().toString(), results[row]);
    QVERIFY(window.Model().index(1, 4).data(Qt::ToolTipRole).toString().contains(gone));
    QVERIFY(window.Model().index(2, 4).data(Qt::ToolTipRole).toString().contains(damaged));
    QVERIFY(window.Model().index(0, 4).data(Qt::ToolTipRole).isNull());
  }

  // A file the profile cannot make is told in plain words (which stream, why, what to choose), not
  // in the engine's own text, which only the log keeps.
  void ARefusedFileIsToldInPlainWords() {
    TfrmMain &window = OpenWindow();
    window.findChild<QComboBox *>("cbOutputFormat")->setCurrentIndex(30);  // PSP H.264/AVC: needs a picture
    Add({ToneClip()});
    RunBatch();
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    const QString text = FRecorder->Messages[0].Text;
    QVERIFY2(text.contains("PSP files need a picture and a sound track, and this source has no picture. Choose a "
                           "sound-only profile"),
             qPrintable(text));
    QVERIFY2(!text.contains("Could not write header"), qPrintable(text));
    QCOMPARE(window.Model().index(0, 4).data().toString(), QString("失败"));
    QVERIFY(window.Model().index(0, 4).data(Qt::ToolTipRole).toString().contains("PSP files need a picture"));
  }

  void PauseResumeAndCancelInTheSecondFile() {
    TfrmMain &window = OpenWindow();
    Add({H264Clip(), LongClip(), ToneClip()});
    Start();
    QVERIFY(Progress()->isVisible());
    // The main window takes no input during the batch but its close.
    QVERIFY(!window.centralWidget()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(Figure("lblProgress") == "[2/3]" && !Figure("lblTime").isEmpty(), BatchTimeoutMs);
    QCOMPARE(window.Model().index(0, 4).data().toString(), QString("完成"));
    QVERIFY(window.Model().index(1, 4).data().toString().endsWith('%'));

    auto *pause = Find<QPushButton>(Progress(), "btnPause");
    auto *resume = Find<QPushButton>(Progress(), "btnResume");
    QVERIFY(pause->isEnabled() && !resume->isEnabled());
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(!pause->isEnabled() && resume->isEnabled());
    // Reports already on their way are let through; after them the time stands still.
    QTest::qWait(1500);
    const QString pausedAt = Figure("lblTime");
    const QString pausedSize = Figure("lblSize");
    QTest::qWait(1500);
    QCOMPARE(Figure("lblTime"), pausedAt);
    QCOMPARE(Figure("lblSize"), pausedSize);
    QTest::mouseClick(resume, Qt::LeftButton);
    QVERIFY(pause->isEnabled() && !resume->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(Figure("lblSize") != pausedSize, BatchTimeoutMs);
    QVERIFY(Figure("lblLength").endsWith(" Second"));
    // The output's path is longer than the window shows: its start, "..", its extension.
    const QLabel *output = Find<QLabel>(Progress(), "lblOutput");
    const QString shortened = OutputOf(LongClip()).left(44) + "...mp4";
    QCOMPARE(output->text(),
             output->fontMetrics().elidedText(shortened, Qt::ElideMiddle, output->contentsRect().width()));
    QVERIFY(output->fontMetrics().horizontalAdvance(output->text()) <= output->contentsRect().width());
    QCOMPARE(output->toolTip(), OutputOf(LongClip()));

    QSignalSpy ended(&window.Batch(), &TBatchController::BatchEnded);
    QTest::mouseClick(Find<QPushButton>(Progress(), "btnCancel"), Qt::LeftButton);
    QVERIFY(ended.count() == 1 || ended.wait(BatchTimeoutMs));
    QVERIFY(!Progress()->isVisible());
    // The first file is whole; of the second nothing is left, not even a partial file.
    VerifyConverted(OutputOf(H264Clip()), 2.0);
    QCOMPARE(OutputFiles(), QStringList{BaseName(H264Clip()) + "_(new).mp4"});
    QVERIFY2(FRecorder->OpenedUrls.empty(), "a cancelled batch runs no after-finish action");
    QVERIFY(FRecorder->Messages.empty());
    const QStringList results = {"完成", "已取消", "未转换"};
    for (int row = 0; row < 3; ++row) QCOMPARE(window.Model().index(row, 4).data().toString(), results[row]);

    // The program is ready for the next batch, which starts the column afresh for its own rows only.
    window.Model().SetChecked(1, false);
    window.Model().SetChecked(2, false);
    RunBatch();
    VerifyConverted(OutputOf(H264Clip(), "new_1"), 2.0);
    QCOMPARE(window.Model().index(0, 4).data().toString(), QString("完成"));
    QCOMPARE(window.Model().index(1, 4).data().toString(), QString("已取消"));
  }

  // A file saved under the output's name while the output is written is kept; the output takes the
  // next name, and the row says where it went.
  void AFileWrittenUnderTheOutputsNameMeanwhileIsKept() {
    TfrmMain &window = OpenWindow();
    Add({LongClip()});
    Start();
    // Once the output is being written under its hidden partial name.
    QTRY_VERIFY_WITH_TIMEOUT(OutputFiles().filter(".part").size() == 1, BatchTimeoutMs);
    {
      QFile own(OutputOf(LongClip()));
      QVERIFY(own.open(QIODevice::WriteOnly));
      own.write("my own work");
    }
    QSignalSpy ended(&window.Batch(), &TBatchController::BatchEnded);
    QVERIFY(ended.count() == 1 || ended.wait(BatchTimeoutMs));
    QFile own(OutputOf(LongClip()));
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), QByteArray("my own work"));
    VerifyConverted(OutputOf(LongClip(), "new_1"), 40.0);
    QCOMPARE(window.Model().index(0, 4).data().toString(), QString("完成"));
    const QString tip = window.Model().index(0, 4).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(OutputOf(LongClip(), "new_1")), qPrintable(tip));
    // The target column shows what the next Start writes.
    QCOMPARE(window.Model().index(0, 3).data().toString(), QFileInfo(OutputOf(LongClip(), "new_2")).fileName());
  }

  // An output folder that takes no file fails every row for one cause: one message, and each row
  // says why in its tool tip. (/proc takes no file even from root.)
  void RowsFailingForOneCauseAreToldOnce() {
    TfrmMain &window = OpenWindow();
    Add({H264Clip(), Mpeg4Clip(), ToneClip()});
    Settings().WriteString(settings::Section, settings::OutPutDir, "/proc");
    RunBatch();
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    QVERIFY(FRecorder->Messages[0].Text.contains("/proc"));
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(window.Model().index(row, 4).data().toString(), QString("失败"));
      QCOMPARE(window.Model().index(row, 4).data(Qt::ToolTipRole).toString(), FRecorder->Messages[0].Text);
    }
    QVERIFY2(FRecorder->OpenedUrls.empty(), "nothing converted, no folder to show");
  }

  // A failed last file takes nothing from the files before it: the folder opens and the computer
  // powers off as asked.
  void AFailedLastFileStillOpensTheFolderAndPowersOff() {
    OpenWindow();
    test::TTempDir temp;
    const QString gone = QString::fromStdString(temp.File("gone.mkv"));
    QFile::copy(H264Clip(), gone);
    Add({H264Clip(), gone});
    QFile::remove(gone);
    Start();
    QSignalSpy ended(&FWindow->Batch(), &TBatchController::BatchEnded);
    Find<QCheckBox>(Progress(), "ckShutDown")->setChecked(true);
    QVERIFY(ended.count() == 1 || ended.wait(BatchTimeoutMs));
    QCOMPARE(FPowerOffs, 1);
    QCOMPARE(FRecorder->OpenedUrls, std::vector<QUrl>{QUrl::fromLocalFile(OutputFolder())});
    QCOMPARE(FWindow->Model().index(1, 4).data().toString(), QString("失败"));
    Find<QCheckBox>(Progress(), "ckShutDown")->setChecked(false);
  }

  void PowerOffRunsWhenAskedAndARefusalIsTold() {
    OpenWindow();
    Add({H264Clip()});
    Start();
    QSignalSpy ended(&FWindow->Batch(), &TBatchController::BatchEnded);
    Find<QCheckBox>(Progress(), "ckShutDown")->setChecked(true);
    Find<QCheckBox>(Progress(), "ckOpen")->setChecked(false);
    FPowerOffAnswer = "Access denied";
    QVERIFY(ended.count() == 1 || ended.wait(BatchTimeoutMs));
    QCOMPARE(FPowerOffs, 1);
    QVERIFY(FRecorder->OpenedUrls.empty());
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    QVERIFY(FRecorder->Messages[0].Text.contains("Access denied"));

    // The shut-down box keeps its state, the open box is checked again.
    FPowerOffAnswer.clear();
    RunBatch();
    QCOMPARE(FPowerOffs, 2);
    QCOMPARE(FRecorder->OpenedUrls.size(), size_t(1));
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    Find<QCheckBox>(Progress(), "ckShutDown")->setChecked(false);
  }

  // The progress window draws a DVD's 16:9 as 16:9, not as the 5:4 of its stored pixels.
  void TheProgressPictureKeepsTheSourcesShownShape() {
    OpenWindow();
    Add({WideDvdClip()});
    Start();
    TBitmap frame;
    QTRY_VERIFY_WITH_TIMEOUT(FWindow->Batch().Frames().Latest(frame), BatchTimeoutMs);
    QCOMPARE(frame.Width(), 720);
    QCOMPARE(frame.Height(), 576);
    // 16:9 in 372 x 210 takes the whole area; drawn 5:4 it would leave 55 columns of sky blue at each
    // side. The shape comes with the task's first progress report, the picture may come before it.
    const QColor skyBlue(0xA6, 0xCA, 0xF0);
    QTRY_VERIFY_WITH_TIMEOUT(Progress()->PreviewPicture().pixelColor(30, 105) != skyBlue, BatchTimeoutMs);
    QTest::mouseClick(Find<QPushButton>(Progress(), "btnPause"), Qt::LeftButton);
    const QImage preview = Progress()->PreviewPicture();
    for (const QPoint at : {QPoint(2, 105), QPoint(30, 105), QPoint(369, 105), QPoint(186, 2), QPoint(186, 207)})
      QVERIFY2(preview.pixelColor(at) != skyBlue, qPrintable(QString("%1,%2").arg(at.x()).arg(at.y())));
    QSignalSpy ended(&FWindow->Batch(), &TBatchController::BatchEnded);
    QTest::mouseClick(Find<QPushButton>(Progress(), "btnCancel"), Qt::LeftButton);
    QVERIFY(ended.count() == 1 || ended.wait(BatchTimeoutMs));
  }

  void SnapshotsInEveryFormatAndSize() {
    OpenWindow();
    Add({LongClip()});
    Start();
    TBitmap frame;
    QTRY_VERIFY_WITH_TIMEOUT(FWindow->Batch().Frames().Latest(frame), BatchTimeoutMs);
    QTest::mouseClick(Find<QPushButton>(Progress(), "btnPause"), Qt::LeftButton);
    QCOMPARE(frame.Width(), 640);
    QCOMPARE(frame.Height(), 480);
    // The preview: 640x480 drawn 280x210 with 46 columns of sky blue at each side.
    const QColor skyBlue(0xA6, 0xCA, 0xF0);
    QTRY_VERIFY_WITH_TIMEOUT(Progress()->PreviewPicture().pixelColor(46, 105) != skyBlue, BatchTimeoutMs);
    const QImage preview = Progress()->PreviewPicture();
    QCOMPARE(preview.size(), QSize(372, 210));
    QCOMPARE(preview.pixelColor(45, 105), skyBlue);
    QCOMPARE(preview.pixelColor(326, 105), skyBlue);
    QVERIFY(preview.pixelColor(325, 105) != skyBlue);

    const QString folder = test::ScratchHome() + "/snapshots";
    Settings().WriteString(settings::Section, settings::SnapOutPutDir, folder.toStdString());
    struct TCase {
      int Full, Small, Bmp, Jpg;
    };
    for (const TCase c : {TCase{1, 1, 1, 1}, TCase{1, 0, 1, 0}, TCase{0, 1, 1, 0}, TCase{1, 0, 0, 1}, TCase{0, 1, 0, 1},
                          TCase{1, 1, 0, 1}, TCase{1, 1, 1, 0}}) {
      QDir(folder).removeRecursively();
      TIniFile settings = Settings();
      settings.WriteInteger(settings::Section, settings::SnapFullSize, c.Full);
      settings.WriteInteger(settings::Section, settings::SnapSmallSize, c.Small);
      settings.WriteInteger(settings::Section, settings::SnapBmp, c.Bmp);
      settings.WriteInteger(settings::Section, settings::SnapJpg, c.Jpg);
      QTest::mouseClick(Find<QToolButton>(Progress(), "imgbtnSnap"), Qt::LeftButton);
      QStringList expected;
      if (c.Full && c.Bmp) expected << "Snapshot_full.bmp";
      if (c.Full && c.Jpg) expected << "Snapshot_full.jpg";
      if (c.Small && c.Bmp) expected << "Snapshot_small.bmp";
      if (c.Small && c.Jpg) expected << "Snapshot_small.jpg";
      QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
      for (const QString &name : expected) {
        TBitmap picture;
        const std::string path = (folder + "/" + name).toStdString();
        if (name.endsWith(".bmp"))
          picture.LoadFromFile(path);
        else
          LoadJpeg(path, picture);
        const QSize size = name.contains("full") ? QSize(640, 480) : QSize(372, 210);
        QCOMPARE(QSize(picture.Width(), picture.Height()), size);
      }
    }
    QVERIFY(FRecorder->Messages.empty());
    QCOMPARE(Progress()->SnapshotStatus(), QString("快照 1 已保存到 %1").arg(folder));

    // A second snapshot keeps the first and says which it was.
    QTest::mouseClick(Find<QToolButton>(Progress(), "imgbtnSnap"), Qt::LeftButton);
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{"Snapshot_full.bmp", "Snapshot_full_2.bmp", "Snapshot_small.bmp", "Snapshot_small_2.bmp"}));
    QCOMPARE(Progress()->SnapshotStatus(), QString("快照 2 已保存到 %1").arg(folder));
    QSignalSpy ended(&FWindow->Batch(), &TBatchController::BatchEnded);
    QTest::mouseClick(Find<QPushButton>(Progress(), "btnCancel"), Qt::LeftButton);
    QVERIFY(ended.count() == 1 || ended.wait(BatchTimeoutMs));
  }

  void ASnapshotBeforeAnyPictureSavesNothingAndSaysSo() {
    OpenWindow();
    const QString folder = test::ScratchHome() + "/snapshots-none";
    Settings().WriteString(settings::Section, settings::SnapOutPutDir, folder.toStdString());
    // Sound only: no picture ever comes.
    Add({ToneClip()});
    Start();
    QTest::mouseClick(Find<QToolButton>(Progress(), "imgbtnSnap"), Qt::LeftButton);
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    QVERIFY(!QDir(folder).exists() || QDir(folder).isEmpty());
    QSignalSpy ended(&FWindow->Batch(), &TBatchController::BatchEnded);
    QVERIFY(ended.count() == 1 || ended.wait(BatchTimeoutMs));
  }

  void ClosingDuringABatchAsksAndTheRowsComeBackAtTheNextStart() {
    TfrmMain &window = OpenWindow();
    Add({H264Clip(), LongClip(), Mpeg4Clip()});
    window.Model().Record(2).TrimLength = 1000;
    window.Model().Record(2).CropTop = 8;
    Start();
    QTRY_VERIFY_WITH_TIMEOUT(Figure("lblProgress") == "[2/3]", BatchTimeoutMs);

    // The window manager's close (the close box, Alt+F4) reaches the window during the batch: no
    // modal window blocks it (Qt drops a blocked window's close). It asks; no keeps the batch.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    FAnswerYes = false;
    QVERIFY(!window.close());
    QCOMPARE(FQuestions.size(), size_t(1));
    QVERIFY(window.Batch().Running());
    QVERIFY(window.isVisible());
    // Yes stops the batch without waiting in the close; the window closes once it has ended.
    FAnswerYes = true;
    QVERIFY(!window.close());
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), BatchTimeoutMs);
    QCOMPARE(FQuestions.size(), size_t(2));
    QVERIFY(!window.Batch().Running());
    QVERIFY(!Progress()->isVisible());
    VerifyConverted(OutputOf(H264Clip()), 2.0);
    QCOMPARE(OutputFiles(), QStringList{BaseName(H264Clip()) + "_(new).mp4"});

    // The next start offers the two rows that were not converted, with their edits.
    FQuestions.clear();
    OpenWindow();
    QTRY_COMPARE_WITH_TIMEOUT(FQuestions.size(), size_t(1), 60000);
    TfrmMain &again = *FWindow;
    QCOMPARE(again.Model().List().Count(), 2);
    QCOMPARE(QString::fromStdString(again.Model().List().Row(0).Record.SourceFile), LongClip());
    const TlvFilesRecord &edited = again.Model().List().Row(1).Record;
    QCOMPARE(QString::fromStdString(edited.SourceFile), Mpeg4Clip());
    QCOMPARE(edited.TrimLength, 1000);
    QCOMPARE(edited.CropTop, 8);

    // Offered once; after a batch that finished, nothing is offered.
    again.Model().SetChecked(0, false);
    RunBatch();
    VerifyConverted(OutputOf(Mpeg4Clip()), 1.0);
    FQuestions.clear();
    OpenWindow();
    QApplication::processEvents();
    // The offer of an unfinished batch is posted as the window opens; a short look shows none.
    QTest::qWait(100);
    QVERIFY(FQuestions.empty());
    QCOMPARE(FWindow->Model().List().Count(), 0);
  }

  // Cancel and a close both say at once that the batch is stopping, in the running row; after the
  // end the window takes input again, and the stopped file's output is gone.
  void AStopShowsStoppingAtOnceAndTheWindowIsUsableAfterTheEnd_data() {
    QTest::addColumn<bool>("byClose");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close") << true;
  }

  void AStopShowsStoppingAtOnceAndTheWindowIsUsableAfterTheEnd() {
    QFETCH(bool, byClose);
    TfrmMain &window = OpenWindow();
    Add({H264Clip(), LongClip(), ToneClip()});
    Start();
    QTRY_VERIFY_WITH_TIMEOUT(Figure("lblProgress") == "[2/3]" && !Figure("lblTime").isEmpty(), BatchTimeoutMs);
    QSignalSpy ended(&window.Batch(), &TBatchController::BatchEnded);
    if (byClose)
      QVERIFY(!window.close());
    else
      QTest::mouseClick(Find<QPushButton>(Progress(), "btnCancel"), Qt::LeftButton);
    // Nothing served between the click and the check: the text came with the click itself.
    QCOMPARE(window.Model().index(1, 4).data().toString(), QString("正在停止…"));
    QVERIFY(ended.count() == 1 || ended.wait(BatchTimeoutMs));
    QCOMPARE(window.Model().index(1, 4).data().toString(), QString("已取消"));
    QCOMPARE(OutputFiles(), QStringList{BaseName(H264Clip()) + "_(new).mp4"});
    if (byClose) {
      QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), BatchTimeoutMs);
    } else {
      QVERIFY(window.centralWidget()->isEnabled());
      for (const char *button : {"btnAdd", "btnStart", "btnClear"})
        QVERIFY(Find<QToolButton>(&window, button)->isEnabled());
    }
  }

  // What a batch that died leaves: its journal with one row converted (gone from it), and no owner.
  static void LeaveJournal(const std::string &path, const std::vector<TlvFilesRecord> &rows) {
    TBatchJournal journal(path);
    journal.Begin(rows);
    journal.Done(0);
  }  // the owner goes as a crashed program does: its journal stays, its lock is let go

  static std::string Journal() { return TBatchJournal::OfSettings(GlobalObject().SettingsFile()).Path(); }

  void ARowsJournalLeftByACrashIsOfferedAndNoMore() {
    TlvFilesRecord first;
    first.SourceFile = H264Clip().toStdString();
    first.StartTime = 500;
    first.CropLeft = 16;
    TlvFilesRecord second;
    second.SourceFile = Mpeg4Clip().toStdString();
    second.TrimLength = 1500;
    LeaveJournal(Journal(), {TlvFilesRecord(), first, second});
    FAnswerYes = false;
    OpenWindow();
    QTRY_COMPARE_WITH_TIMEOUT(FQuestions.size(), size_t(1), 60000);
    QCOMPARE(FWindow->Model().List().Count(), 0);
    QVERIFY(TBatchJournal::LeftBehind(GlobalObject().SettingsFile()).empty());

    LeaveJournal(Journal(), {TlvFilesRecord(), first, second});
    FAnswerYes = true;
    FQuestions.clear();
    OpenWindow();
    QTRY_COMPARE_WITH_TIMEOUT(FQuestions.size(), size_t(1), 60000);
    QCOMPARE(FWindow->Model().List().Count(), 2);
    QCOMPARE(FWindow->Model().List().Row(0).Record.StartTime, 500);
    QCOMPARE(FWindow->Model().List().Row(0).Record.CropLeft, 16);
    QCOMPARE(FWindow->Model().List().Row(1).Record.TrimLength, 1500);
  }

  // A second running copy of the program: the first one's live batch is not offered, and its
  // journal stays for the first copy's own crash; a journal of a program that is gone still is.
  void AJournalWhoseOwnerRunsIsNeitherOfferedNorRemoved() {
    TlvFilesRecord row;
    row.SourceFile = H264Clip().toStdString();
    const std::string folder = ExtractFilePath(GlobalObject().SettingsFile());
    const std::string path = folder + "marvobatch-999999.ini";
    auto running = std::make_unique<TBatchJournal>(path);
    running->Begin({row, row});
    FAnswerYes = false;
    OpenWindow();
    // The offer would be posted as the window opens; a short look shows none comes.
    QTest::qWait(300);
    QVERIFY2(FQuestions.empty(), "another program's running batch is not offered");
    QVERIFY(QFile::exists(QString::fromStdString(path)));
    QCOMPARE(running->Unfinished().size(), size_t(2));

    // Its owner ends during the batch (a crash): now it is offered, once.
    running.reset();
    OpenWindow();
    QTRY_COMPARE_WITH_TIMEOUT(FQuestions.size(), size_t(1), 60000);
    QVERIFY(!QFile::exists(QString::fromStdString(path)));
  }

  // The journal names its files absolutely: a restart from another folder still finds them.
  void AJournalKeepsAbsoluteNamesWhateverTheCurrentFolder() {
    const QString clip = H264Clip();
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QFileInfo(clip).absolutePath()));
    TlvFilesRecord row;
    row.SourceFile = QFileInfo(clip).fileName().toStdString();
    LeaveJournal(Journal(), {TlvFilesRecord(), row});
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    FAnswerYes = true;
    OpenWindow();
    QTRY_COMPARE_WITH_TIMEOUT(FQuestions.size(), size_t(1), 60000);
    QDir::setCurrent(before);
    QCOMPARE(FWindow->Model().List().Count(), 1);
    QCOMPARE(QString::fromStdString(FWindow->Model().List().Row(0).Record.SourceFile),
             QFileInfo(clip).canonicalFilePath());
  }

  // The dialogs' choices reach the batch: the crop of the row, the profile's encoder, the priority.
  void TheBatchHonoursCropCodecAndPriority() {
    TfrmMain &window = OpenWindow();
    Add({LongClip()});
    window.SelectRow(0);
    QTimer::singleShot(0, &window, [&window] {
      TfrmCrop *crop = window.CropDialog();
      QVERIFY(crop && crop->Loaded());
      // Source rows of the 640x480 picture.
      crop->findChild<QSpinBox *>("spedUp")->setValue(480 / 16);
      crop->findChild<QSpinBox *>("spedDown")->setValue(480 / 16);
      QTest::mouseClick(crop->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    window.ShowCrop();
    QTRY_VERIFY_WITH_TIMEOUT(window.CropDialog() && !window.CropDialog()->isVisible(), 60000);
    const TlvFilesRecord &cropped = window.Model().List().Row(0).Record;
    QVERIFY(cropped.CropTop >= 20 && cropped.CropTop % 2 == 0);
    QCOMPARE(cropped.CropBottom, cropped.CropTop);

    QTimer::singleShot(0, &window, [&window] {
      TfrmSettings *settings = window.SettingsDialog();
      QVERIFY(settings);
      // The H.264 iPod profile: OK makes it the current one.
      settings->findChild<QComboBox *>("cbOutputFormat")->setCurrentIndex(1);
      QCOMPARE(settings->findChild<QComboBox *>("cmbVideoEncoder")->currentText(), QString("H264"));
      QTest::mouseClick(settings->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    window.ShowSettings();
    QCOMPARE(window.findChild<QComboBox *>("cbOutputFormat")->currentIndex(), 1);

    QTimer::singleShot(0, &window, [&window] {
      TfrmPreference *preference = window.PreferenceDialog();
      QVERIFY(preference);
      preference->findChild<QRadioButton *>("rdLowest")->setChecked(true);
      QTest::mouseClick(preference->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    window.ShowPreferences();
    QCOMPARE(Settings().ReadInteger(settings::Section, settings::Priority, -1), 3);

    const int startNice = getpriority(PRIO_PROCESS, 0);
    QSignalSpy ended(&window.Batch(), &TBatchController::BatchEnded);
    Start();
    // The worker runs 15 steps below the program (lowest), the program itself where it was.
    QTRY_VERIFY_WITH_TIMEOUT(ThreadNiceValues().count(std::min(startNice + 15, 19)) > 0 || ended.count() > 0,
                             BatchTimeoutMs);
    QVERIFY2(ended.count() == 0, "the worker's priority was seen while it ran");
    QCOMPARE(getpriority(PRIO_PROCESS, 0), startNice);
    QVERIFY(ended.count() == 1 || ended.wait(BatchTimeoutMs));

    // What is left of the picture after the crop is fitted into the profile's 320x240 frame.
    const test::TProbeResult probe = test::Probe(OutputOf(LongClip()).toStdString());
    QVERIFY(probe.Ok && probe.Stream("video"));
    QCOMPARE(probe.Stream("video")->at("codec_name"), std::string("h264"));
    QCOMPARE(probe.Stream("video")->at("width"), std::string("320"));
    QCOMPARE(probe.Stream("video")->at("height"), std::string("240"));
  }
};

int main(int argc, char **argv) {
  // The window's preview player must never sound through the speakers.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::UseScratchHome();
  TMarvoApplication application(argc, argv);
  BatchWindowTest tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "BatchWindowTest.moc"
