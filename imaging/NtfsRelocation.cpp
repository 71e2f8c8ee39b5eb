#include "imaging/NtfsRelocation.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "fs/NtfsRecords.h"
#include "imaging/NtfsCopy.h"
#include "imaging/NtfsRunWriter.h"
#include "imaging/PassSteps.h"
#include "logs/LogFiles.h"

namespace zelvorin {

std::vector<FileRun> FileRuns;
std::vector<std::uint8_t> MftBitmap;
std::uint64_t TargetMirrorCluster = 0;

namespace {

// A cluster whose new place turns out to be unwritable too is tried again this often.
constexpr int PlacementAttempts = 16;

const LogicalDrive& Drive() { return LogicalDrives[CurDrive]; }

std::uint64_t Spc() { return Drive().SectorsPerCluster; }

// Records of the destination rewritten by this relocation (for the MFT mirror).
std::set<std::uint64_t> RewrittenRecords;

bool ReadSourceCluster(std::uint64_t cluster, std::vector<std::uint8_t>& buffer) {
    buffer.assign(Spc() * 512, 0);
    return ReadSectorsAt(SourceHandle, SourceBase + cluster * Spc(), buffer, std::uint32_t(Spc()));
}

bool WriteTargetCluster(std::uint64_t cluster, const std::vector<std::uint8_t>& buffer) {
    // The cluster comes from the copy's own bitmap and run lists: it is written only inside
    // what the pass owns.
    if (cluster >= Drive().TotalClusters ||
        !DestinationPlaceOwned(TargetBase + cluster * Spc(), Spc(), "Cluster", static_cast<std::int64_t>(cluster)))
        return false;
    return WriteSectorsAt(TargetHandle, TargetBase + cluster * Spc(), buffer, std::uint32_t(Spc()));
}

enum class ClusterCopy { Done, ReadFailed, WriteFailed };

// Copies the source's cluster `from` to the destination's cluster `to`. A source cluster that
// cannot be read is never written as zeros: nothing is written, and the caller leaves the
// cluster where it was.
ClusterCopy CopyClusterData(std::uint64_t from, std::uint64_t to) {
    std::vector<std::uint8_t> buffer;
    if (!ReadSourceCluster(from, buffer)) return ClusterCopy::ReadFailed;
    return WriteTargetCluster(to, buffer) ? ClusterCopy::Done : ClusterCopy::WriteFailed;
}

void ReadMftBitmap() {
    MftBitmap.clear();
    const MftMap& map = SourceMftMap;
    MftBitmap.assign(map.BitmapSectors * 512, 0);
    std::size_t position = 0;
    for (const MftBitmapRun& r : map.BitmapRuns) {
        for (std::uint64_t done = 0; done < r.Sectors;) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(r.Sectors - done, 4096));
            // A piece that cannot be read counts every record in it as in use: each is then read
            // (and checked) on its own, and no record in use is passed over.
            if (!ReadSectorsAt(SourceHandle, SourceBase + r.StartSector + done, MftBitmap, n, position)) {
                RecordReadError(0, SourceBase + r.StartSector + done);
                std::fill_n(MftBitmap.begin() + static_cast<std::ptrdiff_t>(position), std::size_t(n) * 512, 0xFF);
            }
            done += n;
            position += std::size_t(n) * 512;
        }
    }
}

// Writes record r through `volume`. False only when the MFT's own copy could not be written: for
// a record $MFTMirr also holds, a mirror copy that takes no write is put right when the mirror
// itself is relocated (UpdateMftMirror), so the MFT's copy alone is tried once more.
bool WriteRecordToMft(const NtfsVolume& volume, std::uint64_t r, const std::vector<std::uint8_t>& record) {
    if (WriteMftRecord(volume, r, record)) return true;
    NtfsVolume mftOnly = volume;
    mftOnly.MftMirrorSector = 0;
    return WriteMftRecord(mftOnly, r, record);
}

