/*
 * Forwards the main window's drawing and closing requests to hooks that the window front end
 * installs, and keeps a table of menu actions by id that other subsystems register and run. A
 * request whose hook is empty does nothing, so a front end without windows can leave hooks unset.
 */
#include "state/MainWindow.h"

#include <map>

#include "state/Settings.h"

namespace zelvorin {
namespace {

MainWindowHooks hooks;
std::map<int, std::function<void()>> menuActions;

}  // namespace

void CloseSecondaryWindows() {
    if (hooks.CloseSecondaryWindows) hooks.CloseSecondaryWindows();
}

void DrawPartitionBar() {
    if (hooks.DrawPartitionBar) hooks.DrawPartitionBar();
}

void DrawPanesInWindow() {
    if (hooks.DrawPanes) hooks.DrawPanes();
}

void RefreshBrowser() { RunMenuAction(BROWSER_REFRESH); }

void RefreshBrowserFolder() { RunMenuAction(BROWSER_REFRESH_FOLDER); }

void SetAutomaticChecks() {
    platform::SetControlChecked(platform::AUTOMATIC_ENABLE, !(Options.AutoOptions & AutoDisabled));
    platform::SetControlChecked(platform::AUTOMATIC_FILES, !(Options.AutoOptions & AutoFullBackup));
}

void SetMainWindowHooks(MainWindowHooks h) { hooks = std::move(h); }

void SetMenuAction(int id, std::function<void()> action) {
    if (action)
        menuActions[id] = std::move(action);
    else
        menuActions.erase(id);
    // The hook is told after both registering and removing, so the control can follow the table
    // either way.
    if (hooks.FeatureChanged) hooks.FeatureChanged(id);
}

bool HasMenuAction(int id) { return menuActions.count(id) != 0; }

bool RunMenuAction(int id) {
    const auto it = menuActions.find(id);
    if (it == menuActions.end()) return false;
    // Running a copy rather than the map entry keeps the function alive if the action replaces or
    // erases its own id while it runs.
    const std::function<void()> action = it->second;  // the action may re-register itself
    action();
    return true;
}

}  // namespace zelvorin
