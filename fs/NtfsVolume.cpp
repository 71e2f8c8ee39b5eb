/*
 * Locates, reads and writes MFT records of an NTFS side, and gathers a file's records and
 * attribute data. LoadMftMap builds a run map from record 0's unnamed data and bitmap attributes,
 * adding the pieces held in extension records named by its attribute list. Each NtfsVolume carries
 * a pointer to such a map, usually one of the two global per-side maps. Until a map is loaded,
 * records are taken as one contiguous run from MftSector. Record reads apply the update sequence
 * and fall back to $MFTMirr for the mirrored records. Record writes restore the update sequence on
 * a copy and write both the MFT and the mirror.
 */
#include "fs/NtfsVolume.h"

#include <algorithm>
#include <set>

#include "fs/NtfsRecords.h"

namespace zelvorin {

// One map per NtfsSide, filled by LoadMftMap(drive, side, handle) and pointed to by NtfsVolumeOf.
// A failed load resets the map, leaving Loaded false.
MftMap MftMaps[2];

namespace {

constexpr std::size_t Sector = 512;
constexpr std::uint32_t ReadChunkSectors = 4096;  // 2 MiB per transfer
// Attribute lists hold a few dozen entries; 256 KiB is the most a volume writes.
constexpr std::uint64_t AttributeListLimit = 1 << 20;
// A file with more extension records than this is taken as damaged.
constexpr std::size_t ExtensionRecordLimit = 4096;

// Reads `count` sectors at `sector` (relative to the partition start) into buffer[position];
// refuses sectors beyond the volume.
bool ReadVolumeSectors(const NtfsVolume& volume, std::uint64_t sector, std::uint64_t count,
                       std::vector<std::uint8_t>& buffer, std::size_t position) {
    const std::uint64_t total = volume.TotalSectors();
    // The checks subtract instead of adding, so sector + count cannot wrap. For example, with
    // total 1000 and sector 990, a count of 20 is refused because 20 > 10.
    if (sector > total || count > total - sector) return false;
    if (position > buffer.size() || count * Sector > buffer.size() - position) return false;
    bool ok = true;
    // Large reads go in chunks; 10000 sectors are read as 4096, 4096 and 1808.
    while (count > 0) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, ReadChunkSectors));
        // The read comes before && so a failing chunk does not stop the later ones. The buffer
        // keeps whatever was read, and the result is false if any chunk failed.
        ok = ReadSectorsAt(volume.Handle, volume.Base + sector, buffer, n, position) && ok;
        sector += n;
        count -= n;
        position += std::size_t(n) * Sector;
    }
    return ok;
}

bool WriteVolumeSectors(const NtfsVolume& volume, std::uint64_t sector, std::uint64_t count,
                        const std::vector<std::uint8_t>& buffer, std::size_t position) {
    const std::uint64_t total = volume.TotalSectors();
    if (sector > total || count > total - sector) return false;
    if (position > buffer.size() || count * Sector > buffer.size() - position) return false;
    // Writes are not split: more than one chunk's worth of sectors is refused as a whole.
    return count <= ReadChunkSectors &&
           WriteSectorsAt(volume.Handle, volume.Base + sector, buffer, std::uint32_t(count), position);
}

// The run of the map holding MFT sector `offset` (sectors from the MFT's start).
const MftRun* RunHolding(const MftMap& map, std::uint64_t offset) {
    // Runs must be ordered by MftOffset, which AppendMftRuns keeps. Stepping back from the first
    // run starting after offset gives the last run starting at or before it. For example, with
    // runs at offsets 0 (16 sectors) and 16 (32 sectors), offset 20 falls in the second run, while
    // offset 48 falls in none.
    auto it = std::upper_bound(map.Runs.begin(), map.Runs.end(), offset,
                               [](std::uint64_t o, const MftRun& r) { return o < r.MftOffset; });
    if (it == map.Runs.begin()) return nullptr;
    --it;
    return offset - it->MftOffset < it->Sectors ? &*it : nullptr;
}

