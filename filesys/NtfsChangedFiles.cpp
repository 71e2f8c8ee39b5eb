#include "filesys/NtfsChangedFiles.h"

#include <algorithm>
#include <map>
#include <set>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/SectorRuns.h"
#include "disk/WriteFence.h"
#include "logs/FilesLog.h"
#include "fs/NtfsRecord.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsRunList.h"
#include "fs/NtfsStructures.h"
#include "fs/NtfsTime.h"
#include "fs/NtfsVolume.h"
#include "imaging/NtfsCopy.h"
#include "imaging/NtfsRelocation.h"
#include "imaging/PassSteps.h"
#include "logs/LogFiles.h"
#include "formats/Le.h"
#include "platform/View.h"
#include "state/ProgramState.h"

namespace zelvorin {

std::vector<RecordSnapshot> RecordSnapshots;
std::vector<SnapshotRun> RunTable;
std::vector<std::uint8_t> MftBitmapBuffer;

namespace {

// The most sectors one transfer of changed data moves.
constexpr std::uint64_t ChunkSectors = 1024;
// Records 0 to 3 ($MFT, $MFTMirr, $LogFile, $Volume) are mirrored in the data of record 1.
constexpr std::uint64_t MirroredRecordsAtLeast = 4;
constexpr std::uint64_t MftMirrorRecord = 1;

// The clusters each record of the copy names (every non-resident attribute), for the records
// the search read on both sides: a record the update does not replace keeps them, relocated
// ones included.
std::map<std::uint64_t, std::vector<SnapshotRun>> CopyRecordRuns;

std::vector<SnapshotRun> NamedClusters(std::span<const std::uint8_t> record, std::uint64_t totalClusters) {
    std::vector<SnapshotRun> named;
    std::vector<AttributeRef> attributes;
    WalkAttributes(record, attributes);
    for (const AttributeRef& a : attributes) {
        if (!a.NonResident) continue;
        std::vector<ClusterRun> runs;
        if (!DecodeRunList(AttributeRunList(record, a), a.StartingVcn, totalClusters, runs)) continue;
        for (const ClusterRun& r : runs)
            if (!r.Sparse) named.push_back({r.Length, r.Lcn});
    }
    return named;
}

const LogicalDrive& Drive() { return LogicalDrives[CurDrive]; }

// What the comparison looks at in one record: its times, its file names and the runs of its
// non-resident data and index-allocation attributes, all of them in record order.
struct RecordFacts {
    bool Extension = false;
    std::uint64_t BaseRecord = 0;
    std::uint64_t Modified = 0, Changed = 0, Accessed = 0;
    std::string ShortName, LongName, AnyName;
    std::uint16_t Attributes = 0;
    std::uint64_t ParentRecord = 0;
    std::vector<std::string> NameKeys;
    std::vector<SnapshotRun> Runs;
    // Type and sizes of every non-resident attribute: the MFT grows into clusters it already
    // holds without a new run or a new time, and only its sizes tell.
    std::vector<std::uint64_t> Sizes;
};

// The low byte of every 16-bit character, without case change.
std::string LowBytes(std::span<const std::uint8_t> name, std::size_t characters) {
    std::string text;
    for (std::size_t k = 0; k < characters && 2 * k < name.size(); ++k) text += static_cast<char>(name[2 * k]);
    return text;
}

RecordFacts ReadFacts(std::span<const std::uint8_t> record, std::uint64_t totalClusters) {
    RecordFacts f;
    const auto& header = RecordAt<MftRecordHeader>(record.data());
    f.BaseRecord = RecordNumberOf(header.BaseRecord.get());
    f.Extension = f.BaseRecord != 0;
    std::vector<AttributeRef> attributes;
    WalkAttributes(record, attributes);
    bool haveParent = false;
    for (const AttributeRef& a : attributes) {
        if (a.Type == AttrStandardInformation && !a.NonResident) {
            const auto value = AttributeValue(record, a);
            if (value.size() >= 32) {
                f.Modified = RecordAt<Le64>(value.data(), 8).get();
                f.Changed = RecordAt<Le64>(value.data(), 16).get();
                f.Accessed = RecordAt<Le64>(value.data(), 24).get();
            }
        } else if (a.Type == AttrFileName && !a.NonResident) {
            const auto value = AttributeValue(record, a);
            if (value.size() < sizeof(FileNameValue)) continue;
            const auto& fileName = RecordAt<FileNameValue>(value.data());
            const std::uint8_t space = fileName.NameSpace;
            const std::string name = LowBytes(value.subspan(sizeof(FileNameValue)), fileName.NameLength);
            // Attributes: the low byte of the file flags with their high byte (0x10 a folder).
            const std::uint16_t attributes = static_cast<std::uint16_t>(value[56] | value[59]);
            const std::uint64_t parent = RecordNumberOf(fileName.ParentReference.get());
            f.NameKeys.push_back(std::to_string(space) + "/" + std::to_string(parent) + "/" +
                                 std::to_string(attributes) + "/" + name);
            // The 8.3 name names the record; a record with long names only is named by its
            // first long name, so that it is tracked as well.
            if (space & NameSpaceShortBit) {
                f.ShortName = name;
                f.Attributes = attributes;
                f.ParentRecord = parent;
                haveParent = true;
            } else {
                f.LongName = name;
                if (!haveParent) {
                    f.Attributes = attributes;
                    f.ParentRecord = parent;
                    haveParent = true;
                }
            }
        }
        if (a.NonResident) f.Sizes.insert(f.Sizes.end(), {a.Type, a.StartingVcn, a.AllocatedSize, a.DataSize});
        if ((a.Type == AttrData || a.Type == AttrIndexAllocation) && a.NonResident) {
            std::vector<ClusterRun> runs;
            if (!DecodeRunList(AttributeRunList(record, a), a.StartingVcn, totalClusters, runs)) continue;
            for (const ClusterRun& r : runs)
                if (!r.Sparse) f.Runs.push_back({r.Length, r.Lcn});
        }
    }
    f.AnyName = !f.ShortName.empty() ? f.ShortName : f.LongName;
    return f;
}

// Changed records and data the update could not read: the copy then holds new records over old
// data, so the run must not call it whole.
int updateFailures = 0;

std::uint64_t Spc() { return Drive().SectorsPerCluster; }

// Writes the chunk's clusters one by one (leaving out those the copy marks bad, which go to the
// relocation), listing each whose write fails for the relocation too.
void WriteClustersSingly(std::uint64_t first, std::uint64_t count, const std::vector<std::uint8_t>& buffer) {
    const LogicalDrive& d = Drive();
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t c = first + k;
        const std::uint64_t sector = TargetBase + c * Spc();
        if (ClusterBit(TargetBitmap, c) ||
            !WriteSectorsAt(TargetHandle, sector, buffer, static_cast<std::uint32_t>(Spc()), k * Spc() * 512))
            AppendRelocationEntry(CurDrive, d.BackupDrive, static_cast<std::int64_t>(c));
    }
}

bool ChunkHasBadCluster(std::uint64_t first, std::uint64_t count) {
    for (std::uint64_t c = first; c < first + count; ++c)
        if (ClusterBit(TargetBitmap, c)) return true;
    return false;
}

// The host is asked for the DOS side's runs of changed data about a run transfer's worth ahead
// of the copying, and for the copy's partial pages at their ends, so that the reads of one
// file's data go on while the file before it is written. Only hints: every byte is still read
// where it is copied, and a read that fails there is met as before.
class DataRunsAhead {
public:
    // Asks for what lies ahead of the sectors copied so far, until a run transfer's worth lies
    // asked beyond them.
    void Before(std::uint64_t doneSectors) {
        const std::uint64_t limit = doneSectors + DefaultRunTransferSectors;
        while (asked_ < limit && item_ < FilesLog.size()) Next(limit);
    }

private:
    // Asks for the current item's runs as far as the limit; the item is left when all are asked.
    void Next(std::uint64_t limit) {
        const FilesLogEntry& item = FilesLog[item_];
        const bool data = item.DriveIndex == CurDrive && (item.Flags & CopyData) && item.Location != MftMirrorRecord;
        for (; data && run_ < item.RunCount && item.DirCluster + run_ < RunTable.size(); ++run_, into_ = 0) {
            const SnapshotRun run = RunTable[item.DirCluster + run_];
            const std::uint64_t total = Drive().TotalClusters;
            const std::uint64_t start = run.StartCluster + into_;
            if (into_ >= run.Clusters || start >= total) continue;
            if (asked_ >= limit) return;
            const std::uint64_t clusters =
                std::min({run.Clusters - into_, total - start, (limit - asked_ + Spc() - 1) / Spc()});
            const auto sectors = static_cast<std::uint32_t>(clusters * Spc());
            ReadSectorsAhead(SourceHandle, SourceBase + start * Spc(), sectors);
            ReadSectorsAhead(TargetHandle, TargetBase + start * Spc(), 1);
            ReadSectorsAhead(TargetHandle, TargetBase + start * Spc() + sectors - 1, 1);
            asked_ += sectors;
            into_ += clusters;
            if (into_ < run.Clusters) return;
        }
        ++item_;
        run_ = 0;
        into_ = 0;
    }

