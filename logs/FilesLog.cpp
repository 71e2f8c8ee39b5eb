/*
 * Holds the files log in memory as a vector and counters. ClearFilesLog resets them all, and
 * ShowFilesLogItem turns one item into positioned texts of a select line.
 */
#include "logs/FilesLog.h"

#include <algorithm>
#include <cmath>

#include "disk/LogicalDrives.h"
#include "platform/View.h"

namespace zelvorin {

std::vector<FilesLogEntry> FilesLog;
int ChangedCount = 0;
int FolderCount = 0;
int FileCount = 0;
double BytesTransferred = 0;

void ClearFilesLog() {
    FilesLog.clear();
    ChangedCount = 0;
    FolderCount = 0;
    FileCount = 0;
    BytesTransferred = 0;
}

// An index past the end shows nothing. The size column at x 220 appears only for a valid drive
// index whose type shows sizes, with attribute bit 0x10 (the FAT directory bit) clear and a finite
// size; negative sizes show as 0.
void ShowFilesLogItem(std::size_t i) {
    if (i >= FilesLog.size()) return;
    const FilesLogEntry& item = FilesLog[i];
    std::vector<platform::PlacedText> texts = {{4, std::string(1, DriveLetter(item.DriveIndex)) + ":"},
                                               {28, item.Name},
                                               {116, item.DateText},
                                               {168, item.TimeText}};
    const bool sizes = item.DriveIndex >= 0 && item.DriveIndex < LogicalDriveCount &&
                       ShowsFileSizes(LogicalDrives[item.DriveIndex].PartitionType);
    if (sizes && !(item.Attributes & 0x10) && std::isfinite(item.Size))
        texts.push_back({220, std::to_string(static_cast<std::uint64_t>(std::max(item.Size, 0.0)))});
    platform::CurrentView().ShowSelectLine(texts);
}

}  // namespace zelvorin
