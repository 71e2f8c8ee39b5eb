/*
 * Turns one zelvan-cli command line into a call on the program's drive, log, schedule and
 * configuration model, doing what the windows' buttons and dialogs do. The Commands table holds
 * each form with its argument pattern, whether it writes, its usage text and its handler.
 * MatchConsoleCommand picks the first row whose name, word count, --yes allowance and word
 * patterns fit, and that row's handler gets the CommandRun. Writing handlers refuse disks that
 * something else holds before they write anything. Operations end through FinishOperation, which
 * turns errors recorded since the run began into status 1. The same table also produces the usage
 * text and a Markdown table of the commands.
 */
#include "app/ConsoleCommands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <sstream>

#include "checks/IntegrityCheck.h"
#include "checks/IntegritySchedule.h"
#include "checks/PartitionCompare.h"
#include "disk/DriveContents.h"
#include "disk/DrivePairing.h"
#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "diskette/RecoveryDiskette.h"
#include "filesys/Browser.h"
#include "filesys/BrowserPath.h"
#include "imaging/FatChainCheck.h"
#include "logs/FileErrors.h"
#include "logs/InformationTables.h"
#include "logs/LogFiles.h"
#include "operations/BackUpChangedFiles.h"
#include "operations/BackUpDrives.h"
#include "operations/ChangeSchedule.h"
#include "operations/CheckCopies.h"
#include "operations/PairDrives.h"
#include "operations/RestoreDrives.h"
#include "operations/RestoreFiles.h"
#include "operations/VerifyDrives.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/HostDisks.h"
#include "platform/MachineFile.h"
#include "platform/SystemRestart.h"
#include "schedule/AutoFields.h"
#include "schedule/ScheduleChoice.h"
#include "operations/ScheduledRun.h"
#include "schedule/Schedule.h"
#include "state/DisksInUse.h"
#include "state/DriveRows.h"
#include "state/Messages.h"
#include "logs/OperationOutcome.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

// Takes a snapshot of how many error log entries have been added and how many file errors exist,
// so that only errors appearing after this point count for the run.
RunErrors::RunErrors() : added_(ErrorEntriesAdded()), fileErrors_(FileErrorList.size()) {}

// True when either count grew since construction. For example, 4 file errors at the start and 5
// now gives true, even if no error log entry was added.
bool RunErrors::Any() const { return ErrorEntriesAdded() > added_ || FileErrorList.size() > fileErrors_; }