    std::size_t item_ = 0;
    std::uint32_t run_ = 0;
    std::uint64_t into_ = 0;  // clusters of the current run asked for
    std::uint64_t asked_ = 0;
};

}  // namespace

bool SnapshotRecord(std::span<const std::uint8_t> record, std::uint64_t r, std::uint64_t sector,
                    std::uint64_t totalClusters) {
    if (!HasSignature(record, "FILE") || record.size() < sizeof(MftRecordHeader)) return false;
    RecordFacts f = ReadFacts(record, totalClusters);
    RecordSnapshot s;
    s.RecordNumber = r;
    s.RecordSector = sector;
    s.Modified = f.Modified;
    s.Changed = f.Changed;
    s.Accessed = f.Accessed;
    s.NameKeys = std::move(f.NameKeys);
    s.Sizes = std::move(f.Sizes);
    if (f.Extension) {
        s.ShortName = "<Cont record>";
        s.ParentRecord = f.BaseRecord;
    } else {
        if (f.AnyName.empty()) return false;
        s.ShortName = f.AnyName == "." ? "$Root" : f.AnyName;
        s.LongName = f.LongName;
        s.Attributes = f.Attributes;
        s.ParentRecord = f.ParentRecord;
    }
    s.FirstRun = static_cast<std::uint32_t>(RunTable.size());
    s.RunCount = static_cast<std::uint32_t>(f.Runs.size());
    RunTable.insert(RunTable.end(), f.Runs.begin(), f.Runs.end());
    RecordSnapshots.push_back(std::move(s));
    return true;
}

