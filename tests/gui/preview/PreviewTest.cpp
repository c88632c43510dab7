// Watching before converting: the main window's preview pane, its panel and track bar, and the trim
// dialog, each playing real files with real players (sound to SDL's dummy driver).

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <memory>
#include <vector>

#include "PlayerState.h"
#include "app/TrimRules.h"
#include "gui/FileListView.h"
#include "gui/MarvoApplication.h"
#include "gui/PreviewPane.h"
#include "gui/QtDispatcher.h"
#include "gui/SourceListModel.h"
#include "gui/TfrmMain.h"
#include "gui/Translations.h"
#include "gui/dialogs/SessionSeams.h"
#include "gui/dialogs/TfrmTrim.h"
#include "gui/dialogs/UiSeams.h"
#include "gui/widgets/PlayerPanel.h"
#include "gui/widgets/TrackBar.h"
#include "medialib/SdlBinding.h"
#include "support/TestSupport.h"
#include "support/qt/MainWindowTest.h"
#include "support/qt/QtTestSupport.h"

using namespace marvo;

namespace {

// Hang guard only: the machine is shared, so waits are generous.
constexpr int Patience = 60000;

const char *const AudioArgs = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=%1 -c:a aac -ac 2 ";
const char *const VideoCodec = "-c:v libx264 -preset medium -threads 2 -pix_fmt yuv420p -shortest ";

QString Clip(const QString &name, const QString &video, int seconds, const QString &extra = QString()) {
  const QString args = video.arg(seconds) + " " + QString(AudioArgs).arg(seconds) + VideoCodec + extra;
  return QString::fromStdString(test::Fixture(name.toStdString(), args.toStdString()));
}

// 16:9 of one known colour, decoded as (46, 77, 190).
QString ColourClip() {
  return Clip("preview_colour_169.mp4", "-f lavfi -i color=c=0x3050C0:size=320x180:rate=25:duration=%1", 4);
}
QString ShortClip() {
  return Clip("preview_short.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=%1", 2);
}
// A key frame every two seconds, as cameras and phones make them, so that seeks land near their aim.
QString LongClip() {
  return Clip("preview_long.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=%1", 20, "-g 50");
}
QString Mp3Clip() {
  return QString::fromStdString(test::Fixture("preview_tone_3s.mp3", "-f lavfi -i sine=duration=3 -c:a libmp3lame"));
}
QString StillPicture() {
  return QString::fromStdString(test::Fixture("preview_still.png", "-f lavfi -i testsrc2=size=176x144 -frames:v 1"));
}
// A raw H.264 stream: its container knows no length.
QString RawStream() {
  return QString::fromStdString(test::Fixture(
      "preview_raw.h264", "-f lavfi -i testsrc2=size=176x144:rate=25:duration=3 -c:v libx264 -preset medium -f h264"));
}

bool Near(QRgb pixel, int red, int green, int blue) {
  return std::abs(qRed(pixel) - red) <= 16 && std::abs(qGreen(pixel) - green) <= 16 &&
         std::abs(qBlue(pixel) - blue) <= 16;
}
bool Black(QRgb pixel) {
  return qRed(pixel) < 12 && qGreen(pixel) < 12 && qBlue(pixel) < 12;
}

// The panel as the user sees it once a frame fitted to `width` x `height` has been painted.
QImage PaintedFrame(TPlayerPanel *panel, int width, int height) {
  const bool fitted = QTest::qWaitFor(
      [&] {
        const auto frame = panel->Frame();
        return frame && frame->AreaWidth == width && frame->AreaHeight == height;
      },
      Patience);
  if (!fitted) return QImage();
  return panel->grab().toImage();
}

void SendMouse(QWidget *widget, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

}  // namespace

class PreviewTest : public test::TMainWindowTest {
  Q_OBJECT

 private:
  TPreviewPane &Pane() { return *FWindow->Preview(); }
  TFFPlayer &Player() { return Pane().FFPlayer(); }
  QString Memo() { return Find<QPlainTextEdit>("mmoLog")->toPlainText(); }
  QString Time() { return Find<QLabel>("lblTime")->text(); }
  QString Length() { return Find<QLabel>("lblPTS")->text(); }

  void AddThroughDialog(const QStringList &files) {
    QSignalSpy added(FWindow.get(), &TfrmMain::SourcesAdded);
    FRecorder->FilesToPick.push_back(files);
    QTest::mouseClick(Find<QToolButton>("btnAdd"), Qt::LeftButton);
    QVERIFY(added.count() == 1 || added.wait(Patience));
    WaitForOpen();
  }

