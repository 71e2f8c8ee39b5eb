// Reading the names of one NTFS folder from its index: the entries of the index root and of
// every index block in use (blocks split over runs or sharing a run alike), paired into one
// item per file: the short (8.3) name with its long name, or the long name alone for a file
// that has no short name.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fs/Listing.h"
#include "fs/NtfsVolume.h"

namespace zelvorin {

// One index entry of a folder: a file-name key and the file it names.
struct NtfsIndexName {
    std::uint64_t Record = 0;
    std::uint8_t NameSpace = 0;  // 0 POSIX, 1 long (Win32), 2 short (DOS), 3 both
    std::string Name;            // as on disk, in the ANSI code page
    std::uint32_t FileFlags = 0;
    std::uint64_t DataSize = 0;
    std::uint64_t Modified = 0;  // NTFS time of the last write
};

// One file of a folder as the listing shows it.
struct NtfsFolderItem {
    std::string ShortName;  // the 8.3 name in capitals, or the long name of a file without one
    std::string LongName;   // the long name paired with the short name, or empty
    bool HasLongName = false;
    std::uint64_t Record = 0;
    FileDetail Detail;
};

// Appends the entries of one index node; `node` runs from the node's first entry to the end of
// its entries in use. The walk ends at the last-entry mark, at an entry whose length or key
// does not fit, and at the node's end.
void ParseIndexNode(std::span<const std::uint8_t> node, std::vector<NtfsIndexName>& names);
// Appends the entries of one fixed-up "INDX" block, whose node header says where they lie.
void ParseIndexBlock(std::span<const std::uint8_t> block, std::vector<NtfsIndexName>& names);

// Every index entry of folder record r, index root first, then the blocks in use in stream
// order. False when the record cannot be read or holds no folder index, and when an index block
// in use (or the index's bitmap, or the record naming its blocks) cannot be read or is damaged:
// `names` then holds only the names that could be read.
bool ReadNtfsFolderNames(const NtfsVolume& volume, std::uint64_t folder, std::vector<NtfsIndexName>& names);

// Pairs the entries into items. Entries of the volume's own files (records below 16) and "."
// are left out. A file's short-name entry (space 2) and long-name entry (space 1) are paired by
// their record number, wherever they lie in the index; a name in space 3 is a short name that
// is also the long name; a long name (space 0 or 1) without a short name is listed under itself.
std::vector<NtfsFolderItem> PairFolderNames(const std::vector<NtfsIndexName>& names);

// ReadNtfsFolderNames and PairFolderNames.
bool ReadNtfsFolder(const NtfsVolume& volume, std::uint64_t folder, std::vector<NtfsFolderItem>& items);

// A short name as the listing keeps it: letters in capitals.
std::string ShortNameCapitals(std::string name);

}  // namespace zelvorin
