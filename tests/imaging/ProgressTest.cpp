// Progress accounting, the restore question's drive list and the cylinder encoding of the
// patched partition entries.
#include <gtest/gtest.h>

#include "disk/LogicalDrives.h"
#include "operations/Operations.h"
#include "imaging/PartitionSectors.h"
#include "imaging/Progress.h"
#include "platform/Clock.h"
#include "shell/DriveModel.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/RecordingView.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
using platform::CellPicture;

namespace {

// ComputeBlocks reads GridCells and ClustersToDo and sets BlockClusters, BlockCount and BlockLeft.
// The cell size is rounded up, and so is the cell count: 1000 clusters over 400 cells gives
// ceil(2.5) = 3 clusters a cell and ceil(1000 / 3) = 334 cells. Type 7 raises the cell size to at
// least 8, so 100 clusters give ceil(100 / 8) = 13 cells. Zero clusters still give a cell size of
// 1.
TEST(Progress, BlocksPerCell) {
    struct Case {
        std::int64_t clusters;
        int cells;
        int type;
        std::int64_t block;
        std::int64_t count;
    } cases[] = {
        {1000, 400, 6, 3, 334},  // 2.5 per cell: rounded up
        {800, 400, 6, 2, 400},   // a multiple: exact
        {100, 400, 6, 1, 100},   // fewer clusters than cells
        {100, 400, 7, 8, 13},    // NTFS cells hold at least a bitmap byte
        {0, 400, 6, 1, 0},
    };
    // Both globals are set before each call because ComputeBlocks takes its inputs from them
    // rather than from arguments.
    for (const Case& c : cases) {
        GridCells = c.cells;
        ClustersToDo = c.clusters;
        ComputeBlocks(c.type);
        EXPECT_EQ(BlockClusters, c.block) << c.clusters;
        EXPECT_EQ(BlockCount, c.count) << c.clusters;
        EXPECT_EQ(BlockLeft, c.block);
    }
}

TEST(Progress, CellsBarAndRemainingFollowTheSteps) {
    RecordingView view;
    platform::SetView(&view);
    platform::FakeClock clock(36526.5, 0);
    platform::SetClockSource(&clock);
    // NoticeShown is set in advance so that StartImagingPass posts no take-control notice; the
    // next test covers that notice.
    Options.Flags = NoticeShown;
    Restoring = 0;
    ShowOperationLayout();  // 40 x 10 cells in the recording view
    ResetPassCounters(1000, true);
    ComputeBlocks(6);  // 3 clusters a cell, 334 cells
    StartImagingPass();
    ASSERT_EQ(view.Cells.size(), 334u);
    view.Cells.clear();
    // With 3 clusters a cell, steps 1 to 3 fill cell 0 and steps 4 to 6 fill cell 1, so only two
    // cells are painted here. Step 7 starts cell 2, which stays unpainted until the pass is
    // finished. A flag raised before a step marks the cell that is still filling at that step.
    for (int i = 0; i < 7; ++i) {
        if (i == 1) CellReadError = true;  // cell 0 holds a read error
        if (i == 4) CellRelocated = true;  // cell 1 a relocated cluster
        ProgressStep();
    }
    EXPECT_EQ(view.Cells, (std::vector<CellPicture>{CellPicture::Error, CellPicture::Verify}));
    // This reads 994 and not 993 because the remaining count moves per finished cell: two cells of
    // 3 clusters each, so 1000 - 6.
    EXPECT_EQ(view.Status[5], "994");
    FinishImagingPass();  // the seventh cluster's cell is partly filled
    EXPECT_EQ(view.Cells.back(), CellPicture::Backup);
    EXPECT_EQ(view.Status[5], "0");
    EXPECT_EQ(view.Status[6], "100%");
    EXPECT_EQ(view.BarPainted, 2);  // 7 x 304 / 1000, rounded

    // Elapsed time is formatted from the ticks.
    clock.AdvanceMilliseconds(3723000);
    // A start of 0 makes the elapsed time equal the clock's ticks: 3723000 ms is 3723 s, which is
    // 1 h 2 min 3 s.
    OperationStartTicks = 0;
    UpdateElapsedTime();
    EXPECT_EQ(view.Status[11], "01:02:03");
    // 32767 s is 9 × 3600 + 6 × 60 + 7 seconds, which gives 09:06:07.
    EXPECT_EQ(EstimateText(32767), "Estimated time equals 09:06:07");
    // The clock, the view and the options are global, so they are reset here for the tests that
    // follow.
    platform::SetClockSource(nullptr);
    platform::SetView(nullptr);
    Options = OptionsRecord{};
}

// With the options cleared, StartImagingPass posts one non-modal message of mode 4. A VerifyStep
// with no time passed leaves NoticeShown clear. After 40001 ms, just past forty seconds, a
// VerifyStep sets the flag and MessageMode goes back to 0.
TEST(Progress, TheTakeControlNoticeIsShownUntilAVerifyPassHadItFortySeconds) {
    RecordingView view;
    platform::SetView(&view);
    platform::FakeClock clock(36526.5, 1000);
    platform::SetClockSource(&clock);
    Options = OptionsRecord{};
    ShowOperationLayout();
    ResetPassCounters(10, true);
    ComputeBlocks(6);
    StartImagingPass();
    ASSERT_EQ(view.Messages.size(), 1u);
    EXPECT_EQ(view.Messages[0].Mode, 4);
    EXPECT_FALSE(view.Messages[0].Modal);
    VerifyStep();
    EXPECT_FALSE(Options.Flags & NoticeShown);
    clock.AdvanceMilliseconds(40001);
    VerifyStep();
    EXPECT_TRUE(Options.Flags & NoticeShown);
    EXPECT_EQ(MessageMode, 0);
    platform::SetClockSource(nullptr);
    platform::SetView(nullptr);
    Options = OptionsRecord{};
}

// The drive letter follows the DriveHistory index, starting with C: at 0. One drive takes "is";
// two are joined by "and"; three use a comma before the last "and". Gaps between indexes skip
// letters, so 0, 2 and 4 name C:, E: and G:.
TEST(RestoreQuestion, NamesTheSelectedDrives) {
    ResetDriveModel();
    LogicalDriveCount = 6;
    LogicalDrives.assign(6, LogicalDrive{});
    EnsureDriveHistory();
    struct Case {
        std::vector<int> selected;
        const char* text;
    } cases[] = {
        {{0}, " Logical drive C: is"},
        {{0, 1}, " Logical drives C: and D: are"},
        {{0, 1, 3}, " Logical drives C:, D: and F: are"},
        {{0, 2, 4}, " Logical drives C:, E: and G: are"},
    };
    for (const Case& c : cases) {
        // The flags are cleared for every case, so selections from an earlier case never carry
        // over.
        for (auto& h : DriveHistory) h.Flags = 0;
        for (int i : c.selected) DriveHistory[i].Flags = SelectedForBackup;
        EXPECT_EQ(RestoreDriveListText(), c.text);
    }
    ResetDriveModel();
}

// The two high bits of a 10-bit cylinder go into the top of the sector byte, and the low eight
// bits go into the cylinder byte. Cylinder 298 is 256 + 42, so sector 63 becomes 63 + 64 = 127 and
// the cylinder byte is 42. Any cylinder above 1023 gives 255 in both bytes.
TEST(TableEntries, CylindersAreEncodedAndLimitedTo1023) {
    struct Case {
        std::uint32_t sector;
        std::int64_t cylinder;
        std::uint8_t sectorByte;
        std::uint8_t cylinderByte;
    } cases[] = {
        {1, 0, 1, 0}, {63, 99, 63, 99}, {63, 298, 63 + 64, 298 - 256}, {1, 1023, 1 + 192, 255}, {63, 5000, 255, 255},
    };
    for (const Case& c : cases) {
        const ChsBytes b = EncodeCylinder(c.sector, c.cylinder);
        EXPECT_EQ(b.SectorByte, c.sectorByte) << c.cylinder;
        EXPECT_EQ(b.CylinderByte, c.cylinderByte) << c.cylinder;
    }
}

}  // namespace
