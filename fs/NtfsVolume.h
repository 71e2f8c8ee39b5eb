// One side of an NTFS logical drive as the readers see it: the drive handle and partition
// start, the geometry, and the MFT map that locates MFT records through the MFT's own runs.
// Also the reading of a file's records (base record plus the extension records its attribute
// list names) and of a non-resident attribute's runs and data.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "fs/NtfsRecord.h"
#include "fs/NtfsRunList.h"

namespace zelvorin {

enum NtfsSide : int { DosSide = 0, BackupSide = 1 };

// One run of the MFT's data. Sector numbers are relative to the partition start.
struct MftRun {
    std::uint64_t Sectors = 0;      // length of the run in sectors
    std::uint64_t StartSector = 0;  // first sector of the run
    std::uint64_t FirstRecord = 0;  // number of the first MFT record that starts in the run
    std::uint64_t MftOffset = 0;    // sectors of the MFT before the run
};

// One run of the MFT's own bitmap (which records are in use).
struct MftBitmapRun {
    std::uint64_t Sectors = 0;
    std::uint64_t StartSector = 0;
};

struct MftMap {
    bool Loaded = false;
    std::vector<MftRun> Runs;        // in MFT order
    std::uint64_t TotalSectors = 0;  // of all runs
    std::uint64_t RecordCount = 0;   // TotalSectors / sectors per record
    std::vector<MftBitmapRun> BitmapRuns;
    std::uint64_t BitmapSectors = 0;
    // How many records $MFTMirr holds, from the size of its own data (record 1); 0 when record 1
    // could not be read or names no usable data.
    std::uint64_t MirroredRecords = 0;
    // The first run of $MFTMirr's data as record 1 gives it (sectors from the partition start);
    // no sectors when record 1 could not be read.
    std::uint64_t MirrorRunSector = 0;
    std::uint64_t MirrorRunSectors = 0;
};

// The maps of the two sides, rebuilt on every root listing and changed-files search.
extern MftMap MftMaps[2];

struct NtfsVolume {
    DriveHandle Handle = InvalidDrive;
    std::uint64_t Base = 0;  // the partition's first sector on its physical drive
    std::uint32_t SectorsPerCluster = 0;
    std::uint32_t SectorsPerMftRecord = 0;
    std::uint32_t SectorsPerIndexRecord = 0;
    std::uint64_t MftSector = 0;        // relative to Base
    std::uint64_t MftMirrorSector = 0;  // relative to Base: $MFTMirr's data, 0 when unknown
    std::uint64_t TotalClusters = 0;    // clusters 0 .. TotalClusters - 1 exist
    const MftMap* Map = nullptr;        // locates records; without a loaded map, record r lies at
                                        // MftSector + r x SectorsPerMftRecord
    std::uint64_t TotalSectors() const { return TotalClusters * SectorsPerCluster; }
    std::size_t RecordBytes() const { return std::size_t(SectorsPerMftRecord) * 512; }
};

// How many of the MFT's first records $MFTMirr holds: as many as its own data holds (the map's
// count, read from record 1), else the four every mirror holds. 0 when the geometry is unusable.
// A volume whose clusters hold more than four records need not mirror a whole cluster: the
// cluster's remainder is then no copy of anything.
std::uint64_t MirroredRecordCount(const NtfsVolume& volume);
// How many of those records may be written at the volume's mirror place (MftMirrorSector): no
// more than $MFTMirr's own first run holds from that place on, and none when the place lies
// outside it. On a damaged volume the boot sector's place and record 1 may disagree; a write
// past the mirror's run would land in another file's clusters. Without record 1's run (no map
// loaded) the place and the count are all there is to go by.
std::uint64_t MirrorWritableRecords(const NtfsVolume& volume);

// A fixed-up record is a base record that calls itself record r: no base reference and, in the
// later layout (update sequence at 48 or beyond), r as its own number.
bool IsBaseRecordNumbered(std::span<const std::uint8_t> record, std::uint64_t r);

// One entry of an attribute list: a piece of an attribute and the record that holds it.
struct ListedAttribute {
    std::uint32_t Type = 0;
    std::string Name;
    std::uint64_t StartingVcn = 0;
    std::uint64_t Record = 0;
};
// The entries of an attribute list's value; the walk stops at the first malformed entry
// (shorter than an entry header, past the value, or a name outside its entry).
std::vector<ListedAttribute> ParseAttributeList(std::span<const std::uint8_t> list);

// A side of the logical drive: the DOS partition (BootSector) or its copy (BackupBootSector),
// read through the given handle, with that side's MFT map.
NtfsVolume NtfsVolumeOf(const LogicalDrive& drive, NtfsSide side, DriveHandle handle);
// The same geometry at any partition start (the copy engines work in both directions).
NtfsVolume NtfsVolumeAt(const LogicalDrive& drive, DriveHandle handle, std::uint64_t base, const MftMap* map);

// Builds the MFT map from the runs of the MFT's data attribute (record 0 and the extension
// records its attribute list names, in the order of their first cluster), and the runs of the
// MFT's bitmap. Record 0 comes from $MFTMirr when the MFT's own copy cannot be read. False,
// with an empty map, when record 0 cannot be read from either or its runs are corrupt.
bool LoadMftMap(const NtfsVolume& volume, MftMap& map);
// The map of one side of the logical drive, through that side's open drive, into MftMaps[side].
bool LoadMftMap(const LogicalDrive& drive, NtfsSide side, DriveHandle handle);

// The sector (relative to the partition start) where MFT record r begins: through the map when
// it is loaded, else at MftSector + r x SectorsPerMftRecord. False when the map does not hold r.
bool RecordToSector(const NtfsVolume& volume, std::uint64_t record, std::uint64_t& sector);

// Reads MFT record r (following the map across runs, so a record split over two runs is read
// whole) and applies its update sequence. A record that $MFTMirr also holds is taken from the
// mirror when the MFT's own copy cannot be read or is damaged. False when it cannot be read,
// does not start with "FILE" or its update sequence is damaged; the buffer is then all zeros.
[[nodiscard]] bool ReadMftRecord(const NtfsVolume& volume, std::uint64_t record, std::vector<std::uint8_t>& buffer);
// The sectors of MFT record r as they lie in the MFT, without the update sequence applied and
// without turning to the mirror. False when the map does not hold r (failedSector 0) or a read
// fails (failedSector: the absolute first sector of the failed read).
[[nodiscard]] bool ReadMftRecordSectors(const NtfsVolume& volume, std::uint64_t record, std::vector<std::uint8_t>& buffer,
                          std::uint64_t& failedSector);
// Writes a fixed-up record back to MFT record r, re-applying its update sequence on the way;
// a record $MFTMirr holds goes into the mirror as well.
[[nodiscard]] bool WriteMftRecord(const NtfsVolume& volume, std::uint64_t record, const std::vector<std::uint8_t>& buffer);

// A file's records: its base record and the extension records named by its attribute list.
struct NtfsRecordImage {
    std::uint64_t Number = 0;
    std::vector<std::uint8_t> Bytes;
    std::vector<AttributeRef> Attributes;
};
struct NtfsFileRecords {
    std::vector<NtfsRecordImage> Records;  // the base record first
};

// Reads record r, walks its attributes and, when it has an attribute list (resident or not),
// reads every other record the list names that is an extension of r. False when the base
// record is unreadable or malformed; a damaged extension record is left out.
[[nodiscard]] bool LoadFileRecords(const NtfsVolume& volume, std::uint64_t record, NtfsFileRecords& file);

// One part (extent) of an attribute found in a file's records.
struct AttributePart {
    const NtfsRecordImage* Record = nullptr;
    const AttributeRef* Attribute = nullptr;
};
// Every part of the attribute of this type and name, non-resident pieces ordered by starting VCN.
std::vector<AttributePart> FindAttribute(const NtfsFileRecords& file, std::uint32_t type, std::string_view name);

// The runs of a non-resident attribute from all its pieces. False when a part's run list is
// corrupt or past the volume, when the pieces overlap, or when the attribute claims more
// clusters than the volume has.
bool AttributeRuns(const NtfsVolume& volume, const std::vector<AttributePart>& pieces, std::vector<ClusterRun>& runs);

// Reads `bytes` bytes of an attribute's data through its runs (sparse runs read as zeros).
[[nodiscard]] bool ReadRunData(const NtfsVolume& volume, const std::vector<ClusterRun>& runs, std::uint64_t bytes,
                 std::vector<std::uint8_t>& data);

// The data of an attribute, resident or not, up to `limit` bytes. False when it is missing,
// corrupt or larger than the limit.
[[nodiscard]] bool ReadAttributeData(const NtfsVolume& volume, const NtfsFileRecords& file, std::uint32_t type, std::string_view name,
                       std::uint64_t limit, std::vector<std::uint8_t>& data);

}  // namespace zelvorin
