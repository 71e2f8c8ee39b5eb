/*
 * Fills the two-sided listing from one NTFS folder. For each side, a volume is built from the
 * logical drive and that side's open drive, the folder is read into paired items, and the items
 * are added to the listing. The DOS side always goes first, so the BACKUP side can join the DOS
 * entries just appended. ListNtfsRoot loads the MFT maps that later ListNtfsFolder calls keep
 * using.
 */
#include "fs/NtfsReader.h"

#include <algorithm>

#include "fs/FatReader.h"
#include "fs/NtfsRecords.h"

namespace zelvorin {
namespace {

bool ReadsBackupSide(const LogicalDrive& drive, const ListingDrives& drives) {
    return HasBackupCopy(drive) && drives.Backup != InvalidDrive;
}

DriveHandle SideDrive(const ListingDrives& drives, NtfsSide side) { return side == DosSide ? drives.Dos : drives.Backup; }

void ListSide(Listing& listing, const LogicalDrive& drive, const ListingDrives& drives, NtfsSide side,
              std::uint64_t record, std::size_t pairFrom, std::size_t pairTo) {
    const NtfsVolume volume = NtfsVolumeOf(drive, side, SideDrive(drives, side));
    std::vector<NtfsFolderItem> items;
    // The items are added whether or not the read returned true, so a partly read folder still
    // lists what was read.
    ReadNtfsFolder(volume, record, items);
    AddNtfsItems(listing, side, items, pairFrom, pairTo);
}

}  // namespace

void AddNtfsItems(Listing& listing, NtfsSide side, const std::vector<NtfsFolderItem>& items, std::size_t pairFrom,
                  std::size_t pairTo) {
    // The bound is clamped so the search never indexes past the entries; a DOS call passes 0, 0
    // and searches nothing.
    pairTo = std::min(pairTo, listing.Entries.size());
    for (const NtfsFolderItem& item : items) {
        if (side == DosSide) {
            ListEntry entry;
            entry.ShortName = item.ShortName;
            entry.Flags = OnDos | (item.HasLongName ? DosHasLongName : 0);
            entry.DosLongName = item.LongName;
            entry.DosDetail = AppendDetail(listing, item.Detail);
            listing.Entries.push_back(std::move(entry));
            continue;
        }
        ListEntry* partner = nullptr;
        for (std::size_t i = pairFrom; i < pairTo && partner == nullptr; ++i) {
            ListEntry& e = listing.Entries[i];
            // Only a DOS entry without a BACKUP side qualifies, so each DOS entry takes at most
            // one BACKUP item. A second BACKUP item with the same short name becomes a BACKUP-only
            // entry.
            if ((e.Flags & (OnDos | OnBackup)) == OnDos && e.ShortName == item.ShortName) partner = &e;
        }
        if (partner == nullptr) {
            // The pointer is taken after push_back, so growth of the vector cannot leave it
            // pointing at old storage.
            listing.Entries.push_back(ListEntry{});
            partner = &listing.Entries.back();
            partner->ShortName = item.ShortName;
        }
        partner->Flags |= OnBackup | (item.HasLongName ? BackupHasLongName : 0);
        partner->BackupLongName = item.LongName;
        partner->BackupDetail = AppendDetail(listing, item.Detail);
    }
}

void ListNtfsRoot(Listing& listing, const LogicalDrive& drive, const ListingDrives& drives) {
    const bool backup = ReadsBackupSide(drive, drives);
    LoadMftMap(drive, DosSide, drives.Dos);
    if (backup)
        LoadMftMap(drive, BackupSide, drives.Backup);
    else
        MftMaps[BackupSide] = MftMap{};
    listing.DosFolder = 0;
    listing.BackupFolder = 0;
    // Entries before this point are not pairing candidates; only the DOS entries this call appends
    // are.
    const std::size_t pairFrom = listing.Entries.size();
    ListSide(listing, drive, drives, DosSide, MftRecordRoot, 0, 0);
    if (backup) ListSide(listing, drive, drives, BackupSide, MftRecordRoot, pairFrom, listing.Entries.size());
}

void ListNtfsFolder(Listing& listing, const LogicalDrive& drive, const ListingDrives& drives, std::uint32_t dosRecord,
                    std::uint32_t backupRecord) {
    // Without a BACKUP side the record is dropped, so BackupFolder reads 0 and that side lists
    // nothing.
    if (!ReadsBackupSide(drive, drives)) backupRecord = 0;
    listing.DosFolder = dosRecord;
    listing.BackupFolder = backupRecord;
    const std::size_t pairFrom = listing.Entries.size();
    if (dosRecord != 0) ListSide(listing, drive, drives, DosSide, dosRecord, 0, 0);
    if (backupRecord != 0)
        ListSide(listing, drive, drives, BackupSide, backupRecord, pairFrom, listing.Entries.size());
}

}  // namespace zelvorin
