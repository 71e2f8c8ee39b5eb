/*
 * Builds one table of procedure pointers for each supported file system, FAT16 and NTFS, and hands
 * both to the imaging layer. That layer picks a table by partition type and calls through it, so
 * the copy, verify, relocation, listing, restore, changed-files and check engines meet only here.
 * The tables are file-scope constants with static storage, so the addresses passed on stay valid
 * for the whole run.
 */
#include "operations/FileSystemTables.h"

#include "checks/IntegrityCheck.h"
#include "checks/PartitionCompare.h"
#include "filesys/FatChangedFiles.h"
#include "filesys/NtfsChangedFiles.h"
#include "filesys/SelectedFileRestore.h"
#include "fs/FatReader.h"
#include "fs/NtfsReader.h"
#include "fs/VolumeCounts.h"
#include "imaging/FatCopy.h"
#include "imaging/FatRelocation.h"
#include "imaging/FatVerify.h"
#include "imaging/FileSystems.h"
#include "imaging/NtfsCopy.h"
#include "imaging/NtfsRelocation.h"
#include "imaging/NtfsVerify.h"

namespace zelvorin {
namespace {

const FileSystemProcedures Fat16Procedures = {
    .PartitionText = "MSDOS",
    .SmallestBlockClusters = 1,
    .RegionHoldsPartition = FatRegionHoldsPartition,
    .CopyUsedClusters = CopyFatPartition,
    .VerifyCopy = VerifyFatCopy,
    .RelocateClusters = RelocateFatClusters,
    .SizeBootSector = SizeFatBootSector,
    .FinishCopy = FinishFatCopy,
    .VerifyRegion = VerifyFatRegion,
    .CountUsedClusters = CountFatUsedClusters,
    .CountBadClusters = CountFatBadClusters,
    .ListRoot = ListFatRoot,
    .ListFolder = ListFatFolder,
    .BuildRestoreList = BuildFatRestoreList,
    .RestoreFiles = WriteFatFile,
    .FindChangedFiles = FindFatChangedFiles,
    .UpdateChangedFiles = UpdateFatBackup,
    .UpdateUnchangedCopy = UpdateFatStateMarks,
    .CheckIntegrity = CheckFatBackup,
    .CompareAreas = CompareFatAreas,
};

// SizeBootSector and UpdateUnchangedCopy are left out here; a designated initialiser gives them
// their default value, null unless the struct declares another, so any caller reaching them
// through this table meets that value.
const FileSystemProcedures NtfsProcedures = {
    .PartitionText = "NTFS",
    .SmallestBlockClusters = 8,
    .RegionHoldsPartition = NtfsRegionHoldsPartition,
    .CopyUsedClusters = CopyNtfsPartition,
    .VerifyCopy = VerifyNtfsCopy,
    .RelocateClusters = RelocateNtfsClusters,
    .FinishCopy = FinishNtfsCopy,
    .VerifyRegion = VerifyNtfsRegion,
    .CountUsedClusters = CountNtfsUsedClusters,
    .CountBadClusters = CountNtfsBadClusters,
    .ListRoot = ListNtfsRoot,
    .ListFolder = ListNtfsFolder,
    .BuildRestoreList = BuildNtfsRestoreList,
    .RestoreFiles = WriteNtfsFile,
    .FindChangedFiles = SearchNtfsChanges,
    .UpdateChangedFiles = UpdateNtfsBackup,
    .CheckIntegrity = CheckNtfsBackup,
    .CompareAreas = CompareNtfsAreas,
};

}  // namespace

// Repeated calls pass the same two addresses again, which is why a second call changes nothing.
void ConnectFileSystemTables() { ConnectFileSystems(&Fat16Procedures, &NtfsProcedures); }

}  // namespace zelvorin