bool RecordInUse(std::uint64_t r) { return r / 8 < MftBitmap.size() && (MftBitmap[r / 8] >> (r % 8)) & 1; }

std::vector<RelocationEntry*> OpenEntries() {
    std::vector<RelocationEntry*> entries;
    for (int i = 0; i < RelocationLog.Count; ++i) {
        RelocationEntry& e = RelocationLog.Entries[i];
        if (e.LogicalDrive == CurDrive && e.NewCluster == 0 && e.Mark == 0) entries.push_back(&e);
    }
    return entries;
}

// ---------------------------------------------------------------- the MFT's own clusters

// The MFT as one cluster number per cluster of its data, in order.
std::vector<std::uint64_t> MftClusters(const MftMap& map) {
    std::vector<std::uint64_t> clusters;
    for (const MftRun& r : map.Runs)
        for (std::uint64_t s = 0; s < r.Sectors; s += Spc()) clusters.push_back((r.StartSector + s) / Spc());
    return clusters;
}

std::vector<ClusterRun> RunsOf(const std::vector<std::uint64_t>& clusters) {
    std::vector<ClusterRun> runs;
    for (std::uint64_t v = 0; v < clusters.size(); ++v) {
        if (!runs.empty() && runs.back().Lcn + runs.back().Length == clusters[v])
            ++runs.back().Length;
        else
            runs.push_back({v, 1, clusters[v], false});
    }
    return runs;
}

bool ClustersFree(std::uint64_t first, std::uint64_t count) {
    if (first + count > Drive().TotalClusters) return false;
    for (std::uint64_t c = first; c < first + count; ++c)
        if (ClusterBit(TargetBitmap, c)) return false;
    return true;
}

// `count` free clusters in a row after `after`, else from the MFT's first cluster on.
bool FindFreeBlock(std::uint64_t after, std::uint64_t count, std::uint64_t& first) {
    const std::uint64_t total = Drive().TotalClusters;
    const std::uint64_t mftStart = Drive().MftSector / Spc();
    for (std::uint64_t c = after; c + count <= total; ++c)
        if (ClustersFree(c, count)) return (first = c, true);
    for (std::uint64_t c = mftStart; c < after && c + count <= total; ++c)
        if (ClustersFree(c, count)) return (first = c, true);
    return false;
}

// Takes the unit of MFT clusters holding index v out of the MFT and gives the MFT one unit
// of free clusters instead: right behind the run that held it when those clusters are free
// (the records of that run from the bad unit on move up by one unit), else at the MFT's end.
// False, with nothing changed, when the unit is the MFT's first (record 0, where the boot
// sector points) or no free clusters are left.
bool SkipMftUnit(std::vector<std::uint64_t>& clusters, std::uint64_t v, std::uint64_t unit,
                 std::vector<std::uint64_t>& removed, std::uint64_t& first) {
    const std::uint64_t u0 = v / unit * unit;
    if (u0 == 0 || u0 + unit > clusters.size()) return false;
    std::uint64_t end = v + 1;  // the run holding v ends before index `end`
    while (end < clusters.size() && clusters[end] == clusters[end - 1] + 1) ++end;
    const std::uint64_t roomStart = clusters[end - 1] + 1;
    std::uint64_t insertAt = 0;
    if (u0 + unit <= end && ClustersFree(roomStart, unit)) {
        insertAt = end - unit;
        first = roomStart;
    } else {
        std::uint64_t last = clusters.back();
        if (clusters.size() == u0 + unit && u0 > 0) last = clusters[u0 - 1];
        if (!FindFreeBlock(last + 1, unit, first)) return false;
        insertAt = clusters.size() - unit;
    }
    removed.insert(removed.end(), clusters.begin() + std::ptrdiff_t(u0), clusters.begin() + std::ptrdiff_t(u0 + unit));
    clusters.erase(clusters.begin() + std::ptrdiff_t(u0), clusters.begin() + std::ptrdiff_t(u0 + unit));
    for (std::uint64_t k = 0; k < unit; ++k) {
        clusters.insert(clusters.begin() + std::ptrdiff_t(insertAt + k), first + k);
        SetClusterBit(TargetBitmap, first + k, true);
    }
    return true;
}

