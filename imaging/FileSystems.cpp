#include "imaging/FileSystems.h"

#include <string>

#include "checks/IntegrityCheck.h"
#include "checks/PartitionCompare.h"
#include "disk/OperationFences.h"
#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "filesys/FatReader.h"
#include "filesys/NtfsReader.h"
#include "filesys/SelectedFileRestore.h"
#include "filesys/VolumeCounts.h"
#include "filesys/FatChangedFiles.h"
#include "filesys/NtfsChangedFiles.h"
#include "imaging/FatCopy.h"
#include "imaging/FatRelocation.h"
#include "imaging/FatVerify.h"
#include "imaging/NtfsCopy.h"
#include "imaging/NtfsRelocation.h"
#include "imaging/NtfsVerify.h"
#include "imaging/PassSteps.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/View.h"
#include "shell/ProgramState.h"
#include "shell/Settings.h"

namespace zelvorin {
namespace {

const FileSystemProcedures Fat16Procedures = {
    .PartitionText = "MSDOS",
    .RegionHoldsPartition = FatRegionHoldsPartition,
    .CopyUsedClusters = CopyFatPartition,
    .VerifyCopy = VerifyFatCopy,
    .RelocateClusters = RelocateFatClusters,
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
    .CheckIntegrity = CheckFatBackup,
    .CompareAreas = CompareFatAreas,
};

const FileSystemProcedures NtfsProcedures = {
    .PartitionText = "NTFS",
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

// Closes both drives of a copy however it ends; a drive that was never opened is left alone.
struct CopyDrives {
    CopyDrives() = default;
    CopyDrives(const CopyDrives&) = delete;
    CopyDrives& operator=(const CopyDrives&) = delete;
    ~CopyDrives() {
        CloseDrive(TargetHandle);
        CloseDrive(SourceHandle);
    }
};

}  // namespace

const FileSystemProcedures* ProceduresFor(int type) {
    if (IsFat16Type(type)) return &Fat16Procedures;
    if (IsNtfsType(type)) return &NtfsProcedures;
    return nullptr;
}

void CopyPartition() {
    const LogicalDrive& d = LogicalDrives[CurDrive];
    const FileSystemProcedures* fs = ProceduresFor(d.PartitionType);
    if (fs == nullptr) return;
    if (!CopyPairingSound(d)) {
        RecordUnsoundPairing(d);
        return;
    }
    // A region that cannot hold the partition is never written: the copy would run into
    // whatever follows the region.
    if (!fs->RegionHoldsPartition(d)) {
        AppendErrorEntry(CurDrive, d.BackupDrive, "Size error", 0, static_cast<std::int64_t>(d.BackupRegionStart),
                         "BACKUP region smaller than the partition");
        return;
    }
    // Every write of the copy, its read-back, relocation and finish lies in what it owns: the
    // partition when restoring, the copy's region when backing up.
    WriteFence fence(Restoring ? DosVolumeFenceName(CurDrive) : CopyFenceName(CurDrive));
    if (Restoring)
        AllowDosPartition(fence, d);
    else
        AllowCopyRegion(fence, d);
    const std::int32_t relocationsBefore = RelocationLog.Count;
    const std::uint32_t startTicks = platform::GetTickCount();
    const CopyDrives drives;
    if (!fs->CopyUsedClusters()) return;
    if (Options.Flags & VerifyAfterBackup) {
        // The read-back is of the disk: without this it would read the host's cache of what was
        // just written. A write the device failed only when the host handed it over is named in
        // the error log, since the read-back may find the old bytes there readable.
        if (!SettleDrive(TargetHandle))
            AppendErrorEntry(CurDrive, Restoring ? d.DosDrive : d.BackupDrive, "Write error", 0,
                             static_cast<std::int64_t>(Restoring ? d.BootSector : d.BackupBootSector),
                             ErrorWord(platform::GetLastError()));
        fs->VerifyCopy();
    }
    if (RelocationLog.Count > relocationsBefore) {
        platform::CurrentView().SetStatusText(12, std::string("Relocating ") + fs->PartitionText + " clusters");
        fs->RelocateClusters();
    }
    fs->FinishCopy();
    RecordBackupHistory(startTicks);
}

bool VerifyPartitionRegion() {
    const FileSystemProcedures* fs = ProceduresFor(LogicalDrives[CurDrive].PartitionType);
    return fs == nullptr || fs->VerifyRegion();
}

}  // namespace zelvorin
