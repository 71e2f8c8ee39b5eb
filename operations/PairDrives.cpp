/*
 * Backs the pairing and alias dialogs: it turns DosDriveList and BackupDriveList into
 * tab-separated rows for the list boxes, edits pairings and aliases in those lists, and then
 * applies them. Edits touch only the two lists until ApplyDriveAssignments or ApplyAliases runs.
 * ApplyDriveAssignments asks before each risky change, wipes the pairing held in memory, writes
 * the accepted identity sectors, then rediscovers the drives and rebuilds the pairing from what
 * the disks now hold. ApplyAliases stores each alias with the disk's own serial in the drive
 * history and re-pairs through the aliases without writing to any disk.
 */
#include "operations/PairDrives.h"

#include <cstdio>

#include "disk/BackupLayout.h"
#include "disk/BackupTables.h"
#include "disk/DriveContents.h"
#include "disk/DrivePairing.h"
#include "disk/LogicalDrives.h"
#include "disk/PartitionDiscovery.h"
#include "disk/PhysicalDrives.h"
#include "imaging/ClusterCounts.h"
#include "operations/Operations.h"
#include "platform/Controls.h"
#include "platform/View.h"
#include "state/MainWindow.h"
#include "state/Messages.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

const char* const BackupSmallerText =
    "      The Backup drive is smaller than the DOS drive. This will only be a problem if the total capacity of "
    "the DOS drive exceeds the capacity of the backup drive.";
const char* const InitialiseBackupText =
    "Now you must initialize the BACKUP drive, Upon exiting this window click on the 'Backup' button to verify "
    "the integrity of the BACKUP drive and perform an exact copy of your system disk(s).";
const char* const UnassignedText = "Unassigned";
const char* const UnreadableText = "Unreadable";

// The numbers pair with the tabs in each row: ConfigRows puts two tabs between its three columns,
// as ConfigColumns has two numbers for three headings.
const ListColumns ConfigColumns{{"    DOS drive", "     Serial no.", "  Backup drive"}, {65, 117}};
const ListColumns ConfigSelectColumns{{" Backup drive", "  Dos Drive"}, {55}};
const ListColumns AliasColumns{{" Drive number", " Backup serial number", "        Alias"}, {67}};
const ListColumns AliasSelectColumns{{" Drive number", "    Dos serial number"}, {71}};

// Upper-case hex without leading zeros, so serial 0x1A2B gives "1A2B"; nine chars hold the widest
// value, FFFFFFFF, and its terminator.
std::string SerialText(std::uint32_t serial) {
    char text[9];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(serial));
    return text;
}

namespace {

// Drive number 0 means no pairing, so it shows UnassignedText, never "0".
std::string DriveOrUnassigned(std::uint16_t driveNumber) {
    return driveNumber ? std::to_string(driveNumber) : UnassignedText;
}

// The sign test comes first, so a row such as -1 is refused before the cast to size_t.
bool ValidRow(int row, std::size_t count) { return row >= 0 && static_cast<std::size_t>(row) < count; }

}  // namespace

// One row per DOS drive in list order, so row k stands for DosDriveList[k], the index
// AddBackupAssignment and AddAlias take.
std::vector<std::string> ConfigRows() {
    std::vector<std::string> rows;
    for (const DosDriveRow& d : DosDriveList)
        rows.push_back("    " + std::to_string(d.DriveNumber) + "\t" + SerialText(d.Serial) + "\t" +
                       DriveOrUnassigned(d.PairedDrive));
    return rows;
}

// An unreadable BACKUP drive shows UnreadableText whatever DOS drive it is paired with.
std::vector<std::string> ConfigSelectRows() {
    std::vector<std::string> rows;
    for (const BackupDriveRow& b : BackupDriveList)
        rows.push_back(" " + std::to_string(b.DriveNumber) + "\t" +
                       (b.Unreadable ? std::string(UnreadableText) : DriveOrUnassigned(b.DosDrive)));
    return rows;
}

// The middle column is the serial in the BACKUP disk's identity sector; the last is the DOS serial
// given as its alias, or Unassigned when the alias is 0.
std::vector<std::string> AliasRows() {
    std::vector<std::string> rows;
    for (const BackupDriveRow& b : BackupDriveList)
        rows.push_back(" " + std::to_string(b.DriveNumber) + "\t" + SerialText(b.PairedSerial) + "\t" +
                       (b.Alias ? SerialText(b.Alias) : UnassignedText));
    return rows;
}

