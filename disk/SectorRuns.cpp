#include "disk/SectorRuns.h"

#include <algorithm>

#include "disk/RunReader.h"
#include "platform/View.h"

namespace zelvorin {

std::uint32_t RunTransferSectors = DefaultRunTransferSectors;

namespace {

RunReader& Reader() {
    static RunReader reader(std::size_t(TransferPieceSectors) * 512);
    return reader;
}

// The length of the piece that starts at `sector` of `handle` with `left` sectors of its run to
// go: the rest when it fits, else a whole piece cut back to the host page boundary before its end.
std::uint32_t PieceSectors(DriveHandle handle, std::uint64_t sector, std::uint64_t left) {
    if (left <= TransferPieceSectors) return static_cast<std::uint32_t>(left);
    const std::uint32_t over = platform::SectorsIntoHostPage(handle, sector + TransferPieceSectors);
    return over < TransferPieceSectors ? TransferPieceSectors - over : TransferPieceSectors;
}

// The pieces of a run of `sectors` sectors read from `sector` of `from`, cut where the pieces
// end on host pages of `cut` counted from `cutSector` (the drive written, or the drive read
// when nothing is written).
RunPieces PiecesOf(DriveHandle from, std::uint64_t sector, DriveHandle cut, std::uint64_t cutSector,
                   std::uint32_t sectors) {
    RunPieces run{platform::ReaderFor(from), sector, {}};
    for (std::uint64_t at = 0; at < sectors;) {
        const std::uint32_t piece = PieceSectors(cut, cutSector + at, sectors - at);
        run.Pieces.push_back(piece);
        at += piece;
    }
    return run;
}

// A run that starts or ends inside a host page leaves that page partly its own: the host has to
// read the page before it takes the run's first or last piece. Asked for before the run is read,
// those reads go on while the run is read instead of holding up its writes.
void AskForEdgePages(DriveHandle to, const SectorRun& run) {
    if (platform::SectorsIntoHostPage(to, run.To) != 0) platform::ReadAhead(to, run.To, 1);
    const std::uint64_t end = run.To + run.Sectors;
    if (platform::SectorsIntoHostPage(to, end) != 0) platform::ReadAhead(to, end - 1, 1);
}

// Takes the run's pieces from the reader, queueing the run first unless it is the next one
// named ahead, and hands each piece read to `use` (its first sector relative to the run and
// the piece). False when a read failed or `use` refused a piece; what was read of the run
// past that point is dropped.
template <typename Use>
bool TakeRun(const RunPieces& run, Use&& use) {
    if (run.Pieces.empty()) return true;
    RunReader& reader = Reader();
    if (!reader.NextIs(run)) {
        reader.Drop();
        reader.Queue(run);
    }
    for (std::uint64_t at = 0;;) {
        platform::CurrentView().KeepAlive();
        const RunReader::Piece piece = reader.Take();
        const bool ok = piece.Ok && use(at, piece);
        at += piece.Sectors;
        reader.Give();
        if (piece.LastOfRun) return ok;
        if (!ok) {
            // The rest of this run may be read or being read: none of it is written.
            reader.Drop();
            return false;
        }
    }
}

}  // namespace

void MoveSectorRuns(DriveHandle from, DriveHandle to, std::span<const SectorRun> runs, const RunDone& done) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const SectorRun& run = runs[i];
        AskForEdgePages(to, run);
        const bool ok = TakeRun(
            PiecesOf(from, run.From, to, run.To, run.Sectors), [&](std::uint64_t at, const RunReader::Piece& piece) {
                return WriteSectorsAt(to, run.To + at, *piece.Buffer, piece.Sectors, piece.Position);
            });
        done(i, ok);
    }
}

void ReadSectorRuns(DriveHandle handle, std::span<const SectorRun> runs, const RunDone& done) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const SectorRun& run = runs[i];
        const bool ok = TakeRun(PiecesOf(handle, run.From, handle, run.From, run.Sectors),
                                [](std::uint64_t, const RunReader::Piece&) { return true; });
        done(i, ok);
    }
}

bool MoveSectorRun(DriveHandle from, DriveHandle to, const SectorRun& run) {
    bool ok = false;
    MoveSectorRuns(from, to, {&run, 1}, [&](std::size_t, bool done) { ok = done; });
    return ok;
}

bool ReadSectorRun(DriveHandle handle, std::uint64_t sector, std::uint32_t sectors) {
    const SectorRun run{sector, 0, sectors};
    bool ok = false;
    ReadSectorRuns(handle, {&run, 1}, [&](std::size_t, bool done) { ok = done; });
    return ok;
}

void MoveRunAhead(DriveHandle from, DriveHandle to, const SectorRun& run) {
    if (run.Sectors == 0) return;
    // The host is asked for the whole run at once, so that its reads queue up on the disk
    // while the reader thread still works on the run before.
    platform::ReadAhead(from, run.From, run.Sectors);
    AskForEdgePages(to, run);
    Reader().Queue(PiecesOf(from, run.From, to, run.To, run.Sectors));
}

void ReadRunAhead(DriveHandle handle, std::uint64_t sector, std::uint32_t sectors) {
    if (sectors == 0) return;
    platform::ReadAhead(handle, sector, sectors);
    Reader().Queue(PiecesOf(handle, sector, handle, sector, sectors));
}

void DropRunsAhead() { Reader().Drop(); }

void ReleaseRunReader() { Reader().Stop(); }

}  // namespace zelvorin
