#include "imaging/NtfsCopy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "disk/BootRecords.h"
#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/SectorRuns.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsStructures.h"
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
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

std::vector<std::uint8_t> SourceBitmap;
std::vector<std::uint8_t> TargetBitmap;
std::vector<BadClusterRun> BadRuns;
std::vector<NtfsSectorRun> BitmapRuns;
std::uint64_t BitmapSectors = 0;
std::uint64_t SourceBase = 0;
std::uint64_t TargetBase = 0;
std::uint64_t SourceMirrorSector = 0;
std::uint64_t TargetMirrorSector = 0;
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
// the source's is unreadable or damaged, the copy gets the main one there, and the other way round.
// False only when a write failed (an error-log entry says so).
bool CopyBackupBootSector() {
    std::vector<std::uint8_t> main;
    if (!ReadPatchedBootSector(SourceBase, main)) {
        // The source's boot sector cannot be read (CopyBootSector wrote nothing): the backup one
        // in the partition's last sector stands in for it, as the copy checked before it began.
        if (Drive().TotalSectors < 2 || !ReadPatchedBootSector(SourceBase + Drive().TotalSectors - 1, main))
            return true;
        if (!WriteSectorsAt(TargetHandle, TargetBase, main, 1)) {
            RecordWriteError(TargetDrive(), 0, TargetBase);
            return false;
        }
    }
    const std::uint64_t sectors = RecordAt<NtfsBootSector>(main.data()).TotalSectors.get();
    // Both partitions are at least TotalSectors long (the region is checked at the start).
    if (sectors >= Drive().TotalSectors) return true;
    std::vector<std::uint8_t> backup;
    if (!ReadPatchedBootSector(SourceBase + sectors, backup)) backup = main;
    if (WriteSectorsAt(TargetHandle, TargetBase + sectors, backup, 1)) return true;
    RecordWriteError(TargetDrive(), 0, TargetBase + sectors);
    return false;
}

// A boot sector of the destination that should name the moved mirror could not be read.
bool RecordBootSectorUnpatched(std::uint64_t at) {
    AppendErrorEntry(CurDrive, TargetDrive(), "Read error", 0, static_cast<std::int64_t>(at),
                     "Boot sector to patch unreadable");
    return false;
}

// When the relocation moved the MFT's mirror, both boot sectors of the destination name its
// new first cluster. False when one of them could not be read or written (an error-log entry
// says which): it still names the cluster the mirror left.
bool PatchMirrorCluster() {
    if (TargetMirrorCluster == 0) return true;
    std::vector<std::uint8_t> sector(512, 0);
    if (!ReadSectorsAt(TargetHandle, TargetBase, sector, 1)) return RecordBootSectorUnpatched(TargetBase);
    bool written = true;
    const std::uint64_t sectors = RecordAt<NtfsBootSector>(sector.data()).TotalSectors.get();
    for (std::uint64_t at : {TargetBase, TargetBase + sectors}) {
        if (at != TargetBase && sectors >= Drive().TotalSectors) continue;
        if (!ReadSectorsAt(TargetHandle, at, sector, 1)) {
            written = RecordBootSectorUnpatched(at);
            continue;
        }
        RecordAt<NtfsBootSector>(sector.data()).MftMirrorCluster.set(TargetMirrorCluster);
        if (!WriteSectorsAt(TargetHandle, at, sector, 1)) {
            RecordWriteError(TargetDrive(), 0, at);
            written = false;
        }
    }
    return written;
}

// Where the last ReadSourceBitmap failed: the first sector of the failed read of $Bitmap's data,
// or 0 when its record could not be read.
std::uint64_t bitmapFailedSector = 0;