std::vector<std::string> AliasSelectRows() {
    std::vector<std::string> rows;
    for (const DosDriveRow& d : DosDriveList)
        rows.push_back(" " + std::to_string(d.DriveNumber) + "\t" + SerialText(d.Serial));
    return rows;
}

// Checks run in order: a bad row gives the default result, neither assigned nor refused; a
// removable or unreadable BACKUP drive is refused with a text; a BACKUP drive already serving a
// DOS drive gives the default result again. A success links both rows in memory only, and nothing
// reaches a disk until ApplyDriveAssignments.
AssignResult AddBackupAssignment(int dosRow, int backupRow) {
    AssignResult result;
    if (!ValidRow(dosRow, DosDriveList.size()) || !ValidRow(backupRow, BackupDriveList.size())) return result;
    BackupDriveRow& backup = BackupDriveList[backupRow];
    if (backup.Removable) {
        result.Refused = RemovableRefusalText(backup.DriveNumber);
        return result;
    }
    if (backup.Unreadable) {
        result.Refused = UnreadableRefusalText(backup.DriveNumber);
        return result;
    }
    // A BACKUP drive that serves a DOS drive must be removed before it can move to another.
    if (backup.DosDrive != 0) return result;
    DosDriveRow& dos = DosDriveList[dosRow];
    dos.PairedDrive = backup.DriveNumber;
    backup.DosDrive = dos.DriveNumber;
    result.Assigned = true;
    // A smaller BACKUP drive is still assigned; the flag only reports the size difference.
    result.BackupSmaller = backup.Size < dos.Size;
    return result;
}

// False for a bad row or a BACKUP drive with no DOS drive. Every DOS row pointing at this drive is
// unlinked, not only the first.
bool RemoveBackupAssignment(int backupRow) {
    if (!ValidRow(backupRow, BackupDriveList.size())) return false;
    BackupDriveRow& backup = BackupDriveList[backupRow];
    if (backup.DosDrive == 0) return false;
    for (DosDriveRow& dos : DosDriveList)
        if (dos.PairedDrive == backup.DriveNumber) dos.PairedDrive = 0;
    backup.DosDrive = 0;
    return true;
}

namespace {

// The question asked before a changed drive is written; empty when it may be written unasked.
std::string QuestionBeforeWriting(const PairingChange& c) {
    const std::string drive = "Backup drive " + std::to_string(c.BackupDrive);
    // Three cases, tested in order: a drive holding copies of a known DOS drive, one holding
    // copies with no known owner that gets a new one, and a drive with foreign contents and no
    // identity serial that would be erased. For example, drive 3 holding copies of DOS drive 1 and
    // now unassigned asks "Backup drive 3 holds copies of DOS drive 1. Unassigned, those copies
    // can no longer be restored from this pairing. Change it all the same?".
    if (c.Contents.HoldsCopies && c.OldDos != 0)
        return drive + " holds copies of DOS drive " + std::to_string(c.OldDos) +
               (c.NewDos ? ". Assigned to DOS drive " + std::to_string(c.NewDos) : ". Unassigned") +
               ", those copies can no longer be restored from this pairing. Change it all the same?";
    if (c.Contents.HoldsCopies && c.NewDos != 0)
        return drive + " holds copies of another DOS drive. Assigned to DOS drive " + std::to_string(c.NewDos) +
               ", those copies can no longer be restored from this pairing. Change it all the same?";
    if (c.NewDos != 0 && !c.Contents.OnlyOurs() && c.Contents.IdentitySerial == 0)
        return ErasureText(c.BackupDrive, c.Contents) + ". Make it the BACKUP drive of DOS drive " +
               std::to_string(c.NewDos) + "?";
    return {};
}

}  // namespace

