// The NTFS halves of the changed-files backup: the search, which snapshots every MFT record in
// use on the DOS side (names, parent, attributes, times, data runs) and compares it with the
// copy's record of the same number, and the update, which copies the changed records and the
// runs of changed data to the same places of the copy and brings its volume bitmap and MFT
// bitmap up to date.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zelvorin {

// One run of the shared run table.
struct SnapshotRun {
    std::uint64_t Clusters = 0;
    std::uint64_t StartCluster = 0;
};

// What the search keeps of one MFT record in use on the DOS side.
struct RecordSnapshot {
    std::string ShortName;  // the 8.3 name, else the long name; "<Cont record>" for an extension record
    std::string LongName;
    std::uint16_t Attributes = 0;
    std::uint64_t RecordNumber = 0;
    std::uint64_t RecordSector = 0;  // relative to the partition start
    std::uint64_t ParentRecord = 0;
    std::uint32_t FirstRun = 0;
    std::uint32_t RunCount = 0;
    std::uint64_t Modified = 0;
    std::uint64_t Changed = 0;
    std::uint64_t Accessed = 0;
    std::uint16_t DiffFlags = 0;
    // Every file-name attribute (space, parent, flags, name) in record order, for the comparison.
    std::vector<std::string> NameKeys;
    // Type, first cluster in the attribute, allocated and data size of every non-resident attribute.
    std::vector<std::uint64_t> Sizes;
};

extern std::vector<RecordSnapshot> RecordSnapshots;
extern std::vector<SnapshotRun> RunTable;
// The DOS side's MFT bitmap: bit k of byte i is record 8i + k.
extern std::vector<std::uint8_t> MftBitmapBuffer;

// Builds the snapshot of a fixed-up DOS record (record number r, at sector `sector` of the
// partition), appending it to RecordSnapshots and its runs to RunTable. False when the record
// makes no snapshot (no "FILE" signature, or no name and not an extension record).
bool SnapshotRecord(std::span<const std::uint8_t> record, std::uint64_t r, std::uint64_t sector,
                    std::uint64_t totalClusters);
// Compares the copy's fixed-up record with the last snapshot and sets its DiffFlags; copyRead
// is false when the copy's record could not be read or is not a "FILE" record.
void CompareCopyRecord(std::span<const std::uint8_t> copy, bool copyRead, std::uint64_t totalClusters);

// The search and the update, on LogicalDrives[CurDrive] with SourceHandle and TargetHandle open.
// The search reads the DOS side's own boot sector, its mirrored MFT records (from $MFTMirr
// where the MFT cannot be read), its MFT bitmap, every record in use and the index blocks of
// the records found changed, and the copy's MFT map; the update the DOS side's volume bitmap,
// before it writes anything. Either is false, with an error-log entry naming what could not be
// read, when one of them fails: the copy is then left as it was.
bool SearchNtfsChanges();
bool UpdateNtfsBackup();
// The record and data copy of the update.
void CopyChangedNtfsItems();
// The MFT bitmap of the DOS side into MftBitmapBuffer (false, with an error-log entry, when it
// cannot be read whole), and the same bytes onto the copy's runs.
[[nodiscard]] bool ReadMftBitmap();
// False when a piece could not be written or has no place in the copy (each is an entry).
[[nodiscard]] bool WriteMftBitmap();

}  // namespace zelvorin
