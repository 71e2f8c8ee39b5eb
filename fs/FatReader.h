// Lists a folder of a FAT16 logical drive on both sides at once, straight from the disks: the
// DOS partition and its copy on the BACKUP drive, through the drives the caller opened. The two folders are read slot position against slot position
// into the two-sided listing.
#pragma once
#include <cstdint>
#include <span>

#include "disk/LogicalDrives.h"
#include "formats/FatDirectorySlot.h"
#include "fs/Listing.h"

namespace zelvorin {

// Whether the logical drive has a copy on its BACKUP drive; without one the BACKUP side of
// every listing is empty.
bool HasBackupCopy(const LogicalDrive& drive);

// Loads both FAT images (SourceFat from the DOS partition, TargetFat from the copy, or empty
// without a copy) and lists the root folder into the listing, which the caller has emptied.
void ListFatRoot(Listing& listing, const LogicalDrive& drive, const ListingDrives& drives);

// Lists the folder whose first cluster is dosCluster on the DOS side and backupCluster on the
// BACKUP side (0: that side has no such folder), with the FAT images the last ListFatRoot of
// this logical drive loaded. Both chains are walked one cluster per step by the folder walker
// (FatFolderWalk.h: a chain ends at a successor of 0 or above 0xFFF6, at a cluster outside the
// FAT or the partition, and at a cluster it has already visited). A long name whose slots
// begin in the cluster before is assembled whole.
void ListFatFolder(Listing& listing, const LogicalDrive& drive, const ListingDrives& drives, std::uint32_t dosCluster,
                   std::uint32_t backupCluster);

// Appends the names of two buffers of slots, the DOS side's and the BACKUP side's (only when
// hasCopy), to the listing, slot position by slot position (a shorter buffer counts as zero
// bytes beyond its end), from slot position firstSlot on; the slots before it are only
// consulted for the long names of the slots that follow them.
void ParseFatSlotsOf(Listing& listing, std::span<const std::uint8_t> dos, std::span<const std::uint8_t> backup,
                     bool hasCopy, std::size_t firstSlot = 0);

// Decodes a slot into a detail: attributes, date and time texts, first cluster and size.
FileDetail FatSlotDetail(const FatDirectorySlot& slot);

}  // namespace zelvorin
