// The two-sided folder listing: one entry per name found in a folder on the DOS side, on the
// BACKUP side or on both, with a detail record per side. Both file-system readers fill it;
// the browser panes draw it; the restore and changed-files operations read it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/SectorAccess.h"

namespace zelvorin {

// The two drives a two-sided listing reads, opened by its caller: the logical drive's DOS drive,
// and its BACKUP drive when the copy is read (InvalidDrive when it is not).
struct ListingDrives {
    DriveHandle Dos = InvalidDrive;
    DriveHandle Backup = InvalidDrive;
};

// Values of ListEntry::Flags.
constexpr std::uint8_t OnDos = 0x01;
constexpr std::uint8_t OnBackup = 0x02;
constexpr std::uint8_t DosHasLongName = 0x04;
constexpr std::uint8_t BackupHasLongName = 0x08;
constexpr std::uint8_t Differs = 0x10;

constexpr std::uint16_t DetailFolder = 0x10;  // the folder bit of FileDetail::Attributes
constexpr std::int32_t NoDetail = -1;

// One side's view of a name.
struct FileDetail {
    std::uint16_t Attributes = 0;  // FAT: attribute byte + 256 x bit 0 of byte 12; NTFS: file-name flags
    std::string DateText;
    std::string TimeText;
    // The moment the texts show, kept as a number (100-ns units since 1601, UTC), so that what
    // uses the time never reads it back from text.
    std::uint64_t Time = 0;
    // NTFS: the name as stored where it differs from the listed names (one name for both name
    // spaces with small letters, listed in capitals); empty otherwise.
    std::string StoredName;
    std::uint32_t Location = 0;  // FAT: first cluster; NTFS: MFT record number
    double Size = 0;
};

struct ListEntry {
    std::string ShortName;  // FAT: 12 characters, blank-padded; NTFS: as long as the name
    std::string DosLongName;
    std::string BackupLongName;
    std::int32_t DosDetail = NoDetail;     // index into Listing::Details
    std::int32_t BackupDetail = NoDetail;  // index into Listing::Details
    std::uint8_t Flags = 0;                // 0 only for a hole while merging
};

// Values of Listing::MergeState.
constexpr int MergeNothingAdded = 0;  // no BACKUP-only entry was added
constexpr int MergeBackupOnly = 1;    // BACKUP-only entries were added
constexpr int MergePaired = 2;        // at least one pair was merged

struct Listing {
    std::vector<ListEntry> Entries;   // the entry count is Entries.size()
    std::vector<FileDetail> Details;  // the next free detail index is Details.size()
    std::size_t MergeStart = 0;       // first entry the current listing step may merge
    std::uint32_t DosFolder = 0;      // the folder's first cluster or record on each side
    std::uint32_t BackupFolder = 0;   //   (0 = none or root)
    int MergeState = MergeNothingAdded;
};

// The listing the browser panes show.
extern Listing FolderListing;

// Empties a listing: no entries or details, merge start 0, merge state 0.
void ClearListing(Listing& listing);

// The detail that decides for one side (folder or file): the DOS detail when the name is on
// the DOS side, else the BACKUP detail; nullptr for an entry with neither.
const FileDetail* EntryDetail(const Listing& listing, const ListEntry& entry);
bool IsFolderEntry(const Listing& listing, const ListEntry& entry);

// Appends a detail and returns its index.
std::int32_t AppendDetail(Listing& listing, FileDetail detail);

// Pairs DOS-only entries with BACKUP-only entries of the same short name that were found at
// different slot positions (entries from MergeStart on), then closes the holes left behind,
// keeping the order. Does nothing when no BACKUP-only entry was added.
void MergeByName(Listing& listing);

// Orders the entries: folders before files, each by short name, character code by character
// code.
void SortListing(Listing& listing);

// Sets Differs on every entry found on both sides whose date text, time text, size or long
// name differ between the sides.
void MarkDifferences(Listing& listing);

}  // namespace zelvorin
