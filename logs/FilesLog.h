// The files log: the items the last changed-files backup found changed on the DOS side, with
// the counters of its summary. It lives in memory only and is emptied at the start of every
// changed-files backup of a drive, so after a scheduled run over several drives it holds the
// items of the last one. The Files log window shows its first ChangedCount items.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin {

// FAT flags of an item: copy the entry's clusters; the first item whose slot lies in its
// directory cluster, which is then copied too.
constexpr std::uint8_t DataChanged = 0x01;
constexpr std::uint8_t NewDirCluster = 0x02;
// NTFS flags of an item: copy the MFT record; copy the record's data runs.
constexpr std::uint8_t CopyRecord = 0x01;
constexpr std::uint8_t CopyData = 0x02;

struct FilesLogEntry {
    std::int16_t DriveIndex = 0;   // index into LogicalDrives
    std::string Name;              // FAT: the 12-character short name text
    std::uint16_t Attributes = 0;  // FAT: the attribute byte
    std::string DateText;
    std::string TimeText;
    std::uint32_t Location = 0;    // FAT: first cluster; NTFS: MFT record number
    std::uint32_t DirCluster = 0;  // FAT: cluster holding the slot (0 = root region); NTFS: first run
    std::uint32_t RunCount = 0;    // NTFS: runs of the record
    double Size = 0;               // bytes
    std::uint8_t Flags = 0;
};

extern std::vector<FilesLogEntry> FilesLog;
// Items that count as changed: the first ChangedCount of FilesLog.
extern int ChangedCount;
// Folders and files the search examined.
extern int FolderCount;
extern int FileCount;
extern double BytesTransferred;

// Empties the list and sets the counters to 0.
void ClearFilesLog();

// Writes item i into the main window's partition bar as a status line: drive letter and ":",
// name, date, time and, for a file of a FAT drive, its size.
void ShowFilesLogItem(std::size_t i);

}  // namespace zelvorin
