// The schedule's windows offscreen: the Automatic backup window (its fields, their wrap-around,
// the drive list with its marks and keys, Apply, closing without storing), the pending window
// with Backup and Reschedule, the main window's timer with the minimised caption and the pending
// window when the user comes back, and the Automatic menu's Files item in this build.
#include <QTest>

#include "platform/Controls.h"
#include "platform/DateSerial.h"
#include "platform/FormatText.h"
#include "platform/ForegroundWindow.h"
#include "shell/QtSchedule.h"
#include "schedule/Schedule.h"
#include "operations/ScheduledRun.h"
#include "shell/frmAuto.h"
#include "shell/frmPending.h"
#include "state/DriveRows.h"
#include "state/MainWindow.h"
#include "shell/frmMain.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;
namespace pc = zelvorin::platform;

namespace {

constexpr std::uint16_t BackedUpFlags = FlagPaired | FlagBackedUp | FlagVerified | FlagBootValid;

std::string Shown(double serial) { return pc::FormatDateTime(serial, "yyyy-mm-dd hh:nn:ss"); }

class ScheduleWindow : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        PendingState = 0;
        BackupNowRun = false;
        // C: backed up and marked, D: paired without a copy, E: without a BACKUP drive.
        FillLogicalDrives({{6, BackedUpFlags, 36525.96875, SelectedForBackup | SelectedForAutomatic},
                           {6, FlagPaired | FlagBootValid},
                           {6, FlagBootValid}});
        pc::SetControlEnabled(pc::Command2, true);
        // Daily at 02:00 on 1 January 2000, full backups; the clock says 31 December 1999, 23:15.
        Options.AutoOptions = AutoDaily | AutoFullBackup;
        Options.AutoTime = 36526 + 2 * HourOfDay;
    }
    void TearDown() override {
        pc::SetForegroundWindowSource({});
        main.reset();
        Busy = 0;
        GuiTest::TearDown();
    }
    // The main window without its own timer: the tests tick it themselves.
    void OpenMain() {
        main = std::make_unique<frmMain>();
        main->Timer1->stop();
        main->Selectscroll->setMaximum(LogicalDriveCount - 1);
        main->showMaximized();
        main->ShowFullLayout();
        StartupDone = true;
        UiReady = true;
        MainWindowHandle = static_cast<std::int64_t>(main->winId());
        Flush();
    }
    void Foreground(const std::string& className, std::int64_t handle = 5) {
        pc::SetForegroundWindowSource([className, handle] { return pc::ForegroundWindowInfo{handle, className}; });
    }
    std::unique_ptr<frmMain> main;
};

TEST_F(ScheduleWindow, TheWindowShowsTheStoredSchedule) {
    frmAuto* w = frmAuto::Open(MainScheduleWindows());
    EXPECT_EQ(w->windowTitle(), "Automatic backup");
    EXPECT_EQ(Busy, 1);
    EXPECT_TRUE(w->Option[2]->isChecked());  // Daily
    EXPECT_EQ(w->Check1->text(), "Enabled");
    EXPECT_TRUE(w->Check1->isChecked());
    EXPECT_EQ(w->Check2->text(), "Full");
    EXPECT_FALSE(w->Check2->isChecked());
    EXPECT_EQ(w->Label1->text(), "Automatic backup scheduled for :");
    EXPECT_EQ(w->Text1->text().toStdString(), "  Saturday - January 1, 2000 at  2:00 am");
    EXPECT_FALSE(w->DayText->isVisibleTo(w));
    EXPECT_TRUE(w->HourText->isVisibleTo(w));
    EXPECT_EQ(w->HourText->text(), " 2 am");
    EXPECT_EQ(w->MinuteText->text(), " 0");
    // Three drives: three rows, no scroll bar; C: carries the mark.
    EXPECT_EQ(w->VisibleRows(), 3);
    EXPECT_FALSE(w->Scroll->isVisibleTo(w));
    EXPECT_TRUE(w->Marked(0));
    EXPECT_FALSE(w->Marked(1));
    const QStringList texts = w->Picture1->PrintedTexts() + w->Indexbox->PrintedTexts();
    EXPECT_TRUE(texts.contains("Last Backup - Friday - December 31, 1999 at 11:15 pm"));
    EXPECT_TRUE(texts.contains("Backup data not available"));
    EXPECT_TRUE(texts.contains("Backup drive not assigned"));
    // "Files" can be chosen: the changed-files backup runs it.
    EXPECT_TRUE(w->Check2->isEnabled());
}

