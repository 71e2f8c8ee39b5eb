// The schedule in Zelvan's windows: the main window's timer, menu items and minimised caption
// reach the schedule through the actions installed here; the schedule reaches the main window
// through the ScheduleWindows below.
#pragma once
#include "operations/ScheduledRun.h"

namespace zelvorin {

class QtScheduleWindows : public ScheduleWindows {
public:
    MainWindowState MainState() override;
    void SetMainState(MainWindowState state) override;
    void SetMainCaption(const std::string& caption) override;
    void ShowPendingWindow() override;
    void ShowCurrentDrive() override;
    void RedrawBrowserAndDriveList() override;
};

// The main window's ScheduleWindows (a test may install its own; nullptr restores this one).
ScheduleWindows& MainScheduleWindows();
void SetMainScheduleWindows(ScheduleWindows* windows);

// Registers the timer's schedule tick, the pending window at start-up, the minimised caption,
// Automatic > Select, and installs the desktop's foreground window for the idle test.
void InstallScheduleActions();

}  // namespace zelvorin
