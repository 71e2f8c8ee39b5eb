// The foreground window of the desktop session: the window the user works in, and its class
// name. The schedule reads it to tell whether the user is working in another program; the
// program's own main window, the desktop ("Progman") and the taskbar ("Shell_TrayWnd") count as
// the user being idle.
//
// A desktop front end installs a source that asks its window system (Zelvan on X11: the window
// manager's active window). Without one, as in the console front end, there is no other program
// the user could be working in: the answer is the desktop.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace zelvorin::platform {

extern const char* const DesktopClassName;  // "Progman"
extern const char* const TaskbarClassName;  // "Shell_TrayWnd"

struct ForegroundWindowInfo {
    std::int64_t Handle = 0;  // 0: no window is active
    std::string ClassName;
};

// Installs the source (empty restores the answer "the desktop").
void SetForegroundWindowSource(std::function<ForegroundWindowInfo()> source);
ForegroundWindowInfo GetForegroundWindow();

}  // namespace zelvorin::platform