TEST_F(ScheduleWindow, ValueFieldsWrapAroundAndMoveThePendingTime) {
    frmAuto* w = frmAuto::Open(MainScheduleWindows());
    // Hour below 0 wraps to 23; 23:00 today lies behind 23:15, so tomorrow.
    w->HourScroll->setValue(-1);
    EXPECT_EQ(w->HourScroll->value(), 23);
    EXPECT_EQ(w->HourText->text(), " 11 pm");
    EXPECT_EQ(Shown(w->PendingTime()), "2000-01-01 23:00:00");
    w->MinuteScroll->setValue(60);
    EXPECT_EQ(w->MinuteScroll->value(), 0);
    w->MinuteScroll->setValue(-1);
    EXPECT_EQ(w->MinuteScroll->value(), 59);
    EXPECT_EQ(w->MinuteText->text(), " 59");
    EXPECT_EQ(Shown(w->PendingTime()), "1999-12-31 23:59:00");
    EXPECT_EQ(w->Text1->text().toStdString(), "  Friday - December 31, 1999 at  11:59 pm");

    // Weekly: the pending time becomes now, the weekday field shows; Saturday + 1 wraps to Sunday.
    w->Option[1]->click();
    EXPECT_EQ(Shown(w->PendingTime()), "1999-12-31 23:15:00");
    EXPECT_TRUE(w->DayText->isVisibleTo(w));
    EXPECT_EQ(w->DayLabel->text(), " Weekday");
    EXPECT_EQ(w->DayText->text(), " Fri.");
    w->DayScroll->setValue(8);
    EXPECT_EQ(w->DayScroll->value(), 1);
    EXPECT_EQ(w->DayText->text(), " Sun.");
    EXPECT_EQ(Shown(w->PendingTime()), "2000-01-02 23:15:00");

    // Monthly: day 0 wraps to the month's last day. 31 December at 23:15 (with the program's
    // hour and minute steps a trifle before now) is not ahead: a month on.
    w->Option[0]->click();
    EXPECT_EQ(w->DayLabel->text(), " Day");
    w->DayScroll->setValue(0);
    EXPECT_EQ(w->DayScroll->value(), 31);
    EXPECT_EQ(w->DayText->text(), " 31");
    EXPECT_EQ(Shown(w->PendingTime()), "2000-01-31 23:15:00");

    // Hourly: only the minute field.
    w->Option[3]->click();
    EXPECT_FALSE(w->DayText->isVisibleTo(w));
    EXPECT_FALSE(w->HourText->isVisibleTo(w));
    EXPECT_TRUE(w->MinuteText->isVisibleTo(w));
}

TEST_F(ScheduleWindow, ApplyStoresEverythingAndClosingWithoutItStoresOnlyTheScrollPosition) {
    const std::uint16_t before = Options.AutoOptions;
    frmAuto* w = frmAuto::Open(MainScheduleWindows());
    w->Check1->click();
    EXPECT_EQ(w->Check1->text(), "Disabled");
    w->ListDoubleClick(RowPixels * 1 + 3);  // D: paired, valid boot sector: marked
    w->ListDoubleClick(RowPixels * 2 + 3);  // E: has no BACKUP drive: not marked
    EXPECT_TRUE(w->Marked(1));
    EXPECT_FALSE(w->Marked(2));
    EXPECT_EQ(Options.AutoIndex, 2);
    w->close();
    Flush();
    EXPECT_EQ(frmAuto::Current(), nullptr);
    EXPECT_EQ(Busy, 0);
    EXPECT_EQ(Options.AutoOptions, before);
    EXPECT_EQ(DriveHistory[1].Flags & SelectedForAutomatic, 0);

    w = frmAuto::Open(MainScheduleWindows());
    w->Check1->click();
    w->ListDoubleClick(RowPixels * 1 + 3);
    w->Option[3]->click();  // hourly from now, 23:15
    w->MinuteScroll->setValue(40);
    w->Command1->click();
    Flush();
    EXPECT_EQ(frmAuto::Current(), nullptr);
    EXPECT_EQ(Busy, 0);
    EXPECT_EQ(Options.AutoOptions, AutoHourly | AutoFullBackup | AutoDisabled);
    EXPECT_EQ(Shown(Options.AutoTime), "1999-12-31 23:40:00");
    EXPECT_EQ(DriveHistory[1].Flags & SelectedForAutomatic, SelectedForAutomatic);
    EXPECT_EQ(ScheduleTitle, "Zelvorin - 11:40 pm");
    EXPECT_FALSE(pc::ControlChecked(pc::AUTOMATIC_ENABLE));
    EXPECT_NE(Settings().find("AutoOptions=392\n"), std::string::npos) << Settings();
}

