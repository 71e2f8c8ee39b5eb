/*
 * Empties and refills the shared drive tables that the disk, state and imaging code keep.
 * ResetDriveModel clears them and the controls, and BuildDriveModel runs the steps in a fixed
 * order, each reading what the ones before it filled.
 */
#include "shell/DriveModel.h"

#include "disk/BackupLayout.h"
#include "disk/BackupTables.h"
#include "disk/DrivePairing.h"
#include "disk/LogicalDrives.h"
#include "disk/PartitionDiscovery.h"
#include "disk/PhysicalDrives.h"
#include "disk/SectorAccess.h"
#include "imaging/ClusterCounts.h"
#include "platform/Controls.h"
#include "state/DefaultSelection.h"
#include "state/Settings.h"

namespace zelvorin {

void ResetDriveModel() {
    PhysicalDrives.clear();
    PhysicalDriveCount = 0;
    FoundDrives.clear();
    LogicalDrives.clear();
    LogicalDriveCount = 0;
    CurDrive = 0;
    DosDriveList.clear();
    BackupDriveList.clear();
    Options = OptionsRecord{};
    DriveHistory.clear();
    platform::ResetControls();
}

DriveModelResult BuildDriveModel() {
    DiscoverPhysicalDrives();
    // Either empty count ends the build before LoadSettings, so after NoDrives the settings have
    // not been read by this call.
    if (PhysicalDriveCount == 0) return DriveModelResult::NoDrives;
    DiscoverPartitions();
    if (LogicalDriveCount == 0) return DriveModelResult::NoDrives;
    MatchDriveLetters();
    LoadSettings();
    PairByAlias(DriveAliases());
    PairLogicalDrives();
    LayoutBackupDrives();
    ReadBackupStatus();
    BuildDriveLists(DriveAliases());
    ComputeCapacitySummary();
    CountBadClusters();
    // NoticeShown comes from the settings loaded above, so this check must follow LoadSettings.
    CheckBackupTables((Options.Flags & NoticeShown) != 0);
    ApplyDefaultSelection();
    // The scratch buffers of discovery are not needed any more.
    SectorBuffer.clear();
    SectorBuffer.shrink_to_fit();
    TargetBuffer.clear();
    TargetBuffer.shrink_to_fit();
    // With a single logical drive the log index points at that drive, whatever the settings held.
    if (LogicalDriveCount == 1) Options.LogIndex = 0;
    return DriveModelResult::Built;
}

}  // namespace zelvorin
