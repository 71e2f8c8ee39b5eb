// The start-up of Zelvan: the command-line switches, the single-instance and Windows NT checks,
// the splash window's minimum time, the drive model, the main window in its saved layout, the
// messages about the BACKUP drives and the pending-backup check, in their fixed order. The
// decisions live here, without windows; the windows are reached through StartupWindows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin {

// The command line, compared as a whole with exact case.
enum class StartSwitch {
    Normal,
    Initialise,         // "/I": first backup of fresh BACKUP drives
    InitialiseRestart,  // "/R": the same, then a restart of the system
    Minimise,           // "/s" or "/S": start minimised when a restore is possible
};
StartSwitch ParseStartSwitch(const std::string& commandLine);
// The command line as the program received it: the arguments after the program name, each
// separated from the next by one blank.
std::string CommandLineText(int argc, const char* const* argv);

extern const char* const NotWindowsNtText;
extern const char* const NoDiskDrivesText;
extern const char* const PairDrivesText;
extern const char* const InitialiseDrivesText;
extern const char* const NoBackupDrivesText;
extern const char* const BootDiskReminderText;
// Said when a due automatic backup would be offered but this build has no pending-backup window.
extern const char* const NoPendingWindowText;

// Milliseconds of the pause of an initialization run and of the splash window's minimum time.
constexpr std::uint32_t StartupPauseMs = 5000;
constexpr std::uint32_t SplashMinimumMs = 5000;

// Now cut to the whole minute with the program's own constants (an hour as 0.0416666667 and a
// minute as 0.000694444 of a day, not the exact fractions).
double NowMinute(double now);

// The messages that tell the user what the BACKUP drives need, in the order shown, from the
// state of the Backup and Restore buttons, the BACKUP drives found and the options. With no
// BACKUP drive found and Backup disabled, Configure > Drives and Configure > Alias are
// disabled first.
std::vector<std::string> BackupDriveMessages();

// A due automatic backup is offered at start: automatic backups enabled, "AutoTime" not later
// than `nowMinute`, and the Restore button enabled.
bool PendingBackupDue(double nowMinute);

// The windows start-up works with. The Qt program implements them; tests record the calls.
class StartupWindows {
public:
    virtual ~StartupWindows() = default;
    // Lets pending window events through (the pause of an initialization run).
    virtual void ProcessEvents() = 0;
    // Single instance: true when another instance runs; then its main window is restored.
    virtual bool OtherInstanceRunning() = 0;
    virtual void RestoreOtherInstance(std::int64_t windowHandle) = 0;
    // Shows and repaints the splash window.
    virtual void ShowSplash() = 0;
    // Loads the main window without showing it and answers its window handle.
    virtual std::int64_t LoadMainWindow() = 0;
    virtual void HidePartitionScrollBar() = 0;
    virtual void UnloadSplash() = 0;
    // Initialization run: operation layout, window shown.
    virtual void ShowMainForOperation() = 0;
    // Normal start: the compact layout in a normal-size window, or the full layout maximised.
    virtual void ShowMainCompact() = 0;
    virtual void ShowMainFull() = 0;
    // The pending-backup window, modal.
    virtual void ShowPendingBackup() = 0;
    // Step after the messages: scroll range and value of the partition bar, file buttons,
    // the bar drawn, the minimised caption prepared.
    virtual void FinishMainWindow() = 0;
    virtual void MinimiseMain() = 0;
};

enum class StartupResult {
    Running,        // the main window is up; the program runs on window events
    OtherInstance,  // another instance was asked to restore its window; end
    NotWindowsNt,   // refused; end
    NoDrives,       // no disk drives; end
    Refused,        // another program writes these disks (the writer lock is held); end
};

// The initialization run's backup of every selected drive, the recovery loader and the save.
void RunInitialisationBackup();

// Runs the start-up sequence. `StartTicks` is the tick count when the splash window was shown.
StartupResult RunStartup(const std::string& commandLine, StartupWindows& windows);
extern std::uint32_t StartTicks;

}  // namespace zelvorin
