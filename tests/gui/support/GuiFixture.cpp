/*
 * Builds the drive situations the window tests start from. PrepareSituation writes small disk
 * images and a machine file into a scratch folder and loads them, while FillLogicalDrives skips
 * the disks and fills the drive tables directly. InstallRecordingView installs the main window's
 * hooks and then the recording view. ThroughModalWindows uses a zero-interval timer, which keeps
 * firing inside a modal window's nested event loop, to inspect and close each modal window a call
 * brings up.
 */
#include "tests/gui/support/GuiFixture.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "platform/MachineFile.h"
#include "platform/AppPaths.h"
#include "state/Settings.h"
#include "tests/support/TestFolder.h"

namespace zelvorin::guitest {

using namespace testsupport;

void PrepareSituation(const TestFolder& folder, DriveSituation situation, const std::string& settings) {
    SetAppPath(folder.Path());
    std::vector<std::string> images;
    const std::string dos = folder.File("dos.img");
    const std::string backup = folder.File("backup.img");
    // NoDrive leaves the image list empty. Every other situation gets the 20-cylinder DOS disk.
    if (situation != DriveSituation::NoDrive) {
        WriteDosDisk(dos, 20, {6, 10, DosSerial}, {});
        images.push_back(dos);
    }
    // The three situations with a BACKUP disk differ only in sector 1. BackupNotPaired leaves it
    // blank, PairedNeverBackedUp writes the DOS serial with 0, and BackedUpAndVerified writes it
    // with 0x12.
    if (situation == DriveSituation::BackupNotPaired || situation == DriveSituation::PairedNeverBackedUp ||
        situation == DriveSituation::BackedUpAndVerified) {
        CreateImage(backup, 20 * Cyl);
        if (situation == DriveSituation::PairedNeverBackedUp) WriteImageSector(backup, 1, IdentitySector(DosSerial, 0));
        if (situation == DriveSituation::BackedUpAndVerified)
            WriteImageSector(backup, 1, IdentitySector(DosSerial, 0x12));
        images.push_back(backup);
    }
    // Any earlier settings file is removed, so an empty `settings` leaves none behind.
    std::filesystem::remove(SettingsPath);
    if (!settings.empty()) WriteTextFile(SettingsPath, settings);
    std::string error;
    // A machine that does not load becomes a runtime_error carrying the loader's message.
    if (!platform::LoadMachine(WriteMachineFile(folder, images), error)) throw std::runtime_error(error);
}

void FillLogicalDrives(const std::vector<DriveEntry>& drives) {
    // The count is set before EnsureDriveHistory so the history is sized to the new table. For
    // example, an entry {6, FlagBootValid} gets BackupDrive 0 and DosDrive 1.
    LogicalDriveCount = static_cast<int>(drives.size());
    LogicalDrives.assign(drives.size(), LogicalDrive{});
    EnsureDriveHistory();
    for (std::size_t i = 0; i < drives.size(); ++i) {
        LogicalDrives[i].PartitionType = drives[i].Type;
        LogicalDrives[i].Flags = drives[i].Flags;
        LogicalDrives[i].BackupDrive = (drives[i].Flags & FlagPaired) ? 2 : 0;
        LogicalDrives[i].DosDrive = 1;
        DriveHistory[i].LastBackup = drives[i].LastBackup;
        DriveHistory[i].Flags = drives[i].History;
    }
}

void InstallRecordingView(RecordingView& view) {
    InstallQtView();
    platform::SetView(&view);
}

int ThroughModalWindows(const std::function<void()>& show, const std::function<void(QWidget*)>& inspect) {
    int seen = 0;
    QPointer<QWidget> last;
    QTimer watcher;
    watcher.setInterval(0);
    // Fires from inside the nested event loop of each modal window that `show` opens, so the
    // window is handled while `show` is still waiting on it.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // `last` stops the same window from being inspected twice while its close is pending. As a
        // QPointer, it becomes null if that window is deleted.
        if (!modal || modal == last || !modal->isVisible()) return;
        last = modal;
        ++seen;
        inspect(modal);
        modal->close();
    });
    watcher.start();
    show();
    watcher.stop();
    return seen;
}

}  // namespace zelvorin::guitest
