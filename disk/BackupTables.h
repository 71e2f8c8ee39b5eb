// Start-up checks over the drive model: the capacity summary line, and whether the BACKUP
// drives' partition-table sectors still describe the copies.
#pragma once
#include <string>

namespace zelvorin {

// The summary line for the given whole megabytes.
std::string CapacitySummaryText(long long capacityMB, long long usedMB);
// Compares the BACKUP drives' table sectors with the layout and enables or disables Restore,
// Verify and the Select, Automatic and Integrity menus. Until the first-run notice was shown
// (noticeShown false) no copy counts as whole.
void CheckBackupTables(bool noticeShown);

// Whole megabytes of clusters x sectorsPerCluster x 512 bytes.
long long ClusterMegabytes(long long clusters, long long sectorsPerCluster);

}  // namespace zelvorin
