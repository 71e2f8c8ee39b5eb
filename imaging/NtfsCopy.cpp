#include "imaging/NtfsCopy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "disk/BootRecords.h"
#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/SectorRuns.h"
#include "filesys/NtfsRecords.h"
#include "imaging/ClusterSpans.h"
#include "imaging/ImagingState.h"
#include "imaging/NtfsRelocation.h"
#include "imaging/NtfsRunWriter.h"
#include "imaging/NtfsVerify.h"
#include "imaging/PartitionSectors.h"
#include "imaging/PassSteps.h"
#include "imaging/Progress.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/View.h"
#include "shell/ProgramState.h"
#include "shell/Settings.h"

namespace zelvorin {

std::vector<std::uint8_t> SourceBitmap;
std::vector<std::uint8_t> TargetBitmap;
std::vector<BadClusterRun> BadRuns;
std::vector<NtfsSectorRun> BitmapRuns;
std::uint64_t BitmapSectors = 0;
std::uint64_t SourceBase = 0;
std::uint64_t TargetBase = 0;
MftMap SourceMftMap;
MftMap TargetMftMap;

namespace {

constexpr std::uint32_t ChunkSectors = 4096;

platform::View& View() { return platform::CurrentView(); }

const LogicalDrive& Drive() { return LogicalDrives[CurDrive]; }

bool WriteLong(DriveHandle handle, std::uint64_t sector, const std::vector<std::uint8_t>& buffer, std::uint64_t sectors,
               std::size_t position) {
    bool ok = true;
    while (sectors > 0) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, ChunkSectors));
        ok = WriteSectorsAt(handle, sector, buffer, n, position) && ok;
        sector += n;
        sectors -= n;
        position += std::size_t(n) * 512;
    }
    return ok;
}

// The NTFS boot sector at `sector` of the source, with the destination's geometry (sectors per
// track, heads) as CopyBootSector gives the main one; false when it is no NTFS boot sector.
bool ReadPatchedBootSector(std::uint64_t sector, std::vector<std::uint8_t>& buffer) {
    const LogicalDrive& d = Drive();
    buffer.assign(512, 0);
    if (!ReadSectorsAt(SourceHandle, sector, buffer, 1)) return false;
    auto& boot = RecordAt<NtfsBootSector>(buffer.data());
    if (boot.Signature.get() != BootSignature || std::string(boot.OemName, 4) != "NTFS") return false;
    boot.SectorsPerTrack.set(Restoring ? d.SectorsPerTrack : d.BackupSectorsPerTrack);
    boot.Heads.set(Restoring ? d.Heads : d.BackupHeads);
    return true;
}

// The volume's backup boot sector lies in the last sector its boot sector's size field covers
// (the sector with that number, counted from the partition start). NTFS checks it; a copy
// without it is a damaged volume. It is copied with the geometry patch of the main one; when
// the source's is unreadable or damaged, the copy gets the main one there.
void CopyBackupBootSector() {
    std::vector<std::uint8_t> main;
    if (!ReadPatchedBootSector(SourceBase, main)) return;
    const std::uint64_t sectors = RecordAt<NtfsBootSector>(main.data()).TotalSectors.get();
    // Both partitions are at least TotalSectors long (the region is checked at the start).
    if (sectors >= Drive().TotalSectors) return;
    std::vector<std::uint8_t> backup;
    if (!ReadPatchedBootSector(SourceBase + sectors, backup)) backup = main;
    WriteSectorsAt(TargetHandle, TargetBase + sectors, backup, 1);
}

// When the relocation moved the MFT's mirror, both boot sectors of the destination name its
// new first cluster.
void PatchMirrorCluster() {
    if (TargetMirrorCluster == 0) return;
    std::vector<std::uint8_t> sector(512, 0);
    if (!ReadSectorsAt(TargetHandle, TargetBase, sector, 1)) return;
    const std::uint64_t sectors = RecordAt<NtfsBootSector>(sector.data()).TotalSectors.get();
    for (std::uint64_t at : {TargetBase, TargetBase + sectors}) {
        if (at != TargetBase && sectors >= Drive().TotalSectors) continue;
        if (!ReadSectorsAt(TargetHandle, at, sector, 1)) continue;
        RecordAt<NtfsBootSector>(sector.data()).MftMirrorCluster.set(TargetMirrorCluster);
        WriteSectorsAt(TargetHandle, at, sector, 1);
    }
}

void RecordUnreadableBitmap() {
    const LogicalDrive& d = Drive();
    AppendErrorEntry(CurDrive, Restoring ? d.BackupDrive : d.DosDrive, "Read error", 0,
                     static_cast<std::int64_t>(SourceBase + d.MftSector + 6ull * d.SectorsPerMftRecord),
                     "Volume bitmap unreadable");
}

