#include "imaging/FatVerify.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "disk/BootRecords.h"
#include "disk/LogicalDrives.h"
#include "disk/OperationFences.h"
#include "disk/SectorAccess.h"
#include "disk/SectorRuns.h"
#include "filesys/FatImages.h"
#include "imaging/ClusterSpans.h"
#include "imaging/FatCopy.h"
#include "imaging/ImagingState.h"
#include "imaging/PassSteps.h"
#include "imaging/Progress.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/View.h"
#include "shell/Settings.h"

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
    spans.ReadAheadWith([&](std::uint64_t first) {
        platform::ReadAhead(TargetHandle, ClusterSector(destination, static_cast<std::uint32_t>(first)),
                            ReadAheadSectors);
    });
    for (std::uint32_t c = 2; c < entries && c < TargetFat.size(); ++c) {
        if (TargetFat[c] == FatFree || TargetFat[c] == FatBad) continue;
        spans.Add({c, 1, true});
    }
    spans.Flush();
    FinishVerifyPass();
}

void VerifyFatRegion() {
    LogicalDrive& d = LogicalDrives[CurDrive];
    if (!CopyPairingSound(d)) {
        RecordUnsoundPairing(d);
        return;
    }
    WriteFence fence(CopyFenceName(CurDrive));
    AllowCopyRegion(fence, d);
    const std::uint32_t startTicks = platform::GetTickCount();
    View().SetStatusText(4, "Clusters remaining on this partition equals");
    TargetHandle = OpenDrive(PhysicalDriveName(d.BackupDrive - 1), DriveAccess::ReadWrite);
    if (TargetHandle == InvalidDrive) {
        ErrorText = "System error";
        return;
    }
    SettleDrive(TargetHandle);  // the scan is of the disk, not of the host's cache of it
    // The scan writes both FATs back and marks the table sector: places that a damaged boot
    // sector puts outside the copy's region end the pass before anything is read or written.
    if (!DestinationPlaceOwned(d.BackupFat1Sector, d.BackupSectorsPerFat, "First FAT") ||
        !DestinationPlaceOwned(d.BackupFat2Sector, d.BackupSectorsPerFat, "Second FAT") ||
        !DestinationPlaceOwned(d.BackupRegionStart == 0 ? 1 : d.BackupRegionStart, 1, "Table sector")) {
        CloseDrive(TargetHandle);
        return;
    }
    std::vector<std::uint8_t> buffer;
    if (d.BackupRegionStart == 0)
        ReadSystemArea(0, 4, "System sector verify error", &buffer);
    else
        ReadSystemArea(d.BackupRegionStart, 1, "System sector verify error", &buffer);
    ReadSystemArea(d.BackupBootSector, 1, "Boot sector verify error", &buffer);
    ReadSystemArea(d.BackupFat2Sector, d.BackupSectorsPerFat, "Second FAT verify error", &buffer);
    ReadSystemArea(d.BackupFat1Sector, d.BackupSectorsPerFat, "First FAT verify error", &buffer);
    FatFromBytes(buffer, TargetFat);
    ReadSystemArea(d.BackupRootSector, d.RootDirSectors, "Root directory verify error", &buffer);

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
    const FatSide backup = BackupFatSide();
    // Every cluster of the partition, but none past the copy's own data area.
    const std::uint32_t last = static_cast<std::uint32_t>(
        std::min<std::int64_t>(std::int64_t(d.TotalClusters), std::max<std::int64_t>(d.BackupTotalClusters, 0)) + 1);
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

    std::vector<std::uint8_t> fat = FatToBytes(TargetFat);
    fat.resize(std::size_t(d.BackupSectorsPerFat) * 512, 0);
    WriteSectorsAt(TargetHandle, d.BackupFat1Sector, fat, d.BackupSectorsPerFat);
    WriteSectorsAt(TargetHandle, d.BackupFat2Sector, fat, d.BackupSectorsPerFat);

    MarkRegionVerified(startTicks);
    CloseDrive(TargetHandle);
}

}  // namespace zelvorin
