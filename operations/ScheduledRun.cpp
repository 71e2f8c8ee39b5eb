#include "operations/ScheduledRun.h"

#include "disk/LogicalDrives.h"
#include "operations/ChangedFilesBackup.h"
#include "imaging/FatChainCheck.h"
#include "operations/Operations.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/ForegroundWindow.h"
#include "checks/IntegrityCheck.h"
#include "schedule/Schedule.h"
#include "state/Messages.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

const char* const ScheduledBackupCaption = "Scheduled Backup";
const char* const FileErrorsText =
    "There are file errors on one or more partitions, These errors should be corrected before the next backup. "
    "Select 'Files error log' in the System menu to view the files in error. For assistance in correcting the "
    "errors see Correcting file erors in the How To section of Help.";
const char* const BadBackupAdviceText =
    ". Perform a Verify on the logical drives noted to check for futher drive degradation. Backup the logical "
    "drive(s) again to relocate around newly found bad clusters.";
namespace {

constexpr std::size_t ClassNameLength = 13;

void RunFullBackup(ScheduleWindows& windows) {
    Busy = 3;
    const MainWindowState state = windows.MainState();
    // The maximised window is the run's, not the user's choice: the layout to return to is the
    // one the user left.
    const std::int32_t userLayout = Options.WinState;
    windows.SetMainState(MainWindowState::Maximised);
    windows.SetMainCaption(ScheduledBackupCaption);
    RunBackupOperation();
    // The backup ends by clearing Busy; the run is not over until the schedule has moved on, and
    // a message shown below must not let the timer start the same backup again.
    Busy = 3;
    Options.WinState = userLayout;
    if (userLayout == 2) windows.SetMainState(MainWindowState::Normal);
    if (state != MainWindowState::Minimised || !FileErrorList.empty()) {
        windows.SetMainCaption("");
        if (!FileErrorList.empty()) ShowMessage(FileErrorsText, MessagePlain);
    } else {
        windows.SetMainState(MainWindowState::Minimised);
    }
}

void RunIntegrityCheckAfterBackup() {
    CheckNow = false;
    IntegrityCheck();
    if (BadBackupCount != 0) ShowMessage(ErrorText + BadBackupAdviceText, MessagePlain);
}

void RunFilesBackup(ScheduleWindows& windows) {
    const MainWindowState state = windows.MainState();
    if (state == MainWindowState::Minimised)
        windows.SetMainState(Options.WinState == 0 ? MainWindowState::Maximised : MainWindowState::Normal);
    const std::int16_t current = Options.LogIndex;
    EnsureDriveHistory();
    for (int i = 0; i < LogicalDriveCount; ++i) {
        if (!(DriveHistory[i].Flags & SelectedForAutomatic)) continue;
        Options.LogIndex = static_cast<std::int16_t>(i);
        windows.ShowCurrentDrive();
        Busy = 2;
        BackupChangedFiles();
    }
    SaveErrorLog();
    SaveRelocationLog();
    RunIntegrityCheckAfterBackup();
    Options.LogIndex = current;
    windows.RedrawBrowserAndDriveList();
    platform::SetControlEnabled(platform::SystemClose, true);
    if (!FileErrorList.empty())
        ShowMessage(FileErrorsText, MessagePlain);
    else
        windows.SetMainState(state);
}

}  // namespace

bool UserIdle() {
    const platform::ForegroundWindowInfo window = platform::GetForegroundWindow();
    if (window.Handle != 0 && window.Handle == MainWindowHandle) return true;
    const std::string name = window.ClassName.substr(0, ClassNameLength);
    return name.rfind(platform::DesktopClassName, 0) == 0 || name == platform::TaskbarClassName;
}

TickOutcome ScheduleTick(ScheduleWindows& windows) {
    if (Busy != 0) return TickOutcome::Busy;
    if (Options.AutoOptions & AutoDisabled) return TickOutcome::Disabled;
    const double now = platform::Now();
    const bool minimised = windows.MainState() == MainWindowState::Minimised;
    if (now < Options.AutoTime) {
        if (minimised && PendingState == 0) {
            windows.SetMainCaption(ScheduleTitle);
            PendingState = 1;
        }
        return TickOutcome::NotDue;
    }
    const bool idle = UserIdle();
    const bool late = now > Options.AutoTime + MinuteOfDay;
    const bool ready = platform::ControlEnabled(platform::Command2);
    if (late && windows.RunsLateBackupsAtOnce()) {
        if (!ready) return TickOutcome::NotOffered;
        BackupNowRun = false;
        RunScheduledBackup(windows);
        return TickOutcome::RanLate;
    }
    if (PendingState == 2 || late) {
        // A due time that passed unseen is offered as soon as the user is at this program, the
        // desktop or the taskbar, minimised or not: left alone it would never run, and the
        // schedule would never move on.
        if (idle) {
            if (ready) {
                Busy = 1;
                windows.ShowPendingWindow();
                return TickOutcome::PendingShown;
            }
            return TickOutcome::NotOffered;
        }
    } else {
        const bool interrupt = !(Options.Flags & AutoWait);
        if (interrupt || idle) {
            if (!ready) return TickOutcome::NotOffered;
            BackupNowRun = false;
            RunScheduledBackup(windows);
            return TickOutcome::Ran;
        }
    }
    if (minimised && PendingState != 2) {
        windows.SetMainCaption(PendingCaption);
        PendingState = 2;
    }
    return PendingState == 2 ? TickOutcome::Pending : TickOutcome::Waiting;
}

void RunScheduledBackup(ScheduleWindows& windows) {
    Busy = 2;
    Restoring = 0;
    ClearErrorLog();
    ClearRelocationLog();
    FileErrorList.clear();
    // The resize handler leaves the file browser alone while a scheduled run is under way.
    AutoRunning = true;
    if (Options.AutoOptions & AutoFullBackup)
        RunFullBackup(windows);
    else
        RunFilesBackup(windows);
    AutoRunning = false;
    Reschedule();
    PendingState = 0;
    Busy = 0;
    SaveSettings();
}

}  // namespace zelvorin