void CompareCopyRecord(std::span<const std::uint8_t> copy, bool copyRead, std::uint64_t totalClusters) {
    if (RecordSnapshots.empty()) return;
    RecordSnapshot& s = RecordSnapshots.back();
    if (!copyRead || !HasSignature(copy, "FILE")) {
        s.DiffFlags = CopyRecord | CopyData;
        return;
    }
    const RecordFacts f = ReadFacts(copy, totalClusters);
    if (f.Modified != s.Modified) s.DiffFlags |= CopyRecord | CopyData;
    if (f.Changed != s.Changed || f.Accessed != s.Accessed) s.DiffFlags |= CopyRecord;
    if (f.NameKeys != s.NameKeys || f.Extension != (s.ShortName == "<Cont record>")) s.DiffFlags |= CopyRecord;
    // Runs that moved, grew or shrank: the copy needs the record that names the new runs as
    // well as their data. The MFT's own runs are its records, which are copied one by one.
    bool runsDiffer = f.Runs.size() != s.RunCount || f.Sizes != s.Sizes;
    for (std::size_t k = 0; !runsDiffer && k < f.Runs.size(); ++k) {
        const SnapshotRun& mine = RunTable[s.FirstRun + k];
        runsDiffer = mine.Clusters != f.Runs[k].Clusters || mine.StartCluster != f.Runs[k].StartCluster;
    }
    if (runsDiffer) s.DiffFlags |= s.RecordNumber == MftRecordMft ? CopyRecord : (CopyRecord | CopyData);
}

