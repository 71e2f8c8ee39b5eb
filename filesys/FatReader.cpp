/*
 * Lists a FAT16 folder of the DOS side and its copy side by side. ListFatRoot loads each side's
 * FAT into SourceFat and TargetFat and reads both root regions. ListFatFolder walks the two
 * folders' cluster chains in step over those FAT images, so the root listing must come first for a
 * drive. Slots at the same position are paired when their 8.3 names match; otherwise the copy's
 * slot becomes a separate backup-only entry. MergeByName then finishes each listing.
 */
#include "filesys/FatReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "disk/SectorAccess.h"
#include "filesys/FatImages.h"
#include "filesys/FatNames.h"

namespace zelvorin {
namespace {

// Any successor above this, from FatBad up to FatEndOfChain, ends a chain in Step.
constexpr std::uint16_t LastValidSuccessor = 0xFFF6;
// A long name of 255 characters takes 20 slots.
constexpr std::size_t LongestLongNameSlots = 20;

// Reads `sectors` sectors at `sector` into a FAT image; an unreadable FAT leaves zeros (the
// side then lists nothing beyond its root).
void LoadFatImage(DriveHandle handle, std::uint64_t sector, std::uint32_t sectors, std::vector<std::uint16_t>& fat) {
    // The buffer is zero-filled, so unread sectors leave free entries, and a FAT of 0 sectors
    // gives an empty image.
    std::vector<std::uint8_t> bytes(std::size_t(sectors) * 512, 0);
    if (sectors != 0) ReadSectorsAt(handle, sector, bytes, sectors);
    FatFromBytes(bytes, fat);
}

// One side's walk of a folder's cluster chain.
struct ChainWalk {
    const std::vector<std::uint16_t>& Fat;
    std::uint64_t DataSector;
    std::uint32_t SectorsPerCluster;
    std::uint64_t ClusterLimit;  // clusters 2 .. ClusterLimit - 1 exist on this side
    std::uint32_t Current;
    // Sized to ClusterLimit; marks each cluster already read so that a chain looping back on
    // itself stops.
    std::vector<bool> Visited;

    bool Valid(std::uint32_t cluster) const { return cluster >= 2 && cluster < ClusterLimit; }

