// Start-up over hand-made disks: which message the user gets for each drive situation, the
// enabled buttons and menus of the main window, the command-line switches, the splash window's
// five seconds and the pause of an initialization run (both on the fake clock), the Windows NT
// refusal, the saved layout, and the single-instance rule.
#include <QApplication>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/Controls.h"
#include "shell/frmPending.h"
#include "state/Features.h"
#include "state/MainWindow.h"
#include "shell/QtStartup.h"
#include "shell/Startup.h"
#include "shell/frmMain.h"
#include "shell/frmStartup.h"
#include "tests/gui/support/GuiTest.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::guitest;
namespace pc = zelvorin::platform;

namespace {

// Start-up windows that note when the splash window came and went and how often events were let
// through.
class ObservedStartup : public QtStartupWindows {
public:
    using QtStartupWindows::QtStartupWindows;
    // Counts each call before passing it on. The /I test expects more than ten calls during its
    // pause, and the lower-case switch test expects none at all.
    void ProcessEvents() override {
        ++EventsProcessed;
        QtStartupWindows::ProcessEvents();
    }
    // The tick is read before the base shows the splash, so it can be compared with the fixture's
    // startTicks. Visibility is read after the base call, once the base has had its chance to put
    // the window up.
    void ShowSplash() override {
        SplashShownAt = pc::GetTickCount();
        QtStartupWindows::ShowSplash();
        SplashVisible = Splash()->isVisible();
    }
    // The tick is read before the base unloads the splash. The five-second test measures from
    // StartTicks to this value.
    void UnloadSplash() override {
        SplashUnloadedAt = pc::GetTickCount();
        QtStartupWindows::UnloadSplash();
    }
    // Counts offers of a backup that fell due. The tests expect one with AutoOptions=4 and a past
    // AutoTime, and zero with AutoOptions=260 or without a valid backup.
    void ShowPendingBackup() override {
        ++PendingShown;
        QtStartupWindows::ShowPendingBackup();
    }
    int EventsProcessed = 0;
    int PendingShown = 0;
    bool SplashVisible = false;
    // Both hold platform tick counts. Tests take differences by unsigned subtraction from a start
    // tick, e.g. SplashUnloadedAt - StartTicks.
    std::uint32_t SplashShownAt = 0;
    std::uint32_t SplashUnloadedAt = 0;
};

// Each test builds a drive situation in the GuiTest folder and runs start-up through observed
// windows. Their instance folder is a separate TestFolder from the one holding the disks.
class Startup : public GuiTest {
protected:
    // Disks and settings are written first. The clock is noted only after that, right before
    // RunStartup, so splash ticks measure start-up alone. The defaults pass no settings text and
    // an empty command line, which ParseStartSwitch reads as Normal.
    StartupResult Start(DriveSituation situation, const std::string& settings = "", const std::string& line = "") {
        PrepareSituation(folder, situation, settings);
        startTicks = pc::GetTickCount();
        return RunStartup(line, windows);
    }
    // Keeps only the text of each recorded message, in the order shown. Expectations can then be
    // plain string vectors, with an empty vector meaning no message.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : view.Messages) texts.push_back(m.Text);
        return texts;
    }
    testsupport::TestFolder instanceFolder;
    // Shared by Start and most tests. A second ObservedStartup built on the same instance folder
    // while this one runs is answered with OtherInstance.
    ObservedStartup windows{QString::fromStdString(instanceFolder.Path())};
    std::uint32_t startTicks = 0;
};

const std::string BackedUp = "[Options]\nFlag=16384\n";          // the take-control notice was shown
const std::string BackedUpBootDisk = "[Options]\nFlag=49152\n";  // ... and the boot disk made

