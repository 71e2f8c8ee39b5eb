/*
 * Builds, stores and reads back the one-line report of a scheduled run that nobody watched.
 * UnattendedOutcomeText combines the run's start time, the number of usable marked drives and,
 * when asked, the integrity result. SaveUnattendedOutcome and ReadUnattendedOutcome keep that line
 * under one key of the settings file's Options section.
 */
#include "schedule/UnattendedNews.h"

#include "checks/IntegrityCheck.h"
#include "disk/LogicalDrives.h"
#include "platform/FormatText.h"
#include "platform/PrivateProfile.h"
#include "platform/AppPaths.h"
#include "logs/OperationOutcome.h"
#include "state/Settings.h"

namespace zelvorin {
namespace {

const char* const OptionsSection = "Options";
const char* const OutcomeKey = "LastUnattended";
// Long enough for the line with every count at its widest.
constexpr std::size_t OutcomeBufferSize = 512;

// Counts drives marked for automatic backup whose partition type is supported; the bound on
// DriveHistory's size keeps the loop inside both tables.
int DrivesMarkedForAutomatic() {
    int n = 0;
    for (int i = 0; i < LogicalDriveCount && i < static_cast<int>(DriveHistory.size()); ++i)
        if ((DriveHistory[i].Flags & SelectedForAutomatic) && IsSupportedType(LogicalDrives[i].PartitionType)) ++n;
    return n;
}

}  // namespace

std::string UnattendedOutcomeText(double start, bool integrityChecked) {
    const std::string when = platform::FormatDateTime(start, "dddd d mmmm yyyy hh:nn");
    const bool full = Options.AutoOptions & AutoFullBackup;
    std::string text =
        OperationOutcomeText(std::string(full ? "Scheduled backup" : "Scheduled files backup") + " of " + when,
                             DrivesMarkedForAutomatic(), true);
    if (integrityChecked) {
        text += "; integrity check: ";
        // A BadBackupCount of 1 gives "1 copy has bad clusters" and 3 gives "3 copies have bad
        // clusters".
        text += BadBackupCount == 0 ? std::string("no errors found")
                                    : std::to_string(BadBackupCount) +
                                          (BadBackupCount == 1 ? " copy has" : " copies have") + " bad clusters";
    }
    return text;
}

std::string LastUnattendedLine(const std::string& outcome) { return "While you were away: " + outcome; }

void SaveUnattendedOutcome(const std::string& outcome) {
    platform::WritePrivateProfileStringA(OptionsSection, OutcomeKey, outcome, SettingsPath);
}

std::string ReadUnattendedOutcome() {
    // A missing key reads as the empty default, which means no run has left an outcome.
    return platform::GetPrivateProfileStringA(OptionsSection, OutcomeKey, "", OutcomeBufferSize, SettingsPath);
}

}  // namespace zelvorin
