// A helper thread that reads the pieces of runs ahead of the operation that moves them, into a
// few page-aligned buffers. The operation queues runs in the order it will take them; the thread
// reads their pieces in that order while the operation writes the pieces read before, so that
// the disk is kept reading while a piece is written and while the operation crosses the free
// clusters between two runs.
//
// The thread only reads into its own buffers: it writes nothing, records nothing and never
// reaches the view; every write stays on the operation's thread. A piece whose read fails is
// handed over as failed and the rest of its run is not read: the run has failed as a whole, and
// its caller redoes it its own way. A failed piece carries no bytes.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/DeviceReader.h"

namespace zelvorin {

// One run as the reader reads it: from which device, from which sector, in which pieces.
struct RunPieces {
    platform::DeviceReader Source;
    std::uint64_t From = 0;
    std::vector<std::uint32_t> Pieces;  // sectors of each piece, in order
};

class RunReader {
public:
    // Pieces read and not yet given back, at most: the memory is Slots x pieceBytes.
    static constexpr std::size_t Slots = 8;

    explicit RunReader(std::size_t pieceBytes) : pieceBytes_(pieceBytes) {}
    ~RunReader() { Stop(); }
    RunReader(const RunReader&) = delete;
    RunReader& operator=(const RunReader&) = delete;

    // Queues a run (of at least one piece) behind those queued before; starts the thread.
    void Queue(RunPieces run);
    // Whether `run` is the oldest queued run none of whose pieces was taken yet.
    bool NextIs(const RunPieces& run);

    struct Piece {
        // The bytes read: Sectors x 512 bytes of *Buffer from Position (page-aligned). A piece
        // whose read failed has no buffer.
        const std::vector<std::uint8_t>* Buffer = nullptr;
        std::size_t Position = 0;
        std::uint32_t Sectors = 0;
        bool Ok = false;
        bool LastOfRun = false;  // the run's last piece, or the piece whose read failed
    };
    // Waits for the next piece of the oldest queued run (one must be queued). Its bytes stay
    // valid until Give.
    Piece Take();
    // Hands the buffer of the piece taken back to the thread.
    void Give();
    // Forgets every queued run and every piece read, after waiting for a read in progress; the
    // devices the runs read may be closed afterwards.
    void Drop();
    // Drops everything, ends the thread and frees the buffers.
    void Stop();

private:
    struct QueuedRun {
        RunPieces Run;
        std::size_t NextPiece = 0;  // the next piece the thread reads
        std::uint64_t NextAt = 0;   // its first sector, relative to Run.From
        bool AnyTaken = false;
    };
    struct Slot {
        std::vector<std::uint8_t> Memory;  // a page more than a piece, for the alignment
        std::size_t Position = 0;          // where the page-aligned piece starts in Memory
        std::uint32_t Sectors = 0;
        bool Filled = false;
        bool Ok = false;
        bool LastOfRun = false;
    };

    void ReadLoop();

    const std::size_t pieceBytes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    std::deque<QueuedRun> runs_;
    std::size_t reading_ = 0;  // index in runs_ of the run the thread reads next
    Slot slots_[Slots];
    std::size_t head_ = 0;   // the next slot Take hands over
    std::size_t tail_ = 0;   // the next slot the thread fills
    std::size_t inUse_ = 0;  // slots being filled, filled or taken
    bool readInProgress_ = false;
    std::uint64_t generation_ = 0;  // moves on at every Drop
    bool stop_ = false;
};

}  // namespace zelvorin
