#include "disk/SectorRuns.h"

#include <algorithm>

namespace zelvorin {

std::uint32_t RunTransferSectors = DefaultRunTransferSectors;
std::vector<std::uint8_t> RunBuffer;

namespace {

void MakeRoom(std::vector<std::uint8_t>& buffer, std::uint64_t sectors) {
    const std::size_t bytes = std::size_t(std::min<std::uint64_t>(sectors, TransferPieceSectors)) * 512;
    if (buffer.size() < bytes) buffer.resize(bytes);
}

// The length of the piece that starts at `sector` of `handle` with `left` sectors of its run to
// go: the rest when it fits, else a whole piece cut back to the host page boundary before its end.
std::uint32_t PieceSectors(DriveHandle handle, std::uint64_t sector, std::uint64_t left) {
    if (left <= TransferPieceSectors) return static_cast<std::uint32_t>(left);
    const std::uint32_t over = platform::SectorsIntoHostPage(handle, sector + TransferPieceSectors);
    return over < TransferPieceSectors ? TransferPieceSectors - over : TransferPieceSectors;
}

// A run that starts or ends inside a host page leaves that page partly its own: the host has to
// read the page before it takes the run's first or last piece. Asked for before the run is read,
// those reads go on while the run is read instead of holding up its writes.
void AskForEdgePages(DriveHandle to, const SectorRun& run) {
    if (platform::SectorsIntoHostPage(to, run.To) != 0) platform::ReadAhead(to, run.To, 1);
    const std::uint64_t end = run.To + run.Sectors;
    if (platform::SectorsIntoHostPage(to, end) != 0) platform::ReadAhead(to, end - 1, 1);
}

}  // namespace

void MoveSectorRuns(DriveHandle from, DriveHandle to, std::span<const SectorRun> runs,
                    std::vector<std::uint8_t>& buffer, const RunDone& done) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const SectorRun& run = runs[i];
        MakeRoom(buffer, run.Sectors);
        AskForEdgePages(to, run);
        bool ok = true;
        for (std::uint64_t at = 0; ok && at < run.Sectors;) {
            const std::uint32_t piece = PieceSectors(to, run.To + at, run.Sectors - at);
            ok = ReadSectorsAt(from, run.From + at, buffer, piece) && WriteSectorsAt(to, run.To + at, buffer, piece);
            at += piece;
        }
        done(i, ok);
    }
}

void ReadSectorRuns(DriveHandle handle, std::span<const SectorRun> runs, std::vector<std::uint8_t>& buffer,
                    const RunDone& done) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const SectorRun& run = runs[i];
        MakeRoom(buffer, run.Sectors);
        bool ok = true;
        for (std::uint64_t at = 0; ok && at < run.Sectors;) {
            const std::uint32_t piece = PieceSectors(handle, run.From + at, run.Sectors - at);
            ok = ReadSectorsAt(handle, run.From + at, buffer, piece);
            at += piece;
        }
        done(i, ok);
    }
}

bool MoveSectorRun(DriveHandle from, DriveHandle to, const SectorRun& run) {
    bool ok = false;
    MoveSectorRuns(from, to, {&run, 1}, RunBuffer, [&](std::size_t, bool done) { ok = done; });
    return ok;
}

bool ReadSectorRun(DriveHandle handle, std::uint64_t sector, std::uint32_t sectors) {
    const SectorRun run{sector, 0, sectors};
    bool ok = false;
    ReadSectorRuns(handle, {&run, 1}, RunBuffer, [&](std::size_t, bool done) { ok = done; });
    return ok;
}

}  // namespace zelvorin
