// The one walker over the slots of a FAT16 folder: the fixed root region, or a folder's cluster
// chain followed through a FAT image. The folder readers, the restore list, the chain check and
// the relocation all walk folders through it, so that the chain rules (where a chain ends, how
// far it may run) and the slot rules are the same everywhere.
//
// A chain ends at an end-of-chain or bad-cluster mark, at a free link or the reserved value 1,
// at a cluster outside the volume's range, at a cluster it has already walked (or, with a shared
// set, that an earlier walk entered), and after at most as many clusters as the range holds; a
// looping or damaged chain therefore always ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "formats/FatDirectorySlot.h"
#include "fs/FatImages.h"
#include "fs/FatTable.h"

namespace zelvorin {

// One side's FAT16 volume as a walk reads it. All sectors are absolute on the drive.
struct FatFolderVolume {
    DriveHandle Handle = InvalidDrive;
    std::uint64_t RootSector = 0;  // first sector of the root region
    std::uint32_t RootSectors = 0;
    std::uint64_t DataSector = 0;  // first sector of cluster 2
    std::uint32_t SectorsPerCluster = 0;
    const std::vector<std::uint16_t>* Fat = nullptr;  // the side's FAT image
    // Clusters 2 .. ClusterLimit - 1 may be walked; never more than the FAT image holds.
    std::size_t ClusterLimit = 0;
};

// A side of a logical drive whose folders may run through clusters 2 .. clusterLimit - 1 (never
// more than the FAT image holds): its root region and data area start at the sectors given.
FatFolderVolume FolderVolumeAt(const LogicalDrive& drive, DriveHandle handle, std::uint64_t rootSector,
                               std::uint64_t dataSector, const std::vector<std::uint16_t>& fat,
                               std::size_t clusterLimit);
// The DOS side and the BACKUP side of a logical drive as the folder readers see them: the
// clusters the side's file system counts, inside its FAT image (all of the image when the count
// is unknown). The DOS partition's root size serves both sides.
FatFolderVolume DosFolderVolume(const LogicalDrive& drive, DriveHandle handle, const std::vector<std::uint16_t>& fat);
// The BACKUP side is read by the copy's own boot sector (its root region and data area where
// that puts them, its cluster count), never where the DOS partition's layout would put them; a
// copy whose boot sector cannot be read, or whose cluster or root size is not the DOS
// partition's, gives a volume whose chains walk nothing.
FatFolderVolume BackupFolderVolume(const LogicalDrive& drive, DriveHandle handle,
                                   const std::vector<std::uint16_t>& fat);
// The copy's geometry from its own boot sector, when the folder readers can use it (the DOS
// partition's cluster and root sizes). False otherwise.
bool ReadCopyFolderGeometry(const LogicalDrive& drive, DriveHandle handle, FatGeometry& geometry);

// The rules a walk follows where its callers differ.
struct FatWalkOptions {
    // A free slot (first byte 0) ends the scan of the buffer it lies in, the root region or one
    // cluster; the folder's next cluster is still read. Off: every slot of every buffer is seen.
    bool FreeSlotEndsBuffer = false;
    // Only slots holding a listable name (IsListableSlot) are handed on.
    bool ListableOnly = true;
    // Each listable slot comes with the long name of the long-name slots in front of it, also
    // when they begin in an earlier cluster of the folder.
    bool LongNames = false;
    // A cluster that cannot be read ends the walk; otherwise it reads as zero bytes.
    bool FailedReadEndsWalk = false;
    // With FreeSlotEndsBuffer: a folder cluster is read a piece (FolderPieceSectors) at a time,
    // the next piece only while the pieces read hold no free slot. The slots a folder uses lie
    // at its start, so a large cluster is mostly not read; what is not read stays zero bytes
    // behind a free slot, where the scan has already ended. The root region is read whole, and
    // so is every cluster of a walk that assembles long names (they may reach back into a
    // cluster's end).
    bool ReadToFreeSlot = false;
    // Clusters entered by earlier walks sharing this set (sized by the caller): the chain ends at
    // one of them, so that a walk over a whole tree enters every cluster once. Without it the
    // walk keeps a set of its own and a looping chain ends at its first repeated cluster.
    std::vector<bool>* Entered = nullptr;
};

// One slot as a walk hands it on, with where it lies.
struct FatSlotVisit {
    const FatDirectorySlot& Slot;
    const std::uint8_t* Bytes;    // the slot's 32 bytes
    std::uint32_t Cluster;        // the folder cluster holding it, 0 = the root region
    std::uint64_t Sector;         // the sector holding it
    std::uint32_t Offset;         // its byte offset in that cluster or in the root region
    bool Listable;                // IsListableSlot
    bool HasLongName;             // with LongNames: long-name slots stand in front of it
    const std::string& LongName;  // then its long name (256 characters, blank-filled), else empty
};

// The piece a walk that reads to the first free slot reads at a time: one host page. 0 reads
// every cluster whole (the tests compare both ways; it is not a user option).
extern std::uint32_t FolderPieceSectors;
constexpr std::uint32_t DefaultFolderPieceSectors = 8;

// Asks the host for what a walk of the folder starting at firstCluster reads first (its first
// piece, or its first cluster), so that the reads of many folders overlap; a cluster outside
// the volume is not asked for. Only a hint: nothing is read into the program.
void ReadFolderAhead(const FatFolderVolume& volume, std::uint32_t firstCluster);
// The sectors of a folder cluster a walk reading to the first free slot takes at first.
std::uint32_t FirstFolderPiece(std::uint32_t sectorsPerCluster);

// Sees one slot; false stops the walk.
using FatSlotVisitor = std::function<bool(const FatSlotVisit&)>;

class FatFolderWalk {
public:
    // The slots in front of the current buffer in Window(): enough for the longest long name.
    static constexpr std::size_t WindowLeadSlots = 20;

