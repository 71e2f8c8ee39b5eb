#include "imaging/FatVerify.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "disk/BootRecords.h"
#include "disk/LogicalDrives.h"
#include "disk/OperationFences.h"
#include "disk/SectorAccess.h"
#include "disk/SectorRuns.h"
#include "fs/FatImages.h"
#include "imaging/ClusterSpans.h"
#include "imaging/FatCopy.h"
#include "imaging/ImagingState.h"
#include "imaging/PassSteps.h"
#include "imaging/Progress.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/View.h"
#include "state/Settings.h"

namespace zelvorin {
namespace {

platform::View& View() { return platform::CurrentView(); }

}  // namespace

void VerifyFatCopy() {
    const LogicalDrive& d = LogicalDrives[CurDrive];
    const FatSide destination = DestinationFatSide();
    StartReadBackPass("Verifying a MSDOS partition");
    std::vector<std::uint8_t> buffer(std::size_t(d.SectorsPerCluster) * 512, 0);
    const std::size_t entries = std::size_t(d.SectorsPerFat) * 256;
    auto single = [&](const ClusterStep& step) {
        const auto c = static_cast<std::uint32_t>(step.First);
        if (!ReadSectorsAt(TargetHandle, ClusterSector(destination, c), buffer, d.SectorsPerCluster)) {
            AppendRelocationEntry(CurDrive, d.BackupDrive, c);
            CellRelocated = true;
        }
        VerifyStep();
    };
    auto transfer = [&](std::uint64_t first, std::uint64_t count) {
        return ReadSectorRun(TargetHandle, ClusterSector(destination, static_cast<std::uint32_t>(first)),
                             static_cast<std::uint32_t>(count * d.SectorsPerCluster));
    };
    ClusterSpans spans(
        d.SectorsPerCluster, transfer, [](const ClusterStep&) { VerifyStep(); }, single);
    spans.ReadAheadWith([&](std::uint64_t first, std::uint64_t count) {
        ReadRunAhead(TargetHandle, ClusterSector(destination, static_cast<std::uint32_t>(first)),
                     static_cast<std::uint32_t>(count * d.SectorsPerCluster));
    });
    for (std::uint32_t c = 2; c < entries && c < TargetFat.size(); ++c) {
        if (TargetFat[c] == FatFree || TargetFat[c] == FatBad) continue;
        spans.Add({c, 1, true});
    }
    spans.Flush();
    FinishVerifyPass();
}

bool VerifyFatRegion() {
    LogicalDrive& d = LogicalDrives[CurDrive];
    if (!CopyPairingSound(d)) {
        RecordUnsoundPairing(d);
        return false;
    }
    WriteFence fence(CopyFenceName(CurDrive));
    AllowCopyRegion(fence, d);
    const std::uint32_t startTicks = platform::GetTickCount();
    View().SetStatusText(4, "Clusters remaining on this partition equals");
    TargetHandle = OpenDrive(PhysicalDriveName(d.BackupDrive - 1), DriveAccess::ReadWrite);
    if (TargetHandle == InvalidDrive) {
        // A region that could not be scanned is not verified: the drive is named in the log.
        ErrorText = "System error";
        AppendErrorEntry(CurDrive, d.BackupDrive, "System error", 0, 0, "BACKUP drive cannot be opened");
        return false;
    }
    // The scan is of the disk, not of the host's cache of it; a write the device failed only
    // when the host handed it over is named.
    if (!SettleDrive(TargetHandle)) RecordWriteError(d.BackupDrive, 0, d.BackupBootSector);
    // A region that holds a copy is scanned by the copy's own boot sector: a DOS boot sector
    // that changed since the backup must not move the FATs the scan writes back. A region
    // without a copy is laid out as the next backup will write it.
    if (!TakeCopyFatSide(TargetHandle, false)) {
        CloseDrive(TargetHandle);
        return false;
    }
    const FatSide backup = BackupFatSide();
    // The scan writes both FATs back and marks the table sector: places that a damaged boot
    // sector puts outside the copy's region end the pass before anything is read or written.
    if (!DestinationPlaceOwned(backup.Fat1Sector, backup.SectorsPerFat, "First FAT") ||
        !DestinationPlaceOwned(backup.Fat2Sector, backup.SectorsPerFat, "Second FAT") ||
        !DestinationPlaceOwned(d.BackupRegionStart == 0 ? 1 : d.BackupRegionStart, 1, "Table sector")) {
        DropCopyFatSide();
        CloseDrive(TargetHandle);
        return false;
    }
    std::vector<std::uint8_t> buffer;
    if (d.BackupRegionStart == 0)
        ReadSystemArea(0, 4, "System sector verify error", &buffer);
    else
        ReadSystemArea(d.BackupRegionStart, 1, "System sector verify error", &buffer);
    ReadSystemArea(d.BackupBootSector, 1, "Boot sector verify error", &buffer);
    // Both FATs: the second stands in for an unreadable first; with neither the scan has no
    // bad marks and no chains to write back, and stops with the copy as it was.
    const FatTablePlace place = FatPlaceOf(backup, TargetHandle);
    const FatTableRead read = ReadFatTable(place, TargetFat);
    if (!read.SecondRead) {
        ErrorText = "Second FAT verify error";
        RecordVerifyError(backup.Fat2Sector);
    }
    if (!read.FirstRead) {
        ErrorText = "First FAT verify error";
        RecordVerifyError(backup.Fat1Sector);
    }
    if (!read.Ok()) {
        DropCopyFatSide();
        CloseDrive(TargetHandle);
        return false;
    }
    if (read.CopiesDiffer && (d.Flags & FlagBackedUp))
        AppendErrorEntry(CurDrive, d.BackupDrive, "FAT error", 0, static_cast<std::int64_t>(read.FaultSector(place)),
                         read.Fault());
    ReadSystemArea(backup.RootSector, d.RootDirSectors, "Root directory verify error", &buffer);

    const std::size_t dosEntries = std::size_t(d.SectorsPerFat) * 256;
    if ((Options.Flags & ClearBadFlags) || Initialising) {
        for (std::size_t c = 2; c < TargetFat.size(); ++c)
            if (TargetFat[c] == FatBad || c >= dosEntries) TargetFat[c] = FatFree;
    }

    ResetPassCounters(d.TotalClusters, true);
    ComputeBlocks(d.PartitionType);
    View().SetStatusText(1, VerifyingText());
    View().SetStatusText(2, BlockSizeText(BlockClusters, "cluster"));
    View().SetStatusText(5, std::to_string(ClustersToDo));
    View().SetStatusText(12, "Verifying a MSDOS partition");
    StartImagingPass();
    buffer.assign(std::size_t(d.SectorsPerCluster) * 512, 0);
    CellRelocated = false;
    // Every cluster of the partition, but none past the copy's own data area.
    const std::uint32_t last = static_cast<std::uint32_t>(
        std::min<std::int64_t>(std::int64_t(d.TotalClusters), std::max<std::int64_t>(backup.Clusters, 0)) + 1);
    auto scanOne = [&](const ClusterStep& step) {
        const auto c = static_cast<std::uint32_t>(step.First);
        if (!ReadSectorsAt(TargetHandle, ClusterSector(backup, c), buffer, d.SectorsPerCluster)) {
            if (c < TargetFat.size()) TargetFat[c] = FatBad;
            CellRelocated = true;
        }
        VerifyStep();
    };
    auto scanSpan = [&](std::uint64_t first, std::uint64_t count) {
        return ReadSectorRun(TargetHandle, ClusterSector(backup, static_cast<std::uint32_t>(first)),
                             static_cast<std::uint32_t>(count * d.SectorsPerCluster));
    };
    ClusterSpans scan(
        d.SectorsPerCluster, scanSpan, [](const ClusterStep&) { VerifyStep(); }, scanOne);
    for (std::uint32_t c = 2; c <= last; ++c) scan.Add({c, 1, true});
    scan.Flush();
    FinishVerifyPass();
    std::uint32_t bad = 0;
    for (std::size_t c = 0; c < TargetFat.size(); ++c)
        if (TargetFat[c] == FatBad) ++bad;
    d.BadClusters = bad;

    const bool written = WriteFatTable(place, TargetFat);
    if (!written)
        AppendErrorEntry(CurDrive, d.BackupDrive, "Write error", 0, static_cast<std::int64_t>(place.Fat1Sector),
                         "FAT not written");
    DropCopyFatSide();
    MarkRegionVerified(startTicks);
    CloseDrive(TargetHandle);
    return written;
}

}  // namespace zelvorin
