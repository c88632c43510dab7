/*
 * Drives the folder chooser, the splash window and the about box as a user would, with real
 * widgets and simulated clicks, and checks the folder rules below them directly. Mount tables,
 * write permission and the theme are supplied by the tests, while the folders themselves are real
 * temporary ones. Message boxes and opened links are read back from a recorder, which has to exist
 * before the click that causes them. Main sets up a scratch home, then the application object,
 * then runs the slots.
 */
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "app/GlobalUnit.h"
#include "app/SkinThemes.h"
#include "dialogs/CoverPicture.h"
#include "dialogs/DirectoryRules.h"
#include "dialogs/LinkLabel.h"
#include "dialogs/TfmDirectory.h"
#include "dialogs/TfrmAbout.h"
#include "dialogs/TfrmCover.h"
#include "support/qt/QtTestSupport.h"

using namespace marvo;

namespace {

// Lets a test choose the theme number. The dialogs receive a pointer to it, so the tests declare
// it before the dialog and it is destroyed after it.
class TFixedTheme : public TThemeSource {
 public:
  int Theme = 4;
  int CurrentTheme() const override { return Theme; }
};

// Builds rules from an invented mount table and one fixed answer for the write check, so no disc
// or protected folder is needed. The flag is captured by value because the lambda lives on in the
// rules after this call returns.
TDirectoryRules RulesWith(std::vector<TMountEntry> mounts, bool writable = true) {
  return TDirectoryRules(std::move(mounts), [writable](const std::string &) { return writable; });
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void MountTableIsParsedWithItsEscapes() {
    // The doubled backslash puts the text \040 into the table, the octal escape for a space in a
    // mount point. The line with too few fields is dropped, not kept as an empty entry, so four
    // lines give three entries and the disc stays at index 1.
    const std::vector<TMountEntry> mounts = ParseMountTable(
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "/dev/sr0 /media/My\\040Disc iso9660 ro,nosuid 0 0\n"
        "broken line\n"
        "tmpfs /run tmpfs rw,nosuid 0 0\n");
    QCOMPARE(mounts.size(), size_t(3));
    QCOMPARE(mounts[1].MountPoint, std::string("/media/My Disc"));
    QCOMPARE(mounts[1].FileSystem, std::string("iso9660"));
    QVERIFY(mounts[1].ReadOnly);
    QVERIFY(!mounts[0].ReadOnly);
  }

  void FolderRulesRefuseWhatCannotTakeOutput() {
    QTemporaryDir temp;
    const std::string folder = temp.path().toStdString();
    QFile(temp.filePath("file.txt")).open(QIODevice::WriteOnly);
    // An ordinary writable root mount, for the rows where the mount must not be the reason for a
    // refusal.
    const std::vector<TMountEntry> plain = {{"/", "ext4", false}};
    struct TCase {
      const char *Name;
      std::string Folder;
      std::vector<TMountEntry> Mounts;
      bool Writable;
      TFolderRefusal Expected;
    };
    // Most rows change one thing against the first, accepted row, so a failure points at one rule.
    // The mount that counts is the closest one above the folder: /tmp with udf wins over / with
    // ext4, which needs the temporary folder to lie below /tmp. When two entries name the same
    // mount point the later one counts, so the overlay hides the read-only root.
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
        {"read-only mount", folder, {{"/", "ext4", true}}, true, TFolderRefusal::OpticalDisc},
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
      // TFolderRefusal is compared with == inside QVERIFY2 so that a failure prints the row's
      // name.
      QVERIFY2(refusal == c.Expected, c.Name);
    }
    // Where /var/run is a link, its text does not begin with a system folder's name, so the rule
    // has to look at the link's target. Systems without the link skip the check.
    if (std::filesystem::is_symlink("/var/run"))
      QVERIFY(RulesWith(plain).Check("/var/run") == TFolderRefusal::SystemFolder);
  }

