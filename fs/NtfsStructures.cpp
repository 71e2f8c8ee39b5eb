/*
 * Checks that an NTFS volume's own structures can be read in full, and that its boot sector agrees
 * with the geometry the volume was opened with. The first problem becomes an NtfsStructureFault
 * with an absolute LBA and a partition-relative cluster. ReadOwnBootSector compares the boot
 * sector, or its copy in the partition's last sector, with the volume. ReadMirroredRecords gathers
 * the first MFT records, with the mirror standing in for unreadable ones, and ReadMftBitmapWhole
 * joins the MFT bitmap's runs. ReadRecordsWhole takes that bitmap and those records and, for every
 * record in use, reads its non-resident index blocks and attribute lists without keeping their
 * contents.
 */
#include "fs/NtfsStructures.h"

#include <algorithm>
#include <string>

#include "disk/BootRecords.h"
#include "disk/SectorAccess.h"
#include "fs/NtfsRecord.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsRunList.h"

namespace zelvorin {
namespace {

constexpr std::size_t Sector = 512;
constexpr std::uint32_t ChunkSectors = 2048;  // 1 MiB per read of index blocks

// `lba` is absolute; `cluster` is counted from the partition's start.
NtfsStructureFault Unreadable(const std::string& what, std::uint64_t lba, std::int64_t cluster = 0) {
    NtfsStructureFault f;
    f.Description = what + " unreadable";
    f.Lba = lba;
    f.Cluster = cluster;
    return f;
}

NtfsStructureFault Differs(const std::string& field, std::uint64_t lba) {
    NtfsStructureFault f;
    f.ErrorType = "Boot sector";
    f.Description = field;
    f.Lba = lba;
    return f;
}

bool IsNtfsBootSector(const std::vector<std::uint8_t>& sector) {
    const auto& boot = RecordAt<NtfsBootSector>(sector.data());
    // Both the boot signature and the first four characters of the OEM name must match.
    return boot.Signature.get() == BootSignature && std::string(boot.OemName, 4) == "NTFS";
}

// Reads `count` sectors at `sector` (relative to the partition start) in pieces; the first
// failed piece's first sector goes into `failed` (absolute).
bool ReadWhole(const NtfsVolume& v, std::uint64_t sector, std::uint64_t count, std::vector<std::uint8_t>& buffer,
               std::uint64_t& failed) {
    // The buffer is sized up front so each piece lands at its own offset, done * 512 bytes.
    buffer.assign(count * Sector, 0);
    for (std::uint64_t done = 0; done < count;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count - done, ChunkSectors));
        if (!ReadSectorsAt(v.Handle, v.Base + sector + done, buffer, n, done * Sector)) {
            failed = v.Base + sector + done;
            return false;
        }
        done += n;
    }
    return true;
}

// Reads the clusters of the runs in pieces; a failed piece is read again one block (of
// `blockSectors`) at a time so that the fault names the first block that cannot be read.
bool ReadRunsWhole(const NtfsVolume& v, const std::vector<ClusterRun>& runs, std::uint64_t blockSectors,
                   std::uint64_t& failed, std::int64_t& failedCluster) {
    const std::uint64_t spc = v.SectorsPerCluster;
    std::vector<std::uint8_t> buffer;
    for (const ClusterRun& r : runs) {
        if (r.Sparse) continue;
        // Clusters become partition-relative sectors here; ReadWhole adds the partition base.
        const std::uint64_t first = r.Lcn * spc, count = r.Length * spc;
        for (std::uint64_t done = 0; done < count;) {
            const std::uint64_t n = std::min<std::uint64_t>(count - done, ChunkSectors);
            std::uint64_t at = 0;
            // Contents are not kept: every read refills the same buffer, and only whether the read
            // succeeds counts.
            if (!ReadWhole(v, first + done, n, buffer, at)) {
                // A block size of 0 is taken as one sector so the retry loop advances.
                const std::uint64_t step = std::max<std::uint64_t>(blockSectors, 1);
                for (std::uint64_t b = 0; b < n; b += step) {
                    if (ReadWhole(v, first + done + b, std::min(step, n - b), buffer, at)) continue;
                    failed = v.Base + first + done + b;
                    // Example: with 8 sectors per cluster, a failed block at partition sector 4104
                    // names cluster 513.
                    failedCluster = static_cast<std::int64_t>((first + done + b) / spc);
                    return false;
                }
                // Every block read on its own: the piece as a whole is taken as read.
            }
            done += n;
        }
    }
    return true;
}

// A record taken from the mirror is a sound copy of MFT record r: the "FILE" signature, an
// update sequence that applies, and the header's own record number.
bool IsMirroredRecord(const std::vector<std::uint8_t>& bytes, std::uint64_t r) {
    // Fixups are applied to a copy, so the mirror's bytes stay as stored for records.Bytes.
    std::vector<std::uint8_t> record = bytes;
    return HasSignature(record, "FILE") && ApplyFixups(record) && IsBaseRecordNumbered(record, r);
}

}  // namespace