bool ReadMftBitmap() {
    NtfsStructureFault fault;
    if (ReadMftBitmapWhole(SourceNtfsVolume(), MftBitmapBuffer, fault)) return true;
    RecordStructureFault(fault, Drive().DosDrive);
    return false;
}

bool WriteMftBitmap() {
    // The bytes go where the copy's own record 0 keeps its MFT bitmap (an earlier backup may
    // have moved a cluster of it off a bad one), unless this update replaced record 0 with the
    // DOS side's, whose places it then names.
    bool recordZeroReplaced = false;
    for (const FilesLogEntry& item : FilesLog)
        if (item.DriveIndex == CurDrive && item.Location == MftRecordMft && (item.Flags & CopyRecord))
            recordZeroReplaced = true;
    const bool ownPlaces =
        !recordZeroReplaced && TargetMftMap.Loaded && TargetMftMap.BitmapSectors == SourceMftMap.BitmapSectors;
    std::size_t position = 0;
    bool written = true;
    for (const MftBitmapRun& r : ownPlaces ? TargetMftMap.BitmapRuns : SourceMftMap.BitmapRuns) {
        for (std::uint64_t done = 0; done < r.Sectors;) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(r.Sectors - done, ChunkSectors));
            if (position + std::size_t(n) * 512 > MftBitmapBuffer.size()) return written;
            if (!DestinationPlaceOwned(TargetBase + r.StartSector + done, n, "MFT bitmap")) {
                written = false;
            } else if (!WriteSectorsAt(TargetHandle, TargetBase + r.StartSector + done, MftBitmapBuffer, n, position)) {
                RecordWriteError(Drive().BackupDrive, 0, TargetBase + r.StartSector + done);
                written = false;
            }
            done += n;
            position += std::size_t(n) * 512;
        }
    }
    return written;
}