  void ChooserStartsAtTheNearestExistingFolderAndAcceptsAWritableOne() {
    QTemporaryDir temp;
    QDir(temp.path()).mkpath("out");
    TFixedTheme themes;
    TfmDirectory chooser(nullptr, &themes, RulesWith({{"/", "ext4", false}}));
    // Only "out" exists, so the chooser must climb two levels from the requested path to find a
    // folder it can select.
    chooser.SetStartFolder(temp.filePath("out/missing/deeper"));
    chooser.show();
    QCOMPARE(chooser.windowTitle(), QString("浏览"));
    QCOMPARE(chooser.size(), QSize(292, 338));
    QCOMPARE(chooser.SelectedFolder(), temp.filePath("out"));
    QCOMPARE(chooser.styleSheet(), QString::fromStdString(ThemeStyleSheet(4)));
    QVERIFY(chooser.OkButton()->isEnabled());
    QTest::mouseClick(chooser.OkButton(), Qt::LeftButton);
    // The accepted result, the closed window and the chosen folder are checked together, because
    // callers may rely on any of them.
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    QVERIFY(!chooser.isVisible());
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
    // The rows need both the right text and the right icon: the disc is reported as information,
    // the other two as warnings. The disc row is also marked read-only, as a mounted disc would
    // be.
    const TCase cases[] = {
        {"optical disc",
         temp.path(),
         {{"/", "ext4", false}, {temp.path().toStdString(), "iso9660", true}},
         true,
         QMessageBox::Information,
         "Output folder cannot be located in CD-ROM.Please select another folder."},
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
         "无法在此目录中创建文件，请选择其他目录。"},
    };
    TFixedTheme themes;
    for (const TCase &c : cases) {
      // Made anew for each row, so the count of one message below belongs to this row's click
      // alone.
      test::TUiRecorder recorder;
      TfmDirectory chooser(nullptr, &themes, RulesWith(c.Mounts, c.Writable));
      chooser.SetStartFolder(c.Folder);
      chooser.show();
      // The refused folder is still selected in the tree; refusal shows only in ChosenFolder
      // staying empty and the window staying open.
      QCOMPARE(chooser.SelectedFolder(), c.Folder);
      QTest::mouseClick(chooser.OkButton(), Qt::LeftButton);
      QVERIFY2(chooser.isVisible(), c.Name);
      QVERIFY2(chooser.ChosenFolder().isEmpty(), c.Name);
      QCOMPARE(recorder.Messages.size(), size_t(1));
      QCOMPARE(recorder.Messages[0].Icon, c.Icon);
      QCOMPARE(recorder.Messages[0].Text, c.Text);
      QCOMPARE(recorder.Messages[0].Caption, QString("Marvo Video Converter"));
    }
  }

  void CancelAfterBrowsingChoosesNothing() {
    QTemporaryDir temp;
    QDir(temp.path()).mkpath("a");
    TFixedTheme themes;
    TfmDirectory chooser(nullptr, &themes, RulesWith({{"/", "ext4", false}}));
    chooser.SetStartFolder(temp.path());
    chooser.show();
    // Moves the selection away from the start folder first, so that Cancel has something to
    // discard.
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
      // The scope ends this window before the picture is written; the second one is constructed
      // afterwards and finds the file.
      TfrmCover cover(data.path());
      QVERIFY(!cover.SkinPicture());
      // The built-in picture has the same size as the skin picture used below, so the window size
      // does not depend on which one is shown.
      QCOMPARE(cover.Picture().size(), QSize(399, 239));
      QCOMPARE(CoverPictureFile(data.path().toStdString()), std::string());
    }
    QDir(data.path()).mkpath("skin");
    QImage picture(399, 239, QImage::Format_RGB32);
    picture.fill(QColor(200, 10, 10));
    QVERIFY(picture.save(data.filePath("skin/videocover.jpg"), "JPG"));
    TfrmCover cover(data.path());
    QVERIFY(cover.SkinPicture());
    // Saving as JPEG shifts colours slightly, hence a margin of 8 around the red value of 200.
    QVERIFY(qAbs(cover.Picture().toImage().pixelColor(200, 120).red() - 200) < 8);
    QVERIFY(cover.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(cover.size(), QSize(399, 239));

    QWidget mainWindow;
    cover.SetMainWindow(&mainWindow);
    cover.show();
    // Gives the splash 1.3 seconds in which it could close by itself; it must still be there while
    // the main window is hidden.
    QTest::qWait(1300);
    QVERIFY2(cover.isVisible(), "the splash waits for the main window");
    mainWindow.show();
    // Polls for up to five seconds, since the splash need not close in the same moment the main
    // window appears.
    QTRY_VERIFY_WITH_TIMEOUT(!cover.isVisible(), 5000);
  }

  void AboutBoxNamesTheProgramAndOpensItsSite() {
    test::TUiRecorder recorder;
    TFixedTheme themes;
    // Differs from the default of 4, so a dialog that ignored the theme source would show the
    // wrong style sheet.
    themes.Theme = 6;
    TfrmAbout about(nullptr, &themes);
    about.show();
    QCOMPARE(about.windowTitle(), QString("About"));
    QCOMPARE(about.size(), QSize(296, 142));
    QCOMPARE(about.NameVersionText(), QString("Marvo Video Converter ver 1.30 "));
    QCOMPARE(about.styleSheet(), QString::fromStdString(ThemeStyleSheet(6)));
    TLinkLabel *link = about.Link();
    QCOMPARE(link->text(), QString::fromStdString(GlobalObject().WebSite()));
    QVERIFY(link->font().underline());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(link->styleSheet().contains("#0000ff"));
    // The hover state is triggered by a hand-made event because the test moves no real pointer.
    // sendEvent delivers it at once and does not take ownership, so a stack object will do.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(link, &enter);
    QVERIFY(link->Hovered());
    QVERIFY(link->styleSheet().contains("#ff0000"));
    QTest::mouseClick(link, Qt::LeftButton);
    // The click is counted in the recorder, so exactly one address must have been opened.
    QCOMPARE(recorder.OpenedUrls.size(), size_t(1));
    QCOMPARE(recorder.OpenedUrls[0], QUrl(QString::fromStdString(GlobalObject().WebSite())));
    QTest::mouseClick(static_cast<QPushButton *>(about.OkButton()), Qt::LeftButton);
    QVERIFY(!about.isVisible());
  }
};

int main(int argc, char **argv) {
  // Comes before the application object and the tests, so that whatever they look up in the home
  // folder happens after the switch.
  test::UseScratchHome();
  QApplication application(argc, argv);
  DialogsTest tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "DialogsTest.moc"
