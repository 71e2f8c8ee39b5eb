#include "imaging/NtfsVerify.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "disk/BootRecords.h"
#include "disk/LogicalDrives.h"
#include "disk/OperationFences.h"
#include "disk/SectorAccess.h"
#include "disk/SectorRuns.h"
#include "fs/NtfsRecords.h"
#include "imaging/ClusterSpans.h"
#include "imaging/NtfsCopy.h"
#include "imaging/PassSteps.h"
#include "imaging/Progress.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/View.h"
#include "state/Settings.h"

namespace zelvorin {
namespace {

platform::View& View() { return platform::CurrentView(); }

// The region's $Bitmap with the bad clusters marked used (when the region holds a volume whose
// bitmap reads), so that $BadClus never owns a cluster the bitmap calls free. False when the
// bitmap cannot be read or lies outside the region; nothing is written then.
bool BitmapWithBadRunsUsed(std::vector<std::uint8_t>& bitmap, std::vector<NtfsSectorRun>& runs,
                           std::uint64_t* failedSector = nullptr) {
    const NtfsVolume target = TargetNtfsVolume();
    if (!ReadVolumeBitmap(target, bitmap, &runs, failedSector)) return false;
    // The runs come from the copy's own $Bitmap record: all of them must lie in the region
    // before any is written.
    for (const NtfsSectorRun& r : runs)
        if (!DestinationPlaceOwned(TargetBase + r.StartSector, r.Sectors, "Volume bitmap")) return false;
    for (const BadClusterRun& r : BadRuns)
        for (std::uint64_t c = r.FirstCluster; c < r.FirstCluster + r.Count && c < target.TotalClusters; ++c)
            SetClusterBit(bitmap, c, true);
    return true;
}

void WriteRegionBitmap(const std::vector<std::uint8_t>& bitmap, const std::vector<NtfsSectorRun>& runs) {
    std::size_t position = 0;
    for (const NtfsSectorRun& r : runs) {
        for (std::uint64_t done = 0; done < r.Sectors;) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(r.Sectors - done, 4096));
            if (!WriteSectorsAt(TargetHandle, TargetBase + r.StartSector + done, bitmap, n, position))
                RecordWriteError(LogicalDrives[CurDrive].BackupDrive, 0, TargetBase + r.StartSector + done);
            done += n;
            position += std::size_t(n) * 512;
        }
    }
}

// The findings of the scan go into the region's own volume: its $BadClus and its $Bitmap, both
// read from the region before either is written. A region that holds no copy yet gets its
// $BadClus from the DOS partition's record. False, with an error-log entry naming what could
// not be read, when the copy's own structures fail; the region is then left as it was.
bool RecordFindings(const LogicalDrive& d) {
    const bool holdsCopy = (d.Flags & FlagBackedUp) != 0;
    SetNtfsSides(d.BootSector, d.BackupBootSector, false);
    LoadMftMap(SourceNtfsVolume(), SourceMftMap);
    const bool copyMapped = LoadMftMap(TargetNtfsVolume(), TargetMftMap);
    if (!holdsCopy) {
        // Bad clusters that did not reach $BadClus leave the region not verified.
        if (!WriteTargetBadClus()) return false;
        std::vector<std::uint8_t> bitmap;
        std::vector<NtfsSectorRun> runs;
        if (!BadRuns.empty() && BitmapWithBadRunsUsed(bitmap, runs)) WriteRegionBitmap(bitmap, runs);
        return true;
    }
    const NtfsVolume copy = TargetNtfsVolume();
    auto stop = [&](const std::string& what, std::uint64_t lba) {
        AppendErrorEntry(CurDrive, d.BackupDrive, "Read error", 0, static_cast<std::int64_t>(lba),
                         what + " unreadable");
        return false;
    };
    if (!copyMapped) return stop("MFT record 0 and mirror", TargetBase + d.MftSector);
    std::vector<std::uint8_t> record;
    if (!ReadMftRecord(copy, MftRecordBadClus, record)) {
        std::uint64_t at = 0;
        RecordToSector(copy, MftRecordBadClus, at);
        return stop("MFT record 8", TargetBase + at);
    }
    std::vector<std::uint8_t> bitmap;
    std::vector<NtfsSectorRun> runs;
    std::uint64_t failed = 0;
    if (!BadRuns.empty() && !BitmapWithBadRunsUsed(bitmap, runs, &failed)) {
        std::uint64_t at = 0;
        RecordToSector(copy, MftRecordBitmap, at);
        return stop("Volume bitmap", failed != 0 ? failed : TargetBase + at);
    }
    // A bad-cluster list that did not reach the copy leaves its findings unrecorded: the
    // region is not verified, and its bitmap is not told of clusters $BadClus does not own.
    if (!WriteTargetBadClusFrom(copy)) {
        RecordBadClusNotWritten();
        return false;
    }
    if (!BadRuns.empty()) WriteRegionBitmap(bitmap, runs);
    return true;
}

}  // namespace