// Record 0 of the destination with the MFT data attribute given `clusters`. False when the
// attribute does not cover the whole MFT in record 0 or the runs do not fit.
bool BuildMftRecord(const std::vector<std::uint64_t>& clusters, std::vector<std::uint8_t>& record) {
    const NtfsVolume target = TargetNtfsVolume();
    NtfsVolume direct = target;
    direct.Map = nullptr;  // record 0 is where the boot sector says
    if (!ReadMftRecord(direct, MftRecordMft, record)) return false;
    std::vector<AttributeRef> attributes;
    if (!WalkAttributes(record, attributes)) return false;
    for (const AttributeRef& a : attributes) {
        if (a.Type != AttrData || !a.NonResident || !a.Name.empty()) continue;
        if (a.StartingVcn != 0 || a.LastVcn + 1 != clusters.size()) return false;
        return ReplaceRunList(record, a.Offset, EncodeRunList(RunsOf(clusters)));
    }
    return false;
}

// SkipMftUnit, kept only when record 0 can still describe the MFT; otherwise undone.
bool SkipOrKeep(std::vector<std::uint64_t>& clusters, std::uint64_t v, std::uint64_t unit,
                std::vector<std::uint64_t>& removed, std::vector<std::uint8_t>& record) {
    const std::vector<std::uint64_t> before = clusters;
    const std::size_t removedBefore = removed.size();
    std::uint64_t first = 0;
    if (!SkipMftUnit(clusters, v, unit, removed, first)) return false;
    if (BuildMftRecord(clusters, record)) return true;
    for (std::uint64_t k = 0; k < unit; ++k) SetClusterBit(TargetBitmap, first + k, false);
    clusters = before;
    removed.resize(removedBefore);
    return false;
}

