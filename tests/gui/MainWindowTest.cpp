/*
 * Tests the program's main window by clicking its real widgets and then reading back the list, the
 * settings file and the recorded messages. A test opens the window with OpenWindow(), queues the
 * files a dialog should return in FRecorder, and later finds there the message boxes and opened
 * addresses. init() gives each test a new recorder and removes the settings file and the output
 * folder, so settings a test needs are written before the window opens. Files are probed in the
 * background, so the add helpers wait for the window's SourcesAdded signal. Modal dialogs are
 * answered by a zero timer set before the click that opens them. The installed translation
 * outlives a window, so tests that switch to English end by installing Chinese again.
 */
#include <QtTest/qtestspontaneevent.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/SettingsKeys.h"
#include "app/SkinThemes.h"
#include "app/Snapshots.h"
#include "engine/EngineTypes.h"
#include "gui/FileListView.h"
#include "gui/MarvoApplication.h"
#include "gui/QtDispatcher.h"
#include "gui/SourceListModel.h"
#include "gui/TfrmMain.h"
#include "gui/Translations.h"
#include "gui/dialogs/TfmDirectory.h"
#include "gui/dialogs/TfrmAbout.h"
#include "gui/dialogs/TfrmCrop.h"
#include "gui/dialogs/TfrmFileInfo.h"
#include "gui/dialogs/TfrmManual.h"
#include "gui/dialogs/TfrmPreference.h"
#include "gui/dialogs/TfrmProgress.h"
#include "gui/dialogs/TfrmSettings.h"
#include "gui/dialogs/TfrmTrim.h"
#include "gui/dialogs/TfrmWaterMark.h"
#include "support/TestSupport.h"
#include "support/qt/MainWindowTest.h"
#include "support/qt/QtTestSupport.h"

using namespace marvo;

