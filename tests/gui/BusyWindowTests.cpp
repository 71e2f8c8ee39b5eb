// The windows while an operation runs, over a FAT16 disk built by mkfs.fat and its BACKUP drive:
// clicks, keys and closes made during a Verify are dropped (not run afterwards), the view paints
// in batches and lets window events through, the date box keeps its text across a minute change,
// the windows are painted before the program waits, minimising keeps "WinState", and the
// operation's end is told on the status line.
#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <fstream>

#include "imaging/FatChainCheck.h"
#include "operations/Operations.h"
#include "logs/FilesLog.h"
#include "imaging/Progress.h"
#include "shell/frmFiles.h"
#include "logs/LogFiles.h"
#include "platform/Controls.h"
#include "platform/SystemRestart.h"
#include "logs/OperationOutcome.h"
#include "shell/QtOperationGate.h"
#include "shell/QtStartup.h"
#include "shell/frmMain.h"
#include "shell/frmMessage.h"
#include "shell/frmStartup.h"
#include "tests/gui/support/GuiTest.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "operations/RestoreDrives.h"

using namespace zelvorin;
using namespace zelvorin::guitest;
namespace pc = zelvorin::platform;

namespace {

// One FAT16 partition with a few files, small enough for a test of a second or two.
const char* const SmallDosDisk = R"({
  "cylinders": 12, "heads": 16, "sectors_per_track": 63,
  "partitions": [
    {"fs": "fat16", "cylinders": 8, "serial": "1234-5678", "label": "DRIVE C", "sectors_per_cluster": 1,
     "items": [
       {"path": "Data", "folder": true},
       {"path": "Data/Report {n}.txt", "count": 12, "size": 40000}
     ]}
  ]})";

// The Qt view, with the end-of-operation lists recorded instead of shown modally, the progress
// captions recorded, and a hook run at a chosen cell of the operation.
class OperationView : public RecordingView {
public:
    void ShowLog(pc::LogWindow window) override { Logs.push_back(window); }
    void SetProgressCaption(const std::string& caption) override {
        Captions.push_back(caption);
        RecordingView::SetProgressCaption(caption);
    }
    void PaintCell(int column, int row, pc::CellPicture picture) override {
        RecordingView::PaintCell(column, row, picture);
        if (picture != pc::CellPicture::Blank && ++cells_ == AtCell && During) During();
    }
    // The status lines of the partition bar, as the bar shows them when each is written.
    void ShowSelectLine(const std::vector<pc::PlacedText>& texts) override {
        RecordingView::ShowSelectLine(texts);
        if (frmMain* m = frmMain::Instance()) SelectLines.push_back(m->SelectIndex->PrintedTexts().join("|"));
    }
    std::vector<QString> SelectLines;
    void Reset() {
        SelectLines.clear();
        Logs.clear();
        Captions.clear();
        Messages.clear();
        cells_ = 0;
        During = {};
    }
    std::vector<pc::LogWindow> Logs;
    std::vector<std::string> Captions;
    int AtCell = 3;
    std::function<void()> During;

private:
    int cells_ = 0;
};

class BusyWindow : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ClearErrorLog();
        ClearRelocationLog();
        FileErrorList.clear();
        InstallRecordingView(view2);
        ASSERT_TRUE(testsupport::BuildDisk(SmallDosDisk, folder.File("dos.img"), folder.File("dos.layout")).ok);
        ASSERT_TRUE(testsupport::BuildBackupDisk(folder.File("backup.img"), folder.File("dos.img"), 14).ok);
        // The take-control notice has had its time: the operations show no notice here.
        testsupport::WriteTextFile(SettingsPath, "[Options]\nFlag=16384\n");
        ASSERT_TRUE(testsupport::LoadDosAndBackupMachine(folder.Path(), "", ""));
        main = std::make_unique<frmMain>();
        main->Selectscroll->setMaximum(std::max(LogicalDriveCount - 1, 0));
        // A main window a few grid rows high: the test paints few cells.
        main->resize(800, 300);
        main->show();
        StartupDone = true;
        UiReady = true;
        Flush();
        // The first backup of the fresh BACKUP drive, so that the copy exists to be verified.
        EnsureDriveHistory();
        main->BackupClick();
        ASSERT_EQ(view2.Captions, (std::vector<std::string>{"Verify Status", "Backup Status"}));
        ASSERT_EQ(ErrorLog.Count, 0);
        ASSERT_TRUE(LogicalDrives[0].Flags & FlagBackedUp);
        view2.Reset();
    }
    void TearDown() override {
        Busy = 0;
        main.reset();
        FileErrorList.clear();
        ClearFilesLog();
        GuiTest::TearDown();
    }
    static void Post(QWidget* target, QEvent* event) { QCoreApplication::postEvent(target, event); }
    static void PostClick(QWidget* target) {
        const QPointF at(target->width() / 2, target->height() / 2);
        Post(target, new QMouseEvent(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                                     Qt::LeftButton, Qt::NoModifier));
        Post(target, new QMouseEvent(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                                     Qt::NoButton, Qt::NoModifier));
    }
    static void PostKey(QWidget* target, int key) {
        Post(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, " "));
        Post(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, " "));
    }
    OperationView view2;
    std::unique_ptr<frmMain> main;
};

