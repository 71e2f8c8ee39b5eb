// The error log and the relocation log: program-wide lists of what went wrong during disk work,
// kept in memory while the program runs and saved to / loaded from one file each in the program
// folder ("ERRORNT.LOG" and "ZELVAN.LOG"). The files only serve the log viewers of a later run;
// no backup, restore or check reads them back.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Le.h"

namespace zelvorin {

// Widths of the two texts of an error entry; shorter texts are padded with spaces, longer ones cut.
constexpr std::size_t ErrorTypeWidth = 12;
constexpr std::size_t ErrorDescriptionWidth = 40;

// A text field of N spaces: how an empty text is kept.
template <std::size_t N>
constexpr std::array<char, N> BlankText() {
    std::array<char, N> text{};
    text.fill(' ');
    return text;
}

// One failed access, as kept in memory and in the file.
struct ErrorLogEntry {
    std::int16_t LogicalDrive = 0;   // index into LogicalDrives (0 = C:)
    std::int16_t PhysicalDrive = 0;  // DriveNumber of the physical drive (device number + 1)
    std::array<char, ErrorTypeWidth> ErrorType = BlankText<ErrorTypeWidth>();  // blank-padded, not NUL-terminated
    std::int32_t Cluster = 0;                                                  // 0 when the access was not to a cluster
    std::int64_t Lba = 0;  // absolute sector; the file keeps its low 32 bits
    std::array<char, ErrorDescriptionWidth> Description = BlankText<ErrorDescriptionWidth>();  // blank-padded
};

struct ErrorLogList {
    std::int32_t Count = 0;  // how many of Entries are valid; Entries may hold more
    std::vector<ErrorLogEntry> Entries;
};

// A cluster of a BACKUP partition whose write failed, and the cluster that replaced it.
struct RelocationEntry {
    std::int16_t LogicalDrive = 0;   // index into LogicalDrives
    std::int16_t PhysicalDrive = 0;  // DriveNumber of the logical drive's BACKUP drive
    std::int32_t BadCluster = 0;
    std::int32_t NewCluster = 0;  // 0 until the relocation assigns one
    std::uint8_t Mark = 0;        // set to 1 by the relocation
};

struct RelocationLogList {
    std::int32_t Count = 0;  // how many of Entries are valid; Entries may hold more
    std::vector<RelocationEntry> Entries;
};

// The records of the two files, each behind a 4-byte little-endian entry count.
struct ErrorLogRecord {
    LeS16 LogicalDrive;
    LeS16 PhysicalDrive;
    char ErrorType[ErrorTypeWidth];
    LeS32 Cluster;
    Le32 Lba;  // low 32 bits of the sector number, read back as an unsigned number
    char Description[ErrorDescriptionWidth];
};
static_assert(sizeof(ErrorLogRecord) == 64 && alignof(ErrorLogRecord) == 1);

struct RelocationRecord {
    LeS16 LogicalDrive;
    LeS16 PhysicalDrive;
    LeS32 BadCluster;
    LeS32 NewCluster;
    std::uint8_t Mark;
};
static_assert(sizeof(RelocationRecord) == 13 && alignof(RelocationRecord) == 1);

extern ErrorLogList ErrorLog;
extern RelocationLogList RelocationLog;

// Full paths of the two files: "ERRORNT.LOG" and "ZELVAN.LOG" in the logs folder (the program
// folder of a portable install).
std::string ErrorLogPath();
std::string RelocationLogPath();

// Adds an entry after the Count valid ones (reusing a slot left by a clear) and counts it.
// The texts are padded with spaces or cut to 12 and 40 characters.
void AppendErrorEntry(int logicalDrive, int physicalDrive, std::string_view errorType, std::int64_t cluster,
                      std::int64_t lba, std::string_view description);
// Adds an entry with new cluster 0 and mark 0.
void AppendRelocationEntry(int logicalDrive, int physicalDrive, std::int64_t badCluster);

// Error entries added since the program started, whatever clears came between: a front end
// compares two readings to tell whether a run recorded errors (clears within the run, such as a
// scheduled run's per-drive clears, do not hide them).
std::uint64_t ErrorEntriesAdded();

// Clearing sets the count to 0; the entries themselves are left as they are.
void ClearErrorLog();
void ClearRelocationLog();

// Create or replace the file with the count and the valid entries. The new file is written
// beside the old one, flushed and renamed over it: a run killed while it saves leaves the last
// complete log, never a cut one. A file that cannot be created or written is skipped silently.
void SaveErrorLog();
void SaveRelocationLog();

// Load the file into the list, unless the list already holds entries (then nothing happens).
// A missing or unreadable file, or one with a negative count, loads as an empty list. A count
// larger than the whole entries the file holds is cut down to those entries.
void LoadErrorLog();
void LoadRelocationLog();

}  // namespace zelvorin