  // The players open their files in the background; the tests look once the open has ended.
  void WaitForOpen() { QTRY_VERIFY_WITH_TIMEOUT(!Pane().Opening(), Patience); }

  void Click(const char *button) {
    QTest::mouseClick(Find<QToolButton>(button), Qt::LeftButton);
    WaitForOpen();
  }

  // Play, pause and stop enabled as given.
  void ExpectButtons(bool play, bool pause, bool stop) {
    QCOMPARE(Find<QToolButton>("imgbtnPlay")->isEnabled(), play);
    QCOMPARE(Find<QToolButton>("imgbtnPause")->isEnabled(), pause);
    QCOMPARE(Find<QToolButton>("imgbtnStop")->isEnabled(), stop);
  }

  void WaitForPosition(int64_t atLeastUs) {
    QTRY_VERIFY_WITH_TIMEOUT(test::LastPosition(Player()) >= atLeastUs, Patience);
  }

  // Shows the trim dialog for the selected row from the Edit menu; `work` runs once it is up and
  // its file is open.
  void WithTrimDialog(const std::function<void(TfrmTrim &)> &work) {
    // The dialog is shown with open(): the trigger returns at once, and the dialog's file opens
    // once it is up.
    Find<QAction>("actTrim")->setEnabled(true);
    Find<QAction>("actTrim")->trigger();
    TfrmTrim *dialog = FWindow->TrimDialog();
    QVERIFY(dialog && dialog->isVisible() && dialog->isModal());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->Opening(), Patience);
    work(*dialog);
    if (dialog->isVisible()) dialog->reject();
  }

  static QLineEdit *Field(TfrmTrim &dialog, const char *name) { return dialog.findChild<QLineEdit *>(name); }

  // What a widget is told when the focus leaves it. Sent here rather than made by moving the focus:
  // the offscreen platform does not always pass the window's activation on in time.
  static void LoseFocus(QWidget *widget, Qt::FocusReason reason) {
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(widget, &event);
  }

  // Types into a time field and leaves it with the Tab key, as a user does.
  static void TypeAndLeave(TfrmTrim &dialog, const char *name, const QString &digits) {
    QLineEdit *field = Field(dialog, name);
    field->selectAll();
    QTest::keyClicks(field, digits);
    LoseFocus(field, Qt::TabFocusReason);
    QTest::qWait(20);  // the check runs once the focus change is complete
  }

