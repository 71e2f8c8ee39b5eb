#include "shell/Startup.h"

#include <algorithm>

#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "imaging/ImagingState.h"
#include "operations/Operations.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/DateSerial.h"
#include "platform/SystemInfo.h"
#include "platform/View.h"
#include "shell/DriveModel.h"
#include "state/DriveRows.h"
#include "state/Features.h"
#include "state/InstanceLock.h"
#include "state/MainWindow.h"
#include "state/Messages.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

std::uint32_t StartTicks = 0;

const char* const NotWindowsNtText = "This program Is designed specifically for Windows NT.";
const char* const NoDiskDrivesText = "Zelvorin did not detect any disk drives.";
const char* const PairDrivesText =
    "Zelvorin has detected that a new backup drive has been installed. Upon exiting this window click on "
    "the 'Configure' menu and 'Drives' submenu to match the DOS drives to the BACKUP drives.";
const char* const InitialiseDrivesText =
    "Zelvorin has detected that a new backup drive has been installed. Upon exiting this window click on "
    "the 'Backup' button to verify the integrity of the BACKUP drive and perform an exact copy of your "
    "system disk(s).";
const char* const NoBackupDrivesText =
    "Zelvorin has not detected any backup drives. Exit Zelvorin and execute the 'Configure' program in the "
    "Zelvorin program group to assign backup drives.";
const char* const BootDiskReminderText =
    "Have you made your boot disk? The most important benefit of Zelvorin is to provide you the means to "
    "recover from a catastrophic failure of your system disk. To enable this important function you must "
    "create a boot disk by selecting 'Boot Disk' in the Configure menu. Store this disk in a safe place "
    "where it can be easily located.";
const char* const NoPendingWindowText =
    "An automatic backup is due, but the window that offers it is not part of this build of Zelvorin yet.";

StartSwitch ParseStartSwitch(const std::string& commandLine) {
    if (commandLine == "/I") return StartSwitch::Initialise;
    if (commandLine == "/R") return StartSwitch::InitialiseRestart;
    if (commandLine == "/s" || commandLine == "/S") return StartSwitch::Minimise;
    return StartSwitch::Normal;
}