bool MirroredRecords::Covers(std::uint64_t sector, std::uint64_t count) const {
    const std::uint64_t span = Count * RecordSectors;
    const std::uint64_t cluster = std::max<std::uint64_t>(ClusterSectors, 1);
    // The mirror takes whole clusters. For example, 4 records of 2 sectors span 8 sectors, which
    // round up to 16 with 16-sector clusters.
    const std::uint64_t mirrorSpan = (span + cluster - 1) / cluster * cluster;
    auto inside = [&](std::uint64_t start, std::uint64_t length) {
        // A start of 0 means the volume has no such location, so it covers nothing; a range counts
        // only if it lies entirely inside.
        return start != 0 && sector >= start && sector + count <= start + length;
    };
    return span != 0 && (inside(MftSector, span) || inside(MirrorSector, mirrorSpan));
}

bool ReadMirroredRecords(const NtfsVolume& volume, MirroredRecords& records, NtfsStructureFault& fault) {
    // On failure, Bytes holds the records copied before the failing one, with zeros after.
    records = MirroredRecords{};
    records.Count = MirroredRecordCount(volume);
    records.RecordSectors = volume.SectorsPerMftRecord;
    records.MftSector = volume.MftSector;
    records.MirrorSector = volume.MftMirrorSector;
    records.ClusterSectors = volume.SectorsPerCluster;
    const std::size_t bytes = volume.RecordBytes();
    records.Bytes.assign(records.Count * bytes, 0);
    std::vector<std::uint8_t> own, mirror;
    for (std::uint64_t r = 0; r < records.Count; ++r) {
        const std::uint64_t at = volume.MftSector + r * volume.SectorsPerMftRecord;
        std::uint64_t failed = 0;
        const bool ownRead = ReadWhole(volume, at, volume.SectorsPerMftRecord, own, failed);
        std::uint64_t mirrorFailed = 0;
        const bool mirrorRead =
            volume.MftMirrorSector != 0 && ReadWhole(volume, volume.MftMirrorSector + r * volume.SectorsPerMftRecord,
                                                     volume.SectorsPerMftRecord, mirror, mirrorFailed);
        // The fault names the MFT's own failing sector and the cluster where the record starts.
        if (!ownRead && !mirrorRead) {
            fault = Unreadable("MFT record " + std::to_string(r) + " and mirror", failed,
                               static_cast<std::int64_t>(at / std::max<std::uint32_t>(volume.SectorsPerCluster, 1)));
            return false;
        }
        // The mirror stands in only with a record that is one: a mirror cluster that holds
        // something else (never written, torn, or another record's bytes) is no copy of it.
        if (!ownRead && !IsMirroredRecord(mirror, r)) {
            fault = Unreadable("MFT record " + std::to_string(r), failed,
                               static_cast<std::int64_t>(at / std::max<std::uint32_t>(volume.SectorsPerCluster, 1)));
            fault.Description = "MFT record " + std::to_string(r) + " unreadable, mirror damaged";
            return false;
        }
        // Substituted records that one copy could not be read: either the MFT's own record or an
        // existing mirror.
        if (!ownRead || (volume.MftMirrorSector != 0 && !mirrorRead)) records.Substituted = true;
        const std::vector<std::uint8_t>& use = ownRead ? own : mirror;
        // Bytes are kept as read, before fixups, at offset r * record size.
        std::copy(use.begin(), use.end(), records.Bytes.begin() + std::ptrdiff_t(r * bytes));
    }
    return true;
}

bool ReadOwnBootSector(const NtfsVolume& volume, const LogicalDrive& drive, std::vector<std::uint8_t>& boot,
                       bool& fromBackup, NtfsStructureFault& fault) {
    boot.assign(Sector, 0);
    fromBackup = false;
    // The primary boot sector is the partition's first sector, and it counts only if it carries
    // the NTFS marks.
    bool usable = ReadSectorsAt(volume.Handle, volume.Base, boot, 1) && IsNtfsBootSector(boot);
    if (!usable && drive.TotalSectors > 1) {
        // The volume keeps a second boot sector in the partition's last sector.
        const std::uint64_t last = volume.Base + drive.TotalSectors - 1;
        usable = ReadSectorsAt(volume.Handle, last, boot, 1) && IsNtfsBootSector(boot);
        fromBackup = usable;
    }
    if (!usable) {
        fault = Unreadable("Boot sector", volume.Base);
        return false;
    }
    const auto& b = RecordAt<NtfsBootSector>(boot.data());
    const std::uint64_t spc = b.ClusterSectors();
    const char* differs = nullptr;
    // The checks run in order and only the first mismatch is reported. The volume-size check
    // requires the boot sector's count to stay below the partition's, whose last sector holds the
    // second boot sector, while still covering every cluster of the volume.
    if (b.BytesPerSector.get() != Sector)
        differs = "Bytes per sector differ";
    else if (spc != volume.SectorsPerCluster)
        differs = "Sectors per cluster differ";
    else if (b.MftCluster.get() * spc != volume.MftSector)
        differs = "MFT cluster differs";
    else if (b.FileRecordBytes() != volume.RecordBytes())
        differs = "MFT record size differs";
    else if (b.IndexRecordBytes() != std::uint64_t(volume.SectorsPerIndexRecord) * Sector)
        differs = "Index block size differs";
    else if (b.TotalSectors.get() >= drive.TotalSectors || b.TotalSectors.get() / spc < volume.TotalClusters)
        differs = "Volume size differs";
    else if (b.MftMirrorCluster.get() == 0 || b.MftMirrorCluster.get() >= volume.TotalClusters)
        differs = "MFT mirror cluster past the volume";
    if (differs != nullptr) {
        fault = Differs(differs, volume.Base);
        return false;
    }
    return true;
}