namespace {

// Users' kinds of files: H.264 with B-frames and AAC in Matroska, MPEG-4 and AAC in MP4, MP3.
QString VideoClip() {
  // Name, size and length are expected values further down: the 3 s must show as 0:00:03, the
  // picture as 320x240 in the file information, and window_h264_aac must become
  // window_h264_aac_(new).mp4. Change the clip and those checks together.
  return QString::fromStdString(
      test::Fixture("window_h264_aac.mkv",
                    "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -f lavfi -i sine=duration=3 "
                    "-c:v libx264 -preset medium -c:a aac -ac 2"));
}
QString Mpeg4Clip() {
  return QString::fromStdString(
      test::Fixture("window_mpeg4_aac.mp4",
                    "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                    "-c:v mpeg4 -bf 2 -c:a aac -ac 2"));
}
// Sound without a picture, 5 s long. The tests of target names build on its name, so that a second
// file called window_tone.mp3 from another folder collides with it.
QString AudioClip() {
  return QString::fromStdString(test::Fixture("window_tone.mp3", "-f lavfi -i sine=duration=5 -c:a libmp3lame"));
}

QString SettingsFile() {
  return QString::fromStdString(GlobalObject().SettingsFile());
}

// Builds a new object on the settings path at each call, so a check made after a click is not
// answered by an object from before it. Tests also write through such a temporary and then open
// the window, which relies on the value being in the file once the statement ends.
TIniFile Settings() {
  return TIniFile(GlobalObject().SettingsFile());
}

// The displayed text, read through the model, so the folder in column 5 can be read although the
// view hides that column. Columns 1 and 2 hold times, 3 the planned target name, and 4 is empty on
// a freshly added row.
QString Cell(const TfrmMain &window, int row, int column) {
  return window.Model().index(row, column).data().toString();
}

// The full path from the record, where Cell() of column 0 gives just the file name. It tells apart
// files of one name from different folders.
QString Source(const TfrmMain &window, int row) {
  return QString::fromStdString(window.Model().List().Row(row).Record.SourceFile);
}

bool Checked(const TfrmMain &window, int row) {
  return window.Model().List().Row(row).Checked;
}

}  // namespace

// QTest runs the private slots in the order they are declared, with init() and cleanup() around
// each. The helpers above them use QVERIFY, which on failure marks the test as failed but returns
// from the helper alone; the calling test goes on. Because the class with Q_OBJECT stands in a
// .cpp file, the generated .moc has to be included at the end.
class MainWindowTest : public test::TMainWindowTest {
  Q_OBJECT

 private:
  // Within each menu of the menu bar (and the list's menu) no two entries share an Alt letter: the
  // letter then opens the entry at once instead of stepping between two.
  void CheckMenuMnemonics(TfrmMain &window) {
    // The list's menu is put in by hand, as it does not hang in the menu bar. The owners map is
    // made anew for each menu, so the same letter in two different menus is no conflict.
    QList<QMenu *> menus = {window.ListMenu()};
    for (QAction *top : window.menuBar()->actions())
      if (top->menu()) menus << top->menu();
    for (QMenu *menu : menus) {
      QMap<QChar, QString> owners;
      for (QAction *action : menu->actions()) {
        const QString text = action->text();
        const qsizetype at = text.indexOf('&');
        // Entries the user cannot reach by letter are left out: separators, hidden actions, texts
        // without an ampersand or with one as the last character. For "剪辑(&C)" the ampersand is at
        // index 3 and the letter is taken from index 4, C; upper case makes &c and &C the same
        // claim.
        if (action->isSeparator() || !action->isVisible() || at < 0 || at + 1 >= text.size()) continue;
        const QChar letter = text.at(at + 1).toUpper();
        QVERIFY2(!owners.contains(letter),
                 qPrintable(QString("%1, Alt+%2: %3 and %4").arg(menu->title()).arg(letter).arg(owners[letter], text)));
        owners[letter] = text;
      }
    }
  }

  // The old window is destroyed before the new one is built, so the new one can know earlier
  // choices from the settings file alone. References to the old window dangle afterwards; use
  // FWindow or Find(). The recorder stays, with the messages and addresses gathered so far.
  void RestartWindow() {
    FWindow.reset();
    OpenWindow();
  }

  // Adds through the open dialog's seam and waits until every file is decided.
  void AddThroughDialog(const QStringList &files) {
    // The spy must exist before the click, and its count is looked at before waiting: wait()
    // notices just signals that arrive after it was called, so a signal already sent during the
    // click would otherwise cost the full 60 s and fail.
    QSignalSpy added(FWindow.get(), &TfrmMain::SourcesAdded);
    // One queued list answers one open dialog. A click on the button with nothing queued acts as a
    // cancelled dialog, which AddingKeepsTheWindowFreeAndDuplicatesOut uses.
    FRecorder->FilesToPick.push_back(files);
    QTest::mouseClick(Find<QToolButton>("btnAdd"), Qt::LeftButton);
    QVERIFY(added.count() == 1 || added.wait(60000));
  }

  void Drop(const QStringList &paths) {
    QList<QUrl> urls;
    for (const QString &path : paths) urls << QUrl::fromLocalFile(path);
    DropUrls(urls);
  }

  // Plays a drop from a file manager. The events go to the viewport, since an item view receives
  // its drags there, and the enter event comes first because a real drop follows an accepted
  // enter. The mime data is a local that outlives both events, which hold a pointer to it. Refused
  // addresses must still end in one SourcesAdded, or the wait at the end fails.
  void DropUrls(const QList<QUrl> &urls) {
    QSignalSpy added(FWindow.get(), &TfrmMain::SourcesAdded);
    QMimeData data;
    data.setUrls(urls);
    QWidget *viewport = FWindow->FileList()->viewport();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
    QVERIFY(added.count() == 1 || added.wait(60000));
  }

  // The default output folder, directly under the home directory. init() removes it, so a test
  // that finds it knows that the window made it or that the test itself did.
  QString OutputFolder() const { return test::ScratchHome() + "/videoconverter"; }

  // The buttons of every dialog and of the message boxes, by "dialog/button", as the locale shows
  // them. The OK buttons of the crop and trim dialogs and the folder chooser say "是" as they always
  // have (Qt's "Yes" is "是(&Y)", its "OK" "确定"); the others "好(&O)".
  QMap<QString, QString> DialogButtons(const QLocale &locale) {
    // QVERIFY contains a plain return, which does not compile in a function that returns a map.
    // Inside a lambda returning nothing it does; a failure is recorded and the function carries
    // on.
    [&] { QVERIFY(InstallTranslation(locale)); }();
    TfrmMain &window = OpenWindow();
    // Declared ahead of the dialogs because the progress dialog is constructed with it. The
    // dialogs are deleted further down, before this local goes out of scope.
    TFrameCapture frames;
    QList<QWidget *> dialogs = {
        new TfrmCrop(&window, &window),
        new TfrmTrim(&window, &window, *FDispatcher),
        new TfmDirectory(&window, &window),
        new TfrmFileInfo(&window, &window),
        new TfrmSettings(&window, &window),
        new TfrmPreference(&window, &window),
        new TfrmAbout(&window, &window),
        new TfrmWaterMark(&window, &window),
        new TfrmProgress(&window, &window, frames),
        new QMessageBox(QMessageBox::Warning, "x", "x", QMessageBox::Ok, &window),
        new QMessageBox(QMessageBox::Question, "x", "x", QMessageBox::Yes | QMessageBox::No, &window)};
    QMap<QString, QString> texts;
    // Both message boxes have the same class name, so a running number keeps their buttons apart
    // as QMessageBox1 and QMessageBox2. The other dialogs need none, as one of each is made.
    int box = 0;
    for (QWidget *dialog : dialogs) {
      QString name = dialog->metaObject()->className();
      if (qobject_cast<QMessageBox *>(dialog)) name += QString::number(++box);
      // Buttons without an object name are called #1, #2 and so on within their dialog, in the
      // order findChildren returns them. The caller compares the keys of two languages, so the
      // numbering has to come out the same in both runs.
      int unnamed = 0;
      for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (button->text().isEmpty()) continue;
        const QString id = button->objectName().isEmpty() ? "#" + QString::number(++unnamed) : button->objectName();
        texts[name + "/" + id] = button->text();
      }
    }
    // The dialogs are children of the window and have to go first. Were the window destroyed
    // before them it would delete them itself, and this call would then delete them a second time.
    qDeleteAll(dialogs);
    FWindow.reset();
    return texts;
  }

 private slots:
  // A failure here makes QTest skip the tests, so the clips are made now: if one cannot be made,
  // that shows once at the start and not as a row of unrelated failures. The dispatcher is made
  // once and shared by the tests, and Chinese is the language they start from.
  void initTestCase() {
    QVERIFY(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China)));
    FDispatcher = new TQtDispatcher;
    QVERIFY(!VideoClip().isEmpty() && !Mpeg4Clip().isEmpty() && !AudioClip().isEmpty());
  }

  // Several tests assert that the output folder does not exist or that no settings were written,
  // which holds because both are removed before each test. The window is not opened here, so that
  // a test can first write the settings it should start with.
  void init() {
    QFile::remove(SettingsFile());
    QDir(OutputFolder()).removeRecursively();
    FRecorder = std::make_unique<test::TUiRecorder>();
  }

  // QTest calls this after a failed test as well, so a window left open by an early return does
  // not reach the next test. The window goes while the recorder still exists, the reverse of the
  // order in which they were made.
  void cleanup() {
    FWindow.reset();
    FRecorder.reset();
  }

  void cleanupTestCase() { delete FDispatcher; }

  void StartsWithTheDefaultsAndWritesNothing() {
    TfrmMain &window = OpenWindow();
    QCOMPARE(window.windowTitle(), QString("Marvo Video Converter ver 1.30 "));
    QCOMPARE(window.size(), QSize(760, 519));
    auto *profiles = Find<QComboBox>("cbOutputFormat");
    QCOMPARE(profiles->count(), ProfileCount);
    // Index 42, counted from zero, is what the window shows when nothing usable is stored. The
    // tests with a stored 99 and a stored "abc" expect the same entry.
    QCOMPARE(profiles->currentIndex(), 42);
    QCOMPARE(profiles->currentText(), QString("MP4 H.264 Same Size as Source (*.mp4)"));
    QCOMPARE(Find<QLineEdit>("edDirectory")->text(), OutputFolder());
    QVERIFY(Find<QLineEdit>("edDirectory")->isReadOnly());
    QCOMPARE(window.CurrentTheme(), 1);
    QCOMPARE(window.styleSheet(), QString::fromStdString(ThemeStyleSheet(1)));
    QVERIFY(!window.FileList()->header()->isVisible());
    // These three commands need a row to work on, so an empty list turns them off. The next test
    // expects them enabled once files are in.
    for (const char *button : {"btnRemove", "btnClear", "btnStart"}) QVERIFY(!Find<QToolButton>(button)->isEnabled());
    QVERIFY(FRecorder->Messages.empty());
    QVERIFY2(!QFile::exists(SettingsFile()), "showing the window writes no settings");
  }

  void AddedFilesShowTheirLengthAndPlannedName() {
    TfrmMain &window = OpenWindow();
    const QStringList files = {VideoClip(), Mpeg4Clip(), AudioClip()};
    AddThroughDialog(files);
    QCOMPARE(FRecorder->LastFilters.size(), 43);
    QVERIFY(FRecorder->LastFilters.first().startsWith("所有媒体文件 (*.avi *.AVI *.avm *.AVM"));
    QVERIFY(FRecorder->LastFilters.at(1).startsWith("所有支持的视频格式 (*.avi *.AVI"));
    QCOMPARE(FRecorder->LastFilters.last(), QString("所有文件 (*.*) (*.*)"));
    QCOMPARE(window.Model().rowCount(), 3);
    const char *names[] = {"window_h264_aac_(new).mp4", "window_mpeg4_aac_(new).mp4", "window_tone_(new).mp4"};
    const char *seconds[] = {"0:00:03", "0:00:02", "0:00:05"};
    // The length column carries two values: the text for display and whole seconds under SortRole,
    // so that sorting can go by number. Both are compared for the same row.
    const int lengths[] = {3, 2, 5};
    for (int row = 0; row < 3; ++row) {
      // The name in the list, the folder in the tool tip and in the folder column.
      QCOMPARE(Cell(window, row, 0), QFileInfo(files[row]).fileName());
      QCOMPARE(window.Model().index(row, 0).data(Qt::ToolTipRole).toString(), files[row]);
      QCOMPARE(Cell(window, row, 5), QFileInfo(files[row]).absolutePath());
      QCOMPARE(Source(window, row), files[row]);
      QCOMPARE(Cell(window, row, 1), QString(seconds[row]));
      // Column 2 repeats the full length here because nothing is trimmed yet; the start and trim
      // values are checked to add up to 0 below.
      QCOMPARE(Cell(window, row, 2), QString(seconds[row]));
      QCOMPARE(window.Model().index(row, 1).data(TSourceListModel::SortRole).toInt(), lengths[row]);
      // The MP3 file gets an .mp4 name too: the extension comes from the current profile, whose
      // entry ends in *.mp4, and not from the source.
      QCOMPARE(Cell(window, row, 3), QString(names[row]));
      QCOMPARE(Cell(window, row, 4), QString());
      QVERIFY(Checked(window, row));
      const TlvFilesRecord &record = window.Model().List().Row(row).Record;
      QCOMPARE(record.PickIndex, row);
      QCOMPARE(record.OutputFile, (OutputFolder() + "/" + names[row]).toStdString());
      QCOMPARE(record.ZoomMode, std::string("lbox"));
      QCOMPARE(record.StartTime + record.TrimLength + record.CropTop + record.CropLeft, 0);
    }
    QCOMPARE(window.SelectedRow(), 0);
    QVERIFY(window.FileList()->header()->isVisible());
    // The designed widths, the names with the few pixels the others leave in the list.
    const int widths[] = {140, 70, 90, 120, 60};
    // The conditional binds more loosely than the || before it, so columns 0, 3 and 4 may be wider
    // than designed while columns 1 and 2 must be exactly 70 and 90.
    for (int column = 0; column < 5; ++column) {
      const int shown = window.FileList()->columnWidth(column);
      // The result column is as wide as its longest word needs.
      QVERIFY(column == 0 || column == 3 || column == 4 ? shown >= widths[column] : shown == widths[column]);
    }
    // The header's length counts the visible columns. Equal to the viewport's width, it leaves
    // neither an empty strip at the right nor a reason to scroll sideways.
    QCOMPARE(window.FileList()->header()->length(), window.FileList()->viewport()->width());
    QVERIFY2(window.FileList()->header()->isSectionHidden(5), "the folder column waits to be asked for");
    QCOMPARE(window.Model().headerData(3, Qt::Horizontal).toString(), QString("目标文件"));
    for (const char *button : {"btnRemove", "btnClear", "btnStart"}) QVERIFY(Find<QToolButton>(button)->isEnabled());
    // Named, not made: the folder comes with the first batch.
    QVERIFY(!QDir(OutputFolder()).exists());
    QVERIFY(FRecorder->Messages.empty());
  }

  void AddingKeepsTheWindowFreeAndDuplicatesOut() {
    TfrmMain &window = OpenWindow();
    QSignalSpy added(&window, &TfrmMain::SourcesAdded);
    const QStringList files = {VideoClip(), AudioClip(), VideoClip()};
    window.AddSources(files, false);
    // The files are probed on worker threads: the call returns before any row is in.
    QCOMPARE(window.Model().rowCount(), 0);
    // Three names were given but two are pending: the second VideoClip() is dropped while the
    // first is still being probed. The next call names the tone again and one new file, which
    // makes 3 and not 4.
    QCOMPARE(window.PendingFiles(), 2);
    window.AddSources({AudioClip(), Mpeg4Clip()}, false);  // the tone is already on its way
    QCOMPARE(window.PendingFiles(), 3);
    // One signal per AddSources call, whatever the number of files, so two calls give two. The
    // rows then stand in the order the files were asked for.
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 2, 60000);
    QCOMPARE(window.Model().rowCount(), 3);
    QCOMPARE(Source(window, 0), VideoClip());
    QCOMPARE(Source(window, 1), AudioClip());
    QCOMPARE(Source(window, 2), Mpeg4Clip());
    // Both files are in the list already. The add still has to end with its signal, or the helper
    // would time out, and neither a row nor a message may result.
    AddThroughDialog({AudioClip(), VideoClip()});
    QCOMPARE(window.Model().rowCount(), 3);
    QVERIFY(FRecorder->Messages.empty());
    // A cancelled dialog changes nothing.
    QTest::mouseClick(Find<QToolButton>("btnAdd"), Qt::LeftButton);
    // The add through the dialog was the first, the cancelled one the second; calling AddSources
    // directly opens none.
    QCOMPARE(FRecorder->OpenDialogs, 2);
    QCOMPARE(window.Model().rowCount(), 3);
  }

  void UnreadableFilesAreNamedInOneMessage() {
    QTemporaryDir temp;
    const QString bad = temp.filePath("broken.avi"), worse = temp.filePath("empty.mp4");
    QFile text(bad);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not a video");
    text.close();
    // Opening for writing creates the file and the temporary closes it at the end of the
    // statement. This leaves a file of zero length, the second kind of unreadable input beside the
    // one with text in it.
    QFile(worse).open(QIODevice::WriteOnly);
    TfrmMain &window = OpenWindow();
    // The readable clip stands between the two bad files, which shows that a failure does not stop
    // the files after it.
    AddThroughDialog({bad, VideoClip(), worse});
    QCOMPARE(window.Model().rowCount(), 1);
    QCOMPARE(Source(window, 0), VideoClip());
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    const test::TShownMessage &message = FRecorder->Messages[0];
    QCOMPARE(message.Icon, QMessageBox::Warning);
    QCOMPARE(message.Caption, QString("Marvo Video Converter"));
    QVERIFY(message.Text.contains(bad + ": "));
    QVERIFY(message.Text.contains(worse + ": "));
    QCOMPARE(message.Text.count(bad), 1);
    QCOMPARE(message.Text.count(worse), 1);
    QVERIFY(!message.Text.contains(VideoClip()));
  }

  void DroppedFilesAndFoldersAreAdded() {
    QTemporaryDir temp;
    QDir(temp.path()).mkpath("clips");
    // Copied before "a clip.mp4" although it sorts after it, so the expected order cannot come
    // from the order of creation. The upper-case extension checks that it does not keep the file
    // out.
    QVERIFY(QFile::copy(AudioClip(), temp.filePath("clips/b tone.MP3")));
    QVERIFY(QFile::copy(Mpeg4Clip(), temp.filePath("clips/a clip.mp4")));
    QFile(temp.filePath("clips/notes.txt")).open(QIODevice::WriteOnly);
    // A subfolder's files come too, by what they are rather than by a list of names.
    QDir(temp.path()).mkpath("clips/more");
    QVERIFY(QFile::copy(AudioClip(), temp.filePath("clips/more/c tone.webm")));
    TfrmMain &window = OpenWindow();
    Drop({VideoClip(), temp.filePath("clips")});
    // Four rows: the file dropped directly, then the folder's own two by name, then the one from
    // its subfolder. The text file gets no row.
    QCOMPARE(window.Model().rowCount(), 4);
    QCOMPARE(Source(window, 0), VideoClip());
    QCOMPARE(Source(window, 1), temp.filePath("clips/a clip.mp4"));
    QCOMPARE(Source(window, 2), temp.filePath("clips/b tone.MP3"));
    QCOMPARE(Source(window, 3), temp.filePath("clips/more/c tone.webm"));
    QCOMPARE(window.Model().List().Row(2).Record.PickIndex, 2);
    // The file that is not media is counted in one message, not named.
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    QVERIFY(FRecorder->Messages[0].Text.contains("1 个文件"));
    QVERIFY(!FRecorder->Messages[0].Text.contains("notes.txt"));

    // A name on the command line that does not exist is named in the one message of its add.
    FRecorder->Messages.clear();
    QSignalSpy added(&window, &TfrmMain::SourcesAdded);
    const QString gone = temp.filePath("gone.mkv");
    // The folder's media files are in the list already, so the row count stays at 4. The missing
    // file and the text file met again share one message, in which the missing path appears once.
    window.AddSources({gone, temp.filePath("clips")}, true);
    QVERIFY(added.count() == 1 || added.wait(60000));
    QCOMPARE(window.Model().rowCount(), 4);
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    QCOMPARE(FRecorder->Messages[0].Text.count(gone), 1);
    QVERIFY(FRecorder->Messages[0].Text.contains("不存在"));
  }

  // A file manager's addresses are files; a web address dropped or named is refused in the add's
  // one message instead of passing without a word or being taken for a file name.
  void FileAddressesAreFilesAndWebAddressesAreRefused() {
    QTemporaryDir temp;
    // The space and the Chinese character are percent-encoded in an address, so the file is found
    // just when the address is decoded back into the path.
    const QString spaced = temp.filePath("my clip 家.mp4");
    QVERIFY(QFile::copy(Mpeg4Clip(), spaced));
    TfrmMain &window = OpenWindow();
    DropUrls({QUrl::fromLocalFile(spaced), QUrl("https://example.org/clip.mp4")});
    QCOMPARE(window.Model().rowCount(), 1);
    QCOMPARE(Source(window, 0), spaced);
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    QVERIFY2(FRecorder->Messages[0].Text.contains("https://example.org/clip.mp4"),
             qPrintable(FRecorder->Messages[0].Text));
    QVERIFY(!FRecorder->Messages[0].Text.contains("不存在"));

    FRecorder->Messages.clear();
    // Without emptying the list the same file would be refused as a duplicate, and the row count
    // of 1 would prove nothing about the address given as text.
    window.ClearList();
    QSignalSpy added(&window, &TfrmMain::SourcesAdded);
    // A fully encoded file address handed over as a plain string, as a desktop may put it on a
    // command line. It has to end as the same path as the dropped one.
    window.AddSources({QUrl::fromLocalFile(spaced).toString(QUrl::FullyEncoded)}, true);
    QVERIFY(added.count() == 1 || added.wait(60000));
    QCOMPARE(window.Model().rowCount(), 1);
    QCOMPARE(Source(window, 0), spaced);
    QVERIFY(FRecorder->Messages.empty());
  }

  void RemoveAndClearAtEveryPlace() {
    TfrmMain &window = OpenWindow();
    const QStringList files = {VideoClip(), Mpeg4Clip(), AudioClip()};
    AddThroughDialog(files);
    auto *remove = Find<QToolButton>("btnRemove");
    // Three removals show where the selection goes. Taking row 2 of 3 leaves row 1 selected, the
    // new last one; taking row 0 keeps row 0 selected, which is now files[1]. With -1 nothing is
    // selected and the click must do nothing.
    window.SelectRow(2);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(window.Model().rowCount(), 2);
    QCOMPARE(window.SelectedRow(), 1);  // the new last row
    window.SelectRow(0);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(window.Model().rowCount(), 1);
    QCOMPARE(window.SelectedRow(), 0);
    QCOMPARE(Source(window, 0), files[1]);
    window.SelectRow(-1);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(window.Model().rowCount(), 1);  // nothing selected, nothing removed
    window.SelectRow(0);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(window.Model().rowCount(), 0);
    // An empty list has no columns at all, not merely no rows. They have to return with their
    // widths at the next add, which is checked below.
    QCOMPARE(window.Model().columnCount(), 0);
    QVERIFY(!window.FileList()->header()->isVisible());
    QVERIFY(!remove->isEnabled());

    AddThroughDialog(files);
    QCOMPARE(window.FileList()->columnWidth(1), 70);  // the columns come back
    Find<QAction>("actClear")->trigger();
    QCOMPARE(window.Model().rowCount(), 0);
    QVERIFY(!window.FileList()->header()->isVisible());
    window.ClearList();  // on an empty list: nothing happens
    QCOMPARE(window.Model().rowCount(), 0);
  }

  void CheckCommandsOfTheEditMenu() {
    TfrmMain &window = OpenWindow();
    auto *edit = Find<QMenu>("mnuEdit");
    // The enabled states are brought up to date when the menu is about to show. Emitting the
    // signal does this without opening the menu, and it has to be emitted again after the list or
    // the selection changes.
    emit edit->aboutToShow();
    QVERIFY(!Find<QAction>("actCheckAll")->isEnabled());
    QVERIFY(!Find<QAction>("actCrop")->isEnabled());
    AddThroughDialog({VideoClip(), Mpeg4Clip(), AudioClip()});
    auto checks = [&] { return QList<bool>{Checked(window, 0), Checked(window, 1), Checked(window, 2)}; };
    window.SelectRow(1);
    emit edit->aboutToShow();
    QVERIFY(!Find<QAction>("actWatermark")->isVisible());
    for (const char *name :
         {"actCrop", "actTrim", "actCheckAll", "actUncheckAll", "actReverseCheck", "actCheck", "actUncheck"})
      QVERIFY2(Find<QAction>(name)->isEnabled(), name);
    Find<QAction>("actUncheck")->trigger();
    QCOMPARE(checks(), (QList<bool>{true, false, true}));
    // Turns over each row by itself: checked, unchecked, checked becomes unchecked, checked,
    // unchecked. The mixed state left by the step before is what tells this from checking or
    // unchecking the whole list.
    Find<QAction>("actReverseCheck")->trigger();
    QCOMPARE(checks(), (QList<bool>{false, true, false}));
    Find<QAction>("actUncheckAll")->trigger();
    QCOMPARE(checks(), (QList<bool>{false, false, false}));
    window.SelectRow(2);
    Find<QAction>("actCheck")->trigger();
    QCOMPARE(checks(), (QList<bool>{false, false, true}));
    Find<QAction>("actCheckAll")->trigger();
    QCOMPARE(checks(), (QList<bool>{true, true, true}));
    // Crop and trim act on the selected row: without one they are off.
    window.SelectRow(-1);
    emit edit->aboutToShow();
    QVERIFY(!Find<QAction>("actCrop")->isEnabled());
    QVERIFY(!Find<QAction>("actTrim")->isEnabled());
    QVERIFY(Find<QAction>("actCheckAll")->isEnabled());
    Find<QAction>("actUncheck")->trigger();  // no selected row: no change
    QCOMPARE(checks(), (QList<bool>{true, true, true}));
  }

  void ClickingTheDrawnBoxTurnsTheCheck() {
    TfrmMain &window = OpenWindow();
    AddThroughDialog({VideoClip(), AudioClip()});
    TFileListView *list = window.FileList();
    const QRect cell = list->visualRect(window.Model().index(1, 0));
    // 8 pixels in from the cell's left edge lies on the drawn box; the second click, at 60 pixels,
    // lies on the file name. The box is painted by the list and is no widget, so it can be reached
    // by position alone.
    const QPoint box(cell.left() + 8, cell.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    QVERIFY(!Checked(window, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.left() + 60, cell.center().y()));
    QVERIFY2(!Checked(window, 1), "a click on the caption only selects");
    QCOMPARE(window.SelectedRow(), 1);
    // Space acts on the row that the click on the caption selected, so this step depends on the
    // one before it.
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(Checked(window, 1));
  }

  void RowsAreTintedAndTheSelectionFramed() {
    // The stored index counts from 0 while the themes count from 1. It is written before the
    // window opens, because the window picks its theme up at the start.
    Settings().WriteInteger("settings", "skinIndex", 5);  // theme 6, green rows
    TfrmMain &window = OpenWindow();
    AddThroughDialog({VideoClip(), Mpeg4Clip(), AudioClip()});
    TFileListView *list = window.FileList();
    window.SelectRow(2);
    list->setFocus();
    const QImage picture = list->viewport()->grab().toImage();
    // Samples the middle of column 1, three pixels below the cell's top. That is inside the frame
    // line of the selected row, which lies on the top pixel itself and is compared separately.
    auto colourAt = [&](int row) {
      const QRect cell = list->visualRect(window.Model().index(row, 1));
      return picture.pixelColor(cell.center().x(), cell.top() + 3);
    };
    QCOMPARE(colourAt(0), QColor(Qt::white));
    QCOMPARE(colourAt(1), QColor(0xE2, 0xF7, 0xE1));
    QCOMPARE(colourAt(2), QColor(0xB9, 0xCC, 0xEC));
    const QRect selected = list->visualRect(window.Model().index(2, 1));
    QCOMPARE(picture.pixelColor(selected.center().x(), selected.top()), QColor(0x7A, 0xA0, 0xDA));
    // The tick of a checked row: dark pixels inside the drawn box.
    const QRect first = list->visualRect(window.Model().index(0, 0));
    QVERIFY(picture.pixelColor(first.left() + 1 + 6, first.top() + 11).lightness() < 80);
  }

  void ListMenuFollowsTheSelection() {
    TfrmMain &window = OpenWindow();
    TFileListView *list = window.FileList();
    // The press alone has to bring up the menu. With no files in the list, adding is the one
    // command that makes sense, so the other entries must be disabled.
    QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(30, 10));
    QMenu *menu = window.ListMenu();
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 60000);
    QStringList enabled;
    for (QAction *action : menu->actions())
      if (action->isEnabled() && !action->isSeparator()) enabled << action->text();
    QCOMPARE(enabled, QStringList{"添加"});
    menu->hide();

    AddThroughDialog({VideoClip(), AudioClip()});
    // Clearing the selection first makes sure that the row found selected afterwards was chosen by
    // the right button.
    window.SelectRow(-1);
    const QRect second = list->visualRect(window.Model().index(1, 1));
    QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier, second.center());
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 60000);
    QCOMPARE(window.SelectedRow(), 1);  // the right button selects the row under it
    QStringList shown;
    for (QAction *action : menu->actions()) {
      if (action->isSeparator()) continue;
      if (!action->isVisible()) continue;
      QVERIFY2(action->isEnabled(), qPrintable(action->text()));
      shown << action->text();
    }
    QCOMPARE(shown,
             (QStringList{"剪辑(&C)", "修剪(&T)", "视频信息", "添加", "删除", "清除", "开始", "检查(&H)", "取消(&N)"}));
    // Uncheck and check the row under the mouse from the list's own menu.
    QVERIFY(Checked(window, 1));
    Find<QAction>("actUncheck")->trigger();
    QVERIFY(!Checked(window, 1));
    QVERIFY(Checked(window, 0));
    Find<QAction>("actCheck")->trigger();
    QVERIFY(Checked(window, 1));
    // The index counts separators and hidden entries too, so it is 6 here although the entry is at
    // 4 among the visible names compared above. An entry put in before it moves it.
    menu->actions().at(6)->trigger();  // 删除
    QCOMPARE(window.Model().rowCount(), 1);
    menu->hide();
  }

  void ProfileAndFolderPersistAcrossARestart() {
    QTemporaryDir chosen;
    // The returned reference is not kept, because RestartWindow() further down destroys this
    // window. The test goes through FWindow and Find() instead.
    OpenWindow();
    Find<QComboBox>("cbOutputFormat")->setCurrentIndex(5);
    QCOMPARE(Settings().ReadInteger("settings", "OutPutFormat", -1), 5);
    // Browse: the chooser opens at the current folder; a chosen folder becomes the output folder.
    QString startedAt;
    // The click on the browse button does not return until the chooser has closed, so the answer
    // is set up beforehand. The zero timer fires inside the chooser's own event loop, when it is
    // already open.
    QTimer::singleShot(0, this, [&] {
      TfmDirectory *chooser = FWindow->DirectoryChooser();
      startedAt = chooser->SelectedFolder();
      chooser->SelectFolder(chosen.path());
      QTest::mouseClick(chooser->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>("btnBrows"), Qt::LeftButton);
    QCOMPARE(startedAt, test::ScratchHome());  // the output folder does not exist yet: its parent
    QCOMPARE(Find<QLineEdit>("edDirectory")->text(), chosen.path());
    QCOMPARE(QString::fromStdString(Settings().ReadString("settings", "OutPutDir", "")), chosen.path());
    // Cancel after browsing leaves the folder as it was.
    QTimer::singleShot(0, this, [&] {
      TfmDirectory *chooser = FWindow->DirectoryChooser();
      chooser->SelectFolder(QDir::tempPath());
      QTest::mouseClick(chooser->CancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>("btnBrows"), Qt::LeftButton);
    QCOMPARE(Find<QLineEdit>("edDirectory")->text(), chosen.path());

    RestartWindow();
    QCOMPARE(Find<QComboBox>("cbOutputFormat")->currentIndex(), 5);
    QCOMPARE(Find<QLineEdit>("edDirectory")->text(), chosen.path());
    // The planned names take the new profile's extension: profile 5 makes MP4 files too, 18 AVI.
    Find<QComboBox>("cbOutputFormat")->setCurrentIndex(18);
    AddThroughDialog({AudioClip()});
    QCOMPARE(Cell(*FWindow, 0, 3), QString("window_tone_(new).avi"));
    QTest::mouseClick(Find<QPushButton>("btnOpen"), Qt::LeftButton);
    QCOMPARE(FRecorder->OpenedUrls.back(), QUrl::fromLocalFile(chosen.path()));
  }

  // The target column names what Start would write now: the batch's own name (no "_ipod"), the
  // current profile's extension, and the files and checked rows that are in the way.
  void TargetsNameWhatStartWouldWriteNow() {
    // A second file of the same name from another folder: both would be written to the same
    // target, so one has to take a numbered name.
    QTemporaryDir other;
    const QString twin = other.filePath("window_tone.mp3");
    QVERIFY(QFile::copy(AudioClip(), twin));
    TfrmMain &window = OpenWindow();
    AddThroughDialog({AudioClip(), twin});
    QCOMPARE(Cell(window, 0, 3), QString("window_tone_(new).mp4"));
    QCOMPARE(Cell(window, 1, 3), QString("window_tone_(new_1).mp4"));

    Find<QComboBox>("cbOutputFormat")->setCurrentIndex(18);
    QCOMPARE(Cell(window, 0, 3), QString("window_tone_(new).avi"));
    QCOMPARE(Cell(window, 1, 3), QString("window_tone_(new_1).avi"));

    // A file already written takes its name; an unchecked row comes after the checked ones.
    QVERIFY(QDir().mkpath(OutputFolder()));
    QFile written(OutputFolder() + "/window_tone_(new).avi");
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.close();
    // Choosing the index that is already current sends no signal in Qt, so the test goes to
    // another profile and back to have the names planned again. With window_tone_(new).avi now on
    // disk, the two rows move on to _1 and _2.
    Find<QComboBox>("cbOutputFormat")->setCurrentIndex(0);
    Find<QComboBox>("cbOutputFormat")->setCurrentIndex(18);
    QCOMPARE(Cell(window, 0, 3), QString("window_tone_(new_1).avi"));
    QCOMPARE(Cell(window, 1, 3), QString("window_tone_(new_2).avi"));
    // Unchecking row 0 lets the checked row 1 choose first. The plain name is taken on disk, so
    // row 1 gets new_1 and row 0 follows with new_2.
    QVERIFY(window.Model().setData(window.Model().index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(Cell(window, 1, 3), QString("window_tone_(new_1).avi"));
    QCOMPARE(Cell(window, 0, 3), QString("window_tone_(new_2).avi"));
    // Removing a row names the rest again.
    window.SelectRow(1);
    // With row 1 gone its new_1 is free, and the remaining row moves up from new_2 to it although
    // it is unchecked. The plain name stays taken by the file on disk.
    QTest::mouseClick(Find<QToolButton>("btnRemove"), Qt::LeftButton);
    QCOMPARE(window.Model().rowCount(), 1);
    QCOMPARE(Cell(window, 0, 3), QString("window_tone_(new_1).avi"));
    QCOMPARE(window.Model().List().Row(0).Record.OutputFile,
             (OutputFolder() + "/window_tone_(new_1).avi").toStdString());
  }

  // In every theme the highlighted entry of the open format list is the accent colour with its
  // text in the accent's text colour, not a blank bar.
  void TheHighlightedEntryOfADropDownIsReadableInEveryTheme() {
    TfrmMain &window = OpenWindow();
    auto *profiles = Find<QComboBox>("cbOutputFormat");
    for (int theme = 1; theme <= ThemeCount; ++theme) {
      window.ThemeAction(theme)->setChecked(true);
      window.ChooseTheme(theme);
      QCOMPARE(window.CurrentTheme(), theme);
      profiles->showPopup();
      QAbstractItemView *view = profiles->view();
      QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 60000);
      const QModelIndex entry = view->model()->index(3, 0);
      view->setCurrentIndex(entry);
      // Current and selected are two different things in an item view. The entry is selected
      // explicitly, and pending events are handled before the grab so that the picture shows the
      // highlight.
      view->selectionModel()->select(entry, QItemSelectionModel::ClearAndSelect);
      QApplication::processEvents();
      const QImage picture = view->viewport()->grab(view->visualRect(entry)).toImage();
      const TThemeColours colours = ThemeColours(theme);
      int accent = 0, text = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
          // The mask drops the alpha byte, leaving the 0xRRGGBB value that the theme colours are
          // compared as. Adding the result of a comparison counts 1 for a match and 0 otherwise.
          const QRgb pixel = picture.pixel(x, y) & 0xFFFFFF;
          accent += pixel == colours.Accent;
          text += pixel == colours.AccentText;
        }
      const int all = picture.width() * picture.height();
      // More than half of the entry has to be exactly the accent colour. For the text more than 10
      // pixels are enough, since the smoothed edges of letters are mixtures that match neither
      // colour.
      QVERIFY2(accent > all / 2, qPrintable(QString("theme %1: highlight %2 of %3, middle %4")
                                                .arg(theme)
                                                .arg(accent)
                                                .arg(all)
                                                .arg(picture.pixel(picture.width() / 2, 1), 0, 16)));
      QVERIFY2(text > 10, qPrintable(QString("theme %1: no text on the highlight").arg(theme)));
      profiles->hidePopup();
    }
  }

  // Each Alt letter of the window belongs to one control or menu; the desktop's keys do what the
  // commands say.
  void AcceleratorsAreUniqueAndTheUsualKeysWork() {
    TfrmMain &window = OpenWindow();
    QMap<QChar, QString> owners;
    // One map for the window's buttons, menu titles and labels together, because their letters
    // compete in the same window. It is a lambda without a result so that QVERIFY2 can return from
    // it.
    const auto claim = [&](const QString &text) {
      const qsizetype at = text.indexOf('&');
      if (at < 0 || at + 1 >= text.size()) return;
      const QChar letter = text.at(at + 1).toUpper();
      QVERIFY2(!owners.contains(letter),
               qPrintable(QString("Alt+%1: %2 and %3").arg(letter).arg(owners[letter], text)));
      owners[letter] = text;
    };
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>())
      if (button->isVisible()) claim(button->text());
    for (QAction *menu : window.menuBar()->actions()) claim(menu->text());
    // The output format and folder boxes are reached through their labels.
    for (const char *name : {"lblOutputFormat", "lblDirectory"}) {
      auto *label = Find<QLabel>(name);
      // A label takes no focus itself; its Alt letter leads to the buddy set on it. Without a
      // buddy the letter would do nothing.
      QVERIFY2(label->buddy(), name);
      claim(label->text());
    }
    // Guards against an empty check: had the loops found no letters, there would have been no
    // conflict to report either.
    QVERIFY(owners.size() >= 10);
    CheckMenuMnemonics(window);

    AddThroughDialog({AudioClip(), VideoClip()});
    window.activateWindow();
    // Qt gives shortcuts to the active window, so the key presses below would go nowhere before
    // the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.FileList()->setFocus();
    window.SelectRow(0);
    QTest::keyClick(window.FileList(), Qt::Key_Delete);
    QCOMPARE(window.Model().rowCount(), 1);
    QCOMPARE(Source(window, 0), VideoClip());
    QSignalSpy added(&window, &TfrmMain::SourcesAdded);
    FRecorder->FilesToPick.push_back({AudioClip()});
    QTest::keyClick(window.FileList(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(added.count() == 1 || added.wait(60000));
    QCOMPARE(window.Model().rowCount(), 2);
    // Looks at the shortcut without pressing it, as pressing it would start a conversion.
    QVERIFY(Find<QAction>("actStart")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Return)));
    const size_t opened = FRecorder->OpenedUrls.size();
    QTest::keyClick(window.FileList(), Qt::Key_F1);
    QCOMPARE(FRecorder->OpenedUrls.size(), opened + 1);

    // The same in English, whose words bring their own letters.
    QVERIFY(InstallTranslation(QLocale(QLocale::English, QLocale::UnitedStates)));
    // The window is rebuilt to take its texts from the new translation. The reference named window
    // is dead from here on, hence *FWindow in the next call.
    RestartWindow();
    CheckMenuMnemonics(*FWindow);
    QCOMPARE(Find<QLabel>("lblOutputFormat")->text(), QString("Output for&mat:"));
    QVERIFY(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China)));
  }

  // In English the main window, its dialogs and their boxes show no Chinese; in Chinese Qt's own
  // buttons speak Chinese too.
  void EachLanguageIsWhole() {
    // True as soon as one character lies in the range from the Chinese punctuation to the end of
    // the basic ideographs. The full-width Latin forms lie above 0x9FFF and do not count by
    // themselves.
    const auto chinese = [](const QString &text) {
      for (const QChar c : text)
        if (c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) return true;
      return false;
    };
    const auto findChinese = [&](QWidget *root) {
      QStringList found;
      QList<QWidget *> widgets = root->findChildren<QWidget *>();
      // findChildren returns descendants without the root, whose title and tool tip are to be
      // searched as well.
      widgets << root;
      for (QWidget *widget : widgets) {
        QStringList texts = {widget->windowTitle(), widget->toolTip()};
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) texts << button->text();
        if (auto *label = qobject_cast<QLabel *>(widget)) texts << label->text();
        if (auto *group = qobject_cast<QGroupBox *>(widget)) texts << group->title();
        for (QAction *action : widget->actions()) texts << action->text();
        if (auto *menu = qobject_cast<QMenu *>(widget)) texts << menu->title();
        for (const QString &text : texts)
          if (chinese(text)) found << widget->objectName() + ": " + text;
      }
      // An empty result means nothing was found. Returning the texts and not a yes or no lets
      // QCOMPARE print the widget and the words that are still Chinese.
      return found.join("; ");
    };
    QVERIFY(InstallTranslation(QLocale(QLocale::English, QLocale::UnitedStates)));
    TfrmMain &window = OpenWindow();
    AddThroughDialog({AudioClip()});
    QCOMPARE(findChinese(&window), QString());
    QCOMPARE(window.Model().headerData(3, Qt::Horizontal).toString(), QString("Target File"));
    TfrmPreference preference(&window, &window);
    preference.show();
    QCOMPARE(findChinese(&preference), QString());
    TfrmSettings settings(&window, &window);
    settings.show();
    QCOMPARE(findChinese(&settings), QString());
    // A message box of the window: its text and Qt's own buttons.
    QMessageBox box(QMessageBox::Question, "x", "x", QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(findChinese(&box), QString());
    settings.hide();
    preference.hide();

    QVERIFY(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China)));
    QMessageBox chineseBox(QMessageBox::Question, "x", "x", QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(chinese(chineseBox.button(QMessageBox::Yes)->text()),
             qPrintable(chineseBox.button(QMessageBox::Yes)->text()));
  }

  void EveryDialogsButtonsSpeakTheWindowsLanguage() {
    const auto chinese = [](const QString &text) {
      for (const QChar c : text)
        if (c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) return true;
      return false;
    };
    const QMap<QString, QString> english = DialogButtons(QLocale(QLocale::English, QLocale::UnitedStates));
    const QMap<QString, QString> zh = DialogButtons(QLocale(QLocale::Chinese, QLocale::China));
    // The same buttons must turn up in both languages; otherwise looking up an English text by a
    // Chinese key would give an empty string and pass as not Chinese.
    QCOMPARE(english.keys(), zh.keys());
    QVERIFY(zh.size() >= 30);
    for (auto button = zh.cbegin(); button != zh.cend(); ++button) {
      const QString english_ = english.value(button.key());
      QVERIFY2(!chinese(english_), qPrintable(button.key() + ": " + english_));
      // Chinese everywhere, but for names that no language changes (BMP, Idle, ...).
      QVERIFY2(chinese(button.value()) || button.value() == english_, qPrintable(button.key() + ": " + button.value()));
    }
    const struct {
      const char *Button;
      const char *Chinese;
      const char *English;
    } oks[] = {
        {"marvo::TfrmCrop/btnOk", "是", "OK"},
        {"marvo::TfrmTrim/btnOk", "是", "OK"},
        {"marvo::TfmDirectory/btnOk", "是", "OK"},
        {"marvo::TfmDirectory/btnNewFolder", "新建文件夹", "New Folder"},
        {"marvo::TfrmFileInfo/btn1", "好(&O)", "&OK"},
        {"marvo::TfrmSettings/btnOk", "好(&O)", "&OK"},
        {"marvo::TfrmPreference/btnOk", "好(&O)", "&OK"},
        {"marvo::TfrmAbout/btnOk", "好(&O)", "&OK"},
        {"marvo::TfrmWaterMark/btnOk", "好(&O)", "&OK"},
    };
    for (const auto &ok : oks) {
      QCOMPARE(zh.value(ok.Button), QString(ok.Chinese));
      QCOMPARE(english.value(ok.Button), QString(ok.English));
    }
    // Qt's own buttons come from Qt's catalogue for the locale.
    QStringList boxButtons;
    for (auto button = zh.cbegin(); button != zh.cend(); ++button)
      if (button.key().startsWith("QMessageBox")) boxButtons << button.value();
    // Sorting makes the comparison independent of the order of buttons in a box. The first box
    // gives 确定, the second 是 and 否; by character code they come out as 否, 是, 确定.
    boxButtons.sort();
    QCOMPARE(boxButtons, QStringList({"否(&N)", "是(&Y)", "确定"}));
  }

  // Without a watch there is no status line: the window's content reaches its bottom edge, also
  // after a theme change hid and showed the window.
  void NoStatusLineUnlessAWatchRuns() {
    TfrmMain &window = OpenWindow();
    for (int theme : {1, 3}) {
      window.ChooseTheme(theme);
      QTRY_VERIFY(window.isVisible());
      QVERIFY(!window.statusBar()->isVisible());
      QWidget *client = window.centralWidget();
      // Maps the lower edge of the central widget into the window. For a client as high as the
      // space down to the window's end the result equals the window's height; a status line below
      // it would make the result smaller.
      QCOMPARE(client->mapTo(&window, QPoint(0, client->height())).y(), window.height());
    }
  }

  void ThemesSwitchPersistAndSurviveABadStoredIndex() {
    // Stored index 9 would be theme 10, and there are 7. The window then looks like theme 1, but
    // no entry of the style menu is ticked, since the stored value matches none.
    Settings().WriteInteger("settings", "skinIndex", 9);
    TfrmMain &window = OpenWindow();
    QCOMPARE(window.CurrentTheme(), 1);
    QCOMPARE(window.styleSheet(), QString::fromStdString(ThemeStyleSheet(1)));
    emit Find<QMenu>("mnuStyle")->aboutToShow();
    for (int theme = 1; theme <= 7; ++theme) QVERIFY(!window.ThemeAction(theme)->isChecked());
    window.ThemeAction(3)->trigger();
    QCOMPARE(window.CurrentTheme(), 3);
    QVERIFY(window.isVisible());
    QCOMPARE(window.styleSheet(), QString::fromStdString(ThemeStyleSheet(3)));
    QCOMPARE(Settings().ReadInteger("settings", "skinIndex", -1), 2);
    for (int theme = 1; theme <= 7; ++theme) QCOMPARE(window.ThemeAction(theme)->isChecked(), theme == 3);
    // The ticked item does nothing.
    Settings().WriteInteger("settings", "skinIndex", 2);
    // Triggering a checkable action can turn its tick off. Choosing the theme in use must leave it
    // ticked and the theme unchanged.
    window.ThemeAction(3)->trigger();
    QVERIFY(window.ThemeAction(3)->isChecked());
    QCOMPARE(window.CurrentTheme(), 3);
    // Dialogs take the theme in use when shown.
    QTimer::singleShot(0, this, [&] {
      QCOMPARE(FWindow->DirectoryChooser()->styleSheet(), QString::fromStdString(ThemeStyleSheet(3)));
      FWindow->DirectoryChooser()->reject();
    });
    QTest::mouseClick(Find<QPushButton>("btnBrows"), Qt::LeftButton);
    RestartWindow();
    QCOMPARE(FWindow->CurrentTheme(), 3);
    emit Find<QMenu>("mnuStyle")->aboutToShow();
    QVERIFY(FWindow->ThemeAction(3)->isChecked());
  }

  void ShowStepsRunOnRealShowsOnly() {
    TfrmMain &window = OpenWindow();
    // Written behind the window's back after it opened. The folder box tells whether the steps of
    // a show ran: it keeps the old folder after the event from the window system and takes this
    // one after hide() and show().
    Settings().WriteString("settings", "OutPutDir", "/somewhere/else");
    // A window restored from the task bar gets a spontaneous show event.
    QShowEvent restored;
    // This helper class of Qt's test header can set the protected flag that marks an event as
    // coming from the window system. The event is then delivered through a QObject reference
    // because event() is public there and protected in QWidget.
    QSpontaneKeyEvent::setSpontaneous(&restored);
    // Delivered straight to the window: sending it through the application would make it a
    // programme's own event again.
    static_cast<QObject &>(window).event(&restored);
    QCOMPARE(Find<QLineEdit>("edDirectory")->text(), OutputFolder());
    window.hide();
    window.show();
    QCOMPARE(Find<QLineEdit>("edDirectory")->text(), QString("/somewhere/else"));
  }

  void UncaughtErrorsEndInTheErrorBox() {
    OpenWindow();
    struct TCase {
      std::function<void()> Raise;
      QMessageBox::Icon Icon;
      QString Text;
    };
    // An FFmpegException gives a warning, other exceptions an error. The text gets a closing full
    // stop when it has no end mark: "disk full" becomes "disk full." while "Stop!" stays as it is.
    const TCase cases[] = {
        {[] { throw FFmpegException("Could not open output file"); }, QMessageBox::Warning,
         "Could not open output file."},
        {[] { throw std::runtime_error("Stop!"); }, QMessageBox::Critical, "Stop!"},
        {[] { throw std::runtime_error("disk full"); }, QMessageBox::Critical, "disk full."},
    };
    for (const TCase &c : cases) {
      FRecorder->Messages.clear();
      // Posted and not called, so that it is thrown from the event loop and reaches the
      // application's own handling. Called directly it would be thrown into the test itself.
      FDispatcher->Post(c.Raise);
      QTRY_COMPARE_WITH_TIMEOUT(FRecorder->Messages.size(), size_t(1), 60000);
      QCOMPARE(FRecorder->Messages[0].Icon, c.Icon);
      QCOMPARE(FRecorder->Messages[0].Text, c.Text);
      QCOMPARE(FRecorder->Messages[0].Caption, QString("Marvo Video Converter"));
    }
    QVERIFY(FWindow->isVisible());
  }

  void AWaitInTheMainThreadKeepsServingCalls() {
    // A worker's call reaches the main thread while it waits, and is what ends the wait.
    std::atomic<bool> done{false};
    bool ranInMainThread = false;
    std::thread worker([&] {
      FDispatcher->Post([&] {
        ranInMainThread = FDispatcher->IsMainThread();
        done = true;
      });
    });
    // The posted call needs the main thread, which is this one. A wait that did not serve calls
    // would never see done become true. The call sets done last, so its answer about the thread is
    // in place when the wait ends, and it may refer to locals here because this wait outlasts it.
    FDispatcher->WaitServing([&] { return done.load(); });
    worker.join();
    QVERIFY(ranInMainThread);
  }

  void DamagedSettingsOpenWithDefaultsAndKeepTheRest() {
    // Opening a QFile does not create missing folders, and the settings folder may not exist when
    // this test runs by itself.
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    QFile file(SettingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two keys that should be numbers are not, and around them stand things the program does not
    // know: a line without an equals sign, an unknown key, a foreign section. The first must fall
    // back to defaults, the others must survive the next write.
    file.write(
        "garbage line without equals\n"
        "[settings]\nOutPutFormat=abc\nskinIndex=zz\nfuture=kept\n"
        "[somebody else's]\nkey=value\n=\n");
    file.close();
    TfrmMain &window = OpenWindow();
    QCOMPARE(Find<QComboBox>("cbOutputFormat")->currentIndex(), 42);
    QCOMPARE(window.CurrentTheme(), 1);
    // The change of profile makes the window write its settings. The file is then read as plain
    // text, since reading single keys would not show whether the foreign lines are still there.
    Find<QComboBox>("cbOutputFormat")->setCurrentIndex(2);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const char *kept : {"garbage line without equals", "future=kept", "[somebody else's]", "key=value"})
      QVERIFY2(text.contains(kept), kept);
    QCOMPARE(Settings().ReadInteger("settings", "OutPutFormat", -1), 2);
  }

  void AStoredProfileBeyondTheCatalogueShowsTheDefault() {
    Settings().WriteInteger("settings", "OutPutFormat", 99);
    OpenWindow();
    QCOMPARE(Find<QComboBox>("cbOutputFormat")->currentIndex(), 42);
  }

  void AMissingProfileFileIsToldAndTheWindowOpens() {
    const std::string profileFile = GlobalObject().ProfileFile();
    GlobalObject().SetProfileFile(test::ScratchHome().toStdString() + "/gone/marvovideoformat.ini");
    TfrmMain &window = OpenWindow();
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder->Messages.size(), size_t(1), 60000);
    // The profile path sits in an object that the following tests share, so it is put back before
    // the remaining checks, which may leave the test early.
    GlobalObject().SetProfileFile(profileFile);
    QVERIFY(FRecorder->Messages[0].Text.contains("gone/marvovideoformat.ini"));
    QCOMPARE(FRecorder->Messages[0].Icon, QMessageBox::Warning);
    QVERIFY(window.isVisible());
    QCOMPARE(Find<QComboBox>("cbOutputFormat")->count(), ProfileCount);
  }

  void AddingFilesNamesTheirOutputsWithoutMakingTheFolder() {
    // Two levels are missing, so the checks at the end can tell that neither the folder nor its
    // parent was made by planning a name.
    const QString folder = test::ScratchHome() + "/not yet/made";
    Settings().WriteString("settings", "OutPutDir", folder.toStdString());
    TfrmMain &window = OpenWindow();
    AddThroughDialog({AudioClip()});
    QCOMPARE(window.Model().rowCount(), 1);
    QCOMPARE(QString::fromStdString(window.Model().List().Row(0).Record.OutputFile), folder + "/window_tone_(new).mp4");
    QVERIFY(FRecorder->Messages.empty());
    // Nothing is converted yet, so nothing is made: not the folder, not the one above it.
    QVERIFY(!QFileInfo::exists(test::ScratchHome() + "/not yet"));
    QVERIFY(!QFileInfo::exists(OutputFolder()));
  }

  // A settings file that is no settings file (binary data) is kept beside the new one; the window
  // opens with the defaults and says so.
  void ADamagedSettingsFileIsKeptAndTheDefaultsAreUsed() {
    const std::string settings = GlobalObject().SettingsFile();
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    {
      // The stream lives in a block of its own, so the file is written out and closed before the
      // window reads it.
      std::ofstream file(settings, std::ios::binary | std::ios::trunc);
      // The length 6 has to be given because the bytes begin with a zero, at which a plain C
      // string would end. The readable profile 7 before them must not be used either: the box
      // shows the default.
      file << "[settings]\nOutPutFormat=7\n" << std::string("\0\x89PNG\0", 6);
    }
    OpenWindow();
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder->Messages.size(), size_t(1), 60000);
    QCOMPARE(FRecorder->Messages[0].Icon, QMessageBox::Warning);
    QVERIFY2(FRecorder->Messages[0].Text.contains(QString::fromStdString(settings + ".damaged")),
             qPrintable(FRecorder->Messages[0].Text));
    QCOMPARE(Find<QComboBox>("cbOutputFormat")->currentIndex(), settings::OutPutFormatDefault);
    QVERIFY(std::filesystem::exists(settings + ".damaged"));
    // init() removes the settings file but not this copy, so the test clears it away itself.
    std::filesystem::remove(settings + ".damaged");
  }

  void AnOutputFolderThatCannotBeMadeFallsBack() {
    // Folders cannot be created under /proc, whatever the user's rights, so making this one is
    // sure to fail.
    Settings().WriteString("settings", "OutPutDir", "/proc/no/such/folder");
    TfrmMain &window = OpenWindow();
    AddThroughDialog({AudioClip()});
    QCOMPARE(window.Model().rowCount(), 1);
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    QCOMPARE(FRecorder->Messages[0].Caption, QString("警告"));
    QCOMPARE(FRecorder->Messages[0].Text,
             "无法创建输出目录:/proc/no/such/folder.It will create default directory " + OutputFolder() + "!");
    // The fallback goes into the box, the settings file and the planned name alike. That is why
    // the bad folder has to be written again for the second half.
    QCOMPARE(Find<QLineEdit>("edDirectory")->text(), OutputFolder());
    QCOMPARE(QString::fromStdString(Settings().ReadString("settings", "OutPutDir", "")), OutputFolder());
    QCOMPARE(QString::fromStdString(window.Model().List().Row(0).Record.OutputFile),
             OutputFolder() + "/window_tone_(new).mp4");

    // When the default folder cannot be made either, the user is told so.
    FRecorder->Messages.clear();
    Settings().WriteString("settings", "OutPutDir", "/proc/no/such/folder");
    const QByteArray home = qgetenv("HOME");
    // The default folder lies under the home directory, so moving HOME into /proc makes that one
    // impossible as well. The old value is put back right after the add and before the checks, so
    // that a failed check cannot leave it changed for later tests.
    qputenv("HOME", "/proc/no/home");
    AddThroughDialog({VideoClip()});
    qputenv("HOME", home);
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    QVERIFY(FRecorder->Messages[0].Text.contains("/proc/no/home/videoconverter/"));
    QVERIFY(FRecorder->Messages[0].Text.contains("浏览"));
  }

  void DialogsOfTheSelectedRowNeedARow() {
    TfrmMain &window = OpenWindow();
    // The dialogs are made on first use, so pointers that are still null prove that none of the
    // four commands opened one. It is called just while no row is selected, when the commands
    // should return at once.
    const auto nothingOpened = [&] {
      window.ShowCrop();
      window.ShowFileInfo();
      window.ShowWaterMark();
      window.ShowTrim();
      return !window.CropDialog() && !window.FileInfoDialog() && !window.WaterMarkDialog() && !window.TrimDialog();
    };
    QVERIFY2(nothingOpened(), "an empty list opens nothing");
    AddThroughDialog({VideoClip()});
    window.SelectRow(-1);
    QVERIFY2(nothingOpened(), "no selected row opens nothing");
    window.FileList()->setFocus();
    // popup() returns at once and announces the menu as about to show, which disables the crop
    // entry as there is no selected row.
    Find<QMenu>("mnuEdit")->popup(QPoint(0, 0));
    QVERIFY(!Find<QAction>("actCrop")->isEnabled());
    Find<QMenu>("mnuEdit")->hide();

    window.SelectRow(0);
    QTimer::singleShot(0, &window, [&window] {
      TfrmCrop *crop = window.CropDialog();
      QVERIFY(crop && crop->isVisible() && crop->Loaded());
      crop->findChild<QSpinBox *>("spedLeft")->setValue(40);
      QTest::mouseClick(crop->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    // The entry is still disabled from the menu opened without a row, and a disabled action
    // ignores trigger().
    Find<QAction>("actCrop")->setEnabled(true);
    Find<QAction>("actCrop")->trigger();
    // Shown with open(): the row is written when the dialog has closed.
    QTRY_VERIFY_WITH_TIMEOUT(window.CropDialog() && !window.CropDialog()->isVisible(), 60000);
    const TlvFilesRecord &record = window.Model().List().Row(0).Record;
    QVERIFY2(record.CropLeft > 0 && record.CropLeft % 2 == 0, "OK wrote the crop into the row");
    QCOMPARE(record.CropTop + record.CropBottom + record.CropRight, 0);

    QTimer::singleShot(0, &window, [&window] {
      TfrmFileInfo *info = window.FileInfoDialog();
      QVERIFY(info && info->isVisible());
      QCOMPARE(info->findChild<QLineEdit *>("edtResloution")->text(), QString("320x240"));
      info->accept();
    });
    // The position counts separators and hidden entries: the file information is at 3 here, though
    // it is the third visible name, at 2, in ListMenuFollowsTheSelection.
    window.ListMenu()->actions().at(3)->trigger();
    QVERIFY(window.FileInfoDialog());
    QVERIFY(FRecorder->Messages.empty());
  }

  void ProfileSettingsOkMakesItsProfileCurrent() {
    TfrmMain &window = OpenWindow();
    QTimer::singleShot(0, &window, [&window] {
      TfrmSettings *settings = window.SettingsDialog();
      QVERIFY(settings && settings->isVisible());
      auto *profiles = settings->findChild<QComboBox *>("cbOutputFormat");
      QCOMPARE(profiles->count(), ProfileCount);
      profiles->setCurrentIndex(5);
      QTest::mouseClick(settings->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QToolButton>("btnSettings"), Qt::LeftButton);
    QCOMPARE(Find<QComboBox>("cbOutputFormat")->currentIndex(), 5);
    QCOMPARE(Settings().ReadInteger("settings", "OutPutFormat", -1), 5);
    // The profile's number is part of the section name, so choosing entry 5 writes into
    // formatInfo5. The text shown in the main window for entry 5 has to agree with it.
    QCOMPARE(Settings().ReadString("formatInfo5", "Description", ""),
             Find<QComboBox>("cbOutputFormat")->itemText(5).toStdString());

    // Cancel after choosing another profile changes nothing.
    QTimer::singleShot(0, &window, [&window] {
      TfrmSettings *settings = window.SettingsDialog();
      settings->findChild<QComboBox *>("cbOutputFormat")->setCurrentIndex(2);
      QTest::mouseClick(settings->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
    });
    Find<QAction>("actSettings")->trigger();
    QCOMPARE(Find<QComboBox>("cbOutputFormat")->currentIndex(), 5);
    QCOMPARE(Settings().ReadInteger("settings", "OutPutFormat", -1), 5);
  }

  void ToolsOptionsOpensThePreferences() {
    TfrmMain &window = OpenWindow();
    QTimer::singleShot(0, &window, [&window] {
      TfrmPreference *preferences = window.PreferenceDialog();
      QVERIFY(preferences && preferences->isVisible());
      preferences->findChild<QRadioButton *>("rdIdle")->setChecked(true);
      QTest::mouseClick(preferences->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    Find<QAction>("actOptions")->trigger();
    QCOMPARE(Settings().ReadInteger("settings", "priority", -1), 0);
  }

  void HelpOpensTheInstalledManualAndTheSiteEntriesWaitForTheirAddresses() {
    OpenWindow();
    QMenu *help = Find<QMenu>("mnuHelp");
    // Whether the address entries show is decided when the menu is about to open. The signal is
    // therefore sent now and once more after the addresses are written.
    emit help->aboutToShow();
    QVERIFY(Find<QAction>("actHelp")->isVisible());
    QVERIFY(!Find<QAction>("actWebSite")->isVisible());
    QVERIFY(!Find<QAction>("actSupport")->isVisible());
    // The manual that is installed with the program (found beside it in the build tree).
    Find<QAction>("actHelp")->trigger();
    QCOMPARE(FRecorder->OpenedUrls.size(), size_t(1));
    // Kept to the end of the test: the program's own manual window has to name this very file in
    // its notice, and the open readme is read again to compare the texts.
    const QUrl manual = FRecorder->OpenedUrls[0];
    QVERIFY2(manual.isLocalFile(), qPrintable(manual.toString()));
    QFile readme(manual.toLocalFile());
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QVERIFY(readme.readLine().startsWith("# Marvo Video Converter"));
    QVERIFY(QFileInfo::exists(QFileInfo(readme).dir().filePath("main-window.png")));
    QVERIFY(FRecorder->Messages.empty());

    // Addresses a distributor sets show their entries the next time the menu opens, and lead there.
    const struct {
      const char *Key;
      const char *Action;
      const char *Address;
    } addresses[] = {{"HelpPage", "actHelp", "https://help.example.net/marvo"},
                     {"WebSite", "actWebSite", "https://www.example.net/"},
                     {"SupportPage", "actSupport", "https://www.example.net/support"}};
    // An address set for the help page takes the place of the installed manual, so actHelp now
    // leads there. The other two entries had been hidden for want of one.
    for (const auto &address : addresses) Settings().WriteString("settings", address.Key, address.Address);
    emit help->aboutToShow();
    for (const auto &address : addresses) {
      QAction *action = Find<QAction>(address.Action);
      QVERIFY(action->isVisible());
      action->trigger();
      QCOMPARE(FRecorder->OpenedUrls.back(), QUrl(address.Address));
    }
    QVERIFY(FRecorder->Messages.empty());

    // A desktop that opens nothing: the user is told, for the help and for the output folder.
    FRecorder->OpenUrlWorks = false;
    Find<QAction>("actHelp")->trigger();
    QCOMPARE(FRecorder->Messages.size(), size_t(1));
    QVERIFY(FRecorder->Messages[0].Text.contains("https://help.example.net/marvo"));
    // The folder is made first so that the message can be about the desktop failing to open it and
    // not about a folder that is not there.
    QDir().mkpath(OutputFolder());
    QTest::mouseClick(Find<QPushButton>("btnOpen"), Qt::LeftButton);
    QCOMPARE(FRecorder->Messages.size(), size_t(2));
    QVERIFY(FRecorder->Messages[1].Text.contains(OutputFolder()));

    // Nothing opens the installed manual either: F1 shows it in a window of the program's own,
    // which says why, with its headings drawn and its picture found beside it.
    Settings().WriteString("settings", "HelpPage", "");
    FRecorder->Messages.clear();
    QVERIFY(!FWindow->ManualWindow());
    FWindow->activateWindow();
    QTest::keyClick(FWindow->FileList(), Qt::Key_F1);
    TfrmManual *manualWindow = FWindow->ManualWindow();
    QVERIFY(manualWindow && manualWindow->isVisible());
    QVERIFY(!manualWindow->isModal());
    QVERIFY(FRecorder->Messages.empty());
    QVERIFY2(manualWindow->Notice().contains(manual.toLocalFile()), qPrintable(manualWindow->Notice()));
    const QTextDocument *document = manualWindow->Browser()->document();
    QVERIFY(readme.seek(0));
    const QString text = QString::fromUtf8(readme.readAll());
    // The first line of the file is "# " and the title. section() takes that line and mid(2) drops
    // the two characters, leaving the words that the drawn heading must show.
    QCOMPARE(document->firstBlock().text(), text.section('\n', 0, 0).mid(2));
    QCOMPARE(document->firstBlock().blockFormat().headingLevel(), 1);
    // Finds the first picture of the manual, written as ![text](file), and captures the file in
    // the brackets. Asking the document for it under that relative name shows that it is looked up
    // beside the manual.
    const QRegularExpressionMatch picture = QRegularExpression(R"(!\[[^\]]*\]\(([^)]+)\))").match(text);
    QVERIFY(picture.hasMatch());
    QVERIFY2(document->resource(QTextDocument::ImageResource, QUrl(picture.captured(1))).isValid(),
             qPrintable(picture.captured(1)));
    // F1 again brings the same window back.
    manualWindow->hide();
    Find<QAction>("actHelp")->trigger();
    // The same pointer: the window is kept after it was hidden and shown again, not made a second
    // time.
    QCOMPARE(FWindow->ManualWindow(), manualWindow);
    QVERIFY(manualWindow->isVisible());
  }

  void EnglishTextsOutsideChineseLocales() {
    QVERIFY(InstallTranslation(QLocale(QLocale::English, QLocale::UnitedStates)));
    TfrmMain &window = OpenWindow();
    QCOMPARE(Find<QToolButton>("btnAdd")->text(), QString("&Add"));
    QCOMPARE(Find<QMenu>("mnuFile")->title(), QString("&File"));
    QCOMPARE(window.ThemeAction(2)->text(), QString("Grey"));
    AddThroughDialog({AudioClip()});
    QCOMPARE(window.Model().headerData(0, Qt::Horizontal).toString(), QString("Source"));
    QVERIFY(FRecorder->LastFilters.first().startsWith("All media files (*.avi *.AVI"));
    QVERIFY(FRecorder->LastFilters.at(1).startsWith("All supported video formats (*.avi *.AVI"));
    // Going back to Chinese serves twice: it shows that a new window follows the language in both
    // directions, and it leaves the language the other tests expect.
    QVERIFY(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China)));
    RestartWindow();
    QCOMPARE(Find<QToolButton>("btnAdd")->text(), QString("添加(&A)"));
  }
};

// The audio driver and the scratch home are set before the application object exists, so that
// nothing built with it or after it uses the user's real sound device or home. QTest::qExec then
// runs the slots and its result becomes the exit code, 0 when no test failed.
int main(int argc, char **argv) {
  // The window's preview player must never sound through the speakers.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::UseScratchHome();
  TMarvoApplication application(argc, argv);
  MainWindowTest tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "MainWindowTest.moc"