 private slots:
  void initTestCase() {
    QVERIFY(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China)));
    FDispatcher = new TQtDispatcher;
    for (const QString &clip : {ColourClip(), ShortClip(), LongClip(), StillPicture(), RawStream(), Mp3Clip()})
      QVERIFY(!clip.isEmpty());
  }

  void init() { FRecorder = std::make_unique<test::TUiRecorder>(); }

  void cleanup() {
    FWindow.reset();
    FRecorder.reset();
  }

  void cleanupTestCase() { delete FDispatcher; }

  void AWideClipIsLetterboxedInThePanelAndRefittedWhenItResizes() {
    OpenWindow();
    AddThroughDialog({ColourClip()});
    TPlayerPanel *panel = Pane().Panel();
    // The panel grows with the window; a 4:3 panel shows the bars of a wide clip.
    panel->setFixedSize(224, 168);
    Click("imgbtnPlay");
    QVERIFY(test::IsPlaying(Player()));

    // 16:9 in 4:3: full width, 126 rows high, 21 black rows above and below.
    QImage shown = PaintedFrame(panel, 224, 168);
    QVERIFY(!shown.isNull());
    QVERIFY(Near(shown.pixel(112, 84), 46, 77, 190));
    QVERIFY(Near(shown.pixel(1, 23), 46, 77, 190));
    QVERIFY(Near(shown.pixel(222, 144), 46, 77, 190));
    for (int x : {0, 112, 223}) {
      QVERIFY(Black(shown.pixel(x, 0)));
      QVERIFY(Black(shown.pixel(x, 19)));
      QVERIFY(Black(shown.pixel(x, 148)));
      QVERIFY(Black(shown.pixel(x, 167)));
    }

    // Wider than 16:9: full height, 212 columns wide, bars left and right.
    panel->setFixedSize(320, 120);
    shown = PaintedFrame(panel, 320, 120);
    QVERIFY(!shown.isNull());
    QVERIFY(Near(shown.pixel(160, 60), 46, 77, 190));
    QVERIFY(Near(shown.pixel(160, 1), 46, 77, 190));
    for (int y : {0, 60, 119}) {
      QVERIFY(Black(shown.pixel(0, y)));
      QVERIFY(Black(shown.pixel(52, y)));
      QVERIFY(Black(shown.pixel(268, y)));
      QVERIFY(Black(shown.pixel(319, y)));
    }
  }

  void PlayPauseAndStopAsTheButtonsSay() {
    TfrmMain &window = OpenWindow();
    ExpectButtons(true, false, false);
    QVERIFY(!Pane().TrackBar()->isEnabled());
    AddThroughDialog({ShortClip(), LongClip()});
    window.SelectRow(1);
    Click("imgbtnPlay");
    QCOMPARE(test::PlayingFile(Player()), LongClip());
    ExpectButtons(false, true, true);
    QVERIFY(Pane().TrackBar()->isEnabled());
    QCOMPARE(Length(), QString("0:00:20"));
    QVERIFY(Memo().contains("duration: 20.0"));
    QVERIFY(Memo().contains("frame size: 320x240"));
    WaitForPosition(1200000);
    QTRY_VERIFY_WITH_TIMEOUT(Time() != "0:00:00" && Time() != "00:00:00", Patience);
    QTRY_VERIFY_WITH_TIMEOUT(Pane().TrackBar()->value() > 0, Patience);
    QCOMPARE(Pane().TrackBar()->value(), Pane().TrackBar()->SelEnd());

    Click("imgbtnPause");
    QVERIFY(Pane().Paused() && test::IsPaused(Player()));
    ExpectButtons(true, false, true);
    Pane().PausePreview();  // paused already: nothing happens
    QVERIFY(test::IsPaused(Player()));

    Click("imgbtnPlay");
    QVERIFY(!Pane().Paused() && !test::IsPaused(Player()));
    QCOMPARE(test::PlayingFile(Player()), LongClip());  // resumed, not opened again
    ExpectButtons(false, true, true);

    Click("imgbtnStop");
    QVERIFY(Pane().Stopped());
    QVERIFY(!test::IsPlaying(Player()));
    ExpectButtons(true, false, false);
    QCOMPARE(Time(), QString("00:00:00"));
    QCOMPARE(Length(), QString("00:00:00"));
    QCOMPARE(Pane().TrackBar()->value(), 0);
    QCOMPARE(Pane().TrackBar()->SelEnd(), 0);
    QVERIFY(!Pane().TrackBar()->isEnabled());
    QVERIFY(!Pane().Panel()->Frame());
    Pane().StopPreview();  // stopped already: nothing happens
    QVERIFY(Pane().Stopped());

    // Without a selection Play takes the first row.
    window.SelectRow(-1);
    Click("imgbtnPlay");
    QCOMPARE(window.SelectedRow(), 0);
    QCOMPARE(test::PlayingFile(Player()), ShortClip());
    // The short clip reaches its end and the pane stops by itself, still showing the length.
    QTRY_VERIFY_WITH_TIMEOUT(Pane().Stopped(), Patience);
    QVERIFY(!test::IsPlaying(Player()));
    QCOMPARE(Length(), QString("0:00:02"));
    QCOMPARE(Time(), QString("00:00:00"));
    ExpectButtons(true, false, false);
  }

  void AClickOnThePanelTakesTheFocus() {
    OpenWindow();
    TPlayerPanel *panel = Pane().Panel();
    FWindow->FileList()->setFocus();
    QCOMPARE(FWindow->focusWidget(), FWindow->FileList());
    QTest::mouseClick(panel, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(FWindow->focusWidget(), panel);
  }

  void DoubleClickPlaysTheRowAndPlayOnAnEmptyListAdds() {
    TfrmMain &window = OpenWindow();
    // Play on the empty list asks for files; a cancelled dialog keeps the wish for the next add.
    Click("imgbtnPlay");
    QCOMPARE(FRecorder->OpenDialogs, 1);
    QVERIFY(Pane().PlayAfterAdding());
    QVERIFY(Pane().Stopped());
    AddThroughDialog({ShortClip(), LongClip()});
    QVERIFY(!Pane().PlayAfterAdding());
    QVERIFY(test::IsPlaying(Player()));
    QCOMPARE(test::PlayingFile(Player()), ShortClip());

    const QPoint second = window.FileList()->visualRect(window.Model().index(1, 0)).center();
    QWidget *rows = window.FileList()->viewport();
    SendMouse(rows, QEvent::MouseButtonPress, second, Qt::LeftButton);
    SendMouse(rows, QEvent::MouseButtonRelease, second, Qt::NoButton);
    SendMouse(rows, QEvent::MouseButtonDblClick, second, Qt::LeftButton);
    SendMouse(rows, QEvent::MouseButtonRelease, second, Qt::NoButton);
    WaitForOpen();
    QCOMPARE(window.SelectedRow(), 1);
    QCOMPARE(test::PlayingFile(Player()), LongClip());
    ExpectButtons(false, true, true);

    // Emptying the list stops the preview.
    QTest::mouseClick(Find<QToolButton>("btnClear"), Qt::LeftButton);
    QVERIFY(Pane().Stopped());
    QVERIFY(!test::IsPlaying(Player()));
  }

  // Removing another row leaves the preview alone; removing the row that plays stops it. Clear
  // asks first when the list is long, and a No keeps the list.
  void RemovingThePlayingRowStopsAndALongClearAsksFirst() {
    test::TTempDir copies;
    const QString third = QString::fromStdString(copies.File("third.mp4"));
    QVERIFY(QFile::copy(ShortClip(), third));
    TfrmMain &window = OpenWindow();
    AddThroughDialog({ShortClip(), LongClip(), third});
    window.SelectRow(1);
    Click("imgbtnPlay");
    WaitForOpen();
    QCOMPARE(test::PlayingFile(Player()), LongClip());
    window.SelectRow(0);
    QTest::mouseClick(Find<QToolButton>("btnRemove"), Qt::LeftButton);
    QVERIFY(!Pane().Stopped());
    QCOMPARE(window.SelectedRow(), 0);
    QTest::mouseClick(Find<QToolButton>("btnRemove"), Qt::LeftButton);
    QVERIFY(Pane().Stopped());
    QVERIFY(!test::IsPlaying(Player()));
    QCOMPARE(window.Model().rowCount(), 1);

    QStringList many;
    for (int i = 0; i < 6; ++i) {
      many << QString::fromStdString(copies.File(QString("copy%1.mp4").arg(i).toStdString()));
      QVERIFY(QFile::copy(ShortClip(), many.back()));
    }
    AddThroughDialog(many);
    QStringList asked;
    bool answer = false;
    ui::SetAskHook([&](QWidget *, const QString &, const QString &text) {
      asked << text;
      return answer;
    });
    QTest::mouseClick(Find<QToolButton>("btnClear"), Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked[0].contains("7"));
    QCOMPARE(window.Model().rowCount(), 7);
    answer = true;
    QTest::mouseClick(Find<QToolButton>("btnClear"), Qt::LeftButton);
    QCOMPARE(window.Model().rowCount(), 0);
    ui::SetAskHook({});
  }

  void ADragOfTheTrackBarScrubsAndSeeksExactlyOnRelease() {
    OpenWindow();
    AddThroughDialog({LongClip()});
    Click("imgbtnPlay");
    TTrackBar *track = Pane().TrackBar();
    QCOMPARE(track->maximum(), track->width());
    QVERIFY(track->SliderVisible());
    WaitForPosition(500000);
    QSignalSpy seeks(track, &TTrackBar::SeekRequested);
    QSignalSpy scrubs(track, &TTrackBar::ScrubRequested);

    const QPoint grip = track->SliderRect().center();
    SendMouse(track, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    QVERIFY(track->isSliderDown());
    const QPoint target(grip.x() + track->width() * 3 / 4, grip.y());
    SendMouse(track, QEvent::MouseMove, target, Qt::LeftButton);
    const int held = track->value();
    QVERIFY(held > track->maximum() / 2);
    // Dragged: the player is asked to scrub there (no exact seek yet), and the slider stays under
    // the mouse however playback goes on.
    QVERIFY(scrubs.count() >= 1);
    QCOMPARE(scrubs.last().first().value<int64_t>(), track->DurationUs() * held / track->maximum());
    QCOMPARE(seeks.count(), 0);
    const int64_t before = test::LastPosition(Player());
    QTRY_VERIFY_WITH_TIMEOUT(test::LastPosition(Player()) != before, Patience);
    QCOMPARE(track->value(), held);

    SendMouse(track, QEvent::MouseButtonRelease, target, Qt::NoButton);
    QCOMPARE(seeks.count(), 1);
    const int64_t wanted = seeks.first().first().value<int64_t>();
    QCOMPARE(wanted, track->DurationUs() * held / track->maximum());
    // Playback goes on from the aim itself, and the slider follows it there.
    QTRY_VERIFY_WITH_TIMEOUT(test::LastPosition(Player()) >= wanted - 100000, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(track->value() > track->maximum() / 2, Patience);
  }

  void FilesWithoutALengthPlayWithoutASlider() {
    OpenWindow();
    AddThroughDialog({StillPicture(), RawStream()});
    for (int row : {0, 1}) {
      FWindow->SelectRow(row);
      Click("imgbtnPlay");
      QVERIFY(test::IsPlaying(Player()));
      TTrackBar *track = Pane().TrackBar();
      QVERIFY(!track->SliderVisible());
      QVERIFY(!track->isEnabled());
      QTRY_VERIFY_WITH_TIMEOUT(Pane().Panel()->Frame(), Patience);
      QCOMPARE(track->SelEnd(), 0);
      // Nothing to compare the end with: the preview goes on until it is stopped.
      QTest::qWait(700);
      QVERIFY(!Pane().Stopped());
      Click("imgbtnStop");
    }
  }

  void AFileThatIsGoneOrDamagedLeavesThePaneStoppedAndSaysWhy() {
    TfrmMain &window = OpenWindow();
    test::TTempDir temp;
    const QString gone = QString::fromStdString(temp.File("gone.mkv"));
    const QString damaged = QString::fromStdString(temp.File("damaged.mkv"));
    QVERIFY(QFile::copy(ShortClip(), gone));
    QVERIFY(QFile::copy(ShortClip(), damaged));
    AddThroughDialog({gone, damaged, LongClip()});
    QVERIFY(QFile::remove(gone));
    QFile broken(damaged);
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("this is no longer a video");
    broken.close();

    for (int row : {0, 1}) {
      window.SelectRow(row);
      const QString before = Memo();
      Click("imgbtnPlay");
      QVERIFY(!test::IsPlaying(Player()));
      QVERIFY(Pane().Stopped());
      ExpectButtons(true, false, false);
      QVERIFY(!Pane().TrackBar()->isEnabled());
      QVERIFY2(Memo().size() > before.size(), "the reason is in the memo");
      QVERIFY(Memo().mid(before.size()).contains(row == 0 ? gone : damaged));
      // The memo is hidden; the line under the preview is not.
      QVERIFY2(Pane().StatusText().contains(row == 0 ? gone : damaged), qPrintable(Pane().StatusText()));
    }
    // The pane stays usable, and a new Play clears the line.
    window.SelectRow(2);
    Click("imgbtnPlay");
    QVERIFY(test::IsPlaying(Player()));
    QCOMPARE(Pane().StatusText(), QString());
    ExpectButtons(false, true, true);
  }

  void APartThatCannotBeShownIsNamedUnderThePreviewWhileTheRestPlays() {
    OpenWindow();
    test::TTempDir temp;
    const QString film = QString::fromStdString(temp.File("film.mkv"));
    QVERIFY(QFile::copy(ShortClip(), film));
    QFile subtitles(QString::fromStdString(temp.File("film.srt")));
    QVERIFY(subtitles.open(QIODevice::WriteOnly));
    subtitles.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    subtitles.close();
    AddThroughDialog({film});
    Click("imgbtnPlay");
    WaitForOpen();
    QVERIFY(test::IsPlaying(Player()));
    QTRY_VERIFY_WITH_TIMEOUT(Pane().StatusText().contains(subtitles.fileName()), Patience);
    Click("imgbtnStop");
  }

  // SDL that cannot be loaded (a broken installation) and SDL whose sound cannot start: the
  // reason is on the line under the preview, not only in the hidden memo.
  void APlayerThatCannotStartSaysSoUnderThePreview() {
    UnloadSDL();
    SetSDLFileOverrideForTest("libSDL2-missing.so.0");
    OpenWindow();
    QVERIFY2(Pane().StatusText().contains("libSDL2-missing.so.0"), qPrintable(Pane().StatusText()));
    QVERIFY(Memo().contains("libSDL2-missing.so.0"));
    // Play on the empty list tries again and says it again instead of asking for files.
    Pane().ShowStatus(QString());
    Click("imgbtnPlay");
    QCOMPARE(FRecorder->OpenDialogs, 0);
    QVERIFY(Pane().StatusText().contains("libSDL2-missing.so.0"));
    QVERIFY(Pane().Stopped());
    FWindow.reset();
    SetSDLFileOverrideForTest("");

    setenv("SDL_AUDIODRIVER", "no-such-sound-driver", 1);
    OpenWindow();
    QCOMPARE(Pane().StatusText(), QString());
    AddThroughDialog({ShortClip()});
    Click("imgbtnPlay");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    QVERIFY(!test::IsPlaying(Player()));
    QVERIFY(Pane().Stopped());
    QVERIFY2(Pane().StatusText().startsWith("Could not initialize SDL"), qPrintable(Pane().StatusText()));
    // With sound back the same file plays and the line goes.
    Click("imgbtnPlay");
    QVERIFY(test::IsPlaying(Player()));
    QCOMPARE(Pane().StatusText(), QString());
  }

  // SDL's sound works but no device can be opened (SDL's disk "device" that cannot write its file
  // stands for a machine without a sound card): sound files and videos play on without sound, to
  // their end, and the line under the preview says why there is nothing to hear.
  void WithoutASoundDeviceFilesPlaySilentlyAndTheLineSaysSo() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/sound.raw", 1);
    OpenWindow();
    AddThroughDialog({Mp3Clip(), ShortClip()});
    for (int row : {0, 1}) {
      FWindow->SelectRow(row);
      Click("imgbtnPlay");
      QVERIFY(test::IsPlaying(Player()));
      QVERIFY2(Pane().StatusText().contains("playing without sound"), qPrintable(Pane().StatusText()));
      QVERIFY(Pane().StatusText().contains(row == 0 ? Mp3Clip() : ShortClip()));
      // The time runs on and the end is reached, where the pane stops by itself.
      WaitForPosition(1000000);
      QTRY_VERIFY_WITH_TIMEOUT(Pane().Stopped(), Patience);
    }
    FWindow.reset();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
  }

  void TrimDialogPlaysItsOwnPlayerAndOkWritesTheTrim() {
    TfrmMain &window = OpenWindow();
    AddThroughDialog({LongClip()});
    Click("imgbtnPlay");
    QVERIFY(test::IsPlaying(Player()));
    WithTrimDialog([&](TfrmTrim &dialog) {
      // One playback at a time: the main preview stopped before the dialog opened.
      QVERIFY(Pane().Stopped() && !test::IsPlaying(Player()));
      QVERIFY(test::IsPlaying(dialog.FFPlayer()));
      QCOMPARE(dialog.windowTitle(), QString("修剪"));
      QCOMPARE(dialog.findChild<QLabel *>("lblLength")->text(), QString("0:00:20"));
      QCOMPARE(Field(dialog, "maskedtStartTime")->text(), QString("00:00:00"));
      QCOMPARE(Field(dialog, "maskedtEndTime")->text(), QString("00:00:20"));
      QCOMPARE(Field(dialog, "maskedtLength")->text(), QString("00:00:20"));
      QTRY_VERIFY_WITH_TIMEOUT(dialog.PreviewPanel()->Frame(), Patience);
      QTRY_VERIFY_WITH_TIMEOUT(dialog.TrackBar()->SelEnd() > 0, Patience);

      TypeAndLeave(dialog, "maskedtStartTime", "000003");
      TypeAndLeave(dialog, "maskedtEndTime", "000015");
      QCOMPARE(Field(dialog, "maskedtLength")->text(), QString("00:00:12"));
      QVERIFY(FRecorder->Messages.empty());
      QTest::mouseClick(dialog.findChild<QPushButton *>("btnOk"), Qt::LeftButton);
      QVERIFY(!dialog.isVisible());
      QVERIFY(!test::IsPlaying(dialog.FFPlayer()));
    });
    QCOMPARE(window.Model().Record(0).StartTime, 3000);
    QCOMPARE(window.Model().Record(0).TrimLength, 12000);
    QCOMPARE(window.Model().index(0, 2).data().toString(), QString("0:00:12"));

    // The main preview works again after the dialog closed.
    Click("imgbtnPlay");
    QVERIFY(test::IsPlaying(Player()));
    WaitForPosition(300000);

    // Shown again, the dialog starts from the row's trim.
    WithTrimDialog([&](TfrmTrim &dialog) {
      QCOMPARE(Field(dialog, "maskedtStartTime")->text(), QString("00:00:03"));
      QCOMPARE(Field(dialog, "maskedtEndTime")->text(), QString("00:00:15"));
      QCOMPARE(Field(dialog, "maskedtLength")->text(), QString("00:00:12"));
    });
  }

  // At the end the trim player shows its last picture with the handle at the right; Play starts
  // the part again from its start, and a typed start moves the picture there.
  void TheTrimPlayerReplaysAfterTheEndAndSeeksToATypedStart() {
    OpenWindow();
    AddThroughDialog({ShortClip()});
    WithTrimDialog([&](TfrmTrim &dialog) {
      TTrackBar *track = dialog.TrackBar();
      auto *play = dialog.findChild<QToolButton *>("imgbtnPlay");
      auto *pause = dialog.findChild<QToolButton *>("imgbtnpause");
      QVERIFY(track->maximum() > 0);
      // Every place the handle is put, in track positions.
      std::vector<int> shown;
      connect(track, &QSlider::valueChanged, &dialog, [&](int value) { shown.push_back(value); });
      const auto shownSince = [&](size_t from, double low, double high) {
        for (size_t i = from; i < shown.size(); ++i)
          if (shown[i] >= low * track->maximum() && shown[i] <= high * track->maximum()) return true;
        return false;
      };
      const auto waitForEnd = [&] {
        QTRY_VERIFY_WITH_TIMEOUT(dialog.Ended(), Patience);
        QCOMPARE(track->SelEnd(), track->maximum());
        QCOMPARE(track->value(), track->maximum());
        QVERIFY(play->isEnabled());
        QVERIFY(!pause->isEnabled());
      };

      // The handle follows the playback on its way to the end.
      waitForEnd();
      QVERIFY(shownSince(0, 0.05, 0.95));

      // Play after the end: from the start of the file again.
      size_t from = shown.size();
      QTest::mouseClick(play, Qt::LeftButton);
      QVERIFY(!play->isEnabled());
      QVERIFY(pause->isEnabled());
      QTRY_VERIFY_WITH_TIMEOUT(shownSince(from, 0.0, 0.4), Patience);
      waitForEnd();

      // A typed start is sought at once, and Play after the end goes back to it.
      from = shown.size();
      TypeAndLeave(dialog, "maskedtStartTime", "000001");
      QVERIFY(FRecorder->Messages.empty());
      QTRY_VERIFY_WITH_TIMEOUT(shownSince(from, 0.45, 0.95), Patience);
      QVERIFY(!shownSince(from, 0.0, 0.4));
      waitForEnd();
      from = shown.size();
      QTest::mouseClick(play, Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(shownSince(from, 0.45, 0.95), Patience);
      QVERIFY(!shownSince(from, 0.0, 0.4));
    });
  }

  void TrimResetThenCancelKeepsTheClearedRecord() {
    TfrmMain &window = OpenWindow();
    AddThroughDialog({LongClip()});
    window.Model().Record(0).StartTime = 2000;
    window.Model().Record(0).TrimLength = 5000;
    window.Model().RowChanged(0);
    QCOMPARE(window.Model().index(0, 2).data().toString(), QString("0:00:05"));
    WithTrimDialog([&](TfrmTrim &dialog) {
      QTest::mouseClick(dialog.findChild<QPushButton *>("btnReset"), Qt::LeftButton);
      QCOMPARE(Field(dialog, "maskedtStartTime")->text(), QString("00:00:00"));
      QCOMPARE(Field(dialog, "maskedtEndTime")->text(), QString("00:00:20"));
      QTest::mouseClick(dialog.findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
    });
    QCOMPARE(window.Model().Record(0).StartTime, 0);
    QCOMPARE(window.Model().Record(0).TrimLength, 0);
    QCOMPARE(window.Model().index(0, 2).data().toString(), QString("0:00:20"));
  }

  void TrimTimeFieldsRefuseBadTimesOncePerEdit() {
    OpenWindow();
    AddThroughDialog({LongClip()});
    // A real box takes the focus away from the dialog's fields while it is up.
    int boxes = 0;
    TfrmTrim *shown = nullptr;
    ui::SetMessageHook([&](QWidget *, QMessageBox::Icon, const QString &caption, const QString &text) {
      ++boxes;
      FRecorder->Messages.push_back({QMessageBox::Warning, caption, text});
      for (const char *name : {"maskedtStartTime", "maskedtEndTime"})
        LoseFocus(Field(*shown, name), Qt::ActiveWindowFocusReason);
      QTest::qWait(20);
    });
    WithTrimDialog([&](TfrmTrim &dialog) {
      shown = &dialog;
      QLineEdit *start = Field(dialog, "maskedtStartTime");

      // Letters never reach a field.
      start->selectAll();
      QTest::keyClicks(start, "ab:cd");
      QVERIFY(!start->text().contains(QRegularExpression("[a-z]")));

      struct TCase {
        const char *Field;
        const char *Typed;
        const char *Message;
        const char *Shown;
      };
      const TCase cases[] = {
          {"maskedtStartTime", "006000", TTrimRules::IncorrectStart, "00:00:00"},
          {"maskedtStartTime", "000075", TTrimRules::IncorrectStart, "00:00:00"},
          {"maskedtEndTime", "000099", TTrimRules::IncorrectEnd, "00:00:20"},
          {"maskedtEndTime", "010000", TTrimRules::IncorrectEnd, "00:00:20"},
          {"maskedtStartTime", "000020", TTrimRules::StartEqualsEnd, "00:00:00"},
      };
      for (const TCase &c : cases) {
        FRecorder->Messages.clear();
        boxes = 0;
        TypeAndLeave(dialog, c.Field, c.Typed);
        QTRY_COMPARE_WITH_TIMEOUT(boxes, 1, 60000);
        QTest::qWait(100);
        QCOMPARE(boxes, 1);  // the box's own focus change checks nothing again
        QCOMPARE(FRecorder->Messages.front().Caption, QString("Warning"));
        QCOMPARE(FRecorder->Messages.front().Text, QString(c.Message));
        QCOMPARE(Field(dialog, c.Field)->text(), QString(c.Shown));
      }

      // OK checks both fields again: a refused time keeps the dialog open and writes nothing.
      boxes = 0;
      Field(dialog, "maskedtEndTime")->setText("00:00:61");
      QTest::mouseClick(dialog.findChild<QPushButton *>("btnOk"), Qt::LeftButton);
      QTRY_COMPARE_WITH_TIMEOUT(boxes, 1, 60000);
      QVERIFY(dialog.isVisible());
      QCOMPARE(Field(dialog, "maskedtEndTime")->text(), QString("00:00:20"));
    });
    QCOMPARE(FWindow->Model().Record(0).StartTime, 0);
    QCOMPARE(FWindow->Model().Record(0).TrimLength, 0);
  }

  void TrimOfAFileThatCannotBeOpenedWritesNothing() {
    TfrmMain &window = OpenWindow();
    test::TTempDir temp;
    const QString gone = QString::fromStdString(temp.File("gone.mkv"));
    QVERIFY(QFile::copy(ShortClip(), gone));
    AddThroughDialog({LongClip(), gone});
    // The dialog is shown for the good file first, so that it holds that file's times.
    WithTrimDialog([](TfrmTrim &) {});
    QVERIFY(QFile::remove(gone));
    window.SelectRow(1);
    window.Model().Record(1).StartTime = 1000;
    window.Model().Record(1).TrimLength = 500;
    WithTrimDialog([&](TfrmTrim &dialog) {
      QVERIFY(!test::IsPlaying(dialog.FFPlayer()));
      QVERIFY(Field(dialog, "maskedtStartTime")->text().remove(':').trimmed().isEmpty());
      QTRY_COMPARE_WITH_TIMEOUT(FRecorder->Messages.size(), size_t(1), 60000);
      QVERIFY(FRecorder->Messages.front().Text.contains(gone));
      QTest::mouseClick(dialog.findChild<QPushButton *>("btnOk"), Qt::LeftButton);
      QVERIFY(!dialog.isVisible());
    });
    QCOMPARE(window.Model().Record(1).StartTime, 1000);
    QCOMPARE(window.Model().Record(1).TrimLength, 500);
  }

  void TheTrimPlayerPlaysWhileTheMainOneIsPaused() {
    TfrmMain &window = OpenWindow();
    AddThroughDialog({LongClip(), ColourClip()});
    Click("imgbtnPlay");
    WaitForPosition(300000);
    Click("imgbtnPause");
    TlvFilesRecord record = window.Model().Record(1);
    {
      TfrmTrim dialog(&window, &window, *FDispatcher);
      dialog.SetRecord(record);
      dialog.show();
      QTRY_VERIFY_WITH_TIMEOUT(!dialog.Opening(), Patience);
      QVERIFY(test::IsPlaying(dialog.FFPlayer()));
      QTRY_VERIFY_WITH_TIMEOUT(test::LastPosition(dialog.FFPlayer()) > 500000, Patience);
      const QImage shown = PaintedFrame(dialog.PreviewPanel(), 372, 260);
      QVERIFY(!shown.isNull());
      QVERIFY(Near(shown.pixel(186, 130), 46, 77, 190));
      QVERIFY(Black(shown.pixel(186, 2)));
      QVERIFY(test::IsPaused(Player()));
      dialog.hide();
      QVERIFY(!test::IsPlaying(dialog.FFPlayer()));
    }
    const int64_t paused = test::LastPosition(Player());
    Click("imgbtnPlay");
    QTRY_VERIFY_WITH_TIMEOUT(test::LastPosition(Player()) > paused + 300000, Patience);
  }
};

int main(int argc, char **argv) {
  // Before anything can start SDL's sound: tests never play through the speakers.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::UseScratchHome();
  TMarvoApplication application(argc, argv);
  PreviewTest tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "PreviewTest.moc"
