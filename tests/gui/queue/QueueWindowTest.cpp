/*
 * Drives the main window through saving a batch as a queue file and opening one again, from the
 * menu commands to the converted files. Each test gets a fresh window, recorder, temporary folder
 * and settings file from init. Dialogs never wait for a person: the save dialog is answered from
 * FSaveAnswers, the open dialog from the recorder's FilesToPick, and the messages land in its
 * Messages. The tests then compare the list, the settings, the queue file and, after a real
 * conversion, the probed output.
 */
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/ProfileChoice.h"
#include "app/QueueFile.h"
#include "common/Paths.h"
#include "gui/BatchController.h"
#include "gui/MarvoApplication.h"
#include "gui/QtDispatcher.h"
#include "gui/SourceListModel.h"
#include "gui/TfrmMain.h"
#include "gui/Translations.h"
#include "gui/dialogs/SaveFileSeam.h"
#include "gui/dialogs/SessionSeams.h"
#include "support/TestSupport.h"
#include "support/qt/QtTestSupport.h"

using namespace marvo;

namespace {

// Generous: only a guard against a hang on a busy machine.
constexpr int BatchTimeoutMs = 180000;
// "DivX Movie (*.avi)"
constexpr int DivXProfile = 18;

// Two seconds of landscape 320x240 video with sound. Repeated calls must give the same path, as
// missingFilesAreNamed relies on it to make a duplicate row.
std::string H264Clip() {
  return test::Fixture("queue_h264_aac.mkv",
                       "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                       "-c:v libx264 -preset medium -c:a aac -ac 2");
}
// The upright counterpart, 240x320, so a crop of 40 at top and bottom still leaves 240 of its 320
// lines.
std::string PhoneClip() {
  return test::Fixture("queue_phone.mp4",
                       "-f lavfi -i testsrc2=size=240x320:rate=30:duration=2 -f lavfi -i sine=frequency=880:duration=2 "
                       "-c:v libx264 -preset medium -c:a aac -ac 2");
}

}  // namespace

class QueueWindowTest : public QObject {
  Q_OBJECT

 private:
  // Made once in initTestCase and handed by reference to every window, so it has to outlive them
  // all.
  TQtDispatcher *FDispatcher = nullptr;
  std::unique_ptr<test::TUiRecorder> FRecorder;
  std::unique_ptr<TfrmMain> FWindow;
  std::unique_ptr<test::TTempDir> FDir;
  // Paths the save dialog will give, used from the front, one per dialog. When none is left the
  // dialog counts as cancelled.
  std::vector<QString> FSaveAnswers;
  // The filters of the latest save dialog, kept so a test can check which file type was offered.
  QStringList FSaveFilters;

  // Looks the action up in the current window on every call, so it still works after englishTexts
  // has replaced the window.
  QAction *Action(const char *name) { return test::FindChild<QAction>(FWindow.get(), name); }
  QComboBox *ProfileBox() { return test::FindChild<QComboBox>(FWindow.get(), "cbOutputFormat"); }
  QLineEdit *FolderBox() { return test::FindChild<QLineEdit>(FWindow.get(), "edDirectory"); }
  TSourceListModel &Model() { return FWindow->Model(); }

  // Adds the files and returns once the window has reported them. The signal may already have come
  // during AddSources, and wait() sees only later ones, hence the count first. A failed QVERIFY
  // here leaves only this helper, not the calling test.
  void Add(const QStringList &files) {
    QSignalSpy added(FWindow.get(), &TfrmMain::SourcesAdded);
    FWindow->AddSources(files, false);
    QVERIFY(added.count() >= 1 || added.wait(60000));
  }

  // QVERIFY2 may build its text even when the check passes, so an empty message list has to give
  // an empty string.
  QString FirstMessage() const { return FRecorder->Messages.empty() ? QString() : FRecorder->Messages.front().Text; }

  // Sources of the list's rows, in order.
  QStringList Sources() {
    QStringList sources;
    for (int row = 0; row < Model().List().Count(); ++row)
      sources << QString::fromStdString(Model().List().Row(row).Record.SourceFile);
    return sources;
  }

