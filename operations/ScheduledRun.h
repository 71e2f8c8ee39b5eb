// The automatic backup as it runs: the main window's one-second tick that starts a due backup or
// marks it pending, and the scheduled run itself (a whole-partition backup of the drives marked
// for automatic backup, or a changed-files backup of each of them).
#pragma once
#include <string>

namespace zelvorin {

enum class MainWindowState { Normal, Maximised, Minimised };

// What the schedule asks of the main window and the pending window. Zelvan's windows implement
// it; the console front end has no window to minimise; tests record the calls.
class ScheduleWindows {
public:
    virtual ~ScheduleWindows() = default;
    virtual MainWindowState MainState() = 0;
    // Shows the main window normal-size, maximised or minimised; its resize handler lays it out.
    virtual void SetMainState(MainWindowState state) = 0;
    // An empty caption gives the main window its own caption back.
    virtual void SetMainCaption(const std::string& caption) = 0;
    // The pending window "Automatic Backup Pending", not modal.
    virtual void ShowPendingWindow() = 0;
    // Whether a due time that passed unseen (the machine was off or suspended, the clock moved
    // on, a run took longer) starts the backup at once. Zelvan offers it in the pending window
    // instead; the console, which has no window to offer it in, runs it.
    virtual bool RunsLateBackupsAtOnce() const { return false; }
    // The main window's drive list (partition bar) shows the current logical drive.
    virtual void ShowCurrentDrive() = 0;
    // The file browser's root listing and the drive list drawn again for the current drive.
    virtual void RedrawBrowserAndDriveList() = 0;
};

// What one tick did.
enum class TickOutcome {
    Busy,          // an operation or a window holds the schedule back
    Disabled,      // automatic backups are disabled
    NotDue,        // AutoTime lies ahead
    Ran,           // the scheduled backup ran
    RanLate,       // the scheduled backup ran after its due minute had passed unseen
    PendingShown,  // the pending window was shown
    Pending,       // due, the user works in another program: marked pending (the window is minimised)
    Waiting,       // due, the user works in another program, and the window is not minimised
    NotOffered,    // due, the user is idle, but nothing may start now (the program is not ready
                   // for disk work)
};

extern const char* const ScheduledBackupCaption;
extern const char* const FileErrorsText;
extern const char* const BadBackupAdviceText;

// True when the foreground window is the main window, the desktop or the taskbar.
bool UserIdle();

// What the schedule does at each tick of the main window's one-second timer.
TickOutcome ScheduleTick(ScheduleWindows& windows);

// One scheduled run: "Full" or "Files" as AutoOptions says, then the schedule moved on, the
// pending state cleared and the settings saved.
void RunScheduledBackup(ScheduleWindows& windows);

}  // namespace zelvorin
