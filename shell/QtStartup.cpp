#include "shell/QtStartup.h"

#include <QApplication>

#include "disk/LogicalDrives.h"
#include "schedule/UnattendedNews.h"
#include "state/MainWindow.h"
#include "state/Messages.h"
#include "shell/QtOperationGate.h"
#include "shell/QtWindows.h"
#include "state/Settings.h"
#include "shell/frmMain.h"
#include "shell/frmStartup.h"

namespace zelvorin {

QtStartupWindows::QtStartupWindows(const QString& instanceFolder) : instance_(instanceFolder) {}

QtStartupWindows::~QtStartupWindows() = default;

void QtStartupWindows::ProcessEvents() { QCoreApplication::processEvents(); }

bool QtStartupWindows::OtherInstanceRunning() { return instance_.OtherInstanceRunning(RestoreMainWindow); }

void QtStartupWindows::RestoreOtherInstance(std::int64_t windowHandle) { instance_.AskToRestore(windowHandle); }

void QtStartupWindows::ShowSplash() {
    splash_ = std::make_unique<frmStartup>();
    splash_->show();
    // The window system puts the window on the screen and asks for its first paint: it is
    // painted before the drive discovery blocks, not left an empty frame until then.
    WaitUntilExposed(splash_.get());
    splash_->repaint();
}

std::int64_t QtStartupWindows::LoadMainWindow() {
    main_ = std::make_unique<frmMain>();
    return static_cast<std::int64_t>(main_->winId());
}

void QtStartupWindows::FitPartitionBar() {
    // The bar's range covers every logical drive before the layout sets it to the current drive:
    // with the range of the empty bar the current drive would be cut to C: and the bar would show
    // C: beside a browser that lists the current drive, for as long as a start-up message is up.
    main_->Selectscroll->setMaximum(std::max(LogicalDriveCount - 1, 0));
}

void QtStartupWindows::HidePartitionScrollBar() { main_->Selectscroll->hide(); }

void QtStartupWindows::UnloadSplash() {
    if (!splash_) return;
    UnloadWindow(splash_.get());
    splash_.reset();
}

void QtStartupWindows::ShowMainForOperation() {
    main_->showMaximized();
    // The grid is sized for the maximised window: wait until it is on the screen.
    WaitUntilExposed(main_.get());
    main_->ShowOperationLayout();
}

void QtStartupWindows::ShowMainCompact() {
    FitPartitionBar();
    main_->showNormal();
    main_->ShowCompactLayout();
    main_->DrawPartitionBar();
}

void QtStartupWindows::ShowMainFull() {
    FitPartitionBar();
    RefreshBrowser();
    main_->showMaximized();
    WaitUntilExposed(main_.get());
    // The layout follows any size the window manager gives later (frmMain::resizeEvent).
    main_->ShowFullLayout();
}

void QtStartupWindows::ShowPendingBackup() {
    if (!RunMenuAction(PENDING_BACKUP)) ShowMessage(NoPendingWindowText, 0, true);
}

void QtStartupWindows::FinishMainWindow() {
    // Clicks and keys made during start-up are dropped, not run once it is over.
    DrainInput();
    RunMenuAction(SCHEDULE_TITLE);
    FitPartitionBar();
    main_->Selectscroll->setValue(Options.LogIndex);
    // A scheduled run that ran while nobody watched is told on the status line.
    const std::string unattended = ReadUnattendedOutcome();
    if (!unattended.empty()) main_->ShowOutcome(QString::fromStdString(LastUnattendedLine(unattended)));
}

void QtStartupWindows::MinimiseMain() { main_->showMinimized(); }

}  // namespace zelvorin
