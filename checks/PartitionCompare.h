// The partition comparison, a maintenance function behind the hidden key of the main window's
// Date box: it reads the current logical drive on its DOS drive and its copy on the BACKUP drive
// region by region and counts what differs, one error-log entry per region, one per differing
// data cluster and a summary. Both drives are opened for reading; nothing is written.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zelvorin {

// Data clusters found different in the running comparison.
extern std::int32_t TotalErrors;
// The data-area walk ends once more clusters than this differ.
constexpr std::int32_t CompareErrorLimit = 100;

// Compares the logical drive Options.LogIndex with its copy and shows the error log; nothing
// when the drive has no BACKUP drive (then false).
bool ComparePartition();

// A file system's half of the comparison of logical drive `drive`, with both drives open: the
// system areas after the boot sector and the used clusters of the data area.
void CompareFatAreas(int drive);
void CompareNtfsAreas(int drive);

// Bytes that differ between two buffers of `bytes` bytes.
std::int64_t CountDifferingBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes);
// 16-bit entries that differ between two buffers of `bytes` bytes.
std::int64_t CountDifferingEntries(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes);
// Bytes that differ between two NTFS clusters of `bytes` bytes, sector by sector, leaving out
// what a copy may hold differently in an unchanged record: the last two bytes of every sector
// (where a multi-sector record keeps its update sequence number) and, in a sector that starts a
// record ("FILE", "INDX", "RCRD", "RSTR"), the update sequence number at the place the record's
// own header gives.
std::int64_t CountDifferingNtfsBytes(const std::uint8_t* dos, const std::uint8_t* backup, std::size_t bytes);

}  // namespace zelvorin
