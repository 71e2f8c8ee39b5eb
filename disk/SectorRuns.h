// Run transfers: whole runs of contiguous sectors moved between two drives, or read, each in a
// few large transfers instead of one per cluster.
//
// Error policy (the same for both primitives): a run either completes whole or is reported as
// failed. A run longer than a piece is moved piece by piece; a piece whose read fails writes
// nothing, and the run stops there. Nothing is retried and nothing is logged here: the caller
// redoes a failed run its own smaller way, which is where errors are recorded, bad marks set and
// relocations listed. The pieces written before the failure hold exactly what that redo writes
// again, so the outcome is the same as if the run had never been tried in one piece.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "disk/SectorAccess.h"

namespace zelvorin {

// The largest run a whole-partition pass gathers (32 MiB): its clusters are finished, and the
// progress moves on, when the run is done.
constexpr std::uint32_t DefaultRunTransferSectors = 65536;
// The largest single read or write (1 MiB). Inside a run each piece but the last ends on a host
// page boundary of the drive written, so that no piece leaves a page half written for the next.
constexpr std::uint32_t TransferPieceSectors = 2048;
// How much of the next run a pass asks the host to read ahead when a gap lies before it (4 MiB).
constexpr std::uint32_t ReadAheadSectors = 8192;
// The run size in force; 0 moves every cluster on its own, as the one-cluster path does (the
// tests compare both paths; it is not a user option).
extern std::uint32_t RunTransferSectors;

struct SectorRun {
    std::uint64_t From = 0;  // first sector on the drive read
    std::uint64_t To = 0;    // first sector on the drive written (unused when only reading)
    std::uint32_t Sectors = 0;
};

// Called after each run, in order, before the next run is tried: its index and whether it
// completed.
using RunDone = std::function<void(std::size_t index, bool ok)>;

// Moves each run from `from` to `to`; `buffer` grows to the largest piece. Writes go through
// WriteSectorsAt like every other write of an operation.
void MoveSectorRuns(DriveHandle from, DriveHandle to, std::span<const SectorRun> runs,
                    std::vector<std::uint8_t>& buffer, const RunDone& done);
// Reads each run (at its From sector) into `buffer`, which grows to the largest piece; what a
// run read is not kept past its next piece.
void ReadSectorRuns(DriveHandle handle, std::span<const SectorRun> runs, std::vector<std::uint8_t>& buffer,
                    const RunDone& done);

// The work area of the one-run forms below; released with the other work areas of a pass.
extern std::vector<std::uint8_t> RunBuffer;
// One run through RunBuffer, under the same policy.
bool MoveSectorRun(DriveHandle from, DriveHandle to, const SectorRun& run);
bool ReadSectorRun(DriveHandle handle, std::uint64_t sector, std::uint32_t sectors);

}  // namespace zelvorin
