// The options and per-drive history of the program, kept in the settings file "Zelvorin.ini"
// in the program folder.
#pragma once
#include <cstdint>
#include <vector>

#include "disk/DrivePairing.h"

namespace zelvorin {

// Option bits of Options::Flags.
constexpr std::uint32_t VerifyAfterBackup = 0x0001;
constexpr std::uint32_t ClearBadFlags = 0x0002;
constexpr std::uint32_t Use24Hour = 0x0004;
constexpr std::uint32_t NoSelectAll = 0x0008;
constexpr std::uint32_t NoTooltips = 0x0010;
constexpr std::uint32_t AutoWait = 0x0020;
constexpr std::uint32_t NoticeShown = 0x4000;
constexpr std::uint32_t BootDiskMade = 0x8000;

// Values of AutoOptions.
constexpr std::uint16_t AutoMonthly = 1;
constexpr std::uint16_t AutoWeekly = 2;
constexpr std::uint16_t AutoDaily = 4;
constexpr std::uint16_t AutoHourly = 8;
constexpr std::uint16_t AutoFullBackup = 0x80;
constexpr std::uint16_t AutoDisabled = 0x100;

// Values of DriveHistoryRecord::Flags.
constexpr std::uint16_t SelectedForBackup = 4;
constexpr std::uint16_t SelectedForAutomatic = 8;

struct OptionsRecord {
    std::uint32_t Flags = 0;
    std::int16_t SelectIndex = 0;
    std::int16_t SelectStart = 0;
    std::int16_t LogIndex = 0;
    std::int16_t AutoIndex = 0;
    std::int16_t AutoStart = 0;
    std::uint16_t AutoOptions = 0;
    double AutoTime = 0;
    std::int32_t WinState = 0;
    std::int16_t IntOption = 0;
    double IntTime = 0;
    std::int32_t IntCheckTime = 0;
};

struct DriveHistoryRecord {
    std::uint16_t Flags = 0;
    double LastBackup = 0;
    std::int32_t VerifyTime = 0;
    std::int32_t BackupTime = 0;
    // Alias serial of the physical drive with this record's number (not the logical drive).
    std::uint32_t Alias = 0;
    // The serial in the identity sector of the disk the alias was given to: the alias pairs only
    // while that very disk has this record's number.
    std::uint32_t AliasDisk = 0;
};

extern OptionsRecord Options;
// Indexed by logical drive for flags, dates and durations, by physical drive for aliases;
// holds at least max(LogicalDriveCount, 48) records.
extern std::vector<DriveHistoryRecord> DriveHistory;

void LoadSettings();
void SaveSettings();
void SaveWindowHandle();
std::int64_t ReadWindowHandle();

// Makes DriveHistory large enough for every logical and physical drive.
void EnsureDriveHistory();
// The aliases of the drive history, one per physical drive number (after EnsureDriveHistory).
std::vector<DriveAlias> DriveAliases();

}  // namespace zelvorin
