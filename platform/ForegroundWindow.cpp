/*
 * Keeps one installed source for the foreground-window query. With no source, or after an empty
 * one is installed, the answer is handle 0 with the desktop class name.
 */
#include "platform/ForegroundWindow.h"

namespace zelvorin::platform {
namespace {

std::function<ForegroundWindowInfo()> source;

}  // namespace

const char* const DesktopClassName = "Progman";
const char* const TaskbarClassName = "Shell_TrayWnd";

void SetForegroundWindowSource(std::function<ForegroundWindowInfo()> s) { source = std::move(s); }

ForegroundWindowInfo GetForegroundWindow() {
    if (source) return source();
    return {0, DesktopClassName};
}

}  // namespace zelvorin::platform
