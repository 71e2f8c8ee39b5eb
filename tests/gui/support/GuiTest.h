// The common fixture of the window tests: a scratch program folder, the fake platform clock, the
// recording view, and every piece of program-wide state back at its start values.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>

#include "disk/LogicalDrives.h"
#include "platform/Clock.h"
#include "platform/MachineFile.h"
#include "platform/AppPaths.h"
#include "shell/DriveModel.h"
#include "state/ProgramState.h"
#include "shell/QtWindows.h"
#include "state/Settings.h"
#include "shell/frmToolTip.h"
#include "tests/gui/support/GuiFixture.h"
#include "tests/support/TestFolder.h"

namespace zelvorin::guitest {

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppPath(folder.Path());
        platform::SetMachine({});
        ResetDriveModel();
        Busy = 0;
        Restoring = 0;
        StartupDone = false;
        UiReady = false;
        AutoRunning = false;
        MessageMode = 0;
        MessageAnswer = 0;
        MainWindowHandle = 0;
        WinMajorVersion = 4;
        TooltipShown = false;
        TooltipTicks = 0;
        platform::SetClockSource(&clock);
        InstallRecordingView(view);
    }
    void TearDown() override {
        RemoveTooltip();
        UnloadSecondaryWindows();
        Flush();
        platform::SetClockSource(nullptr);
        platform::SetView(nullptr);
    }
    // Runs the deferred deletions and posted events of the windows.
    static void Flush() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    std::string Settings() const { return testsupport::ReadTextFile(SettingsPath); }

    testsupport::TestFolder folder;
    // Friday 31 December 1999, 23:15:00.
    platform::FakeClock clock{36525.96875, 100000};
    RecordingView view;
};

}  // namespace zelvorin::guitest
