// Builds the drive model in the order start-up uses: physical drives, partitions, drive
// letters, settings, pairing, layout, backup status, drive lists, summary, bad clusters, the
// BACKUP tables check and the default selection. Zelvan and zelvan-cli both start here.
#pragma once

namespace zelvorin {

enum class DriveModelResult {
    NoDrives,  // no physical drive, or no logical drive on the DOS drives
    Built,
};

// Empties every table and puts the controls into their start state.
void ResetDriveModel();
DriveModelResult BuildDriveModel();

}  // namespace zelvorin