void VerifyNtfsCopy() {
    const LogicalDrive& d = LogicalDrives[CurDrive];
    StartReadBackPass("Verifying a NTFS partition");
    // Clusters the copy already handed to the relocation are not listed a second time: they
    // are moved once, and their own place holds nothing of the copy.
    std::set<std::int64_t> listed;
    for (int i = 0; i < RelocationLog.Count; ++i)
        if (RelocationLog.Entries[i].LogicalDrive == CurDrive) listed.insert(RelocationLog.Entries[i].BadCluster);
    std::vector<std::uint8_t> buffer(std::size_t(d.SectorsPerCluster) * 512, 0);
    const std::uint64_t total = d.TotalClusters;
    auto single = [&](const ClusterStep& step) {
        const std::uint64_t c = step.First;
        if (step.Transfers &&
            !ReadSectorsAt(TargetHandle, TargetBase + c * d.SectorsPerCluster, buffer, d.SectorsPerCluster)) {
            AppendRelocationEntry(CurDrive, d.BackupDrive, static_cast<std::int64_t>(c));
            CellRelocated = true;
        }
        VerifyStep();
    };
    auto transfer = [&](std::uint64_t first, std::uint64_t count) {
        return ReadSectorRun(TargetHandle, TargetBase + first * d.SectorsPerCluster,
                             static_cast<std::uint32_t>(count * d.SectorsPerCluster));
    };
    ClusterSpans spans(
        d.SectorsPerCluster, transfer, [](const ClusterStep&) { VerifyStep(); }, single);
    spans.ReadAheadWith([&](std::uint64_t first, std::uint64_t count) {
        ReadRunAhead(TargetHandle, TargetBase + first * d.SectorsPerCluster,
                     static_cast<std::uint32_t>(count * d.SectorsPerCluster));
    });
    for (std::uint64_t i = 0; i < SourceBitmap.size() && i * 8 < total; ++i) {
        if (SourceBitmap[i] == 0) continue;
        for (unsigned k = 0; k < 8; ++k) {
            const std::uint64_t c = i * 8 + k;
            if (c >= total || !((SourceBitmap[i] >> k) & 1)) continue;
            spans.Add({c, 1, !listed.count(static_cast<std::int64_t>(c))});
        }
    }
    spans.Flush();
    FinishVerifyPass();
}