// The mirror's place as the side's own boot sector gives it, when that is an NTFS boot sector
// of the drive's cluster size; else the drive model's.
std::uint64_t OwnMirrorSector(DriveHandle handle, std::uint64_t base) {
    const LogicalDrive& d = Drive();
    std::vector<std::uint8_t> sector(512, 0);
    if (handle == InvalidDrive || !ReadSectorsAt(handle, base, sector, 1)) return d.MftMirrorSector;
    const auto& boot = RecordAt<NtfsBootSector>(sector.data());
    if (boot.Signature.get() != BootSignature || std::string(boot.OemName, 4) != "NTFS" ||
        boot.ClusterSectors() != d.SectorsPerCluster)
        return d.MftMirrorSector;
    const std::uint64_t mirror = boot.MftMirrorCluster.get() * d.SectorsPerCluster;
    return mirror != 0 && mirror < d.TotalClusters * std::uint64_t(d.SectorsPerCluster) ? mirror : d.MftMirrorSector;
}

// Both places of the destination's mirrored records, written from the records the source could
// read, so that its MFT and its mirror agree.
void WriteMirroredRecords(const MirroredRecords& records) {
    const LogicalDrive& d = Drive();
    const std::uint64_t bytes = records.RecordSectors * 512;
    // The destination's $MFTMirr is the source's: the mirror's place takes no more records than
    // the source's record 1 gives the mirror's run from there.
    NtfsVolume target = TargetNtfsVolume();
    target.Map = &SourceMftMap;
    const std::uint64_t mirrorWritable = std::min(records.Count, MirrorWritableRecords(target));
    for (std::uint64_t place : {records.MftSector, TargetMirrorSector}) {
        if (place == 0) continue;
        const std::uint64_t count = place == TargetMirrorSector ? mirrorWritable : records.Count;
        for (std::uint64_t r = 0; r < count; ++r) {
            const std::uint64_t sector = TargetBase + place + r * records.RecordSectors;
            if (!DestinationPlaceOwned(sector, records.RecordSectors, "MFT record")) continue;
            if (!WriteSectorsAt(TargetHandle, sector, records.Bytes, std::uint32_t(records.RecordSectors), r * bytes))
                AppendRelocationEntry(
                    CurDrive, d.BackupDrive,
                    static_cast<std::int64_t>((place + r * records.RecordSectors) / d.SectorsPerCluster));
        }
    }
}

