/*
 * Turns the logical drive model and the saved DriveHistory into row texts and selection state, and
 * sizes the selection list. Each per-drive query first checks the index against both
 * LogicalDriveCount and the LogicalDrives vector. The functions that read DriveHistory call
 * EnsureDriveHistory before indexing it.
 */
#include "state/DriveRows.h"

#include "disk/LogicalDrives.h"
#include "platform/FormatText.h"
#include "state/Settings.h"

namespace zelvorin {
namespace {

bool Use24HourClock() { return (Options.Flags & Use24Hour) != 0; }

bool ValidDrive(int index) {
    return index >= 0 && index < LogicalDriveCount && index < static_cast<int>(LogicalDrives.size());
}

}  // namespace

std::string DriveRowText(int index) {
    if (!ValidDrive(index)) return "";
    const LogicalDrive& d = LogicalDrives[index];
    const VolumeFormat* format = VolumeFormatOf(d.PartitionType);
    // The checks run in a fixed order, and the first one that applies gives the text.
    if (format != nullptr && format->NotSupportedText != nullptr) return format->NotSupportedText;
    if (!d.BootFault.empty()) return "Not backed up: " + d.BootFault;
    if (!(d.Flags & FlagPaired)) return "Backup drive not assigned";
    if (!(d.Flags & FlagBackedUp)) return "Backup data not available";
    EnsureDriveHistory();
    const double last = DriveHistory[index].LastBackup;
    // A zero date serial means no backup time was recorded.
    if (last == 0) return "INI data not available";
    if (Use24HourClock())
        return "Last Backup - " + platform::FormatDateTime(last, "dddd - d mmmm, yyyy") + " at " +
               platform::FormatDateTime(last, "hh:mm") + " hrs";
    return "Last Backup - " + platform::FormatDateTime(last, "dddd - mmmm d, yyyy") + " at " +
           platform::FormatDateTime(last, "h:mm am/pm");
}

std::string DriveLabel(int index, bool withBackslash) {
    std::string label(1, DriveLetter(index));
    label += withBackslash ? ":\\" : ":";
    return label;
}

bool DriveSelected(int index) {
    if (!ValidDrive(index)) return false;
    EnsureDriveHistory();
    return (DriveHistory[index].Flags & SelectedForBackup) != 0;
}

bool ToggleDriveSelection(int index) {
    if (!ValidDrive(index) || !(LogicalDrives[index].Flags & FlagPaired)) return false;
    EnsureDriveHistory();
    // XOR flips only the selection bit, leaving SelectedForAutomatic and any other flags as they
    // are.
    DriveHistory[index].Flags ^= SelectedForBackup;
    return true;
}

std::string DateBoxText(double now) {
    return platform::FormatDateTime(now, Use24HourClock() ? " dddd - d mmmm, yyyy" : " dddd - mmmm d, yyyy");
}

std::string TimeBoxText(double now) {
    return Use24HourClock() ? platform::FormatDateTime(now, " hh:mm") + " hrs"
                            : platform::FormatDateTime(now, " h:mm am/pm");
}

SelectListShape ComputeSelectListShape(int driveCount, int logIndex) {
    SelectListShape s;
    if (driveCount > SelectMaxRows) {
        s.VisibleRows = SelectMaxRows;
        s.ScrollVisible = true;
        s.ScrollMax = driveCount - SelectMaxRows;
        // For example, 14 drives with logIndex 12 give ScrollMax 4 and ScrollValue 2.
        s.ScrollValue = logIndex > SelectMaxRows ? logIndex - SelectMaxRows : 0;
        // Each row is 210 twips. Ten rows give a 2160-twip list and a 2640-twip window; three
        // drives without scrolling give 690 and 1170.
        s.ListHeightTwips = SelectMaxRows * 210 + 60;
        s.WindowHeightTwips = SelectMaxRows * 210 + 540;
    } else {
        s.VisibleRows = driveCount;
        s.ListHeightTwips = driveCount * 210 + 60;
        s.WindowHeightTwips = driveCount * 210 + 540;
    }
    return s;
}

}  // namespace zelvorin