// False only when the MFT's clusters were moved and record 0, which names them, could not be
// written (the error log names it): the copy's MFT then still runs through the bad cluster.
bool RelocateMft(const std::vector<RelocationEntry*>& entries) {
    const LogicalDrive& d = Drive();
    for (RelocationEntry* e : entries) e->Mark = RelocatedMftCluster;
    if (!SourceMftMap.Loaded) return true;
    const std::vector<std::uint64_t> original = MftClusters(SourceMftMap);
    std::vector<std::uint64_t> clusters = original;
    const std::uint64_t unit = std::max<std::uint64_t>(1, d.SectorsPerMftRecord / Spc());
    std::vector<std::uint8_t> record;
    if (!BuildMftRecord(clusters, record)) return true;  // the MFT's runs are not all in record 0

    std::vector<std::uint64_t> removed, bad;
    for (const RelocationEntry* e : entries) {
        const auto x = static_cast<std::uint64_t>(e->BadCluster);
        auto at = std::find(clusters.begin(), clusters.end(), x);
        bad.push_back(x);
        if (at == clusters.end()) continue;  // its unit has moved with an earlier entry
        if (!SkipOrKeep(clusters, std::uint64_t(at - clusters.begin()), unit, removed, record)) bad.pop_back();
    }
    if (clusters == original) return true;

    // Every cluster of the MFT whose place changed gets its records from the source; a new
    // place that takes no write is skipped like a bad one.
    for (int attempt = 0; attempt < PlacementAttempts; ++attempt) {
        std::vector<std::uint64_t> failed;
        for (std::uint64_t v = 0; v < clusters.size(); ++v) {
            if (clusters[v] == original[v]) continue;
            const ClusterCopy copied = CopyClusterData(original[v], clusters[v]);
            if (copied == ClusterCopy::ReadFailed) {
                // Records that cannot be read are not moved as zeros: the MFT stays where it
                // was, its bad cluster named in the error log and left unrelocated.
                RecordReadError(static_cast<std::int64_t>(original[v]), SourceBase + original[v] * Spc());
                for (std::uint64_t k = 0; k < clusters.size(); ++k)
                    if (clusters[k] != original[k]) SetClusterBit(TargetBitmap, clusters[k], false);
                return true;
            }
            if (copied == ClusterCopy::WriteFailed) failed.push_back(clusters[v]);
        }
        if (failed.empty()) break;
        for (std::uint64_t c : failed) {
            auto at = std::find(clusters.begin(), clusters.end(), c);
            if (at == clusters.end()) continue;
            if (SkipOrKeep(clusters, std::uint64_t(at - clusters.begin()), unit, removed, record)) bad.push_back(c);
        }
    }
    if (!BuildMftRecord(clusters, record)) return true;
    NtfsVolume direct = TargetNtfsVolume();
    direct.Map = nullptr;
    if (!WriteRecordToMft(direct, MftRecordMft, record)) {
        std::uint64_t at = 0;
        RecordToSector(direct, MftRecordMft, at);
        RecordWriteError(TargetDrive(), 0, TargetBase + at);
        return false;
    }
    RewrittenRecords.insert(MftRecordMft);

    // The bad clusters now belong to $BadClus; the good ones of a skipped unit are free again.
    for (std::uint64_t c : removed) {
        if (std::find(bad.begin(), bad.end(), c) != bad.end())
            AddBadCluster(c);
        else if (std::find(clusters.begin(), clusters.end(), c) == clusters.end())
            SetClusterBit(TargetBitmap, c, false);
    }
    // The log names the cluster holding the start of the record with the bad sector and where
    // that record now begins.
    const std::uint64_t recordClusters = std::max<std::uint64_t>(1, d.SectorsPerMftRecord / Spc());
    for (RelocationEntry* e : entries) {
        const auto x = static_cast<std::uint64_t>(e->BadCluster);
        auto at = std::find(original.begin(), original.end(), x);
        if (std::find(bad.begin(), bad.end(), x) == bad.end() || at == original.end()) continue;
        const std::uint64_t v = std::uint64_t(at - original.begin()) / recordClusters * recordClusters;
        e->BadCluster = static_cast<std::int32_t>(original[v]);
        e->NewCluster = static_cast<std::int32_t>(clusters[v]);
    }
    LoadMftMap(TargetNtfsVolume(), TargetMftMap);
    return true;
}

// ---------------------------------------------------------------- runs of the other records

std::uint16_t InstanceOf(const std::vector<std::uint8_t>& record, const AttributeRef& a) {
    return RecordAt<AttributeHeader>(record.data(), a.Offset).Instance.get();
}

// The runs of every non-resident attribute of destination record r. A record whose own header
// says it is not in use owns no cluster, whatever the MFT bitmap says (a piece of the bitmap
// that could not be read counts every record in it as in use): a deleted record keeps the runs
// it had, and those clusters may be another file's now. False when the record cannot be read:
// whatever it owns is then unknown.
bool CollectRecordRuns(std::uint64_t r) {
    std::vector<std::uint8_t> record;
    std::vector<AttributeRef> attributes;
    if (!ReadMftRecord(TargetNtfsVolume(), r, record)) return false;
    if (!(RecordAt<MftRecordHeader>(record.data()).RecordFlags.get() & MftRecordInUse)) return true;
    WalkAttributes(record, attributes);
    for (const AttributeRef& a : attributes) {
        if (!a.NonResident) continue;
        if (r == MftRecordMft && a.Type == AttrData && a.Name.empty()) continue;  // the MFT itself
        std::vector<ClusterRun> runs;
        if (!DecodeRunList(AttributeRunList(record, a), a.StartingVcn, Drive().TotalClusters, runs)) continue;
        for (const ClusterRun& run : runs) {
            if (run.Sparse) continue;
            FileRuns.push_back({r, a.Type, InstanceOf(record, a), a.StartingVcn, run.Lcn, run.Length,
                                a.Type == AttrIndexAllocation ? 1 : 0});
        }
    }
    return true;
}