// The pieces (start sector, sector count) of record r on the volume.
bool RecordPieces(const NtfsVolume& volume, std::uint64_t record,
                  std::vector<std::pair<std::uint64_t, std::uint64_t>>& pieces) {
    pieces.clear();
    const std::uint64_t perRecord = volume.SectorsPerMftRecord;
    // The bound keeps record * perRecord below half the 64-bit range, so the offset arithmetic
    // below cannot overflow.
    if (perRecord == 0 || record > (~std::uint64_t(0) / 2) / perRecord) return false;
    // With no loaded map, the MFT is taken as contiguous from MftSector; LoadMftMap reads record 0
    // this way.
    if (volume.Map == nullptr || !volume.Map->Loaded) {
        pieces.emplace_back(volume.MftSector + record * perRecord, perRecord);
        return true;
    }
    std::uint64_t offset = record * perRecord;
    std::uint64_t left = perRecord;
    // A record may straddle two runs. For example, with 2 sectors per record at offset 15 and a
    // first run of 16 sectors, the record becomes one sector at the run's end plus the next run's
    // first sector.
    while (left > 0) {
        const MftRun* run = RunHolding(*volume.Map, offset);
        if (run == nullptr) return false;
        const std::uint64_t n = std::min(left, run->Sectors - (offset - run->MftOffset));
        pieces.emplace_back(run->StartSector + (offset - run->MftOffset), n);
        offset += n;
        left -= n;
    }
    return true;
}

// Appends the allocated runs of an MFT attribute to the map's data or bitmap runs; the runs
// must continue the map where it ends.
bool AppendMftRuns(const NtfsVolume& volume, std::span<const std::uint8_t> record, const AttributeRef& a, MftMap& map,
                   bool bitmap) {
    const std::uint64_t spc = volume.SectorsPerCluster;
    const std::uint64_t mapped = bitmap ? map.BitmapSectors : map.TotalSectors;
    // For example, with 8 sectors per cluster and 64 sectors mapped, the next piece must start at
    // VCN 8.
    if (a.StartingVcn * spc != mapped) return false;  // a gap or an overlap: stop mapping here
    std::vector<ClusterRun> runs;
    if (!DecodeRunList(AttributeRunList(record, a), a.StartingVcn, volume.TotalClusters, runs)) return false;
    for (const ClusterRun& r : runs) {
        if (r.Sparse) return false;  // the MFT and its bitmap are never sparse
        if (bitmap) {
            // Runs are stored in sectors, as the read and write code counts them.
            map.BitmapRuns.push_back({r.Length * spc, r.Lcn * spc});
            map.BitmapSectors += r.Length * spc;
        } else {
            const std::uint64_t offset = r.Vcn * spc;
            // The third field is the record number at the run's start, computed as the offset over
            // sectors per record.
            map.Runs.push_back({r.Length * spc, r.Lcn * spc, offset / volume.SectorsPerMftRecord, offset});
            map.TotalSectors += r.Length * spc;
        }
    }
    return true;
}

// The value of a record's attribute list, resident or not (not larger than 1 MiB).
bool ReadAttributeList(const NtfsVolume& volume, const NtfsRecordImage& base, std::vector<std::uint8_t>& list) {
    // Only the first attribute-list attribute is used. A false result covers both "no list" and a
    // list that cannot be used.
    list.clear();
    for (const AttributeRef& a : base.Attributes) {
        if (a.Type != AttrAttributeList) continue;
        if (!a.NonResident) {
            const auto value = AttributeValue(base.Bytes, a);
            list.assign(value.begin(), value.end());
            return true;
        }
        // A non-resident list must be one piece from VCN 0 and no larger than AttributeListLimit.
        if (a.StartingVcn != 0 || a.DataSize > AttributeListLimit) return false;
        std::vector<ClusterRun> runs;
        if (!DecodeRunList(AttributeRunList(base.Bytes, a), 0, volume.TotalClusters, runs)) return false;
        return ReadRunData(volume, runs, a.DataSize, list);
    }
    return false;
}