// The last two cases have the same drive situation and differ only in Flag. With BackedUpBootDisk
// no boot-disk reminder comes, so the expected messages are empty.
TEST_F(Startup, EachDriveSituationGetsItsMessageAndItsButtons) {
    struct Case {
        DriveSituation situation;
        std::string settings;
        std::vector<std::string> messages;
        bool backup, restore, drivesMenu;
    } cases[] = {
        {DriveSituation::NoBackupDrive, "", {NoBackupDrivesText}, false, false, false},
        {DriveSituation::BackupNotPaired, "", {PairDrivesText}, false, false, true},
        {DriveSituation::PairedNeverBackedUp, "", {InitialiseDrivesText}, true, false, true},
        {DriveSituation::BackedUpAndVerified, BackedUp, {BootDiskReminderText}, true, true, true},
        {DriveSituation::BackedUpAndVerified, BackedUpBootDisk, {}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.situation));
        // Calls the fixture hooks by hand so each case starts from fresh program-wide state. gtest
        // still calls TearDown once more after the loop, for the last case.
        TearDown();
        SetUp();
        // Cleared after SetUp so Texts() holds only this case's messages.
        view.Messages.clear();
        // A local ObservedStartup is used, not the fixture's windows, so each case runs with
        // windows that have not yet been through start-up.
        ObservedStartup run{QString::fromStdString(instanceFolder.Path())};
        PrepareSituation(folder, c.situation, c.settings);
        ASSERT_EQ(RunStartup("", run), StartupResult::Running);
        EXPECT_EQ(Texts(), c.messages);
        frmMain* m = run.Main();
        ASSERT_NE(m, nullptr);
        // The window follows the program-wide state, and the state is what the drives say.
        EXPECT_EQ(m->Command1->isEnabled(), c.backup);
        // The platform control table and the widget must agree on Command1.
        EXPECT_EQ(pc::ControlEnabled(pc::Command1), c.backup);
        for (QWidget* w : {static_cast<QWidget*>(m->Command2), static_cast<QWidget*>(m->Command4)})
            EXPECT_EQ(w->isEnabled(), c.restore);
        // Controls of functions this build does not have stay disabled whatever the drives say.
        for (int id : {pc::SELECT_MENU, pc::AUTOMATIC_MENU, pc::INTEGRITY_MENU}) {
            // The platform state follows the drives whatever the build. Only the menu item is also
            // gated by FeatureBuilt, so an unbuilt feature shows a disabled item while its
            // platform state is enabled.
            EXPECT_EQ(pc::ControlEnabled(static_cast<pc::ControlId>(id)), c.restore) << id;
            EXPECT_EQ(m->MenuItem(id)->isEnabled(), c.restore && FeatureBuilt(id)) << id;
        }
        for (int id : {pc::CONFIGURE_DRIVES, pc::CONFIGURE_ALIAS}) {
            EXPECT_EQ(pc::ControlEnabled(static_cast<pc::ControlId>(id)), c.drivesMenu) << id;
            EXPECT_EQ(m->MenuItem(id)->isEnabled(), c.drivesMenu && FeatureBuilt(id)) << id;
        }
        EXPECT_TRUE(m->MenuItem(pc::SYSTEM_MENU)->isEnabled());
        EXPECT_TRUE(m->MenuItem(pc::CONFIGURE_MENU)->isEnabled());
        // A backed-up drive enables the file buttons; the summary line is shown.
        EXPECT_EQ(pc::ControlEnabled(pc::Command7), c.restore);
        EXPECT_EQ(pc::ControlEnabled(pc::Command8), c.restore);
        EXPECT_EQ(m->Command7->isEnabled(), c.restore && FeatureBuilt(pc::Command7));
        EXPECT_EQ(m->Command8->isEnabled(), c.restore && FeatureBuilt(pc::Command8));
        // Legend1 shows exactly the text the platform control table holds for it.
        EXPECT_EQ(m->Legend1->text().toStdString(), pc::ControlText(pc::Legend1));
        EXPECT_TRUE(m->Legend1->text().startsWith("The System capacity equals"));
        // Idle at the end.
        EXPECT_TRUE(StartupDone);
        EXPECT_TRUE(UiReady);
        EXPECT_EQ(Busy, 0);
        EXPECT_TRUE(m->isVisible());
        EXPECT_TRUE(m->isMaximized());
        EXPECT_EQ(m->CurrentLayout(), pc::Layout::Full);
        // One logical drive: the partition bar has no scroll bar and shows C: highlighted.
        EXPECT_FALSE(m->Selectscroll->isVisible());
        EXPECT_TRUE(m->SelectIndex->isVisible());
        EXPECT_EQ(m->SelectIndex->PrintedTexts().value(0), "C:");
        // Closes this case's window before the next case's TearDown and SetUp.
        run.Main()->close();
    }
}

