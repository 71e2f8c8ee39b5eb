// What the operations and the other windows ask of the main window, without knowing which
// window toolkit (or none) shows it: closing the secondary windows, redrawing the partition bar
// and the browser, the enabled state of the file buttons and the check marks of the Automatic
// menu, and the windows that other subsystems open from the main window's menus.
#pragma once
#include <functional>

#include "platform/Controls.h"

namespace zelvorin {

// Windows the main window opens that are not on a menu: the technical tables behind the hidden
// keys of the Time box and the partition comparison behind the hidden key of the Date box.
constexpr int TECHNICAL_TABLE1 = 90001;
constexpr int TECHNICAL_TABLE2 = 90002;
constexpr int COMPARE_PARTITION = 90003;
// What the automatic backup schedule does at each tick of the main window's one-second timer
// (the timer itself keeps the Date and Time boxes).
constexpr int SCHEDULE_TICK = 90004;
// The browser's root listing of the current logical drive with its panes drawn.
constexpr int BROWSER_REFRESH = 90005;
// The pending-backup window, shown modally at start when a backup fell due.
constexpr int PENDING_BACKUP = 90006;
// Prepares the minimised main window's caption with the next automatic backup time.
constexpr int SCHEDULE_TITLE = 90007;
// The main window was minimised: the schedule notes that its minimised caption is not shown yet.
constexpr int MAIN_MINIMISED = 90008;
// The browser's folder listed again where it is (the root, or the open folder), its place kept.
constexpr int BROWSER_REFRESH_FOLDER = 90009;

// Unloads every secondary window of the program. Called first by every top-level menu click
// and every command button.
void CloseSecondaryWindows();
// Redraws the partition bar for the drive at its scroll value.
void DrawPartitionBar();
// Lists the root folder of the current logical drive and draws the browser panes (the
// browser's BROWSER_REFRESH action).
void RefreshBrowser();
// Lists the folder the browser shows again (the root when it shows the root) and draws the panes,
// keeping the open folders, the selected row and the scroll position (the browser's
// BROWSER_REFRESH_FOLDER action): what an operation that changed the copy leaves the user with.
void RefreshBrowserFolder();
// Draws both browser panes in the window that shows them (nothing without a window); the
// browser fits its rows first (DrawPanes, filesys/BrowserNavigation.h).
void DrawPanesInWindow();
// Checks Automatic > Enable while automatic backups are enabled and Automatic > Files while
// they are changed-files backups.
void SetAutomaticChecks();

// The window side of the calls above; a front end without windows leaves them empty.
struct MainWindowHooks {
    std::function<void()> CloseSecondaryWindows;
    std::function<void()> DrawPartitionBar;
    std::function<void()> DrawPanes;
    // An action was registered or removed: the control with that id is built or no longer is.
    std::function<void(int)> FeatureChanged;
};
void SetMainWindowHooks(MainWindowHooks hooks);

// The action of a menu item (or of one of the ids above) that belongs to another subsystem's
// window; the window's subsystem registers it. Returns false when nothing is registered.
// Registering is also what makes the control available (state/Features.h).
void SetMenuAction(int id, std::function<void()> action);
bool RunMenuAction(int id);
bool HasMenuAction(int id);

}  // namespace zelvorin