std::uint64_t SideClusterSector(std::uint64_t base, std::uint64_t cluster) {
    return base + cluster * Drive().SectorsPerCluster;
}

}  // namespace

// A region that cannot hold the whole partition (its clusters and the backup boot sector at
// its end) is never written: its copy would run into whatever follows the region.
bool NtfsRegionHoldsPartition(const LogicalDrive& d) {
    return d.BackupDrive != 0 && d.BackupCylinders > 0 && d.SectorsPerCluster != 0 && d.SectorsPerMftRecord != 0 &&
           d.BackupTotalSectors >= std::int64_t(d.TotalSectors);
}

NtfsVolume SourceNtfsVolume() { return NtfsVolumeAt(Drive(), SourceHandle, SourceBase, &SourceMftMap); }
NtfsVolume TargetNtfsVolume() { return NtfsVolumeAt(Drive(), TargetHandle, TargetBase, &TargetMftMap); }

bool ClusterBit(const std::vector<std::uint8_t>& bitmap, std::uint64_t c) {
    return c / 8 < bitmap.size() && (bitmap[c / 8] >> (c % 8)) & 1;
}

void SetClusterBit(std::vector<std::uint8_t>& bitmap, std::uint64_t c, bool on) {
    if (c / 8 >= bitmap.size()) return;
    const auto bit = static_cast<std::uint8_t>(1u << (c % 8));
    bitmap[c / 8] = on ? (bitmap[c / 8] | bit) : (bitmap[c / 8] & ~bit);
}

void AddBadCluster(std::uint64_t cluster) {
    for (const BadClusterRun& r : BadRuns)
        if (cluster >= r.FirstCluster && cluster - r.FirstCluster < r.Count) return;
    if (!BadRuns.empty() && BadRuns.back().FirstCluster + BadRuns.back().Count == cluster) {
        ++BadRuns.back().Count;
        return;
    }
    BadRuns.push_back({cluster, 1});
}

bool ReadSourceBitmap() {
    std::vector<NtfsSectorRun> runs;
    const bool ok = ReadVolumeBitmap(SourceNtfsVolume(), SourceBitmap, &runs);
    BitmapRuns = ok ? runs : std::vector<NtfsSectorRun>{};
    BitmapSectors = 0;
    for (const NtfsSectorRun& r : BitmapRuns) BitmapSectors += r.Sectors;
    if (!ok) SourceBitmap.clear();
    return ok;
}

void ReadBadRuns(bool destination) {
    if (!ReadBadClusterRuns(destination ? TargetNtfsVolume() : SourceNtfsVolume(), BadRuns)) BadRuns.clear();
}

void WriteTargetBitmap() {
    const std::uint64_t total = Drive().TotalClusters;
    TargetBitmap.resize(SourceBitmap.size(), 0);
    for (std::uint64_t c = total; c < std::uint64_t(SourceBitmap.size()) * 8; ++c)
        SetClusterBit(TargetBitmap, c, ClusterBit(SourceBitmap, c));
    // Where the destination's own $Bitmap now lies: the source's runs, unless the relocation
    // moved a cluster of it, which the destination's record 6 then tells.
    std::vector<NtfsSectorRun> runs = BitmapRuns;
    std::vector<NtfsSectorRun> moved;
    std::uint64_t movedSectors = 0;
    if (ReadVolumeBitmapRuns(TargetNtfsVolume(), moved, movedSectors) && movedSectors == BitmapSectors)
        runs = std::move(moved);
    std::size_t position = 0;
    for (const NtfsSectorRun& r : runs) {
        if (position + r.Sectors * 512 > TargetBitmap.size()) break;
        WriteLong(TargetHandle, TargetBase + r.StartSector, TargetBitmap, r.Sectors, position);
        position += r.Sectors * 512;
    }
}

std::vector<std::uint8_t> BadClusRunList(std::vector<BadClusterRun> runs, std::uint64_t totalClusters) {
    std::sort(runs.begin(), runs.end(),
              [](const BadClusterRun& a, const BadClusterRun& b) { return a.FirstCluster < b.FirstCluster; });
    std::vector<ClusterRun> stream;
    std::uint64_t end = 0;  // first cluster after the last bad run written
    for (const BadClusterRun& r : runs) {
        if (r.Count == 0 || r.FirstCluster >= totalClusters) continue;
        const std::uint64_t last = std::min(r.FirstCluster + r.Count, totalClusters);
        if (!stream.empty() && !stream.back().Sparse && r.FirstCluster <= end) {
            if (last > end) {
                stream.back().Length += last - end;
                end = last;
            }
            continue;
        }
        if (r.FirstCluster > end) stream.push_back({end, r.FirstCluster - end, 0, true});
        stream.push_back({r.FirstCluster, last - r.FirstCluster, r.FirstCluster, false});
        end = last;
    }
    if (end < totalClusters) stream.push_back({end, totalClusters - end, 0, true});
    return EncodeRunList(stream);
}