// Start-up stops with NoDrives after its one message. By then the main window exists and its
// handle is written as LoadState, e.g. handle 4242 gives "LoadState=4242", while the splash is
// already gone.
TEST_F(Startup, NoDiskDrivesEndsAfterTheMessageWithTheWindowHandleWritten) {
    EXPECT_EQ(Start(DriveSituation::NoDrive), StartupResult::NoDrives);
    EXPECT_EQ(Texts(), std::vector<std::string>{NoDiskDrivesText});
    ASSERT_NE(windows.Main(), nullptr);
    EXPECT_NE(MainWindowHandle, 0);
    EXPECT_NE(Settings().find("LoadState=" + std::to_string(MainWindowHandle)), std::string::npos);
    EXPECT_EQ(windows.Splash(), nullptr);
}

// Appends a Platform=Windows95 section to the prepared machine.ini and reloads it. The run must
// then stop before any window or settings file is made.
TEST_F(Startup, AnotherPlatformThanWindowsNtIsRefusedWithoutWritingAnything) {
    PrepareSituation(folder, DriveSituation::PairedNeverBackedUp);
    testsupport::WriteTextFile(folder.File("machine.ini"), testsupport::ReadTextFile(folder.File("machine.ini")) +
                                                               "[System]\nPlatform=Windows95\n");
    std::string error;
    // A failed load would end start-up for another reason, so the load is checked first and its
    // error goes into the failure output.
    ASSERT_TRUE(pc::LoadMachine(folder.File("machine.ini"), error)) << error;
    EXPECT_EQ(RunStartup("", windows), StartupResult::NotWindowsNt);
    EXPECT_EQ(Texts(), std::vector<std::string>{"This program Is designed specifically for Windows NT."});
    EXPECT_EQ(windows.Main(), nullptr);
    EXPECT_EQ(windows.Splash(), nullptr);
    // The settings file does not exist, so nothing was written.
    EXPECT_FALSE(std::filesystem::exists(SettingsPath));
}

// On a normal start the program's StartTicks, the fixture's startTicks and the splash tick are one
// moment. The unload must land in [start + SplashMinimumMs, start + SplashMinimumMs + 50). For
// example, with a start of 1000 and a 5000 ms minimum, the window is [6000, 6050).
TEST_F(Startup, TheSplashWindowStaysFiveSecondsByThePlatformClock) {
    ASSERT_EQ(Start(DriveSituation::PairedNeverBackedUp), StartupResult::Running);
    EXPECT_TRUE(windows.SplashVisible);
    EXPECT_EQ(windows.SplashShownAt, startTicks);  // no pause on a normal start
    EXPECT_EQ(StartTicks, windows.SplashShownAt);
    EXPECT_GE(windows.SplashUnloadedAt - StartTicks, SplashMinimumMs);
    EXPECT_LT(windows.SplashUnloadedAt - StartTicks, SplashMinimumMs + 50);
    EXPECT_EQ(windows.Splash(), nullptr);
}

