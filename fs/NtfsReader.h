// Lists a folder of an NTFS logical drive on both sides into the two-sided listing, through the
// drives the caller opened: the DOS partition and, when the logical drive has a copy and its
// BACKUP drive is open, the copy. The BACKUP side pairs its names with the DOS side's by
// short name. The caller opens the drives and then runs SortListing and MarkDifferences.
#pragma once
#include <cstdint>
#include <vector>

#include "disk/LogicalDrives.h"
#include "fs/Listing.h"
#include "fs/NtfsFolder.h"

namespace zelvorin {

// Loads both sides' MFT maps (MftMaps) and lists the root folder (record 5).
void ListNtfsRoot(Listing& listing, const LogicalDrive& drive, const ListingDrives& drives);

// Lists the folder with record dosRecord on the DOS side and backupRecord on the BACKUP side
// (0: that side has no such folder), with the maps the last root listing loaded.
void ListNtfsFolder(Listing& listing, const LogicalDrive& drive, const ListingDrives& drives, std::uint32_t dosRecord,
                    std::uint32_t backupRecord);

// Adds one side's items to the listing. DOS items are appended. A BACKUP item joins the DOS
// entry with the same short name among entries pairFrom .. pairTo - 1 that has no BACKUP side
// yet; otherwise it is appended as a BACKUP-only entry.
void AddNtfsItems(Listing& listing, NtfsSide side, const std::vector<NtfsFolderItem>& items, std::size_t pairFrom,
                  std::size_t pairTo);

}  // namespace zelvorin