void WriteTargetBadClus() {
    const LogicalDrive& d = Drive();
    std::vector<std::uint8_t> record;
    if (!ReadMftRecord(SourceNtfsVolume(), MftRecordBadClus, record)) return;
    std::vector<AttributeRef> attributes;
    WalkAttributes(record, attributes);
    auto bad = std::find_if(attributes.begin(), attributes.end(), [](const AttributeRef& a) {
        return a.Type == AttrData && a.NonResident && !a.Name.empty();
    });
    if (bad == attributes.end()) return;
    // The stream covers the volume: its own size says how far, which also keeps the run list
    // and the attribute's last cluster field in agreement.
    const std::uint64_t total = bad->StartingVcn == 0 ? bad->LastVcn + 1 : d.TotalClusters;
    std::vector<BadClusterRun> runs = BadRuns;
    while (true) {
        std::vector<std::uint8_t> edited = record;
        if (ReplaceRunList(edited, bad->Offset, BadClusRunList(runs, total))) {
            WriteMftRecord(TargetNtfsVolume(), MftRecordBadClus, edited);
            return;
        }
        if (runs.empty()) return;
        runs.pop_back();  // the record is full: the last runs stay out
    }
}

void ReleaseNtfsWorkAreas() {
    SourceBitmap.clear();
    SourceBitmap.shrink_to_fit();
    TargetBitmap.clear();
    TargetBitmap.shrink_to_fit();
    BadRuns.clear();
    BadRuns.shrink_to_fit();
    BitmapRuns.clear();
    BitmapSectors = 0;
    SourceMftMap = MftMap{};
    TargetMftMap = MftMap{};
    ReleaseNtfsRelocationLists();
}

void SeedCopyBitmaps(const LogicalDrive& d) {
    const std::uint64_t total = d.TotalClusters;
    ReadBadRuns(false);
    for (const BadClusterRun& r : BadRuns)
        for (std::uint64_t c = r.FirstCluster; c < r.FirstCluster + r.Count && c < total; ++c)
            SetClusterBit(SourceBitmap, c, false);
    TargetBitmap.assign(SourceBitmap.size(), 0);
    ReadBadRuns(true);
    for (const BadClusterRun& r : BadRuns)
        for (std::uint64_t c = r.FirstCluster; c < r.FirstCluster + r.Count && c < total; ++c)
            SetClusterBit(TargetBitmap, c, true);
}

