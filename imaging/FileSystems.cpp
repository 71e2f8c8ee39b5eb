#include "imaging/FileSystems.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "disk/OperationFences.h"
#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "imaging/FatCopy.h"
#include "imaging/NtfsCopy.h"
#include "imaging/PassSteps.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/View.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {
namespace {

constinit const FileSystemProcedures* Fat16Procedures = nullptr;
constinit const FileSystemProcedures* NtfsProcedures = nullptr;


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

void ConnectFileSystems(const FileSystemProcedures* fat16, const FileSystemProcedures* ntfs) {
    Fat16Procedures = fat16;
    NtfsProcedures = ntfs;
}

const FileSystemProcedures* ProceduresFor(int type) {
    if (Fat16Procedures == nullptr || NtfsProcedures == nullptr) {
        // A program that images, browses or checks without its file systems would skip every
        // drive as "not imaged": stop it at once instead.
        std::fputs("zelvorin: the file systems' procedures were never connected (ConnectFileSystemTables)\n",
                   stderr);
        std::abort();
    }
    const VolumeFormat* format = ImagedFormatOf(type);
    if (format == nullptr) return nullptr;
    const FileSystemProcedures* const procedures[VolumeFamilyCount] = {/* Fat */ Fat16Procedures,
                                                                       /* Ntfs */ NtfsProcedures};
    return procedures[static_cast<std::size_t>(format->Family)];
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
    bool relocated = true;
    if (RelocationLog.Count > relocationsBefore) {
        platform::CurrentView().SetStatusText(12, std::string("Relocating ") + fs->PartitionText + " clusters");
        relocated = fs->RelocateClusters();
    }
    // The tables and boot sectors are written even after a failed relocation, so that the copy
    // stays a consistent volume; it is whole only when both went through.
    const bool finished = fs->FinishCopy();
    if (!relocated || !finished) return;
    RecordBackupHistory(startTicks);
}

bool VerifyPartitionRegion() {
    const FileSystemProcedures* fs = ProceduresFor(LogicalDrives[CurDrive].PartitionType);
    return fs == nullptr || fs->VerifyRegion();
}

}  // namespace zelvorin
