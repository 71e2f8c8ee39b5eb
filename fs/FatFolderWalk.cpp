/*
 * Walks a FAT folder one buffer at a time: the root region as a single buffer, or a sub-folder
 * cluster by cluster along its chain. Each slot goes to a visitor together with its cluster, its
 * sector and any long name. The window keeps the last slots of the previous buffer ahead of the
 * current one, so a long name that spans two clusters can still be assembled. Loops and stray
 * links are stopped by a per-walk or shared record of entered clusters and by a step count.
 * Options can end a buffer at the first free slot, read only up to it, or stop the walk on a
 * failed read.
 */
#include "fs/FatFolderWalk.h"

#include <algorithm>
#include <cstdint>

#include "fs/FatNames.h"

namespace zelvorin {

// A value of 0 reads whole clusters; any other value is the piece size for reads that stop at the
// first free slot.
std::uint32_t FolderPieceSectors = DefaultFolderPieceSectors;

namespace {

constexpr std::size_t LeadBytes = FatFolderWalk::WindowLeadSlots * FatSlotSize;

// A long name of 255 characters takes 20 slots, and the assembly stops at 256 characters: the
// lead of the window always holds every slot a long name can consult.
static_assert(FatFolderWalk::WindowLeadSlots * 13 >= FatLongNameLength);

std::size_t VolumeClusterLimit(const std::vector<std::uint16_t>& fat, std::int64_t totalClusters) {
    // Clusters are numbered from 2, so a volume of 1000 clusters gives a limit of 1002; a count of
    // zero or less keeps the table size.
    std::size_t limit = fat.size();
    if (totalClusters > 0) limit = std::min<std::size_t>(limit, std::size_t(totalClusters) + 2);
    return limit;
}

// A slot of the bytes whose first byte marks it free.
bool HoldsFreeSlot(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t offset = 0; offset + FatSlotSize <= size; offset += FatSlotSize)
        if (bytes[offset] == SlotFree) return true;
    return false;
}

}  // namespace

std::uint32_t FirstFolderPiece(std::uint32_t sectorsPerCluster) {
    // For example, a piece size of 4 with 16-sector clusters prefetches 4 sectors, and a piece
    // size of 0 prefetches the whole cluster.
    return FolderPieceSectors == 0 ? sectorsPerCluster : std::min(FolderPieceSectors, sectorsPerCluster);
}

void ReadFolderAhead(const FatFolderVolume& volume, std::uint32_t firstCluster) {
    const std::size_t limit = volume.Fat ? std::min(volume.ClusterLimit, volume.Fat->size()) : 0;
    // A cluster outside the table or the limit, or a zero cluster size, prefetches nothing.
    if (firstCluster < 2 || firstCluster >= limit || volume.SectorsPerCluster == 0) return;
    ReadSectorsAhead(volume.Handle, volume.DataSector + std::uint64_t(firstCluster - 2) * volume.SectorsPerCluster,
                     FirstFolderPiece(volume.SectorsPerCluster));
}

FatFolderVolume FolderVolumeAt(const LogicalDrive& drive, DriveHandle handle, std::uint64_t rootSector,
                               std::uint64_t dataSector, const std::vector<std::uint16_t>& fat,
                               std::size_t clusterLimit) {
    return {.Handle = handle,
            .RootSector = rootSector,
            .RootSectors = drive.RootDirSectors,
            .DataSector = dataSector,
            .SectorsPerCluster = drive.SectorsPerCluster,
            .Fat = &fat,
            .ClusterLimit = std::min(clusterLimit, fat.size())};
}

FatFolderVolume DosFolderVolume(const LogicalDrive& drive, DriveHandle handle, const std::vector<std::uint16_t>& fat) {
    return FolderVolumeAt(drive, handle, drive.RootSector, drive.DataSector, fat,
                          VolumeClusterLimit(fat, drive.TotalClusters));
}

