// Start-up counts over the drive model, each through its file system's procedures.
#pragma once

namespace zelvorin {

// Counts the used clusters of every supported logical drive and sets the summary line.
void ComputeCapacitySummary();
// Counts the bad clusters recorded in every existing copy.
void CountBadClusters();

}  // namespace zelvorin