TEST_F(ScheduleWindow, BackupNowRunsAtOnceAndKeepsATimeThatLiesAhead) {
    // No copy to make and nothing unverified: the runs touch no disk.
    DriveHistory[0].Flags = SelectedForBackup;
    for (LogicalDrive& d : LogicalDrives) d.Flags |= FlagVerified;
    struct Case {
        double now;
        const char* expected;
    } cases[] = {
        {36525.96875, "2000-01-01 02:00:00"},            // before the time: it stays
        {36526 + 5 * HourOfDay, "2000-01-02 02:00:00"},  // after it: moved on
    };
    for (const Case& c : cases) {
        clock.SetNow(c.now);
        Options.AutoTime = 36526 + 2 * HourOfDay;
        frmAuto* w = frmAuto::Open(MainScheduleWindows());
        w->Command2->click();
        Flush();
        EXPECT_EQ(frmAuto::Current(), nullptr);
        EXPECT_TRUE(BackupNowRun);
        EXPECT_EQ(Busy, 0);
        EXPECT_EQ(Shown(Options.AutoTime), c.expected);
        EXPECT_NE(Settings().find("AutoOptions=132\n"), std::string::npos);
    }
}

TEST_F(ScheduleWindow, AListOfSevenDrivesScrollsWithTheKeys) {
    FillLogicalDrives(std::vector<DriveEntry>(7, DriveEntry{6, FlagPaired | FlagBootValid}));
    Options.AutoStart = 9;  // beyond the list: starts at the top
    frmAuto* w = frmAuto::Open(MainScheduleWindows());
    EXPECT_EQ(w->VisibleRows(), 5);
    EXPECT_TRUE(w->Scroll->isVisibleTo(w));
    EXPECT_EQ(w->Scroll->maximum(), 2);
    EXPECT_EQ(w->Scroll->value(), 0);
    struct Step {
        int key;
        int row;
        int scroll;
    } steps[] = {
        {Qt::Key_End, 0, 2},  {Qt::Key_Home, 0, 0}, {Qt::Key_Down, 1, 0}, {Qt::Key_Down, 2, 0},
        {Qt::Key_Down, 3, 0}, {Qt::Key_Down, 4, 0}, {Qt::Key_Down, 4, 1}, {Qt::Key_Down, 4, 2},
        {Qt::Key_Down, 4, 2}, {Qt::Key_Up, 3, 2},   {Qt::Key_Up, 2, 2},   {Qt::Key_Up, 1, 2},
        {Qt::Key_Up, 0, 2},   {Qt::Key_Up, 0, 1},   {Qt::Key_Up, 0, 0},   {Qt::Key_Up, 0, 0},
    };
    for (const Step& s : steps) {
        QTest::keyClick(w->Picture1, static_cast<Qt::Key>(s.key));
        EXPECT_EQ(Options.AutoIndex, s.row) << s.key;
        EXPECT_EQ(w->Scroll->value(), s.scroll) << s.key;
    }
    // Four rows down and one scrolled: the sixth drive, H:, is highlighted.
    QTest::keyClick(w->Picture1, Qt::Key_Down);
    QTest::keyClick(w->Picture1, Qt::Key_Down);
    QTest::keyClick(w->Picture1, Qt::Key_Down);
    QTest::keyClick(w->Picture1, Qt::Key_Down);
    QTest::keyClick(w->Picture1, Qt::Key_Down);
    EXPECT_TRUE(w->Indexbox->PrintedTexts().contains("H:\\"));
    w->close();
    EXPECT_EQ(Options.AutoStart, 1);
}