bool CopyNtfsPartition() {
    LogicalDrive& d = LogicalDrives[CurDrive];
    const std::uint32_t clusterSectors = d.SectorsPerCluster;

    ShowCopyStatus("NTFS");
    View().SetStatusText(2, BlockSizeText(BlockClusters, "cluster"));
    View().SetStatusText(5, std::to_string(d.UsedClusters));
    View().SetStatusText(6, "0%");
    View().ClearBar();
    View().Repaint();

    const int sourceDrive = Restoring ? d.BackupDrive : d.DosDrive;
    const int targetDrive = Restoring ? d.DosDrive : d.BackupDrive;
    SourceHandle = OpenDrive(PhysicalDriveName(sourceDrive - 1), DriveAccess::Read);
    TargetHandle = OpenDrive(PhysicalDriveName(targetDrive - 1), DriveAccess::ReadWrite);
    SourceBase = Restoring ? d.BackupBootSector : d.BootSector;
    TargetBase = Restoring ? d.BootSector : d.BackupBootSector;
    TargetMirrorCluster = 0;
    // The maps locate records that an attribute list puts elsewhere; without one, the first
    // records are found where the boot sector puts the MFT.
    LoadMftMap(SourceNtfsVolume(), SourceMftMap);
    LoadMftMap(TargetNtfsVolume(), TargetMftMap);

    // Without the source's bitmap nothing can be copied: the destination is left as it is and
    // the drive is not counted as backed up.
    if (!ReadSourceBitmap()) {
        RecordUnreadableBitmap();
        return false;
    }
    SeedCopyBitmaps(d);
    const std::uint64_t total = d.TotalClusters;

    const std::int64_t toDo = static_cast<std::int64_t>(CountUsedClusters(SourceBitmap, total));
    if (!Restoring) d.UsedClusters = static_cast<std::uint32_t>(toDo);
    ResetPassCounters(toDo, true);
    ComputeBlocks(d.PartitionType);
    View().SetStatusText(2, BlockSizeText(BlockClusters, "cluster"));
    View().SetStatusText(5, std::to_string(toDo));
    View().SetStatusVisible(4, true);
    View().SetStatusVisible(5, true);
    StartImagingPass();
    SectorBuffer.assign(std::size_t(clusterSectors) * 8 * 512, 0);

    // One cluster the one-cluster way: a cluster the destination lists as bad goes to the
    // relocation, a failed read is an error-log entry, a failed write a relocation.
    auto copyCluster = [&](std::uint64_t c) {
        if (ClusterBit(TargetBitmap, c)) {
            AppendRelocationEntry(CurDrive, d.BackupDrive, static_cast<std::int64_t>(c));
            CellRelocated = true;
        } else if (!ReadSectorsAt(SourceHandle, SideClusterSector(SourceBase, c), SectorBuffer, clusterSectors)) {
            RecordReadError(static_cast<std::int64_t>(c), SideClusterSector(SourceBase, c));
            CellReadError = true;
            // The file that owns the cluster still names it: it stays in use on the
            // destination, so that no relocation and no later allocation hands it to
            // another file.
            SetClusterBit(TargetBitmap, c, true);
        } else {
            if (!WriteSectorsAt(TargetHandle, SideClusterSector(TargetBase, c), SectorBuffer, clusterSectors)) {
                AppendRelocationEntry(CurDrive, d.BackupDrive, static_cast<std::int64_t>(c));
                CellRelocated = true;
            }
            SetClusterBit(TargetBitmap, c, true);
        }
        StepClusters = 1;
        ProgressStep();
    };
    // A step of the eight-cluster way: a whole bitmap byte in one transfer, falling back to its
    // clusters one by one; or a single cluster.
    auto single = [&](const ClusterStep& step) {
        if (step.Count == 1) {
            copyCluster(step.First);
            return;
        }
        const std::uint64_t first = step.First;
        if (ReadSectorsAt(SourceHandle, SideClusterSector(SourceBase, first), SectorBuffer, 8 * clusterSectors) &&
            WriteSectorsAt(TargetHandle, SideClusterSector(TargetBase, first), SectorBuffer, 8 * clusterSectors)) {
            TargetBitmap[first / 8] = 0xFF;
            StepClusters = 8;
            ProgressStep();
            return;
        }
        for (std::uint64_t c = first; c < first + 8; ++c) copyCluster(c);
    };
    auto moved = [&](const ClusterStep& step) {
        if (step.Count == 8)
            TargetBitmap[step.First / 8] = 0xFF;
        else
            SetClusterBit(TargetBitmap, step.First, true);
        StepClusters = step.Count;
        ProgressStep();
    };
    auto runOf = [&](std::uint64_t first, std::uint64_t count) {
        return SectorRun{SideClusterSector(SourceBase, first), SideClusterSector(TargetBase, first),
                         static_cast<std::uint32_t>(count * clusterSectors)};
    };
    auto transfer = [&](std::uint64_t first, std::uint64_t count) {
        return MoveSectorRun(SourceHandle, TargetHandle, runOf(first, count));
    };
    ClusterSpans spans(clusterSectors, transfer, moved, single);
    spans.ReadAheadWith([&](std::uint64_t first, std::uint64_t count) {
        MoveRunAhead(SourceHandle, TargetHandle, runOf(first, count));
    });
    const std::uint64_t bytes = std::min<std::uint64_t>(SourceBitmap.size(), (total + 7) / 8);
    for (std::uint64_t i = 0; i < bytes; ++i) {
        const std::uint8_t used = SourceBitmap[i];
        if (used == 0) continue;
        const std::uint64_t first = i * 8;
        // A whole byte moves in one transfer, unless it reaches past the volume's last cluster.
        if (used == 0xFF && TargetBitmap[i] == 0 && first + 8 <= total) {
            spans.Add({first, 8, true});
            continue;
        }
        for (unsigned k = 0; k < 8; ++k) {
            const std::uint64_t c = first + k;
            if (c >= total || !((used >> k) & 1)) continue;
            spans.Add({c, 1, !ClusterBit(TargetBitmap, c)});
        }
    }
    spans.Flush();
    StepClusters = 1;
    FinishImagingPass();
    // The destination's MFT is now the source's.
    LoadMftMap(TargetNtfsVolume(), TargetMftMap);

    return true;
}

void FinishNtfsCopy() {
    WriteTargetBitmap();
    WriteTargetBadClus();
    CopyTableSector();
    CopyBootSector();
    CopyBackupBootSector();
    PatchMirrorCluster();
}

}  // namespace zelvorin