bool ReadRecordImage(const NtfsVolume& volume, std::uint64_t number, NtfsRecordImage& image) {
    // The number is set even when the read fails.
    image.Number = number;
    return ReadMftRecord(volume, number, image.Bytes) && WalkAttributes(image.Bytes, image.Attributes);
}

// How many records $MFTMirr's own data holds: the size of record 1's unnamed data over the
// record size, no more than the data's first run holds (the mirror is read in one piece from
// its first cluster) and no more than the MFT has. 0 when record 1 cannot be read or its data
// is unusable.
std::uint64_t MirrorDataRecords(const NtfsVolume& volume, MftMap& map) {
    // Record 1 is located through the map still being built; LoadMftMap has already set Loaded.
    // For example, 4096 bytes of data with 1024-byte records gives 4; a first run of 8 sectors at
    // 2 sectors per record also gives 4; RecordCount caps the result.
    NtfsVolume mapped = volume;
    mapped.Map = &map;
    NtfsRecordImage mirror;
    if (!ReadRecordImage(mapped, 1, mirror)) return 0;
    for (const AttributeRef& a : mirror.Attributes) {
        if (a.Type != AttrData || !a.Name.empty() || !a.NonResident || a.StartingVcn != 0) continue;
        std::vector<ClusterRun> runs;
        if (!DecodeRunList(AttributeRunList(mirror.Bytes, a), 0, volume.TotalClusters, runs) || runs.empty() ||
            runs.front().Sparse)
            return 0;
        // The mirror's first run is stored in the map, and MirrorWritableRecords keeps writes
        // within it.
        map.MirrorRunSector = runs.front().Lcn * volume.SectorsPerCluster;
        map.MirrorRunSectors = runs.front().Length * volume.SectorsPerCluster;
        const std::uint64_t inFirstRun = map.MirrorRunSectors / volume.SectorsPerMftRecord;
        return std::min({a.DataSize / volume.RecordBytes(), inFirstRun, map.RecordCount});
    }
    return 0;
}

}  // namespace

std::vector<ListedAttribute> ParseAttributeList(std::span<const std::uint8_t> list) {
    std::vector<ListedAttribute> entries;
    std::size_t at = 0;
    // The loop runs while a whole entry header fits. Each step advances by at least the header
    // size, so it ends. It stops at the first entry whose length or name lies outside the list,
    // keeping the entries before it.
    while (list.size() - at >= sizeof(AttributeListEntry)) {
        const auto& e = RecordAt<AttributeListEntry>(list.data(), at);
        const std::size_t length = e.Length.get();
        if (length < sizeof(AttributeListEntry) || length > list.size() - at) break;
        // Names are UTF-16, two bytes per character.
        const std::size_t nameBytes = 2 * std::size_t(e.NameLength);
        if (nameBytes != 0 && (e.NameOffset < sizeof(AttributeListEntry) || e.NameOffset + nameBytes > length)) break;
        ListedAttribute l;
        l.Type = e.Type.get();
        if (nameBytes != 0) l.Name = NameText(list.subspan(at + e.NameOffset, nameBytes), e.NameLength);
        l.StartingVcn = e.StartingVcn.get();
        l.Record = RecordNumberOf(e.Reference.get());
        entries.push_back(std::move(l));
        at += length;
    }
    return entries;
}

// base is the absolute sector where the side's partition starts; every sector in NtfsVolume is
// relative to it.
NtfsVolume NtfsVolumeAt(const LogicalDrive& drive, DriveHandle handle, std::uint64_t base, const MftMap* map) {
    NtfsVolume v;
    v.Handle = handle;
    v.Base = base;
    v.SectorsPerCluster = drive.SectorsPerCluster;
    v.SectorsPerMftRecord = drive.SectorsPerMftRecord;
    v.SectorsPerIndexRecord = drive.SectorsPerIndexRecord;
    v.MftSector = drive.MftSector;
    v.MftMirrorSector = drive.MftMirrorSector;
    v.TotalClusters = drive.TotalClusters;
    v.Map = map;
    return v;
}