// Every record in use is examined but $BadClus, whose runs are the bad clusters themselves
// (it is rewritten from BadRuns): the volume's own files too, since a bad cluster of the root
// folder's index, the volume bitmap or the MFT mirror breaks the copy as surely as one of a
// user's file. Returns the records in use that could not be read.
std::vector<std::uint64_t> CollectNtfsRuns() {
    FileRuns.clear();
    std::vector<std::uint64_t> unreadable;
    const std::uint64_t records = std::min<std::uint64_t>(TargetMftMap.RecordCount, MftBitmap.size() * 8);
    for (std::uint64_t r = 0; r < records; ++r)
        if (r != MftRecordBadClus && RecordInUse(r) && !CollectRecordRuns(r)) unreadable.push_back(r);
    return unreadable;
}

// Moves cluster x of the attribute named by `run` to a free cluster: the new run list must fit
// in the record before any cluster is taken; a new place that takes no write is left to
// $BadClus and the next free one is tried. Returns the new cluster, 0 when none; `patchFailed`
// is set when the data was moved but the record naming it could not be read or written (the
// error log says which), which leaves the copy not whole.
std::uint64_t RelocateInRun(std::uint64_t x, const FileRun& run, bool& patchFailed) {
    const NtfsVolume target = TargetNtfsVolume();
    std::vector<std::uint8_t> record;
    if (!ReadMftRecord(target, run.Record, record)) {
        std::uint64_t at = 0;
        RecordToSector(target, run.Record, at);
        AppendErrorEntry(CurDrive, TargetDrive(), "Read error", static_cast<std::int64_t>(x),
                         static_cast<std::int64_t>(TargetBase + at),
                         "MFT record " + std::to_string(run.Record) + " to patch unreadable");
        patchFailed = true;
        return 0;
    }
    std::vector<AttributeRef> attributes;
    WalkAttributes(record, attributes);
    auto a = std::find_if(attributes.begin(), attributes.end(), [&](const AttributeRef& at) {
        return at.Type == run.Type && at.NonResident && at.StartingVcn == run.StartingVcn &&
               InstanceOf(record, at) == run.Instance;
    });
    if (a == attributes.end()) return 0;
    std::vector<ClusterRun> runs;
    if (!DecodeRunList(AttributeRunList(record, *a), a->StartingVcn, Drive().TotalClusters, runs)) return 0;
    for (int attempt = 0; attempt < PlacementAttempts; ++attempt) {
        std::uint64_t n = 0;
        if (!FindFreeCluster(x, n)) return 0;
        std::vector<std::uint8_t> edited = record;
        if (!ReplaceRunList(edited, a->Offset, EncodeRunList(SplitRun(runs, x, n)))) return 0;
        SetClusterBit(TargetBitmap, n, true);
        const ClusterCopy copied = CopyClusterData(x, n);
        if (copied == ClusterCopy::ReadFailed) {
            // The data is not to be had: the run list keeps naming the old cluster, and the
            // error log names the cluster that could not be read.
            SetClusterBit(TargetBitmap, n, false);
            RecordReadError(static_cast<std::int64_t>(x), SourceBase + x * Spc());
            return 0;
        }
        if (copied == ClusterCopy::WriteFailed) {
            AddBadCluster(n);
            continue;
        }
        if (!WriteRecordToMft(target, run.Record, edited)) {
            // The record keeps naming the old cluster: the new one is not taken.
            SetClusterBit(TargetBitmap, n, false);
            std::uint64_t at = 0;
            RecordToSector(target, run.Record, at);
            RecordWriteError(TargetDrive(), static_cast<std::int64_t>(x), TargetBase + at);
            patchFailed = true;
            return 0;
        }
        RewrittenRecords.insert(run.Record);
        return n;
    }
    return 0;
}

const FileRun* RunHolding(std::uint64_t x, int kind) {
    for (const FileRun& r : FileRuns)
        if (r.Kind == kind && x >= r.FirstCluster && x - r.FirstCluster < r.Length) return &r;
    return nullptr;
}

