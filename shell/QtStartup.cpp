#include "shell/QtStartup.h"

#include <QApplication>

#include "disk/LogicalDrives.h"
#include "shell/MainWindow.h"
#include "shell/Messages.h"
#include "shell/QtWindows.h"
#include "shell/Settings.h"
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
    splash_->repaint();
    // Let the window system put the window on the screen before the discovery blocks.
    QCoreApplication::processEvents();
}

std::int64_t QtStartupWindows::LoadMainWindow() {
    main_ = std::make_unique<frmMain>();
    return static_cast<std::int64_t>(main_->winId());
}

void QtStartupWindows::HidePartitionScrollBar() { main_->Selectscroll->hide(); }

void QtStartupWindows::UnloadSplash() {
    if (!splash_) return;
    UnloadWindow(splash_.get());
    splash_.reset();
}

void QtStartupWindows::ShowMainForOperation() {
    main_->showMaximized();
    main_->ShowOperationLayout();
}

void QtStartupWindows::ShowMainCompact() {
    main_->showNormal();
    main_->ShowCompactLayout();
    main_->DrawPartitionBar();
}

void QtStartupWindows::ShowMainFull() {
    RefreshBrowser();
    main_->showMaximized();
    main_->ShowFullLayout();
}

void QtStartupWindows::ShowPendingBackup() {
    if (!RunMenuAction(PENDING_BACKUP)) ShowMessage(NoPendingWindowText, 0, true);
}

void QtStartupWindows::FinishMainWindow() {
    RunMenuAction(SCHEDULE_TITLE);
    main_->Selectscroll->setMaximum(std::max(LogicalDriveCount - 1, 0));
    main_->Selectscroll->setValue(Options.LogIndex);
}

void QtStartupWindows::MinimiseMain() { main_->showMinimized(); }

}  // namespace zelvorin
