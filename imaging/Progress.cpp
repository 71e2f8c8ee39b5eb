/*
 * Progress of an imaging pass, kept in globals shared with the engines. ShowOperationLayout sizes
 * the grid, ResetPassCounters sets ClustersToDo, ComputeBlocks divides those clusters over the
 * cells, and StartImagingPass paints the blank cells. After that, each step calls ProgressStep
 * (copy) or VerifyStep (verify), and the pass ends with FinishImagingPass or FinishVerifyPass. A
 * cell is painted only when its block of BlockClusters clusters is used up, with a picture chosen
 * from the CellRelocated and CellReadError marks that callers set between steps. The bar,
 * percentage, remaining count and elapsed time are refreshed at the same moments.
 */
#include "imaging/Progress.h"

#include <cmath>

#include "imaging/FileSystems.h"
#include "platform/Clock.h"
#include "platform/DateSerial.h"
#include "platform/FormatText.h"
#include "platform/View.h"
#include "state/Messages.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

std::int64_t ClustersToDo = 0;
std::int64_t ProgressTotal = 0;
std::int64_t ClustersDone = 0;
std::int64_t ClustersLeft = 0;
// Clusters one ProgressStep counts; ResetPassCounters puts it back to 1.
std::int64_t StepClusters = 1;
std::int64_t BlockClusters = 1;
// Clusters still to be counted before the current cell is finished and painted.
std::int64_t BlockLeft = 1;
std::int64_t BlockCount = 0;
int GridColumns = 0;
int GridRows = 0;
int GridCells = 0;
int CellRow = 0;
int CellColumn = 0;
bool CellRelocated = false;
bool CellReadError = false;
int BarDrawn = 0;
std::uint32_t OperationStartTicks = 0;
// -1 until a value read from the clock is stored by TakeShownDateTime or UpdateElapsedTime.
int ShownDay = -1;
int ShownMinute = -1;
// Tick count after which VerifyStep closes the take-control notice; set 40000 ms after the notice
// opens.
std::uint32_t NoticeDeadline = 0;

const char* const TakeControlNotice =
    "During all backup operations, Zelvorin takes control of your computer and does not allow the "
    "use of other applications.";

