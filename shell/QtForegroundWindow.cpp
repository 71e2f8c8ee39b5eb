/*
 * Answers which window is in front by asking the X server over Qt's xcb connection. It reads the
 * root window's active-window property, then that window's type and class, and maps them to the
 * main window, desktop, taskbar or another program. Without an X11 connection, a screen or the
 * property, it falls back to Qt's focus window.
 */
#include "shell/QtForegroundWindow.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/ForegroundWindow.h"
#include "state/ProgramState.h"

namespace zelvorin::platform {
namespace {

// Owns an xcb reply, which must be released with free(); a null reply leaves the pointer empty.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    // only_if_exists is 1, so an atom the server has never interned answers XCB_ATOM_NONE instead
    // of being created; an error also gives NONE.
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr),
                                     &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window the window manager names as active: nullopt when it keeps no such property.
std::optional<xcb_window_t> ActiveWindow(xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t active = Atom(c, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE) return std::nullopt;
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr), &std::free);
    // One 32-bit item is read; a reply that is not WINDOW-typed or holds under 4 bytes counts as
    // no property.
    if (!r || r->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(r.get()) < 4) return std::nullopt;
    return *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
}

bool HasWindowType(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type) {
    const xcb_atom_t property = Atom(c, "_NET_WM_WINDOW_TYPE");
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 32), nullptr), &std::free);
    if (!r || r->type != XCB_ATOM_ATOM) return false;
    // The value length is in bytes; at most 32 atoms are fetched, each 4 bytes.
    const int count = xcb_get_property_value_length(r.get()) / 4;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    for (int i = 0; i < count; ++i)
        if (atoms[i] == type) return true;
    return false;
}

// The class name in WM_CLASS ("instance\0class\0").
std::string WindowClass(xcb_connection_t* c, xcb_window_t window) {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr),
        &std::free);
    if (!r) return "";
    const int length = xcb_get_property_value_length(r.get());
    const std::string value(static_cast<const char*>(xcb_get_property_value(r.get())),
                            std::size_t(std::max(length, 0)));
    const auto split = value.find('\0');
    if (split == std::string::npos) return value;
    // Returns the second field: for "xterm\0XTerm\0" the split is at 5 and the result "XTerm";
    // with no second NUL, substr takes the rest.
    return value.substr(split + 1, value.find('\0', split + 1) - split - 1);
}

ForegroundWindowInfo WithoutWindowManager() {
    const QWindow* focus = QGuiApplication::focusWindow();
    // Only Qt's focus window being that exact handle counts as our main window; no focus answers
    // the desktop.
    if (focus && MainWindowHandle != 0 && static_cast<std::int64_t>(focus->winId()) == MainWindowHandle)
        return {MainWindowHandle, "Zelvan"};
    return {0, DesktopClassName};
}

ForegroundWindowInfo DesktopForegroundWindow() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return WithoutWindowManager();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return WithoutWindowManager();
    const std::optional<xcb_window_t> active = ActiveWindow(c, screen->root);
    if (!active) return WithoutWindowManager();
    // The property exists but names no window: nothing is active, so the desktop answers.
    if (*active == XCB_WINDOW_NONE) return {0, DesktopClassName};
    if (HasWindowType(c, *active, Atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP"))) return {*active, DesktopClassName};
    if (HasWindowType(c, *active, Atom(c, "_NET_WM_WINDOW_TYPE_DOCK"))) return {*active, TaskbarClassName};
    return {static_cast<std::int64_t>(*active), WindowClass(c, *active)};
}

}  // namespace

// The platform layer calls DesktopForegroundWindow each time it asks for the foreground window.
void InstallDesktopForegroundWindow() { SetForegroundWindowSource(DesktopForegroundWindow); }

}  // namespace zelvorin::platform