// Cluster 0 of the source, whose first sector (the boot sector) cannot be read, into
// SectorBuffer with `boot` (the backup boot sector that stood in for it) in its place. False
// when another of its sectors cannot be read either.
bool ReadBootCluster(const std::vector<std::uint8_t>& boot, std::uint32_t clusterSectors) {
    for (std::uint32_t s = 1; s < clusterSectors; ++s)
        if (!ReadSectorsAt(SourceHandle, SourceBase + s, SectorBuffer, 1, std::size_t(s) * 512)) return false;
    if (!ReadSectorsAt(SourceHandle, SourceBase, SectorBuffer, 1))
        std::copy(boot.begin(), boot.end(), SectorBuffer.begin());
    return true;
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

NtfsVolume SourceNtfsVolume() {
    NtfsVolume v = NtfsVolumeAt(Drive(), SourceHandle, SourceBase, &SourceMftMap);
    if (SourceMirrorSector != 0) v.MftMirrorSector = SourceMirrorSector;
    return v;
}
NtfsVolume TargetNtfsVolume() {
    NtfsVolume v = NtfsVolumeAt(Drive(), TargetHandle, TargetBase, &TargetMftMap);
    if (TargetMirrorSector != 0) v.MftMirrorSector = TargetMirrorSector;
    return v;
}

void SetNtfsSides(std::uint64_t sourceBase, std::uint64_t targetBase, bool targetFollowsSource) {
    SourceBase = sourceBase;
    TargetBase = targetBase;
    SourceMirrorSector = OwnMirrorSector(SourceHandle, SourceBase);
    TargetMirrorSector = targetFollowsSource ? SourceMirrorSector : OwnMirrorSector(TargetHandle, TargetBase);
}

void RecordStructureFault(const NtfsStructureFault& fault, int physicalDrive) {
    AppendErrorEntry(CurDrive, physicalDrive, fault.ErrorType, fault.Cluster, static_cast<std::int64_t>(fault.Lba),
                     fault.Description);
}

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

void RecordUnreadableBitmap() {
    const LogicalDrive& d = Drive();
    const std::uint64_t lba =
        bitmapFailedSector != 0 ? bitmapFailedSector : SourceBase + d.MftSector + 6ull * d.SectorsPerMftRecord;
    AppendErrorEntry(CurDrive, Restoring ? d.BackupDrive : d.DosDrive, "Read error",
                     static_cast<std::int64_t>((lba - SourceBase) / std::max<std::uint32_t>(d.SectorsPerCluster, 1)),
                     static_cast<std::int64_t>(lba), "Volume bitmap unreadable");
}

bool ReadSourceBitmap() {
    std::vector<NtfsSectorRun> runs;
    const bool ok = ReadVolumeBitmap(SourceNtfsVolume(), SourceBitmap, &runs, &bitmapFailedSector);
    BitmapRuns = ok ? runs : std::vector<NtfsSectorRun>{};
    BitmapSectors = 0;
    for (const NtfsSectorRun& r : BitmapRuns) BitmapSectors += r.Sectors;
    if (!ok) SourceBitmap.clear();
    return ok;
}

bool ReadBadRuns(bool destination) {
    if (ReadBadClusterRuns(destination ? TargetNtfsVolume() : SourceNtfsVolume(), BadRuns)) return true;
    BadRuns.clear();
    return false;
}

bool WriteTargetBitmap() {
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
    bool written = true;
    for (const NtfsSectorRun& r : runs) {
        if (position + r.Sectors * 512 > TargetBitmap.size()) break;
        if (!WriteLong(TargetHandle, TargetBase + r.StartSector, TargetBitmap, r.Sectors, position)) {
            // A bitmap that did not reach the copy would show clusters in use as free.
            RecordWriteError(TargetDrive(), 0, TargetBase + r.StartSector);
            written = false;
        }
        position += r.Sectors * 512;
    }
    return written;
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

bool WriteTargetBadClus() {
    if (WriteTargetBadClusFrom(SourceNtfsVolume())) return true;
    RecordBadClusNotWritten();
    return false;
}

void RecordBadClusNotWritten() {
    std::uint64_t at = 0;
    RecordToSector(TargetNtfsVolume(), MftRecordBadClus, at);
    AppendErrorEntry(CurDrive, TargetDrive(), "Write error",
                     static_cast<std::int64_t>(at / std::max<std::uint32_t>(Drive().SectorsPerCluster, 1)),
                     static_cast<std::int64_t>(TargetBase + at), "MFT record 8 ($BadClus) not written");
}

int TargetDrive() { return Restoring ? Drive().DosDrive : Drive().BackupDrive; }

bool WriteTargetBadClusFrom(const NtfsVolume& templateSide) {
    const LogicalDrive& d = Drive();
    std::vector<std::uint8_t> record;
    if (!ReadMftRecord(templateSide, MftRecordBadClus, record)) return false;
    std::vector<AttributeRef> attributes;
    WalkAttributes(record, attributes);
    auto bad = std::find_if(attributes.begin(), attributes.end(), [](const AttributeRef& a) {
        return a.Type == AttrData && a.NonResident && !a.Name.empty();
    });
    if (bad == attributes.end()) return false;
    // The stream covers the volume: its own size says how far, which also keeps the run list
    // and the attribute's last cluster field in agreement.
    const std::uint64_t total = bad->StartingVcn == 0 ? bad->LastVcn + 1 : d.TotalClusters;
    std::vector<BadClusterRun> runs = BadRuns;
    while (true) {
        std::vector<std::uint8_t> edited = record;
        if (ReplaceRunList(edited, bad->Offset, BadClusRunList(runs, total)))
            return WriteMftRecord(TargetNtfsVolume(), MftRecordBadClus, edited);
        if (runs.empty()) return false;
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

bool SeedCopyBitmaps(const LogicalDrive& d) {
    const std::uint64_t total = d.TotalClusters;
    // A source whose $BadClus cannot be read keeps its bad clusters in use: the copy then reads
    // them, and names each one it cannot read.
    (void)ReadBadRuns(false);
    for (const BadClusterRun& r : BadRuns)
        for (std::uint64_t c = r.FirstCluster; c < r.FirstCluster + r.Count && c < total; ++c)
            SetClusterBit(SourceBitmap, c, false);
    TargetBitmap.assign(SourceBitmap.size(), 0);
    if (!ReadBadRuns(true)) {
        // The destination's own bad clusters are what its $BadClus is rewritten from: a list read
        // as empty would be written over the one on the disk.
        std::uint64_t at = 0;
        const bool placed = RecordToSector(TargetNtfsVolume(), MftRecordBadClus, at);
        const std::int64_t lba = placed ? static_cast<std::int64_t>(TargetBase + at) : 0;
        if (!Restoring) {
            AppendErrorEntry(CurDrive, TargetDrive(), "Read error", 0, lba, "MFT record 8 ($BadClus) unreadable");
            return false;
        }
        // A restore writes the DOS partition whole from the copy, and a DOS drive whose $BadClus
        // cannot be read is what it is for: it goes on without the old bad clusters, as a FAT
        // restore without the old bad marks does.
        AppendErrorEntry(CurDrive, TargetDrive(), "Read error", 0, lba, "Restored without its bad-cluster marks");
    }
    for (const BadClusterRun& r : BadRuns)
        for (std::uint64_t c = r.FirstCluster; c < r.FirstCluster + r.Count && c < total; ++c)
            SetClusterBit(TargetBitmap, c, true);
    return true;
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
    SetNtfsSides(Restoring ? d.BackupBootSector : d.BootSector, Restoring ? d.BootSector : d.BackupBootSector, true);
    TargetMirrorCluster = 0;
    // The maps locate records that an attribute list puts elsewhere; without one, the first
    // records are found where the boot sector puts the MFT.
    LoadMftMap(SourceNtfsVolume(), SourceMftMap);
    LoadMftMap(TargetNtfsVolume(), TargetMftMap);

    // Nothing is written before the source's structures have been read whole (a copy that
    // stopped halfway would leave the destination a volume of two): without them the
    // destination is left as it is and the drive is not counted as backed up.
    const NtfsVolume source = SourceNtfsVolume();
    NtfsStructureFault fault;
    std::vector<std::uint8_t> boot, mftBitmap;
    bool bootFromBackup = false;
    MirroredRecords mirrored;
    if (!ReadOwnBootSector(source, d, boot, bootFromBackup, fault) || !ReadMirroredRecords(source, mirrored, fault)) {
        RecordStructureFault(fault, sourceDrive);
        return false;
    }
    if (!ReadSourceBitmap()) {
        RecordUnreadableBitmap();
        return false;
    }
    if (!ReadMftBitmapWhole(source, mftBitmap, fault) || !ReadRecordsWhole(source, mftBitmap, mirrored, fault)) {
        RecordStructureFault(fault, sourceDrive);
        return false;
    }
    if (!SeedCopyBitmaps(d)) return false;
    const std::uint64_t total = d.TotalClusters;
    // A cluster of the MFT's mirrored records (or of the mirror) that will not read comes from
    // the other copy, written after the pass.
    bool mirroredUnread = false;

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
        } else if (!ReadSectorsAt(SourceHandle, SideClusterSector(SourceBase, c), SectorBuffer, clusterSectors) &&
                   !(c == 0 && ReadBootCluster(boot, clusterSectors))) {
            if (mirrored.Covers(c * clusterSectors, clusterSectors)) {
                // Records the mirror holds: written from the copy that could be read.
                mirroredUnread = true;
            } else {
                RecordReadError(static_cast<std::int64_t>(c), SideClusterSector(SourceBase, c));
                CellReadError = true;
            }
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
    if (mirroredUnread || mirrored.Substituted) WriteMirroredRecords(mirrored);
    StepClusters = 1;
    FinishImagingPass();
    // The destination's MFT is now the source's.
    LoadMftMap(TargetNtfsVolume(), TargetMftMap);

    return true;
}

bool FinishNtfsCopy() {
    // Every part is written even when one before it failed; any failure leaves the copy not whole.
    bool whole = WriteTargetBitmap();
    whole = WriteTargetBadClus() && whole;
    whole = CopyTableSector() && whole;
    whole = CopyBootSector() && whole;
    whole = CopyBackupBootSector() && whole;
    whole = PatchMirrorCluster() && whole;
    return whole;
}

}  // namespace zelvorin