 private slots:
  void initTestCase() {
    // A fixed language, whatever the machine's own, lets menuItems compare the captions exactly.
    QVERIFY(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China)));
    FDispatcher = new TQtDispatcher;
    // Makes both clips up front. A failure in initTestCase makes Qt Test skip all the tests,
    // rather than each failing on a missing clip.
    QVERIFY(!H264Clip().empty() && !PhoneClip().empty());
    // The hook captures this and stays set for the whole run, which works because main keeps the
    // test object alive until qExec returns.
    ui::SetSaveFileHook([this](QWidget *, const QStringList &filters, const QString &) {
      FSaveFilters = filters;
      if (FSaveAnswers.empty()) return QString();
      const QString answer = FSaveAnswers.front();
      FSaveAnswers.erase(FSaveAnswers.begin());
      return answer;
    });
    // Any question the window asks is answered with no.
    ui::SetAskHook([](QWidget *, const QString &, const QString &) { return false; });
  }

  void init() {
    // Must come before the window is made, or it would start with the profile and folder the
    // previous test left.
    QFile::remove(QString::fromStdString(GlobalObject().SettingsFile()));
    FDir = std::make_unique<test::TTempDir>();
    FRecorder = std::make_unique<test::TUiRecorder>();
    FWindow = std::make_unique<TfrmMain>(*FDispatcher);
    FWindow->show();
    QApplication::processEvents();
  }

  void cleanup() {
    // The window goes first, while the recorder and the folder it may still use exist.
    FWindow.reset();
    FRecorder.reset();
    FDir.reset();
  }

  // The File menu holds both commands; Save needs rows.
  void menuItems() {
    QMenu *file = test::FindChild<QMenu>(FWindow.get(), "mnuFile");
    QVERIFY(file->actions().contains(Action("actSaveQueue")));
    QVERIFY(file->actions().contains(Action("actOpenQueue")));
    QCOMPARE(Action("actSaveQueue")->text(), QString("保存队列(&Q)..."));
    QCOMPARE(Action("actOpenQueue")->text(), QString("打开队列(&O)..."));
    // init adds no sources, so the list is empty here.
    QVERIFY(!Action("actSaveQueue")->isEnabled());
    QVERIFY(Action("actOpenQueue")->isEnabled());
  }

  // A batch with a trim, a crop and an unchecked row saved, the window emptied and set otherwise,
  // the queue opened again: the rows, the profile with its choices and the folder come back, and
  // Start converts them as they were.
  void savedBatchComesBackAndConverts() {
    const QString clips = QString::fromStdString(FDir->File("clips"));
    std::filesystem::create_directories(clips.toStdString());
    // The same clip is copied under two names, so that the unchecked row has a path of its own and
    // its absence from the queue can be seen.
    for (const auto &[from, to] : {std::pair(H264Clip(), "/film.mkv"), std::pair(PhoneClip(), "/phone.mp4"),
                                   std::pair(H264Clip(), "/left out.mkv")})
      std::filesystem::copy_file(from, clips.toStdString() + to);
    Add({clips + "/film.mkv", clips + "/phone.mp4", clips + "/left out.mkv"});
    QCOMPARE(Model().List().Count(), 3);
    Model().Record(0).StartTime = 500;
    Model().Record(0).TrimLength = 1000;
    Model().RowChanged(0);
    Model().Record(1).CropTop = 40;
    Model().Record(1).CropBottom = 40;
    Model().RowChanged(1);
    Model().SetChecked(2, false);
    ProfileBox()->setCurrentIndex(DivXProfile);
    const std::string output = FDir->File("out");
    TProfileChoice(GlobalObject()).EnsureProfileSection(DivXProfile);
    TIniFile(GlobalObject().SettingsFile()).WriteString("formatInfo18", "paraVideoSize", "320x240");
    TIniFile(GlobalObject().SettingsFile()).WriteString("settings", "OutPutDir", output);
    FWindow->hide();
    FWindow->show();  // the show steps read the folder
    QCOMPARE(FolderBox()->text(), QString::fromStdString(output));

    QVERIFY(Action("actSaveQueue")->isEnabled());
    const QString queue = QString::fromStdString(FDir->File("weekend"));
    // The answer has no extension. The window has to add it, since the file is loaded below as
    // weekend.marvoqueue.
    FSaveAnswers = {queue};
    Action("actSaveQueue")->trigger();
    QVERIFY2(FRecorder->Messages.empty(), qPrintable(FirstMessage()));
    QVERIFY(FSaveFilters.first().contains("*.marvoqueue"));
    // Reads the file without the window, so an error in saving shows here and not as one in
    // opening. Two items: the unchecked third row is left out.
    const TQueue saved = LoadQueue(FDir->File("weekend.marvoqueue"));
    QCOMPARE(saved.Profile, DivXProfile);
    QCOMPARE(saved.Items.size(), size_t(2));
    QCOMPARE(saved.Items[0].TrimLength, 1000);
    QCOMPARE(saved.Items[1].CropTop, 40);
    QCOMPARE(saved.OutputFolder, output);

    // Elsewhere: an empty list, another profile, other choices, another folder.
    Model().Clear();
    // Every value changed here differs from the saved one, so what is found after opening can only
    // have come from the queue.
    ProfileBox()->setCurrentIndex(0);
    TIniFile(GlobalObject().SettingsFile()).WriteString("formatInfo18", "paraVideoSize", "640x480");
    TIniFile(GlobalObject().SettingsFile()).WriteString("settings", "OutPutDir", FDir->File("other"));

    FRecorder->FilesToPick = {{queue + ".marvoqueue"}};
    Action("actOpenQueue")->trigger();
    QVERIFY2(FRecorder->Messages.empty(), qPrintable(FirstMessage()));
    QCOMPARE(Sources(), QStringList({clips + "/film.mkv", clips + "/phone.mp4"}));
    QCOMPARE(Model().List().Row(0).Record.StartTime, 500);
    QCOMPARE(Model().List().Row(0).Record.TrimLength, 1000);
    QCOMPARE(Model().List().Row(1).Record.CropTop, 40);
    QCOMPARE(ProfileBox()->currentIndex(), DivXProfile);
    QCOMPARE(FolderBox()->text(), QString::fromStdString(output));
    // The rows are named for the queue's folder and profile.
    QCOMPARE(QString::fromStdString(Model().List().Row(0).Record.OutputFile),
             QString::fromStdString(output + "/film_(new).avi"));

    // The spy is set up before the click, so a batch that ends quickly is not missed.
    QSignalSpy ended(&FWindow->Batch(), &TBatchController::BatchEnded);
    QTest::mouseClick(test::FindChild<QToolButton>(FWindow.get(), "btnStart"), Qt::LeftButton);
    QVERIFY(ended.count() >= 1 || ended.wait(BatchTimeoutMs));
    const test::TProbeResult film = test::Probe(output + "/film_(new).avi");
    QVERIFY(film.Ok && film.Stream("video"));
    // 320 is the width stored with the queue; 640 would mean the settings written in between had
    // won.
    QCOMPARE(film.Stream("video")->at("width"), std::string("320"));
    // The trim keeps 1000 ms from 500 ms on, so one of the clip's two seconds is left. The margin
    // allows for whole frames.
    QVERIFY(std::abs(std::stod(film.Format.at("duration")) - 1.0) < 0.3);
    const test::TProbeResult phone = test::Probe(output + "/phone_(new).avi");
    QVERIFY(phone.Ok && phone.Stream("video") && phone.Stream("audio"));
    QVERIFY(std::abs(std::stod(phone.Format.at("duration")) - 2.0) < 0.3);
  }

  // A queue whose files are partly gone adds the rest and names the missing ones; a row already in
  // the list is not added twice.
  void missingFilesAreNamed() {
    // This row is in the list before the queue is opened, so it stays first and the queue's
    // "again" entry must not add a second one.
    Add({QString::fromStdString(H264Clip())});
    TQueue queue;
    queue.Profile = DivXProfile;
    queue.OutputFolder = FDir->Path();
    TlvFilesRecord there, again, gone;
    there.SourceFile = PhoneClip();
    again.SourceFile = H264Clip();
    gone.SourceFile = FDir->File("deleted.mkv");
    queue.Items = {there, gone, again};
    SaveQueue(FDir->File("q.marvoqueue"), queue);
    FRecorder->FilesToPick = {{QString::fromStdString(FDir->File("q.marvoqueue"))}};
    Action("actOpenQueue")->trigger();
    QCOMPARE(Sources(), QStringList({QString::fromStdString(H264Clip()), QString::fromStdString(PhoneClip())}));
    // One message for the whole queue, and none for the duplicate.
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    QVERIFY(FRecorder->Messages[0].Text.contains(QString::fromStdString(gone.SourceFile)));
    QCOMPARE(FRecorder->Messages[0].Icon, QMessageBox::Warning);
  }

  // A damaged queue, one of a newer version and one only marvoconv can convert change nothing:
  // neither the list nor the settings.
  void unusableQueuesChangeNothing() {
    Add({QString::fromStdString(H264Clip())});
    const std::string settings = GlobalObject().SettingsFile();
    // Read after Add, so anything adding a source writes to the settings is not taken for a change
    // made by the queue.
    const std::string settingsBefore = test::FileText(settings);
    const std::string path = FDir->File("bad.marvoqueue");
    // The first case promises three items and holds one. The second has nothing but its version,
    // so the version must be judged before the missing keys. The third names an existing clip, so
    // only its profile, which is not a number, can be the reason for refusal. The details are
    // expected in English even under the Chinese translation.
    const struct {
      std::string Text;
      QString Said;
    } cases[] = {
        {"[queue]\nVersion=1\nProfile=18\nOutputFolder=/tmp\nItems=3\n[item1]\nSourceFile=/x.mkv\n", "is damaged"},
        {"[queue]\nVersion=2\n", "newer version"},
        {"[queue]\nVersion=1\nProfile=raw\nOutputFolder=/tmp\nItems=1\n[item1]\nSourceFile=" + PhoneClip() + "\n",
         "marvoconv --queue"},
    };
    for (const auto &c : cases) {
      // The temporary stream closes at the end of the statement, so the text is on disk before the
      // window reads it.
      std::ofstream(path, std::ios::trunc) << c.Text;
      FRecorder->Messages.clear();
      FRecorder->FilesToPick = {{QString::fromStdString(path)}};
      Action("actOpenQueue")->trigger();
      QCOMPARE(FRecorder->Messages.size(), size_t(1));
      QVERIFY2(FRecorder->Messages[0].Text.contains(c.Said), qPrintable(FRecorder->Messages[0].Text));
      QCOMPARE(Model().List().Count(), 1);
      QCOMPARE(test::FileText(settings), settingsBefore);
    }
    // A cancelled dialog does nothing at all.
    FRecorder->Messages.clear();
    // No new file to pick is set, which stands for Cancel. The list still has its row, so Save
    // below is enabled and does reach its dialog.
    Action("actOpenQueue")->trigger();
    FSaveAnswers.clear();
    Action("actSaveQueue")->trigger();
    QVERIFY(FRecorder->Messages.empty());
  }

  // In any other language the English texts.
  void englishTexts() {
    QVERIFY(InstallTranslation(QLocale(QLocale::English, QLocale::UnitedStates)));
    // init built its window with the Chinese texts, so a new one is made after the language has
    // changed.
    FWindow = std::make_unique<TfrmMain>(*FDispatcher);
    QCOMPARE(Action("actSaveQueue")->text(), QString("Save &queue..."));
    QCOMPARE(Action("actOpenQueue")->text(), QString("&Open queue..."));
    std::ofstream(FDir->File("bad.marvoqueue")) << "[queue]\nVersion=9\n";
    FRecorder->FilesToPick = {{QString::fromStdString(FDir->File("bad.marvoqueue"))}};
    Action("actOpenQueue")->trigger();
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    QVERIFY(FRecorder->Messages[0].Text.startsWith("The queue file cannot be opened.\n"));
    // init installs no translation, so the Chinese one is put back here.
    QVERIFY(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China)));
  }
};

// Written out rather than left to a Qt Test macro, because the environment has to be set before
// the application object exists.
int main(int argc, char **argv) {
  // The window's preview player must never sound through the speakers.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // init deletes the settings file before every test, so the home folder must be a scratch one by
  // then, not the user's own.
  test::UseScratchHome();
  TMarvoApplication application(argc, argv);
  QueueWindowTest tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "QueueWindowTest.moc"