// ---------------------------------------------------------------- the MFT mirror

// The mirror holds copies of the MFT's first records; whatever the relocation rewrote among
// them (or the mirror's own place) is written there again, and a moved mirror is named in the
// boot sectors afterwards. False when a mirrored record the relocation rewrote could not be
// written there, or the mirror's place could not be read from record 1 (the error log says
// which): the mirror then disagrees with the MFT.
bool UpdateMftMirror(std::uint64_t mirrorBefore) {
    const NtfsVolume target = TargetNtfsVolume();
    NtfsFileRecords file;
    std::vector<AttributePart> pieces;
    std::vector<ClusterRun> runs;
    if (LoadFileRecords(target, 1, file)) pieces = FindAttribute(file, AttrData, "");
    if (pieces.empty() || !AttributeRuns(target, pieces, runs) || runs.empty()) {
        const std::uint64_t mirrored = MirroredRecordCount(target);
        if (std::none_of(RewrittenRecords.begin(), RewrittenRecords.end(),
                         [&](std::uint64_t r) { return r < mirrored; }))
            return true;
        std::uint64_t at = 0;
        RecordToSector(target, 1, at);
        AppendErrorEntry(CurDrive, TargetDrive(), "Read error", 0, static_cast<std::int64_t>(TargetBase + at),
                         "MFT record 1 unreadable, mirror not updated");
        return false;
    }
    if (mirrorBefore != 0 && runs.front().Lcn != mirrorBefore) {
        TargetMirrorCluster = runs.front().Lcn;
        // Every later write of a mirrored record (the rebuilt $BadClus, a verify's) goes to
        // the mirror's new place, not into the cluster it left; the map takes the mirror's new
        // run, which bounds those writes.
        TargetMirrorSector = TargetMirrorCluster * Spc();
        LoadMftMap(TargetNtfsVolume(), TargetMftMap);
    }
    const std::uint64_t count = pieces.front().Attribute->DataSize / target.RecordBytes();
    bool changed = TargetMirrorCluster != 0;
    for (std::uint64_t r : RewrittenRecords) changed = changed || r < count;
    if (!changed) return true;
    MftMap mirror;
    for (const ClusterRun& r : runs) {
        if (r.Sparse) return true;
        mirror.Runs.push_back(
            {r.Length * Spc(), r.Lcn * Spc(), r.Vcn * Spc() / target.SectorsPerMftRecord, r.Vcn * Spc()});
        mirror.TotalSectors += r.Length * Spc();
    }
    mirror.Loaded = true;
    mirror.RecordCount = mirror.TotalSectors / target.SectorsPerMftRecord;
    NtfsVolume mirrorVolume = target;
    mirrorVolume.Map = &mirror;
    mirrorVolume.MftMirrorSector = 0;  // the map is the mirror: each record goes there once
    std::vector<std::uint8_t> record;
    bool written = true;
    for (std::uint64_t r = 0; r < count && r < mirror.RecordCount; ++r)
        if (ReadMftRecord(target, r, record) && !WriteRecordToMft(mirrorVolume, r, record)) {
            std::uint64_t at = 0;
            RecordToSector(mirrorVolume, r, at);
            RecordWriteError(TargetDrive(), 0, TargetBase + at);
            written = false;
        }
    return written;
}

std::uint64_t MirrorCluster() {
    NtfsFileRecords file;
    const NtfsVolume target = TargetNtfsVolume();
    if (!LoadFileRecords(target, 1, file)) return 0;
    std::vector<ClusterRun> runs;
    if (!AttributeRuns(target, FindAttribute(file, AttrData, ""), runs) || runs.empty()) return 0;
    return runs.front().Lcn;
}

}  // namespace

bool FindFreeCluster(std::uint64_t x, std::uint64_t& found) {
    const std::uint64_t total = Drive().TotalClusters;
    for (std::uint64_t c = x; c < total; ++c)
        if (!ClusterBit(TargetBitmap, c)) return (found = c, true);
    for (std::uint64_t c = Drive().MftSector / Spc(); c < x && c < total; ++c)
        if (!ClusterBit(TargetBitmap, c)) return (found = c, true);
    return false;
}

