// Pairing, from either front end: what the Drives and Alias dialogs do, apart from their
// windows: the rows of their four lists, Add, Remove and Clear on the working lists
// (DosDriveList, BackupDriveList), and the two Apply sequences that make the working lists the
// machine's pairing. Zelvan's dialogs, Morrack and the assign, unassign and alias commands of
// zelvan-cli all go through here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin {

extern const char* const BackupSmallerText;
extern const char* const InitialiseBackupText;
extern const char* const UnassignedText;
// The DOS-drive column of a disk whose sector 0 cannot be read: it cannot be assigned.
extern const char* const UnreadableText;

// A serial as the lists show it: upper-case hexadecimal digits of the 32-bit value, without
// leading zeros.
std::string SerialText(std::uint32_t serial);

// Rows of the Drives dialog (one per DOS row), of its backup selection (one per BACKUP row), of
// the Alias dialog (one per BACKUP row) and of its DOS drive list (one per DOS row); fields are
// separated by tabs.
std::vector<std::string> ConfigRows();
std::vector<std::string> ConfigSelectRows();
std::vector<std::string> AliasRows();
std::vector<std::string> AliasSelectRows();

// Tab stops (dialog units) and column headings of the four lists.
struct ListColumns {
    std::vector<std::string> Headings;
    std::vector<int> TabStops;
};
extern const ListColumns ConfigColumns;
extern const ListColumns ConfigSelectColumns;
extern const ListColumns AliasColumns;
extern const ListColumns AliasSelectColumns;

// Backup selection, Add: assigns BACKUP row `backupRow` to DOS row `dosRow` when it has no DOS
// drive yet. The result says whether it was assigned and whether the size warning is due.
struct AssignResult {
    bool Assigned = false;
    bool BackupSmaller = false;
    std::string Refused;  // why the drive cannot be a BACKUP drive (removable, unreadable), or empty
};
AssignResult AddBackupAssignment(int dosRow, int backupRow);
// Backup selection, Remove: takes BACKUP row `backupRow` from every DOS row that names it.
// False when the row had no DOS drive.
bool RemoveBackupAssignment(int backupRow);
// Drives dialog, Apply (after the windows closed): only the BACKUP drives whose DOS drive
// changed are written. Before a drive is written the user is asked when it holds copies (they
// can no longer be restored from this pairing) or something of the user's (named, it will be
// erased); a "No" leaves that drive as it is. Every drive loses its pairing, the identity
// sectors are written and the drive model is rebuilt from the disks; the partition bar is
// redrawn. When the Backup button is enabled afterwards the user is told to start with a
// backup. Answers false when a change was refused or a drive could not be written (each said).
bool ApplyDriveAssignments();

// Alias list, Add: BACKUP row `backupRow` takes the serial of DOS row `dosRow` as its alias.
// An alias names its disk by the serial of the disk's identity sector: a drive without one (or
// a removable drive) takes no alias. Answers why not, empty when the alias was taken.
std::string AddAlias(int backupRow, int dosRow);
// Alias dialog, Clear.
void ClearAlias(int backupRow);
// Alias dialog, Apply (after the windows closed): the aliases go to the drive history and the
// settings file, and the drives are paired through them; the BACKUP drives are not written.
void ApplyAliases();

}  // namespace zelvorin
