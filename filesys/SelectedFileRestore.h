// Bringing back one file, or the files of one folder, from a logical drive's copy on its BACKUP
// drive to the DOS partition, from the browser's selected row. The data are read raw from the
// copy (FAT cluster chains, NTFS runs) and written through the volume's file calls, so that the
// file system of the partition in use stays whole. A restored file gets the listed date and
// time, the copy's attributes and its name as the copy has it: the long name where it has one.
//
// Each file is written whole under a spare name beside its target and only then renamed over
// it, so a file that cannot be read or written leaves the DOS side's file as it was. Every item
// that fails is shown with its step and goes into the error log.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disk/LogicalDrives.h"

namespace zelvorin {

// Values of RestoreItem::Flags that the restore consults.
constexpr std::uint8_t ItemOnDos = 0x01;        // the file also exists on the DOS side
constexpr std::uint8_t ItemHasLongName = 0x08;  // LongName is the name the file gets at the end

struct RestoreItem {
    std::string ShortName;  // FAT: the padded 12-character form; trimmed where it joins a path
    std::string LongName;   // the copy's long name, or empty
    std::uint16_t Attributes = 0;
    std::string DateText;
    std::string TimeText;
    std::uint64_t Time = 0;       // the listed moment as a number (FileDetail::Time); 0 = none
    std::uint32_t Location = 0;   // first cluster (FAT) or MFT record (NTFS) on the BACKUP side
    std::uint64_t Remaining = 0;  // bytes still to copy, from the whole file size
    std::uint8_t Flags = 0;
};

// The list of one request.
extern std::vector<RestoreItem> RestoreList;

// The step texts of the error window.
inline constexpr const char* StepSetFileAttribute = "Cannot set the File attribute";
inline constexpr const char* StepCreateFile = "Cannot create the DOS Filename";
inline constexpr const char* StepReadBackup = "Read error on Backup drive";
inline constexpr const char* StepWriteDos = "Write error on DOS drive";
inline constexpr const char* StepSetFilenameAttribute = "Cannot set the Filename attribute";

// The Restore Files button: confirms and restores the selected entry (a file, or a folder's
// files and immediate sub-folders), then redraws the panes. False when nothing was restored
// because the entry is not on the BACKUP side or the answer was No.
bool RestoreSelection();
// The selected entry, a file, and the selected entry, a folder; the drives are opened inside.
void RestoreOneFile();
void RestoreFolderFiles();

// Fill RestoreList from a folder of the copy (first cluster, or MFT record), read through the
// open TargetHandle.
void BuildFatRestoreList(const LogicalDrive& drive, std::uint32_t folderCluster);
void BuildNtfsRestoreList(const LogicalDrive& drive, std::uint32_t folderRecord);

// Copy one item to the target folder ("C:\DOS\") and give it its times, attributes and name.
// False when the item failed (its step text was shown and logged).
[[nodiscard]] bool WriteFatFile(const LogicalDrive& drive, const RestoreItem& item, const std::string& folder);
[[nodiscard]] bool WriteNtfsFile(const LogicalDrive& drive, const RestoreItem& item, const std::string& folder);
// Gives a folder the item's date and time; nothing when it cannot be opened.
void SetFolderTime(const RestoreItem& item, const std::string& folderPath);

}  // namespace zelvorin
