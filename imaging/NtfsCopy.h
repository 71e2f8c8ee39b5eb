// Images one NTFS logical drive between its DOS drive and its region on the BACKUP drive, in
// the direction of Restoring: every cluster the source's volume bitmap marks used (less the
// source's bad clusters) goes to the same cluster number of the destination, eight at a time
// where a whole bitmap byte is set; the destination then gets a bitmap and a bad-cluster list
// that describe it, and the boot sectors and (backing up) the partition-table sector.
#pragma once
#include <cstdint>
#include <vector>

#include "fs/NtfsVolume.h"
#include "fs/NtfsVolumeFiles.h"

namespace zelvorin {

// The work areas of the NTFS copy, kept after a copy and released by the operation.
// The source's $Bitmap data: bit k of byte i stands for cluster 8i + k.
extern std::vector<std::uint8_t> SourceBitmap;
// The bitmap built for the destination: the clusters written plus its own bad clusters.
extern std::vector<std::uint8_t> TargetBitmap;
// Bad clusters of one side: read from a $BadClus record, or found by a scan or by the copy.
extern std::vector<BadClusterRun> BadRuns;
// Where the source's $Bitmap data lies (sectors from the partition start), in file order.
extern std::vector<NtfsSectorRun> BitmapRuns;
extern std::uint64_t BitmapSectors;
// Partition starts of the running copy's source and destination.
extern std::uint64_t SourceBase;
extern std::uint64_t TargetBase;
// Where each side keeps $MFTMirr (relative to its partition start), as its own boot sector
// says; the drive model's place when the boot sector does not tell.
extern std::uint64_t SourceMirrorSector;
extern std::uint64_t TargetMirrorSector;
// MFT maps of the running copy's two sides.
extern MftMap SourceMftMap;
extern MftMap TargetMftMap;

// The two sides of the running copy, through SourceHandle and TargetHandle, with their maps.
NtfsVolume SourceNtfsVolume();
NtfsVolume TargetNtfsVolume();
// Sets the partition starts of both sides (for LogicalDrives[CurDrive]) and reads where each
// side's own boot sector puts its mirror; `targetFollowsSource`: the destination gets the
// source's boot sector, and so its mirror's place.
void SetNtfsSides(std::uint64_t sourceBase, std::uint64_t targetBase, bool targetFollowsSource);

// A structure that the drive's operation needs and cannot read (or a boot sector that does not
// describe the drive): one error-log entry naming it and where, for the drive it lies on.
struct NtfsStructureFault;
void RecordStructureFault(const NtfsStructureFault& fault, int physicalDrive);

// The NTFS half of a copy of LogicalDrives[CurDrive] (see CopyPartition; this half opens both
// drives into SourceHandle and TargetHandle, CopyPartition closes them): the used clusters of
// the source's bitmap. Before it writes anything it reads the source's own boot sector, its
// volume bitmap, its MFT's first records (from $MFTMirr where the MFT cannot be read), the MFT
// bitmap, every record in use and the index blocks they name. False, with an error-log entry
// naming what could not be read and nothing written, when one of them fails.
[[nodiscard]] bool CopyNtfsPartition();
// What the destination gets after the read-back and the relocation: its bitmap and bad-cluster
// list, the table sector, both boot sectors and the mirror's place.
[[nodiscard]] bool FinishNtfsCopy();
// The drive's BACKUP region holds the whole partition (its clusters and its backup boot sector).
bool NtfsRegionHoldsPartition(const LogicalDrive& d);

// Fills BitmapRuns and BitmapSectors from the source's record 6, then SourceBitmap from them.
// False, with both empty, when the bitmap cannot be read.
[[nodiscard]] bool ReadSourceBitmap();
// The error-log entry of a failed ReadSourceBitmap: "Volume bitmap unreadable" at the sector
// whose read failed (record 6's when the record itself failed), for the source's drive.
void RecordUnreadableBitmap();
// BadRuns from the $BadClus record of the source or of the destination (empty when it has none);
// false, with BadRuns empty, when the record or its runs cannot be read.
[[nodiscard]] bool ReadBadRuns(bool destination);
// After ReadSourceBitmap: the DOS side's bad clusters leave SourceBitmap (they are not copied),
// and TargetBitmap starts as the destination's own bad clusters. False, with an error entry,
// when a backup's destination $BadClus cannot be read (nothing is written then); a restore goes
// on without the DOS side's old bad clusters and says so.
[[nodiscard]] bool SeedCopyBitmaps(const LogicalDrive& d);
// Bit of cluster c in a bitmap (clusters past the bitmap count as clear).
bool ClusterBit(const std::vector<std::uint8_t>& bitmap, std::uint64_t c);
void SetClusterBit(std::vector<std::uint8_t>& bitmap, std::uint64_t c, bool on);
// Adds a bad cluster to BadRuns.
void AddBadCluster(std::uint64_t cluster);

// Writes TargetBitmap to the destination's $Bitmap (bits past the volume taken from the source).
// False when a piece could not be written (each is an error-log entry).
bool WriteTargetBitmap();

// The run list of a $Bad stream listing `runs` on a volume of `totalClusters` clusters: a gap
// (a run without a place) up to each bad run, the bad run at its own cluster number, and a last
// gap to the volume's end. The runs are put in order and joined where they touch or overlap;
// clusters past the volume are left out.
std::vector<std::uint8_t> BadClusRunList(std::vector<BadClusterRun> runs, std::uint64_t totalClusters);
// Rebuilds the destination's $BadClus record from the source's record 8 with the runs of
// BadRuns. When the record cannot hold them all, the last runs are left out.
// False when it was not written (an error-log entry says so).
bool WriteTargetBadClus();
// The error-log entry of a $BadClus that could not be written to the destination: the bad
// clusters found would count as free there.
void RecordBadClusNotWritten();
// The physical drive the copy writes: the DOS drive when restoring, else the BACKUP drive.
int TargetDrive();
// The same from record 8 of the given side (the region's own, when it holds a copy). False,
// with nothing written, when that record cannot be read or has no "$Bad" stream; false too
// when the rewritten record (or its mirror copy) could not be written.
[[nodiscard]] bool WriteTargetBadClusFrom(const NtfsVolume& templateSide);

// Releases the work areas above.
void ReleaseNtfsWorkAreas();

}  // namespace zelvorin
