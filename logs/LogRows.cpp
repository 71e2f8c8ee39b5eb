/*
 * Turns the in-memory logs into display rows, one tab-separated string per entry, for the log
 * windows. The error and relocation rows read only the first Count entries, bounded by the
 * vector's size because a clear keeps old entries, and each list gives a single placeholder row
 * when nothing counts. File error rows come from the file error list, and files log rows come from
 * the first ChangedCount items of the files log.
 */
#include "logs/LogRows.h"

#include <cstdint>

#include "disk/LogicalDrives.h"
#include "formats/FatDirectorySlot.h"
#include "logs/FilesLog.h"
#include "logs/FileErrors.h"
#include "logs/LogFiles.h"

namespace zelvorin {
namespace {

// Five spaces, then the letter counted from C: drive 2 gives "     E:".
std::string LetterColumn(int logicalDrive) {
    return "     " + std::string(1, static_cast<char>('C' + logicalDrive)) + ":";
}

}  // namespace

std::vector<std::string> FillErrorLog() {
    std::vector<std::string> rows;
    const int count = std::min<int>(ErrorLog.Count, static_cast<int>(ErrorLog.Entries.size()));
    if (count <= 0) return {" No errors"};
    for (int i = 0; i < count; ++i) {
        const ErrorLogEntry& e = ErrorLog.Entries[i];
        // The type and description are copied at their full blank-padded widths of 12 and 40, so
        // those columns have one width in every row.
        rows.push_back(LetterColumn(e.LogicalDrive) + "\t" + std::to_string(e.PhysicalDrive) + "\t" +
                       std::string(e.ErrorType.data(), e.ErrorType.size()) + "\t" + std::to_string(e.Cluster) + "\t" +
                       std::to_string(e.Lba) + "\t" + std::string(e.Description.data(), e.Description.size()));
    }
    return rows;
}

std::vector<std::string> FillRelocationLog() {
    std::vector<std::string> rows;
    const int count = std::min<int>(RelocationLog.Count, static_cast<int>(RelocationLog.Entries.size()));
    if (count <= 0) return {" No relocations"};
    for (int i = 0; i < count; ++i) {
        const RelocationEntry& e = RelocationLog.Entries[i];
        rows.push_back(LetterColumn(e.LogicalDrive) + "\t" + std::to_string(e.PhysicalDrive) + "\t" +
                       std::to_string(e.BadCluster) + "\t" + std::to_string(e.NewCluster));
    }
    return rows;
}

std::string FileErrorLocation(const std::string& path, const std::string& name) {
    // A 50-character path keeps its first 34 characters, followed by "....." and the name.
    if (path.size() > 33) return path.substr(0, 34) + "....." + name;
    return path + name;
}

std::vector<std::string> FileErrorRows() {
    if (FileErrorList.empty()) return {"Files error log is empty"};
    std::vector<std::string> rows;
    for (const WalkEntry& e : FileErrorList) {
        std::string row = FileErrorLocation(e.Path, e.Name) + "\t" + e.DateText + "\t" + e.TimeText;
        if (!(e.Attribute & AttributeFolder)) row += "\t" + std::to_string(static_cast<std::uint64_t>(e.Size));
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> FilesLogRows() {
    std::vector<std::string> rows;
    for (int i = 0; i < ChangedCount && i < static_cast<int>(FilesLog.size()); ++i) {
        const FilesLogEntry& e = FilesLog[static_cast<std::size_t>(i)];
        std::string row =
            std::string(1, DriveLetter(e.DriveIndex)) + ":\t" + e.Name + "\t" + e.DateText + "\t" + e.TimeText;
        // A size shows only when the drive index is within the logical drives and its partition
        // type shows sizes; folders and negative sizes get none.
        const bool sizes = e.DriveIndex >= 0 && e.DriveIndex < LogicalDriveCount &&
                           ShowsFileSizes(LogicalDrives[e.DriveIndex].PartitionType);
        if (sizes && !(e.Attributes & AttributeFolder) && e.Size >= 0)
            row += "\t" + std::to_string(static_cast<std::uint64_t>(e.Size));
        rows.push_back(row);
    }
    if (rows.empty()) rows.push_back("Files log is empty");
    return rows;
}

}  // namespace zelvorin
