// Where the disk layer's failures go: read errors of sector access, the recovery loader that
// could not be written, an unreadable partition table record, a write the fences refused. The
// disk layer knows nothing of log files; the program's error log receives these entries as soon
// as it is part of the program (logs/LogFiles.cpp connects itself), so every program that can
// show or save the error log gets every entry.
#pragma once
#include <cstdint>
#include <string_view>

namespace zelvorin {

struct DiskErrorReceiver {
    // Adds one entry: the logical drive (an index of LogicalDrives), the physical drive number,
    // the error type ("Read error", "Write error", "Write fence"), the cluster, the sector and
    // the description.
    void (*Add)(int logicalDrive, int physicalDrive, std::string_view errorType, std::int64_t cluster, std::int64_t lba,
                std::string_view description) = nullptr;
    // Saves the entries now (for an error found after the run saved its log).
    void (*Save)() = nullptr;
};

// Connects the receiver of every later report; the log files call it when the program starts.
// Returns true, so that a module can connect itself in the initialiser of a constant.
bool SetDiskErrorReceiver(DiskErrorReceiver receiver);

void ReportDiskError(int logicalDrive, int physicalDrive, std::string_view errorType, std::int64_t cluster,
                     std::int64_t lba, std::string_view description);
void SaveDiskErrors();

}  // namespace zelvorin
