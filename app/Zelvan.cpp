// Zelvan: the backup program's windows. Start-up runs in its fixed order (switches, single
// instance, Windows NT check, splash, drive model, main window, messages); from then on the
// program runs on window events until the main window is closed.
#include <QApplication>
#include <QStyleFactory>

#include <iostream>
#include <string>
#include <vector>

#include "platform/MachineFile.h"
#include "platform/AppPaths.h"
#include "state/Messages.h"
#include "shell/QtRestart.h"
#include "shell/QtStartup.h"
#include "shell/QtView.h"
#include "shell/QtWindows.h"
#include "shell/Startup.h"
#include "shell/frmMain.h"
#include "operations/FileSystemTables.h"

using namespace zelvorin;

int main(int argc, char** argv) {
    zelvorin::ConnectFileSystemTables();
    QApplication app(argc, argv);
    // The program's own command line, without the options Qt took for itself.
    std::vector<const char*> args(argv, argv + argc);
    const std::string commandLine = CommandLineText(argc, args.data());
    if (QStyle* classic = QStyleFactory::create("Windows")) QApplication::setStyle(classic);
    QApplication::setFont(WindowFont());
    QApplication::setQuitOnLastWindowClosed(false);
    InstallQtView();

    SetAppPath(QCoreApplication::applicationDirPath().toStdString());
    std::string error;
    if (!platform::LoadMachineOrHost(platform::DefaultMachinePath(SettingsFolder()), error)) {
        std::cerr << "Zelvan: " << error << "\n";
        ShowMessage(error, 0, true);
        return 2;
    }
    platform::ApplyMachineClock();

    QtStartupWindows windows;
    const StartupResult started = RunStartup(commandLine, windows);
    if (started == StartupResult::Refused) return 3;  // another program writes these disks
    if (started != StartupResult::Running) return 0;
    // An initialization run with "/R" ends by asking the system to restart.
    if (EndProgramForRestart(windows.Main())) return 0;
    QObject::connect(windows.Main(), &frmMain::Unloaded, &app, &QCoreApplication::quit);
    return app.exec();
}