    // Reads the current cluster into the buffer (zeros when the chain has ended) and moves on.
    void Step(DriveHandle handle, std::vector<std::uint8_t>& buffer) {
        std::fill(buffer.begin(), buffer.end(), 0);
        if (Current == 0) return;
        if (!Valid(Current) || Visited[Current]) {  // a chain leaving the FAT or looping ends
            Current = 0;
            return;
        }
        Visited[Current] = true;
        // Cluster 2 is the first data cluster: with 4 sectors per cluster and DataSector 600,
        // cluster 5 starts at sector (5-2)*4+600 = 612.
        const std::uint64_t sector = std::uint64_t(Current - 2) * SectorsPerCluster + DataSector;
        ReadSectorsAt(handle, sector, buffer, SectorsPerCluster);
        const std::uint16_t next = Fat[Current];
        // A free entry (0) also ends the walk, since Current 0 means the chain is done.
        Current = next > LastValidSuccessor ? 0 : next;
    }
};

// Takes the smaller of the FAT's entry count and the cluster count plus the two reserved entries:
// 1000 entries and 900 clusters give 902. A total of zero or less leaves the FAT size.
std::uint64_t ClusterLimit(const std::vector<std::uint16_t>& fat, std::int64_t totalClusters) {
    std::uint64_t limit = fat.size();
    if (totalClusters > 0) limit = std::min<std::uint64_t>(limit, std::uint64_t(totalClusters) + 2);
    return limit;
}

}  // namespace

bool HasBackupCopy(const LogicalDrive& drive) { return (drive.Flags & FlagBackedUp) != 0; }

FileDetail FatSlotDetail(const FatDirectorySlot& slot) {
    FileDetail detail;
    // Bit 0 of ExtraAttribute becomes bit 8, so Attribute 0x20 with ExtraAttribute 1 gives 0x120.
    detail.Attributes = static_cast<std::uint16_t>(slot.Attribute + 256 * (slot.ExtraAttribute & 1));
    detail.DateText = FatSlotDateText(slot);
    detail.TimeText = FatSlotTimeText(slot);
    detail.Location = slot.FirstCluster.get();
    detail.Size = slot.Size.get();
    return detail;
}

void ParseFatSlotsOf(Listing& listing, std::span<const std::uint8_t> dos, std::span<const std::uint8_t> backup,
                     bool hasCopy, std::size_t firstSlot) {
    // Counts slots by the longer buffer; positions past the end of the shorter one read as an
    // all-empty slot.
    const std::size_t slots = std::max(dos.size(), backup.size()) / FatSlotSize;
    const FatDirectorySlot empty{};
    auto slotAt = [&](std::span<const std::uint8_t> buffer, std::size_t n) -> const FatDirectorySlot& {
        return (n + 1) * FatSlotSize <= buffer.size() ? RecordAt<FatDirectorySlot>(buffer.data(), n * FatSlotSize)
                                                      : empty;
    };
    for (std::size_t n = firstSlot; n < slots; ++n) {
        const FatDirectorySlot& dosSlot = slotAt(dos, n);
        const FatDirectorySlot& backupSlot = slotAt(backup, n);
        const bool dosValid = IsListableSlot(dosSlot);
        if (dosValid) {
            ListEntry entry;
            entry.ShortName = FatShortName(dosSlot);
            entry.Flags = OnDos;
            entry.DosDetail = AppendDetail(listing, FatSlotDetail(dosSlot));
            if (AssembleFatLongName(dos, n, entry.DosLongName)) entry.Flags |= DosHasLongName;
            // A pair needs both the 8-byte base and the 3-byte extension to match; without a copy
            // nothing pairs.
            const bool sameName = hasCopy && std::memcmp(dosSlot.BaseName, backupSlot.BaseName, 8) == 0 &&
                                  std::memcmp(dosSlot.Extension, backupSlot.Extension, 3) == 0;
            if (sameName) {
                entry.Flags |= OnBackup;
                entry.BackupDetail = AppendDetail(listing, FatSlotDetail(backupSlot));
                if (AssembleFatLongName(backup, n, entry.BackupLongName)) entry.Flags |= BackupHasLongName;
            }
            listing.Entries.push_back(std::move(entry));
            // A paired entry covers both slots; an unpaired DOS slot still lets the copy's slot at
            // that position be listed on its own below.
            if (sameName) continue;
        }
        if (hasCopy && IsListableSlot(backupSlot)) {
            ListEntry entry;
            entry.ShortName = FatShortName(backupSlot);
            entry.Flags = OnBackup;
            entry.BackupDetail = AppendDetail(listing, FatSlotDetail(backupSlot));
            if (AssembleFatLongName(backup, n, entry.BackupLongName)) entry.Flags |= BackupHasLongName;
            listing.Entries.push_back(std::move(entry));
            // Tells MergeByName that the listing holds entries found only on the copy.
            listing.MergeState = MergeBackupOnly;
        }
    }
}

void ParseFatSlots(Listing& listing, bool hasCopy) { ParseFatSlotsOf(listing, SectorBuffer, TargetBuffer, hasCopy); }

void ListFatRoot(Listing& listing, const LogicalDrive& drive) {
    const bool hasCopy = HasBackupCopy(drive);
    LoadFatImage(SourceHandle, drive.Fat1Sector, drive.SectorsPerFat, SourceFat);
    if (hasCopy)
        LoadFatImage(TargetHandle, drive.BackupFat1Sector, drive.BackupSectorsPerFat, TargetFat);
    else
        TargetFat.clear();

    // The DOS partition's root size serves both sides.
    const std::uint32_t rootSectors = drive.RootDirSectors;
    // Both buffers are zero-filled, so a side without a copy parses as empty slots.
    SectorBuffer.assign(std::size_t(rootSectors) * 512, 0);
    TargetBuffer.assign(std::size_t(rootSectors) * 512, 0);
    if (rootSectors != 0) {
        ReadSectorsAt(SourceHandle, drive.RootSector, SectorBuffer, rootSectors);
        if (hasCopy) ReadSectorsAt(TargetHandle, drive.BackupRootSector, TargetBuffer, rootSectors);
    }
    listing.DosFolder = 0;
    listing.BackupFolder = 0;
    listing.MergeState = MergeNothingAdded;
    ParseFatSlots(listing, hasCopy);
    MergeByName(listing);
}

void ListFatFolder(Listing& listing, const LogicalDrive& drive, std::uint32_t dosCluster, std::uint32_t backupCluster) {
    const bool hasCopy = HasBackupCopy(drive);
    // Without a copy the backup chain starts ended, and each of its steps yields a zeroed cluster.
    if (!hasCopy) backupCluster = 0;
    listing.DosFolder = dosCluster;
    listing.BackupFolder = backupCluster;

    const std::size_t clusterBytes = std::size_t(drive.SectorsPerCluster) * 512;
    SectorBuffer.assign(clusterBytes, 0);
    TargetBuffer.assign(clusterBytes, 0);
    // With no cluster size the listing's entries are neither parsed nor merged.
    if (clusterBytes == 0) return;

    // Each side's window holds the clusters read before the current one (enough for the 20
    // slots of the longest long name) followed by the current cluster, so that a long name
    // whose slots begin in an earlier cluster is not cut off.
    const std::size_t lookBack = (LongestLongNameSlots * FatSlotSize + clusterBytes - 1) / clusterBytes * clusterBytes;
    std::vector<std::uint8_t> dosWindow(lookBack + clusterBytes, 0);
    std::vector<std::uint8_t> backupWindow(lookBack + clusterBytes, 0);
    auto shiftIn = [&](std::vector<std::uint8_t>& window, const std::vector<std::uint8_t>& cluster) {
        // Drops the oldest cluster by moving the rest one cluster toward the front, then puts the
        // new one at the end.
        std::copy(window.begin() + std::ptrdiff_t(clusterBytes), window.end(), window.begin());
        std::copy(cluster.begin(), cluster.end(), window.end() - std::ptrdiff_t(clusterBytes));
    };

    const std::uint64_t dosLimit = ClusterLimit(SourceFat, drive.TotalClusters);
    const std::uint64_t backupLimit = ClusterLimit(TargetFat, drive.BackupTotalClusters);
    ChainWalk dos{SourceFat, drive.DataSector, drive.SectorsPerCluster,
                  dosLimit,  dosCluster,       std::vector<bool>(dosLimit, false)};
    ChainWalk backup{TargetFat,   drive.BackupDataSector, drive.SectorsPerCluster,
                     backupLimit, backupCluster,          std::vector<bool>(backupLimit, false)};
    // Each step visits a new cluster on at least one side, so the walk ends after at most
    // the sum of both FATs' entries.
    while (dos.Current != 0 || backup.Current != 0) {
        dos.Step(SourceHandle, SectorBuffer);
        // Both sides step on every pass, so clusters at the same chain position are compared; a
        // side whose chain has ended contributes zeros.
        backup.Step(TargetHandle, TargetBuffer);
        shiftIn(dosWindow, SectorBuffer);
        shiftIn(backupWindow, TargetBuffer);
        // Parses only the slots of the current cluster, starting after the look-back region, while
        // AssembleFatLongName can still reach earlier slots in the window.
        ParseFatSlotsOf(listing, dosWindow, backupWindow, hasCopy, lookBack / FatSlotSize);
    }
    MergeByName(listing);
}

}  // namespace zelvorin
