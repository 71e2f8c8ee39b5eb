// Runs one whole-partition operation through Zelvan's main window, as its button does, for the
// painting benchmark (bench/window_painting.sh): the same machine and drive model as zelvan-cli,
// the main window maximised with its grid, bar and labels painted through the Qt view, the
// take-control notice shown for real. Questions get the answer of zelvan-cli's --yes (restore
// only); plain messages and the end-of-operation lists are printed instead of waiting for a click.
//
//   zelvan-window-bench --machine FILE --appdir DIR backup|verify|restore
//
// Prints on standard error: "operation SECONDS flushes N cells M" (the operation alone, the
// view's flushes, the grid cells of the window).
#include <QApplication>
#include <QStyleFactory>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "disk/LogicalDrives.h"
#include "imaging/Progress.h"
#include "platform/MachineFile.h"
#include "operations/Operations.h"
#include "platform/SystemRestart.h"
#include "platform/AppPaths.h"
#include "shell/DriveModel.h"
#include "state/ProgramState.h"
#include "shell/QtOperationGate.h"
#include "shell/QtView.h"
#include "shell/QtWindows.h"
#include "shell/frmMain.h"
#include "operations/FileSystemTables.h"
#include "operations/RestoreDrives.h"

using namespace zelvorin;

namespace {

class BenchView : public QtView {
public:
    int ShowMessage(const std::string& text, int mode, bool modal) override {
        if (mode == 4) return QtView::ShowMessage(text, mode, modal);  // the notice, shown
        Flush();
        std::cout << text << "\n";
        return 0;  // Yes, Proceed: the restore runs, as zelvan-cli restore --yes
    }
    void ShowLog(platform::LogWindow window) override {
        Flush();
        std::cout << "[list " << static_cast<int>(window) << " shown]\n";
    }
};

}  // namespace

int main(int argc, char** argv) {
    zelvorin::ConnectFileSystemTables();
    QApplication app(argc, argv);
    if (QStyle* classic = QStyleFactory::create("Windows")) QApplication::setStyle(classic);
    QApplication::setFont(WindowFont());
    QApplication::setQuitOnLastWindowClosed(false);
    std::string machine, appDir, command;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--machine" && i + 1 < argc)
            machine = argv[++i];
        else if (a == "--appdir" && i + 1 < argc)
            appDir = argv[++i];
        else
            command = a;
    }
    if (machine.empty() || appDir.empty() || (command != "backup" && command != "verify" && command != "restore")) {
        std::cerr << "usage: zelvan-window-bench --machine FILE --appdir DIR backup|verify|restore\n";
        return 2;
    }
    InstallQtView();
    static BenchView view;
    platform::SetView(&view);
    SetAppPath(appDir);
    std::string error;
    if (!platform::LoadMachine(machine, error)) {
        std::cerr << "zelvan-window-bench: " << error << "\n";
        return 2;
    }
    ResetDriveModel();
    if (BuildDriveModel() == DriveModelResult::NoDrives) return 1;

    frmMain main;
    main.Selectscroll->setMaximum(std::max(LogicalDriveCount - 1, 0));
    main.showMaximized();
    WaitUntilExposed(&main, 3000);
    main.ShowFullLayout();
    StartupDone = true;
    UiReady = true;
    DrainInput();

    const long flushesBefore = view.FlushCount();
    const auto start = std::chrono::steady_clock::now();
    if (command == "backup")
        main.BackupClick();
    else if (command == "verify")
        main.VerifyClick();
    else {
        OperationScope scope;
        Busy = 1;
        RestoreSelectedDrives();
    }
    view.Flush();
    DrainInput();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "operation %.3f flushes %ld cells %d\n", seconds, view.FlushCount() - flushesBefore,
                 GridCells);
    platform::ClearRestartRequest();
    return 0;
}
