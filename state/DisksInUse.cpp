/*
 * Lists the physical drives an operation would write, and turns the first busy one into a refusal
 * message.
 */
#include "state/DisksInUse.h"

#include "disk/LogicalDrives.h"
#include "platform/MachineFile.h"
#include "state/Settings.h"

namespace zelvorin {

namespace {

bool SelectedWithCopy(int i) {
    // A drive without history, or with BackupDrive 0, counts as not selected and is left out of
    // both target lists.
    return std::size_t(i) < DriveHistory.size() && (DriveHistory[std::size_t(i)].Flags & SelectedForBackup) &&
           LogicalDrives[i].BackupDrive != 0;
}

}  // namespace

std::string InUseRefusal(const std::vector<int>& driveNumbers) {
    const platform::Machine& machine = platform::CurrentMachine();
    for (int number : driveNumbers) {
        // Drive numbers are 1-based, so number 2 reads index 1.
        const std::string& inUse = platform::PhysicalDriveInUse(number - 1);
        // An empty text means nothing holds the drive.
        if (inUse.empty()) continue;
        return "Drive " + std::to_string(number) + " (" + machine.PhysicalDrives[std::size_t(number - 1)].Path + ") " +
               inUse + ". Zelvorin does not write a disk in use.";
    }
    return {};
}

std::vector<int> RestoreTargets() {
    std::vector<int> drives;
    for (int i = 0; i < LogicalDriveCount; ++i)
        if (SelectedWithCopy(i)) drives.push_back(LogicalDrives[i].DosDrive);
    return drives;
}

std::vector<int> BackupTargets() {
    std::vector<int> drives;
    for (int i = 0; i < LogicalDriveCount; ++i)
        if (SelectedWithCopy(i)) drives.push_back(LogicalDrives[i].BackupDrive);
    return drives;
}

std::vector<int> DosDriveOf(int index) {
    // An out-of-range index gives an empty list, for which InUseRefusal returns an empty refusal.
    if (index < 0 || index >= LogicalDriveCount) return {};
    return {LogicalDrives[index].DosDrive};
}

std::vector<int> BackupDriveOf(int index) {
    if (index < 0 || index >= LogicalDriveCount || LogicalDrives[index].BackupDrive == 0) return {};
    return {LogicalDrives[index].BackupDrive};
}

}  // namespace zelvorin
