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
#include "shell/AppPaths.h"
#include "shell/Settings.h"

namespace zelvorin::guitest {

using namespace testsupport;

void MakeDosDisk(const std::string& path, std::uint32_t cylinders, DiskPartition primary,
                 const std::vector<DiskPartition>& logicals) {
    CreateImage(path, std::uint64_t(cylinders) * Cyl);
    const std::uint32_t primaryCount = primary.Cylinders * Cyl - 63;
    std::uint32_t extendedSectors = 0;
    for (const DiskPartition& p : logicals) extendedSectors += p.Cylinders * Cyl;
    std::vector<TableEntry> mbr = {{primary.Type, 63, primaryCount}};
    if (!logicals.empty()) mbr.push_back({5, primaryCount + 63, extendedSectors});
    WriteImageSector(path, 0, PartitionTable(mbr));
    auto boot = [](const DiskPartition& p) { return p.Type == 7 ? NtfsBootSector(p.Serial) : Fat16BootSector(p.Serial); };
    WriteImageSector(path, 63, boot(primary));
    std::uint32_t table = primaryCount + 63;
    std::uint32_t relative = 0;
    for (std::size_t i = 0; i < logicals.size(); ++i) {
        const std::uint32_t count = logicals[i].Cylinders * Cyl - 63;
        std::vector<TableEntry> ebr = {{logicals[i].Type, 63, count}};
        if (i + 1 < logicals.size()) ebr.push_back({5, relative + count + 63, logicals[i + 1].Cylinders * Cyl});
        WriteImageSector(path, table, PartitionTable(ebr));
        WriteImageSector(path, table + 63, boot(logicals[i]));
        relative += count + 63;
        table += count + 63;
    }
}

Sector IdentitySector(std::uint32_t serial, std::uint8_t status) {
    Sector s = PartitionTable({{6, 63, 10 * Cyl - 63}});
    s[505] = status;
    s[506] = std::uint8_t(serial >> 24);
    s[507] = std::uint8_t(serial >> 16);
    s[508] = std::uint8_t(serial >> 8);
    s[509] = std::uint8_t(serial);
    return s;
}

void PrepareSituation(const ScratchFolder& folder, DriveSituation situation, const std::string& settings) {
    SetAppPath(folder.Path());
    std::vector<std::string> images;
    const std::string dos = folder.File("dos.img");
    const std::string backup = folder.File("backup.img");
    if (situation != DriveSituation::NoDrive) {
        MakeDosDisk(dos, 20, {6, 10, DosSerial}, {});
        images.push_back(dos);
    }
    if (situation == DriveSituation::BackupNotPaired || situation == DriveSituation::PairedNeverBackedUp ||
        situation == DriveSituation::BackedUpAndVerified) {
        CreateImage(backup, 20 * Cyl);
        if (situation == DriveSituation::PairedNeverBackedUp) WriteImageSector(backup, 1, IdentitySector(DosSerial, 0));
        if (situation == DriveSituation::BackedUpAndVerified) WriteImageSector(backup, 1, IdentitySector(DosSerial, 0x12));
        images.push_back(backup);
    }
    std::filesystem::remove(SettingsPath);
    if (!settings.empty()) WriteTextFile(SettingsPath, settings);
    std::string error;
    if (!platform::LoadMachine(WriteMachineFile(folder, images), error)) throw std::runtime_error(error);
}

void FillLogicalDrives(const std::vector<DriveEntry>& drives) {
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
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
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
