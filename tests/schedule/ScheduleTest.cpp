// The automatic backup schedule on the fake clock: the one-second tick in each of its branches
// (interrupt, wait with another program in front, the first-minute rule, pending and the pending
// window, disabled, busy), how AutoTime moves on after a run, the minimised caption, the schedule
// window's value fields, and the scheduled runs over the drives marked for automatic backup.
#include <gtest/gtest.h>

#include <cmath>

#include "disk/LogicalDrives.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/DateSerial.h"
#include "platform/FormatText.h"
#include "platform/ForegroundWindow.h"
#include "platform/MachineFile.h"
#include "platform/View.h"
#include "schedule/AutoFields.h"
#include "schedule/Schedule.h"
#include "schedule/ScheduleChoice.h"
#include "operations/ScheduledRun.h"
#include "platform/AppPaths.h"
#include "shell/DriveModel.h"
#include "state/MainWindow.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
namespace pc = zelvorin::platform;

namespace {

double At(int year, int month, int day, int hour, int minute, int second = 0) {
    return pc::MakeDateTimeSerial(year, month, day, hour, minute, second);
}
// A time as the schedule window computes it: midnight plus the program's hour and minute steps.
double Scheduled(int year, int month, int day, int hour, int minute) {
    return pc::MakeDateSerial(year, month, day) + hour * HourOfDay + minute * MinuteOfDay;
}
std::string Shown(double serial) { return pc::FormatDateTime(serial, "yyyy-mm-dd hh:nn:ss"); }

// The main window as the schedule sees it, with every call it got.
class RecordedWindows : public ScheduleWindows {
public:
    MainWindowState State = MainWindowState::Normal;
    std::vector<std::string> Captions;
    std::vector<MainWindowState> States;
    std::vector<int> DrivesShown;
    int PendingShown = 0;
    int Redrawn = 0;
    bool RunsLate = false;  // the console's way: a due time that passed unseen runs at once

    MainWindowState MainState() override { return State; }
    void SetMainState(MainWindowState s) override {
        States.push_back(s);
        State = s;
    }
    void SetMainCaption(const std::string& caption) override { Captions.push_back(caption); }
    void ShowPendingWindow() override { ++PendingShown; }
    bool RunsLateBackupsAtOnce() const override { return RunsLate; }
    void ShowCurrentDrive() override { DrivesShown.push_back(Options.LogIndex); }
    void RedrawBrowserAndDriveList() override { ++Redrawn; }
};

class Schedule : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppPath(folder.Path());
        ResetDriveModel();
        Busy = 0;
        PendingState = 0;
        BackupNowRun = false;
        AutoRunning = false;
        MainWindowHandle = 77;
        pc::SetClockSource(&clock);
        pc::SetView(&view);
        Foreground("Progman");
        ClearErrorLog();
        // Two paired FAT16 drives, verified and backed up (nothing on disk: the scheduled runs
        // below mark no drive for the whole-partition copy), and an unpaired third one.
        LogicalDriveCount = 3;
        LogicalDrives.assign(3, LogicalDrive{});
        for (int i = 0; i < 2; ++i) {
            LogicalDrives[i].PartitionType = 6;
            LogicalDrives[i].Flags = FlagPaired | FlagBackedUp | FlagVerified | FlagBootValid;
            LogicalDrives[i].BackupDrive = 2;
        }
        LogicalDrives[2].PartitionType = 6;
        LogicalDrives[2].Flags = FlagBootValid;
        EnsureDriveHistory();
        pc::SetControlEnabled(pc::Command2, true);
        // Daily at 02:00, interrupt.
        Options.AutoOptions = AutoDaily | AutoFullBackup;
        Options.AutoTime = Scheduled(2000, 1, 1, 2, 0);
    }
    void TearDown() override {
        pc::SetForegroundWindowSource({});
        pc::SetClockSource(nullptr);
        pc::SetView(nullptr);
    }
    void Foreground(const std::string& className, std::int64_t handle = 5) {
        pc::SetForegroundWindowSource([className, handle] { return pc::ForegroundWindowInfo{handle, className}; });
    }
    testsupport::TestFolder folder;
    pc::FakeClock clock{At(2000, 1, 1, 1, 0), 1000};
    testsupport::RecordingView view;
    RecordedWindows windows;
};