namespace {

int UsageError(const std::string& message) {
    std::cerr << "zelvan-cli: " << message << "\n";
    return ExitUsage;
}

// An operation that ran to its end and recorded errors, or showed an error window, ends with
// status 1 and says so with the words of the window's status line.
int FinishOperation(const CommandRun& run, const std::string& operation, int status) {
    // Only ExitDone can become ExitErrors; a refused or usage status passes through unchanged.
    // Error windows the view showed count as errors just as recorded entries do.
    if (status != ExitDone || !(run.Errors.Any() || run.View.ErrorWindowsShown() > 0)) return status;
    // When the operation has no status-line text, nothing is printed, but the status still becomes
    // ExitErrors.
    if (const std::string text = OperationErrorsText(operation); !text.empty()) std::cout << text << "\n";
    return ExitErrors;
}

// A disk of this host the command would write that something else holds (mounted, a member of
// a volume group or an array): refused, naming what holds it. True when refused.
bool RefusedForDisksInUse(const std::vector<int>& driveNumbers) {
    // An empty refusal means none of the given drive numbers is held, and the caller goes on to
    // write.
    const std::string refusal = InUseRefusal(driveNumbers);
    if (refusal.empty()) return false;
    std::cout << refusal << "\n";
    return true;
}

// "C:" (any case) to a logical drive index, or -1.
int DriveIndexFromText(const std::string& text) {
    // Needs exactly two characters ending in a colon. For example, "d:" gives 'D' - 'C' = 1, while
    // "A:" gives -2 and is rejected, as is any index at or past LogicalDriveCount.
    if (text.size() != 2 || text[1] != ':') return -1;
    const int index = std::toupper(static_cast<unsigned char>(text[0])) - 'C';
    return index >= 0 && index < LogicalDriveCount ? index : -1;
}

// The logical drive index a path "X:\..." names (any case), -1 when none; unlike a drive
// argument the index may lie past the drives.
int DriveOfPath(const std::string& path) {
    // Only the first character is read and the colon is not checked: "e:\DOS" gives 2, and "A:\"
    // gives -2.
    return path.size() >= 2 ? std::toupper(static_cast<unsigned char>(path[0])) - 'C' : -1;
}

// A decimal drive number as the dialogs show it; 0 when the text is not one.
int DriveNumberFrom(const std::string& text) {
    int value = 0;
    // The whole text must be a positive decimal: "3" gives 3, while "3x", "0", "-1" and "" give 0.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

void PrintRows(const std::vector<std::string>& rows) {
    for (const std::string& row : rows) std::cout << row << "\n";
}

// ---- information

int PrintDrives(const CommandRun&) {
    PrintRows(SystemDrivesTable().Rows);
    // Which device each drive of this host is, and what holds a disk in use.
    const platform::Machine& machine = platform::CurrentMachine();
    for (const PhysicalDrive& d : PhysicalDrives) {
        // The machine's disk list counts from zero while drive numbers start at 1, so drive 1
        // reads entry 0.
        const platform::MachineDisk& disk = machine.PhysicalDrives[d.DriveNumber - 1u];
        // For a machine that is not from the host, only disks that something holds get a line;
        // from the host, every drive prints its device path.
        if (!machine.FromHost && disk.InUse.empty()) continue;
        std::cout << "  " << d.DriveNumber << "\t" << disk.Path << (disk.InUse.empty() ? "" : "\t" + disk.InUse)
                  << "\n";
    }
    return ExitDone;
}

int PrintLogicalDrives(const CommandRun&) {
    PrintRows(LogicalDrivesTable().Rows);
    // Each drive whose boot sector keeps it from being backed up, with the reason.
    for (int i = 0; i < LogicalDriveCount; ++i)
        if (!LogicalDrives[i].BootFault.empty())
            std::cout << "  " << DriveLetter(i) << ":\t" << DriveRowText(i) << "\n";
    return ExitDone;
}

int PrintBackupDrives(const CommandRun&) {
    PrintRows(BackupDrivesTable().Rows);
    return ExitDone;
}

int PrintTechnicalTable(const CommandRun& run) {
    // The matcher only lets "1" or "2" through, so any argument other than "1" shows the second
    // table.
    PrintRows(run.Args[1] == "1" ? TechnicalTable1().Rows : TechnicalTable2().Rows);
    return ExitDone;
}

int PrintMachine(const CommandRun&) {
    std::cout << platform::MachineFileText(platform::DiscoverHostMachine());
    return ExitDone;
}

int PrintSummary(const CommandRun&) {
    std::cout << platform::ControlText(platform::Legend1) << "\n";
    return ExitDone;
}

int PrintLog(const CommandRun& run) {
    const std::string& which = run.Args[1];
    if (which == "errors") {
        // The errors and relocations logs are read from their files before printing. "file-errors"
        // is the only other choice the matcher allows, and it takes the last branch.
        LoadErrorLog();
        ConsoleView::PrintLog(platform::LogWindow::Errors);
    } else if (which == "relocations") {
        LoadRelocationLog();
        ConsoleView::PrintLog(platform::LogWindow::Relocations);
    } else if (which == "files") {
        // The files log lives in memory only: a run of this program shows what it left itself.
        ConsoleView::PrintLog(platform::LogWindow::Files);
    } else {
        ConsoleView::PrintLog(platform::LogWindow::FileErrors);
    }
    return ExitDone;
}

// ---- the main window's buttons

int Select(const CommandRun& run) {
    const int index = DriveIndexFromText(run.Args[1]);
    if (index < 0) return UsageError("no logical drive " + run.Args[1]);
    // Only a paired drive can be selected; when it is refused, neither the flags nor the settings
    // are touched.
    if (!(LogicalDrives[index].Flags & FlagPaired)) {
        std::cout << "Drive " << run.Args[1] << " has no BACKUP drive and cannot be selected.\n";
        return ExitRefused;
    }
    // Selection is one bit of the drive's history flags, which SaveSettings stores. The complement
    // is cast back to 16 bits because ~ promotes the mask to int.
    std::uint16_t& flags = DriveHistory[index].Flags;
    const bool on = run.Args[2] == "on";
    if (on)
        flags |= SelectedForBackup;
    else
        flags &= static_cast<std::uint16_t>(~SelectedForBackup);
    SaveSettings();
    std::cout << DriveLetter(index) << ": " << (on ? "selected" : "not selected") << "\n";
    return ExitDone;
}

int Backup(const CommandRun& run) {
    // The in-use check covers every drive the backup would write before anything runs, so a
    // refusal means nothing was written.
    if (RefusedForDisksInUse(BackupTargets())) return ExitRefused;
    const bool ran = BackUpSelectedDrives();
    // File errors are printed as their window would show them; FinishOperation then counts them
    // into the status.
    if (!FileErrorList.empty()) ConsoleView::PrintLog(platform::LogWindow::FileErrors);
    return FinishOperation(run, "Backup", ran ? ExitDone : ExitRefused);
}

int Verify(const CommandRun& run) {
    // The scan writes the copies' FATs, bad-cluster marks and table sectors back.
    if (RefusedForDisksInUse(BackupTargets())) return ExitRefused;
    return FinishOperation(run, "Verify", VerifySelectedDrives() ? ExitDone : ExitRefused);
}

int Restore(const CommandRun& run) {
    if (RefusedForDisksInUse(RestoreTargets())) return ExitRefused;
    const bool ran = RestoreSelectedDrives();
    // A restart request made by the restore is only reported as a line of text; the status still
    // comes from the run.
    if (platform::RestartRequested())
        std::cout << "Zelvorin asks for a restart of the system so that it sees the restored drives.\n";
    return FinishOperation(run, "Restore", ran ? ExitDone : ExitRefused);
}

// The files log of the run at its end, as the System menu's Files log shows it.
int FilesBackup(const CommandRun& run) {
    const std::string& drive = run.Args[1];
    const int index = DriveIndexFromText(drive);
    if (index < 0) return UsageError("no logical drive " + drive);
    // Only the BACKUP drive of this one logical drive is checked, since the update writes nothing
    // else.
    if (RefusedForDisksInUse(BackupDriveOf(index))) return ExitRefused;
    const FilesBackupOutcome outcome = BackUpChangedFilesOf(index);
    if (outcome == FilesBackupOutcome::NoCopy) {
        std::cout << "Drive " << drive << " has no copy to bring up to date: back it up first.\n";
        return ExitRefused;
    }
    // Any outcome other than NoCopy and Ran ends as ExitRefused and prints no files log.
    if (outcome == FilesBackupOutcome::Ran) ConsoleView::PrintLog(platform::LogWindow::Files);
    return FinishOperation(run, "Files Backup", outcome == FilesBackupOutcome::Ran ? ExitDone : ExitRefused);
}

int ListFolder(const CommandRun& run) {
    const std::string& path = run.Args[1];
    char letter = 0;
    std::vector<std::string> names;
    // SplitBrowserPath separates the drive letter from the folder names. A folder that cannot be
    // opened is reported on standard output with the usage status.
    if (!SplitBrowserPath(path, letter, names)) return UsageError("ls needs a path such as C:\\DOS");
    std::string error;
    if (!OpenBrowserFolders(letter, names, error)) {
        std::cout << "zelvan-cli: " << error << "\n";
        return ExitUsage;
    }
    for (const ListEntry& entry : FolderListing.Entries) std::cout << ListingLine(FolderListing, entry) << "\n";
    return ExitDone;
}

// The Restore Files button with the file or folder of the path selected in the browser.
int RestoreFiles(const CommandRun& run) {
    const std::string& path = run.Args[1];
    // The in-use check uses the first letter of the raw path before the path is validated, so a
    // malformed path still reaches DosDriveOf with whatever index DriveOfPath gives.
    if (RefusedForDisksInUse(DosDriveOf(DriveOfPath(path)))) return ExitRefused;
    char letter = 0;
    std::vector<std::string> names;
    if (!SplitBrowserPath(path, letter, names) || names.empty())
        return UsageError("restore-files needs the path of a file or folder, such as C:\\DOS\\EDIT.COM");
    // The last name is the item to restore, and the folders before it are opened so that the item
    // appears in FolderListing. For example, C:\DOS\EDIT.COM opens C:\DOS and looks up EDIT.COM.
    const std::string last = names.back();
    names.pop_back();
    std::string error;
    if (!OpenBrowserFolders(letter, names, error)) {
        std::cout << "zelvan-cli: " << error << "\n";
        return ExitUsage;
    }
    const int index = FindListingEntry(last);
    // An entry that exists only on the DOS side lacks OnBackup and is treated like a missing one.
    if (index < 0 || !(FolderListing.Entries[std::size_t(index)].Flags & OnBackup)) {
        std::cout << "zelvan-cli: no file or folder " << path << " on the BACKUP side\n";
        return ExitUsage;
    }
    // Selecting the entry sets the browser selection that RestoreSelectedFiles acts on, as
    // clicking it in the window would.
    SelectListingEntry(index);
    if (!RestoreSelectedFiles()) return ExitRefused;
    // An item that could not be restored is in the error log: the request ended with errors.
    return FinishOperation(run, "Restore", ErrorLog.Count > 0 ? ExitErrors : ExitDone);
}

// ---- the integrity window

// Copies with bad clusters are errors of the run.
int CheckNow(const CommandRun& run) {
    // A nonzero result from CheckCopiesNow becomes ExitErrors before FinishOperation sees it, so
    // FinishOperation passes it through unchanged.
    return FinishOperation(run, "Integrity check", CheckCopiesNow() != 0 ? ExitErrors : ExitDone);
}

int IntegrityOption(const CommandRun& run) {
    static const std::pair<const char*, std::int16_t> options[] = {
        {"monthly", IntMonthly}, {"weekly", IntWeekly}, {"daily", IntDaily}, {"always", IntAlways}};
    // The matcher lets only these four names through, so exactly one entry matches. Its value is
    // scheduled on the day IntegrityOptionDay derives from the current clock.
    for (const auto& [name, value] : options) {
        if (run.Args[1] != name) continue;
        ScheduleIntegrityCheck(value, IntegrityOptionDay(value, platform::Now()));
        std::cout << "Backup Integrity check scheduled for :"
                  << IntegrityDayText(Options.IntTime, Options.Flags & Use24Hour) << "\n";
    }
    return ExitDone;
}

// The Files button in comparison mode, on drive X:. The comparison judges its own findings.
int Compare(const CommandRun& run) {
    const std::string& drive = run.Args[1];
    const int index = DriveIndexFromText(drive);
    if (index < 0) return UsageError("no logical drive " + drive);
    if (!CompareDriveWithCopy(index)) {
        std::cout << "Drive " << drive << " has no BACKUP drive and cannot be compared.\n";
        return ExitRefused;
    }
    // Every region gets an entry with its count of differences; a difference in the data area or
    // a failed read is what makes the comparison find errors.
    static const std::vector<std::string> reports = {"Boot sector", "First FAT", "Second FAT", "Root",
                                                     "First Track", "Data area", "Summary"};
    // Errors totalled during the comparison make it fail even when every log entry is a region
    // report.
    bool errors = TotalErrors > 0;
    for (int i = 0; i < ErrorLog.Count && i < static_cast<int>(ErrorLog.Entries.size()); ++i) {
        // The type is a fixed-width field padded with spaces, so trailing spaces are dropped
        // before comparing: "Root" padded to the width compares as "Root". Any other type counts
        // as an error.
        std::string type(ErrorLog.Entries[std::size_t(i)].ErrorType.data(), ErrorTypeWidth);
        while (!type.empty() && type.back() == ' ') type.pop_back();
        if (std::find(reports.begin(), reports.end(), type) == reports.end()) errors = true;
    }
    return errors ? ExitErrors : ExitDone;
}

// ---- the schedule window

// The console has no window: it is never minimised, and its user counts as idle.
class ConsoleScheduleWindows : public ScheduleWindows {
public:
    MainWindowState MainState() override { return MainWindowState::Normal; }
    void SetMainState(MainWindowState) override {}
    void SetMainCaption(const std::string&) override {}
    void ShowPendingWindow() override {}
    // True makes a late backup run inside the tick instead of waiting. The other overrides do
    // nothing, because the console has no window to change.
    bool RunsLateBackupsAtOnce() const override { return true; }
    void ShowCurrentDrive() override {}
    void RedrawBrowserAndDriveList() override {}
};

bool ParseNumber(const std::string& text, int low, int high, int& value) {
    // Accepts one or two digits and then checks the range: "7" and "07" pass, while "007", "" and
    // "7a" fail. value may already be written when the check fails.
    if (text.empty() || text.size() > 2) return false;
    value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

bool ParseClock(const std::string& text, int& hour, int& minute) {
    // Splits at the first colon: "7:05" gives 7 and 5, while "24:00", "12:60" and "0730" fail.
    const auto colon = text.find(':');
    return colon != std::string::npos && ParseNumber(text.substr(0, colon), 0, 23, hour) &&
           ParseNumber(text.substr(colon + 1), 0, 59, minute);
}

// "sun" ... "sat" (any case, any length from three letters of the name) or 1 = Sunday ... 7.
bool ParseWeekday(const std::string& text, int& weekday) {
    // Digits are tried first, so "1" is Sunday. "8" fails the range and then fails as a name,
    // because it is shorter than three letters.
    if (ParseNumber(text, 1, 7, weekday)) return true;
    static const char* const names[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() < 3) return false;
    for (int i = 0; i < 7; ++i)
        if (std::string(names[i]).rfind(lower, 0) == 0) {
            weekday = i + 1;
            return true;
        }
    return false;
}

int PrintSchedule(const CommandRun&) {
    PrintRows(ScheduleDescription());
    return ExitDone;
}

int ApplyAndPrint(const ScheduleChoice& choice, const CommandRun& run) {
    ApplyScheduleChoice(choice);
    return PrintSchedule(run);
}

int ScheduleFrequency(const CommandRun& run) {
    const std::vector<std::string>& args = run.Args;
    int day = 0, hour = 0, minute = 0, frequency = AutoHourly;
    // One reading of the clock serves both the month length and the next due time, so the two
    // agree.
    const double now = platform::Now();
    if (args[1] == "monthly") {
        frequency = AutoMonthly;
        // The current month's length bounds the day: in a 30-day month, "31" is refused with the
        // bound in the message.
        const int length = ScheduleMonthLength(now);
        if (!ParseNumber(args[2], 1, length, day) || !ParseClock(args[3], hour, minute))
            return UsageError("schedule monthly needs a day of the month (1 to " + std::to_string(length) +
                              " this month) and HH:MM");
    } else if (args[1] == "weekly") {
        frequency = AutoWeekly;
        if (!ParseWeekday(args[2], day) || !ParseClock(args[3], hour, minute))
            return UsageError("schedule weekly needs a weekday (Sun ... Sat or 1 ... 7) and HH:MM");
    } else if (args[1] == "daily") {
        frequency = AutoDaily;
        if (!ParseClock(args[2], hour, minute)) return UsageError("schedule daily needs HH:MM");
    } else if (!ParseNumber(args[2], 0, 59, minute)) {
        return UsageError("schedule hourly needs a minute");
    }
    // Starting from the current choice keeps Enabled and Files as they are; only the frequency and
    // the next due time change.
    ScheduleChoice choice = CurrentScheduleChoice();
    choice.Frequency = frequency;
    // PendingFromFields turns the parsed day, hour and minute into the next due time counted from
    // the clock reading above.
    choice.Pending = PendingFromFields(AutoField::Minute, frequency, day, hour, minute, now, now);
    return ApplyAndPrint(choice, run);
}

int ScheduleSetting(const CommandRun& run) {
    const std::string& what = run.Args[1];
    ScheduleChoice choice = CurrentScheduleChoice();
    // "full" and "files" change only Files, and the other words change only Enabled. The matcher
    // admits only "enable" and "disable" here, so anything but "enable" means off.
    if (what == "full" || what == "files")
        choice.Files = what == "files";
    else
        choice.Enabled = what == "enable";
    return ApplyAndPrint(choice, run);
}

int MarkForAutomatic(const CommandRun& run) {
    const std::string& text = run.Args[1];
    const int drive = DriveIndexFromText(text);
    if (drive < 0) return UsageError("no logical drive " + text);
    const bool on = run.Args[2] == "on";
    // A refusal changes nothing; the message names what the drive lacks.
    if (!MarkDriveForAutomatic(drive, on)) {
        std::cout << "Drive " << DriveLetter(drive)
                  << ": cannot be marked for automatic backup: it needs a BACKUP drive and a valid boot sector.\n";
        return ExitRefused;
    }
    std::cout << DriveLetter(drive) << ": " << (on ? "marked" : "not marked") << " for automatic backup\n";
    return ExitDone;
}

int Tick(const CommandRun& run) {
    ConsoleScheduleWindows windows;
    // The due time is read before the tick because a run moves Options.AutoTime on; the messages
    // then show both the old time and the new one.
    const double due = Options.AutoTime;
    const TickResult tick = TickSchedule(windows);
    switch (tick.Outcome) {
        case TickOutcome::Disabled:
            std::cout << "Automatic backups are disabled.\n";
            break;
        case TickOutcome::NotDue:
            std::cout << "The next automatic backup is due" << PendingTimeText(due) << ".\n";
            break;
        case TickOutcome::Ran:
            std::cout << "The automatic backup due" << PendingTimeText(due) << " ran; the next one is due"
                      << PendingTimeText(Options.AutoTime) << ".\n";
            break;
        case TickOutcome::RanLate:
            std::cout << "The automatic backup due" << PendingTimeText(due)
                      << " did not run then; it ran now, once, and the next one is due"
                      << PendingTimeText(Options.AutoTime) << ".\n";
            break;
        case TickOutcome::NotOffered:
            // The run cannot happen: the schedule moved on all the same, so that the timer does
            // not fail on the same due time every minute, and the failure is the tick's status.
            std::cout << "The automatic backup due" << PendingTimeText(due)
                      << " did not run: no backup of the drives is in place yet; run a backup first. The next one "
                         "is due"
                      << PendingTimeText(Options.AutoTime) << ".\n";
            return ExitErrors;
        case TickOutcome::Busy:
        case TickOutcome::PendingShown:
        case TickOutcome::Pending:
        // These outcomes print nothing here, and the status comes from FinishOperation, which sees
        // any errors a backup recorded during the tick.
        case TickOutcome::Waiting:
            break;
    }
    return FinishOperation(run, "Backup", ExitDone);
}

// ---- the Drives, Alias and Boot disk windows

int DosRowOf(int driveNumber) {
    for (std::size_t i = 0; i < DosDriveList.size(); ++i)
        if (DosDriveList[i].DriveNumber == driveNumber) return static_cast<int>(i);
    return -1;
}

int BackupRowOf(int driveNumber) {
    for (std::size_t i = 0; i < BackupDriveList.size(); ++i)
        if (BackupDriveList[i].DriveNumber == driveNumber) return static_cast<int>(i);
    return -1;
}

int BackupRowArgument(const std::string& text) {
    const int row = BackupRowOf(DriveNumberFrom(text));
    // Prints the usage message itself; callers only turn the -1 into ExitUsage.
    if (row < 0) UsageError("drive " + text + " is not a BACKUP or removable drive (see the drives command)");
    return row;
}

int Assign(const CommandRun& run) {
    const std::vector<std::string>& args = run.Args;
    // The in-use check comes before any validation and uses the BACKUP number as typed, so text
    // that is not a number is checked as 0.
    if (RefusedForDisksInUse({DriveNumberFrom(args[2])})) return ExitRefused;
    const int dosRow = DosRowOf(DriveNumberFrom(args[1]));
    if (dosRow < 0) return UsageError("drive " + args[1] + " is not a DOS drive (see the drives command)");
    const int backupRow = BackupRowArgument(args[2]);
    if (backupRow < 0) return ExitUsage;
    const BackupDriveRow& backup = BackupDriveList[backupRow];
    // Removable drives and drives whose master boot record cannot be read are refused before any
    // pairing check, and the message says which of the two applies.
    if (backup.Removable || backup.Unreadable) {
        std::cout << (backup.Removable ? RemovableRefusalText(backup.DriveNumber)
                                       : UnreadableRefusalText(backup.DriveNumber))
                  << ".\n";
        return ExitRefused;
    }
    // A BACKUP drive serves one DOS drive. For example, if backup.DosDrive is 1 and DOS drive 2 is
    // asked for, the command is refused with nothing written.
    if (backup.DosDrive != 0 && backup.DosDrive != DosDriveList[dosRow].DriveNumber) {
        std::cout << "Backup drive " << backup.DriveNumber << " is assigned to DOS drive " << backup.DosDrive
                  << "; unassign it first.\n";
        return ExitRefused;
    }
    if (backup.DosDrive == DosDriveList[dosRow].DriveNumber) {
        // Already so on the disks: writing it again would replace the copies' table.
        std::cout << "Backup drive " << backup.DriveNumber << " is already assigned to DOS drive " << backup.DosDrive
                  << ": nothing was written.\n";
        return ExitDone;
    }
    // The BackupSmaller warning does not stop the assignment. The rows are printed before Apply
    // writes them, and a failed Apply ends as ExitRefused.
    if (AddBackupAssignment(dosRow, backupRow).BackupSmaller) ShowMessage(BackupSmallerText, MessagePlain, false);
    PrintRows(ConfigRows());
    return ApplyDriveAssignments() ? ExitDone : ExitRefused;
}

int Unassign(const CommandRun& run) {
    const std::vector<std::string>& args = run.Args;
    // As in Assign, the held-disk check runs on the typed number before the row lookup.
    if (RefusedForDisksInUse({DriveNumberFrom(args[1])})) return ExitRefused;
    const int backupRow = BackupRowArgument(args[1]);
    if (backupRow < 0) return ExitUsage;
    // RemoveBackupAssignment returns false when the drive has no DOS drive, and then nothing is
    // applied.
    if (!RemoveBackupAssignment(backupRow)) {
        std::cout << "Backup drive " << args[1] << " is not assigned to a DOS drive.\n";
        return ExitRefused;
    }
    PrintRows(ConfigRows());
    return ApplyDriveAssignments() ? ExitDone : ExitRefused;
}

int Alias(const CommandRun& run) {
    const std::vector<std::string>& args = run.Args;
    const int backupRow = BackupRowArgument(args[1]);
    if (backupRow < 0) return ExitUsage;
    if (args[2] == "clear") {
        ClearAlias(backupRow);
    } else {
        std::uint32_t serial = 0;
        const std::string& text = args[2];
        // Parses in base 16 into 32 bits: "1E5C0A01" parses, nine significant digits overflow, and
        // "0x1E" stops at the x so end falls short.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), serial, 16);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return UsageError("the alias " + text + " is not a hexadecimal serial of at most eight digits");
        // As in the window, an alias is the serial of one of the DOS drives.
        int dosRow = -1;
        // There is no break, so when several DOS drives share the serial, the last of them is the
        // one used.
        for (std::size_t i = 0; i < DosDriveList.size(); ++i)
            if (DosDriveList[i].Serial == serial) dosRow = static_cast<int>(i);
        if (dosRow < 0) {
            std::cout << "No DOS drive has the serial " << SerialText(serial) << ".\n";
            return ExitRefused;
        }
        // AddAlias returns an empty string on success; anything else is the refusal text, which is
        // printed as a sentence.
        const std::string refused = AddAlias(backupRow, dosRow);
        if (!refused.empty()) {
            std::cout << refused << ".\n";
            return ExitRefused;
        }
    }
    PrintRows(AliasRows());
    ApplyAliases();
    return ExitDone;
}

int BootDisk(const CommandRun&) {
    const bool made = CreateRecoveryDiskette();
    std::cout << (made ? BootDiskCreatedText : FloppyErrorText) << "\n";
    return made ? ExitDone : ExitRefused;
}

// ---- matching a command line against the table

std::vector<std::string> Words(const std::string& text) {
    // Splits on any whitespace, and runs of spaces produce no empty words.
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

constexpr const char* YesFlag = "[--yes]";

// The words of a row's arguments without the --yes flag.
std::vector<std::string> Positional(const ConsoleCommand& c) {
    std::vector<std::string> words = Words(c.Arguments);
    // Removes the flag so that only the positional patterns remain: "DOS BACKUP [--yes]" leaves
    // DOS and BACKUP.
    words.erase(std::remove(words.begin(), words.end(), YesFlag), words.end());
    return words;
}

bool TakesYes(const ConsoleCommand& c) {
    const std::vector<std::string> words = Words(c.Arguments);
    return std::find(words.begin(), words.end(), YesFlag) != words.end();
}

// One word of a row: any of its choices (separated by "|"), each a literal word, or a
// placeholder for a value when it holds capitals and no small letters.
bool WordMatches(const std::string& pattern, const std::string& word) {
    // Walks the choices between bars until start passes the end. For example, "on|off" against
    // "off" tries "on", then "off", and matches. An empty pattern yields one empty literal choice.
    std::size_t start = 0;
    while (start <= pattern.size()) {
        const std::size_t bar = std::min(pattern.find('|', start), pattern.size());
        const std::string choice = pattern.substr(start, bar - start);
        // A placeholder has at least one capital and no small letter. "DOS", "HH:MM" and "X:\PATH"
        // accept any non-empty word, while "on" and "1" must match exactly.
        const bool placeholder = std::any_of(choice.begin(), choice.end(), [](char c) { return std::isupper(c); }) &&
                                 std::none_of(choice.begin(), choice.end(), [](char c) { return std::islower(c); });
        if (placeholder ? !word.empty() : word == choice) return true;
        start = bar + 1;
    }
    return false;
}

std::string WithoutBackquotes(std::string text) {
    // Backquotes mark code for the Markdown table and are dropped from the console usage text.
    text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
    return text;
}

std::string FormOf(const ConsoleCommand& c) {
    // An empty Arguments string gives the name alone; "select" with "X: on|off" gives "select X:
    // on|off".
    return *c.Arguments ? std::string(c.Name) + " " + c.Arguments : std::string(c.Name);
}

// Words of `text` on lines of at most `width` characters, each but the first indented by `indent`.
std::string Wrapped(const std::string& text, std::size_t first, std::size_t indent, std::size_t width) {
    std::string out;
    std::size_t column = first;
    for (const std::string& w : Words(text)) {
        // A line breaks only when it already holds more than the indent, so an over-long word
        // still sits alone on its line. For example, at width 110 and column 105, a 6-letter word
        // needs 112 columns and moves to column indent.
        if (column > indent && column + 1 + w.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > first || !out.empty()) {
            out += ' ';
            ++column;
        }
        out += w;
        column += w.size();
    }
    return out;
}

// Row order matters: matching takes the first row that fits, the usage text and Markdown table
// list rows in this order, and CommandsTakingYes names them by first appearance. Each row holds
// the name, the argument pattern, how it writes, the usage text and the handler.
const std::vector<ConsoleCommand> Commands = {
    {"drives", "", Writing::No,
     "the rows of the System drives table, then which device each drive of this host is and what holds a disk "
     "that is in use",
     PrintDrives},
    {"logical", "", Writing::No,
     "the rows of the Logical drives table, then each drive whose boot sector keeps it from being backed up, "
     "with the reason",
     PrintLogicalDrives},
    {"backup-drives", "", Writing::No, "the rows of the Backup drives table", PrintBackupDrives},
    {"technical", "1|2", Writing::No, "the rows of the two technical tables", PrintTechnicalTable},
    {"machine", "", Writing::No,
     "prints the machine file that describes this computer's disks (without a machine file they are the "
     "drives)",
     PrintMachine, false},
    {"summary", "", Writing::No, "the capacity summary line", PrintSummary},
    {"select", "X: on|off", Writing::Yes, "selects a drive for Backup, Restore and Verify and saves the settings",
     Select},
    {"backup", "", Writing::YesOnFreeDrives, "backs up the selected drives, then writes the recovery loader", Backup},
    {"verify", "", Writing::YesOnFreeDrives,
     "scans the BACKUP regions of the selected drives; its error rows are printed and saved", Verify},
    {"restore", YesFlag, Writing::YesOnFreeDrives,
     "restores the selected drives (`--yes` answers both questions; without it they are answered No, status 3); "
     "prints and saves the error log when a read or write failed",
     Restore},
    {"log", "errors|relocations|file-errors|files", Writing::No,
     "the rows of the log windows; the files log lives in memory only, so `log files` shows what this same run "
     "left (empty in a run of its own: `files-backup` prints it at its end)",
     PrintLog},
    {"schedule", "", Writing::No,
     "prints the automatic backup schedule: enabled or not, Full or Files, the frequency, the next time, the "
     "marked drives",
     PrintSchedule},
    {"schedule", "monthly DAY HH:MM", Writing::Yes,
     "sets a monthly backup on that day of the month at that time and the next time, as the Automatic backup "
     "window does",
     ScheduleFrequency},
    {"schedule", "weekly WEEKDAY HH:MM", Writing::Yes,
     "sets a weekly backup (WEEKDAY: `Sun` ... `Sat` or 1 = Sunday ... 7) and the next time", ScheduleFrequency},
    {"schedule", "daily HH:MM", Writing::Yes, "sets a daily backup at that time and the next time", ScheduleFrequency},
    {"schedule", "hourly MM", Writing::Yes, "sets an hourly backup at that minute and the next time",
     ScheduleFrequency},
    {"schedule", "full|files|enable|disable", Writing::Yes,
     "whole-partition or changed-files backups; automatic backups on or off", ScheduleSetting},
    {"auto", "X: on|off", Writing::Yes,
     "marks a drive for automatic backup (only a drive with a BACKUP drive and a valid boot sector)",
     MarkForAutomatic},
    {"tick", "", Writing::Yes,
     "one tick of the schedule's timer at the machine's clock, the console counting as the user being idle: runs "
     "the scheduled backup when it falls due in this minute, or late (once) when its time passed while nothing "
     "ran (the machine off or suspended, the clock moved on), then moves the schedule on from now; otherwise says "
     "when it is due. Status 1 when the run had errors or could not run (no backup in place yet: the schedule "
     "moves on all the same)",
     Tick},
    {"assign", "DOS BACKUP [--yes]", Writing::Yes,
     "the Drives dialog: assigns a BACKUP drive to a DOS drive (numbers as `drives` shows them), then Apply, "
     "which writes the identity sector of that drive only. A removable drive, or one whose master boot record "
     "cannot be read, is refused (status 3); a drive that "
     "holds something of the user's or copies of a DOS drive is written only with `--yes` (without it: status 3, "
     "nothing written); assigning the pair that is already on the disks writes nothing (status 0)",
     Assign},
    {"unassign", "BACKUP [--yes]", Writing::Yes,
     "the Drives dialog: takes a BACKUP drive from its DOS drive, then Apply, which writes the identity sector of "
     "that drive only; a drive that holds copies is written only with `--yes` (without it: status 3, nothing "
     "written)",
     Unassign},
    {"alias", "BACKUP SERIAL|clear", Writing::Yes,
     "the Alias dialog: give a BACKUP drive a DOS drive's serial (hexadecimal) as its alias, or clear it, then "
     "Apply; the BACKUP drive is not written",
     Alias},
    {"bootdisk", "", Writing::Yes,
     "the Boot disk window's Create: writes the recovery diskette in drive A (`[A:]` of the machine file); status "
     "3 with the floppy error when there is no writable diskette",
     BootDisk},
    {"check-now", "", Writing::YesOnFreeDrives,
     "checks every copy at once (the integrity window's Check Now) and prints the error log rows; status 1 when a "
     "copy has bad clusters",
     CheckNow},
    {"integrity", "monthly|weekly|daily|always", Writing::Yes,
     "the integrity check's schedule, as the window's option and Apply", IntegrityOption},
    {"compare", "X:", Writing::YesOnFreeDrives,
     "compares drive X: with its copy and prints the error log rows (status 1 when the data differ or a read "
     "failed, 3 when X: has no copy)",
     Compare},
    {"ls", "X:\\PATH", Writing::No,
     "the browser's two-sided listing of a folder (`X:\\` is the root; names match short or long names in any "
     "case), one tab-separated line per entry: `*` when the sides differ or `-`, then short name, long name, "
     "date, time and size (`<DIR>` for a folder) of the DOS side and of the BACKUP side (five empty fields for a "
     "side without the entry); status 2 for a folder on neither side",
     ListFolder},
    {"restore-files", "X:\\PATH [--yes]", Writing::YesOnFreeDrives,
     "the Restore Files button for that file, or for that folder (its files and its immediate sub-folders); "
     "`--yes` answers the question, without it the answer is No (status 3); each file that fails prints its step "
     "(status 1) (\"Cannot create the DOS Filename\", ...). The files are written through the volume's file "
     "system: the host folder of its `Mount=`, else our FAT16 writer or the NTFS library inside the image or "
     "device",
     RestoreFiles},
    {"files-backup", "X:", Writing::YesOnFreeDrives,
     "the Files Backup button for drive X: brings its copy up to date by copying only what changed since the last "
     "backup, then writes the recovery loader; prints the summary and any further messages, then the files log; "
     "status 3 when X: has no copy",
     FilesBackup},
};

}  // namespace

const std::vector<ConsoleCommand>& ConsoleCommands() { return Commands; }

const ConsoleCommand* MatchConsoleCommand(const std::vector<std::string>& args, bool yes, bool& nameKnown) {
    // nameKnown lets the caller tell an unknown command name apart from a known name given the
    // wrong arguments.
    nameKnown = false;
    if (args.empty()) return nullptr;
    for (const ConsoleCommand& c : Commands) {
        if (args[0] != c.Name) continue;
        nameKnown = true;
        const std::vector<std::string> words = Positional(c);
        // The argument count must equal the positional words plus the name, and --yes is only
        // allowed on rows that list it. For "schedule daily 07:30", the monthly row needs four
        // words and is skipped, while "daily HH:MM" fits.
        if (words.size() + 1 != args.size() || (yes && !TakesYes(c))) continue;
        bool matches = true;
        for (std::size_t i = 0; i < words.size() && matches; ++i) matches = WordMatches(words[i], args[i + 1]);
        if (matches) return &c;
    }
    return nullptr;
}

// Every form of a name is joined with " | ", so "schedule" gives its six forms and an unknown name
// gives "".
std::string CommandForms(const std::string& name) {
    std::string forms;
    for (const ConsoleCommand& c : Commands)
        if (name == c.Name) forms += (forms.empty() ? "" : " | ") + FormOf(c);
    return forms;
}

// Each name appears once, in table order, as "a, b and c"; with the rows above, the result is
// "restore, assign, unassign and restore-files".
std::string CommandsTakingYes() {
    std::vector<std::string> names;
    for (const ConsoleCommand& c : Commands)
        if (TakesYes(c) && std::find(names.begin(), names.end(), c.Name) == names.end()) names.push_back(c.Name);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

std::string ConsoleUsageText() {
    constexpr std::size_t Column = 42;
    constexpr std::size_t Width = 110;
    std::string text = "usage: zelvan-cli [--machine FILE] [--appdir DIR] COMMAND\ncommands:\n";
    for (const ConsoleCommand& c : Commands) {
        std::string line = "  " + FormOf(c);
        // The form is padded to column 42, while a longer form puts the usage on the next line,
        // indented by 42. For example, "  select X: on|off" is 18 characters and gets 24 spaces.
        line += line.size() < Column ? std::string(Column - line.size(), ' ') : "\n" + std::string(Column, ' ');
        // first and indent are both Column, so the first word of a usage never wraps; later words
        // wrap at Width.
        text += line + Wrapped(WithoutBackquotes(c.Usage), Column, Column, Width) + "\n";
    }
    return text;
}

std::string ConsoleCommandTableMarkdown() {
    auto cell = [](const std::string& s) {
        std::string out;
        // Bars are escaped so that patterns such as "on|off" do not split the Markdown row into
        // extra cells.
        for (char ch : s) out += ch == '|' ? std::string("\\|") : std::string(1, ch);
        return out;
    };
    std::string table = "| command | writes | does |\n|---|---|---|\n";
    for (const ConsoleCommand& c : Commands)
        table += "| `" + cell(FormOf(c)) + "` | " + (c.Writes == Writing::No ? "no" : "yes") + " | " + cell(c.Usage) +
                 " |\n";
    return table;
}

}  // namespace zelvorin