// True only when every change was accepted and every identity sector was written.
bool ApplyDriveAssignments() {
    // What changes, asked before anything is touched; a "No" keeps that drive as it is.
    bool allApplied = true;
    std::vector<PairingChange> changes;
    for (const PairingChange& c : PairingChanges()) {
        const std::string question = QuestionBeforeWriting(c);
        if (!question.empty()) {
            ShowMessage(question, MessageYesNo, true);
            // An answer of 0 accepts; any other answer drops that change, so its disk keeps its
            // old identity sector and the re-read below restores its old pairing.
            if (MessageAnswer != 0) {
                allApplied = false;
                continue;
            }
        }
        changes.push_back(c);
    }
    // Only the boot-valid flag survives, so every other drive flag and every pairing held in
    // memory comes from the rebuild below.
    for (LogicalDrive& d : LogicalDrives) {
        d.BackupDrive = 0;
        d.Flags &= FlagBootValid;
    }
    for (PhysicalDrive& p : PhysicalDrives) {
        p.PairedDrive = 0;
        p.PairedSerial = 0;
    }
    // Drive numbers are 1-based; a row numbering a drive past the physical list is skipped.
    for (const DosDriveRow& dos : DosDriveList)
        if (dos.DriveNumber >= 1 && dos.DriveNumber <= PhysicalDrives.size())
            PhysicalDrives[dos.DriveNumber - 1].PairedDrive = dos.PairedDrive;

    platform::View& view = platform::CurrentView();
    view.Repaint();
    view.SetWaitPointer(true);
    // Only the accepted changes are written; each failure comes back as a text, shown once the
    // wait pointer is cleared.
    const std::vector<std::string> failures = WriteIdentitySectors(changes);
    // The pairing is read back from the disks: a drive left as it was keeps its old pairing,
    // and a pair through an alias (its identity sector carries the old serial) stays.
    DiscoverPhysicalDrives();
    PairByAlias(DriveAliases());
    BuildDriveLists(DriveAliases());
    PairLogicalDrives();
    LayoutBackupDrives();
    ReadBackupStatus();
    CountBadClusters();
    CheckBackupTables((Options.Flags & NoticeShown) != 0);
    DrawPartitionBar();
    view.SetWaitPointer(false);
    for (const std::string& failure : failures) ShowMessage(failure, MessagePlain, false);
    if (!failures.empty()) allApplied = false;
    if (platform::ControlEnabled(platform::Command1)) ShowMessage(InitialiseBackupText, MessagePlain, false);
    return allApplied;
}

// Returns the refusal text, or an empty string once the alias is set in the list; the settings
// change only in ApplyAliases.
std::string AddAlias(int backupRow, int dosRow) {
    if (!ValidRow(dosRow, DosDriveList.size()) || !ValidRow(backupRow, BackupDriveList.size()))
        return "No drive selected";
    BackupDriveRow& backup = BackupDriveList[backupRow];
    if (backup.Removable) return RemovableRefusalText(backup.DriveNumber);
    // ApplyAliases stores the alias together with this serial, so a disk without one cannot take
    // an alias.
    if (backup.PairedSerial == 0)
        return "Drive " + std::to_string(backup.DriveNumber) +
               " carries no serial in its identity sector: an alias could not tell it from another disk";
    // A second alias on the same row replaces the first.
    backup.Alias = DosDriveList[dosRow].Serial;
    return {};
}

// An out-of-range row is ignored.
void ClearAlias(int backupRow) {
    if (ValidRow(backupRow, BackupDriveList.size())) BackupDriveList[backupRow].Alias = 0;
}

void ApplyAliases() {
    EnsureDriveHistory();
    for (const BackupDriveRow& b : BackupDriveList) {
        // History records are indexed by drive number minus one; a BACKUP drive with no record is
        // skipped.
        if (b.DriveNumber < 1 || b.DriveNumber > DriveHistory.size()) continue;
        DriveHistoryRecord& h = DriveHistory[b.DriveNumber - 1];
        h.Alias = b.Alias;
        // The alias is kept with the disk's own serial, so that it never pairs another disk.
        h.AliasDisk = b.Alias != 0 ? b.PairedSerial : 0;
    }
    SaveSettings();

    platform::View& view = platform::CurrentView();
    view.SetWaitPointer(true);
    // Unlike ApplyDriveAssignments, nothing is written and the drives are not rediscovered: the
    // pairing is rebuilt from the current PhysicalDrives with the new aliases.
    PairByAlias(DriveAliases());
    PairLogicalDrives();
    LayoutBackupDrives();
    ReadBackupStatus();
    BuildDriveLists(DriveAliases());
    CheckBackupTables((Options.Flags & NoticeShown) != 0);
    // The new pairing may give the current drive a copy or take it away, so Files Backup and
    // Restore Files follow its BackedUp flag again.
    UpdateFileButtons();
    RefreshBrowser();
    DrawPartitionBar();
    view.Repaint();
    CountBadClusters();
    view.SetWaitPointer(false);
}

}  // namespace zelvorin