NtfsVolume NtfsVolumeOf(const LogicalDrive& drive, NtfsSide side, DriveHandle handle) {
    // The DOS side starts at the drive's boot sector, and the other side at its backup boot
    // sector.
    return NtfsVolumeAt(drive, handle, side == DosSide ? drive.BootSector : drive.BackupBootSector, &MftMaps[side]);
}

// The sector of the record's first piece, relative to the partition start.
bool RecordToSector(const NtfsVolume& volume, std::uint64_t record, std::uint64_t& sector) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
    if (!RecordPieces(volume, record, pieces) || pieces.empty()) return false;
    sector = pieces.front().first;
    return true;
}

namespace {

// Reads the record's sectors as they lie on the volume and applies the update sequence.
bool ReadRecordAt(const NtfsVolume& volume, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pieces,
                  std::vector<std::uint8_t>& buffer) {
    // Pieces are laid end to end in the buffer, which the caller sizes to RecordBytes. A "FILE"
    // signature and a successful update-sequence check are both needed.
    std::size_t position = 0;
    for (const auto& [sector, count] : pieces) {
        if (!ReadVolumeSectors(volume, sector, count, buffer, position)) return false;
        position += count * Sector;
    }
    return HasSignature(buffer, "FILE") && ApplyFixups(buffer);
}

}  // namespace

// The map's count is used when it is loaded and known; otherwise the count falls back to 4. With
// no record size, the count is 0.
std::uint64_t MirroredRecordCount(const NtfsVolume& volume) {
    if (volume.SectorsPerMftRecord == 0) return 0;
    if (volume.Map != nullptr && volume.Map->Loaded && volume.Map->MirroredRecords != 0)
        return volume.Map->MirroredRecords;
    return 4;
}

// This limits the mirrored records that fit between the mirror's place and the end of its first
// run. For example, with the run at sectors 1000 to 1008, place 1002 and 2 sectors per record,
// (1008 − 1002) / 2 = 3, and min(4, 3) = 3. A place outside the run gives 0.
std::uint64_t MirrorWritableRecords(const NtfsVolume& volume) {
    const std::uint64_t count = MirroredRecordCount(volume);
    const std::uint64_t place = volume.MftMirrorSector;
    if (place == 0 || count == 0) return 0;
    const MftMap* map = volume.Map;
    if (map == nullptr || !map->Loaded || map->MirrorRunSectors == 0) return count;
    const std::uint64_t start = map->MirrorRunSector, end = start + map->MirrorRunSectors;
    if (place < start || place >= end) return 0;
    return std::min(count, (end - place) / volume.SectorsPerMftRecord);
}

// Extension records, which have a non-zero base reference, are refused. The record's own number is
// compared only when the update sequence offset shows the header is long enough to hold it; a
// shorter header passes.
bool IsBaseRecordNumbered(std::span<const std::uint8_t> record, std::uint64_t r) {
    constexpr std::size_t laterHeader = sizeof(MftRecordHeader) + sizeof(MftRecordNumberTail);
    if (record.size() < laterHeader) return false;
    const auto& header = RecordAt<MftRecordHeader>(record.data());
    if (RecordNumberOf(header.BaseRecord.get()) != 0) return false;
    if (std::size_t(header.Multi.UpdateSequenceOffset.get()) < laterHeader) return true;
    return RecordAt<MftRecordNumberTail>(record.data(), sizeof(MftRecordHeader)).OwnNumber.get() == r;
}