TEST_F(Schedule, TheIdleTestCountsTheMainWindowTheDesktopAndTheTaskbar) {
    struct Case {
        std::string className;
        std::int64_t handle;
        bool idle;
    } cases[] = {
        {"Progman", 1, true},
        {"Progman and more", 1, true},
        {"Shell_TrayWnd", 1, true},
        {"Shell_TrayWndX", 1, true},  // the class name is read into 13 characters
        {"Shell_Tray", 1, false},
        {"XTerm", 1, false},
        {"XTerm", 77, true},  // our main window
        {"", 0, false},
    };
    for (const Case& c : cases) {
        Foreground(c.className, c.handle);
        EXPECT_EQ(UserIdle(), c.idle) << c.className << " " << c.handle;
    }
    // Without a desktop to ask (the console), the answer is the desktop.
    pc::SetForegroundWindowSource({});
    EXPECT_TRUE(UserIdle());
}

TEST_F(Schedule, InterruptStartsTheRunInItsMinuteWhateverTheUserDoes) {
    Foreground("XTerm");
    clock.SetNow(At(2000, 1, 1, 2, 0, 30));
    EXPECT_EQ(ScheduleTick(windows), TickOutcome::Ran);
    EXPECT_EQ(Shown(Options.AutoTime), "2000-01-02 02:00:00");
    EXPECT_EQ(Busy, 0);
    EXPECT_EQ(PendingState, 0);
    // The run maximised the window under its own caption and gave it back its own.
    EXPECT_EQ(windows.Captions, (std::vector<std::string>{ScheduledBackupCaption, ""}));
    // Saved: the next start knows the new time.
    EXPECT_NE(testsupport::ReadTextFile(SettingsPath).find("AutoTime=36527.0833333334"), std::string::npos)
        << testsupport::ReadTextFile(SettingsPath);
}

TEST_F(Schedule, WaitWithAnotherProgramInFrontMarksThePendingBackupAndOffersItLater) {
    Options.Flags |= AutoWait;
    Foreground("XTerm");
    windows.State = MainWindowState::Minimised;
    BuildScheduleTitle();

    clock.SetNow(At(2000, 1, 1, 1, 59, 59));
    EXPECT_EQ(ScheduleTick(windows), TickOutcome::NotDue);
    EXPECT_EQ(PendingState, 1);
    EXPECT_EQ(windows.Captions.back(), "Zelvorin - 01/01/00");

    clock.SetNow(At(2000, 1, 1, 2, 0, 30));
    EXPECT_EQ(ScheduleTick(windows), TickOutcome::Pending);
    EXPECT_EQ(PendingState, 2);
    EXPECT_EQ(windows.Captions.back(), PendingCaption);
    // Still in another program later on: nothing more happens.
    clock.SetNow(At(2000, 1, 1, 2, 5));
    EXPECT_EQ(ScheduleTick(windows), TickOutcome::Pending);
    EXPECT_EQ(windows.Captions.size(), 2u);
    EXPECT_EQ(windows.PendingShown, 0);

    // The user goes to the desktop: the pending window, with the schedule held back meanwhile.
    Foreground("Progman");
    EXPECT_EQ(ScheduleTick(windows), TickOutcome::PendingShown);
    EXPECT_EQ(windows.PendingShown, 1);
    EXPECT_EQ(Busy, 1);
    EXPECT_EQ(ScheduleTick(windows), TickOutcome::Busy);
    EXPECT_EQ(Shown(Options.AutoTime), "2000-01-01 02:00:00");
}

TEST_F(Schedule, WaitStartsAtOnceWhenTheUserIsIdle) {
    Options.Flags |= AutoWait;
    Foreground("Shell_TrayWnd");
    clock.SetNow(At(2000, 1, 1, 2, 0, 10));
    EXPECT_EQ(ScheduleTick(windows), TickOutcome::Ran);
}