TEST_F(BusyWindow, InputDuringAnOperationIsDroppedNotRunAfterwards) {
    // Clicks and keys reach the program during the verify: either while the view lets events
    // through (a flush) or only when the operation has returned (no flush came before its end).
    struct Case {
        const char* name;
        bool flushAfterPosting;
    } cases[] = {{"delivered during the operation", true}, {"still queued at its end", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view2.Reset();
        QSignalSpy unloaded(main.get(), &frmMain::Unloaded);
        int blockedDuring = 0;
        view2.During = [&] {
            blockedDuring = InputBlocked();
            PostClick(main->Command1);               // Backup
            PostKey(main->Command4, Qt::Key_Space);  // Verify again, from the keyboard
            Post(main.get(), new QCloseEvent);       // the window manager's close (Alt+F4)
            // A click delivered at once, as the window system does while events are let through.
            QTest::mouseClick(main->Command1, Qt::LeftButton);
            if (c.flushAfterPosting) view2.ProcessEvents();
        };
        main->VerifyClick();
        Flush();
        EXPECT_TRUE(blockedDuring);
        EXPECT_EQ(view2.Captions, std::vector<std::string>{"Verify Status"});  // nothing ran after it
        EXPECT_TRUE(main->isVisible());                                        // the close was refused ...
        EXPECT_EQ(unloaded.count(), 0);
        EXPECT_FALSE(InputBlocked());
        // ... and not remembered: the window closes when asked again, now that it is idle.
        QTest::mouseClick(main->Command1, Qt::LeftButton);
        Flush();
        EXPECT_EQ(view2.Captions.back(), "Backup Status");  // input works again once idle
    }
    EXPECT_TRUE(main->close());
}

TEST_F(BusyWindow, TheMainWindowShowsItIsBusyAndSaysWhyAClickDidNothing) {
    main->ShowOutcome("Backup complete \u2014 1 drive, 0 errors, 0 relocations");
    Qt::CursorShape pointer = Qt::ArrowCursor;
    QString lineBefore, lineAfterClick;
    view2.During = [&] {
        pointer = main->cursor().shape();
        lineBefore = main->OutcomeText();
        QTest::mouseClick(main->Command1, Qt::LeftButton);
        lineAfterClick = main->OutcomeText();
    };
    main->VerifyClick();
    Flush();
    EXPECT_EQ(pointer, Qt::WaitCursor);
    // The line no longer tells of the backup before while the verify runs ...
    EXPECT_FALSE(lineBefore.contains("Backup complete")) << lineBefore.toStdString();
    // ... and answers the click.
    EXPECT_TRUE(lineAfterClick.startsWith("Not now: the operation in progress")) << lineAfterClick.toStdString();
    // At the end: the ordinary pointer, and how the verify went.
    EXPECT_NE(main->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(main->OutcomeText().startsWith("Verify complete")) << main->OutcomeText().toStdString();

    // A window that holds the main window back is named.
    Busy = 1;
    auto* holder = new QDialog;
    holder->setWindowTitle("Automatic backup");
    RegisterSecondaryWindow(holder);
    holder->show();
    QTest::mouseClick(main->Command1, Qt::LeftButton);
    EXPECT_EQ(main->OutcomeText(),
              "Not now: the main window takes no clicks or keys while the \"Automatic backup\" window is open");
    Busy = 0;
    UnloadWindow(holder);
    main->EndInputRefused();
    EXPECT_TRUE(main->OutcomeText().startsWith("Verify complete"));
}

TEST_F(BusyWindow, TheQuestionOfAnOperationTakesInputTheMainWindowDoesNot) {
    // The restore's two questions are modal windows that the user answers while Busy is set;
    // the main window's buttons take nothing meanwhile.
    QTimer::singleShot(0, [&] {
        frmMessage* w = frmMessage::Current();
        ASSERT_NE(w, nullptr);
        w->Activate();
        QTest::mouseClick(main->Command1, Qt::LeftButton);  // dropped
        QTest::keyClick(w, Qt::Key_Escape);                 // the safe answer: Abort
    });
    {
        OperationScope scope;
        Busy = 1;
        EXPECT_EQ(frmMessage::ShowText("Are you absolutely sure?", 1, true), 1);
        Busy = 0;
    }
    EXPECT_TRUE(view2.Captions.empty());
}

TEST_F(BusyWindow, PaintingIsBatchedAndTheWindowIsPaintedDuringTheOperation) {
    // A window as high as the offscreen screen: hundreds of cells for the partition.
    main->showMaximized();
    Flush();
    QImage during;
    view2.AtCell = 40;
    view2.During = [&] {
        // What the window shows after the operation let events through once.
        view2.ProcessEvents();
        during = main->Imagebox->Surface();
    };
    const long flushesBefore = view2.FlushCount();
    main->VerifyClick();
    ASSERT_FALSE(during.isNull());
    // Cells painted before the flush are on the window; the pass had many more steps than flushes.
    EXPECT_NE(during.pixel(1 + 3, 1 + 3), main->Imagebox->BackColor().rgb());
    const long flushes = view2.FlushCount() - flushesBefore;
    EXPECT_GE(flushes, 2);
    EXPECT_LT(flushes, GridCells / 4) << GridCells << " cells";
    EXPECT_EQ(main->Status[6]->text(), "100%");
    EXPECT_EQ(main->Status[5]->text(), "0");
}

TEST_F(BusyWindow, TheDateBoxKeepsItsTextAcrossAMinuteChangeDuringAnOperation) {
    main->Timer1Timer();
    ASSERT_EQ(main->Date->text(), " Friday - December 31, 1999");
    view2.During = [&] {
        clock.AdvanceMilliseconds(61 * 1000);  // 23:16: the minute changes, the day does not
        main->Timer1Timer();                   // the main window's clock keeps out meanwhile
    };
    main->VerifyClick();
    Flush();
    EXPECT_EQ(main->Time->text(), " 11:16 pm");
    EXPECT_EQ(main->Date->text(), " Friday - December 31, 1999");
}

TEST_F(BusyWindow, TheStatusLineSaysHowTheOperationEnded) {
    main->VerifyClick();
    EXPECT_EQ(main->statusBar()->currentMessage(), "Verify complete \u2014 1 drive, 0 errors");
    main->BackupClick();
    EXPECT_EQ(main->statusBar()->currentMessage(), "Backup complete \u2014 1 drive, 0 errors, 0 relocations");
    DriveHistory[0].Flags = 0;
    main->VerifyClick();
    EXPECT_EQ(main->statusBar()->currentMessage(), "Verify did not run: no drive is selected for it");
    EXPECT_EQ(view2.Messages.back().Text, NoSelectionMessage);
}

TEST_F(BusyWindow, ARestoreAfterAnNtfsStyleVerifyShowsTheClusterCaptionAndSingularBlocks) {
    // The caption an NTFS verify leaves behind.
    pc::CurrentView().SetStatusText(4, "Tracks remaining on this partition equals");
    EXPECT_EQ(BlockSizeText(1, "cluster"), "Each Block equals 1 cluster");
    EXPECT_EQ(BlockSizeText(8, "cluster"), "Each Block equals 8 clusters");
    EXPECT_EQ(BlockSizeText(1, "track"), "Each Block equals 1 track");
    view2.Answer = 0;  // Proceed, then Yes
    Busy = 1;
    RestoreSelectedDrives();
    view2.Flush();
    EXPECT_EQ(main->Status[4]->text(), "Clusters remaining on this partition equals");
    EXPECT_EQ(view2.Captions, std::vector<std::string>{"Restore Status"});
    platform::ClearRestartRequest();
}

// One colour everywhere: nothing was painted.
bool Blank(const QImage& image) {
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

// What the window system holds for the window: what was painted and flushed, not a fresh
// rendering of the widget.
QImage OnScreen(QWidget* window) { return window->screen()->grabWindow(window->winId()).toImage(); }

TEST_F(BusyWindow, FilesBackupUpdatesTheCopyAndTheSystemMenuShowsItsFilesLog) {
    // A file added to C: after the backup, with mtools.
    const testsupport::DiskLayout layout = *testsupport::ReadLayout(folder.File("dos.layout"));
    const testsupport::PartitionLayout& p = layout.partitions[0];
    const std::string volume = folder.File("volume.img"), added = folder.File("added.txt");
    ASSERT_TRUE(testsupport::ExtractSectors(folder.File("dos.img"), p.bootSector, p.totalSectors, volume));
    testsupport::WriteTextFile(added, "written after the backup");
    ASSERT_TRUE(testsupport::RunTool({"mcopy", "-i", volume, added, "::/Data/LATE.TXT"}).ok);
    {
        std::fstream image(folder.File("dos.img"), std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(p.bootSector * 512));
        const std::string bytes = testsupport::ReadWholeFile(volume);
        image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(main->Command7->isEnabled());
    main->Command7->click();
    Flush();
    ASSERT_FALSE(view2.Messages.empty());
    EXPECT_NE(view2.Messages.front().Text.find("There was 1 folder or file that changed since your last backup. "
                                               "Total data transfered equals 24 bytes. "),
              std::string::npos)
        << view2.Messages.front().Text;
    // The partition bar told the search, each item copied, and the system files.
    ASSERT_GE(view2.SelectLines.size(), 3u);
    EXPECT_EQ(view2.SelectLines[0], "Searching for changed files on partition C:");
    EXPECT_EQ(view2.SelectLines[1], "C:|LATE.TXT    |" + QString::fromStdString(FilesLogItems().at(0).DateText) + "|" +
                                        QString::fromStdString(FilesLogItems().at(0).TimeText) + "|24");
    EXPECT_EQ(view2.SelectLines.back(), "Updating system files on partition C:");
    // System > Files log lists the file.
    main->MenuItem(pc::SYSTEM_FILESLOG)->trigger();
    Flush();
    frmFiles* w = frmFiles::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Files log");
    EXPECT_EQ(w->EntryCount(), 1);
    EXPECT_TRUE(w->Indexbox->PrintedTexts().contains("LATE.TXT    "))
        << w->Indexbox->PrintedTexts().join("|").toStdString();
    EXPECT_TRUE(w->Indexbox->PrintedTexts().contains("24"));
}

class PaintedWindows : public GuiTest {
protected:
    void TearDown() override {
        Busy = 0;
        GuiTest::TearDown();
    }
    void FillOneDrive() {
        FillLogicalDrives(
            {{6, FlagPaired | FlagBackedUp | FlagVerified | FlagBootValid, 36525.96875, SelectedForBackup}});
    }
};

TEST_F(PaintedWindows, TheSplashAndTheNoticeArePaintedBeforeTheProgramWaits) {
    testsupport::TestFolder instanceFolder;
    QtStartupWindows windows{QString::fromStdString(instanceFolder.Path())};
    Busy = 1;
    windows.ShowSplash();
    // Nothing is let through from here on, as while the drive model is built.
    const QImage splash = OnScreen(windows.Splash());
    EXPECT_FALSE(Blank(splash));
    EXPECT_EQ(splash.size(), windows.Splash()->size());
    windows.UnloadSplash();

    pc::SetView(nullptr);
    InstallQtView();  // the real message window
    pc::CurrentView().ShowMessage(TakeControlNotice, 4, false);
    frmMessage* notice = frmMessage::Current();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(Blank(OnScreen(notice)));
    EXPECT_TRUE(notice->Label1->isVisible());
    // The notice is one of the windows that take input while the operation runs.
    QPointer<frmMessage> guard(notice);
    QTest::keyClick(notice, Qt::Key_Escape);
    Flush();
    EXPECT_TRUE(!guard || !guard->isVisible());
}

TEST_F(PaintedWindows, MinimisingTheMaximisedWindowKeepsWinStateAndItsLayout) {
    FillOneDrive();
    frmMain m;
    m.showMaximized();
    m.ShowFullLayout();
    StartupDone = true;
    UiReady = true;
    Options.WinState = 0;
    AutoRunning = true;  // during a scheduled run
    Flush();
    // Qt keeps the maximised flag of a minimised window.
    m.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    Flush();
    ASSERT_TRUE(m.isMinimized());
    EXPECT_EQ(Options.WinState, 0);
    EXPECT_TRUE(UiReady);  // the maximised branch would have stopped with it cleared
    EXPECT_NE(Settings().find("WinState=0"), std::string::npos);
    m.setWindowState(Qt::WindowNoState);
    Flush();
    EXPECT_EQ(Options.WinState, 2);
    EXPECT_EQ(m.CurrentLayout(), pc::Layout::Compact);
    AutoRunning = false;
}

TEST_F(PaintedWindows, AMaximiseThatComesLateDuringStartUpStillGetsTheFullLayout) {
    FillOneDrive();
    frmMain m;
    // Start-up lays the window out before the window manager has maximised it.
    m.resize(400, 300);
    m.show();
    m.ShowFullLayout();
    Flush();
    const int before = m.Picture1->height();
    ASSERT_FALSE(StartupDone);
    m.showMaximized();
    Flush();
    EXPECT_EQ(PaneRows, 43);  // (12000 - 2880) / 210 on the 800-pixel offscreen screen
    EXPECT_EQ(m.Picture1->height(), 606);
    EXPECT_LT(before, 606);
}

}  // namespace