TEST_F(ScheduleWindow, ThePendingWindowsRescheduleMovesTheTimeOnAndItsCloseItemIsGreyed) {
    clock.SetNow(36527.5);  // 2 January 2000, noon: the 02:00 backups of two days are missed
    Busy = 1;
    PendingState = 2;
    frmPending* w = frmPending::Open(MainScheduleWindows());
    EXPECT_EQ(w->windowTitle(), "Automatic Backup Pending");
    EXPECT_EQ(w->Label1->text(), PendingText);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    w->close();  // the user's close is refused
    Flush();
    ASSERT_EQ(frmPending::Current(), w);
    w->Command2->click();
    Flush();
    EXPECT_EQ(frmPending::Current(), nullptr);
    EXPECT_EQ(Busy, 0);
    EXPECT_EQ(PendingState, 0);
    EXPECT_EQ(Shown(Options.AutoTime), "2000-01-03 02:00:00");
    EXPECT_NE(Settings().find("AutoTime=36528.0833333334\n"), std::string::npos) << Settings();
}

TEST_F(ScheduleWindow, TheTimerMarksAWaitingBackupInTheCaptionAndOffersItWhenTheUserComesBack) {
    Options.Flags |= AutoWait;
    // No copy to make and nothing unverified: the run touches no disk.
    DriveHistory[0].Flags = SelectedForBackup;
    for (LogicalDrive& d : LogicalDrives) d.Flags |= FlagVerified;
    OpenMain();
    BuildScheduleTitle();
    main->showMinimized();
    Flush();
    ASSERT_TRUE(main->isMinimized());
    Foreground("XTerm");
    main->Timer1Timer();
    EXPECT_EQ(main->windowTitle().toStdString(), "Zelvorin - 01/01/00");
    EXPECT_EQ(PendingState, 1);

    clock.SetNow(36526 + 2 * HourOfDay + 20 / 86400.0);  // 02:00:20, the user in another program
    main->Timer1Timer();
    EXPECT_EQ(main->windowTitle().toStdString(), PendingCaption);
    EXPECT_EQ(PendingState, 2);
    EXPECT_EQ(frmPending::Current(), nullptr);

    // Back at this program's main window: the pending window, and the schedule held back.
    Foreground("Zelvan", MainWindowHandle);
    main->Timer1Timer();
    ASSERT_NE(frmPending::Current(), nullptr);
    EXPECT_TRUE(frmPending::Current()->isVisible());
    EXPECT_EQ(Busy, 1);
    // Backup: the scheduled run (nothing is marked on a disk here), the time moved on.
    frmPending::Current()->Command1->click();
    Flush();
    EXPECT_EQ(frmPending::Current(), nullptr);
    EXPECT_EQ(Busy, 0);
    EXPECT_EQ(PendingState, 0);
    EXPECT_EQ(Shown(Options.AutoTime), "2000-01-02 02:00:00");
}

TEST_F(ScheduleWindow, MinimisingClearsThePendingState) {
    OpenMain();
    PendingState = 2;
    main->showMinimized();
    Flush();
    EXPECT_EQ(PendingState, 0);
}

TEST_F(ScheduleWindow, TheAutomaticMenuOpensTheWindowAndSwitchesBetweenFilesAndFull) {
    OpenMain();
    main->MenuItem(pc::AUTOMATIC_SELECT)->trigger();
    ASSERT_NE(frmAuto::Current(), nullptr);
    UnloadSecondaryWindows();
    Flush();
    EXPECT_EQ(Busy, 0);
    Options.AutoOptions = AutoDaily;  // Files
    SetAutomaticChecks();
    EXPECT_TRUE(main->MenuItem(pc::AUTOMATIC_FILES)->isEnabled());
    main->MenuItem(pc::AUTOMATIC_FILES)->trigger();
    EXPECT_EQ(Options.AutoOptions, AutoDaily | AutoFullBackup);
    EXPECT_FALSE(main->MenuItem(pc::AUTOMATIC_FILES)->isChecked());
    EXPECT_TRUE(main->MenuItem(pc::AUTOMATIC_FILES)->isEnabled());
    main->MenuItem(pc::AUTOMATIC_FILES)->trigger();
    EXPECT_EQ(Options.AutoOptions, AutoDaily);
    EXPECT_TRUE(main->MenuItem(pc::AUTOMATIC_FILES)->isChecked());
}

}  // namespace
