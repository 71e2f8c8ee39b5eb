// Start-up checks over the drive model: the capacity summary, the bad clusters of existing
// copies, and whether the BACKUP drives' partition-table sectors still describe the copies.
#pragma once
#include <string>

namespace zelvorin {

// Counts the used clusters of every supported logical drive and sets the summary line.
void ComputeCapacitySummary();
// The summary line for the given whole megabytes.
std::string CapacitySummaryText(long long capacityMB, long long usedMB);
// Counts the bad clusters recorded in every existing copy.
void CountBadClusters();
// Compares the BACKUP drives' table sectors with the layout and enables or disables Restore,
// Verify and the Select, Automatic and Integrity menus.
void CheckBackupTables();

// Whole megabytes of clusters x sectorsPerCluster x 512 bytes.
long long ClusterMegabytes(long long clusters, long long sectorsPerCluster);

}  // namespace zelvorin
