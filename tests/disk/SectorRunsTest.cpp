// Runs longer than one transfer: the pieces they are moved in, where the pieces end, and what a
// run that fails part way leaves on the drive written.
#include <gtest/gtest.h>

#include <thread>

#include "disk/SectorRuns.h"
#include "disk/WriteFence.h"
#include "platform/DeviceIo.h"
#include "platform/MachineFile.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;

namespace {

std::vector<platform::WriteSpot> writes;
std::vector<std::thread::id> writers;
bool RecordWrite(const platform::WriteSpot& spot) {
    writes.push_back(spot);
    writers.push_back(std::this_thread::get_id());
    return true;
}

Sector PatternSector(std::uint64_t sector) {
    Sector s(512);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(sector * 31 + i);
    return s;
}

class SectorRunsOnImages : public ::testing::Test {
protected:
    void SetUp() override {
        source = folder.File("source.img");
        target = folder.File("target.img");
        CreateImage(source, 12000);
        CreateImage(target, 12000);
        for (std::uint64_t s = 0; s < 12000; ++s) WriteImageSector(source, s, PatternSector(s));
        std::string error;
        ASSERT_TRUE(platform::LoadMachine(
            WriteMachineFile(folder, {source, target}, {"BadReadSectors=5500", "BadWriteSectors=9000"}), error))
            << error;
        from = OpenDrive(PhysicalDriveName(0), DriveAccess::Read);
        to = OpenDrive(PhysicalDriveName(1), DriveAccess::ReadWrite);
        ASSERT_NE(from, InvalidDrive);
        ASSERT_NE(to, InvalidDrive);
        // Every write is seen, and let through: this tests the transfers, not who may write (the
        // opens put the fence in front of the device; the test takes its place until the end).
        writes.clear();
        writers.clear();
        platform::SetWriteGate(&RecordWrite);
    }
    void TearDown() override {
        DropRunsAhead();
        CloseDrive(from);
        CloseDrive(to);
        InstallWriteFence();
    }

    // Moves one run; true when it completed.
    bool Move(const SectorRun& run) {
        bool ok = false;
        MoveSectorRuns(from, to, {&run, 1}, [&](std::size_t, bool done) { ok = done; });
        return ok;
    }

    // Sectors of the target that still hold `fill` (what no write reached), out of [first, end).
    std::vector<std::uint64_t> Untouched(std::uint64_t first, std::uint64_t end, std::uint8_t fill) {
        std::vector<std::uint64_t> left;
        for (std::uint64_t s = first; s < end; ++s)
            if (ReadImageSector(target, s) == Sector(512, fill)) left.push_back(s);
        return left;
    }
    // Whether the target holds the source's sectors of `run` at its To place.
    ::testing::AssertionResult Holds(const SectorRun& run) {
        for (std::uint64_t k = 0; k < run.Sectors; ++k)
            if (ReadImageSector(target, run.To + k) != PatternSector(run.From + k))
                return ::testing::AssertionFailure() << "sector " << run.To + k;
        return ::testing::AssertionSuccess();
    }

    TestFolder folder;
    std::string source, target;
    DriveHandle from = InvalidDrive, to = InvalidDrive;
};

TEST_F(SectorRunsOnImages, ALongRunMovesInPiecesThatEndOnHostPages) {
    // Sector 63 starts a partition of a DOS disk: no cluster boundary of it falls on a page.
    const SectorRun run{63, 63, 5000};
    ASSERT_TRUE(Move(run));
    ASSERT_GE(writes.size(), 3u);
    std::uint64_t next = run.To;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(writes[i].FirstSector, next);
        EXPECT_LE(writes[i].SectorCount, TransferPieceSectors);
        next += writes[i].SectorCount;
        if (i + 1 < writes.size()) {
            EXPECT_EQ(next % platform::HostPageSectors(), 0u);
        }
    }
    EXPECT_EQ(next, run.To + run.Sectors);
    for (std::uint64_t s : {62ull, 63ull, 2047ull, 2048ull, 5062ull, 5063ull}) {
        EXPECT_EQ(ReadImageSector(target, s), s >= 63 && s < 5063 ? PatternSector(s) : Sector(512, 0)) << s;
    }
}

TEST_F(SectorRunsOnImages, ARunFailsWholeWhenALaterPieceFailsAndWritesNothingFromThere) {
    // 9000 refuses writes: the run's first piece is written, the piece holding 9000 is not,
    // and nothing after it is tried.
    const SectorRun run{6001, 6001, 5000};
    EXPECT_FALSE(Move(run));
    ASSERT_GE(writes.size(), 2u);
    const platform::WriteSpot& first = writes.front();
    const platform::WriteSpot& failed = writes.back();
    EXPECT_EQ(first.FirstSector, 6001u);
    EXPECT_LE(failed.FirstSector, 9000u);
    EXPECT_GT(failed.FirstSector + failed.SectorCount, 9000u);
    EXPECT_EQ(ReadImageSector(target, first.FirstSector), PatternSector(first.FirstSector));
    for (std::uint64_t s :
         {failed.FirstSector, std::uint64_t(9000), failed.FirstSector + failed.SectorCount, std::uint64_t(11000)})
        EXPECT_EQ(ReadImageSector(target, s), Sector(512, 0)) << s;

    // A read that fails stops the run before its piece is written.
    bool ok = true;
    const SectorRun beyond{11000, 0, 2000};  // runs past the end of the source
    ReadSectorRuns(from, {&beyond, 1}, [&](std::size_t, bool done) { ok = done; });
    EXPECT_FALSE(ok);
    writes.clear();
    EXPECT_FALSE(Move({11000, 100, 2000}));
    EXPECT_TRUE(writes.empty());
}