// With /I the splash comes only after the pause. It must fall between StartupPauseMs and
// StartupPauseMs + 50 after startTicks, and events keep flowing during the pause.
TEST_F(Startup, InitializationSwitchesPauseFiveSecondsLettingEventsThrough) {
    // "/I" pauses before anything else (here it then finds no drives and ends).
    EXPECT_EQ(Start(DriveSituation::NoDrive, "", "/I"), StartupResult::NoDrives);
    EXPECT_GE(windows.SplashShownAt - startTicks, StartupPauseMs);
    EXPECT_LT(windows.SplashShownAt - startTicks, StartupPauseMs + 50);
    EXPECT_GT(windows.EventsProcessed, 10);
}

// Only "/I", "/R", "/S" and "/s" are switches. "/s" is the one lower-case form accepted, while
// "/i" and "/r" are not. Padding, a second switch or "-" all give Normal.
TEST_F(Startup, TheCommandLineIsComparedWholeWithExactCase) {
    struct Case {
        const char* line;
        StartSwitch expected;
    } cases[] = {{"/I", StartSwitch::Initialise}, {"/R", StartSwitch::InitialiseRestart},
                 {"/s", StartSwitch::Minimise},   {"/S", StartSwitch::Minimise},
                 {"/i", StartSwitch::Normal},     {"/r", StartSwitch::Normal},
                 {" /I", StartSwitch::Normal},    {"/I ", StartSwitch::Normal},
                 {"/I /R", StartSwitch::Normal},  {"", StartSwitch::Normal},
                 {"/S /S", StartSwitch::Normal},  {"-S", StartSwitch::Normal}};
    // The line is quoted in the failure output so leading and trailing spaces can be seen.
    for (const Case& c : cases) EXPECT_EQ(ParseStartSwitch(c.line), c.expected) << '"' << c.line << '"';
    const char* argv[] = {"Zelvan", "/I", "/R"};
    // CommandLineText joins the arguments after the program name with single spaces, and gives an
    // empty string when there are none. The joined "/I /R" parses as Normal by the table above.
    EXPECT_EQ(CommandLineText(3, argv), "/I /R");
    EXPECT_EQ(CommandLineText(1, argv), "");
}

// "/i" parses as Normal, so there is no pause: the splash comes at startTicks and ProcessEvents is
// never called.
TEST_F(Startup, LowerCaseSwitchesMakeANormalStartWithoutPause) {
    EXPECT_EQ(Start(DriveSituation::NoDrive, "", "/i"), StartupResult::NoDrives);
    EXPECT_EQ(windows.SplashShownAt, startTicks);
    EXPECT_EQ(windows.EventsProcessed, 0);
}

TEST_F(Startup, MinimiseSwitchMinimisesOnlyWhenRestoreIsPossible) {
    ASSERT_EQ(Start(DriveSituation::BackedUpAndVerified, BackedUpBootDisk, "/S"), StartupResult::Running);
    EXPECT_TRUE(windows.Main()->isMinimized());
    windows.Main()->close();
}

TEST_F(Startup, MinimiseSwitchWithoutABackupLeavesTheWindowUp) {
    // "/s" also maps to Minimise. The window stays up here because there is no backup yet, not
    // because of the letter case.
    ASSERT_EQ(Start(DriveSituation::PairedNeverBackedUp, "", "/s"), StartupResult::Running);
    EXPECT_FALSE(windows.Main()->isMinimized());
}

// With WinState=2 and a valid backup the window opens in the compact layout, not maximized.
// Command1 is hidden, Command7 is shown and the drive configuration item is disabled.
TEST_F(Startup, SavedCompactStateOpensCompactOnlyWithAValidBackup) {
    ASSERT_EQ(Start(DriveSituation::BackedUpAndVerified, "[Options]\nFlag=49152\nWinState=2\n"),
              StartupResult::Running);
    EXPECT_EQ(windows.Main()->CurrentLayout(), pc::Layout::Compact);
    EXPECT_FALSE(windows.Main()->isMaximized());
    EXPECT_FALSE(windows.Main()->Command1->isVisible());
    EXPECT_TRUE(windows.Main()->Command7->isVisible());
    EXPECT_FALSE(windows.Main()->MenuItem(pc::CONFIGURE_DRIVES)->isEnabled());
}

