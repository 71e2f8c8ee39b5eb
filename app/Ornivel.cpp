// Ornivel: the setup program. Installs the program files from the source folder named on its
// command line into the folder the user chooses, makes the menu folder and the Startup entry,
// runs the wizard that assigns BACKUP drives, writes the assignment and starts Zelvan for its
// first backup. With --quiet the same pages run unattended (see setup/QuietSetup.h).
#include <QApplication>
#include <QStyleFactory>

#include <iostream>
#include <string>
#include <vector>

#include "platform/MachineFile.h"
#include "platform/AppPaths.h"
#include "setup/QuietSetup.h"
#include "setup/SetupPages.h"
#include "setup/frmSetup.h"
#include "shell/QtWindows.h"
#include "operations/FileSystemTables.h"

using namespace zelvorin;

namespace {

const char* const Usage =
    "usage: Ornivel [\"SOURCE\"]\n"
    "       Ornivel [\"SOURCE\"] --quiet --folder DIR [--startup] [--backup N ...] [--no-start]\n"
    "               [--replace-copies]\n";

}  // namespace

int main(int argc, char** argv) {
    zelvorin::ConnectFileSystemTables();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string folder = RunningProgramFolder();
    SetAppPath(folder);
    std::string error;
    if (!platform::LoadMachineOrHost(platform::DefaultMachinePath(SettingsFolder()), error)) {
        std::cerr << "Ornivel: " << error << "\n";
        return 2;
    }
    // The writer lock beside the settings file of the program folder: taken when the assignment
    // is written, let go before Zelvan is started for the first backup.
    SetAppPath(folder);
    if (WantsQuietMode(args)) {
        QuietAnswers answers;
        if (!ParseQuietArguments(args, true, answers, error)) {
            std::cerr << "Ornivel: " << error << "\n" << Usage;
            return 2;
        }
        return RunQuietSetup(answers, folder, std::cout);
    }

    QApplication app(argc, argv);
    if (QStyle* classic = QStyleFactory::create("Windows")) QApplication::setStyle(classic);
    QApplication::setFont(WindowFont());
    // The starter passes the source folder as a double-quoted first argument.
    const QStringList qtArgs = QCoreApplication::arguments();
    const std::string commandLine = qtArgs.size() > 1 ? "\"" + qtArgs[1].toStdString() + "\"" : "";
    QtSetupView view;
    SetSetupView(&view);
    QObject::connect(&view, &QtSetupView::Ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    StartSetup(commandLine, folder);
    view.ShowWindows(true);
    const int status = app.exec();
    SetSetupView(nullptr);
    return status;
}
