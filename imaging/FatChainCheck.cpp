#include "imaging/FatChainCheck.h"

#include <algorithm>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "formats/FatDirectorySlot.h"
#include "fs/FatFolderWalk.h"
#include "fs/FatImages.h"
#include "fs/FatNames.h"
#include "logs/FilesLog.h"
#include "fs/ListingText.h"
#include "imaging/FatCopy.h"
#include "imaging/ImagingState.h"
#include "logs/LogFiles.h"

namespace zelvorin {

std::vector<WalkEntry> WalkEntries;
std::vector<std::uint8_t> ClusterClaimed;

namespace {

// Follows the chain of an entry, claiming its clusters. A cluster claimed before marks the
// entry cross-linked (a loop revisits its own cluster); a link that leaves the FAT marks it
// too, as a damaged chain cannot be copied faithfully.
void ClaimChain(WalkEntry& entry) {
    if (entry.FirstCluster < 2) return;
    const FatChainEnd end = WalkFatChain(SourceFat, entry.FirstCluster, ClusterClaimed.size(), [&](std::uint32_t c) {
        if (ClusterClaimed[c]) {
            if (entry.Mark != WalkCrossLinked) entry.SharedCluster = c;
            entry.Mark = WalkCrossLinked;
            return false;
        }
        ClusterClaimed[c] = 1;
        return true;
    });
    if (end == FatChainEnd::OutOfRange) entry.Mark = WalkCrossLinked;
}

bool ChainContains(std::uint32_t first, std::uint32_t wanted) {
    return WalkFatChain(SourceFat, first, SourceFat.size(), [&](std::uint32_t c) { return c != wanted; }) ==
           FatChainEnd::Stopped;
}

// Bytes 12 to 21 of a slot: creation time, last-access date and the high cluster word, which
// change when a file is only read.
constexpr std::size_t AccessBytesFirst = 12;
constexpr std::size_t AccessBytesEnd = 22;

// What the changed-files walk compares a buffer of DOS slots with: the copy's slots at the same
// place, and where a changed slot without an entry leaves its mark.
struct CopySlots {
    const std::vector<std::uint8_t>* Buffer = nullptr;  // nullptr: not comparing
    bool SlotWithoutEntryChanged = false;
};

bool SlotsDiffer(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t to) {
    return !std::equal(a + from, a + to, b + from);
}

// The chain of an unchanged slot against the copy's FAT: the first differing link marks it.
bool ChainDiffersFromCopy(std::uint32_t first) {
    return WalkFatChain(SourceFat, first, SourceFat.size(), [&](std::uint32_t c) {
               return c < TargetFat.size() && SourceFat[c] == TargetFat[c];
           }) == FatChainEnd::Stopped;
}

void MarkAgainstCopy(WalkEntry& e, const std::uint8_t* dos, const std::uint8_t* copy) {
    if (e.Mark == WalkCrossLinked) return;
    if (SlotsDiffer(dos, copy, 0, AccessBytesFirst) || SlotsDiffer(dos, copy, AccessBytesEnd, 32))
        e.Mark = WalkChanged;
    else if (SlotsDiffer(dos, copy, AccessBytesFirst, AccessBytesEnd))
        e.Mark = WalkAccessed;
    else if (ChainDiffersFromCopy(e.FirstCluster))
        e.Mark = WalkChanged;
}

// Scans the walk's current buffer of directory slots (up to its first free slot); returns the
// number of folders found.
int ScanSlots(const FatFolderWalk& walk, const std::string& path, std::uint32_t folder, CopySlots& copy) {
    int folders = 0;
    walk.VisitBuffer([&](const FatSlotVisit& v) {
        const std::uint8_t* copyRaw =
            copy.Buffer && v.Offset + 32 <= copy.Buffer->size() ? copy.Buffer->data() + v.Offset : nullptr;
        if (!v.Listable) {
            if (copyRaw && SlotsDiffer(v.Bytes, copyRaw, 0, 32)) copy.SlotWithoutEntryChanged = true;
            return true;
        }
        WalkEntry e;
        e.Path = path;
        e.Name = WalkNameText(v.Bytes);
        e.Attribute = v.Slot.Attribute;
        e.DateText = FatSlotDateText(v.Slot);
        e.TimeText = FatSlotTimeText(v.Slot);
        e.Size = v.Slot.Size.get();
        e.FirstCluster = v.Slot.FirstCluster.get();
        e.Folder = folder;
        e.SlotCluster = v.Cluster;
        ClaimChain(e);
        if (copyRaw)
            MarkAgainstCopy(e, v.Bytes, copyRaw);
        else if (copy.Buffer && e.Mark != WalkCrossLinked)
            e.Mark = WalkChanged;
        if (e.Attribute & AttributeFolder) ++folders;
        WalkEntries.push_back(std::move(e));
        return true;
    });
    return folders;
}

void AppendFilesLogItem(const WalkEntry& e, std::uint8_t flags) {
    FilesLogEntry item;
    item.DriveIndex = static_cast<std::int16_t>(CurDrive);
    item.Name = e.Name;
    item.Attributes = e.Attribute;
    item.DateText = e.DateText;
    item.TimeText = e.TimeText;
    item.Location = e.FirstCluster;
    item.DirCluster = e.SlotCluster;
    item.Size = e.Size;
    item.Flags = flags;
    FilesLog.push_back(std::move(item));
}

// The files log from the walk's marks: the changed entries first (they are counted and their
// sizes make the bytes to transfer), each directory cluster flagged once per run of entries
// that lie in it; then the entries of which only the access fields changed, whose directory
// clusters are copied but which are not counted. A root region whose slots changed while no
// root entry could carry the mark still gets an item that copies it.
void BuildFilesLog(bool rootRegionChanged) {
    std::int64_t previous = -1;
    bool rootCopied = false;
    for (const WalkEntry& e : WalkEntries) {
        if (e.Mark != WalkChanged) continue;
        std::uint8_t flags = DataChanged;
        if (std::int64_t(e.SlotCluster) != previous) {
            flags |= NewDirCluster;
            previous = e.SlotCluster;
        }
        if (e.SlotCluster == 0 && (flags & NewDirCluster)) rootCopied = true;
        AppendFilesLogItem(e, flags);
        BytesTransferred += e.Size;
    }
    ChangedCount = static_cast<int>(FilesLog.size());
    previous = -1;
    for (const WalkEntry& e : WalkEntries) {
        if (e.Mark != WalkAccessed) continue;
        std::uint8_t flags = 0;
        if (std::int64_t(e.SlotCluster) != previous) {
            flags = NewDirCluster;
            previous = e.SlotCluster;
        }
        if (e.SlotCluster == 0 && flags) rootCopied = true;
        AppendFilesLogItem(e, flags);
    }
    if (rootRegionChanged && !rootCopied) {
        WalkEntry root;
        root.Name = std::string(12, ' ');
        AppendFilesLogItem(root, NewDirCluster);
    }
    for (const WalkEntry& e : WalkEntries) {
        if (e.Attribute & AttributeFolder)
            ++FolderCount;
        else
            ++FileCount;
    }
}

}  // namespace

std::string WalkNameText(const std::uint8_t* slot) { return FatShortName(RecordAt<FatDirectorySlot>(slot)); }

namespace {

// A folder buffer of one side could not be read: the error log names it.
bool FolderUnreadable(int physicalDrive, std::uint32_t cluster, std::uint64_t sector) {
    AppendErrorEntry(CurDrive, physicalDrive, "Read error", cluster, static_cast<std::int64_t>(sector),
                     cluster == 0 ? "Root folder unreadable" : "Folder cluster unreadable");
    WalkEntries.clear();
    return false;
}

}  // namespace

bool CheckFatChains() {
    WalkEntries.clear();
    const LogicalDrive& d = LogicalDrives[CurDrive];
    // The copy is read by its own geometry when one is taken (BackupFatSide).
    const FatSide copySide = BackupFatSide();
    const std::string root = std::string(1, DriveLetter(CurDrive)) + ":\\";
    // Folders are walked through every cluster number the FAT image holds; a free slot ends the
    // scan of its buffer, and the slots without an entry are seen too, for the comparison.
    const FatFolderVolume source =
        FolderVolumeAt(d, SourceHandle, d.RootSector, d.DataSector, SourceFat, SourceFat.size());
    FatWalkOptions options;
    options.FreeSlotEndsBuffer = true;
    options.ListableOnly = false;
    options.ReadToFreeSlot = true;
    FatFolderWalk rootWalk = FatFolderWalk::OfRoot(source, options);
    rootWalk.NextBuffer();
    if (!rootWalk.ReadOk()) return FolderUnreadable(d.DosDrive, 0, d.RootSector);
    // The changed-files walk reads the copy at the same place as every DOS buffer.
    CopySlots copy;
    if (ChangedFilesMode) {
        TargetBuffer.assign(rootWalk.Buffer().size(), 0);
        if (!ReadSectorsAt(TargetHandle, copySide.RootSector, TargetBuffer, d.RootDirSectors))
            return FolderUnreadable(d.BackupDrive, 0, copySide.RootSector);
        copy.Buffer = &TargetBuffer;
    }
    int folders = ScanSlots(rootWalk, root, 0, copy);
    // A changed root slot without an entry marks the first root entry, whose item then copies
    // the root region; without such an entry the files log carries the root region itself.
    bool rootRegionChanged = false;
    if (copy.SlotWithoutEntryChanged) {
        if (!WalkEntries.empty() && WalkEntries.front().Mark != WalkCrossLinked)
            WalkEntries.front().Mark = WalkChanged;
        else
            rootRegionChanged = true;
    }

    // Breadth first, level by level; a folder already claimed elsewhere is cross-linked and
    // never entered, so the walk cannot revisit a folder.
    std::size_t levelStart = 0;
    // The bytes at the start of TargetBuffer the last read of the copy put there.
    std::size_t copyBytesRead = 0;
    if (ChangedFilesMode) TargetBuffer.assign(std::size_t(d.SectorsPerCluster) * 512, 0);
    const auto copyClusterSector = [&](std::uint32_t c) {
        return copySide.DataSector + std::uint64_t(c - 2) * d.SectorsPerCluster;
    };
    // The host is asked for the first reads of the folders ahead, on both sides, while the
    // folders before them are scanned: one read after another, each waiting for the disk, is
    // what a walk over many small folders would otherwise cost.
    const auto readFolderAhead = [&](const WalkEntry& e) {
        if (!(e.Attribute & AttributeFolder) || e.Mark == WalkCrossLinked) return;
        ReadFolderAhead(source, e.FirstCluster);
        if (ChangedFilesMode && e.FirstCluster >= 2 && e.FirstCluster <= copySide.Clusters + 1)
            ReadSectorsAhead(TargetHandle, copyClusterSector(e.FirstCluster), FirstFolderPiece(d.SectorsPerCluster));
    };
    constexpr std::size_t FoldersAhead = 256;
    while (folders > 0 && d.SectorsPerCluster > 0) {
        const std::size_t levelEnd = WalkEntries.size();
        folders = 0;
        std::size_t asked = levelStart;
        for (std::size_t i = levelStart; i < levelEnd; ++i) {
            for (; asked < levelEnd && asked < i + FoldersAhead; ++asked) readFolderAhead(WalkEntries[asked]);
            if (!(WalkEntries[i].Attribute & AttributeFolder) || WalkEntries[i].Mark == WalkCrossLinked) continue;
            const std::string path = WalkEntries[i].Path + TrimTrailingBlanks(WalkEntries[i].Name) + "\\";
            const std::uint32_t folder = WalkEntries[i].FirstCluster;
            FatFolderWalk walk = FatFolderWalk::OfChain(source, folder, options);
            while (walk.NextBuffer()) {
                if (!walk.ReadOk()) return FolderUnreadable(d.DosDrive, walk.Cluster(), walk.Sector());
                if (ChangedFilesMode) {
                    std::fill_n(TargetBuffer.begin(), copyBytesRead, 0);
                    copyBytesRead = 0;
                    const std::uint64_t sector = copyClusterSector(walk.Cluster());
                    // Only the slots the DOS buffer was read for are compared: the copy is read
                    // as far. A cluster past the copy's end is no folder of the copy: it reads
                    // as empty slots, and the DOS folder is copied as changed.
                    if (walk.Cluster() <= copySide.Clusters + 1) {
                        if (!ReadSectorsAt(TargetHandle, sector, TargetBuffer, walk.SectorsRead()))
                            return FolderUnreadable(d.BackupDrive, walk.Cluster(), sector);
                        copyBytesRead = std::size_t(walk.SectorsRead()) * 512;
                    }
                    copy.SlotWithoutEntryChanged = false;
                }
                folders += ScanSlots(walk, path, folder, copy);
                // The folder's whole directory is then copied as changed data.
                if (copy.SlotWithoutEntryChanged) WalkEntries[i].Mark = WalkChanged;
            }
        }
        levelStart = levelEnd;
    }

    std::vector<bool> listed(WalkEntries.size(), false);
    for (std::size_t i = 0; i < WalkEntries.size(); ++i) {
        if (WalkEntries[i].Mark != WalkCrossLinked || listed[i]) continue;
        FileErrorList.push_back(WalkEntries[i]);
        listed[i] = true;
        const std::uint32_t shared = WalkEntries[i].SharedCluster;
        if (shared == 0) continue;
        // The entry that claimed the shared cluster first is in error too.
        for (std::size_t j = 0; j < WalkEntries.size(); ++j) {
            if (!ChainContains(WalkEntries[j].FirstCluster, shared)) continue;
            WalkEntries[j].Mark = WalkCrossLinked;
            if (!listed[j]) {
                FileErrorList.push_back(WalkEntries[j]);
                listed[j] = true;
            }
            break;
        }
    }
    if (ChangedFilesMode) BuildFilesLog(rootRegionChanged);
    WalkEntries.clear();
    return true;
}

}  // namespace zelvorin
