// The foreground window on this platform's desktop sessions, for the schedule's idle test.
//
// On X11 the window manager names the active window in the root window's _NET_ACTIVE_WINDOW
// property: our own main window answers with its handle; no active window, or a window of the
// desktop type, answers as the desktop ("Progman"); a dock or panel window as the taskbar
// ("Shell_TrayWnd"); any other window as another program (its WM_CLASS class name).
//
// Where no such information exists (no window manager that keeps the property, Qt's offscreen
// platform, Wayland) the stand-in answers our main window while it is the active window of this
// program, and the desktop otherwise: the program cannot see another program in front, and a
// scheduled backup that waited for a user it cannot see would never run.
#pragma once

namespace zelvorin::platform {

// Installs the source above as the platform's foreground window.
void InstallDesktopForegroundWindow();

}  // namespace zelvorin::platform
