/*
 * Runs the read-ahead reader: Queue appends runs and starts the thread on first use, ReadLoop
 * fills the slot ring at tail_ from runs_[reading_] while holding no lock during the device read,
 * Take hands over the slot at head_, and Give frees it. A caller takes and gives back one piece at
 * a time, in queue order. Drop and Stop reset the shared state under the same mutex, and a
 * generation counter makes a read that was already under way discard its result.
 */
#include "disk/RunReader.h"

#include <cstdint>

namespace zelvorin {

namespace {

constexpr std::size_t PageBytes = 4096;

// Two runs match only when device, base sector, start and every piece size agree.
bool SameRun(const RunPieces& a, const RunPieces& b) {
    return a.Source.Fd == b.Source.Fd && a.Source.BaseSector == b.Source.BaseSector && a.From == b.From &&
           a.Pieces == b.Pieces;
}

}  // namespace

void RunReader::Queue(RunPieces run) {
    if (run.Pieces.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
        // Each piece starts on a page of memory, as the host's own transfers do.
        for (Slot& slot : slots_) {
            slot.Memory.assign(pieceBytes_ + PageBytes, 0);
            const auto address = reinterpret_cast<std::uintptr_t>(slot.Memory.data());
            // The extra page in Memory leaves room to shift. An address 16 bytes past a page
            // boundary gives (4096-16)%4096 = 4080, and an already aligned address gives
            // (4096-0)%4096 = 0.
            slot.Position = (PageBytes - address % PageBytes) % PageBytes;
        }
        stop_ = false;
        // Stop joins the thread and frees the slot memory, so the next Queue allocates it again
        // here.
        thread_ = std::thread([this] { ReadLoop(); });
    }
    runs_.push_back({std::move(run)});
    changed_.notify_all();
}

bool RunReader::NextIs(const RunPieces& run) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A run with a piece already taken has been partly handed over, so it no longer counts as the
    // next run.
    return !runs_.empty() && !runs_.front().AnyTaken && SameRun(runs_.front().Run, run);
}

RunReader::Piece RunReader::Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The head slot stays the same until Give, so a second Take without a Give returns the same
    // piece again.
    changed_.wait(lock, [&] { return slots_[head_].Filled; });
    const Slot& slot = slots_[head_];
    // Slots fill in run order, so the head slot always belongs to the front run.
    runs_.front().AnyTaken = true;
    Piece piece;
    piece.Ok = slot.Ok;
    piece.LastOfRun = slot.LastOfRun;
    if (slot.Ok) {
        piece.Buffer = &slot.Memory;
        piece.Position = slot.Position;
        piece.Sectors = slot.Sectors;
    }
    return piece;
}

void RunReader::Give() {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[head_];
    // With no filled head slot, as after a Drop, nothing is released.
    if (!slot.Filled) return;
    slot.Filled = false;
    head_ = (head_ + 1) % Slots;
    --inUse_;
    if (slot.LastOfRun) {
        // Popping the front shifts every index down by one, so reading_ must drop with it. The
        // front run's last piece has been read, so reading_ is at least 1 here.
        runs_.pop_front();
        --reading_;
    }
    changed_.notify_all();
}

void RunReader::Drop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++generation_;
    runs_.clear();
    reading_ = 0;
    // The thread may still be filling a slot, so the slots are cleared only after its read ends;
    // the changed generation makes it throw that read away.
    changed_.wait(lock, [&] { return !readInProgress_; });
    for (Slot& slot : slots_) slot.Filled = false;
    head_ = tail_ = inUse_ = 0;
    changed_.notify_all();
}

void RunReader::Stop() {
    Drop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) return;
        stop_ = true;
        changed_.notify_all();
    }
    thread_.join();
    for (Slot& slot : slots_) {
        slot.Memory.clear();
        slot.Memory.shrink_to_fit();
    }
}

void RunReader::ReadLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // inUse_ is capped at Slots, so tail_ never overtakes head_.
        changed_.wait(lock, [&] { return stop_ || (reading_ < runs_.size() && inUse_ < Slots); });
        if (stop_) return;
        QueuedRun& run = runs_[reading_];
        const std::uint32_t sectors = run.Run.Pieces[run.NextPiece];
        const std::uint64_t sector = run.Run.From + run.NextAt;
        const platform::DeviceReader source = run.Run.Source;
        Slot& slot = slots_[tail_];
        // All of these are copied before the unlock because a Drop may clear runs_ while the read
        // runs. The slot memory stays valid because only Stop frees it, and only after the join.
        const std::uint64_t generation = generation_;
        ++inUse_;
        readInProgress_ = true;
        lock.unlock();
        // A piece larger than the slot fails without any read: with pieceBytes_ 65536, 129 sectors
        // fail.
        const bool ok = std::size_t(sectors) * 512 <= pieceBytes_ &&
                        platform::ReadDeviceAt(source, sector, slot.Memory.data() + slot.Position, sectors);
        lock.lock();
        readInProgress_ = false;
        if (generation != generation_) {
            // Dropped while the read went on: the queue and the slots were cleared behind it.
            changed_.notify_all();
            continue;
        }
        QueuedRun& same = runs_[reading_];
        same.NextAt += sectors;
        ++same.NextPiece;
        slot.Sectors = sectors;
        slot.Ok = ok;
        // A failed piece ends its run, so reading_ moves past it and the run's remaining pieces
        // are never read.
        slot.LastOfRun = !ok || same.NextPiece == same.Run.Pieces.size();
        slot.Filled = true;
        if (slot.LastOfRun) ++reading_;
        tail_ = (tail_ + 1) % Slots;
        changed_.notify_all();
    }
}

}  // namespace zelvorin
