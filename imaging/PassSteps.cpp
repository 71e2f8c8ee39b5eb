/*
 * Shared steps of the copy and verify passes over the current logical drive,
 * LogicalDrives[CurDrive]. They write its status texts, reset the progress counters for a
 * read-back pass, record backup and verify history, and mark a scanned region verified. They also
 * guard destination writes and read system-area sectors through TargetHandle, logging each
 * failure. All of them read the globals CurDrive and Restoring, and the two writers of history
 * call EnsureDriveHistory before they index DriveHistory.
 */
#include "imaging/PassSteps.h"

#include <cmath>
#include <vector>

#include "disk/BootRecords.h"
#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "imaging/ImagingState.h"
#include "imaging/Progress.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/View.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

// Fills status boxes 1 and 12, with the wording chosen by Restoring; the caller's partition word
// is inserted after "a".
void ShowCopyStatus(const std::string& partitionText) {
    platform::View& view = platform::CurrentView();
    const std::string letter = std::string(1, DriveLetter(CurDrive)) + ":";
    const std::string backupDrive = std::to_string(LogicalDrives[CurDrive].BackupDrive);
    if (Restoring) {
        view.SetStatusText(1, "Restoring Logical drive " + letter + " from physical drive number " + backupDrive);
        view.SetStatusText(12, "Restoring a " + partitionText + " partition");
    } else {
        view.SetStatusText(1, "Backing up Logical drive " + letter + " on physical drive number " + backupDrive);
        view.SetStatusText(12, "Backing up a " + partitionText + " partition");
    }
}

std::string VerifyingText() {
    return "Verifying Logical drive " + std::string(1, DriveLetter(CurDrive)) + ":" + " on physical drive number " +
           std::to_string(LogicalDrives[CurDrive].BackupDrive);
}

// Does not compute blocks itself: ClustersLeft and BlockLeft are refilled from ClustersToDo and
// BlockClusters, so those must already hold the pass's values. ProgressTotal and CellReadError are
// left as they are, so the bar's percentage is measured against whatever total an earlier reset
// stored.
void StartReadBackPass(const std::string& partitionText) {
    platform::View& view = platform::CurrentView();
    CellRow = 0;
    CellColumn = 0;
    view.SetStatusText(1, VerifyingText());
    view.SetStatusText(5, std::to_string(ClustersToDo));
    view.SetStatusText(6, "0%");
    view.ClearBar();
    view.SetStatusText(12, partitionText);
    view.Repaint();
    ClustersLeft = ClustersToDo;
    BlockLeft = BlockClusters;
    ClustersDone = 0;
    BarDrawn = 0;
    CellRelocated = false;
}

// The unsigned subtraction survives a tick counter wrap, and lround rounds halves away from zero.
// Example: a start of 4294966296 (1000 ms before the wrap) and a current count of 500 give 1500
// ms, which returns 2.
std::int32_t SecondsSince(std::uint32_t startTicks) {
    return static_cast<std::int32_t>(std::lround((platform::GetTickCount() - startTicks) / 1000.0));
}

// Restores leave no history. A backup records its duration and the used clusters at that time, and
// sets both BackedUp and Verified.
void RecordBackupHistory(std::uint32_t startTicks) {
    if (Restoring) return;
    LogicalDrive& d = LogicalDrives[CurDrive];
    EnsureDriveHistory();
    DriveHistory[CurDrive].BackupTime = SecondsSince(startTicks);
    d.UsedClustersAtBackup = d.UsedClusters;
    DriveHistory[CurDrive].LastBackup = RunTimeStamp;
    d.Flags |= FlagBackedUp | FlagVerified;
}

void MarkRegionVerified(std::uint32_t startTicks) {
    const LogicalDrive& d = LogicalDrives[CurDrive];
    // A region starting at sector 0 is marked in sector 1 instead, so sector 0 itself never
    // receives the status byte.
    const std::uint64_t tableSector = d.BackupRegionStart == 0 ? 1 : d.BackupRegionStart;
    std::vector<std::uint8_t> table(512, 0);
    // The status is only set in a table sector that was read: a failed read must not write a
    // blank sector over the region's partition table.
    if (ReadSectorsAt(TargetHandle, tableSector, table, 1)) {
        // The verified bit is ORed in, so the other status bits already in that byte are kept.
        table[BackupStatusOffset] |= StatusVerified;
        // A failed write is logged against the copy's drive with cluster 0 and the table sector.
        if (!WriteSectorsAt(TargetHandle, tableSector, table, 1)) RecordWriteError(d.BackupDrive, 0, tableSector);
    }
    // The verify duration is stored even when the table sector could not be read.
    EnsureDriveHistory();
    DriveHistory[CurDrive].VerifyTime = SecondsSince(startTicks);
}

void RecordUnsoundPairing(const LogicalDrive& d) {
    AppendErrorEntry(CurDrive, d.BackupDrive, "Pairing error", 0, 0, "Not paired with a BACKUP drive");
}

// The drive checked is the DOS drive when restoring and the backup drive otherwise. On refusal one
// "Size error" entry records the cluster and the start sector; for example, what = "FAT" while
// backing up gives "FAT outside the region".
bool DestinationPlaceOwned(std::uint64_t sector, std::uint64_t count, const char* what, std::int64_t cluster) {
    const LogicalDrive& d = LogicalDrives[CurDrive];
    const int drive = Restoring ? d.DosDrive : d.BackupDrive;
    if (WriteAllowed(drive, sector, count)) return true;
    AppendErrorEntry(CurDrive, drive, "Size error", cluster, static_cast<std::int64_t>(sector),
                     std::string(what) + (Restoring ? " outside the partition" : " outside the region"));
    return false;
}

// When `bytes` is null, a local scratch buffer takes the data and is discarded. The size is
// computed in size_t, so count 4 gives 2048 zeroed bytes before the read. On failure, ErrorText is
// set to failureText and the sector is passed to RecordVerifyError.
bool ReadSystemArea(std::uint64_t sector, std::uint32_t count, const char* failureText,
                    std::vector<std::uint8_t>* bytes) {
    std::vector<std::uint8_t> scratch;
    std::vector<std::uint8_t>& buffer = bytes ? *bytes : scratch;
    buffer.assign(std::size_t(count) * 512, 0);
    if (ReadSectorsAt(TargetHandle, sector, buffer, count)) return true;
    ErrorText = failureText;
    RecordVerifyError(sector);
    return false;
}

}  // namespace zelvorin
