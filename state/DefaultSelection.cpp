/*
 * Resets the saved drive selection to its defaults and keeps the current drive on a supported
 * partition type.
 */
#include "state/DefaultSelection.h"

#include "disk/LogicalDrives.h"
#include "state/Settings.h"

namespace zelvorin {

void ApplyDefaultSelection() {
    // DriveHistory must cover every drive before it is indexed below.
    EnsureDriveHistory();
    if (!(Options.Flags & NoSelectAll)) {
        for (int i = 0; i < LogicalDriveCount; ++i) {
            const std::uint16_t f = LogicalDrives[i].Flags;
            // This overwrites all of the drive's flags, so a drive lacking either flag ends with
            // none set.
            DriveHistory[i].Flags =
                (f & FlagPaired) && (f & FlagBootValid) ? SelectedForBackup | SelectedForAutomatic : 0;
        }
    }
    for (int i = 0; i < LogicalDriveCount; ++i) {
        const int type = LogicalDrives[i].PartitionType;
        // Types 11 and 12 are cleared even when the select-all step was skipped.
        if (type == 11 || type == 12) DriveHistory[i].Flags = 0;
    }
    if (Options.LogIndex >= 0 && Options.LogIndex < LogicalDriveCount) {
        const int current = LogicalDrives[Options.LogIndex].PartitionType;
        // The first drive of a supported type becomes current; if there is none, LogIndex stays as
        // it was.
        if (current == 1 || current == 11 || current == 12) {
            for (int i = 0; i < LogicalDriveCount; ++i) {
                if (IsSupportedType(LogicalDrives[i].PartitionType)) {
                    Options.LogIndex = static_cast<std::int16_t>(i);
                    break;
                }
            }
        }
    }
}

}  // namespace zelvorin
