// One table of procedures per file system that is imaged (FAT16, NTFS): its halves of every
// operation, looked up once from the partition type, so that no operation asks for the type
// again. The engines look the tables up here; the tables themselves are filled in the
// operations layer, the one place that sees every engine. The copy skeleton that every file system shares is CopyPartition.
#pragma once
#include <cstdint>
#include <string>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "fs/Listing.h"

namespace zelvorin {

struct RestoreItem;

struct FileSystemProcedures {
    // The word of the status texts: "Backing up a MSDOS partition", "Relocating NTFS clusters".
    const char* PartitionText;
    // The smallest block of clusters a cell of the progress grid stands for.
    std::int64_t SmallestBlockClusters = 1;
    // The region on the BACKUP drive can hold the whole partition; a copy into a smaller one
    // is refused with a "Size error".
    bool (*RegionHoldsPartition)(const LogicalDrive& drive);
    // The file system's half of a copy of LogicalDrives[CurDrive] in the direction of
    // Restoring, with both drives opened into SourceHandle and TargetHandle: the used clusters
    // and the system areas that go before the read-back. False when nothing was copied (the
    // drive is then not counted as backed up).
    bool (*CopyUsedClusters)();
    // The read-back of the clusters just copied: VerifyFatCopy, VerifyNtfsCopy.
    void (*VerifyCopy)();
    // Moves the clusters the copy could not place: RelocateFatClusters, RelocateNtfsClusters.
    // False when a structure that names a moved cluster (a folder entry, an MFT record, the
    // MFT mirror) could not be patched (the error log says which): the copy is then not whole,
    // as with FinishCopy.
    bool (*RelocateClusters)();
    // Gives the boot sector a copy writes the destination's own size fields (SizeFatBootSector);
    // nullptr when the source's are kept.
    void (*SizeBootSector)(std::uint8_t* bootSector) = nullptr;
    // What a copy writes last: the allocation tables and boot sectors of the destination. False
    // when one of them could not be written (the error log says which): the copy is then not
    // whole and is not counted as backed up.
    bool (*FinishCopy)();
    // The scan of the BACKUP region, which marks its bad clusters: VerifyFatRegion,
    // VerifyNtfsRegion. Opens and closes the drives itself. False when the scan stopped with
    // the copy left as it was (the error log says why): the region is then not verified.
    bool (*VerifyRegion)();
    // The used clusters of the DOS side (or of the copy, with backupSide) and the bad clusters
    // the copy records, read through an open drive; false when they cannot be read.
    bool (*CountUsedClusters)(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count);
    bool (*CountBadClusters)(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count);
    // The two-sided listing of the root and of a folder (first cluster or MFT record on each
    // side, 0 for a side without it), through the drives the caller opened.
    void (*ListRoot)(Listing& listing, const LogicalDrive& drive, const ListingDrives& drives) = nullptr;
    void (*ListFolder)(Listing& listing, const LogicalDrive& drive, const ListingDrives& drives,
                       std::uint32_t dosFolder, std::uint32_t backupFolder) = nullptr;
    // The restore of selected files: the list of a folder of the copy (first cluster or MFT
    // record), read through the open TargetHandle, and the copy of one item into a folder of the
    // DOS side ("C:\DOS\"); false when the item failed.
    void (*BuildRestoreList)(const LogicalDrive& drive, std::uint32_t folder) = nullptr;
    bool (*RestoreFiles)(const LogicalDrive& drive, const RestoreItem& item, const std::string& folder) = nullptr;
    // The changed-files backup: the search of the DOS side and the update of the copy. False
    // when the step stopped for this drive (the error log says why): the copy is then not
    // stamped as backed up.
    bool (*FindChangedFiles)() = nullptr;
    bool (*UpdateChangedFiles)() = nullptr;
    // What the copy takes when the search found no changed file (UpdateFatStateMarks), written
    // after the copy is marked unfinished like any update; nullptr when there is nothing.
    bool (*UpdateUnchangedCopy)() = nullptr;
    // The integrity check of one logical drive's copy: CheckFatBackup, CheckNtfsBackup.
    void (*CheckIntegrity)(int drive) = nullptr;
    // The comparison's file-system half, between the boot sector and the summary.
    void (*CompareAreas)(int drive) = nullptr;
};

// The procedures of a partition type; nullptr for a type that is not imaged. The tables are
// filled above the engines, which they all name (operations/FileSystemTables), and connected
// once when a program starts; asking before that stops the program.
const FileSystemProcedures* ProceduresFor(int type);
void ConnectFileSystems(const FileSystemProcedures* fat16, const FileSystemProcedures* ntfs);

// Images LogicalDrives[CurDrive] in the direction of Restoring: the region check and its
// "Size error", both drives opened and closed on every path, the file system's half, the
// read-back when the options ask for it, the relocation, and the history. Nothing for a
// partition type that is not imaged.
void CopyPartition();
// The scan of LogicalDrives[CurDrive]'s BACKUP region, through its file system's procedures;
// false when it stopped without verifying the region.
[[nodiscard]] bool VerifyPartitionRegion();

}  // namespace zelvorin