bool SearchNtfsChanges() {
    const LogicalDrive& d = Drive();
    SetNtfsSides(d.BootSector, d.BackupBootSector, false);
    RecordSnapshots.clear();
    RunTable.clear();
    CopyRecordRuns.clear();
    if (d.SectorsPerCluster == 0 || d.SectorsPerMftRecord == 0) return false;
    LoadMftMap(SourceNtfsVolume(), SourceMftMap);
    const NtfsVolume dos = SourceNtfsVolume();
    NtfsStructureFault fault;
    std::vector<std::uint8_t> boot;
    bool bootFromBackup = false;
    MirroredRecords mirrored;
    if (!ReadOwnBootSector(dos, d, boot, bootFromBackup, fault) || !ReadMirroredRecords(dos, mirrored, fault)) {
        RecordStructureFault(fault, d.DosDrive);
        return false;
    }
    if (!ReadMftBitmap()) return false;
    // The copy's records are found through the copy's own MFT: without it a record would be
    // written where the DOS side's MFT puts it, which need not be the copy's.
    if (!LoadMftMap(TargetNtfsVolume(), TargetMftMap)) {
        fault.ErrorType = "Read error";
        fault.Description = "MFT record 0 and mirror unreadable";
        fault.Lba = TargetBase + d.MftSector;
        fault.Cluster = static_cast<std::int64_t>(d.MftSector / d.SectorsPerCluster);
        RecordStructureFault(fault, d.BackupDrive);
        return false;
    }
    const NtfsVolume copy = TargetNtfsVolume();
    const std::uint64_t records = std::min<std::uint64_t>(SourceMftMap.RecordCount, MftBitmapBuffer.size() * 8);
    std::vector<std::uint8_t> record, copyRecord;
    for (std::uint64_t r = 0; r < records; ++r) {
        if (!((MftBitmapBuffer[r / 8] >> (r % 8)) & 1) || r == MftRecordBadClus) continue;
        std::uint64_t sector = 0;
        if (!RecordToSector(dos, r, sector)) continue;
        if (!ReadMftRecord(dos, r, record)) {
            // A record in use that cannot be read stops the run: its changes would be lost
            // without a word, and a folder's entries would name it in the copy.
            std::uint64_t failed = 0;
            if (!ReadMftRecordSectors(dos, r, record, failed) && failed != 0) {
                fault.ErrorType = "Read error";
                fault.Description = "MFT record " + std::to_string(r) + " unreadable";
                fault.Lba = failed;
                fault.Cluster = static_cast<std::int64_t>((failed - SourceBase) / d.SectorsPerCluster);
                RecordStructureFault(fault, d.DosDrive);
                return false;
            }
            continue;  // readable but damaged: not tracked, as it has no snapshot to compare
        }
        const std::size_t before = RecordSnapshots.size();
        const bool copyRead = ReadMftRecord(copy, r, copyRecord);
        if (copyRead) CopyRecordRuns[r] = NamedClusters(copyRecord, d.TotalClusters);
        if (!SnapshotRecord(record, r, sector, d.TotalClusters) || RecordSnapshots.size() == before) continue;
        CompareCopyRecord(copyRecord, copyRead, d.TotalClusters);
    }
    // A folder's index repeats the names, times and sizes of its entries: the folder of a
    // changed entry is copied with its index, even when its own times did not move.
    std::map<std::uint64_t, std::size_t> byNumber;
    for (std::size_t k = 0; k < RecordSnapshots.size(); ++k) byNumber[RecordSnapshots[k].RecordNumber] = k;
    std::vector<std::size_t> parents;
    for (const RecordSnapshot& s : RecordSnapshots) {
        if (s.DiffFlags == 0 || s.ShortName == "<Cont record>" || s.RecordNumber == MftRecordRoot) continue;
        const auto parent = byNumber.find(s.ParentRecord);
        if (parent != byNumber.end()) parents.push_back(parent->second);
    }
    for (std::size_t k : parents) RecordSnapshots[k].DiffFlags |= CopyRecord | CopyData;
    // Records 0 to 3 and the mirror of them in record 1's data change together, so that the
    // copy's mirror always matches its records.
    bool mirroredChanged = false;
    for (const RecordSnapshot& s : RecordSnapshots)
        if (s.RecordNumber < MirroredRecordsAtLeast && s.DiffFlags) mirroredChanged = true;
    if (mirroredChanged)
        for (RecordSnapshot& s : RecordSnapshots)
            if (s.RecordNumber < MirroredRecordsAtLeast)
                s.DiffFlags |= s.RecordNumber == 1 ? (CopyRecord | CopyData) : CopyRecord;

    // The index blocks and attribute lists of the records to be copied are read whole before
    // the update writes anything: a folder whose index could not be read is not half copied.
    std::vector<std::uint8_t> changed(MftBitmapBuffer.size(), 0);
    for (const RecordSnapshot& s : RecordSnapshots)
        if (s.DiffFlags != 0 && s.RecordNumber / 8 < changed.size())
            changed[s.RecordNumber / 8] |= static_cast<std::uint8_t>(1u << (s.RecordNumber % 8));
    if (!ReadRecordsWhole(dos, changed, mirrored, fault)) {
        RecordStructureFault(fault, d.DosDrive);
        return false;
    }

    for (const RecordSnapshot& s : RecordSnapshots) {
        if (s.Attributes & 0x10)
            ++FolderCount;
        else
            ++FileCount;
        if (s.DiffFlags == 0) continue;
        FilesLogEntry item;
        item.DriveIndex = static_cast<std::int16_t>(CurDrive);
        item.Name = s.ShortName;
        item.Attributes = s.Attributes;
        item.DateText = NtfsDateText(s.Modified);
        item.TimeText = NtfsTimeText(s.Modified);
        item.Location = static_cast<std::uint32_t>(s.RecordNumber);
        item.DirCluster = s.FirstRun;
        item.RunCount = s.RunCount;
        item.Flags = static_cast<std::uint8_t>(s.DiffFlags);
        FilesLog.push_back(std::move(item));
    }
    ChangedCount = static_cast<int>(FilesLog.size());
    return true;
}

