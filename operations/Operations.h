// The whole-partition operations the Backup, Verify and Restore buttons start.
#pragma once
#include <string>

#include "platform/DeviceIo.h"

namespace zelvorin {

extern const char* const NoSelectionMessage;

// Each returns false when it was refused (nothing selected, a question answered no) and true
// when it ran to its end.
// Images every selected logical drive onto its BACKUP drive, then reports what went wrong.
bool RunBackupOperation();
// Scans the regions of the chosen logical drives on the BACKUP drives.
bool RunVerifyOperation();
// Copies the selected logical drives back from their BACKUP drives after two questions, then
// asks the system to restart.
bool RunRestoreOperation();

// What the Backup, Verify and Restore buttons do around these (the state each expects and what
// follows it) is in the operations layer: operations/BackUpDrives.h, VerifyDrives.h and
// RestoreDrives.h.

// The mark of a copy on its BACKUP drive: the status byte of the copy's table sector (sector 1 for
// the first region). A run that writes a copy marks it unfinished (and not verified) before its
// first write and whole ("a complete copy exists" and "verified") only after its last write and
// the read-back, each time put on the disk at once, so that a run killed at any moment leaves a
// copy that no later start takes for a good one. `backup` is an open handle of the BACKUP drive,
// or InvalidDrive to have the drive opened here; the write goes through a fence of the copy's
// table sector. False (with an error-log entry) when the table sector could not be read or
// written; a mark that could not be set also leaves the drive without BackedUp and Verified in
// memory.
bool ClearCopyMark(int drive, platform::Handle backup);
bool SetCopyMark(int drive, platform::Handle backup);
// A run that stops for a drive before it writes anything past the unfinished mark (a structure
// it could not read) leaves the copy exactly as it was: the mark the copy had goes back, so a
// good copy stays restorable. `status` is the byte ClearCopyMark found, `writes` the count of
// device writes right after it; any write since keeps the copy unfinished.
struct CopyMarkBefore {
    std::uint8_t Status = 0;
    std::uint64_t Writes = 0;
    bool Taken = false;
};
CopyMarkBefore ClearCopyMarkKeepingOld(int drive, platform::Handle backup);
void PutBackCopyMarkIfUntouched(int drive, platform::Handle backup, const CopyMarkBefore& before);

// " Logical drive C: is" / " Logical drives C:, D: and F: are" for the selected drives.
std::string RestoreDriveListText();
// Enables Files Backup and Restore Files when the current logical drive holds a backup.
void UpdateFileButtons();

}  // namespace zelvorin