bool ReadCopyFolderGeometry(const LogicalDrive& drive, DriveHandle handle, FatGeometry& geometry) {
    // The copy's sector count is clamped into 32 bits before the geometry is read.
    const auto regionSectors =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(drive.BackupTotalSectors, 0, UINT32_MAX));
    FatGeometry g;
    // A non-empty result from ReadFatGeometry, or a cluster size or root size that differs from
    // the partition's, rejects the copy's own geometry.
    if (handle == InvalidDrive || !ReadFatGeometry(handle, drive.BackupBootSector, regionSectors, g).empty() ||
        g.SectorsPerCluster != drive.SectorsPerCluster || g.RootDirSectors != drive.RootDirSectors)
        return false;
    geometry = g;
    return true;
}

FatFolderVolume BackupFolderVolume(const LogicalDrive& drive, DriveHandle handle,
                                   const std::vector<std::uint16_t>& fat) {
    FatGeometry g;
    if (!ReadCopyFolderGeometry(drive, handle, g))
        return FolderVolumeAt(drive, handle, drive.BackupRootSector, drive.BackupDataSector, fat, 0);
    return FolderVolumeAt(drive, handle, g.RootSector, g.DataSector, fat, VolumeClusterLimit(fat, g.Clusters));
}

FatFolderWalk FatFolderWalk::OfRoot(const FatFolderVolume& volume, FatWalkOptions options) {
    return FatFolderWalk(volume, true, 0, options);
}

FatFolderWalk FatFolderWalk::OfChain(const FatFolderVolume& volume, std::uint32_t firstCluster,
                                     FatWalkOptions options) {
    return FatFolderWalk(volume, false, firstCluster, options);
}

FatFolderWalk::FatFolderWalk(const FatFolderVolume& volume, bool root, std::uint32_t firstCluster,
                             FatWalkOptions options)
    : volume_(volume), options_(options), root_(root) {
    const std::size_t fatEntries = volume_.Fat ? volume_.Fat->size() : 0;
    limit_ = std::min(volume_.ClusterLimit, fatEntries);
    // The private record is kept only when no shared Entered vector is given.
    if (!root_ && !options_.Entered) walked_.assign(limit_, false);
    window_.assign(LeadBytes + BufferBytes(), 0);
    // The root never starts out ended; a chain whose first cluster is not walkable ends before any
    // read.
    next_ = !root_ && Walkable(firstCluster) ? firstCluster : 0;
    ended_ = !root_ && next_ == 0;
}

std::size_t FatFolderWalk::BufferBytes() const {
    return std::size_t(root_ ? volume_.RootSectors : volume_.SectorsPerCluster) * 512;
}

std::span<const std::uint8_t> FatFolderWalk::Buffer() const {
    return std::span<const std::uint8_t>(window_).subspan(LeadBytes);
}

// A cluster the chain may still enter: inside the range, not walked before, and the walk has not
// yet taken as many steps as the range holds clusters.
bool FatFolderWalk::Walkable(std::uint32_t cluster) const {
    if (cluster < 2 || cluster >= limit_ || steps_ >= limit_ - 2) return false;
    if (options_.Entered) return cluster < options_.Entered->size() && !(*options_.Entered)[cluster];
    return !walked_[cluster];
}

void FatFolderWalk::Enter(std::uint32_t cluster) {
    ++steps_;
    if (options_.Entered)
        (*options_.Entered)[cluster] = true;
    else
        walked_[cluster] = true;
}

