// Pairing of DOS drives with BACKUP drives beyond the serial in the identity sector: aliases,
// and the working lists of the Drives and Alias dialogs.
#pragma once
#include <cstdint>
#include <vector>

namespace zelvorin {

struct DosDriveRow {
    std::uint16_t DriveNumber = 0;
    std::uint16_t PairedDrive = 0;
    std::uint32_t Serial = 0;
    std::uint32_t Size = 0;  // cylinders x heads
};

struct BackupDriveRow {
    std::uint16_t DosDrive = 0;
    std::uint16_t DriveNumber = 0;
    std::uint32_t PairedSerial = 0;
    std::uint32_t Size = 0;
    std::uint32_t Alias = 0;
};

extern std::vector<DosDriveRow> DosDriveList;
extern std::vector<BackupDriveRow> BackupDriveList;

// Pairs every still unpaired DOS drive whose serial is the alias of a physical drive.
void PairByAlias();
// Fills both lists from the physical drives; disables Configure > Drives and Alias when there
// is no BACKUP or removable drive.
void BuildDriveLists();

}  // namespace zelvorin