TEST_F(Schedule, TicksThatStartNothing) {
    struct Case {
        const char* what;
        double now;
        std::uint16_t autoOptions;
        std::uint8_t busy;
        bool restoreEnabled;
        MainWindowState state;
        const char* foreground;
        TickOutcome outcome;
        int pendingState;
    } cases[] = {
        {"disabled, at the time", At(2000, 1, 1, 2, 0, 30), AutoDaily | AutoDisabled, 0, true, MainWindowState::Normal,
         "XTerm", TickOutcome::Disabled, 0},
        {"disabled, days later", At(2000, 3, 1, 2, 0, 30), AutoDaily | AutoDisabled, 0, true,
         MainWindowState::Minimised, "Progman", TickOutcome::Disabled, 0},
        {"an operation runs", At(2000, 1, 1, 2, 0, 30), AutoDaily, 1, true, MainWindowState::Normal, "XTerm",
         TickOutcome::Busy, 0},
        {"no backup in place yet", At(2000, 1, 1, 2, 0, 30), AutoDaily, 0, false, MainWindowState::Normal, "Progman",
         TickOutcome::NotOffered, 0},
        // Past its first minute with nothing pending, the user in another program: it waits...
        {"late, window up, other program", At(2000, 1, 4, 9, 0), AutoDaily, 0, true, MainWindowState::Maximised,
         "XTerm", TickOutcome::Waiting, 0},
        // ... and pending once the window is minimised while the user is elsewhere.
        {"late, minimised, other program", At(2000, 1, 4, 9, 0), AutoDaily, 0, true, MainWindowState::Minimised,
         "XTerm", TickOutcome::Pending, 2},
        {"one minute and a second late", At(2000, 1, 1, 2, 1, 1), AutoDaily, 0, true, MainWindowState::Normal, "XTerm",
         TickOutcome::Waiting, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options.AutoTime = Scheduled(2000, 1, 1, 2, 0);
        Options.AutoOptions = c.autoOptions | AutoFullBackup;
        Busy = c.busy;
        PendingState = 0;
        pc::SetControlEnabled(pc::Command2, c.restoreEnabled);
        windows.State = c.state;
        Foreground(c.foreground);
        clock.SetNow(c.now);
        EXPECT_EQ(ScheduleTick(windows), c.outcome);
        EXPECT_EQ(PendingState, c.pendingState);
        EXPECT_EQ(Shown(Options.AutoTime), "2000-01-01 02:00:00");
    }
}

// A due time that passed unseen (the machine off, suspended, the window up while the user was in
// another program) is never dropped: Zelvan offers it in the pending window as soon as the user
// is at this program, the desktop or the taskbar, minimised or not.
TEST_F(Schedule, ALateDueTimeIsOfferedWhenTheUserComesBack) {
    for (MainWindowState state : {MainWindowState::Normal, MainWindowState::Maximised, MainWindowState::Minimised}) {
        Busy = 0;
        PendingState = 0;
        RecordedWindows w;
        w.State = state;
        Foreground("Progman");
        clock.SetNow(At(2000, 1, 4, 9, 0));
        EXPECT_EQ(ScheduleTick(w), TickOutcome::PendingShown);
        EXPECT_EQ(w.PendingShown, 1);
        EXPECT_EQ(Busy, 1);  // held back while the window is open
        EXPECT_EQ(Shown(Options.AutoTime), "2000-01-01 02:00:00");
    }
}

// The console's ticks over days with missed runs and a clock that is set back: each due time
// runs once (late when its minute passed unseen), never twice, and the schedule always moves on
// from the moment of the run.
TEST_F(Schedule, ConsoleTicksRunMissedTimesOnceAndKeepTheScheduleMoving) {
    windows.RunsLate = true;
    struct Step {
        const char* what;
        double now;
        TickOutcome outcome;
        const char* next;  // AutoTime after the tick
    } steps[] = {
        {"a minute before", At(2000, 1, 1, 1, 59), TickOutcome::NotDue, "2000-01-01 02:00:00"},
        {"in the due minute", At(2000, 1, 1, 2, 0, 20), TickOutcome::Ran, "2000-01-02 02:00:00"},
        {"the same minute again", At(2000, 1, 1, 2, 0, 40), TickOutcome::NotDue, "2000-01-02 02:00:00"},
        // Suspended over the next due minute: the first tick after it runs it, once.
        {"suspended over 02:00", At(2000, 1, 2, 2, 7), TickOutcome::RanLate, "2000-01-03 02:00:00"},
        {"the tick after", At(2000, 1, 2, 2, 8), TickOutcome::NotDue, "2000-01-03 02:00:00"},
        // Off for three days: one run, and the next due time is the first one ahead of now.
        {"three days off", At(2000, 1, 5, 21, 30), TickOutcome::RanLate, "2000-01-06 02:00:00"},
        // The clock is set back a day: nothing runs again until the due time comes.
        {"clock set back", At(2000, 1, 4, 22, 0), TickOutcome::NotDue, "2000-01-06 02:00:00"},
        {"the due minute it ran in, again", At(2000, 1, 5, 2, 0, 30), TickOutcome::NotDue, "2000-01-06 02:00:00"},
        {"its next due minute", At(2000, 1, 6, 2, 0, 10), TickOutcome::Ran, "2000-01-07 02:00:00"},
        // The clock jumps forward past a due time: it runs at once.
        {"clock jumps forward", At(2000, 1, 9, 12, 0), TickOutcome::RanLate, "2000-01-10 02:00:00"},
    };
    int runs = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clock.SetNow(step.now);
        const TickOutcome outcome = ScheduleTick(windows);
        EXPECT_EQ(outcome, step.outcome);
        if (outcome == TickOutcome::Ran || outcome == TickOutcome::RanLate) ++runs;
        EXPECT_EQ(Shown(Options.AutoTime), step.next);
        EXPECT_EQ(Busy, 0);
        EXPECT_EQ(windows.PendingShown, 0);
    }
    EXPECT_EQ(runs, 5);
    // Without a backup in place nothing can run, late or not.
    pc::SetControlEnabled(pc::Command2, false);
    clock.SetNow(At(2000, 1, 12, 3, 0));
    EXPECT_EQ(ScheduleTick(windows), TickOutcome::NotOffered);
}

