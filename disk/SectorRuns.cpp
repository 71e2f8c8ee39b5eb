#include "disk/SectorRuns.h"

namespace zelvorin {

std::uint32_t RunTransferSectors = DefaultRunTransferSectors;
std::vector<std::uint8_t> RunBuffer;

namespace {

void MakeRoom(std::vector<std::uint8_t>& buffer, std::uint32_t sectors) {
    const std::size_t bytes = std::size_t(sectors) * 512;
    if (buffer.size() < bytes) buffer.resize(bytes);
}

}  // namespace

void MoveSectorRuns(DriveHandle from, DriveHandle to, std::span<const SectorRun> runs,
                    std::vector<std::uint8_t>& buffer, const RunDone& done) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const SectorRun& run = runs[i];
        MakeRoom(buffer, run.Sectors);
        const bool ok =
            ReadSectorsAt(from, run.From, buffer, run.Sectors) && WriteSectorsAt(to, run.To, buffer, run.Sectors);
        done(i, ok);
    }
}

void ReadSectorRuns(DriveHandle handle, std::span<const SectorRun> runs, std::vector<std::uint8_t>& buffer,
                    const RunDone& done) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        MakeRoom(buffer, runs[i].Sectors);
        done(i, ReadSectorsAt(handle, runs[i].From, buffer, runs[i].Sectors));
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