bool ReadMftRecord(const NtfsVolume& volume, std::uint64_t record, std::vector<std::uint8_t>& buffer) {
    buffer.assign(volume.RecordBytes(), 0);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
    // A zero record size gives an empty buffer and the call fails.
    if (buffer.empty()) return false;
    if (RecordPieces(volume, record, pieces) && ReadRecordAt(volume, pieces, buffer)) return true;
    // The first records have a second copy in $MFTMirr, which lies in one piece.
    if (volume.MftMirrorSector != 0 && record < MirroredRecordCount(volume)) {
        // The buffer is zeroed again, so bytes from the failed MFT read cannot mix with the mirror
        // copy.
        std::fill(buffer.begin(), buffer.end(), 0);
        pieces.assign(1, {volume.MftMirrorSector + record * volume.SectorsPerMftRecord, volume.SectorsPerMftRecord});
        // A mirror copy must also be a base record carrying this number, so a misplaced mirror is
        // not taken for the record.
        if (ReadRecordAt(volume, pieces, buffer) && IsBaseRecordNumbered(buffer, record)) return true;
    }
    // On failure the caller gets zeros, never partly read sectors.
    std::fill(buffer.begin(), buffer.end(), 0);
    return false;
}

// Raw sectors: no signature check and no update sequence applied. The first failing piece stops
// the read, and failedSector is set absolute (Base + sector). It stays 0 when the record's place
// could not be found.
bool ReadMftRecordSectors(const NtfsVolume& volume, std::uint64_t record, std::vector<std::uint8_t>& buffer,
                          std::uint64_t& failedSector) {
    failedSector = 0;
    buffer.assign(volume.RecordBytes(), 0);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
    if (buffer.empty() || !RecordPieces(volume, record, pieces)) return false;
    std::size_t position = 0;
    for (const auto& [sector, count] : pieces) {
        if (!ReadVolumeSectors(volume, sector, count, buffer, position)) {
            failedSector = volume.Base + sector;
            return false;
        }
        position += count * Sector;
    }
    return true;
}

bool WriteMftRecord(const NtfsVolume& volume, std::uint64_t record, const std::vector<std::uint8_t>& buffer) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
    if (buffer.size() != volume.RecordBytes() || !RecordPieces(volume, record, pieces)) return false;
    // A record $MFTMirr holds is written there too: a volume whose mirror disagrees with its
    // MFT is refused by every NTFS driver. Never past the mirror's own run.
    if (record < MirrorWritableRecords(volume))
        pieces.emplace_back(volume.MftMirrorSector + record * volume.SectorsPerMftRecord, volume.SectorsPerMftRecord);
    // The caller's buffer keeps its fixed-up form; only the copy gets the update sequence
    // restored.
    std::vector<std::uint8_t> protectedCopy = buffer;
    if (!ProtectFixups(protectedCopy)) return false;
    std::size_t position = 0;
    bool ok = true;
    for (const auto& [sector, count] : pieces) {
        // After the MFT pieces, position equals the record size, so the modulo makes the mirror
        // piece start from byte 0 again. For example, two 512-byte pieces use positions 0 and 512,
        // then the mirror uses 1024 % 1024 = 0. Every piece is tried even after a failure.
        ok = WriteVolumeSectors(volume, sector, count, protectedCopy, position % protectedCopy.size()) && ok;
        position += count * Sector;
    }
    return ok;
}

