// Morrack: the drive configuration program that the setup installs. The setup's wizard and
// summary pages on their own: assign BACKUP drives, write the assignment and start the backup
// program beside it for its first backup. With --quiet the pages run unattended.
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

int main(int argc, char** argv) {
    zelvorin::ConnectFileSystemTables();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string folder = RunningProgramFolder();
    SetAppPath(folder);
    std::string error;
    if (!platform::LoadMachineOrHost(platform::DefaultMachinePath(SettingsFolder()), error)) {
        std::cerr << "Morrack: " << error << "\n";
        return 2;
    }
    // The writer lock beside the settings file of the program folder: taken when the assignment
    // is written, let go before Zelvan is started for the first backup.
    SetAppPath(folder);
    if (WantsQuietMode(args)) {
        QuietAnswers answers;
        if (!ParseQuietArguments(args, false, answers, error)) {
            std::cerr << "Morrack: " << error
                      << "\nusage: Morrack [--quiet [--backup N ...] [--no-start] [--replace-copies]]\n";
            return 2;
        }
        return RunQuietConfiguration(answers, folder, std::cout);
    }

    QApplication app(argc, argv);
    if (QStyle* classic = QStyleFactory::create("Windows")) QApplication::setStyle(classic);
    QApplication::setFont(WindowFont());
    QtSetupView view;
    SetSetupView(&view);
    QObject::connect(&view, &QtSetupView::Ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    StartConfiguration(folder);
    view.ShowWindows(false);
    const int status = app.exec();
    SetSetupView(nullptr);
    return status;
}