bool FatFolderWalk::NextBuffer() {
    // The end of what was read so far moves to the window's lead; the buffer starts as zeros
    // (only the bytes a read put there need clearing).
    const std::size_t bytes = BufferBytes();
    // The window is LeadBytes plus one buffer long, so copying from offset `bytes` moves the
    // buffer's last LeadBytes bytes into the lead.
    std::copy(window_.begin() + std::ptrdiff_t(bytes), window_.end(), window_.begin());
    std::fill_n(window_.begin() + std::ptrdiff_t(LeadBytes), std::min(dirtyBytes_, bytes), 0);
    dirtyBytes_ = 0;
    readOk_ = true;
    sectorsRead_ = 0;
    cluster_ = 0;
    if (ended_) return false;

    std::uint32_t sectors = 0;
    if (root_) {
        sector_ = volume_.RootSector;
        sectors = volume_.RootSectors;
        ended_ = true;  // the root region is one buffer
    } else {
        cluster_ = next_;
        Enter(cluster_);
        sector_ = volume_.DataSector + std::uint64_t(cluster_ - 2) * volume_.SectorsPerCluster;
        sectors = volume_.SectorsPerCluster;
        const std::uint16_t link = (*volume_.Fat)[cluster_];
        // The link is followed only if it is a chain link that is still walkable; otherwise this
        // cluster is the last one.
        next_ = IsFatChainLink(link) && Walkable(link) ? link : 0;
        ended_ = next_ == 0;
    }
    // A root region of zero sectors is not read and stays all zeros.
    if (sectors != 0) readOk_ = ReadBuffer(sectors);
    dirtyBytes_ = std::size_t(sectorsRead_) * 512;
    // After a failed read the buffer is all zeros, so a walk that continues sees only free slots
    // in it.
    if (!readOk_) {
        sectorsRead_ = 0;
        dirtyBytes_ = 0;
        std::fill(window_.begin() + std::ptrdiff_t(LeadBytes), window_.end(), 0);
        if (options_.FailedReadEndsWalk) {
            ended_ = true;
            cluster_ = 0;
            return false;
        }
    }
    return true;
}

// Reads the current buffer: whole, or (a cluster of a walk reading to the first free slot)
// piece by piece up to the piece that holds the first free slot. SectorsRead counts what was
// read, also of a read that failed part-way.
bool FatFolderWalk::ReadBuffer(std::uint32_t sectors) {
    // Reading stops early only when the free slot ends the buffer, because the unread bytes stay
    // zero and would otherwise be taken for slots. Walks that assemble long names always read
    // whole clusters.
    const bool pieces = !root_ && options_.ReadToFreeSlot && options_.FreeSlotEndsBuffer && !options_.LongNames &&
                        FolderPieceSectors != 0;
    const std::uint32_t piece = pieces ? FolderPieceSectors : sectors;
    while (sectorsRead_ < sectors) {
        const std::uint32_t count = std::min(piece, sectors - sectorsRead_);
        const std::size_t at = LeadBytes + std::size_t(sectorsRead_) * 512;
        const bool ok = ReadSectorsAt(volume_.Handle, sector_ + sectorsRead_, window_, count, at);
        sectorsRead_ += count;
        if (!ok) return false;
        // For example, with 16-sector clusters, 4-sector pieces and the first free slot in sector
        // 6, 8 sectors are read and 4096 bytes are marked dirty.
        if (pieces && HoldsFreeSlot(window_.data() + at, std::size_t(count) * 512)) break;
    }
    return true;
}

bool FatFolderWalk::VisitBuffer(const FatSlotVisitor& visit) const {
    const std::span<const std::uint8_t> buffer = Buffer();
    std::string longName;
    for (std::size_t offset = 0; offset + FatSlotSize <= buffer.size(); offset += FatSlotSize) {
        const FatDirectorySlot& slot = RecordAt<FatDirectorySlot>(buffer.data(), offset);
        if (options_.FreeSlotEndsBuffer && slot.BaseName[0] == SlotFree) break;
        const bool listable = IsListableSlot(slot);
        if (options_.ListableOnly && !listable) continue;
        bool hasLongName = false;
        if (options_.LongNames && (listable || IsEmptyFileSlot(slot)))
            hasLongName = AssembleFatLongName(window_, WindowLeadSlots + offset / FatSlotSize, longName);
        else
            longName.clear();
        const FatSlotVisit v{slot,
                             buffer.data() + offset,
                             cluster_,
                             sector_ + offset / 512,
                             std::uint32_t(offset),
                             listable,
                             hasLongName,
                             longName};
        if (!visit(v)) return false;
    }
    return true;
}

bool FatFolderWalk::Walk(const FatSlotVisitor& visit) {
    // Returns false only when the visitor stops the walk; an end of chain, or a failed read that
    // ends the walk, still returns true.
    while (NextBuffer())
        if (!VisitBuffer(visit)) return false;
    return true;
}

}  // namespace zelvorin
