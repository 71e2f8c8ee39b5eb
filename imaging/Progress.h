// Progress of an imaging pass: the image grid (one cell per block of clusters, painted with
// what happened to them), the clusters remaining, the percentage and bar, the estimated and
// elapsed time, the date and time boxes, and the one-time notice that backups take control.
#pragma once
#include <cstdint>
#include <string>

namespace zelvorin {

extern std::int64_t ClustersToDo;
extern std::int64_t ProgressTotal;
extern std::int64_t ClustersDone;
extern std::int64_t ClustersLeft;
extern std::int64_t StepClusters;
extern std::int64_t BlockClusters;
extern std::int64_t BlockLeft;
extern std::int64_t BlockCount;
extern int GridColumns;
extern int GridRows;
extern int GridCells;
extern int CellRow;
extern int CellColumn;
extern bool CellRelocated;
extern bool CellReadError;
extern int BarDrawn;
extern std::uint32_t OperationStartTicks;
extern int ShownDay;
extern int ShownMinute;
extern std::uint32_t NoticeDeadline;

constexpr int BarWidth = 304;
extern const char* const TakeControlNotice;

// "hh:mm:ss" of a count of seconds, each part at least two digits.
std::string FormatDuration(std::int64_t seconds);
// "Each Block equals 8 clusters", with the singular for one ("Each Block equals 1 cluster").
std::string BlockSizeText(std::int64_t perBlock, const std::string& unit);
// "Estimated time equals " + FormatDuration(seconds).
std::string EstimateText(std::int64_t seconds);

// Switches the main window to the operation layout and takes the grid size it made.
void ShowOperationLayout();
// Takes the shown day and minute from the clock.
void TakeShownDateTime();

// Starts a pass over `clusters` clusters: counters, marks, "0%", cleared bar.
void ResetPassCounters(std::int64_t clusters, bool copyPass);
void ComputeBlocks(int type);
void StartImagingPass();
void ProgressStep();
void FinishImagingPass();
void VerifyStep();
void FinishVerifyPass();
void UpdateBar();
void UpdateElapsedTime();

}  // namespace zelvorin