bool ReadMftBitmapWhole(const NtfsVolume& volume, std::vector<std::uint8_t>& bitmap, NtfsStructureFault& fault) {
    bitmap.clear();
    // Without a loaded map holding the bitmap's runs nothing can be read, so the fault points at
    // the MFT's start.
    if (volume.Map == nullptr || !volume.Map->Loaded || volume.Map->BitmapRuns.empty()) {
        fault = Unreadable("MFT bitmap", volume.Base + volume.MftSector);
        return false;
    }
    std::vector<std::uint8_t> piece;
    for (const MftBitmapRun& r : volume.Map->BitmapRuns) {
        std::uint64_t failed = 0;
        // Run sectors are partition-relative. The pieces are joined in run order, so byte i covers
        // records 8i to 8i + 7.
        if (!ReadWhole(volume, r.StartSector, r.Sectors, piece, failed)) {
            fault = Unreadable("MFT bitmap", failed,
                               static_cast<std::int64_t>((failed - volume.Base) / volume.SectorsPerCluster));
            bitmap.clear();
            return false;
        }
        bitmap.insert(bitmap.end(), piece.begin(), piece.end());
    }
    return true;
}

bool ReadRecordsWhole(const NtfsVolume& volume, const std::vector<std::uint8_t>& mftBitmap,
                      const MirroredRecords& mirrored, NtfsStructureFault& fault) {
    // Without a loaded map there is no record count to walk, so no fault is reported.
    if (volume.Map == nullptr || !volume.Map->Loaded) return true;
    // The walk is limited by the bitmap's bits too; for example, a 2-byte bitmap stops it at 16
    // records even when the map counts more.
    const std::uint64_t records = std::min<std::uint64_t>(volume.Map->RecordCount, std::uint64_t(mftBitmap.size()) * 8);
    const std::uint64_t spc = std::max<std::uint32_t>(volume.SectorsPerCluster, 1);
    const std::size_t recordBytes = volume.RecordBytes();
    std::vector<std::uint8_t> record;
    std::vector<AttributeRef> attributes;
    for (std::uint64_t r = 0; r < records; ++r) {
        // Bit r % 8 of byte r / 8 marks record r as in use; free records are skipped.
        if (!((mftBitmap[r / 8] >> (r % 8)) & 1)) continue;
        std::uint64_t failed = 0;
        // Records already gathered by ReadMirroredRecords are taken from its bytes instead of
        // being read again.
        if (r < mirrored.Count && mirrored.Bytes.size() >= (r + 1) * recordBytes) {
            // Read already, from whichever of the MFT and its mirror could give it.
            const auto at = mirrored.Bytes.begin() + std::ptrdiff_t(r * recordBytes);
            record.assign(at, at + std::ptrdiff_t(recordBytes));
        } else if (!ReadMftRecordSectors(volume, r, record, failed)) {
            if (failed == 0) continue;  // beyond the MFT's runs: the map has no place for it
            fault = Unreadable("MFT record " + std::to_string(r), failed,
                               static_cast<std::int64_t>((failed - volume.Base) / spc));
            return false;
        }
        // A damaged record is copied as it is; only what it names is read.
        if (!HasSignature(record, "FILE") || !ApplyFixups(record)) continue;
        // The result is not tested, so the attributes found before a malformed one are still
        // followed.
        WalkAttributes(record, attributes);
        for (const AttributeRef& a : attributes) {
            if (!a.NonResident || (a.Type != AttrIndexAllocation && a.Type != AttrAttributeList)) continue;
            std::vector<ClusterRun> runs;
            // A run list that does not decode names no clusters to read and is passed over.
            if (!DecodeRunList(AttributeRunList(record, a), a.StartingVcn, volume.TotalClusters, runs)) continue;
            const bool index = a.Type == AttrIndexAllocation;
            std::int64_t cluster = 0;
            // Index blocks are retried one index block at a time and attribute lists one cluster
            // at a time, so the fault names the first unreadable unit.
            if (!ReadRunsWhole(volume, runs, index ? volume.SectorsPerIndexRecord : spc, failed, cluster)) {
                fault = Unreadable((index ? "Index block of record " : "Attribute list of record ") + std::to_string(r),
                                   failed, cluster);
                return false;
            }
        }
    }
    return true;
}

}  // namespace zelvorin
