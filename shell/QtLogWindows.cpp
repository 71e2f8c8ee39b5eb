/*
 * Binds the main window's menu items to the windows that open the logs, drives and technical
 * tables, and maps each log kind an operation ends with to its modal window.
 */
#include "shell/QtLogWindows.h"

#include "shell/frmFiles.h"
#include "shell/frmLog.h"
#include "shell/frmLogical.h"
#include "shell/frmSystem.h"
#include "platform/Controls.h"
#include "state/MainWindow.h"

namespace zelvorin {

void InstallLogWindowActions() {
    namespace pc = platform;
    SetMenuAction(pc::SYSTEM_DRIVES, [] { frmSystem::Open(); });
    SetMenuAction(pc::SYSTEM_ERRORLOG, [] { frmLog::OpenErrorLog(); });
    SetMenuAction(pc::SYSTEM_RELOCATIONLOG, [] { frmLog::OpenRelocationLog(); });
    SetMenuAction(pc::SYSTEM_FILEERRORLOG, [] { frmFiles::OpenFileErrorLog(); });
    SetMenuAction(pc::SYSTEM_FILESLOG, [] { frmFiles::OpenFilesLog(); });
    // The logical drives, backup drives and both technical tables share one window; only the view
    // passed to it differs.
    SetMenuAction(pc::LOGICAL_DRIVES, [] { frmLogical::Open(InformationView::LogicalDrives); });
    SetMenuAction(pc::LOGICAL_BACKUP, [] { frmLogical::Open(InformationView::BackupDrives); });
    SetMenuAction(TECHNICAL_TABLE1, [] { frmLogical::Open(InformationView::Technical1); });
    SetMenuAction(TECHNICAL_TABLE2, [] { frmLogical::Open(InformationView::Technical2); });
}

void ShowLogWindowModal(platform::LogWindow window) {
    // Each of the four log kinds has its own modal window; a value outside them shows nothing.
    switch (window) {
        case platform::LogWindow::Errors:
            frmLog::ShowErrorLogModal();
            break;
        case platform::LogWindow::Relocations:
            frmLog::ShowRelocationLogModal();
            break;
        case platform::LogWindow::Files:
            frmFiles::ShowFilesLogModal();
            break;
        case platform::LogWindow::FileErrors:
            frmFiles::ShowFileErrorLogModal();
            break;
    }
}

}  // namespace zelvorin