    static FatFolderWalk OfRoot(const FatFolderVolume& volume, FatWalkOptions options = {});
    // A folder whose first cluster is firstCluster; a cluster outside the range walks nothing.
    static FatFolderWalk OfChain(const FatFolderVolume& volume, std::uint32_t firstCluster,
                                 FatWalkOptions options = {});

    // Reads the folder's next buffer: the whole root region, or the chain's next cluster. False
    // when the folder has ended; the buffer is then all zero bytes, so that two walks can go on
    // in lock step until both have ended.
    bool NextBuffer();
    // No buffer is left to read.
    bool Ended() const { return ended_; }

    // The current buffer (zero bytes where a read failed).
    std::span<const std::uint8_t> Buffer() const;
    // The last WindowLeadSlots slots of the buffers before the current one (zero bytes at the
    // folder's start), followed by the current buffer.
    std::span<const std::uint8_t> Window() const { return window_; }
    // The cluster and first sector of the current buffer; cluster 0 for the root region.
    std::uint32_t Cluster() const { return cluster_; }
    std::uint64_t Sector() const { return sector_; }
    // The current buffer's read succeeded.
    bool ReadOk() const { return readOk_; }
    // The sectors at the start of the current buffer that were read (all of them unless the
    // walk reads to the first free slot).
    std::uint32_t SectorsRead() const { return sectorsRead_; }

    // Hands the slots of the current buffer on by the walk's rules; false when the visitor
    // stopped. Only meaningful after NextBuffer returned true.
    bool VisitBuffer(const FatSlotVisitor& visit) const;
    // Reads every buffer left and hands its slots on; false when the visitor stopped the walk.
    bool Walk(const FatSlotVisitor& visit);

private:
    FatFolderWalk(const FatFolderVolume& volume, bool root, std::uint32_t firstCluster, FatWalkOptions options);
    std::size_t BufferBytes() const;
    bool ReadBuffer(std::uint32_t sectors);
    bool Walkable(std::uint32_t cluster) const;
    void Enter(std::uint32_t cluster);

    FatFolderVolume volume_;
    FatWalkOptions options_;
    bool root_ = false;
    bool ended_ = false;
    std::size_t limit_ = 0;  // clusters 2 .. limit_ - 1
    std::size_t steps_ = 0;
    std::uint32_t next_ = 0;  // the chain's next cluster to read
    std::uint32_t cluster_ = 0;
    std::uint64_t sector_ = 0;
    bool readOk_ = true;
    std::uint32_t sectorsRead_ = 0;
    std::size_t dirtyBytes_ = 0;  // bytes at the buffer's start that may not be zero
    std::vector<bool> walked_;  // this walk's own clusters, without a shared set
    std::vector<std::uint8_t> window_;
};

}  // namespace zelvorin