bool LoadMftMap(const NtfsVolume& volume, MftMap& map) {
    // The map is reset first, so any failure below leaves it empty and unloaded.
    map = MftMap{};
    if (volume.SectorsPerCluster == 0 || volume.SectorsPerMftRecord == 0) return false;
    // Record 0 is read where the boot sector puts the MFT; the rest through the map it gives.
    NtfsVolume direct = volume;
    direct.Map = nullptr;
    NtfsRecordImage base;
    if (!ReadRecordImage(direct, MftRecordMft, base)) return false;

    for (const AttributeRef& a : base.Attributes) {
        if (!a.NonResident || !a.Name.empty() || a.StartingVcn != 0) continue;
        if (a.Type == AttrData && !AppendMftRuns(volume, base.Bytes, a, map, false)) {
            map = MftMap{};
            return false;
        }
        // The bitmap append's result is ignored: a bitmap that cannot be mapped leaves the bitmap
        // runs short without failing the load.
        if (a.Type == AttrBitmap) AppendMftRuns(volume, base.Bytes, a, map, true);
    }
    if (map.Runs.empty()) {
        map = MftMap{};
        return false;
    }
    // Loaded is set before the extension pass, so extension records are located through the runs
    // mapped so far.
    map.Loaded = true;

    // Further pieces of the MFT's data and bitmap, in extension records the list names, taken in
    // the order of their first cluster; each is located through the map built so far.
    std::vector<std::uint8_t> listBytes;
    if (ReadAttributeList(volume, base, listBytes)) {
        std::vector<ListedAttribute> listed = ParseAttributeList(listBytes);
        // Sorting by starting VCN lets each piece continue the map. A piece refused by
        // AppendMftRuns does not advance the map's end, so the pieces after it fail the continuity
        // check too.
        std::stable_sort(listed.begin(), listed.end(), [](const ListedAttribute& a, const ListedAttribute& b) {
            return a.StartingVcn < b.StartingVcn;
        });
        NtfsVolume mapped = volume;
        mapped.Map = &map;
        for (const ListedAttribute& l : listed) {
            if ((l.Type != AttrData && l.Type != AttrBitmap) || !l.Name.empty() || l.StartingVcn == 0 ||
                l.Record == MftRecordMft)
                continue;
            NtfsRecordImage extension;
            if (!ReadRecordImage(mapped, l.Record, extension)) continue;
            // Only extension records whose base reference is record 0 may add MFT runs.
            if (RecordNumberOf(RecordAt<MftRecordHeader>(extension.Bytes.data()).BaseRecord.get()) != MftRecordMft)
                continue;
            for (const AttributeRef& a : extension.Attributes)
                if (a.Type == l.Type && a.NonResident && a.Name.empty() && a.StartingVcn == l.StartingVcn)
                    AppendMftRuns(volume, extension.Bytes, a, map, l.Type == AttrBitmap);
        }
    }
    // For example, 8192 mapped sectors at 2 sectors per record give 4096 records.
    map.RecordCount = map.TotalSectors / volume.SectorsPerMftRecord;
    // This runs last because it caps by RecordCount and reads record 1 through the complete map.
    map.MirroredRecords = MirrorDataRecords(volume, map);
    return true;
}

bool LoadMftMap(const LogicalDrive& drive, NtfsSide side, DriveHandle handle) {
    const NtfsVolume volume = NtfsVolumeOf(drive, side, handle);
    return LoadMftMap(volume, MftMaps[side]);
}

bool LoadFileRecords(const NtfsVolume& volume, std::uint64_t record, NtfsFileRecords& file) {
    file.Records.clear();
    NtfsRecordImage base;
    if (!ReadRecordImage(volume, record, base)) return false;
    std::vector<std::uint8_t> listBytes;
    const bool hasList = ReadAttributeList(volume, base, listBytes);
    file.Records.push_back(std::move(base));
    if (!hasList) return true;

    // Each record is read once, whatever the list says: a list naming records over and over
    // (or the base record itself) cannot make the reading loop.
    std::set<std::uint64_t> named;
    // The set is ordered, so extensions are read in record-number order, each once.
    for (const ListedAttribute& l : ParseAttributeList(listBytes))
        if (l.Record != record) named.insert(l.Record);
    for (std::uint64_t number : named) {
        // The check is made before each read, so at most ExtensionRecordLimit + 1 records are
        // held. Extensions that cannot be read, or that belong to another base record, are
        // skipped, and the call still returns true.
        if (file.Records.size() > ExtensionRecordLimit) break;
        NtfsRecordImage extension;
        if (!ReadRecordImage(volume, number, extension)) continue;
        if (RecordNumberOf(RecordAt<MftRecordHeader>(extension.Bytes.data()).BaseRecord.get()) != record) continue;
        file.Records.push_back(std::move(extension));
    }
    return true;
}