bool RelocateNtfsClusters() {
    const LogicalDrive& d = Drive();
    if (Spc() == 0 || d.SectorsPerMftRecord == 0) return true;
    RewrittenRecords.clear();
    LoadMftMap(SourceNtfsVolume(), SourceMftMap);
    ReadMftBitmap();
    const std::uint64_t mirrorBefore = MirrorCluster();

    // A cluster listed twice (the copy and its read-back) is moved once.
    std::vector<RelocationEntry*> entries;
    std::vector<std::pair<RelocationEntry*, RelocationEntry*>> repeats;  // (repeat, first)
    std::map<std::int32_t, RelocationEntry*> seen;
    for (RelocationEntry* e : OpenEntries()) {
        auto [at, added] = seen.emplace(e->BadCluster, e);
        if (added)
            entries.push_back(e);
        else
            repeats.emplace_back(e, at->second);
    }

    std::vector<RelocationEntry*> mft;
    for (RelocationEntry* e : entries) {
        const std::uint64_t sector = std::uint64_t(e->BadCluster) * Spc();
        for (const MftRun& r : SourceMftMap.Runs)
            if (sector >= r.StartSector && sector - r.StartSector < r.Sectors) {
                mft.push_back(e);
                break;
            }
    }
    bool patched = mft.empty() || RelocateMft(mft);

    if (std::any_of(entries.begin(), entries.end(), [](const RelocationEntry* e) { return e->Mark == 0; })) {
        LoadMftMap(TargetNtfsVolume(), TargetMftMap);
        const std::vector<std::uint64_t> unreadable = CollectNtfsRuns();
        bool patchFailed = false;
        for (int kind : {1, 0}) {
            for (RelocationEntry* e : entries) {
                if (e->Mark != 0) continue;
                const auto x = static_cast<std::uint64_t>(e->BadCluster);
                const FileRun* run = RunHolding(x, kind);
                if (run == nullptr) continue;
                const std::uint64_t n = RelocateInRun(x, *run, patchFailed);
                if (n == 0) continue;
                e->NewCluster = static_cast<std::int32_t>(n);
                e->Mark = kind == 1 ? RelocatedIndexCluster : RelocatedDataCluster;
                AddBadCluster(x);  // $BadClus owns it from now on
                // The run list changed: later entries of the same record see the new runs.
                const std::uint64_t changed = run->Record;
                std::erase_if(FileRuns, [&](const FileRun& f) { return f.Record == changed; });
                CollectRecordRuns(changed);
            }
        }
        // Every cluster moved here was one the copy wrote or read back for a file. One whose owner
        // was not found while a record in use could not be read may belong to that record, which
        // then still runs through the bad cluster: the copy is not whole.
        if (!unreadable.empty()) {
            std::uint64_t at = 0;
            RecordToSector(TargetNtfsVolume(), unreadable.front(), at);
            for (const RelocationEntry* e : entries) {
                if (e->Mark != 0) continue;
                AppendErrorEntry(CurDrive, TargetDrive(), "Read error", e->BadCluster,
                                 static_cast<std::int64_t>(TargetBase + at),
                                 "MFT record " + std::to_string(unreadable.front()) + " unreadable, owner unknown");
                patchFailed = true;
            }
        }
        patched = patched && !patchFailed;
    }
    for (auto [repeat, first] : repeats) {
        repeat->BadCluster = first->BadCluster;
        repeat->NewCluster = first->NewCluster;
        repeat->Mark = first->Mark;
    }
    return UpdateMftMirror(mirrorBefore) && patched;
}

void ReleaseNtfsRelocationLists() {
    FileRuns.clear();
    FileRuns.shrink_to_fit();
    MftBitmap.clear();
    MftBitmap.shrink_to_fit();
    RewrittenRecords.clear();
}

}  // namespace zelvorin
