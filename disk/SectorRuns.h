// Run transfers: whole runs of contiguous sectors moved between two drives, or read, each in a
// few large transfers instead of one per cluster.
//
// Error policy (the same for both primitives): a run either completes whole or is reported as
// failed. A run longer than a piece is moved piece by piece; a piece whose read fails writes
// nothing, and the run stops there (the pieces of it read ahead are dropped unwritten). Nothing is retried and nothing
// is logged here: the caller redoes a failed run its own smaller way, which is where errors are recorded, bad marks set
// and relocations listed. The pieces written before the failure hold exactly what that redo writes again, so the
// outcome is the same as if the run had never been tried in one piece.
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

// The reads of every run go through a reader thread (disk/RunReader.h) that reads the pieces
// of a run into its own buffers ahead of the writes, and goes on to the runs named ahead below
// while the run before them is written. Writes stay on the caller's thread, each through
// WriteSectorsAt like every other write of an operation; a piece whose read failed is never
// written.

// Moves each run from `from` to `to`.
void MoveSectorRuns(DriveHandle from, DriveHandle to, std::span<const SectorRun> runs, const RunDone& done);
// Reads each run (at its From sector); what a run read is not kept.
void ReadSectorRuns(DriveHandle handle, std::span<const SectorRun> runs, const RunDone& done);

// One run, under the same policy.
bool MoveSectorRun(DriveHandle from, DriveHandle to, const SectorRun& run);
[[nodiscard]] bool ReadSectorRun(DriveHandle handle, std::uint64_t sector, std::uint32_t sectors);

// Names the run the next MoveSectorRun (or ReadSectorRun) after those named before will take:
// the reader starts on it as soon as the runs before it are read. A run taken that is not the
// next one named drops everything named ahead, so naming a run that is then not taken costs
// reads, never a wrong byte.
void MoveRunAhead(DriveHandle from, DriveHandle to, const SectorRun& run);
void ReadRunAhead(DriveHandle handle, std::uint64_t sector, std::uint32_t sectors);
// Forgets the runs named ahead and waits for a read in progress: a pass that ends without
// taking them calls it before the drives are closed.
void DropRunsAhead();
// Ends the reader thread and frees its buffers; released with the other work areas of a pass.
void ReleaseRunReader();

}  // namespace zelvorin