bool VerifyNtfsRegion() {
    LogicalDrive& d = LogicalDrives[CurDrive];
    if (!CopyPairingSound(d)) {
        RecordUnsoundPairing(d);
        return false;
    }
    WriteFence fence(CopyFenceName(CurDrive));
    AllowCopyRegion(fence, d);
    const std::uint32_t startTicks = platform::GetTickCount();
    View().SetStatusText(1, VerifyingText());
    View().SetStatusText(2, "Checking System area");
    View().SetStatusText(4, "Tracks remaining on this partition equals");
    View().SetStatusText(5, "0");
    View().SetStatusText(6, "0%");
    View().ClearBar();
    View().SetStatusText(12, "Verifying a NTFS partition");
    View().Repaint();

    SourceHandle = OpenDrive(PhysicalDriveName(d.DosDrive - 1), DriveAccess::Read);
    SourceBase = d.BootSector;
    TargetHandle = OpenDrive(PhysicalDriveName(d.BackupDrive - 1), DriveAccess::ReadWrite);
    TargetBase = d.BackupBootSector;
    if (TargetHandle == InvalidDrive) {
        // A region that was not scanned is not called verified.
        ErrorText = "System error";
        AppendErrorEntry(CurDrive, d.BackupDrive, "Read error", 0, static_cast<std::int64_t>(d.BackupBootSector),
                         "BACKUP drive cannot be opened");
        CloseDrive(SourceHandle);
        return false;
    }
    // The scan is of the disk, not of the host's cache of it; a write the device failed only
    // when the host handed it over is named.
    if (!SettleDrive(TargetHandle)) RecordWriteError(d.BackupDrive, 0, d.BackupBootSector);
    ReadSystemArea(d.BackupRegionStart, 1, "System sector verify error");
    ReadSystemArea(d.BackupBootSector, 1, "Boot sector verify error");
    ReadSystemArea(TargetBase + d.MftSector, 16 * d.SectorsPerMftRecord, "MFT verify error");

    // The partition's tracks without the hidden first one, read no further than the region.
    // The count comes from the partition entry's geometry; it is held to the tracks the region
    // holds plus one cylinder of rounding, so that a damaged entry (one sector per track over
    // four billion sectors) cannot make the pass step through tracks that do not exist.
    const std::uint64_t trackSectors = std::max<std::uint64_t>(d.SectorsPerTrack, 1);
    const std::uint64_t regionSectors = static_cast<std::uint64_t>(std::max<std::int64_t>(d.BackupTotalSectors, 0));
    const std::int64_t regionTracks =
        static_cast<std::int64_t>((regionSectors + trackSectors - 1) / trackSectors) + d.Heads;
    const std::int64_t tracks =
        std::min(std::max<std::int64_t>(std::int64_t(d.Cylinders) * d.Heads - 1, 0), regionTracks);
    ResetPassCounters(tracks, true);
    const std::int64_t cells = GridCells > 0 ? GridCells : 1;
    BlockClusters = tracks / cells + (tracks % cells != 0 ? 1 : 0);
    if (BlockClusters < 1) BlockClusters = 1;
    BlockCount = tracks / BlockClusters;
    BlockLeft = BlockClusters;
    View().SetStatusText(2, BlockSizeText(BlockClusters, "track"));
    View().SetStatusText(5, std::to_string(tracks));
    StartImagingPass();

    BadRuns.clear();
    bool anyRecorded = false;
    std::uint64_t lastRecorded = 0;
    std::vector<std::uint8_t> buffer(trackSectors * 512, 0);
    const std::uint64_t spc = std::max<std::uint64_t>(d.SectorsPerCluster, 1);
    // A track the one-track way: read whole, or sector by sector to find its bad clusters.
    auto scanTrack = [&](const ClusterStep& step) {
        const std::uint64_t start = step.First * trackSectors;
        const std::uint64_t count = start < regionSectors ? std::min(trackSectors, regionSectors - start) : 0;
        if (count > 0 && !ReadSectorsAt(TargetHandle, TargetBase + start, buffer, std::uint32_t(count))) {
            for (std::uint64_t s = start; s < start + count; ++s) {
                if (ReadSectorsAt(TargetHandle, TargetBase + s, buffer, 1)) continue;
                CellRelocated = true;
                const std::uint64_t cluster = s / spc;
                if (cluster >= d.TotalClusters) continue;  // the sectors past the volume's clusters
                if (anyRecorded && cluster == lastRecorded) continue;
                if (anyRecorded && cluster == lastRecorded + 1)
                    ++BadRuns.back().Count;
                else
                    BadRuns.push_back({cluster, 1});
                anyRecorded = true;
                lastRecorded = cluster;
            }
        }
        VerifyStep();
    };
    // Whole tracks are gathered into large reads; the tracks are the steps.
    auto scanSpan = [&](std::uint64_t firstTrack, std::uint64_t count) {
        return ReadSectorRun(TargetHandle, TargetBase + firstTrack * trackSectors,
                             static_cast<std::uint32_t>(count * trackSectors));
    };
    ClusterSpans scan(
        static_cast<std::uint32_t>(trackSectors), scanSpan, [](const ClusterStep&) { VerifyStep(); }, scanTrack);
    for (std::int64_t t = 0; t < tracks; ++t) {
        const std::uint64_t start = std::uint64_t(t) * trackSectors;
        // Only a track that lies whole inside the region is read in a span.
        scan.Add({std::uint64_t(t), 1, start + trackSectors <= regionSectors});
    }
    scan.Flush();
    FinishVerifyPass();
    d.BadClusters = static_cast<std::uint32_t>(BadRuns.size());

    // The findings go into the region's own volume, unless the region is too small to hold
    // one: its MFT or bitmap could then lie past its end.
    const bool recorded = !NtfsRegionHoldsPartition(d) || RecordFindings(d);
    if (recorded) MarkRegionVerified(startTicks);
    CloseDrive(TargetHandle);
    CloseDrive(SourceHandle);
    return recorded;
}

}  // namespace zelvorin
