/*
 * Links the schedule and the main window in both directions. QtScheduleWindows carries out the
 * schedule's queries and requests on the window returned by frmMain::Instance(), and does nothing
 * when that window does not exist. MainScheduleWindows hands out whichever implementation is
 * installed, by default the one kept here, and SetMainScheduleWindows can replace it. The actions
 * registered by InstallScheduleActions look up MainScheduleWindows each time they run, so a
 * replacement installed after registration still takes effect.
 */
#include "shell/QtSchedule.h"

#include "checks/IntegrityCheck.h"
#include "shell/frmInt.h"
#include "disk/LogicalDrives.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "shell/QtForegroundWindow.h"
#include "operations/ChangeSchedule.h"
#include "shell/QtDesktopNotice.h"
#include "schedule/Schedule.h"
#include "operations/ScheduledRun.h"
#include "schedule/UnattendedNews.h"
#include "shell/frmAuto.h"
#include "shell/frmPending.h"
#include "state/MainWindow.h"
#include "state/Settings.h"
#include "shell/frmMain.h"

namespace zelvorin {
namespace {

// The default implementation. `installed` never holds null, because SetMainScheduleWindows turns
// null back into this object.
QtScheduleWindows mainWindows;
ScheduleWindows* installed = &mainWindows;

}  // namespace

MainWindowState QtScheduleWindows::MainState() {
    const frmMain* m = frmMain::Instance();
    // No main window counts as Normal. A minimised window counts as Minimised even if it was
    // maximised before.
    if (!m || m->isMinimized()) return m ? MainWindowState::Minimised : MainWindowState::Normal;
    return m->isMaximized() ? MainWindowState::Maximised : MainWindowState::Normal;
}

void QtScheduleWindows::SetMainState(MainWindowState state) {
    frmMain* m = frmMain::Instance();
    if (!m) return;
    switch (state) {
        case MainWindowState::Normal:
            m->showNormal();
            break;
        case MainWindowState::Maximised:
            m->showMaximized();
            break;
        case MainWindowState::Minimised:
            m->showMinimized();
            break;
    }
}

// An empty caption brings back the standard MainCaption.
void QtScheduleWindows::SetMainCaption(const std::string& caption) {
    if (frmMain* m = frmMain::Instance())
        m->setWindowTitle(caption.empty() ? QString(MainCaption) : QString::fromStdString(caption));
}

void QtScheduleWindows::ShowPendingWindow() { frmPending::Open(*this); }

void QtScheduleWindows::ShowCurrentDrive() {
    frmMain* m = frmMain::Instance();
    if (!m) return;
    // The scroll bar is moved to the current drive before the bar is drawn, so the bar shows that
    // drive.
    m->Selectscroll->setValue(Options.LogIndex);
    m->DrawPartitionBar();
}

void QtScheduleWindows::RedrawBrowserAndDriveList() {
    frmMain* m = frmMain::Instance();
    if (!m) return;
    m->Selectscroll->setValue(Options.LogIndex);
    // The browser is refreshed only while the main window is maximised.
    if (m->isMaximized()) RefreshBrowser();
    m->DrawPartitionBar();
}

namespace {

// One tick of the schedule. A run the tick started itself ran while nobody was at the program
// (the user idle, or away in another program): its outcome goes to the status line, to the
// settings file for the next start, and to the desktop as a notification.
void TickAndTellUnattendedRun() {
    // An empty Unattended means this tick started no unattended run, and nothing is reported. The
    // status line gets only the last line of the outcome, while the desktop notice gets all of it.
    // The notice is sent even when no main window exists.
    const std::string outcome = TickSchedule(MainScheduleWindows()).Unattended;
    if (outcome.empty()) return;
    if (frmMain* m = frmMain::Instance()) m->ShowOutcome(QString::fromStdString(LastUnattendedLine(outcome)));
    SendDesktopNotice(UnattendedNoticeSummary, QString::fromStdString(outcome));
}

}  // namespace

ScheduleWindows& MainScheduleWindows() { return *installed; }
void SetMainScheduleWindows(ScheduleWindows* windows) { installed = windows ? windows : &mainWindows; }

void InstallScheduleActions() {
    platform::InstallDesktopForegroundWindow();
    // Each action runs MainScheduleWindows() on every call, not once at registration.
    SetMenuAction(SCHEDULE_TICK, [] { TickAndTellUnattendedRun(); });
    SetMenuAction(PENDING_BACKUP, [] { frmPending::ShowModal(MainScheduleWindows()); });
    SetMenuAction(SCHEDULE_TITLE, [] { BuildScheduleTitle(); });
    SetMenuAction(MAIN_MINIMISED, [] { PendingState = 0; });
    SetMenuAction(platform::AUTOMATIC_SELECT, [] { frmAuto::Open(MainScheduleWindows()); });
}

}  // namespace zelvorin