// The parts point into file.Records and stay valid only while that vector is unchanged. Resident
// parts sort as VCN 0, and the stable sort keeps record order among equal VCNs.
std::vector<AttributePart> FindAttribute(const NtfsFileRecords& file, std::uint32_t type, std::string_view name) {
    std::vector<AttributePart> extents;
    for (const NtfsRecordImage& r : file.Records)
        for (const AttributeRef& a : r.Attributes)
            if (a.Type == type && a.Name == name) extents.push_back({&r, &a});
    auto vcn = [](const AttributePart& p) { return p.Attribute->NonResident ? p.Attribute->StartingVcn : 0; };
    std::stable_sort(extents.begin(), extents.end(),
                     [&](const AttributePart& x, const AttributePart& y) { return vcn(x) < vcn(y); });
    return extents;
}

// Resident parts are skipped. Each decoded piece appends to runs, and the next piece must start
// where the last run ends. For example, a piece covering VCN 0 to 99 must be followed by one
// starting at VCN 100. Any failure leaves runs empty.
bool AttributeRuns(const NtfsVolume& volume, const std::vector<AttributePart>& extents, std::vector<ClusterRun>& runs) {
    runs.clear();
    std::uint64_t nextVcn = 0;
    for (const AttributePart& p : extents) {
        const AttributeRef& a = *p.Attribute;
        if (!a.NonResident) continue;
        if (a.StartingVcn != nextVcn) {  // pieces must follow each other without gap or overlap
            runs.clear();
            return false;
        }
        if (!DecodeRunList(AttributeRunList(p.Record->Bytes, a), a.StartingVcn, volume.TotalClusters, runs)) {
            runs.clear();
            return false;
        }
        nextVcn = runs.empty() ? nextVcn : runs.back().Vcn + runs.back().Length;
    }
    if (AllocatedClusters(runs) > volume.TotalClusters) {
        runs.clear();
        return false;
    }
    return true;
}

bool ReadRunData(const NtfsVolume& volume, const std::vector<ClusterRun>& runs, std::uint64_t bytes,
                 std::vector<std::uint8_t>& data) {
    const std::uint64_t clusterBytes = std::uint64_t(volume.SectorsPerCluster) * Sector;
    if (clusterBytes == 0) return false;
    // For example, 1000 bytes are padded to 1024. Zero-filling makes sparse runs, and clusters no
    // run covers, read as zeros.
    const std::uint64_t padded = (bytes + Sector - 1) / Sector * Sector;
    data.assign(padded, 0);
    bool ok = true;
    for (const ClusterRun& r : runs) {
        // Checking the VCN before multiplying keeps r.Vcn * clusterBytes from overflowing on a
        // huge VCN.
        if (r.Sparse || r.Vcn >= padded / clusterBytes + 1) continue;
        const std::uint64_t first = r.Vcn * clusterBytes;
        if (first >= padded) continue;
        // For example, with 4096-byte clusters and 1024 padded bytes, a run at VCN 0 reads
        // min(12288, 1024) bytes, that is 2 sectors.
        const std::uint64_t length = std::min(r.Length * clusterBytes, padded - first);
        ok = ReadVolumeSectors(volume, r.Lcn * volume.SectorsPerCluster, length / Sector, data, first) && ok;
    }
    // Every run is tried even if one fails; data is cut back to the exact size.
    data.resize(bytes);
    return ok;
}

bool ReadAttributeData(const NtfsVolume& volume, const NtfsFileRecords& file, std::uint32_t type, std::string_view name,
                       std::uint64_t limit, std::vector<std::uint8_t>& data) {
    data.clear();
    const std::vector<AttributePart> extents = FindAttribute(file, type, name);
    if (extents.empty()) return false;
    const AttributeRef& first = *extents.front().Attribute;
    if (!first.NonResident) {
        const auto value = AttributeValue(extents.front().Record->Bytes, first);
        if (value.size() > limit) return false;
        data.assign(value.begin(), value.end());
        return true;
    }
    // The first extent, starting at VCN 0, carries the attribute's data size, which bounds the
    // read and is checked against limit.
    if (first.StartingVcn != 0 || first.DataSize > limit) return false;
    std::vector<ClusterRun> runs;
    return AttributeRuns(volume, extents, runs) && ReadRunData(volume, runs, first.DataSize, data);
}

}  // namespace zelvorin