void CopyChangedNtfsItems() {
    const LogicalDrive& d = Drive();
    const NtfsVolume dos = SourceNtfsVolume();
    const NtfsVolume copyByOwnMap = TargetNtfsVolume();
    // The copy is cluster for cluster the DOS side: a record past the copy's MFT as it was (the
    // MFT grew since) lies where the DOS side's map puts it.
    const NtfsVolume copyByDosMap = NtfsVolumeAt(d, TargetHandle, TargetBase, &SourceMftMap);
    std::vector<std::uint8_t> record;
    DataRunsAhead ahead;
    std::uint64_t doneSectors = 0;
    for (std::size_t i = 0; i < FilesLog.size(); ++i) {
        const FilesLogEntry& item = FilesLog[i];
        if (item.DriveIndex != CurDrive) continue;
        ahead.Before(doneSectors);
        ShowFilesLogItem(i);
        platform::CurrentView().Repaint();
        if (item.Flags & CopyRecord) {
            std::uint64_t sector = 0, copySector = 0;
            const NtfsVolume& copy =
                RecordToSector(copyByOwnMap, item.Location, copySector) ? copyByOwnMap : copyByDosMap;
            if (!RecordToSector(dos, item.Location, sector) || !RecordToSector(copy, item.Location, copySector))
                continue;
            if (!ReadMftRecord(dos, item.Location, record)) {
                RecordReadError(static_cast<std::int64_t>(sector / Spc()), SourceBase + sector);
                ++updateFailures;
                continue;
            }
            BytesTransferred += static_cast<double>(record.size());
            const std::uint64_t cluster = copySector / Spc();
            if (ClusterBit(TargetBitmap, cluster) ||
                !DestinationPlaceOwned(TargetBase + copySector, d.SectorsPerMftRecord, "MFT record") ||
                !WriteMftRecord(copy, item.Location, record))
                AppendRelocationEntry(CurDrive, d.BackupDrive, static_cast<std::int64_t>(cluster));
        }
        // $MFTMirr's data is the copy of the first records, which WriteMftRecord keeps in step
        // with every record it writes there; it is never copied from the DOS side's mirror.
        if (!(item.Flags & CopyData) || item.RunCount == 0 || item.Location == MftMirrorRecord) continue;
        bool readFailed = false;
        for (std::uint32_t k = 0; k < item.RunCount && !readFailed; ++k) {
            if (item.DirCluster + k >= RunTable.size()) break;
            const SnapshotRun run = RunTable[item.DirCluster + k];
            // A stretch of clusters that the copy holds whole and that lies in its region is moved
            // as one run transfer (read ahead of its writes). A transfer that fails is done again
            // the chunk-by-chunk way below, which records why, over the whole stretch.
            std::uint64_t chunkwiseUntil = 0;
            for (std::uint64_t done = 0; done < run.Clusters;) {
                const std::uint64_t span = std::min<std::uint64_t>(run.Clusters - done, RunTransferSectors / Spc());
                const std::uint64_t start = run.StartCluster + done;
                if (done >= chunkwiseUntil && span > 1 && start + span <= d.TotalClusters &&
                    WriteAllowed(d.BackupDrive, TargetBase + start * Spc(), span * Spc()) &&
                    !ChunkHasBadCluster(start, span)) {
                    const auto sectors = static_cast<std::uint32_t>(span * Spc());
                    if (MoveSectorRun(SourceHandle, TargetHandle,
                                      {SourceBase + start * Spc(), TargetBase + start * Spc(), sectors})) {
                        // Its pages go on their way to the disk while the next data is copied.
                        WriteSectorsBehind(TargetHandle, TargetBase + start * Spc(), sectors);
                        BytesTransferred += static_cast<double>(sectors) * 512;
                        doneSectors += sectors;
                        done += span;
                        ahead.Before(doneSectors);
                        continue;
                    }
                    chunkwiseUntil = done + span;
                }
                const std::uint64_t left = run.Clusters - done;
                const std::uint64_t f =
                    left * Spc() <= ChunkSectors ? left : std::max<std::uint64_t>(ChunkSectors / Spc(), 1);
                const std::uint64_t first = run.StartCluster + done;
                const auto sectors = static_cast<std::uint32_t>(f * Spc());
                BytesTransferred += static_cast<double>(sectors) * 512;
                TargetBuffer.assign(std::size_t(sectors) * 512, 0);
                if (!ReadSectorsAt(SourceHandle, SourceBase + first * Spc(), TargetBuffer, sectors)) {
                    RecordReadError(static_cast<std::int64_t>(first), SourceBase + first * Spc());
                    ++updateFailures;
                    readFailed = true;
                    break;
                }
                // Data the copy has no place for is not copied, and the copy is not whole.
                if (first + f > d.TotalClusters) {
                    AppendErrorEntry(CurDrive, d.BackupDrive, "Size error", static_cast<std::int64_t>(first), 0,
                                     "Cluster past the last cluster");
                    ++updateFailures;
                    break;
                }
                if (!DestinationPlaceOwned(TargetBase + first * Spc(), sectors, "Cluster",
                                           static_cast<std::int64_t>(first))) {
                    ++updateFailures;
                    break;
                }
                if (ChunkHasBadCluster(first, f) ||
                    !WriteSectorsAt(TargetHandle, TargetBase + first * Spc(), TargetBuffer, sectors))
                    WriteClustersSingly(first, f, TargetBuffer);
                else
                    WriteSectorsBehind(TargetHandle, TargetBase + first * Spc(), sectors);
                doneSectors += sectors;
                done += f;
                ahead.Before(doneSectors);
            }
        }
    }
}

