/*
 * Drives the program's dialogs as a user would, sending clicks, keys and drags to real widgets
 * found by object name, and compares what they show and store with ffprobe's facts, the settings
 * file and the crop arithmetic. The tests build the dialogs they need with a fixed theme source,
 * and where a message box, a link or a file chooser is expected, a recorder or hook answers in its
 * place. The settings file is shared by all of them, so the tests that depend on its content
 * delete it before they show a dialog. Application-wide state such as the font and the translators
 * is put back by the test that changes it. The entry point selects a scratch home before the
 * application object exists, then QTest runs the slots in the order they are declared.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/CoverPicture.h"
#include "app/DirectoryRules.h"
#include "app/FileFacts.h"
#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/SettingsKeys.h"
#include "app/SkinThemes.h"
#include "app/UserProfiles.h"
#include "common/Bitmap.h"
#include "common/Paths.h"
#include "gui/dialogs/SaveFileSeam.h"
#include "gui/dialogs/TfmDirectory.h"
#include "gui/dialogs/TfrmAbout.h"
#include "gui/dialogs/TfrmCover.h"
#include "gui/dialogs/TfrmCrop.h"
#include "gui/dialogs/TfrmFileInfo.h"
#include "gui/dialogs/TfrmPreference.h"
#include "gui/dialogs/TfrmProgress.h"
#include "gui/dialogs/TfrmSettings.h"
#include "gui/dialogs/TfrmWatchFolder.h"
#include "gui/dialogs/TfrmWaterMark.h"
#include "gui/widgets/LinkLabel.h"
#include "gui/widgets/RectTracker.h"
#include "medialib/LibraryLoader.h"
#include "support/BarredClips.h"
#include "support/TestSupport.h"
#include "support/qt/QtTestSupport.h"

using namespace marvo;

namespace {

// A theme source with a known answer, so a dialog's style sheet can be compared with
// ThemeStyleSheet of the same number. Dialogs receive its address, so the tests declare it before
// the dialog and it is destroyed after it.
class TFixedTheme : public TThemeSource {
 public:
  // Public so that a test can set another number before it builds its dialog, as the About test
  // does with 6.
  int Theme = 4;
  int CurrentTheme() const override { return Theme; }
};

// Builds folder rules that do not depend on the machine: the mount table is the given one, and the
// write check gives the same answer for every path. A refusal for lack of rights can thus be
// tested on a folder that the test itself can write. Whether a folder exists is still a matter of
// the real disk, so the tests create their folders.
TDirectoryRules RulesWith(std::vector<TMountEntry> mounts, bool writable = true) {
  return TDirectoryRules(std::move(mounts), [writable](const std::string &) { return writable; });
}

// Makes a new TIniFile at each call, so that a check after a click does not read through an object
// made before the dialog wrote. A write through the temporary must be in the file by the end of
// the statement, since the dialogs read the file and not this object.
TIniFile Settings() {
  return TIniFile(GlobalObject().SettingsFile());
}

// Users' kinds of files: H.264 with B-frames and AAC in MP4, H.264 alone in Matroska, MP3.
// Matroska states no bit rate for its streams; NTSC's rate is a fraction.
std::string MatroskaClip() {
  return test::Fixture("dialogs_ntsc.mkv",
                       "-f lavfi -i testsrc2=size=320x240:rate=30000/1001:duration=2 -c:v libx264 -preset ultrafast");
}

// Picture and sound together: 3 seconds at 25 frames a second are 75 frames. The tracker test
// repeats the size 320x240 as plain numbers in its margin arithmetic, so the two must change
// together.
std::string H264AacClip() {
  return test::Fixture("dialogs_h264_aac.mp4",
                       "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -f lavfi -i sine=duration=3 "
                       "-c:v libx264 -preset medium -c:a aac -ac 2");
}
// Has no sound, so the audio fields of the information dialog must come out empty. Its 176x144
// picture is smaller than the crop preview, and the crop test relies on that to see a source drawn
// enlarged.
std::string SilentClip() {
  return test::Fixture("dialogs_h264_only.mkv",
                       "-f lavfi -i testsrc2=size=176x144:rate=30000/1001:duration=2 -c:v libx264 -preset medium");
}
// Sound without a picture: it must empty the picture fields of the information dialog, and the
// crop dialog must open it without a rectangle.
std::string Mp3Clip() {
  return test::Fixture("dialogs_tone.mp3", "-f lavfi -i sine=duration=2 -c:a libmp3lame");
}

// A single frame, so there is no position to move to in the crop preview.
std::string StillPicture() {
  return test::Fixture("dialogs_still.png", "-f lavfi -i testsrc2=size=176x144 -frames:v 1");
}

// Writes plain text under a video's name, so the file exists but cannot be opened as media. The
// local QFile is closed by its destructor on return, which puts the text on disk before the caller
// uses the path.
std::string DamagedFile(const test::TTempDir &temp) {
  const std::string damaged = temp.File("damaged.mp4");
  QFile out(QString::fromStdString(damaged));
  out.open(QIODevice::WriteOnly);
  out.write("this is not a video");
  return damaged;
}

// Delivers one mouse event directly and returns after the widget has handled it, so its effects
// can be checked on the next line. `button` is the one that caused the event, none for a move;
// `buttons` are those held once it has happened, so a release of the left button passes none. The
// global position is worked out anew from the widget's present place, which matters for a widget
// that moves between events.
void SendMouse(QWidget *widget, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(local), widget->mapToGlobal(QPointF(local)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// Presses the left button at `local` on the tracker and moves the mouse by `delta` in small steps,
// as a hand does; the tracker moves under the mouse on the way.
void DragTrackerBy(QWidget *tracker, const QPoint &local, const QPoint &delta) {
  // The path is kept in the parent's coordinates, which stay put. Local coordinates shift as soon
  // as the tracker moves or is resized, so each step converts its point back just before sending
  // it.
  const QPoint start = tracker->mapToParent(local);
  SendMouse(tracker, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
  const int steps = 8;
  for (int step = 1; step <= steps; ++step) {
    // Multiplying before dividing makes the eighth step land exactly on start + delta. For a delta
    // of (0, 30) the first step is 30 / 8 = 3.75, which QPoint rounds to 4.
    const QPoint at = start + delta * step / steps;
    SendMouse(tracker, QEvent::MouseMove, tracker->mapFromParent(at), Qt::NoButton, Qt::LeftButton);
  }
  // The release comes at the point the last move reached, so it ends the drag without moving
  // anything further.
  SendMouse(tracker, QEvent::MouseButtonRelease, tracker->mapFromParent(start + delta), Qt::LeftButton, Qt::NoButton);
}

// Takes over the width and height unchanged. QRect's right() and bottom() are the last pixels
// inside, one less than left plus width and top plus height, so edges are to be compared between
// two QRects and not with sums from a TRectI.
QRect ToQRect(const TRectI &rect) {
  return QRect(rect.Left, rect.Top, rect.Width, rect.Height);
}

// The main window's profile box as the settings dialog copies it.
QStringList ProfileTitles(int &dropDownCount) {
  // The order of the titles matters: a title's row is the profile's number. The tests select row
  // 42, for instance, and then look for its choice in the section formatInfo42.
  TCatalogueBox catalogue;
  FillCatalogue(catalogue);
  dropDownCount = catalogue.DropDownCount;
  QStringList titles;
  for (const std::string &title : catalogue.Items) titles << QString::fromStdString(title);
  return titles;
}

// The crop preview's colour beside the picture. A pixel that differs from it in the middle of the
// picture's rectangle shows that a frame has been drawn there.
QColor SkyBlue() {
  return QColor(0xA6, 0xCA, 0xF0);
}

// Looks a widget up by object name, which ties these tests to the names the dialogs give. T may be
// a base class of the widget's real type; Click uses that to handle push buttons and check boxes
// alike.
template <typename T>
T *Child(QWidget *dialog, const char *name) {
  return test::FindChild<T>(dialog, name);
}

// A click where the user aims: the box of a check box, the middle of a button.
void Click(QWidget *dialog, const char *name) {
  QAbstractButton *button = Child<QAbstractButton>(dialog, name);
  const bool checkBox = qobject_cast<QCheckBox *>(button) != nullptr;
  // A check box can be wider than its box and label, and a click on the empty rest does not toggle
  // it, so the click goes 6 pixels from the left edge at half height. For other buttons the null
  // QPoint makes mouseClick take the widget's centre.
  QTest::mouseClick(button, Qt::LeftButton, {}, checkBox ? QPoint(6, button->height() / 2) : QPoint());
}

}  // namespace

// QTest runs each private slot as a test, in order of declaration, with initTestCase before the
// others. A failed check returns from its slot at once, so the lines after it do not run. As the
// class stands in a .cpp file with Q_OBJECT, its generated code has to be included at the end of
// the file.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // QTest calls this before the tests, and a failure here keeps all of them from running. That
  // gives one clear failure instead of one in each test that opens a media file.
  void initTestCase() { QVERIFY(LoadLibraries(EngineLibrarySet)); }

  // The progress window pictures what the output will contain: a cropped-off band is not in it.
  void TheProgressPictureLeavesOutTheCrop() {
    // A blue frame whose top 40 rows are red: 40 * 320 = 12800 red pixels. Any red in the preview
    // must therefore come from that band.
    TBitmap frame(320, 240);
    frame.Fill(0, 0, 255);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 320; ++x) frame.SetPixel(x, y, 255, 0, 0);
    // Counts pixels that are clearly red by limits, not by equality, because scaling the frame can
    // blend red and blue at the edge of the band.
    const auto redPixels = [](const QImage &picture) {
      int red = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
          red += qRed(picture.pixel(x, y)) > 200 && qBlue(picture.pixel(x, y)) < 60;
      return red;
    };
    // The uncropped frame has to show the band first; otherwise the zero expected below would also
    // hold for a preview that drew nothing.
    QVERIFY(redPixels(FittedPreview(frame)) > 1000);
    // QMargins takes left, top, right, bottom, so 40 is the top margin and covers exactly the red
    // rows 0 to 39.
    QCOMPARE(redPixels(FittedPreview(frame, QMargins(0, 40, 0, 0))), 0);
    // A crop that would leave nothing shows the whole frame rather than nothing.
    QVERIFY(redPixels(FittedPreview(frame, QMargins(0, 240, 0, 0))) > 1000);
  }

  // One dialog takes four files in turn, so a field left over from the file before would be
  // noticed: the silent clip must clear the sound of the first, the MP3 must clear the picture
  // fields, and the Matroska clip must fill them again.
  void FileInformationMatchesFfprobe() {
    TFixedTheme themes;
    TfrmFileInfo dialog(nullptr, &themes);
    for (const std::string &file : {H264AacClip(), SilentClip(), Mp3Clip(), MatroskaClip()}) {
      const test::TProbeResult facts = test::Probe(file);
      // Checked first because the at() calls below throw when ffprobe gave no facts.
      QVERIFY(facts.Ok);
      test::TUiRecorder recorder;
      dialog.SetSourceFile(file);
      dialog.show();
      QVERIFY(recorder.Messages.empty());
      QCOMPARE(dialog.windowTitle(), QString("文件信息"));
      QVERIFY(dialog.width() >= 720 && dialog.height() >= 470 && dialog.height() <= 520);
      const auto text = [&](const char *name) { return Child<QLineEdit>(&dialog, name)->text(); };
      // Comparing the first 40 characters lets a long path pass even if the label shortens it
      // further on, and trimmed() disregards padding.
      QCOMPARE(Child<QLabel>(&dialog, "lblSourceName")->text().trimmed().left(40),
               QString::fromStdString(file).left(40));
      // Works in whole microseconds, so the milliseconds are cut off and not rounded. A duration
      // of 3.0232 gives 3023200: 3 whole seconds, a rest of 23200, and 23200 / 1000 = 23, shown as
      // "3.023 Second" with the zero kept by %03lld.
      const long long us = std::llround(std::stod(facts.Format.at("duration")) * 1e6);
      QCOMPARE(Child<QLabel>(&dialog, "lblFileLength")->text(),
               QString::asprintf("%lld.%03lld Second", us / 1000000, us % 1000000 / 1000));
      // The container above the groups; the picture's codec in its group.
      QVERIFY(Child<QLabel>(&dialog, "lblContainer")
                  ->text()
                  .contains(QString::fromStdString(facts.Format.at("format_name"))));
      // Stream yields a null pointer when the file has no stream of that kind, which decides
      // between comparing the fields and requiring them to be empty.
      if (const auto *video = facts.Stream("video")) {
        // ffprobe's short name normally begins the shown text when case is ignored. Two names are
        // written differently in the dialog, "mpeg4" as MPEG-4 and "h264" as H.264, and need their
        // own comparison.
        QVERIFY2(text("edtFormat").startsWith(QString::fromStdString(video->at("codec_name")), Qt::CaseInsensitive) ||
                     (video->at("codec_name") == "mpeg4" && text("edtFormat").startsWith("MPEG-4")) ||
                     (video->at("codec_name") == "h264" && text("edtFormat").startsWith("H.264")),
                 qPrintable(text("edtFormat")));
        QCOMPARE(text("edtResloution"), QString::fromStdString(video->at("width") + "x" + video->at("height")));
        // The frame rate as one number (29.97, 25), the frames of the whole length beside it.
        const QStringList rate = QString::fromStdString(video->at("r_frame_rate")).split('/');
        const double fps = rate[0].toDouble() / rate[1].toDouble();
        // The expected number has at most three decimals. 30000 / 1001 is 29.97003; times 1000 it
        // rounds to 29970, and divided again it is 29.97. A rate of 25/1 stays 25.
        QCOMPARE(text("edtFrameRate").toDouble(), std::round(fps * 1000) / 1000);
        QVERIFY(!text("edtFrameRate").contains('/'));
        // The expected count is rate times the length of the whole file: 25 frames over 3 seconds
        // are 75. That length need not be a whole number of frames, so a difference of one is
        // accepted.
        QVERIFY(std::abs(text("edtTotalFrame").toLongLong() - std::llround(fps * us / 1e6)) <= 1);
        // ffprobe may leave the key out or give "N/A". Both mean that the stream states no rate,
        // and std::stoll would throw on the second.
        if (video->count("bit_rate") && video->at("bit_rate") != "N/A") {
          // The expected text goes through BitRateUnits, so what is tested is which rate the
          // dialog picked, not how the units are written.
          QCOMPARE(text("edtBitRate"), QString::fromStdString(BitRateUnits(std::stoll(video->at("bit_rate")))));
        } else {
          // No rate of its own: the file's average, said to be one.
          QVERIFY2(text("edtBitRate").endsWith("(平均)"), qPrintable(text("edtBitRate")));
          QVERIFY2(text("edtBitRate").contains(" kb/s") || text("edtBitRate").contains(" Mb/s"),
                   qPrintable(text("edtBitRate")));
        }
      } else {
        for (const char *edit : {"edtResloution", "edtBitRate", "edtFrameRate", "edtTotalFrame"})
          QVERIFY2(text(edit).isEmpty(), edit);
      }
      if (const auto *audio = facts.Stream("audio")) {
        QVERIFY2(
            text("edtAudioForamt").startsWith(QString::fromStdString(audio->at("codec_name")), Qt::CaseInsensitive),
            qPrintable(text("edtAudioForamt")));
        QCOMPARE(text("edtSampleRate"), QString::fromStdString(audio->at("sample_rate")));
        QCOMPARE(text("edtChannel"), QString::fromStdString(audio->at("channels")));
        QCOMPARE(text("edtAudioBitRate"), QString::fromStdString(BitRateUnits(std::stoll(audio->at("bit_rate")))));
      } else {
        for (const char *edit : {"edtAudioForamt", "edtAudioBitRate", "edtSampleRate", "edtChannel"})
          QVERIFY2(text(edit).isEmpty(), edit);
      }
      QVERIFY(Child<QLineEdit>(&dialog, "edtFormat")->isReadOnly());
      // The dialog is closed by its own button and used again for the next file, so closing must
      // leave it fit to be shown once more.
      Click(&dialog, "btn1");
      QVERIFY(!dialog.isVisible());
    }
  }

  // Matroska states no audio rate. A track beside a picture shows the average its muxer noted
  // (mkvmerge's statistics tags), else "unknown" rather than a 0; a file of sound alone its
  // size over its length.
  void FileInformationOfMatroskaSoundShowsAnAverageOrUnknown() {
    // One command serves two clips. The second adds a BPS tag to the first sound track only, so
    // "96 kb/s" there can be told from "unknown" in the clip without the tag: 96123 bits a second
    // are 96 whole kilobits.
    const std::string tracks =
        "-f lavfi -i testsrc2=size=176x144:rate=25:duration=2 -f lavfi -i sine=duration=2 "
        "-f lavfi -i sine=frequency=660:duration=2 -map 0 -map 1 -map 2 -c:v libx264 -preset medium "
        "-c:a:0 aac -c:a:1 libopus -metadata:s:a:1 language=eng ";
    const struct {
      std::string File;
      QString Expected;  // empty: an average near the file's
    } cases[] = {
        {test::Fixture("dialogs_two_tracks.mkv", tracks), "未知"},
        {test::Fixture("dialogs_mkvmerge_stats.mkv", tracks + "-metadata:s:a:0 BPS-eng=96123"), "96 kb/s (平均)"},
        {test::Fixture("dialogs_song.mka",
                       "-f lavfi -i sine=duration=3 -f lavfi -i anoisesrc=duration=3:amplitude=0.1 "
                       "-filter_complex amix=inputs=2 -c:a libvorbis"),
         ""},
    };
    TFixedTheme themes;
    TfrmFileInfo dialog(nullptr, &themes);
    for (const auto &c : cases) {
      const test::TProbeResult facts = test::Probe(c.File);
      QVERIFY(facts.Ok);
      // Confirms the premise of the test: if ffprobe reported a rate for the track, the dialog
      // could show that one and the average would not be tested.
      QCOMPARE(facts.Stream("audio")->at("bit_rate"), std::string("N/A"));
      dialog.SetSourceFile(c.File);
      dialog.show();
      const QString shown = Child<QLineEdit>(&dialog, "edtAudioBitRate")->text();
      if (!c.Expected.isEmpty()) {
        QCOMPARE(shown, c.Expected);
      } else {
        QVERIFY2(shown.endsWith(" (平均)"), qPrintable(shown));
        const double average = std::stod(facts.Format.at("bit_rate"));
        QVERIFY2(shown.section(' ', 1, 1) == "kb/s", qPrintable(shown));
        // The text has the form "number kb/s (平均)", and its first two parts, split at spaces, are
        // the number and the unit. The number times 1000 must lie within 5 percent of the file's
        // average: for an average of 112000 bits a second, less than 5600 away.
        QVERIFY2(std::abs(shown.section(' ', 0, 0).toDouble() * 1000 - average) < average * 0.05, qPrintable(shown));
      }
      dialog.hide();
    }
  }

  // Every stream in the list under the groups; the groups name the codec with its profile, depth
  // and HDR kind, and a song's cover is shown as a cover, without a rate or frames.
  void FileInformationListsEveryStreamAndNamesCodecsAndCovers() {
    const std::string srt = test::FixtureFolder() + "/dialogs_subtitles.srt";
    // The temporary stream is closed at the end of this statement, so the subtitle is complete on
    // disk before ffmpeg reads it as an input. The empty line ends the cue.
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:00,800\nHello\n\n";
    // The order of the -map options fixes the order of the rows checked later: row 0 the picture,
    // rows 1 and 2 the sound, row 3 the subtitles. The title and "fre" belong to the second sound
    // track, hence to row 2.
    const std::string tracks =
        test::Fixture("dialogs_tracks_subtitles.mkv",
                      "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                      "-f lavfi -i sine=frequency=660:duration=1 -i " +
                          test::ShellQuote(srt) +
                          " -map 0 -map 1 -map 2 -map 3 -c:v libx264 -threads 1 -c:a:0 aac -c:a:1 libopus -c:s subrip "
                          "-metadata:s:a:0 language=eng -metadata:s:a:1 language=fre -metadata:s:a:1 title=Commentary");
    // The pixel format yuv420p10le leads to "Main 10, 10 bit" in the expected text, and the
    // transfer smpte2084, which is the PQ curve, to "HDR PQ".
    const std::string hdr = test::Fixture(
        "dialogs_hdr_hevc10.mp4",
        "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -pix_fmt yuv420p10le -c:v libx265 "
        "-x265-params pools=none:frame-threads=1:log-level=error -color_primaries bt2020 -color_trc smpte2084 "
        "-colorspace bt2020nc");
    // The sound is mapped first, so the cover is expected in the second row. The attached_pic
    // disposition is what marks the picture as a cover; without it the one frame would count as an
    // ordinary video stream.
    const std::string song =
        test::Fixture("dialogs_song_cover.mp3",
                      "-f lavfi -i sine=duration=2 -f lavfi -i color=red:size=300x300:duration=0.04 -map 0 -map 1 "
                      "-c:a libmp3lame -b:a 128k -c:v mjpeg -frames:v 1 -disposition:v attached_pic -id3v2_version 3");
    const struct {
      std::string File;
      QString Format;
      bool Frames;  // a picture of its own shows frames; a cover is one picture
      QString AudioFormat;
      QStringList Kinds;
    } cases[] = {
        {tracks, "H.264 High, 8 bit", true, "AAC LC", {"视频", "音频", "音频", "字幕"}},
        {hdr, "HEVC Main 10, 10 bit, HDR PQ", true, "", {"视频"}},
        {song, "MJPEG Baseline, 8 bit (封面)", false, "MP3", {"音频", "封面"}},
    };
    TFixedTheme themes;
    TfrmFileInfo dialog(nullptr, &themes);
    for (const auto &c : cases) {
      test::TUiRecorder recorder;
      dialog.SetSourceFile(c.File);
      dialog.show();
      QVERIFY(recorder.Messages.empty());
      const auto text = [&](const char *name) { return Child<QLineEdit>(&dialog, name)->text(); };
      QCOMPARE(text("edtFormat"), c.Format);
      // Frames is true for a real picture stream and false for a cover, so the frame count must be
      // filled or empty accordingly.
      QCOMPARE(!text("edtTotalFrame").isEmpty(), c.Frames);
      QCOMPARE(text("edtAudioForamt"), c.AudioFormat);
      auto *list = Child<QTreeWidget>(&dialog, "twStreams");
      QStringList kinds;
      // In the list, column 1 holds the kind of stream, column 2 its codec, and column 6 its
      // language and title.
      for (int row = 0; row < list->topLevelItemCount(); ++row) kinds << list->topLevelItem(row)->text(1);
      QCOMPARE(kinds, c.Kinds);
      if (c.File == tracks) {
        QCOMPARE(list->topLevelItem(2)->text(2), QString("Opus"));
        QCOMPARE(list->topLevelItem(2)->text(6), QString("fre, Commentary"));
        QCOMPARE(list->topLevelItem(3)->text(2), QString("SubRip"));
        QVERIFY(Child<QLabel>(&dialog, "lblContainer")->text().startsWith("Matroska"));
      }
      if (c.File == song) {
        QVERIFY(text("edtFrameRate").isEmpty());
        QCOMPARE(text("edtResloution"), QString("300x300"));
        QCOMPARE(text("edtAudioBitRate"), QString("128 kb/s"));
      }
      // Every stream's facts are wholly visible in its columns.
      for (int column = 0; column < list->columnCount(); ++column)
        for (int row = 0; row < list->topLevelItemCount(); ++row)
          QVERIFY(list->columnWidth(column) >=
                  list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(column)));
      dialog.hide();
    }
  }

  // The watch dialog's explanation wraps and the dialog is as tall as it needs, in both languages and
  // in a font twice as large (as at a desktop scale of 2).
  void TheWatchDialogShowsItsWholeExplanation() {
    // The font belongs to the whole application, so it is kept here and put back at the end; the
    // tests that follow check exact dialog sizes.
    const QFont original = QApplication::font();
    QTranslator english;
    QVERIFY(english.load("marvovideoconverter_en", QString::fromStdString(DataFolder() + "translations")));
    for (const bool inEnglish : {false, true}) {
      for (const qreal scale : {1.0, 2.0}) {
        // The translator and the font are in place before the dialog is built, so its texts and
        // its layout are made with them from the start.
        if (inEnglish) QCoreApplication::installTranslator(&english);
        QFont font = original;
        font.setPointSizeF(original.pointSizeF() * scale);
        QApplication::setFont(font);
        TFixedTheme themes;
        TfrmWatchFolder dialog(nullptr, &themes);
        dialog.show();
        // Lets the pending layout and resize events run, since the sizes measured below are final
        // only after them.
        QApplication::processEvents();
        auto *hint = Child<QLabel>(&dialog, "lblHint");
        const QString what =
            QString("%1 at %2: %3").arg(inEnglish ? "English" : "Chinese").arg(scale).arg(hint->text());
        QVERIFY2(hint->wordWrap(), qPrintable(what));
        // heightForWidth gives the height the wrapped text needs at the label's present width;
        // anything less would cut off its last lines.
        QVERIFY2(hint->height() >= hint->heightForWidth(hint->width()), qPrintable(what));
        // Two lines or more at least once: the text wraps rather than being cut at the side.
        QVERIFY2(hint->width() >= hint->fontMetrics().horizontalAdvance(hint->text()) ||
                     hint->heightForWidth(hint->width()) >= 2 * hint->fontMetrics().height(),
                 qPrintable(what));
        // The label's rectangle is carried into the dialog's coordinates, so it can be compared
        // with the dialog's area and with the OK button, whichever widgets lie between them.
        const QRect shown = QRect(hint->mapTo(&dialog, QPoint(0, 0)), hint->size());
        QVERIFY2(dialog.rect().contains(shown), qPrintable(what));
        QVERIFY2(Child<QPushButton>(&dialog, "btnOk")->mapTo(&dialog, QPoint(0, 0)).y() >= shown.bottom(),
                 qPrintable(what));
        dialog.hide();
        // Each round begins without a translator. In a Chinese round none was installed, and
        // removing it then has no effect.
        QCoreApplication::removeTranslator(&english);
      }
    }
    QApplication::setFont(original);
  }

  void FileInformationOfAFileGoneOrDamagedSaysSoAndShowsNothing() {
    test::TTempDir temp;
    const std::string damaged = temp.File("damaged.mp4");
    QFile out(QString::fromStdString(damaged));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("this is not a video");
    // Closed by hand because `out` lives until the end of the test, while the dialog needs the
    // text on disk before that.
    out.close();
    TFixedTheme themes;
    TfrmFileInfo dialog(nullptr, &themes);
    // A good file is shown first so that the fields hold something. Without it, the empty fields
    // checked below would prove nothing about clearing.
    dialog.SetSourceFile(H264AacClip());
    dialog.show();
    dialog.hide();
    for (const std::string &file : {damaged, temp.File("gone.mkv")}) {
      test::TUiRecorder recorder;
      dialog.SetSourceFile(file);
      dialog.show();
      // The message need not be there when show() returns, so this runs the event loop until it
      // arrives, for up to a minute. The recorder is new for each file, so exactly one message is
      // expected per file.
      QTRY_COMPARE_WITH_TIMEOUT(recorder.Messages.size(), size_t(1), 60000);
      QVERIFY(recorder.Messages[0].Text.contains(QString::fromStdString(file)));
      QVERIFY2(Child<QLineEdit>(&dialog, "edtResloution")->text().isEmpty(), "the last file's facts are gone");
      QVERIFY(Child<QLabel>(&dialog, "lblSourceName")->text().isEmpty());
      dialog.hide();
    }
  }
  // Four lines go in and three entries come out: the line with too few fields is dropped without
  // upsetting the ones after it.
  void MountTableIsParsedWithItsEscapes() {
    const std::vector<TMountEntry> mounts = ParseMountTable(
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "/dev/sr0 /media/My\\040Disc iso9660 ro,nosuid 0 0\n"
        "broken line\n"
        "tmpfs /run tmpfs rw,nosuid 0 0\n");
    QCOMPARE(mounts.size(), size_t(3));
    // The mount table writes a space as the octal escape \040, since spaces separate its fields:
    // octal 40 is 32, the code of a space.
    QCOMPARE(mounts[1].MountPoint, std::string("/media/My Disc"));
    QCOMPARE(mounts[1].FileSystem, std::string("iso9660"));
    // Read-only is taken from the list of options: "ro,nosuid" contains ro, while "rw,relatime"
    // does not.
    QVERIFY(mounts[1].ReadOnly);
    QVERIFY(!mounts[0].ReadOnly);
  }

  void FolderRulesRefuseWhatCannotTakeOutput() {
    QTemporaryDir temp;
    const std::string folder = temp.path().toStdString();
    // Opening for writing creates an empty file, and the temporary object closes it at once. It
    // gives the case of a path that exists but is no folder.
    QFile(temp.filePath("file.txt")).open(QIODevice::WriteOnly);
    const std::vector<TMountEntry> plain = {{"/", "ext4", false}};
    struct TCase {
      const char *Name;
      std::string Folder;
      std::vector<TMountEntry> Mounts;
      bool Writable;
      TFolderRefusal Expected;
    };
    // The cases also fix which rule wins. The mount that holds the folder most closely counts, so
    // a disc at the folder beats "/". Of two mounts at the same point the later one counts. A
    // mount's name must match whole path parts, so `folder + "x"` does not contain `folder`. The
    // udf case expects the temporary folder to lie below /tmp.
    const TCase cases[] = {
        {"writable folder", folder, plain, true, TFolderRefusal::None},
        {"nothing chosen", "", plain, true, TFolderRefusal::NoFolder},
        {"missing folder", folder + "/missing", plain, true, TFolderRefusal::NoFolder},
        {"a file", folder + "/file.txt", plain, true, TFolderRefusal::NoFolder},
        {"proc", "/proc", plain, true, TFolderRefusal::SystemFolder},
        {"below sys", "/sys/kernel", plain, true, TFolderRefusal::SystemFolder},
        {"dev", "/dev", plain, true, TFolderRefusal::SystemFolder},
        {"run", "/run", plain, true, TFolderRefusal::SystemFolder},
        {"iso9660 disc", folder, {{"/", "ext4", false}, {folder, "iso9660", false}}, true, TFolderRefusal::OpticalDisc},
        {"udf disc below its mount",
         folder,
         {{"/", "ext4", false}, {"/tmp", "udf", false}},
         true,
         TFolderRefusal::OpticalDisc},
        {"read-only mount", folder, {{"/", "ext4", true}}, true, TFolderRefusal::ReadOnlyMount},
        {"a later mount over a read-only one",
         folder,
         {{"/", "ext4", true}, {"/", "overlay", false}},
         true,
         TFolderRefusal::None},
        {"a folder named like a mount is not below it",
         folder,
         {{"/", "ext4", false}, {folder + "x", "iso9660", false}},
         true,
         TFolderRefusal::None},
        {"no write right", folder, plain, false, TFolderRefusal::NotWritable},
    };
    for (const TCase &c : cases) {
      const TFolderRefusal refusal = RulesWith(c.Mounts, c.Writable).Check(c.Folder);
      QVERIFY2(refusal == c.Expected, c.Name);
    }
    // /var/run is usually a link to /run, and then it must be refused like /run itself, so the
    // rules have to follow links. Where it is no link there is nothing to test.
    if (std::filesystem::is_symlink("/var/run"))
      QVERIFY(RulesWith(plain).Check("/var/run") == TFolderRefusal::SystemFolder);
  }

  void ChooserStartsAtTheNearestExistingFolderAndAcceptsAWritableOne() {
    QTemporaryDir temp;
    QDir(temp.path()).mkpath("out");
    TFixedTheme themes;
    TfmDirectory chooser(nullptr, &themes, RulesWith({{"/", "ext4", false}}));
    // Only "out" exists, so the chooser has to climb from "deeper" past "missing" to "out", two
    // levels up.
    chooser.SetStartFolder(temp.filePath("out/missing/deeper"));
    chooser.show();
    QCOMPARE(chooser.windowTitle(), QString("浏览"));
    QCOMPARE(chooser.size(), QSize(292, 338));
    QCOMPARE(chooser.SelectedFolder(), temp.filePath("out"));
    QCOMPARE(chooser.styleSheet(), QString::fromStdString(ThemeStyleSheet(4)));
    QVERIFY(chooser.OkButton()->isEnabled());
    QTest::mouseClick(chooser.OkButton(), Qt::LeftButton);
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    QVERIFY(!chooser.isVisible());
    // SelectedFolder is the folder marked in the tree, while ChosenFolder is the result and is set
    // once OK has accepted it. Callers should take the second one.
    QCOMPARE(chooser.ChosenFolder(), temp.filePath("out"));
  }

  void ChooserRefusesAndStaysOpenWithNothingChosen() {
    QTemporaryDir temp;
    struct TCase {
      const char *Name;
      QString Folder;
      std::vector<TMountEntry> Mounts;
      bool Writable;
      QMessageBox::Icon Icon;
      QString Text;
    };
    // A folder on a disc or a read-only file system gives an information box, while a system
    // folder or a missing write right gives a warning. The disc's entry is read-only as well, yet
    // the disc's own text is expected, so that rule must be tested before the one for read-only
    // mounts.
    const TCase cases[] = {
        {"optical disc",
         temp.path(),
         {{"/", "ext4", false}, {temp.path().toStdString(), "iso9660", true}},
         true,
         QMessageBox::Information,
         "Output folder cannot be located in CD-ROM.Please select another folder."},
        {"read-only mount",
         temp.path(),
         {{"/", "ext4", true}},
         true,
         QMessageBox::Information,
         "此目录所在的文件系统是只读的，无法写入。请选择其他目录。"},
        {"system folder",
         "/proc",
         {{"/", "ext4", false}},
         true,
         QMessageBox::Warning,
         "系统目录不能用作输出目录，请选择其他目录。"},
        {"not writable",
         temp.path(),
         {{"/", "ext4", false}},
         false,
         QMessageBox::Warning,
         "此目录是只读的，无法在其中创建文件。请选择其他目录。"},
    };
    TFixedTheme themes;
    for (const TCase &c : cases) {
      test::TUiRecorder recorder;
      // The rules are handed over when the chooser is built, so every case needs a chooser of its
      // own.
      TfmDirectory chooser(nullptr, &themes, RulesWith(c.Mounts, c.Writable));
      chooser.SetStartFolder(c.Folder);
      chooser.show();
      QCOMPARE(chooser.SelectedFolder(), c.Folder);
      QTest::mouseClick(chooser.OkButton(), Qt::LeftButton);
      QVERIFY2(chooser.isVisible(), c.Name);
      // A refused OK must leave no result behind; a caller that reads ChosenFolder afterwards
      // would otherwise use a folder that had just been turned down.
      QVERIFY2(chooser.ChosenFolder().isEmpty(), c.Name);
      QCOMPARE(recorder.Messages.size(), size_t(1));
      QCOMPARE(recorder.Messages[0].Icon, c.Icon);
      QCOMPARE(recorder.Messages[0].Text, c.Text);
      QCOMPARE(recorder.Messages[0].Caption, QString("Marvo Video Converter"));
    }
  }

  void ChooserMakesANewFolderThatTheUserNames() {
    QTemporaryDir temp;
    TFixedTheme themes;
    test::TUiRecorder recorder;
    TfmDirectory chooser(nullptr, &themes, RulesWith({{"/", "ext4", false}}));
    chooser.SetStartFolder(temp.path());
    chooser.show();
    QCOMPARE(chooser.NewFolderButton()->text(), QString("新建文件夹"));
    QTest::mouseClick(chooser.NewFolderButton(), Qt::LeftButton);
    const QString made = temp.filePath("新建文件夹");
    QVERIFY(QFileInfo(made).isDir());
    QCOMPARE(chooser.SelectedFolder(), made);
    // Its name is open for typing at once, as in a file manager.
    auto *editor = chooser.Tree()->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->text(), QString("新建文件夹"));
    // Selects the suggested name so that typing replaces it and does not add to it.
    editor->selectAll();
    QTest::keyClicks(editor, "clips 2024");
    QTest::keyClick(editor, Qt::Key_Return);
    const QString named = temp.filePath("clips 2024");
    // The rename is awaited through the event loop. After it the old name must be gone, which
    // shows that the folder was renamed and not made a second time.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(named).isDir(), 60000);
    QVERIFY(!QFileInfo::exists(made));
    QCOMPARE(chooser.SelectedFolder(), named);
    QVERIFY(chooser.isVisible());
    QTest::mouseClick(chooser.OkButton(), Qt::LeftButton);
    QCOMPARE(chooser.ChosenFolder(), named);

    // A name that is taken, by a folder or a file, gets the next number; Escape keeps the name given.
    QVERIFY(QDir(temp.path()).mkdir("新建文件夹"));
    // The plain name is now taken by a folder and "(2)" by a file, so the next free one is "(3)".
    // A search that looked only at folders would run into the file.
    QFile(temp.filePath("新建文件夹 (2)")).open(QIODevice::WriteOnly);
    chooser.show();
    QTest::mouseClick(chooser.NewFolderButton(), Qt::LeftButton);
    // Escape ends the editing of the name but does not undo the new folder, which stays selected.
    QTest::keyClick(chooser.Tree()->viewport()->findChild<QLineEdit *>(), Qt::Key_Escape);
    QVERIFY(QFileInfo(temp.filePath("新建文件夹 (3)")).isDir());
    QCOMPARE(chooser.SelectedFolder(), temp.filePath("新建文件夹 (3)"));
    QVERIFY(recorder.Messages.empty());
    chooser.reject();

    // A folder that cannot be written gets nothing new, and the user is told it is read-only.
    const QStringList before = QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The write right is denied by the rule alone, since the test could really write in this
    // folder. A button that skipped the rule would therefore succeed, and the listing taken before
    // would show it.
    TfmDirectory readOnly(nullptr, &themes, RulesWith({{"/", "ext4", false}}, false));
    readOnly.SetStartFolder(temp.path());
    readOnly.show();
    QTest::mouseClick(readOnly.NewFolderButton(), Qt::LeftButton);
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(recorder.Messages.size(), size_t(1));
    QVERIFY2(recorder.Messages[0].Text.contains("只读"), qPrintable(recorder.Messages[0].Text));
    QVERIFY(readOnly.isVisible());
  }

  void CancelAfterBrowsingChoosesNothing() {
    QTemporaryDir temp;
    QDir(temp.path()).mkpath("a");
    TFixedTheme themes;
    TfmDirectory chooser(nullptr, &themes, RulesWith({{"/", "ext4", false}}));
    chooser.SetStartFolder(temp.path());
    chooser.show();
    // Moves the selection in place of a user's browsing, so that Cancel has a changed selection to
    // throw away.
    chooser.SelectFolder(temp.filePath("a"));
    QCOMPARE(chooser.SelectedFolder(), temp.filePath("a"));
    QTest::mouseClick(chooser.CancelButton(), Qt::LeftButton);
    QCOMPARE(chooser.result(), int(QDialog::Rejected));
    QVERIFY(chooser.ChosenFolder().isEmpty());
    // The next show starts from its start folder again, with nothing chosen.
    chooser.show();
    QCOMPARE(chooser.SelectedFolder(), temp.path());
    QVERIFY(chooser.ChosenFolder().isEmpty());
  }

  void SplashShowsTheSkinPictureOrItsOwnAndClosesOnceTheMainWindowShows() {
    QTemporaryDir data;
    {
      // The data folder is still empty, so the splash has to use its built-in picture. The block
      // ends this splash before the skin's picture is written.
      TfrmCover cover(data.path());
      QVERIFY(!cover.SkinPicture());
      QCOMPARE(cover.Picture().size(), QSize(399, 239));
      QCOMPARE(CoverPictureFile(data.path().toStdString()), std::string());
    }
    QDir(data.path()).mkpath("skin");
    QImage picture(399, 239, QImage::Format_RGB32);
    picture.fill(QColor(200, 10, 10));
    QVERIFY(picture.save(data.filePath("skin/videocover.jpg"), "JPG"));
    TfrmCover cover(data.path());
    QVERIFY(cover.SkinPicture());
    // JPEG does not keep colours exactly, so the red of a pixel near the centre may differ from
    // 200 by up to 7.
    QVERIFY(qAbs(cover.Picture().toImage().pixelColor(200, 120).red() - 200) < 8);
    QVERIFY(cover.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(cover.size(), QSize(399, 239));

    QWidget mainWindow;
    cover.SetMainWindow(&mainWindow);
    cover.show();
    // Past the splash's one-second tick, which would close it if it did not wait.
    QTest::qWait(1300);
    // The main window is hidden at this point, so the tick that came during the wait must have
    // left the splash open.
    QVERIFY2(cover.isVisible(), "the splash waits for the main window");
    mainWindow.show();
    // The splash closes on a later tick and not at the moment the main window appears, hence the
    // wait.
    QTRY_VERIFY_WITH_TIMEOUT(!cover.isVisible(), 60000);
  }

  void AboutBoxNamesTheProgramAndOpensItsSite() {
    test::TUiRecorder recorder;
    TFixedTheme themes;
    // Differs from the default 4, so the style sheet compared below can only match if the dialog
    // took its theme from the given source.
    themes.Theme = 6;
    TfrmAbout about(nullptr, &themes);
    // No address set: no link that leads nowhere.
    QFile::remove(QString::fromStdString(GlobalObject().SettingsFile()));
    about.show();
    QVERIFY(!about.Link()->isVisible());
    about.hide();
    const QString site = "https://www.example.net/marvo";
    // The address is written after the dialog was built, so the link must be read from the
    // settings at each show and not only once at the start.
    Settings().WriteString("settings", "WebSite", site.toStdString());
    about.show();
    QVERIFY(about.Link()->isVisible());
    QCOMPARE(about.windowTitle(), QString("About"));
    QCOMPARE(about.size(), QSize(296, 142));
    QCOMPARE(about.NameVersionText(), QString("Marvo Video Converter ver 1.30 "));
    QVERIFY2(about.LicenceText().contains("GPL-2.0"), qPrintable(about.LicenceText()));
    QCOMPARE(about.styleSheet(), QString::fromStdString(ThemeStyleSheet(6)));
    TLinkLabel *link = about.Link();
    QCOMPARE(link->text(), site);
    QVERIFY(link->font().underline());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(link->styleSheet().contains("#0000ff"));
    // The enter event is sent by hand, because the test cannot count on a real pointer being over
    // the link. Hovering must turn the text from blue to red.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(link, &enter);
    QVERIFY(link->Hovered());
    QVERIFY(link->styleSheet().contains("#ff0000"));
    QTest::mouseClick(link, Qt::LeftButton);
    // The recorder takes the address in place of a browser, and exactly one is expected for one
    // click.
    QCOMPARE(recorder.OpenedUrls.size(), size_t(1));
    QCOMPARE(recorder.OpenedUrls[0], QUrl(site));
    QTest::mouseClick(static_cast<QPushButton *>(about.OkButton()), Qt::LeftButton);
    QVERIFY(!about.isVisible());
  }

  void PreferencesShowTheDefaultsWithoutASettingsFile() {
    QFile::remove(QString::fromStdString(GlobalObject().SettingsFile()));
    TFixedTheme themes;
    TfrmPreference dialog(nullptr, &themes);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("选项"));
    QCOMPARE(dialog.size(), QSize(468, 383));
    QCOMPARE(dialog.styleSheet(), QString::fromStdString(ThemeStyleSheet(4)));
    QCOMPARE(Child<QLineEdit>(&dialog, "edtSnapDirectory")->text(), QString::fromStdString(DefaultSnapshotFolder()));
    for (const char *box : {"ckSmallSize", "ckFullSize", "ckBmp", "ckJpg"})
      QVERIFY2(Child<QCheckBox>(&dialog, box)->isChecked(), box);
    // This is the quality shown without a stored value. It is not the one the Default button sets,
    // which the test of that button expects to be 20.
    QCOMPARE(Child<QSpinBox>(&dialog, "spedCmp")->value(), 30);
    QCOMPARE(Child<QSlider>(&dialog, "trcCmp")->value(), 30);
    QVERIFY(Child<QRadioButton>(&dialog, "rdNormal")->isChecked());
    QVERIFY(Child<QSpinBox>(&dialog, "spedCmp")->toolTip().contains("Compression Quality"));
    Click(&dialog, "btnCancel");
    QVERIFY(!dialog.isVisible());
    // A dialog that stored its defaults while loading would create the file here, even though the
    // user cancelled.
    QVERIFY2(!QFile::exists(QString::fromStdString(GlobalObject().SettingsFile())),
             "showing and cancelling writes nothing");
  }

  void PreferencePairsKeepOneCheckedAndJpgRulesTheQuality() {
    QFile::remove(QString::fromStdString(GlobalObject().SettingsFile()));
    TFixedTheme themes;
    TfrmPreference dialog(nullptr, &themes);
    dialog.show();
    auto *jpg = Child<QCheckBox>(&dialog, "ckJpg");
    auto *bmp = Child<QCheckBox>(&dialog, "ckBmp");
    auto *spin = Child<QSpinBox>(&dialog, "spedCmp");
    auto *slider = Child<QSlider>(&dialog, "trcCmp");
    // Both formats are checked at the start. Taking JPG away works and disables its quality
    // controls; taking BMP away as well would leave no format, so that click must have no effect.
    Click(&dialog, "ckJpg");
    QVERIFY(!jpg->isChecked());
    QVERIFY(!spin->isEnabled() && !slider->isEnabled());
    Click(&dialog, "ckBmp");
    QVERIFY2(bmp->isChecked(), "the last format stays checked");
    Click(&dialog, "ckJpg");
    QVERIFY(jpg->isChecked() && spin->isEnabled() && slider->isEnabled());
    // The same rule for the pair of sizes: the full size can go while the small one remains, and
    // then the small one cannot be unchecked.
    Click(&dialog, "ckFullSize");
    Click(&dialog, "ckSmallSize");
    QVERIFY(!Child<QCheckBox>(&dialog, "ckFullSize")->isChecked());
    QVERIFY2(Child<QCheckBox>(&dialog, "ckSmallSize")->isChecked(), "the last size stays checked");
    // The slider and the spin box are tested in both directions: 77 set on the slider reaches the
    // box, and one step up in the box brings the slider to 78.
    slider->setValue(77);
    QCOMPARE(spin->value(), 77);
    spin->stepUp();
    QCOMPARE(slider->value(), 78);
    // The number cannot be typed, only stepped or dragged, so no unfinished entry needs handling.
    QVERIFY(spin->findChild<QLineEdit *>()->isReadOnly());
  }

  void PreferenceDefaultThenOkStoresEveryKeyAndCancelStoresNothing() {
    QFile::remove(QString::fromStdString(GlobalObject().SettingsFile()));
    // Both stored values differ from the defaults, so the checks below show that the dialog reads
    // the file and not its own defaults.
    Settings().WriteInteger(settings::Section, settings::SnapSmallSize, 0);
    Settings().WriteInteger(settings::Section, settings::Priority, 3);
    TFixedTheme themes;
    TfrmPreference dialog(nullptr, &themes);
    dialog.show();
    QVERIFY(!Child<QCheckBox>(&dialog, "ckSmallSize")->isChecked());
    QVERIFY(Child<QRadioButton>(&dialog, "rdLowest")->isChecked());
    // Changed behind the open dialog, so it takes hiding and showing to load it. The test then
    // writes 3 again for the checks on Default and OK.
    Settings().WriteInteger(settings::Section, settings::Priority, 7);
    dialog.hide();
    dialog.show();
    QVERIFY2(Child<QRadioButton>(&dialog, "rdNormal")->isChecked(), "a priority outside the four shows Normal");
    Settings().WriteInteger(settings::Section, settings::Priority, 3);
    Click(&dialog, "ckSmallSize");
    QVERIFY(Child<QCheckBox>(&dialog, "ckSmallSize")->isChecked());
    Click(&dialog, "btnCancel");
    dialog.show();
    QVERIFY2(!Child<QCheckBox>(&dialog, "ckSmallSize")->isChecked(), "the stored value comes back after Cancel");
    QCOMPARE(Settings().ReadInteger(settings::Section, settings::SnapSmallSize, -1), 0);

    // Something for Default to replace: the stored folder at the end must be the default one and
    // not this text.
    Child<QLineEdit>(&dialog, "edtSnapDirectory")->setText("/somewhere/else");
    Click(&dialog, "btnDefault");
    // Default also unchecks JPG, and that disables the quality box while it still holds 20.
    QCOMPARE(Child<QSpinBox>(&dialog, "spedCmp")->value(), 20);
    QVERIFY(!Child<QSpinBox>(&dialog, "spedCmp")->isEnabled());
    // Default only fills the controls. The file keeps its old priority until OK is clicked.
    QCOMPARE(Settings().ReadInteger(settings::Section, settings::Priority, -1), 3);
    Click(&dialog, "btnOk");
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const TIniFile stored = Settings();
    struct TKey {
      const char *Key;
      int Value;
    };
    // OK writes every key, including those that are 0. Reading with -1 as the fallback tells a
    // stored 0 from a key that is not there.
    for (const TKey &key : {TKey{settings::SnapBmp, 1}, TKey{settings::SnapJpg, 0}, TKey{settings::SnapFullSize, 1},
                            TKey{settings::SnapSmallSize, 0}, TKey{settings::JpgCmp, 20}, TKey{settings::Priority, 1}})
      QVERIFY2(stored.ReadInteger(settings::Section, key.Key, -1) == key.Value, key.Key);
    // The folder snapshots go to without a stored one.
    QCOMPARE(stored.ReadString(settings::Section, settings::SnapOutPutDir, ""), DefaultSnapshotFolder());
  }

  void PreferenceOpenShowsTheStoredFolderOrSaysItIsMissing() {
    QFile::remove(QString::fromStdString(GlobalObject().SettingsFile()));
    QTemporaryDir snaps;
    Settings().WriteString(settings::Section, settings::SnapOutPutDir, snaps.path().toStdString());
    TFixedTheme themes;
    TfrmPreference dialog(nullptr, &themes);
    dialog.show();
    test::TUiRecorder recorder;
    Click(&dialog, "btnOpen");
    QCOMPARE(recorder.OpenedUrls.size(), size_t(1));
    QCOMPARE(recorder.OpenedUrls[0], QUrl::fromLocalFile(snaps.path()));
    // The path is changed in the file only, while the dialog's text field still names the existing
    // folder. The message that follows shows that the button goes by the stored folder at the time
    // of the click.
    Settings().WriteString(settings::Section, settings::SnapOutPutDir, snaps.path().toStdString() + "/gone");
    Click(&dialog, "btnOpen");
    // The count stays at 1: a missing folder leads to the message and is not opened as well.
    QCOMPARE(recorder.OpenedUrls.size(), size_t(1));
    QCOMPARE(recorder.Messages.size(), size_t(1));
  }

  void ProfileSettingsOkStoresTheChoiceAndCancelStoresNothing() {
    const QString settingsFile = QString::fromStdString(GlobalObject().SettingsFile());
    QFile::remove(settingsFile);
    int dropDownCount = 0;
    const QStringList titles = ProfileTitles(dropDownCount);
    TFixedTheme themes;
    TfrmSettings dialog(nullptr, &themes);
    dialog.SetProfiles(titles, dropDownCount, 0);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("设置"));
    QCOMPARE(dialog.size(), QSize(463, 353));
    auto *profiles = Child<QComboBox>(&dialog, "cbOutputFormat");
    QCOMPARE(profiles->count(), ProfileCount);
    QCOMPARE(profiles->currentIndex(), 0);
    QCOMPARE(Child<QComboBox>(&dialog, "cmbVideoEncoder")->currentText(), QString("MPEG-4"));
    QCOMPARE(Child<QComboBox>(&dialog, "cmbVolume")->currentText(), QString("100%"));
    // Choosing another profile reloads the boxes with that profile's entries, which the changed
    // encoder shows. Nothing is written for it before OK.
    profiles->setCurrentIndex(1);
    QCOMPARE(Child<QComboBox>(&dialog, "cmbVideoEncoder")->currentText(), QString("H264"));
    Click(&dialog, "btnCancel");
    QVERIFY2(!QFile::exists(settingsFile), "Cancel stores nothing");
    // SavedProfile is -1 until OK has stored a choice, so a caller can tell a cancelled dialog
    // from a choice of profile 0.
    QCOMPARE(dialog.SavedProfile(), -1);

    dialog.show();
    // After Cancel the next show returns to the profile given to SetProfiles and not to the one
    // browsed last.
    QCOMPARE(profiles->currentIndex(), 0);
    profiles->setCurrentIndex(1);
    Child<QComboBox>(&dialog, "cmbVideoSize")->setCurrentIndex(2);
    Child<QComboBox>(&dialog, "cmbVolume")->setCurrentIndex(7);
    Click(&dialog, "btnOk");
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.SavedProfile(), 1);
    const TIniFile stored = Settings();
    QCOMPARE(stored.ReadInteger(settings::Section, settings::OutPutFormat, -1), 1);
    struct TKey {
      const char *Key;
      const char *Value;
    };
    // Each box is stored twice: its row under a key that starts with "i" and the value of that row
    // under one that starts with "para". Row 2 of the sizes, for instance, is stored with 640x480.
    // Boxes the user did not touch are stored too, as the encoder's row 0 shows.
    for (const TKey &key : {TKey{"iVideoSize", "2"}, TKey{"paraVideoSize", "640x480"}, TKey{"iVideoEncoder", "0"},
                            TKey{"paraVideoEncoder", "libx264"}, TKey{"iVolume", "7"}, TKey{"paraVolume", "512"},
                            TKey{"paraAudioEncoder", "libfaac"}})
      QCOMPARE(stored.ReadString("formatInfo1", key.Key, "<missing>"), std::string(key.Value));
    QCOMPARE(stored.ReadString("formatInfo1", "Description", ""), titles[1].toStdString());

    // The saved choice comes back; Default shows the profile's own entries again.
    dialog.SetProfiles(titles, dropDownCount, 1);
    dialog.show();
    QCOMPARE(Child<QComboBox>(&dialog, "cmbVideoSize")->currentIndex(), 2);
    // Default puts the boxes back to the profile's own rows, 0 for the size and 3 for the volume,
    // although 2 and 7 are stored. The Cancel that follows leaves the stored choice in the file.
    Click(&dialog, "btnDefault");
    QCOMPARE(Child<QComboBox>(&dialog, "cmbVideoSize")->currentIndex(), 0);
    QCOMPARE(Child<QComboBox>(&dialog, "cmbVolume")->currentIndex(), 3);
    Click(&dialog, "btnCancel");
  }

  // Today's constant-quality profiles show their rate box as a quality on the encoder's scale, with
  // the scale explained in plain words; the device profiles keep their bit rates.
  void ProfileSettingsShowAQualityForTheQualityProfiles() {
    QFile::remove(QString::fromStdString(GlobalObject().SettingsFile()));
    int dropDownCount = 0;
    const QStringList titles = ProfileTitles(dropDownCount);
    TFixedTheme themes;
    TfrmSettings dialog(nullptr, &themes);
    // Row 42 is one of the constant-quality profiles. The rows used in this test are fixed places
    // in the catalogue, so inserting a profile before them would shift them.
    dialog.SetProfiles(titles, dropDownCount, 42);
    dialog.show();
    QCOMPARE(Child<QLabel>(&dialog, "lblVideoBitRate")->text(), QString("质量:"));
    QVERIFY(dialog.QualityHint()->isVisible());
    QVERIFY2(
        dialog.QualityHint()->text().contains("0 = 画面更好") && dialog.QualityHint()->text().contains("51 = 文件更小"),
        qPrintable(dialog.QualityHint()->text()));
    QCOMPARE(Child<QComboBox>(&dialog, "cmbVideoBitRate")->currentText(), QString("22"));
    QCOMPARE(Child<QComboBox>(&dialog, "cmbVideoSize")->itemText(0), QString("as source"));
    QCOMPARE(Child<QComboBox>(&dialog, "cmbVideoEncoder")->currentText(), QString("x264"));
    // With this variable set, a picture of the dialog is saved in the folder it names. No check
    // depends on it.
    if (const QByteArray shots = qgetenv("MARVO_DIALOG_SHOTS"); !shots.isEmpty())
      dialog.grab().save(QString::fromLocal8Bit(shots) + "/settings-quality.png");

    // The MP3 profile's quality is LAME's V scale, in the audio box.
    Child<QComboBox>(&dialog, "cbOutputFormat")->setCurrentIndex(52);
    QCOMPARE(Child<QLabel>(&dialog, "lblAudioBitRate")->text(), QString("质量:"));
    QCOMPARE(Child<QLabel>(&dialog, "lblVideoBitRate")->text(), QString("比特率:"));
    QVERIFY(dialog.QualityHint()->text().contains("9 = 文件更小"));

    // Back to a profile with bit rates: both labels must return to their first text and the hint
    // must disappear, so the change has to work in both directions.
    Child<QComboBox>(&dialog, "cbOutputFormat")->setCurrentIndex(0);
    QCOMPARE(Child<QLabel>(&dialog, "lblVideoBitRate")->text(), QString("比特率:"));
    QCOMPARE(Child<QLabel>(&dialog, "lblAudioBitRate")->text(), QString("比特率:"));
    QVERIFY(!dialog.QualityHint()->isVisible());

    // In English too.
    QTranslator english;
    QVERIFY(english.load(QString::fromStdString(ExecutableFolder()) + "translations/marvovideoconverter_en.qm"));
    // Installed while the dialog is open. The labels and the hint are written again when a profile
    // is chosen, so the next selection shows them in English without a new dialog.
    QCoreApplication::installTranslator(&english);
    Child<QComboBox>(&dialog, "cbOutputFormat")->setCurrentIndex(47);
    QCOMPARE(Child<QLabel>(&dialog, "lblVideoBitRate")->text(), QString("Quality:"));
    // This profile's scale ends at 63 and not at the 51 of the first one, so the hint must take
    // its range from the encoder.
    QCOMPARE(dialog.QualityHint()->text(), QString("Quality: 0 = better picture (larger file), 63 = smaller file "
                                                   "(poorer picture)"));
    Child<QComboBox>(&dialog, "cbOutputFormat")->setCurrentIndex(0);
    QCOMPARE(Child<QLabel>(&dialog, "lblVideoBitRate")->text(), QString("Bit rate:"));
    QCoreApplication::removeTranslator(&english);

    Child<QComboBox>(&dialog, "cbOutputFormat")->setCurrentIndex(46);
    // Picks the sixth entry of the quality list, whose value is expected in the file as "28".
    Child<QComboBox>(&dialog, "cmbVideoBitRate")->setCurrentIndex(5);
    Click(&dialog, "btnOk");
    QCOMPARE(dialog.SavedProfile(), 46);
    QCOMPARE(Settings().ReadString("formatInfo46", "paraVideoBitRate", ""), std::string("28"));
    QCOMPARE(Settings().ReadString("formatInfo46", "paraVideoEncoder", ""), std::string("libx265"));
  }

  // Export writes the profile with the boxes' choice through the save seam; Import reads a file
  // through the open seam, adds it as the user's first own profile and shows it with that choice; a
  // damaged file is refused in a message box and adds nothing.
  void ProfileSettingsExportAndImportThroughTheFileSeams() {
    const std::string settingsFile = GlobalObject().SettingsFile();
    // The user's profiles live in a file of their own, found from the path of the settings file.
    // Both are removed, since a profile left from an earlier run would change the counts and the
    // new profile's row.
    const QString userProfiles = QString::fromStdString(UserProfileFile(settingsFile));
    QFile::remove(QString::fromStdString(settingsFile));
    QFile::remove(userProfiles);
    QTemporaryDir shared;
    const QString path = shared.filePath("divx.marvoprofile");
    int dropDownCount = 0;
    const QStringList titles = ProfileTitles(dropDownCount);
    TFixedTheme themes;
    TfrmSettings dialog(nullptr, &themes);
    dialog.SetProfiles(titles, dropDownCount, 18);
    dialog.show();
    Child<QComboBox>(&dialog, "cmbVideoSize")->setCurrentIndex(0);  // 320x240
    Child<QComboBox>(&dialog, "cmbChannel")->setCurrentIndex(0);    // mono
    QString suggested;
    // Answers in place of the save dialog: it notes the suggested name and returns the path to
    // write to.
    ui::SetSaveFileHook([&](QWidget *, const QStringList &, const QString &name) {
      suggested = name;
      return path;
    });
    Click(&dialog, "btnExport");
    // The hook refers to local variables of this test, so it is taken away as soon as the export
    // is done.
    ui::SetSaveFileHook({});
    // The suggested name is the title without its "(*.avi)" mask, with the space turned into an
    // underscore and the profile extension added.
    QCOMPARE(suggested, QString("DivX_Movie.marvoprofile"));
    const std::string text = test::FileText(path.toStdString());
    QVERIFY2(text.find("Title=DivX Movie (*.avi)\n") != std::string::npos, text.c_str());
    QVERIFY2(text.find("iVideoSize=0\n") != std::string::npos && text.find("iChannel=0\n") != std::string::npos,
             text.c_str());
    QVERIFY2(!QFile::exists(QString::fromStdString(settingsFile)), "Export stores no choice");

    test::TUiRecorder recorder;
    // "Colour=blue" is the fourth line, counting the section header as the first, and the message
    // must name that line. The keys before it are ones the reader accepts, so the refusal is due
    // to this key alone.
    std::ofstream(shared.filePath("odd.ini").toStdString()) << "[profile]\nVersion=1\nTitle=Odd\nColour=blue\n";
    recorder.FilesToPick = {{shared.filePath("odd.ini")}};
    auto *profiles = Child<QComboBox>(&dialog, "cbOutputFormat");
    Click(&dialog, "btnImport");
    QCOMPARE(recorder.Messages.size(), size_t(1));
    QVERIFY2(recorder.Messages[0].Text.contains("line 4: unknown key 'Colour'"), qPrintable(recorder.Messages[0].Text));
    QCOMPARE(profiles->count(), ProfileCount);
    QVERIFY(!dialog.ProfilesAdded());

    // The file exported above is read back in, so the two directions are tested against each
    // other.
    recorder.FilesToPick = {{path}};
    Click(&dialog, "btnImport");
    // Still the one message about the damaged file; the good import adds none.
    QCOMPARE(recorder.Messages.size(), size_t(1));
    QVERIFY(dialog.ProfilesAdded());
    QCOMPARE(profiles->count(), ProfileCount + 1);
    // Rows count from 0, so the first profile added after the built-in ones has the row
    // ProfileCount.
    QCOMPARE(profiles->currentIndex(), ProfileCount);
    // The built-in profile already has this title, so the imported one gets a number, placed
    // before the mask.
    QCOMPARE(profiles->currentText(), QString("DivX Movie (2) (*.avi)"));
    QCOMPARE(Child<QComboBox>(&dialog, "cmbVideoSize")->currentText(), QString("320x240"));
    QCOMPARE(Child<QComboBox>(&dialog, "cmbChannel")->currentText(), QString("mono 1 channel"));
    Click(&dialog, "btnOk");
    QCOMPARE(dialog.SavedProfile(), ProfileCount);
    QCOMPARE(Settings().ReadInteger(settings::Section, settings::OutPutFormat, -1), ProfileCount);
    // The section is named after the profile's row, so this literal assumes that ProfileCount is
    // 56 and has to be changed when the catalogue grows.
    QCOMPARE(Settings().ReadString("formatInfo56", "paraVideoSize", ""), std::string("320x240"));
    QCOMPARE(Settings().ReadString("formatInfo56", "paraChannel", ""), std::string("1"));
    // The built-in profile keeps its own default.
    QCOMPARE(Settings().ReadString("formatInfo18", "paraVideoSize", "<none>"), std::string("<none>"));
    // Removed so that later tests do not find an imported profile behind the built-in ones.
    QFile::remove(userProfiles);
  }

  void ProfileSettingsWithGarbageKeysShowTheProfileDefaults() {
    QFile::remove(QString::fromStdString(GlobalObject().SettingsFile()));
    // Neither this nor the next value is a number. Both must count as no choice at all, so the
    // profile's own volume and size are shown.
    Settings().WriteString("formatInfo0", "iVolume", "loud");
    Settings().WriteString("formatInfo0", "iVideoSize", "##");
    TFixedTheme themes;
    TfrmSettings dialog(nullptr, &themes);
    int dropDownCount = 0;
    const QStringList titles = ProfileTitles(dropDownCount);
    dialog.SetProfiles(titles, dropDownCount, 0);
    dialog.show();
    QCOMPARE(Child<QComboBox>(&dialog, "cmbVolume")->currentText(), QString("100%"));
    QCOMPARE(Child<QComboBox>(&dialog, "cmbVideoSize")->currentIndex(), 0);
    Click(&dialog, "btnCancel");
  }

  // The page of sound tracks keeps its choice with the profile's other choices, in the same OK.
  void ProfileSettingsTracksPageStoresTheSoundTrackChoice() {
    QFile::remove(QString::fromStdString(GlobalObject().SettingsFile()));
    int dropDownCount = 0;
    const QStringList titles = ProfileTitles(dropDownCount);
    TFixedTheme themes;
    TfrmSettings dialog(nullptr, &themes);
    dialog.SetProfiles(titles, dropDownCount, 42);
    dialog.show();
    QCOMPARE(dialog.size(), QSize(463, 353));
    auto *pages = Child<QTabWidget>(&dialog, "pcPages");
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->tabText(1), QString("音轨"));
    auto *languages = Child<QLineEdit>(&dialog, "edAudioLang");
    auto *track = Child<QSpinBox>(&dialog, "spnAudioTrack");
    auto *copy = Child<QCheckBox>(&dialog, "ckAudioCopy");
    auto *mixdown = Child<QComboBox>(&dialog, "cmbMixdown");
    QCOMPARE(languages->text(), QString());
    QCOMPARE(track->value(), 0);
    QVERIFY(!copy->isChecked());
    QCOMPARE(mixdown->currentIndex(), 0);

    pages->setCurrentIndex(1);
    // Typed with a space and in mixed case on purpose: OK is expected to store the tidied form
    // "eng,fr".
    languages->setText("eng, FR");
    copy->setChecked(true);
    mixdown->setCurrentIndex(3);
    Click(&dialog, "btnOk");
    QCOMPARE(dialog.SavedProfile(), 42);
    QCOMPARE(Settings().ReadString("formatInfo42", "paraAudioLang", ""), std::string("eng,fr"));
    QCOMPARE(Settings().ReadString("formatInfo42", "paraAudioCopy", ""), std::string("True"));
    QCOMPARE(Settings().ReadString("formatInfo42", "paraMixdown", ""), std::string("dpl2"));
    // Track 0 means that no track was picked and is stored as an empty text. The fallback
    // "<missing>" tells that from a key that was not written.
    QCOMPARE(Settings().ReadString("formatInfo42", "paraAudioTrack", "<missing>"), std::string());
    // A value from the other page, to show that one OK stores both pages.
    QCOMPARE(Settings().ReadString("formatInfo42", "paraVideoEncoder", ""), std::string("libx264"));

    // The saved choice comes back; another profile shows its own (none yet).
    dialog.show();
    QCOMPARE(languages->text(), QString("eng,fr"));
    QVERIFY(copy->isChecked());
    QCOMPARE(mixdown->currentIndex(), 3);
    // Going to another profile and back must load each one's own choice: empty for profile 0, and
    // for profile 42 the stored text.
    Child<QComboBox>(&dialog, "cbOutputFormat")->setCurrentIndex(0);
    QCOMPARE(languages->text(), QString());
    Child<QComboBox>(&dialog, "cbOutputFormat")->setCurrentIndex(42);
    QCOMPARE(languages->text(), QString("eng,fr"));

    // A language that is no code is refused with a message; nothing is written and the dialog stays.
    test::TUiRecorder recorder;
    languages->setText("english");
    // A valid change beside the bad language. If OK wrote the fields one after another without
    // checking them all first, this 2 would reach the file.
    track->setValue(2);
    Click(&dialog, "btnOk");
    QCOMPARE(recorder.Messages.size(), size_t(1));
    QVERIFY(dialog.isVisible());
    QCOMPARE(Settings().ReadString("formatInfo42", "paraAudioLang", ""), std::string("eng,fr"));
    QCOMPARE(Settings().ReadString("formatInfo42", "paraAudioTrack", "<missing>"), std::string());

    // Default leaves the tracks to the profile's own rule again.
    Click(&dialog, "btnDefault");
    QCOMPARE(languages->text(), QString());
    QCOMPARE(track->value(), 0);
    QVERIFY(!copy->isChecked());
    QCOMPARE(mixdown->currentIndex(), 0);
    Click(&dialog, "btnOk");
    // The first mixdown row is stored as an empty text, while the unchecked copy box is stored as
    // "False" and not as empty.
    QCOMPARE(Settings().ReadString("formatInfo42", "paraMixdown", "<missing>"), std::string());
    QCOMPARE(Settings().ReadString("formatInfo42", "paraAudioCopy", ""), std::string("False"));

    // In English too.
    QTranslator english;
    QVERIFY(english.load(QString::fromStdString(ExecutableFolder()) + "translations/marvovideoconverter_en.qm"));
    QCoreApplication::installTranslator(&english);
    // A new dialog is built for this, after the translator is installed, so that its tab and its
    // list are made in English.
    TfrmSettings translated(nullptr, &themes);
    QCOMPARE(Child<QTabWidget>(&translated, "pcPages")->tabText(1), QString("Tracks"));
    QCOMPARE(Child<QComboBox>(&translated, "cmbMixdown")->itemText(3), QString("Dolby Pro Logic II"));
    QCoreApplication::removeTranslator(&english);
  }

  void CropQuarterTopMarginOfASmallSourceIsStoredInSourcePixels() {
    TlvFilesRecord record;
    record.SourceFile = SilentClip();
    record.ZoomMode = "cent";
    TFixedTheme themes;
    TfrmCrop dialog(nullptr, &themes);
    dialog.SetRecord(record);
    dialog.show();
    QVERIFY(dialog.Loaded());
    QCOMPARE(dialog.windowTitle(), QString("剪辑"));
    QCOMPARE(dialog.size(), QSize(597, 426));
    const TRectI picture = dialog.Picture();
    // The smaller ratio limits a picture fitted in proportion: 253 / 144 is 1.76 and 370 / 176 is
    // 2.10, so here it is the height. Empty space remains at the sides, where the pixel (2, 2)
    // must have the background colour.
    QCOMPARE(picture, FitPicture(176, 144, 370, 253));
    QVERIFY2(picture.Height > 144, "the source is drawn larger than itself");
    QCOMPARE(dialog.Tracker()->geometry(), ToQRect(picture));
    QVERIFY(dialog.Tracker()->isVisible());
    const QPoint middle(picture.Left + picture.Width / 2, picture.Top + picture.Height / 2);
    QVERIFY2(dialog.Preview().pixelColor(middle) != SkyBlue(), "the frame is drawn");
    QCOMPARE(dialog.Preview().pixelColor(2, 2), SkyBlue());
    QVERIFY(!Child<QSlider>(&dialog, "trcPreview")->isHidden());
    QVERIFY(Child<QSlider>(&dialog, "trcPreview")->maximum() > 0);
    QCOMPARE(Child<QLabel>(&dialog, "lblSourceName")->text().left(44),
             QString::fromStdString(record.SourceFile).left(44));
    QVERIFY(Child<QLabel>(&dialog, "lblLength")->text().endsWith(" Second"));

    // The fields hold source pixels: a quarter of the 144 rows.
    auto *top = Child<QSpinBox>(&dialog, "spedUp");
    // The margin may not take the whole picture: what the rectangle's smallest size covers,
    // converted to source rows, has to remain. The braces hold the source's width and height, then
    // the drawn width and height.
    QCOMPARE(top->maximum(), 144 - MinimumKeptHeight({176, 144, picture.Width, picture.Height}));
    top->setValue(36);
    QCOMPARE(top->value(), 36);
    // Source rows become drawn rows by the ratio of the heights. In a picture drawn 252 high, 36
    // of 144 rows would be 36 * 252 / 144 = 63.
    const int shownTop = qRound(36.0 * picture.Height / 144);
    QCOMPARE(dialog.Tracker()->geometry().top(), picture.Top + shownTop);
    // A top margin moves the upper edge only, so the tracker becomes lower instead of being
    // shifted down.
    QCOMPARE(dialog.Tracker()->geometry().bottom(), ToQRect(picture).bottom());
    Click(&dialog, "btnOk");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.Record()->CropTop, 36);
    QCOMPARE(dialog.Record()->CropBottom + dialog.Record()->CropLeft + dialog.Record()->CropRight, 0);
    // The dialog changes only the margins; the rest of the record must come back as it was given.
    QCOMPARE(dialog.Record()->ZoomMode, std::string("cent"));

    // Again on the same row: the stored margin, the tracker at its place.
    dialog.show();
    // The margins are in the order top, bottom, left, right, so the 36 is the top one.
    QCOMPARE(dialog.ShownMargins(), (TMargins{36, 0, 0, 0}));
    QCOMPARE(dialog.Tracker()->geometry(),
             QRect(picture.Left, picture.Top + shownTop, picture.Width, picture.Height - shownTop));
    // Reset gives the rectangle the whole picture again, but the record follows only with the OK
    // after it.
    Click(&dialog, "btnReset");
    QCOMPARE(dialog.Tracker()->geometry(), ToQRect(picture));
    Click(&dialog, "btnOk");
    QCOMPARE(
        dialog.Record()->CropTop + dialog.Record()->CropBottom + dialog.Record()->CropLeft + dialog.Record()->CropRight,
        0);
  }

  // A phone's portrait clip: the preview shows it upright (the marker at the top right, where players
  // show it), and the margins are taken in the displayed picture's pixels.
  void CropOfAPortraitClipRefersToTheDisplayedPicture() {
    TlvFilesRecord record;
    record.SourceFile = test::PortraitClip(270);
    TFixedTheme themes;
    TfrmCrop dialog(nullptr, &themes);
    dialog.SetRecord(record);
    dialog.show();
    QVERIFY(dialog.Loaded());
    const TRectI picture = dialog.Picture();
    // The displayed size is 180 wide and 320 high. The height limits the fit, 253 / 320 = 0.79, so
    // this picture is drawn smaller than its source.
    QCOMPARE(picture, FitPicture(180, 320, 370, 253));
    // The corners are probed 4 pixels inside the picture, away from its blended edges. Only the
    // upper right one is bright; a picture that was not turned, or turned the wrong way, would
    // have its marker in another corner.
    QVERIFY(dialog.Preview().pixelColor(picture.Left + picture.Width - 4, picture.Top + 4).lightness() > 200);
    QVERIFY(dialog.Preview().pixelColor(picture.Left + 4, picture.Top + 4).lightness() < 160);
    QVERIFY(
        dialog.Preview().pixelColor(picture.Left + picture.Width - 4, picture.Top + picture.Height - 4).lightness() <
        160);

    // The fields hold pixels of the upright picture, 180 wide: each goes across it, less the other
    // side's margin and what the rectangle's minimum size covers.
    const TCropScale scale{180, 320, picture.Width, picture.Height};
    auto *left = Child<QSpinBox>(&dialog, "spedLeft");
    auto *right = Child<QSpinBox>(&dialog, "spedRight");
    QCOMPARE(left->maximum(), 180 - MinimumKeptWidth(scale));
    // Holds because this picture is drawn reduced: a field limited by the preview's width could
    // not reach the larger source margins.
    QVERIFY2(left->maximum() > picture.Width, "the fields are not in preview pixels");
    QCOMPARE(Child<QSpinBox>(&dialog, "spedDown")->maximum(), 320 - MinimumKeptHeight(scale));
    left->setValue(150);
    QCOMPARE(left->value(), 150);
    // Opposite margins share the width. With 150 taken on the left, 180 - 150 = 30 remain, less
    // what the smallest rectangle covers.
    QCOMPARE(right->maximum(), 180 - 150 - MinimumKeptWidth(scale));
    QCOMPARE(dialog.Tracker()->geometry().left(), picture.Left + qRound(150.0 * picture.Width / 180));
    // The left margin has to go first: with 150 on the left, the right field would accept fewer
    // than 30 and the 90 could not be set.
    left->setValue(0);
    right->setValue(90);
    QCOMPARE(right->value(), 90);
    QCOMPARE(dialog.Tracker()->geometry().width(), picture.Width - qRound(90.0 * picture.Width / 180));
    Click(&dialog, "btnOk");
    const TlvFilesRecord &cropped = *dialog.Record();
    QCOMPARE(cropped.CropRight, 90);
    QCOMPARE(cropped.CropTop + cropped.CropBottom + cropped.CropLeft, 0);
  }

  void CropOddMarginsComeBackEvenAndCancelKeepsTheRecord() {
    TlvFilesRecord record;
    record.SourceFile = SilentClip();
    // Odd on all four sides, so that the rounding to even numbers is seen for each margin.
    record.CropTop = record.CropBottom = record.CropLeft = record.CropRight = 11;
    TFixedTheme themes;
    TfrmCrop dialog(nullptr, &themes);
    dialog.SetRecord(record);
    dialog.show();
    Child<QSpinBox>(&dialog, "spedUp")->stepUp();
    // A step in a field starts a timer for the preview. If it went on after Cancel, it would fire
    // for a dialog that is closed.
    QVERIFY(dialog.findChild<QTimer *>()->isActive());
    Click(&dialog, "btnCancel");
    QVERIFY2(!dialog.findChild<QTimer *>()->isActive(), "the stepping preview stops with the dialog");
    QCOMPARE(dialog.Record()->CropTop, 11);
    dialog.show();
    // Confirmed without any edit, and still each 11 is stored as 10: OK rounds down to even
    // numbers. Cancel before it left the 11 alone.
    Click(&dialog, "btnOk");
    QCOMPARE(dialog.Record()->CropTop, 10);
    QCOMPARE(dialog.Record()->CropBottom, 10);
    QCOMPARE(dialog.Record()->CropLeft, 10);
    QCOMPARE(dialog.Record()->CropRight, 10);
  }

  // "Auto" finds the bars of a letterboxed film by a job of its own: the button shows that it is at
  // work, the fields and the rectangle get the crop in source pixels, and OK stores it. A film
  // without bars empties the fields and says so; a dialog closed during a search hears no more of it.
  void CropAutoFillsTheFieldsWithTheBarsFound() {
    TlvFilesRecord letterboxed;
    letterboxed.SourceFile = test::BarredClip(640, 360, 640, 268);
    TFixedTheme themes;
    TfrmCrop dialog(nullptr, &themes);
    dialog.SetRecord(letterboxed);
    dialog.show();
    QVERIFY(dialog.Loaded());
    auto *button = Child<QPushButton>(&dialog, "btnAuto");
    QVERIFY(button->isEnabled());
    // The button's normal text, kept to see that it comes back after the search.
    const QString idle = button->text();
    Click(&dialog, "btnAuto");
    QVERIFY2(!button->isEnabled() && button->text() != idle, "the button shows the search at work");
    // The clip is 360 high with a picture of 268, so each bar is (360 - 268) / 2 = 46 rows. The
    // width is filled, so there are no bars at the sides.
    const TMargins bars{.Top = 46, .Bottom = 46, .Left = 0, .Right = 0};
    QTRY_VERIFY_WITH_TIMEOUT(dialog.ShownMargins() == bars, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 60000);
    QCOMPARE(button->text(), idle);
    const TRectI picture = dialog.Picture();
    // The margins found are in source pixels, while the tracker lies on the drawn picture, so they
    // are converted before its place is compared.
    const TMargins shown = PreviewMargins(bars, 640, 360, picture.Width, picture.Height);
    QCOMPARE(dialog.Tracker()->geometry(),
             QRect(picture.Left, picture.Top + shown.Top, picture.Width, picture.Height - shown.Top - shown.Bottom));
    Click(&dialog, "btnOk");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.Record()->CropTop, 46);
    QCOMPARE(dialog.Record()->CropBottom, 46);
    QCOMPARE(dialog.Record()->CropLeft + dialog.Record()->CropRight, 0);

    test::TUiRecorder recorder;
    TlvFilesRecord plain;
    plain.SourceFile = test::BarredClip(640, 360, 640, 360);
    // A margin to begin with; without it, the fields emptied by the search would look the same as
    // fields it had not touched.
    plain.CropTop = 20;
    dialog.SetRecord(plain);
    dialog.show();
    QCOMPARE(dialog.ShownMargins().Top, 20);
    Click(&dialog, "btnAuto");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Messages.size(), size_t(1), 60000);
    QCOMPARE(recorder.Messages[0].Icon, QMessageBox::Information);
    QVERIFY(dialog.ShownMargins() == TMargins{});
    Click(&dialog, "btnOk");
    QCOMPARE(dialog.Record()->CropTop, 0);

    // The third part: a search that would find bars is started and the dialog cancelled at once.
    // Neither a message nor a margin may come from it.
    dialog.SetRecord(letterboxed);
    dialog.show();
    Click(&dialog, "btnAuto");
    Click(&dialog, "btnCancel");
    // Long enough for a search that went on to tell its result (it takes well under a second).
    QTest::qWait(1500);
    QCOMPARE(recorder.Messages.size(), size_t(1));
    QCOMPARE(dialog.Record()->CropTop, 0);
    dialog.show();
    // The cancelled search must not leave the button disabled or with its working text for the
    // next show.
    QCOMPARE(Child<QPushButton>(&dialog, "btnAuto")->text(), idle);
    QVERIFY(Child<QPushButton>(&dialog, "btnAuto")->isEnabled());
    dialog.reject();
  }

  void CropTrackerFollowsTheMouseAndStaysOnThePicture() {
    TlvFilesRecord record;
    record.SourceFile = H264AacClip();
    TFixedTheme themes;
    TfrmCrop dialog(nullptr, &themes);
    dialog.SetRecord(record);
    dialog.show();
    TRectTracker *tracker = dialog.Tracker();
    const QRect picture = ToQRect(dialog.Picture());
    QSignalSpy changed(tracker, &TRectTracker::Changed);

    // Moves without a button held only choose the cursor: a diagonal one at the corner, and the
    // one for moving inside the rectangle.
    SendMouse(tracker, QEvent::MouseMove, QPoint(1, 1), Qt::NoButton, Qt::NoButton);
    QCOMPARE(tracker->cursor().shape(), Qt::SizeFDiagCursor);
    SendMouse(tracker, QEvent::MouseMove, QPoint(tracker->width() / 2 + 20, tracker->height() / 2 + 20), Qt::NoButton,
              Qt::NoButton);
    QCOMPARE(tracker->cursor().shape(), Qt::SizeAllCursor);

    // The bottom-right handle pulled in: the right and bottom margins follow.
    DragTrackerBy(tracker, QPoint(tracker->width() - 2, tracker->height() - 2), QPoint(-60, -40));
    // One drag sends eight moves and a release, yet Changed is expected once, so it reports a
    // finished change and not each step.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(tracker->geometry().topLeft(), picture.topLeft());
    // The fields show the margins in the source's 320x240 pixels.
    const auto inSource = [&](const TMargins &preview) {
      return SourceMargins(preview, 320, 240, picture.width(), picture.height());
    };
    // The order is top, bottom, left, right: pulling the lower right corner by (-60, -40) leaves
    // 40 at the bottom and 60 on the right, converted to source pixels.
    QCOMPARE(dialog.ShownMargins(), inSource({0, 40, 0, 60}));

    // Moved far beyond the corner: it stays on the picture with its size.
    const QSize size = tracker->size();
    // Only 60 pixels are free to the right and 40 below, so the drag of (500, 400) stops there.
    // The free space changes sides: 40 at the top and 60 on the left.
    DragTrackerBy(tracker, QPoint(size.width() / 2 + 10, size.height() / 2 + 10), QPoint(500, 400));
    QCOMPARE(tracker->size(), size);
    QCOMPARE(tracker->geometry().bottomRight(), picture.bottomRight());
    QCOMPARE(dialog.ShownMargins(), inSource({40, 0, 60, 0}));

    // The top handle pushed through the bottom: it stops at the minimum height without flipping.
    const int bottom = tracker->geometry().bottom();
    // The tracker's height must stop at TrackerMinimum with the lower edge in place. A pull that
    // shifted the whole rectangle, or turned it over, would move that edge.
    DragTrackerBy(tracker, QPoint(tracker->width() / 2, 1), QPoint(0, 1000));
    QCOMPARE(tracker->height(), TrackerMinimum);
    QCOMPARE(tracker->geometry().bottom(), bottom);
    // A second pull from the smallest size must change nothing, neither the height nor the lower
    // edge.
    DragTrackerBy(tracker, QPoint(tracker->width() / 2, 1), QPoint(0, 30));
    QCOMPARE(tracker->height(), TrackerMinimum);
    QCOMPARE(tracker->geometry().bottom(), bottom);
    const TMargins margins = dialog.ShownMargins();
    // All of the source but what the minimum height covers (to the rounding of the two margins).
    const int mostCropped = 240 - MinimumKeptHeight({320, 240, picture.width(), picture.height()});
    // The two margins are rounded to source pixels separately, so their sum may fall short of the
    // limit by up to 2, but must not exceed it.
    QVERIFY(margins.Top + margins.Bottom <= mostCropped && margins.Top + margins.Bottom >= mostCropped - 2);

    Click(&dialog, "btnOk");
    // The drags end on margins of any value, and OK still has to store even ones.
    QVERIFY(dialog.Record()->CropTop > 0 && dialog.Record()->CropTop % 2 == 0);
    QVERIFY(dialog.Record()->CropTop + dialog.Record()->CropBottom < 240);
    QCOMPARE(dialog.Record()->CropLeft % 2, 0);
  }

  void CropOfAStillPictureAnAudioFileAndAFileThatCannotBeOpened() {
    TFixedTheme themes;
    TfrmCrop dialog(nullptr, &themes);
    TlvFilesRecord still;
    still.SourceFile = StillPicture();
    dialog.SetRecord(still);
    dialog.show();
    QVERIFY(dialog.Loaded());
    QVERIFY2(Child<QSlider>(&dialog, "trcPreview")->isHidden(), "a still picture has no track bar");
    const TRectI picture = dialog.Picture();
    QVERIFY(dialog.Preview().pixelColor(picture.Left + picture.Width / 2, picture.Top + picture.Height / 2) !=
            SkyBlue());
    dialog.reject();

    TlvFilesRecord audio;
    audio.SourceFile = Mp3Clip();
    // A margin that has no meaning for a file without a picture. The file counts as loaded and OK
    // stays usable, but it clears the margin to 0.
    audio.CropTop = 8;
    dialog.SetRecord(audio);
    dialog.show();
    QVERIFY(dialog.Loaded());
    QVERIFY(!dialog.Tracker()->isVisible());
    QVERIFY(!Child<QSpinBox>(&dialog, "spedUp")->isEnabled());
    Click(&dialog, "btnOk");
    QCOMPARE(dialog.Record()->CropTop, 0);

    test::TTempDir temp;
    // One file that exists but cannot be read, and one that does not exist. Both must end in the
    // same state: one message that names the file, no picture, and OK disabled.
    for (const std::string &file : {DamagedFile(temp), temp.File("gone.mp4")}) {
      test::TUiRecorder recorder;
      TlvFilesRecord broken;
      broken.SourceFile = file;
      broken.CropTop = 8;
      broken.ZoomMode = "full";
      dialog.SetRecord(broken);
      dialog.show();
      QTRY_COMPARE_WITH_TIMEOUT(recorder.Messages.size(), size_t(1), 60000);
      QVERIFY(recorder.Messages[0].Text.contains(QString::fromStdString(file)));
      QVERIFY(!dialog.Loaded());
      QCOMPARE(dialog.Picture(), TRectI{});
      QVERIFY(!Child<QPushButton>(&dialog, "btnOk")->isEnabled());
      QVERIFY(dialog.Preview().isNull());
      Click(&dialog, "btnCancel");
      // Unlike the sound file, a file that cannot be opened keeps its margins and zoom mode,
      // because nothing is known about its picture.
      QCOMPARE(dialog.Record()->CropTop, 8);
      QCOMPARE(dialog.Record()->ZoomMode, std::string("full"));
    }

    // Without a record there is nothing to load and nothing to store, so OK stays disabled and no
    // file is opened.
    dialog.SetRecord(std::nullopt);
    dialog.show();
    QVERIFY(!dialog.Loaded());
    QVERIFY(!Child<QPushButton>(&dialog, "btnOk")->isEnabled());
    dialog.reject();
  }

  void WaterMarkKeepsWhatWasTypedAndOnlyCancelCloses() {
    TFixedTheme themes;
    TfrmWaterMark dialog(nullptr, &themes);
    dialog.SetSourceFile("/videos/a.mkv");
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("水印"));
    // The designed 456 x 409, grown to what its fields need: nothing squeezed.
    QCOMPARE(dialog.width(), 456);
    QVERIFY(dialog.height() >= 409);
    QVERIFY(dialog.height() >= dialog.minimumSizeHint().height());
    QVERIFY(Child<QLineEdit>(&dialog, "edtPosX")->height() >=
            Child<QLineEdit>(&dialog, "edtPosX")->sizeHint().height());
    QCOMPARE(Child<QLabel>(&dialog, "lblSourceName")->text(), QString("/videos/a.mkv"));
    QCOMPARE(Child<QLineEdit>(&dialog, "edtPosX")->text(), QString("10"));
    QTest::keyClicks(Child<QLineEdit>(&dialog, "edtAddText"), "hello");
    // The position field takes no letters, so the "x" is dropped and the 10 remains.
    QTest::keyClicks(Child<QLineEdit>(&dialog, "edtPosY"), "x");
    QCOMPARE(Child<QLineEdit>(&dialog, "edtPosY")->text(), QString("10"));
    Click(&dialog, "btnOk");
    QVERIFY2(dialog.isVisible(), "OK does not close");
    Click(&dialog, "btnCancel");
    QVERIFY(!dialog.isVisible());
    // The path has 8 + 60 + 4 = 72 characters, too long for the label. It is expected as its first
    // 50 characters, then "...", the extension without its dot and two spaces.
    const std::string longName = "/videos/" + std::string(60, 'n') + ".mp4";
    dialog.SetSourceFile(longName);
    dialog.show();
    // The text survives Cancel, a new source file and another show, so it belongs to the dialog
    // and not to the file.
    QCOMPARE(Child<QLineEdit>(&dialog, "edtAddText")->text(), QString("hello"));
    QCOMPARE(Child<QLabel>(&dialog, "lblSourceName")->text(),
             QString::fromStdString(longName.substr(0, 50) + "...mp4  "));
    dialog.close();
  }
};

// The scratch home is chosen before the application object is made, so that no path is worked out
// from the real one. The tests delete and rewrite the settings file, and in the real home that
// would be the user's own. The return value is 0 when all tests pass.
int main(int argc, char **argv) {
  test::UseScratchHome();
  QApplication application(argc, argv);
  DialogsTest tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "DialogsTest.moc"