std::string CommandLineText(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

double NowMinute(double now) {
    const platform::DateTimeParts fields = platform::SplitDateSerial(now);
    return platform::WholeDays(now) + fields.hour * 0.0416666667 + fields.minute * 0.000694444;
}

std::vector<std::string> BackupDriveMessages() {
    const bool backupEnabled = platform::ControlEnabled(platform::Command1);
    const bool restoreEnabled = platform::ControlEnabled(platform::Command2);
    const bool backupDriveFound =
        std::any_of(PhysicalDrives.begin(), PhysicalDrives.end(), [](const PhysicalDrive& d) { return d.IsBackup(); });
    std::vector<std::string> messages;
    if (!backupEnabled && backupDriveFound) {
        messages.push_back(PairDrivesText);
    } else if (backupEnabled && !restoreEnabled && backupDriveFound) {
        messages.push_back(InitialiseDrivesText);
    } else if (!backupEnabled && !backupDriveFound) {
        platform::SetControlEnabled(platform::CONFIGURE_DRIVES, false);
        platform::SetControlEnabled(platform::CONFIGURE_ALIAS, false);
        messages.push_back(NoBackupDrivesText);
    }
    // The reminder sends the user to the Boot disk window, until a recovery diskette is made.
    if (!(Options.Flags & BootDiskMade) && restoreEnabled) messages.push_back(BootDiskReminderText);
    return messages;
}

bool PendingBackupDue(double nowMinute) {
    return !(Options.AutoOptions & AutoDisabled) && Options.AutoTime <= nowMinute &&
           platform::ControlEnabled(platform::Command2);
}

void RunInitialisationBackup() {
    RunBackupOperation();
    WriteRecoveryLoader();
    SaveSettings();
}

StartupResult RunStartup(const std::string& commandLine, StartupWindows& windows) {
    const StartSwitch start = ParseStartSwitch(commandLine);
    CommandLine = commandLine;
    const bool initialising = start == StartSwitch::Initialise || start == StartSwitch::InitialiseRestart;

    // 1. Let the setup program finish before anything else happens.
    if (initialising) {
        const std::uint32_t begin = platform::GetTickCount();
        while (platform::GetTickCount() - begin < StartupPauseMs) {
            windows.ProcessEvents();
            platform::Sleep(std::min<std::uint32_t>(10, StartupPauseMs - (platform::GetTickCount() - begin)));
        }
    }

    // 2. The program folder (AppPath) is set by the caller, which also loaded the machine.
    MessageMode = 0;

    // 3. Single instance.
    if (windows.OtherInstanceRunning()) {
        const std::int64_t handle = ReadWindowHandle();
        if (handle != 0) windows.RestoreOtherInstance(handle);
        return StartupResult::OtherInstance;
    }

    // One writer per set of disks: a Zelvan of another session, or a console run, may hold the
    // lock beside the settings file. This one then writes nothing, not even its window handle.
    if (std::string refusal; TryWriterLock("Zelvan", refusal) != WriterLockState::Taken) {
        ShowMessage(refusal, 0, true);
        return StartupResult::Refused;
    }

    // 4. Windows NT only.
    platform::OSVERSIONINFO version;
    platform::GetVersionExA(version);
    if (version.PlatformId != platform::VER_PLATFORM_WIN32_NT) {
        ShowMessage(NotWindowsNtText, 0, true);
        return StartupResult::NotWindowsNt;
    }
    WinMajorVersion = version.MajorVersion;

    // 5. The splash window.
    ResetDriveModel();
    Busy = 1;
    StartupDone = false;
    UiReady = false;
    windows.ShowSplash();
    StartTicks = platform::GetTickCount();

    // 6. The main window, loaded but not shown; its handle goes to the settings file at once.
    MainWindowHandle = windows.LoadMainWindow();
    SaveWindowHandle();

    // 8.-10. The drive model (7: the help path comes with the program folder).
    if (BuildDriveModel() == DriveModelResult::NoDrives) {
        windows.UnloadSplash();
        ShowMessage(NoDiskDrivesText, 0, true);
        return StartupResult::NoDrives;
    }

    // 11. One logical drive: the partition bar has nothing to scroll.
    if (LogicalDriveCount == 1) {
        Options.LogIndex = 0;
        windows.HidePartitionScrollBar();
    }

    // 12. Date and time boxes.
    const double now = platform::Now();
    platform::CurrentView().SetDateTime(DateBoxText(now), TimeBoxText(now));

    // 13. The splash window stays at least five seconds. The wait lets window events through
    // (input is dropped while Busy is set), so the splash window stays painted meanwhile.
    for (;;) {
        const std::uint32_t elapsed = platform::GetTickCount() - StartTicks;
        if (elapsed >= SplashMinimumMs) break;
        windows.ProcessEvents();
        platform::Sleep(std::min<std::uint32_t>(10, SplashMinimumMs - elapsed));
    }
    windows.UnloadSplash();

    // 14.
    AutoRunning = false;

    if (initialising) {
        // 15. Initialization run: the first backup of the BACKUP drives.
        windows.ShowMainForOperation();
        Busy = 1;
        Restoring = 0;
        RunInitialisationBackup();
        Busy = 0;
    } else {
        // 16. The main window in its saved layout.
        if (Options.WinState == 2 && platform::ControlEnabled(platform::Command2))
            windows.ShowMainCompact();
        else
            windows.ShowMainFull();
        platform::CurrentView().Repaint();

        // 17. What the BACKUP drives need, then a backup that fell due while the program was not running.
        for (const std::string& text : BackupDriveMessages()) ShowMessage(text, 0, true);
        if (PendingBackupDue(NowMinute(platform::Now())) && FeatureBuilt(PENDING_BACKUP)) windows.ShowPendingBackup();
    }

    // 18. Idle.
    StartupDone = true;
    SetAutomaticChecks();
    windows.FinishMainWindow();
    UpdateFileButtons();
    DrawPartitionBar();
    UiReady = true;
    Busy = 0;

    // 19.
    if (start == StartSwitch::Minimise && platform::ControlEnabled(platform::Command2)) windows.MinimiseMain();
    return StartupResult::Running;
}

}  // namespace zelvorin