TEST_F(SectorRunsOnImages, RunsNamedAheadAreReadAheadAndWrittenOnlyOnTheCallersThread) {
    const std::vector<SectorRun> runs = {{100, 203, 1000}, {1500, 1700, 3000}, {7000, 7001, 500}};
    for (const SectorRun& run : runs) MoveRunAhead(from, to, run);
    for (const SectorRun& run : runs) {
        EXPECT_TRUE(MoveSectorRun(from, to, run));
        EXPECT_TRUE(Holds(run)) << run.From;
    }
    ASSERT_FALSE(writers.empty());
    for (const std::thread::id& id : writers) EXPECT_EQ(id, std::this_thread::get_id());

    // Runs read only, named ahead, one of them over the source's unreadable sector 5500.
    const std::vector<SectorRun> reads = {{100, 0, 3000}, {5000, 0, 1000}, {8000, 0, 3000}};
    for (const SectorRun& run : reads) ReadRunAhead(from, run.From, run.Sectors);
    std::vector<bool> done;
    ReadSectorRuns(from, reads, [&](std::size_t, bool ok) { done.push_back(ok); });
    EXPECT_EQ(done, (std::vector<bool>{true, false, true}));
}

TEST_F(SectorRunsOnImages, AFailedRunNamedAheadWritesNothingPastItsFailureAndTheRunsAfterItGoOn) {
    for (std::uint64_t s = 3000; s < 6000; ++s) WriteImageSector(target, s, Sector(512, 0xEE));
    for (std::uint64_t s = 8000; s < 10900; ++s) WriteImageSector(target, s, Sector(512, 0xEE));
    // 3000+3000 holds the unreadable 5500 in its second piece; the first piece of 8000+2900
    // writes over the refused 9000 while its second piece is read. Each is followed by a run
    // that was being read while it failed.
    const std::vector<SectorRun> runs = {
        {3000, 3000, 3000}, {6000, 6000, 1000}, {8000, 8000, 2900}, {11000, 11000, 400}};
    for (const SectorRun& run : runs) MoveRunAhead(from, to, run);
    std::vector<bool> done;
    MoveSectorRuns(from, to, runs, [&](std::size_t, bool ok) { done.push_back(ok); });
    EXPECT_EQ(done, (std::vector<bool>{false, true, false, true}));

    // The first run: its first piece was written, the failed piece and everything after it kept
    // what the drive held: no byte of a failed read reached the disk.
    const std::vector<std::uint64_t> kept = Untouched(3000, 6000, 0xEE);
    ASSERT_FALSE(kept.empty());
    EXPECT_GT(kept.front(), 3000u);
    EXPECT_LE(kept.front(), 5500u);
    EXPECT_EQ(kept.back(), 5999u);
    EXPECT_EQ(kept.size(), 6000 - kept.front());
    EXPECT_TRUE(Holds({3000, 3000, static_cast<std::uint32_t>(kept.front() - 3000)}));
    EXPECT_TRUE(Holds(runs[1]));
    EXPECT_TRUE(Holds(runs[3]));
    // The third run stopped at the piece holding 9000: nothing from there on was written, the
    // piece read behind it included.
    const std::vector<std::uint64_t> unwritten = Untouched(8000, 10900, 0xEE);
    ASSERT_FALSE(unwritten.empty());
    EXPECT_LE(unwritten.front(), 9000u);
    EXPECT_EQ(unwritten.size(), 10900 - unwritten.front());
}

TEST_F(SectorRunsOnImages, ARunTakenOutOfTurnDropsTheRunsNamedAheadWithoutLosingThem) {
    const SectorRun named{200, 200, 2500}, other{6000, 6100, 800};
    MoveRunAhead(from, to, named);
    EXPECT_TRUE(MoveSectorRun(from, to, other));
    EXPECT_TRUE(MoveSectorRun(from, to, named));
    EXPECT_TRUE(Holds(other));
    EXPECT_TRUE(Holds(named));

    // Runs named and never taken are dropped before the drives close; the reader then starts
    // again on the next run.
    MoveRunAhead(from, to, {7000, 7000, 3000});
    DropRunsAhead();
    ReleaseRunReader();
    EXPECT_TRUE(MoveSectorRun(from, to, {7000, 7000, 300}));
    EXPECT_TRUE(Holds({7000, 7000, 300}));
}

}  // namespace
