/*
 * Builds the two-sided folder listing straight from the disks. ListFatRoot loads SourceFat and
 * TargetFat and reads both root regions; ListFatFolder later walks both cluster chains in lock
 * step through those same images, so it relies on a ListFatRoot of the same drive having run
 * first. ParseFatSlotsOf compares each pair of windows slot position by slot position: a listable
 * DOS slot whose 8.3 name the BACKUP slot at that position shares becomes one two-sided entry, and
 * other listable slots become one-sided entries. MergeByName then runs over the whole listing.
 */
#include "fs/FatReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "disk/SectorAccess.h"
#include "fs/FatFolderWalk.h"
#include "fs/FatImages.h"
#include "fs/FatNames.h"
#include "fs/ListingText.h"

namespace zelvorin {
namespace {

// Reads both FATs of a side into a FAT image; a side whose FATs cannot be read gets an empty
// image and lists nothing beyond its root.
void LoadFatImage(DriveHandle handle, std::uint64_t fat1, std::uint64_t fat2, std::uint32_t sectors,
                  std::vector<std::uint16_t>& fat) {
    // ReadFatTable already leaves the image empty when it fails; with an empty image no cluster
    // lies inside it, so every chain walk of this side reads nothing.
    if (!ReadFatTable({handle, fat1, fat2, sectors, 0}, fat).Ok()) fat.clear();
}

}  // namespace

bool HasBackupCopy(const LogicalDrive& drive) { return (drive.Flags & FlagBackedUp) != 0; }

FileDetail FatSlotDetail(const FatDirectorySlot& slot) {
    FileDetail detail;
    // The low byte is the slot's attribute and bit 8 is the low bit of ExtraAttribute: attribute
    // 0x20 with ExtraAttribute 1 gives 0x120.
    detail.Attributes = static_cast<std::uint16_t>(slot.Attribute + 256 * (slot.ExtraAttribute & 1));
    detail.DateText = FatSlotDateText(slot);
    detail.TimeText = FatSlotTimeText(slot);
    const unsigned date = slot.Date.get();
    const unsigned time = slot.Time.get();
    // Seconds are stored in two-second units, so a field of 5 gives 10 seconds.
    detail.Time = LocalFileTime(1980 + int(date >> 9), int((date >> 5) & 0x0F), int(date & 0x1F), int(time >> 11),
                                int((time >> 5) & 0x3F), int(time & 0x1F) * 2);
    detail.Location = slot.FirstCluster.get();
    detail.Size = slot.Size.get();
    return detail;
}

void ParseFatSlotsOf(Listing& listing, std::span<const std::uint8_t> dos, std::span<const std::uint8_t> backup,
                     bool hasCopy, std::size_t firstSlot) {
    // The count follows the longer buffer; beyond the shorter one slotAt yields the all-zero slot,
    // which IsListableSlot refuses, so that side adds nothing there.
    const std::size_t slots = std::max(dos.size(), backup.size()) / FatSlotSize;
    // slotAt returns a reference to this slot, so it has to outlive every use in the loop.
    const FatDirectorySlot empty{};
    auto slotAt = [&](std::span<const std::uint8_t> buffer, std::size_t n) -> const FatDirectorySlot& {
        return (n + 1) * FatSlotSize <= buffer.size() ? RecordAt<FatDirectorySlot>(buffer.data(), n * FatSlotSize)
                                                      : empty;
    };
    for (std::size_t n = firstSlot; n < slots; ++n) {
        const FatDirectorySlot& dosSlot = slotAt(dos, n);
        const FatDirectorySlot& backupSlot = slotAt(backup, n);
        const bool dosValid = IsListableSlot(dosSlot);
        if (dosValid) {
            ListEntry entry;
            entry.ShortName = FatShortName(dosSlot);
            entry.Flags = OnDos;
            entry.DosDetail = AppendDetail(listing, FatSlotDetail(dosSlot));
            if (AssembleFatLongName(dos, n, entry.DosLongName)) entry.Flags |= DosHasLongName;
            // Only the slot at the same position on the BACKUP side is compared, byte for byte
            // over all 11 name bytes; the same name at another position is left to MergeByName.
            const bool sameName = hasCopy && std::memcmp(dosSlot.BaseName, backupSlot.BaseName, 8) == 0 &&
                                  std::memcmp(dosSlot.Extension, backupSlot.Extension, 3) == 0;
            if (sameName) {
                entry.Flags |= OnBackup;
                entry.BackupDetail = AppendDetail(listing, FatSlotDetail(backupSlot));
                if (AssembleFatLongName(backup, n, entry.BackupLongName)) entry.Flags |= BackupHasLongName;
            }
            listing.Entries.push_back(std::move(entry));
            // The matching BACKUP slot is already in this entry, so the BACKUP-only branch is
            // skipped; a BACKUP slot with a different name at this position still gets its own
            // entry below.
            if (sameName) continue;
        }
        if (hasCopy && IsListableSlot(backupSlot)) {
            ListEntry entry;
            entry.ShortName = FatShortName(backupSlot);
            entry.Flags = OnBackup;
            entry.BackupDetail = AppendDetail(listing, FatSlotDetail(backupSlot));
            if (AssembleFatLongName(backup, n, entry.BackupLongName)) entry.Flags |= BackupHasLongName;
            listing.Entries.push_back(std::move(entry));
            // Any BACKUP-only entry marks the listing with MergeBackupOnly.
            listing.MergeState = MergeBackupOnly;
        }
    }
}

void ListFatRoot(Listing& listing, const LogicalDrive& drive, const ListingDrives& drives) {
    // The copy's FATs and root lie where its own boot sector puts them.
    FatGeometry copy;
    // When the copy's boot sector cannot be used, the BACKUP side counts as absent for the whole
    // root listing, even on a drive flagged as backed up.
    const bool hasCopy = HasBackupCopy(drive) && ReadCopyFolderGeometry(drive, drives.Backup, copy);
    LoadFatImage(drives.Dos, drive.Fat1Sector, drive.Fat2Sector, drive.SectorsPerFat, SourceFat);
    if (hasCopy)
        LoadFatImage(drives.Backup, copy.Fat1Sector, copy.Fat2Sector, copy.SectorsPerFat, TargetFat);
    else
        TargetFat.clear();

    listing.DosFolder = 0;
    listing.BackupFolder = 0;
    listing.MergeState = MergeNothingAdded;
    // Both root regions are read whole; each walk's window puts zero slots in front of them.
    FatFolderWalk dos = FatFolderWalk::OfRoot(DosFolderVolume(drive, drives.Dos, SourceFat));
    FatFolderWalk backup = FatFolderWalk::OfRoot(BackupFolderVolume(drive, drives.Backup, TargetFat));
    dos.NextBuffer();
    // Without a copy the BACKUP walk is never read, and an empty span is passed, so only DOS slots
    // are listed.
    if (hasCopy) backup.NextBuffer();
    ParseFatSlotsOf(listing, dos.Window(), hasCopy ? backup.Window() : std::span<const std::uint8_t>(), hasCopy,
                    FatFolderWalk::WindowLeadSlots);
    MergeByName(listing);
}

void ListFatFolder(Listing& listing, const LogicalDrive& drive, const ListingDrives& drives, std::uint32_t dosCluster,
                   std::uint32_t backupCluster) {
    const bool hasCopy = HasBackupCopy(drive);
    // Cluster 0 lies outside clusters 2 and up, so the BACKUP walk ends at once and yields zero
    // buffers.
    if (!hasCopy) backupCluster = 0;
    listing.DosFolder = dosCluster;
    listing.BackupFolder = backupCluster;

    // A drive without a cluster size gets only its folder numbers set; no entries are added.
    if (drive.SectorsPerCluster == 0) return;

    // Each step reads one cluster of each chain (zeros for a side whose chain has ended) and
    // parses the two windows, whose slots in front of the cluster let a long name that begins
    // in an earlier cluster be assembled whole.
    FatFolderWalk dos = FatFolderWalk::OfChain(DosFolderVolume(drive, drives.Dos, SourceFat), dosCluster);
    FatFolderWalk backup = FatFolderWalk::OfChain(BackupFolderVolume(drive, drives.Backup, TargetFat), backupCluster);
    // A side whose chain has ended goes on yielding zero buffers, which parse to no entries, so
    // the longer chain decides how many steps run.
    while (!dos.Ended() || !backup.Ended()) {
        dos.NextBuffer();
        backup.NextBuffer();
        ParseFatSlotsOf(listing, dos.Window(), backup.Window(), hasCopy, FatFolderWalk::WindowLeadSlots);
    }
    MergeByName(listing);
}

}  // namespace zelvorin
