#include "fs/VolumeCounts.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "disk/BootRecords.h"
#include "fs/FatTable.h"
#include "fs/NtfsVolumeFiles.h"

namespace zelvorin {
namespace {

// Counts the entries of a side's FAT (the second standing in for an unreadable first). The copy
// is read by its own boot sector: its FATs where it puts them, as long as it says, its entries
// up to its last cluster. False when neither FAT (or the copy's boot sector) can be read.
template <typename Counted>
bool CountFatEntries(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count, Counted counted) {
    std::vector<std::uint16_t> fat;
    FatTablePlace place{h, d.Fat1Sector, d.Fat2Sector, d.SectorsPerFat, 0};
    std::size_t entries = std::size_t(d.SectorsPerFat) * 256;
    if (backupSide) {
        const auto regionSectors =
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(d.BackupTotalSectors, 0, UINT32_MAX));
        FatGeometry copy;
        if (!ReadFatGeometry(h, d.BackupBootSector, regionSectors, copy).empty()) return false;
        place = FatTablePlace{h, copy.Fat1Sector, copy.Fat2Sector, copy.SectorsPerFat, 0};
        entries = std::size_t(std::max<std::int64_t>(copy.Clusters, 0)) + 2;
    }
    if (!ReadFatTable(place, fat).Ok()) return false;
    std::uint32_t n = 0;
    for (std::size_t i = 2; i < fat.size() && i < entries; ++i)
        if (counted(fat[i])) ++n;
    count = n;
    return true;
}

// The volume of a side with its MFT map, which locates the extension records of $Bitmap or
// $BadClus, should they have any.
NtfsVolume MappedVolume(const LogicalDrive& d, DriveHandle h, bool backupSide, MftMap& map) {
    const std::uint64_t base = backupSide ? d.BackupBootSector : d.BootSector;
    LoadMftMap(NtfsVolumeAt(d, h, base, nullptr), map);
    return NtfsVolumeAt(d, h, base, &map);
}

}  // namespace

bool CountFatUsedClusters(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count) {
    return CountFatEntries(d, h, backupSide, count, [](std::uint16_t e) { return IsFatUsed(e); });
}

bool CountFatBadClusters(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count) {
    return CountFatEntries(d, h, backupSide, count, [](std::uint16_t e) { return IsFatBad(e); });
}

bool CountNtfsUsedClusters(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count) {
    MftMap map;
    std::vector<std::uint8_t> bitmap;
    if (!ReadVolumeBitmap(MappedVolume(d, h, backupSide, map), bitmap)) return false;
    count = static_cast<std::uint32_t>(CountUsedClusters(bitmap, d.TotalClusters));
    return true;
}

bool CountNtfsBadClusters(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count) {
    MftMap map;
    std::vector<BadClusterRun> runs;
    if (!ReadBadClusterRuns(MappedVolume(d, h, backupSide, map), runs)) return false;
    count = static_cast<std::uint32_t>(runs.size());
    return true;
}

}  // namespace zelvorin