namespace {

platform::View& View() { return platform::CurrentView(); }

// Pads values below 10 only, so larger counts keep every digit: 123 hours stays "123".
std::string TwoDigits(std::int64_t v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

void PaintCurrentCell(platform::CellPicture picture) {
    View().PaintCell(CellColumn, CellRow, picture);
    View().Repaint();
}

// Wraps to column 0 of the next row in row-major order; the row number is not bounded here.
void AdvanceCell() {
    if (++CellColumn >= GridColumns) {
        CellColumn = 0;
        ++CellRow;
    }
}

// The picture of a finished cell of a copy pass.
platform::CellPicture CopyCellPicture(bool clearMarks) {
    if (CellReadError && !CellRelocated) {
        if (clearMarks) CellReadError = false;
        return platform::CellPicture::Error;
    }
    if (CellRelocated && !CellReadError) {
        if (clearMarks) CellRelocated = false;
        return platform::CellPicture::Verify;
    }
    return Restoring ? platform::CellPicture::Restore : platform::CellPicture::Backup;
}

void ShowRemaining() {
    View().SetStatusText(5, std::to_string(ClustersLeft));
    View().Repaint();
}

}  // namespace

// Negative counts show as zero; for example, 3725 s gives hours 1, minutes (3725 - 3600) / 60 = 2
// and seconds 5, which is "01:02:05".
std::string FormatDuration(std::int64_t s) {
    if (s < 0) s = 0;
    const std::int64_t hours = s / 3600;
    const std::int64_t minutes = (s - hours * 3600) / 60;
    return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(s % 60);
}

std::string BlockSizeText(std::int64_t perBlock, const std::string& unit) {
    return "Each Block equals " + std::to_string(perBlock) + " " + unit + (perBlock == 1 ? "" : "s");
}

std::string EstimateText(std::int64_t seconds) { return "Estimated time equals " + FormatDuration(seconds); }

// Each dimension is clamped to at least 1, so GridCells is never 0 for the block division.
void ShowOperationLayout() {
    const platform::GridSize grid = View().ShowLayout(platform::Layout::Operation);
    GridColumns = grid.Columns > 0 ? grid.Columns : 1;
    GridRows = grid.Rows > 0 ? grid.Rows : 1;
    GridCells = GridColumns * GridRows;
    View().ClearGrid();
}

void TakeShownDateTime() {
    const platform::DateTimeParts now = platform::SplitDateSerial(platform::Now());
    ShownDay = now.day;
    ShownMinute = now.minute;
}

// Only a copy pass sets ProgressTotal, so a later verify pass keeps measuring its bar against the
// copy's total.
void ResetPassCounters(std::int64_t clusters, bool copyPass) {
    ClustersToDo = clusters;
    ClustersLeft = clusters;
    ClustersDone = 0;
    BarDrawn = 0;
    CellRelocated = false;
    CellReadError = false;
    StepClusters = 1;
    if (copyPass) ProgressTotal = clusters;
    View().SetStatusText(6, "0%");
    View().ClearBar();
}

// Rounds the clusters per cell up, but never below the file system's smallest block (1 for an
// unknown type). Example: 1000 clusters over 300 cells gives 3, which the remainder of 100 raises
// to 4, and then BlockCount = 250. With a smallest block of 8, BlockClusters becomes 8 and
// BlockCount 125. Zero clusters end with BlockClusters 1 and BlockCount 0.
void ComputeBlocks(int type) {
    const std::int64_t cells = GridCells > 0 ? GridCells : 1;
    BlockClusters = ClustersToDo / cells;
    const FileSystemProcedures* fs = ProceduresFor(type);
    const std::int64_t smallest = fs != nullptr ? fs->SmallestBlockClusters : 1;
    if (BlockClusters < smallest)
        BlockClusters = smallest;
    else if (ClustersToDo % cells != 0)
        BlockClusters += 1;
    if (BlockClusters < 1) BlockClusters = 1;
    BlockCount = ClustersToDo / BlockClusters;
    if (BlockCount * BlockClusters < ClustersToDo) BlockCount += 1;
    BlockLeft = BlockClusters;
}

void StartImagingPass() {
    CellRow = 0;
    CellColumn = 0;
    View().ClearGrid();
    // Paints one blank cell per block up to the grid's size; a BlockCount of 0 paints the whole
    // grid.
    const std::int64_t cells = BlockCount == 0 ? GridCells : std::min<std::int64_t>(BlockCount, GridCells);
    for (std::int64_t i = 0; i < cells; ++i) {
        View().PaintCell(CellColumn, CellRow, platform::CellPicture::Blank);
        AdvanceCell();
    }
    CellRow = 0;
    CellColumn = 0;
    View().Repaint();
    // The notice appears only while the NoticeShown option flag is clear; VerifyStep sets that
    // flag once the deadline passes.
    if (!(Options.Flags & NoticeShown)) {
        ShowMessage(TakeControlNotice, MessageNotice, false);
        View().Repaint();
        NoticeDeadline = platform::GetTickCount() + 40000;
        MessageMode = 0;
    }
}

// Example with BlockClusters 4, BlockLeft 4 and StepClusters 1: the first three calls only lower
// BlockLeft to 1, and the fourth paints the cell and refills BlockLeft to 4 + 1 - 1 = 4. A step
// larger than BlockLeft carries its overshoot into the next block, but only one cell is painted
// per call. ClustersLeft drops by a whole block, not by the step.
void ProgressStep() {
    ClustersDone += StepClusters;
    if (StepClusters < BlockLeft) {
        BlockLeft -= StepClusters;
        return;
    }
    BlockLeft = BlockClusters + BlockLeft - StepClusters;
    PaintCurrentCell(CopyCellPicture(true));
    ClustersLeft -= BlockClusters;
    UpdateBar();
    ShowRemaining();
    UpdateElapsedTime();
    AdvanceCell();
}

void FinishImagingPass() {
    // A cell is painted only when part of the block was counted: BlockLeft is neither 0 nor full.
    // The marks are left set.
    if (BlockLeft != 0 && BlockLeft != BlockClusters) PaintCurrentCell(CopyCellPicture(false));
    View().SetStatusText(5, "0");
    UpdateElapsedTime();
    UpdateBar();
    View().SetStatusText(6, "100%");
    View().Repaint();
}

// Casting the tick difference to signed keeps the deadline test correct across a tick counter
// wrap.
void VerifyStep() {
    if (!(Options.Flags & NoticeShown) && static_cast<std::int32_t>(platform::GetTickCount() - NoticeDeadline) > 0) {
        Options.Flags |= NoticeShown;
        View().CloseMessage();
    }
    ClustersDone += 1;
    BlockLeft -= 1;
    if (BlockLeft > 0) return;
    BlockLeft = BlockClusters;
    // Unlike a copy cell, a relocation here paints Error, and CellReadError plays no part.
    platform::CellPicture picture = platform::CellPicture::Verify;
    if (CellRelocated) {
        picture = platform::CellPicture::Error;
        CellRelocated = false;
    }
    PaintCurrentCell(picture);
    ClustersLeft -= BlockClusters;
    UpdateBar();
    ShowRemaining();
    UpdateElapsedTime();
    AdvanceCell();
}

void FinishVerifyPass() {
    if (BlockLeft != 0 && BlockLeft != BlockClusters)
        PaintCurrentCell(CellRelocated ? platform::CellPicture::Error : platform::CellPicture::Verify);
    View().SetStatusText(5, "0");
    UpdateElapsedTime();
    UpdateBar();
    View().SetStatusText(6, "100%");
    View().Repaint();
}

// Example: ProgressTotal 1000 and ClustersDone 250 give round(250 × 304 / 1000) = 76 columns and
// "25%". The percentage text changes only when the bar's target column changes, and the column at
// BarDrawn is painted again because the loop includes it.
void UpdateBar() {
    if (ProgressTotal <= 0) return;
    const int target = static_cast<int>(
        std::min<std::int64_t>(std::llround(double(ClustersDone) * BarWidth / double(ProgressTotal)), BarWidth));
    if (target == BarDrawn) return;
    View().SetStatusText(6, std::to_string(ClustersDone * 100 / ProgressTotal) + "%");
    for (int x = BarDrawn; x <= target; ++x) View().PaintBar(x);
    BarDrawn = target;
}

void UpdateElapsedTime() {
    // Elapsed time truncates to whole seconds, unlike the rounding of SecondsSince, and the
    // unsigned difference survives a tick wrap.
    const std::int64_t s = static_cast<std::uint32_t>(platform::GetTickCount() - OperationStartTicks) / 1000;
    View().SetStatusText(11, FormatDuration(s));
    View().Repaint();
    const double now = platform::Now();
    const platform::DateTimeParts fields = platform::SplitDateSerial(now);
    std::string date, time;
    // The date is formatted only when the day changed and the time only when the minute changed;
    // an unchanged part is passed to SetDateTime as an empty string.
    if (fields.day != ShownDay) {
        date = platform::FormatDateTime(now, " dddd, mmmm dd, yyyy");
        ShownDay = fields.day;
    }
    if (fields.minute != ShownMinute) {
        time = platform::FormatDateTime(now, " h:mm am/pm");
        ShownMinute = fields.minute;
    }
    if (!date.empty() || !time.empty()) View().SetDateTime(date, time);
}

}  // namespace zelvorin
