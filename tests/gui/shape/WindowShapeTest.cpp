// The main window on screens of any size: it grows from its designed size and never below it, the
// list and the preview take the room, and the place, size, splitter and column widths the user left
// come back at the next start (unless the screens can no longer show them).

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <array>
#include <cstdlib>
#include <memory>

#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/SettingsKeys.h"
#include "app/SourceList.h"
#include "gui/FileListView.h"
#include "gui/MarvoApplication.h"
#include "gui/PreviewPane.h"
#include "gui/QtDispatcher.h"
#include "gui/SourceListModel.h"
#include "gui/TfrmMain.h"
#include "gui/Translations.h"
#include "gui/dialogs/TfrmCrop.h"
#include "gui/dialogs/TfrmTrim.h"
#include "gui/widgets/PlayerPanel.h"
#include "gui/widgets/RectTracker.h"
#include "support/TestSupport.h"
#include "support/qt/MainWindowTest.h"
#include "support/qt/QtTestSupport.h"

using namespace marvo;

namespace {

const QSize Designed(760, 519);

QString Clip() {
  return QString::fromStdString(
      test::Fixture("shape_h264_aac.mkv",
                    "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                    "-c:v libx264 -preset medium -c:a aac -ac 2"));
}

TIniFile Settings() {
  return TIniFile(GlobalObject().SettingsFile());
}

// A widget's rectangle in the window's coordinates.
QRect InWindow(const QWidget *widget) {
  return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

}  // namespace

class WindowShapeTest : public test::TMainWindowTest {
  Q_OBJECT

 private:
  // Closes as the user does (the shape is written then) and opens the window of the next start.
  TfrmMain &Reopen() {
    FWindow->close();
    FWindow.reset();
    return OpenWindow();
  }

  void AddClip() {
    QSignalSpy added(FWindow.get(), &TfrmMain::SourcesAdded);
    FWindow->AddSources({Clip()}, false);
    QVERIFY(added.count() == 1 || added.wait(60000));
    QCOMPARE(FWindow->Model().rowCount(), 1);
  }

  QRect Centred() const {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    return QRect(screen.x() + (screen.width() - Designed.width()) / 2,
                 screen.y() + (screen.height() - Designed.height()) / 2, Designed.width(), Designed.height());
  }

 private slots:
  void initTestCase() {
    FDispatcher = new TQtDispatcher;
    QVERIFY(!Clip().isEmpty());
  }

  void init() {
    QFile::remove(QString::fromStdString(GlobalObject().SettingsFile()));
    FRecorder = std::make_unique<test::TUiRecorder>();
  }

  void cleanup() {
    FWindow.reset();
    FRecorder.reset();
  }

  void cleanupTestCase() { delete FDispatcher; }

  void TheListAndThePictureTakeTheRoomAndNothingOverlaps() {
    TfrmMain &window = OpenWindow();
    AddClip();
    QCOMPARE(window.size(), Designed);
    QCOMPARE(window.minimumSize(), Designed);
    QWidget *list = window.FileList();
    QWidget *panel = window.Preview()->Panel();
    QWidget *output = Find<QGroupBox>("suiGroupBox2");
    QWidget *start = Find<QPushButton>("btnStartBelow");
    const QRect listBefore = InWindow(list), panelBefore = InWindow(panel);
    QVERIFY(panelBefore.width() >= 224 && panelBefore.height() >= 168);

    for (const QSize size : {QSize(1280, 800), QSize(1920, 1050), QSize(300, 200)}) {
      window.resize(size);
      QApplication::processEvents();
      const QSize expected = size.expandedTo(Designed);
      QCOMPARE(window.size(), expected);
      const QRect listNow = InWindow(list), panelNow = InWindow(panel), outputNow = InWindow(output),
                  startNow = InWindow(start), pane = InWindow(window.Preview());
      if (expected != Designed) {
        QVERIFY2(listNow.width() > listBefore.width() && listNow.height() > listBefore.height(), "the list grew");
        QVERIFY2(panelNow.width() > panelBefore.width() && panelNow.height() > panelBefore.height(),
                 "the picture grew");
        // The list takes the larger part of the new width.
        QVERIFY(listNow.width() - listBefore.width() > panelNow.width() - panelBefore.width());
      }
      for (const QRect &a : {listNow, pane, outputNow, startNow})
        for (const QRect &b : {listNow, pane, outputNow, startNow})
          if (a != b) QVERIFY2(!a.intersects(b), "controls do not overlap");
      QVERIFY2(window.rect().contains(outputNow) && window.rect().contains(startNow), "nothing is cut off");
      // The output group stays at the bottom, under the list.
      QVERIFY(outputNow.top() > listNow.bottom());
      QVERIFY(window.height() - outputNow.bottom() < 40);
    }
    // The picture keeps its shape in the grown panel: the player fits it there.
    window.showMaximized();
    QApplication::processEvents();
    QVERIFY(window.isMaximized());
    QVERIFY(InWindow(list).width() > listBefore.width());
  }

  void TheShapeComesBackAtTheNextStart() {
    TfrmMain &window = OpenWindow();
    AddClip();
    window.setGeometry(12, 24, 790, 560);
    QApplication::processEvents();
    QHeaderView *header = window.FileList()->header();
    header->resizeSection(0, 333);
    header->resizeSection(3, 150);
    auto *splitter = Find<QSplitter>("splList");
    const int listWidth = splitter->sizes().first() - 40;
    const int previewIndex = splitter->indexOf(window.Preview());
    QList<int> sizes = splitter->sizes();
    sizes[previewIndex] += sizes[0] - listWidth;
    sizes[0] = listWidth;
    splitter->setSizes(sizes);
    QApplication::processEvents();
    const QRect geometry = window.geometry();
    const QList<int> splitterSizes = splitter->sizes();

    TfrmMain &again = Reopen();
    QCOMPARE(again.geometry(), geometry);
    QVERIFY(!again.isMaximized());
    QCOMPARE(Find<QSplitter>("splList")->sizes(), splitterSizes);
    // The columns come with the first row, at the widths they were left at.
    AddClip();
    QCOMPARE(again.FileList()->columnWidth(0), 333);
    QCOMPARE(again.FileList()->columnWidth(1), 70);
    QCOMPARE(again.FileList()->columnWidth(3), 150);
    // Emptying and filling the list again keeps them too.
    again.ClearList();
    AddClip();
    QCOMPARE(again.FileList()->columnWidth(0), 333);

    // A maximised window opens maximised, and its normal place is kept for later.
    again.showMaximized();
    QApplication::processEvents();
    TfrmMain &maximised = Reopen();
    QVERIFY(maximised.isMaximized());
    QCOMPARE(Settings().ReadString(settings::Section, settings::MainWindow, ""), std::string("12,24,790,560"));
  }

  void TheFolderColumnIsShownFromTheHeaderMenuAndKept() {
    TfrmMain &window = OpenWindow();
    AddClip();
    QHeaderView *header = window.FileList()->header();
    QVERIFY(header->isSectionHidden(TSourceList::colFolder));
    const auto item = [&window](const QString &caption) -> QAction * {
      emit window.HeaderMenu()->aboutToShow();
      for (QAction *action : window.HeaderMenu()->actions())
        if (action->text() == caption) return action;
      return nullptr;
    };
    // Each opening of the menu makes its items anew.
    QVERIFY2(!item("来源"), "the source column, with the check box, is always there");
    QAction *folder = item("文件夹");
    QVERIFY(folder && folder->isCheckable() && !folder->isChecked());
    folder->trigger();
    QVERIFY(!header->isSectionHidden(TSourceList::colFolder));
    QCOMPARE(header->sectionSize(TSourceList::colFolder), TSourceList::ShownColumnWidth(TSourceList::colFolder));
    QCOMPARE(window.Model().index(0, TSourceList::colFolder).data().toString(), QFileInfo(Clip()).absolutePath());
    item("进度")->trigger();
    QVERIFY(header->isSectionHidden(TSourceList::colProgress));

    TfrmMain &again = Reopen();
    AddClip();
    header = again.FileList()->header();
    QVERIFY(!header->isSectionHidden(TSourceList::colFolder));
    QCOMPARE(header->sectionSize(TSourceList::colFolder), TSourceList::ShownColumnWidth(TSourceList::colFolder));
    QVERIFY(header->isSectionHidden(TSourceList::colProgress));
    QCOMPARE(again.FileList()->columnWidth(TSourceList::colSource), 140);
  }

  // The crop keeps naming the same source pixels however the picture is drawn, and each dialog
  // opens at the size it was closed at.
  void TheCropAndTrimPicturesGrowWithTheirDialogsAndKeepTheirSize() {
    TfrmMain &window = OpenWindow();
    AddClip();
    TlvFilesRecord record = window.Model().List().Row(0).Record;
    record.CropTop = record.CropBottom = 40;
    record.CropLeft = 64;
    record.CropRight = 32;
    QSize closedAt;
    {
      TfrmCrop crop(&window, &window);
      crop.SetRecord(record);
      crop.open();
      QTRY_VERIFY_WITH_TIMEOUT(crop.Loaded(), 60000);
      const QSize designed = crop.size();
      QCOMPARE(crop.minimumSize(), designed);
      const TRectI before = crop.Picture();
      const QRect trackerBefore = crop.Tracker()->geometry();
      crop.resize(designed + QSize(400, 300));
      QApplication::processEvents();
      QVERIFY2(crop.Picture().Width > before.Width && crop.Picture().Height > before.Height, "the picture grew");
      QCOMPARE(crop.Preview().size(), test::FindChild<QLabel>(&crop, "imgPreview")->size());
      QVERIFY(crop.Tracker()->geometry().width() > trackerBefore.width());
      // A drag of the dialog's corner is many small resizes: the crop does not creep.
      for (int step = 0; step < 20; ++step) {
        crop.resize(designed + QSize(step * 7, step * 5));
        QApplication::processEvents();
      }
      closedAt = crop.size();
      test::FindChild<QPushButton>(&crop, "btnOk")->click();
      QVERIFY(crop.Record());
      QCOMPARE(crop.Record()->CropTop, 40);
      QCOMPARE(crop.Record()->CropBottom, 40);
      QCOMPARE(crop.Record()->CropLeft, 64);
      QCOMPARE(crop.Record()->CropRight, 32);
    }
    QCOMPARE(TfrmCrop(&window, &window).size(), closedAt);

    TfrmTrim trim(&window, &window, *FDispatcher);
    trim.SetRecord(record);
    trim.open();
    QTRY_VERIFY_WITH_TIMEOUT(!trim.Opening() && trim.PreviewPanel()->Frame(), 60000);
    TPlayerPanel *panel = trim.PreviewPanel();
    const QSize panelBefore = panel->size();
    trim.resize(trim.size() + QSize(150, 100));
    QApplication::processEvents();
    QVERIFY2(panel->width() > panelBefore.width() && panel->height() > panelBefore.height(), "the picture grew");
    // The player fits its pictures into the grown panel, keeping their shape (the clip is 4:3).
    QTRY_VERIFY_WITH_TIMEOUT(
        panel->Frame() && panel->Frame()->AreaWidth == panel->width() && panel->Frame()->AreaHeight == panel->height(),
        60000);
    const TDisplayPicture &picture = panel->Frame()->Picture;
    QVERIFY(std::abs(picture.Width() * 3 - picture.Height() * 4) <= 8);
    closedAt = trim.size();
    trim.reject();
    QCOMPARE(TfrmTrim(&window, &window, *FDispatcher).size(), closedAt);
  }

  // The preview's picture is 4:3 at the designed size and never taller than 4:3 of its width,
  // however the window grows: room the picture cannot use stays under the pane's controls.
  void ThePreviewKeepsThePicturesShape() {
    TfrmMain &window = OpenWindow();
    AddClip();
    QWidget *panel = window.Preview()->Panel();
    QCOMPARE(panel->size(), QSize(224, 168));
    for (const QSize size : {QSize(760, 1000), QSize(1280, 800), QSize(1920, 1050), QSize(1920, 560)}) {
      window.resize(size);
      QApplication::processEvents();
      QVERIFY2(
          panel->height() <= panel->width() * 3 / 4 + 1,
          qPrintable(
              QString("%1x%2 in %3x%4").arg(panel->width()).arg(panel->height()).arg(size.width()).arg(size.height())));
      QVERIFY(panel->width() >= 224 && panel->height() >= 168);
      // Nothing of the pane is pushed out of the window.
      const QRect pane = InWindow(window.Preview());
      for (const char *control : {"lblPTS", "imgbtnStop", "trcPreview"})
        QVERIFY2(pane.contains(InWindow(Find<QWidget>(control))), control);
    }
    window.resize(1920, 1050);
    QApplication::processEvents();
    QVERIFY2(panel->height() >= panel->width() * 3 / 4 - 1, "with room enough the picture is 4:3");
    window.showMaximized();
    QApplication::processEvents();
    QVERIFY(panel->height() <= panel->width() * 3 / 4 + 1);
    window.showNormal();
    window.resize(Designed);
    QApplication::processEvents();
    QCOMPARE(panel->size(), QSize(224, 168));
  }

  // A maximised window gives the list's spare width to the names (source and target); the other
  // columns keep theirs, and the widths the user left come back when it is restored.
  void AMaximisedListGivesItsRoomToTheNames() {
    TfrmMain &window = OpenWindow();
    AddClip();
    QTreeView *list = window.FileList();
    // The list of the window open now (Reopen below makes a new one).
    const auto widths = [this] {
      const QTreeView *list = FWindow->FileList();
      QList<int> shown;
      for (int column = 0; column < TSourceList::ColumnCount; ++column) shown << list->columnWidth(column);
      return shown;
    };
    const QList<int> designed = widths();
    // At the designed size the few pixels the columns leave go to the names too.
    QVERIFY(designed[0] >= 140 && designed[3] >= 120);
    QCOMPARE(designed.mid(1, 2), QList<int>({70, 90}));
    QVERIFY(designed[4] >= 60);  // and the result column fits its longest word
    QCOMPARE(list->header()->length(), list->viewport()->width());
    window.showMaximized();
    QApplication::processEvents();
    QVERIFY(window.isMaximized());
    QList<int> maximised = widths();
    QVERIFY2(maximised[0] > 140 && maximised[3] > 120, "the names took the room");
    for (int column : {1, 2, 4}) QCOMPARE(maximised[column], designed[column]);
    QCOMPARE(list->header()->length(), list->viewport()->width());
    // A column the user drags keeps its new width; restored, the names are as the user left them.
    list->header()->resizeSection(1, 100);
    QApplication::processEvents();
    window.showNormal();
    QApplication::processEvents();
    QCOMPARE(widths().mid(0, 4), QList<int>({140, 100, 90, 120}));
    window.showMaximized();
    QApplication::processEvents();
    maximised = widths();
    QCOMPARE(maximised[1], 100);
    QCOMPARE(list->header()->length(), list->viewport()->width());
    TfrmMain &again = Reopen();
    QVERIFY(again.isMaximized());
    again.showNormal();
    AddClip();
    QApplication::processEvents();
    QCOMPARE(widths().mid(0, 4), QList<int>({140, 100, 90, 120}));
    // A window sized to its whole screen without being called maximised (a desktop without a window
    // manager) is one too.
    again.setGeometry(again.screen()->availableGeometry());
    QApplication::processEvents();
    QVERIFY(!again.isMaximized());
    QVERIFY(widths()[0] > 140 && widths()[3] > 120);
    QCOMPARE(again.FileList()->header()->length(), again.FileList()->viewport()->width());
  }

  // A larger window that is not maximised shares its width too: the names get the room, and the
  // result column shows its longest word whole, in both languages.
  void ALargerListSharesItsWidthAndTheResultColumnFitsItsWords() {
    for (const bool english : {false, true}) {
      if (english) QVERIFY(InstallTranslation(QLocale(QLocale::English, QLocale::UnitedStates)));
      TfrmMain &window = OpenWindow();
      AddClip();
      window.showNormal();
      window.resize(1400, 700);
      QApplication::processEvents();
      QVERIFY(!window.isMaximized());
      QTreeView *list = window.FileList();
      QCOMPARE(list->header()->length(), list->viewport()->width());
      // Of the room beyond the designed widths the names have all, in proportion to their widths.
      const int spare = list->viewport()->width() - (140 + 70 + 90 + 120 + list->columnWidth(4));
      QVERIFY2(spare > 300, qPrintable(QString::number(spare)));
      QVERIFY(std::abs((list->columnWidth(0) - 140) - spare * 140 / 260) <= 1);
      QVERIFY(std::abs((list->columnWidth(3) - 120) - spare * 120 / 260) <= 1);
      QCOMPARE(list->columnWidth(1), 70);
      QCOMPARE(list->columnWidth(2), 90);
      for (const char *word : {"完成", "失败", "已取消", "未转换"}) {
        const QString shown = QCoreApplication::translate("marvo::TBatchController", word);
        QCOMPARE(shown == word, !english);
        const QRect cell = list->visualRect(window.Model().index(0, TSourceList::colProgress));
        QVERIFY2(list->fontMetrics().horizontalAdvance(shown) + 8 <= cell.width(), qPrintable(shown));
      }
      FWindow.reset();
      if (english) QVERIFY(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China)));
    }
  }

  // A click on a column's header sorts the list by it: the lengths as times, the names as a file
  // manager sorts them. The commands after a sort act on the row the user picked, also when the
  // list was sorted while a dialog on that row was open.
  void ClickingAHeaderSortsAndTheCommandsFollowThePickedRow() {
    TfrmMain &window = OpenWindow();
    test::TTempDir temp;
    QStringList files;
    for (const char *name : {"clip10.mkv", "Clip2.mkv", "clip1.mkv"}) {
      files << QString::fromStdString(temp.File(name));
      QVERIFY(QFile::copy(Clip(), files.last()));
    }
    QSignalSpy added(&window, &TfrmMain::SourcesAdded);
    window.AddSources(files, false);
    QVERIFY(added.count() >= 1 || added.wait(60000));
    TSourceListModel &model = window.Model();
    QCOMPARE(model.rowCount(), 3);
    // 2 h, 10 h and 5 s: as texts 10:00:00 would come before 2:00:00.
    const QMap<QString, int> lengths = {{"clip10.mkv", 7200}, {"Clip2.mkv", 36000}, {"clip1.mkv", 5}};
    const auto name = [&model](int row) { return model.index(row, TSourceList::colSource).data().toString(); };
    const auto names = [&model, &name] {
      QStringList shown;
      for (int row = 0; row < model.rowCount(); ++row) shown << name(row);
      return shown;
    };
    const auto rowOf = [&model, &name](const QString &file) {
      for (int row = 0; row < model.rowCount(); ++row)
        if (name(row) == file) return row;
      return -1;
    };
    for (int row = 0; row < 3; ++row) {
      model.Record(row).Duration = lengths.value(name(row));
      model.RowChanged(row);
    }
    QHeaderView *header = window.FileList()->header();
    QCOMPARE(header->sortIndicatorSection(), -1);
    const auto clickHeader = [header](int column) {
      QTest::mouseClick(
          header->viewport(), Qt::LeftButton, {},
          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
      QApplication::processEvents();
    };
    clickHeader(TSourceList::colSource);
    QCOMPARE(names(), QStringList({"clip1.mkv", "Clip2.mkv", "clip10.mkv"}));
    clickHeader(TSourceList::colSource);
    QCOMPARE(names(), QStringList({"clip10.mkv", "Clip2.mkv", "clip1.mkv"}));
    clickHeader(TSourceList::colLength);
    QCOMPARE(names(), QStringList({"clip1.mkv", "clip10.mkv", "Clip2.mkv"}));
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(model.index(row, TSourceList::colLength).data().toString(),
               QString(std::array{"0:00:05", "2:00:00", "10:00:00"}[row]));
      // Each row keeps its own record and target.
      QCOMPARE(QFileInfo(QString::fromStdString(model.List().Row(row).Record.SourceFile)).fileName(), name(row));
      QVERIFY(model.index(row, TSourceList::colTarget)
                  .data()
                  .toString()
                  .startsWith(QFileInfo(name(row)).baseName() + "_(new)"));
    }

    // Crop on Clip2; the list is sorted again while the dialog is up; OK writes into Clip2's row.
    window.SelectRow(rowOf("Clip2.mkv"));
    window.ShowCrop();
    TfrmCrop *crop = window.CropDialog();
    QVERIFY(crop && crop->isVisible());
    model.sort(TSourceList::colSource, Qt::AscendingOrder);
    QCOMPARE(rowOf("Clip2.mkv"), 1);
    crop->findChild<QSpinBox *>("spedLeft")->setValue(40);
    QTest::mouseClick(crop->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    for (int row = 0; row < 3; ++row)
      QVERIFY2((model.List().Row(row).Record.CropLeft > 0) == (name(row) == "Clip2.mkv"), qPrintable(name(row)));

    // The selection stays on its row through a sort: preview, trim and remove act on it.
    window.SelectRow(rowOf("clip10.mkv"));
    clickHeader(TSourceList::colLength);
    QCOMPARE(names(), QStringList({"Clip2.mkv", "clip10.mkv", "clip1.mkv"}));
    clickHeader(TSourceList::colLength);
    QCOMPARE(names(), QStringList({"clip1.mkv", "clip10.mkv", "Clip2.mkv"}));
    QCOMPARE(window.SelectedRow(), rowOf("clip10.mkv"));
    window.Preview()->PlayPreview();
    QCOMPARE(QFileInfo(QString::fromStdString(window.Preview()->PlayingFile())).fileName(), QString("clip10.mkv"));
    window.Preview()->StopPreview();
    window.ShowTrim();
    TfrmTrim *trim = window.TrimDialog();
    QVERIFY(trim && trim->isVisible());
    QCOMPARE(QFileInfo(QString::fromStdString(trim->Record()->SourceFile)).fileName(), QString("clip10.mkv"));
    trim->reject();
    QTRY_VERIFY_WITH_TIMEOUT(!trim->isVisible(), 60000);
    window.RemoveSelected();
    QCOMPARE(names(), QStringList({"clip1.mkv", "Clip2.mkv"}));

    // A file added afterwards comes last, and the header shows no order any more.
    QVERIFY(header->sortIndicatorSection() >= 0);
    QSignalSpy addedAgain(&window, &TfrmMain::SourcesAdded);
    window.AddSources({files[0]}, false);
    QVERIFY(addedAgain.count() >= 1 || addedAgain.wait(60000));
    QCOMPARE(names(), QStringList({"clip1.mkv", "Clip2.mkv", "clip10.mkv"}));
    QCOMPARE(header->sortIndicatorSection(), -1);
    QVERIFY(FRecorder->Messages.empty());
  }

  void AShapeNoScreenCanShowFallsBackToTheDesignedSizeCentred() {
    const char *stored[] = {"5000,5000,900,700", "-3000,10,800,600", "10,10,30000,20000", "garbage", "1,2,3"};
    for (const char *place : stored) {
      Settings().WriteString(settings::Section, settings::MainWindow, place);
      Settings().WriteString(settings::Section, settings::MainSplitter, "x,y");
      Settings().WriteString(settings::Section, settings::ListColumns, "-5,10");
      TfrmMain &window = OpenWindow();
      QVERIFY2(window.geometry() == Centred(), place);
      AddClip();
      QCOMPARE(window.FileList()->columnWidth(1), 70);
      QVERIFY(window.FileList()->columnWidth(0) >= 140);
      FWindow.reset();
    }
    // A stored size below the designed one grows to it where it was.
    Settings().WriteString(settings::Section, settings::MainWindow, "15,25,200,100");
    TfrmMain &small = OpenWindow();
    QCOMPARE(small.geometry(), QRect(15, 25, Designed.width(), Designed.height()));
  }
};

int main(int argc, char **argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::UseScratchHome();
  TMarvoApplication application(argc, argv);
  WindowShapeTest tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "WindowShapeTest.moc"
