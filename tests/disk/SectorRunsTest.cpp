// Runs longer than one transfer: the pieces they are moved in, where the pieces end, and what a
// run that fails part way leaves on the drive written.
#include <gtest/gtest.h>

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
bool RecordWrite(const platform::WriteSpot& spot) {
    writes.push_back(spot);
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
        ASSERT_TRUE(
            platform::LoadMachine(WriteMachineFile(folder, {source, target}, {"", "BadWriteSectors=9000"}), error))
            << error;
        from = OpenDrive(PhysicalDriveName(0), DriveAccess::Read);
        to = OpenDrive(PhysicalDriveName(1), DriveAccess::ReadWrite);
        ASSERT_NE(from, InvalidDrive);
        ASSERT_NE(to, InvalidDrive);
        // Every write is seen, and let through: this tests the transfers, not who may write (the
        // opens put the fence in front of the device; the test takes its place until the end).
        writes.clear();
        platform::SetWriteGate(&RecordWrite);
    }
    void TearDown() override {
        CloseDrive(from);
        CloseDrive(to);
        InstallWriteFence();
    }

    // Moves one run; true when it completed.
    bool Move(const SectorRun& run) {
        bool ok = false;
        MoveSectorRuns(from, to, {&run, 1}, buffer, [&](std::size_t, bool done) { ok = done; });
        return ok;
    }

    TestFolder folder;
    std::string source, target;
    DriveHandle from = InvalidDrive, to = InvalidDrive;
    std::vector<std::uint8_t> buffer;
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
    EXPECT_LE(buffer.size(), std::size_t(TransferPieceSectors) * 512);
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
    std::vector<std::uint8_t> readBuffer;
    bool ok = true;
    const SectorRun beyond{11000, 0, 2000};  // runs past the end of the source
    ReadSectorRuns(from, {&beyond, 1}, readBuffer, [&](std::size_t, bool done) { ok = done; });
    EXPECT_FALSE(ok);
    writes.clear();
    EXPECT_FALSE(Move({11000, 100, 2000}));
    EXPECT_TRUE(writes.empty());
}

}  // namespace