TEST_F(Schedule, RescheduleMovesOnByWholePeriodsUntilTheTimeLiesAhead) {
    struct Case {
        const char* what;
        std::uint16_t frequency;
        double autoTime;
        double now;
        bool backupNow;
        const char* expected;
    } cases[] = {
        {"daily, just run", AutoDaily, Scheduled(2000, 1, 1, 2, 0), At(2000, 1, 1, 2, 0, 30), false,
         "2000-01-02 02:00:00"},
        {"daily, three days missed", AutoDaily, Scheduled(2000, 1, 1, 2, 0), At(2000, 1, 4, 9, 30), false,
         "2000-01-05 02:00:00"},
        {"monthly on 31 January", AutoMonthly, Scheduled(2001, 1, 31, 2, 0), At(2001, 1, 31, 2, 0, 30), false,
         "2001-03-03 02:00:00"},
        {"monthly in February: 28 days, leap year or not", AutoMonthly, Scheduled(2000, 2, 10, 2, 0),
         At(2000, 2, 10, 3, 0), false, "2000-03-09 02:00:00"},
        {"weekly, Backup Now a day before", AutoWeekly, Scheduled(2000, 1, 8, 2, 0), At(2000, 1, 7, 2, 0), true,
         "2000-01-08 02:00:00"},
        {"weekly, Backup Now after it was missed", AutoWeekly, Scheduled(2000, 1, 8, 2, 0), At(2000, 1, 9, 2, 0), true,
         "2000-01-15 02:00:00"},
        {"weekly, a due run a day before is still moved on", AutoWeekly, Scheduled(2000, 1, 8, 2, 0),
         At(2000, 1, 9, 2, 0), false, "2000-01-15 02:00:00"},
        {"hourly", AutoHourly, Scheduled(2000, 1, 1, 2, 15), At(2000, 1, 1, 5, 0), false, "2000-01-01 05:15:00"},
        // A run that began at 02:30 and ended in the hour the autumn clock change repeats ends at
        // 02:10 local time: its own due time must not lie ahead again.
        {"daily, ended in a repeated hour", AutoDaily, Scheduled(2000, 10, 29, 2, 30), At(2000, 10, 29, 2, 10), false,
         "2000-10-30 02:30:00"},
        {"monthly, ended in a repeated hour", AutoMonthly, Scheduled(2000, 10, 29, 2, 30), At(2000, 10, 29, 2, 10),
         false, "2000-11-29 02:30:00"},
        // No frequency bit: taken as daily rather than repeating for ever.
        {"no frequency bit", 0, Scheduled(2000, 1, 1, 2, 0), At(2000, 1, 3, 9, 0), false, "2000-01-04 02:00:00"},
        {"no frequency bit, far back", 0, -600000, At(2000, 1, 3, 9, 0), false, "2000-01-04 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options.AutoOptions = c.frequency | AutoFullBackup;
        Options.AutoTime = c.autoTime;
        BackupNowRun = c.backupNow;
        clock.SetNow(c.now);
        Reschedule();
        EXPECT_EQ(Shown(Options.AutoTime), c.expected);
        EXPECT_GE(Options.AutoTime, c.backupNow ? c.autoTime : std::max(c.now, c.autoTime + 1.0 / 24));
    }
}

TEST_F(Schedule, RescheduleFromAFarPastTimeEndsWithinOnePeriodAhead) {
    // The program's hour (0.0416666667 of a day) is a little longer than the real one, so the
    // time drifts over a century of hours; the repetition still ends, within an hour ahead.
    Options.AutoOptions = AutoHourly;
    Options.AutoTime = 0;
    clock.SetNow(At(2000, 1, 1, 5, 0));
    Reschedule();
    EXPECT_GE(Options.AutoTime, At(2000, 1, 1, 5, 0));
    EXPECT_LT(Options.AutoTime, At(2000, 1, 1, 6, 0));
}

TEST_F(Schedule, TheMinimisedCaptionShowsTheNextTime) {
    struct Case {
        std::uint16_t frequency;
        bool use24;
        const char* title;
    } cases[] = {
        {AutoDaily, true, "Zelvorin - 31/01/00"},   {AutoDaily, false, "Zelvorin - 01/31/00"},
        {AutoMonthly, true, "Zelvorin - 31/01/00"}, {AutoHourly, true, "Zelvorin - 14:05 hrs"},
        {AutoHourly, false, "Zelvorin - 2:05 pm"},
    };
    for (const Case& c : cases) {
        Options.AutoOptions = c.frequency;
        Options.Flags = c.use24 ? Use24Hour : 0;
        Options.AutoTime = Scheduled(2000, 1, 31, 14, 5);
        BuildScheduleTitle();
        EXPECT_EQ(ScheduleTitle, c.title);
    }
    // Rescheduling rebuilds it.
    Options.AutoOptions = AutoDaily;
    Options.Flags = Use24Hour;
    clock.SetNow(At(2000, 2, 2, 0, 0));
    Reschedule();
    EXPECT_EQ(ScheduleTitle, "Zelvorin - 02/02/00");
}

TEST_F(Schedule, AFullRunPutsTheWindowBackAsTheUserLeftIt) {
    struct Case {
        MainWindowState before;
        std::int32_t winState;
        std::vector<MainWindowState> states;
        std::vector<std::string> captions;
    } cases[] = {
        {MainWindowState::Minimised,
         0,
         {MainWindowState::Maximised, MainWindowState::Minimised},
         {ScheduledBackupCaption}},
        {MainWindowState::Minimised,
         2,
         {MainWindowState::Maximised, MainWindowState::Normal, MainWindowState::Minimised},
         {ScheduledBackupCaption}},
        {MainWindowState::Normal,
         2,
         {MainWindowState::Maximised, MainWindowState::Normal},
         {ScheduledBackupCaption, ""}},
        {MainWindowState::Maximised, 0, {MainWindowState::Maximised}, {ScheduledBackupCaption, ""}},
    };
    for (const Case& c : cases) {
        RecordedWindows w;
        w.State = c.before;
        Options.WinState = c.winState;
        Options.AutoTime = Scheduled(2000, 1, 1, 2, 0);
        clock.SetNow(At(2000, 1, 1, 2, 0, 5));
        RunScheduledBackup(w);
        EXPECT_EQ(w.States, c.states);
        EXPECT_EQ(w.Captions, c.captions);
        EXPECT_EQ(Options.WinState, c.winState);
        EXPECT_FALSE(AutoRunning);
    }
}

TEST_F(Schedule, AFilesRunGoesOverTheMarkedDrivesInLetterOrderAndBackToTheCurrentOne) {
    // D: and C: marked (the unpaired E: cannot take part), D: current, the window minimised.
    Options.AutoOptions = AutoDaily;  // Files
    DriveHistory[0].Flags = SelectedForAutomatic;
    DriveHistory[1].Flags = SelectedForAutomatic | SelectedForBackup;
    Options.LogIndex = 1;
    Options.WinState = 0;
    windows.State = MainWindowState::Minimised;
    clock.SetNow(At(2000, 1, 1, 2, 0, 5));
    EXPECT_EQ(ScheduleTick(windows), TickOutcome::Ran);
    EXPECT_EQ(windows.DrivesShown, (std::vector<int>{0, 1}));
    EXPECT_EQ(Options.LogIndex, 1);
    EXPECT_EQ(windows.Redrawn, 1);
    // Shown maximised (the user's last layout) for the run, then minimised again.
    EXPECT_EQ(windows.States, (std::vector<MainWindowState>{MainWindowState::Maximised, MainWindowState::Minimised}));
    EXPECT_EQ(Shown(Options.AutoTime), "2000-01-02 02:00:00");
}

TEST_F(Schedule, TheScheduleWindowsStoringKeepsMarksToDrivesThatCanTakeThem) {
    ScheduleChoice c = CurrentScheduleChoice();
    c.Enabled = false;
    c.Files = false;
    c.Frequency = AutoWeekly;
    c.Pending = Scheduled(2000, 1, 8, 3, 30);
    c.Marks = {true, false, true};
    StoreScheduleChoice(c);
    EXPECT_EQ(Options.AutoOptions, AutoWeekly | AutoFullBackup | AutoDisabled);
    EXPECT_EQ(DriveHistory[0].Flags & SelectedForAutomatic, SelectedForAutomatic);
    EXPECT_EQ(DriveHistory[1].Flags & SelectedForAutomatic, 0);
    EXPECT_EQ(DriveHistory[2].Flags & SelectedForAutomatic, 0);  // no BACKUP drive
    EXPECT_FALSE(pc::ControlChecked(pc::AUTOMATIC_ENABLE));
    EXPECT_FALSE(pc::ControlChecked(pc::AUTOMATIC_FILES));
    EXPECT_EQ(ScheduleTitle, "Zelvorin - 01/08/00");
    const std::string saved = testsupport::ReadTextFile(SettingsPath);
    EXPECT_NE(saved.find("AutoOptions=386\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[Drive C:]\nFlag=8\n"), std::string::npos) << saved;
}

TEST(AutoFields, ValueFieldsWrapAroundAtTheEndsOfTheirBars) {
    struct Case {
        AutoField field;
        int frequency;
        int value;
        int monthLength;
        int expected;
    } cases[] = {
        {AutoField::Day, AutoMonthly, 0, 30, 30},    {AutoField::Day, AutoMonthly, 31, 30, 1},
        {AutoField::Day, AutoMonthly, 29, 28, 1},    {AutoField::Day, AutoMonthly, 15, 31, 15},
        {AutoField::Day, AutoWeekly, 0, 31, 7},      {AutoField::Day, AutoWeekly, 8, 31, 1},
        {AutoField::Hour, AutoDaily, -1, 31, 23},    {AutoField::Hour, AutoDaily, 24, 31, 0},
        {AutoField::Minute, AutoHourly, -1, 31, 59}, {AutoField::Minute, AutoHourly, 60, 31, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapAutoField(c.field, c.frequency, c.value, c.monthLength), c.expected)
            << int(c.field) << " " << c.value;
}

TEST(AutoFields, AChangedFieldGivesThePendingTimeMovedOnWhenItIsNotAhead) {
    // Now: Wednesday 12 January 2000, 10:30:20.
    const double now = At(2000, 1, 12, 10, 30, 20);
    const double old = Scheduled(1999, 1, 1, 0, 0);
    struct Case {
        const char* what;
        AutoField field;
        int frequency, day, hour, minute;
        const char* expected;
    } cases[] = {
        {"monthly, later this month", AutoField::Day, AutoMonthly, 20, 2, 0, "2000-01-20 02:00:00"},
        {"monthly, earlier: next month", AutoField::Day, AutoMonthly, 3, 2, 0, "2000-02-03 02:00:00"},
        {"monthly, today later", AutoField::Minute, AutoMonthly, 12, 10, 31, "2000-01-12 10:31:00"},
        {"monthly, today earlier", AutoField::Hour, AutoMonthly, 12, 9, 0, "2000-02-12 09:00:00"},
        {"weekly, Friday", AutoField::Day, AutoWeekly, 6, 2, 0, "2000-01-14 02:00:00"},
        {"weekly, Monday: next week", AutoField::Day, AutoWeekly, 2, 2, 0, "2000-01-17 02:00:00"},
        {"daily, later today", AutoField::Hour, AutoDaily, 0, 23, 0, "2000-01-12 23:00:00"},
        {"daily, earlier: tomorrow", AutoField::Minute, AutoDaily, 0, 10, 30, "2000-01-13 10:30:00"},
        {"hourly, this hour", AutoField::Minute, AutoHourly, 0, 0, 45, "2000-01-12 10:45:00"},
        {"hourly, passed: next hour", AutoField::Minute, AutoHourly, 0, 0, 15, "2000-01-12 11:15:00"},
        {"hourly, the hour field changes nothing", AutoField::Hour, AutoHourly, 0, 5, 15, "1999-01-01 00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(PendingFromFields(c.field, c.frequency, c.day, c.hour, c.minute, now, old)), c.expected)
            << c.what;
}

TEST(AutoFields, FieldsShowThePendingTimeInTheWindowsWords) {
    Options.Flags = 0;
    const double pending = Scheduled(2000, 1, 14, 0, 5);  // a Friday
    AutoFieldsShown weekly = FillAutoFields(pending, AutoWeekly);
    EXPECT_TRUE(weekly.DayVisible);
    EXPECT_EQ(weekly.DayLabel, " Weekday");
    EXPECT_EQ(weekly.Day, 6);
    EXPECT_EQ(weekly.DayText, " Fri.");
    EXPECT_EQ(weekly.HourText, " 12 am");
    EXPECT_EQ(weekly.MinuteText, " 5");
    EXPECT_EQ(weekly.PendingText, "  Friday - January 14, 2000 at  12:05 am");
    const AutoFieldsShown hourly = FillAutoFields(pending, AutoHourly);
    EXPECT_FALSE(hourly.DayVisible);
    EXPECT_FALSE(hourly.HourVisible);
    Options.Flags = Use24Hour;
    const AutoFieldsShown monthly = FillAutoFields(Scheduled(2000, 1, 14, 15, 0), AutoMonthly);
    EXPECT_EQ(monthly.DayLabel, " Day");
    EXPECT_EQ(monthly.DayText, " 14");
    EXPECT_EQ(monthly.HourText, " 15");
    EXPECT_EQ(monthly.PendingText, "  Friday - 14 January, 2000 at  15:00 hrs");
    Options.Flags = 0;
}

TEST(MachineClock, NowInTheMachineFileStartsTheClockThereAndItRunsOn) {
    double serial = 0;
    ASSERT_TRUE(pc::ParseMachineTime("2000-01-01 01:59:00", serial));
    EXPECT_EQ(Shown(serial), "2000-01-01 01:59:00");
    for (const char* bad : {"2000-02-30 01:00:00", "2000-01-01", "2000-01-01 24:00:00", "01/01/2000 01:00:00",
                            "2000-01-01 01:00:00 extra"})
        EXPECT_FALSE(pc::ParseMachineTime(bad, serial)) << bad;
    pc::StartClockAt(serial);
    const double first = pc::Now();
    EXPECT_GE(first, serial);
    EXPECT_LT(first - serial, 60.0 / 86400);
    pc::SetClockSource(nullptr);
}

}  // namespace