TEST_F(Startup, SavedCompactStateWithoutABackupOpensFull) {
    ASSERT_EQ(Start(DriveSituation::PairedNeverBackedUp, "[Options]\nWinState=2\n"), StartupResult::Running);
    EXPECT_EQ(windows.Main()->CurrentLayout(), pc::Layout::Full);
    EXPECT_TRUE(windows.Main()->isMaximized());
}

// ThroughModalWindows runs start-up and hands each modal window to the handler. Clicking Command2
// on the pending window moves AutoTime by one day, 36525.5 to 36526.5. No message is shown and
// Busy ends at zero.
TEST_F(Startup, ABackupThatFellDueIsOfferedUnlessAutomaticBackupsAreDisabled) {
    // AutoTime 36525.5 (31 December 1999, noon) is before the clock's 23:15. The pending window
    // comes up modally; Reschedule moves the daily time on to the next noon.
    StartupResult result = StartupResult::NoDrives;
    QString title;
    const int shown = ThroughModalWindows(
        [&] {
            result =
                Start(DriveSituation::BackedUpAndVerified, "[Options]\nFlag=49152\nAutoOptions=4\nAutoTime=36525.5\n");
        },
        [&](QWidget* w) {
            title = w->windowTitle();
            // Only a frmPending is clicked. The title of any modal window is recorded, and the
            // test expects exactly one.
            if (auto* pending = qobject_cast<frmPending*>(w)) pending->Command2->click();
        });
    ASSERT_EQ(result, StartupResult::Running);
    EXPECT_EQ(windows.PendingShown, 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(title, "Automatic Backup Pending");
    EXPECT_TRUE(Texts().empty());
    EXPECT_DOUBLE_EQ(Options.AutoTime, 36526.5);
    EXPECT_EQ(Busy, 0);
    windows.Main()->close();
}

TEST_F(Startup, DisabledAutomaticBackupsOfferNothing) {
    // Same due time as the offering test but AutoOptions=260. Neither a pending window nor a
    // message comes.
    ASSERT_EQ(Start(DriveSituation::BackedUpAndVerified, "[Options]\nFlag=49152\nAutoOptions=260\nAutoTime=36525.5\n"),
              StartupResult::Running);
    EXPECT_EQ(windows.PendingShown, 0);
    EXPECT_TRUE(Texts().empty());
    windows.Main()->close();
}

TEST_F(Startup, NoPendingOfferWithoutAValidBackup) {
    ASSERT_EQ(Start(DriveSituation::PairedNeverBackedUp, "[Options]\nAutoOptions=4\nAutoTime=36525.5\n"),
              StartupResult::Running);
    EXPECT_EQ(windows.PendingShown, 0);
}

// NowMinute uses rounded hour and minute constants. For 13:45:30 it gives 36526 + 0.5416666671 +
// 0.03124998 = 36526.5729166471. The exact minute is 36526 + 825/1440 = 36526.5729166667, so
// NowMinute is about 2e-8 lower.
TEST(NowMinute, CutsToTheMinuteWithTheProgramsConstants) {
    // 13:45:30 on 1 January 2000.
    const double now = 36526 + (13 * 3600 + 45 * 60 + 30) / 86400.0;
    EXPECT_DOUBLE_EQ(NowMinute(now), 36526 + 13 * 0.0416666667 + 45 * 0.000694444);
    EXPECT_NE(NowMinute(now), 36526 + (13 * 60 + 45) / 1440.0);
    // AutoTime exactly at the whole minute computed the exact way is later than NowMinute, so
    // the backup of that minute is not yet due.
    EXPECT_LT(NowMinute(now), 36526 + (13 * 60 + 45) / 1440.0);
}

// The first window is minimized, then a second start on the same instance folder ends with
// OtherInstance. It makes no window and shows no message. The first window is then restored, and
// the recorded handle stays unchanged.
TEST_F(Startup, ASecondStartAsksTheFirstToRestoreItsWindowAndEnds) {
    ASSERT_EQ(Start(DriveSituation::BackedUpAndVerified, BackedUpBootDisk), StartupResult::Running);
    frmMain* first = windows.Main();
    first->showMinimized();
    ASSERT_TRUE(first->isMinimized());
    const std::int64_t handle = MainWindowHandle;
    ASSERT_NE(handle, 0);

    ObservedStartup second{QString::fromStdString(instanceFolder.Path())};
    view.Messages.clear();
    EXPECT_EQ(RunStartup("", second), StartupResult::OtherInstance);
    EXPECT_EQ(second.Main(), nullptr);
    EXPECT_TRUE(view.Messages.empty());
    // Gives the restore request up to 50 rounds of 20 ms event processing, and stops as soon as
    // the window is no longer minimized.
    for (int i = 0; i < 50 && first->isMinimized(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(MainWindowHandle, handle);
    first->close();
}

TEST_F(Startup, AClosedWindowIsNotRestored) {
    ASSERT_EQ(Start(DriveSituation::BackedUpAndVerified, BackedUpBootDisk), StartupResult::Running);
    frmMain* first = windows.Main();
    first->close();  // Unload: LoadState 0
    // Closing writes LoadState=0 and clears the handle, yet a second start still ends as
    // OtherInstance.
    EXPECT_NE(Settings().find("LoadState=0"), std::string::npos);
    EXPECT_EQ(MainWindowHandle, 0);
    ObservedStartup second{QString::fromStdString(instanceFolder.Path())};
    EXPECT_EQ(RunStartup("", second), StartupResult::OtherInstance);
}

// The recording view, with a look at the main window each time a message comes up.
class LookingView : public RecordingView {
public:
    // Look runs before the base records the message, so it samples the window as each message
    // comes up.
    int ShowMessage(const std::string& text, int mode, bool modal) override {
        if (Look) Look();
        return RecordingView::ShowMessage(text, mode, modal);
    }
    std::function<void()> Look;
};

// LogIndex=1 makes D: current. Each message records the bar's scroll value, or -1 when SelectIndex
// is hidden. Every entry must be 1.
TEST_F(Startup, ThePartitionBarShowsTheCurrentDriveWhileAStartUpNoticeIsUp) {
    // D: is current; start-up notices come up (the boot disk reminder comes at every start until
    // a diskette is made).
    PrepareSituation(folder, DriveSituation::BackedUpAndVerified, BackedUp + "LogIndex=1\n");
    // A second disk image, so that start-up finds two logical drives, as checked below.
    WriteDosDisk(folder.File("dos.img"), 20, {6, 10, DosSerial}, {{6, 6, 0x2468ACE0}});
    LookingView looking;
    // Messages now go to this view, so the test reads looking.Messages rather than Texts().
    InstallRecordingView(looking);
    std::vector<int> shown;
    looking.Look = [&] {
        frmMain* m = windows.Main();
        // The bar shows the current drive with its highlight.
        shown.push_back(m->SelectIndex->isVisible() ? m->Selectscroll->value() : -1);
    };
    ASSERT_EQ(RunStartup("", windows), StartupResult::Running);
    ASSERT_EQ(LogicalDriveCount, 2);
    // The reminder, and the notice that D:'s BACKUP region has no copy yet.
    ASSERT_FALSE(looking.Messages.empty());
    EXPECT_EQ(shown, std::vector<int>(looking.Messages.size(), 1));
    EXPECT_EQ(Options.LogIndex, 1);
    EXPECT_EQ(windows.Main()->Selectscroll->value(), 1);
    windows.Main()->close();
}

}  // namespace