bool UpdateNtfsBackup() {
    const LogicalDrive& d = Drive();
    updateFailures = 0;
    // 1. The DOS side's bitmap less its bad clusters; the copy's own bad clusters.
    if (!ReadSourceBitmap()) {
        RecordUnreadableBitmap();
        return false;
    }
    if (!SeedCopyBitmaps(d)) return false;

    // 2. The changed records and data.
    CopyChangedNtfsItems();

    // 3, 4. The copy's bitmap: the DOS side's used clusters and the copy's bad ones.
    const std::string letter = std::string(1, DriveLetter(CurDrive)) + ":";
    platform::CurrentView().ShowSelectLine({{4, "Updating system files on partition " + letter}});
    platform::CurrentView().Repaint();
    for (std::size_t i = 0; i < TargetBitmap.size() && i < SourceBitmap.size(); ++i) TargetBitmap[i] |= SourceBitmap[i];
    // The clusters named by the copy's records that this update left in place stay in use: an
    // earlier backup may have moved a record's data off a bad cluster to a cluster the DOS side
    // calls free, and freeing it would hand the data to the next file that grows.
    std::set<std::uint64_t> replaced;
    for (const FilesLogEntry& item : FilesLog)
        if (item.DriveIndex == CurDrive && (item.Flags & CopyRecord)) replaced.insert(item.Location);
    for (const auto& [r, runs] : CopyRecordRuns) {
        if (replaced.count(r)) continue;
        for (const SnapshotRun& run : runs)
            for (std::uint64_t c = run.StartCluster; c < run.StartCluster + run.Clusters && c < d.TotalClusters; ++c)
                SetClusterBit(TargetBitmap, c, true);
    }

    // 5. Clusters the copy could not take.
    bool waiting = false;
    for (int i = 0; i < RelocationLog.Count; ++i) {
        const RelocationEntry& e = RelocationLog.Entries[i];
        if (e.LogicalDrive == CurDrive && e.NewCluster == 0 && e.Mark == 0) waiting = true;
    }
    const bool relocated = !waiting || RelocateNtfsClusters();

    // 6, 7. The MFT bitmap the search read, and the volume bitmap. A changed record or data the
    // update could not read, a moved cluster whose record could not be patched, or a bitmap that
    // did not reach the copy, leaves it not whole.
    const bool mftBitmapWritten = WriteMftBitmap();
    const bool bitmapWritten = WriteTargetBitmap();
    return mftBitmapWritten && bitmapWritten && relocated && updateFailures == 0;
}

}  // namespace zelvorin
