/*
 * Counts the clusters in use and the clusters marked bad on one side of a logical drive: the
 * partition or its copy on the BACKUP drive. FAT sides are counted by scanning the first FAT's
 * 16-bit entries with one test per kind. NTFS sides first load the MFT map so that $Bitmap or
 * $BadClus can be found, then count from the bitmap or from the bad-cluster runs. Each function
 * leaves `count` untouched and returns false when a read fails.
 */
#include "filesys/VolumeCounts.h"

#include <vector>

#include "disk/BootRecords.h"
#include "filesys/NtfsVolumeFiles.h"

namespace zelvorin {
namespace {

constexpr std::uint16_t FatBadCluster = 0xFFF7;

// Reads the first FAT of a side into `fat`; the copy's FAT is read as long as the partition's.
bool ReadFirstFat(const LogicalDrive& d, DriveHandle h, bool backupSide, std::vector<std::uint8_t>& fat) {
    // A zero SectorsPerFat leaves the buffer empty and fails before any read.
    fat.assign(std::size_t(d.SectorsPerFat) * 512, 0);
    return d.SectorsPerFat != 0 &&
           ReadSectorsAt(h, backupSide ? d.BackupFat1Sector : d.Fat1Sector, fat, d.SectorsPerFat);
}

template <typename Counted>
bool CountFatEntries(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count, Counted counted) {
    std::vector<std::uint8_t> fat;
    if (!ReadFirstFat(d, h, backupSide, fat)) return false;
    std::uint32_t n = 0;
    // Entries 0 and 1 are reserved, and each sector holds 256 two-byte entries, so 200 FAT sectors
    // give indexes 2 through 51199.
    for (std::size_t i = 2; i < std::size_t(d.SectorsPerFat) * 256; ++i)
        if (counted(RecordAt<Le16>(fat.data(), i * 2).get())) ++n;
    count = n;
    return true;
}

// The volume of a side with its MFT map, which locates the extension records of $Bitmap or
// $BadClus, should they have any.
NtfsVolume MappedVolume(const LogicalDrive& d, DriveHandle h, bool backupSide, MftMap& map) {
    const std::uint64_t base = backupSide ? d.BackupBootSector : d.BootSector;
    // A volume built without a map is used only to load the map; the returned volume points at
    // `map`, so the caller's map must outlive it.
    LoadMftMap(NtfsVolumeAt(d, h, base, nullptr), map);
    return NtfsVolumeAt(d, h, base, &map);
}

}  // namespace

bool CountFatUsedClusters(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count) {
    return CountFatEntries(d, h, backupSide, count, [](std::uint16_t e) { return e != 0 && e != FatBadCluster; });
}

bool CountFatBadClusters(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count) {
    return CountFatEntries(d, h, backupSide, count, [](std::uint16_t e) { return e == FatBadCluster; });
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
