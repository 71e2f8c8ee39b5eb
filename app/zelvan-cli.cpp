// zelvan-cli: the console front end. It builds the drive model exactly as Zelvan does at
// start-up and runs one command over it.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/ConfigureCommands.h"
#include "app/ConsoleView.h"
#include "checks/IntegrityCheck.h"
#include "checks/IntegritySchedule.h"
#include "checks/PartitionCompare.h"
#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "filesys/Browser.h"
#include "filesys/BrowserPath.h"
#include "operations/ChangedFilesBackup.h"
#include "filesys/SelectedFileRestore.h"
#include "imaging/FatChainCheck.h"
#include "imaging/ImagingState.h"
#include "operations/Operations.h"
#include "logs/LogFiles.h"
#include "platform/SystemRestart.h"
#include "state/ProgramState.h"
#include "logs/InformationTables.h"
#include "platform/Clock.h"
#include "state/DriveRows.h"
#include "platform/Controls.h"
#include "platform/HostDisks.h"
#include "platform/MachineFile.h"
#include "platform/AppPaths.h"
#include "operations/ScheduleConsole.h"
#include "state/DisksInUse.h"
#include "shell/DriveModel.h"
#include "state/InstanceLock.h"
#include "logs/OperationOutcome.h"
#include "disk/SectorAccess.h"
#include "platform/DeviceIo.h"
#include "state/Settings.h"
#include "operations/FileSystemTables.h"

using namespace zelvorin;

namespace {

// The exit statuses of every command.
constexpr int ExitDone = 0;     // done, without errors
constexpr int ExitErrors = 1;   // done, with errors logged (or a scheduled run that failed or was missed)
constexpr int ExitUsage = 2;    // bad usage or a bad machine file
constexpr int ExitRefused = 3;  // refused: another writer, a drive in use, nothing to do it on, a No

const char* const Usage =
    "usage: zelvan-cli [--machine FILE] [--appdir DIR] COMMAND\n"
    "commands:\n"
    "  drives | logical | backup-drives | technical 1 | technical 2   information tables\n"
    "  summary                                                        capacity summary line\n"
    "  machine                                                        print the machine file of this host\n"
    "  select X: on|off                                               select a drive for Backup\n"
    "  backup                                  back up the selected drives, then write the recovery loader\n"
    "  verify                                  scan the BACKUP regions of the selected drives\n"
    "  restore [--yes]                         restore the selected drives (--yes answers both questions)\n"
    "  files-backup X:                         bring the copy of drive X: up to date with its changed files\n"
    "  log errors|relocations|file-errors|files   the log windows' rows\n"
    "  check-now                               check the copies at once and print the error log\n"
    "  integrity monthly|weekly|daily|always   the integrity check's schedule\n"
    "  compare X:                              compare drive X: with its copy and print the error log\n"
    "  ls X:\\PATH                              the two-sided listing of a folder (tab-separated)\n"
    "  restore-files X:\\PATH [--yes]           Restore Files for that file or folder (--yes answers Yes)\n";

const char* const ExitStatusText =
    "exit status:\n"
    "  0  done, without errors\n"
    "  1  done, with errors logged (read or file errors, bad clusters, a drive skipped or stopped), or a\n"
    "     scheduled backup that failed or could not run\n"
    "  2  bad usage or a bad machine file\n"
    "  3  refused: another program writes these disks (it is named), a drive is in use, nothing to do it\n"
    "     on, or a question answered No\n";

// Commands that neither write a disk, the settings nor the logs: they never take the writer lock
// and never wait. Every other one takes it for its whole run, or refuses when another program
// holds it.
const std::vector<std::string> ReadOnlyCommands = {"drives", "logical", "backup-drives", "technical", "summary",
                                                   "log",    "ls"};

// Commands whose run ends with status 1 when it recorded errors.
// (The comparison reports every region in the error log; it judges its own findings.)
const std::vector<std::string> OperationCommands = {"backup",    "verify", "restore",      "files-backup",
                                                    "check-now", "tick",   "restore-files"};

int UsageError(const std::string& message) {
    std::cerr << "zelvan-cli: " << message << "\n" << Usage << ScheduleUsage << ConfigureUsage;
    return ExitUsage;
}

bool OneOf(const std::vector<std::string>& list, const std::string& command) {
    return std::find(list.begin(), list.end(), command) != list.end();
}

// Error entries and file errors recorded from the moment this is made on: the entries count
// even when the operation cleared the list again within the run.
class RunErrors {
public:
    RunErrors() : added_(ErrorEntriesAdded()), fileErrors_(FileErrorList.size()) {}
    bool Any() const { return ErrorEntriesAdded() > added_ || FileErrorList.size() > fileErrors_; }

private:
    std::uint64_t added_;
    std::size_t fileErrors_;
};

// A drive of the machine that another program holds open: the drive model would be built
// without it and a disk operation would fail on it part-way, so the command is refused before
// anything is read or written.
bool DriveInUse(std::string& which) {
    const platform::Machine& machine = platform::CurrentMachine();
    for (std::size_t n = 0; n < machine.PhysicalDrives.size(); ++n) {
        // A disk of this host known to be in use (mounted, in a volume group) is never written;
        // the commands that would write it are refused with what holds it.
        if (!machine.PhysicalDrives[n].InUse.empty()) continue;
        DriveHandle h = OpenDrive(PhysicalDriveName(static_cast<int>(n)), DriveAccess::Read);
        if (h != InvalidDrive) {
            CloseDrive(h);
        } else if (platform::GetLastError() == platform::ERROR_SHARING_VIOLATION) {
            which = "Physical drive " + std::to_string(n + 1);
            return true;
        }
    }
    return false;
}

// After the drives' rows: which device each drive of this host is, and what holds a disk in use.
void PrintDriveStates() {
    const platform::Machine& machine = platform::CurrentMachine();
    for (const PhysicalDrive& d : PhysicalDrives) {
        const platform::MachineDisk& disk = machine.PhysicalDrives[d.DriveNumber - 1u];
        if (!machine.FromHost && disk.InUse.empty()) continue;
        std::cout << "  " << d.DriveNumber << "\t" << disk.Path << (disk.InUse.empty() ? "" : "\t" + disk.InUse)
                  << "\n";
    }
}

// The disks the command would write, when one of them is in use: the refusal to print.
std::string RefusalForDisksInUse(const std::vector<std::string>& args) {
    const std::string& command = args[0];
    auto driveOf = [&](const std::string& path) {
        return path.size() >= 2 ? std::toupper(static_cast<unsigned char>(path[0])) - 'C' : -1;
    };
    auto driveNumber = [&](const std::string& text) {
        try {
            return std::vector<int>{std::stoi(text)};
        } catch (const std::exception&) {
            return std::vector<int>{};
        }
    };
    if (command == "restore") return InUseRefusal(RestoreTargets());
    if (command == "restore-files") return InUseRefusal(DosDriveOf(driveOf(args[1])));
    if (command == "backup") return InUseRefusal(BackupTargets());
    // The scan writes the copies' FATs, bad-cluster marks and table sectors back.
    if (command == "verify") return InUseRefusal(BackupTargets());
    if (command == "files-backup") return InUseRefusal(BackupDriveOf(driveOf(args[1])));
    if (command == "assign" && args.size() == 3) return InUseRefusal(driveNumber(args[2]));
    if (command == "unassign" && args.size() == 2) return InUseRefusal(driveNumber(args[1]));
    return {};
}

void PrintRows(const InformationTable& table) {
    for (const std::string& row : table.Rows) std::cout << row << "\n";
}

// The logical drives' rows, then a line for each drive whose boot sector keeps it from being
// backed up, with the reason.
void PrintLogicalDrives() {
    PrintRows(LogicalDrivesTable());
    for (int i = 0; i < LogicalDriveCount; ++i)
        if (!LogicalDrives[i].BootFault.empty())
            std::cout << "  " << DriveLetter(i) << ":\t" << DriveRowText(i) << "\n";
}

// "C:" (any case) to a logical drive index, or -1.
int DriveIndexFromText(const std::string& text) {
    if (text.size() != 2 || text[1] != ':') return -1;
    const int index = std::toupper(static_cast<unsigned char>(text[0])) - 'C';
    return index >= 0 && index < LogicalDriveCount ? index : -1;
}

int RunSelect(const std::vector<std::string>& args) {
    if (args.size() != 3 || (args[2] != "on" && args[2] != "off"))
        return UsageError("select needs a drive and on or off, e.g. select C: on");
    const int index = DriveIndexFromText(args[1]);
    if (index < 0) return UsageError("no logical drive " + args[1]);
    if (!(LogicalDrives[index].Flags & FlagPaired)) {
        std::cout << "Drive " << args[1] << " has no BACKUP drive and cannot be selected.\n";
        return ExitRefused;
    }
    std::uint16_t& flags = DriveHistory[index].Flags;
    if (args[2] == "on")
        flags |= SelectedForBackup;
    else
        flags &= static_cast<std::uint16_t>(~SelectedForBackup);
    SaveSettings();
    std::cout << DriveLetter(index) << ": " << (args[2] == "on" ? "selected" : "not selected") << "\n";
    return ExitDone;
}

// The Backup button: the operation, then the recovery loader on every BACKUP drive.
int RunBackup() {
    const bool ran = RunBackupCommand();
    if (!FileErrorList.empty()) ConsoleView::PrintLog(platform::LogWindow::FileErrors);
    return ran ? ExitDone : ExitRefused;
}

int RunVerify() {
    const bool ran = RunVerifyCommand();
    // The verify durations and the notice flag outlive this run of the program.
    SaveSettings();
    return ran ? ExitDone : ExitRefused;
}

int RunRestore() {
    const bool ran = RunRestoreCommand();
    if (platform::RestartRequested())
        std::cout << "Zelvorin asks for a restart of the system so that it sees the restored drives.\n";
    return ran ? ExitDone : ExitRefused;
}

// The Check Now button; the check's duration and next day outlive this run of the program. Copies
// with bad clusters are errors of the run.
int RunCheckNowCommand() {
    RunCheckNow();
    SaveSettings();
    return BadBackupCount != 0 ? ExitErrors : ExitDone;
}

// An option of the integrity window, then Apply.
int RunIntegrityOption(const std::string& which) {
    static const std::pair<const char*, std::int16_t> options[] = {
        {"monthly", IntMonthly}, {"weekly", IntWeekly}, {"daily", IntDaily}, {"always", IntAlways}};
    for (const auto& [name, value] : options) {
        if (which != name) continue;
        Options.IntOption = value;
        Options.IntTime = IntegrityOptionDay(value, platform::Now());
        SaveSettings();
        std::cout << "Backup Integrity check scheduled for :"
                  << IntegrityDayText(Options.IntTime, Options.Flags & Use24Hour) << "\n";
    }
    return ExitDone;
}

// The Files Backup button on drive X:, then the recovery loader; the files log of the run at
// its end, as the System menu's Files log shows it.
int RunFilesBackup(const std::string& drive) {
    const int index = DriveIndexFromText(drive);
    if (index < 0) return UsageError("no logical drive " + drive);
    if (!(LogicalDrives[index].Flags & FlagBackedUp)) {
        std::cout << "Drive " << drive << " has no copy to bring up to date: back it up first.\n";
        return ExitRefused;
    }
    Busy = 1;
    Restoring = 0;
    Options.LogIndex = static_cast<std::int16_t>(index);
    const bool ran = StartFilesBackup();
    if (ran) WriteRecoveryLoader();
    Busy = 0;
    if (ran) ConsoleView::PrintLog(platform::LogWindow::Files);
    return ran ? ExitDone : ExitRefused;
}

// The Files button in comparison mode, on drive X:.
int RunCompare(const std::string& drive) {
    const int index = DriveIndexFromText(drive);
    if (index < 0) return UsageError("no logical drive " + drive);
    Options.LogIndex = static_cast<std::int16_t>(index);
    if (!ComparePartition()) {
        std::cout << "Drive " << drive << " has no BACKUP drive and cannot be compared.\n";
        return ExitRefused;
    }
    // Every region gets an entry with its count of differences; a difference in the data area or
    // a failed read is what makes the comparison find errors.
    static const std::vector<std::string> reports = {"Boot sector", "First FAT", "Second FAT", "Root",
                                                     "First Track", "Data area", "Summary"};
    bool errors = TotalErrors > 0;
    for (int i = 0; i < ErrorLog.Count && i < static_cast<int>(ErrorLog.Entries.size()); ++i) {
        std::string type(ErrorLog.Entries[std::size_t(i)].ErrorType.data(), ErrorTypeWidth);
        while (!type.empty() && type.back() == ' ') type.pop_back();
        if (!OneOf(reports, type)) errors = true;
    }
    return errors ? ExitErrors : ExitDone;
}

// The two-sided listing of a folder, one tab-separated line per entry in listing order.
int RunList(const std::string& path) {
    char letter = 0;
    std::vector<std::string> names;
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
int RunRestoreFiles(const std::string& path) {
    char letter = 0;
    std::vector<std::string> names;
    if (!SplitBrowserPath(path, letter, names) || names.empty())
        return UsageError("restore-files needs the path of a file or folder, such as C:\\DOS\\EDIT.COM");
    const std::string last = names.back();
    names.pop_back();
    std::string error;
    if (!OpenBrowserFolders(letter, names, error)) {
        std::cout << "zelvan-cli: " << error << "\n";
        return ExitUsage;
    }
    const int index = FindListingEntry(last);
    if (index < 0 || !(FolderListing.Entries[std::size_t(index)].Flags & OnBackup)) {
        std::cout << "zelvan-cli: no file or folder " << path << " on the BACKUP side\n";
        return ExitUsage;
    }
    SelectListingEntry(index);
    if (!RestoreSelection()) return ExitRefused;
    // An item that could not be restored is in the error log: the request ended with errors.
    return ErrorLog.Count > 0 ? ExitErrors : ExitDone;
}

void PrintLogCommand(const std::string& which) {
    if (which == "errors") {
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
}

// Runs the command over the drive model start-up built; answers its own exit status.
int RunCommand(const std::vector<std::string>& args) {
    const std::string& command = args[0];
    if (command == "drives") {
        PrintRows(SystemDrivesTable());
        PrintDriveStates();
    } else if (command == "logical")
        PrintLogicalDrives();
    else if (command == "backup-drives")
        PrintRows(BackupDrivesTable());
    else if (command == "technical")
        PrintRows(args[1] == "1" ? TechnicalTable1() : TechnicalTable2());
    else if (command == "summary")
        std::cout << platform::ControlText(platform::Legend1) << "\n";
    else if (command == "select")
        return RunSelect(args);
    else if (command == "backup")
        return RunBackup();
    else if (command == "verify")
        return RunVerify();
    else if (command == "restore")
        return RunRestore();
    else if (command == "log")
        PrintLogCommand(args[1]);
    else if (command == "schedule")
        return RunScheduleCommand(args);
    else if (command == "auto")
        return RunAutoCommand(args);
    else if (command == "tick")
        return RunTickCommand();
    else if (IsConfigureCommand(command))
        return RunConfigureCommand(args);
    else if (command == "check-now")
        return RunCheckNowCommand();
    else if (command == "integrity")
        return RunIntegrityOption(args[1]);
    else if (command == "compare")
        return RunCompare(args[1]);
    else if (command == "ls")
        return RunList(args[1]);
    else if (command == "restore-files")
        return RunRestoreFiles(args[1]);
    else if (command == "files-backup")
        return RunFilesBackup(args[1]);
    return ExitDone;
}

// The operation's word in the line that ends a run with errors.
std::string OperationWord(const std::string& command) {
    if (command == "backup" || command == "tick") return "Backup";
    if (command == "verify") return "Verify";
    if (command == "restore" || command == "restore-files") return "Restore";
    if (command == "files-backup") return "Files Backup";
    if (command == "check-now") return "Integrity check";
    return "Comparison";
}

}  // namespace

int main(int argc, char** argv) {
    zelvorin::ConnectFileSystemTables();
    std::string machinePath;
    std::string appDir;
    std::vector<std::string> args;
    bool answerYes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--yes") {
            answerYes = true;
        } else if (a == "--machine" || a == "--appdir") {
            if (i + 1 >= argc) return UsageError(a + " needs a value");
            (a == "--machine" ? machinePath : appDir) = argv[++i];
        } else if (a == "-h" || a == "--help") {
            std::cout << Usage << ScheduleUsage << ConfigureUsage << ExitStatusText;
            return ExitDone;
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) return UsageError("no command given");
    const std::string& command = args[0];
    static const std::vector<std::string> known = {"drives",   "logical", "backup-drives", "technical",    "summary",
                                                   "select",   "backup",  "verify",        "restore",      "log",
                                                   "schedule", "auto",    "tick",          "check-now",    "integrity",
                                                   "compare",  "ls",      "restore-files", "files-backup", "machine"};
    if (std::find(known.begin(), known.end(), command) == known.end() && !IsConfigureCommand(command))
        return UsageError("unknown command '" + command + "'");
    if (command == "technical" && (args.size() != 2 || (args[1] != "1" && args[1] != "2")))
        return UsageError("technical needs 1 or 2");
    if (command == "log" && (args.size() != 2 || (args[1] != "errors" && args[1] != "relocations" &&
                                                  args[1] != "file-errors" && args[1] != "files")))
        return UsageError("log needs errors, relocations, file-errors or files");
    if (command == "integrity" && (args.size() != 2 || (args[1] != "monthly" && args[1] != "weekly" &&
                                                        args[1] != "daily" && args[1] != "always")))
        return UsageError("integrity needs monthly, weekly, daily or always");
    if (command == "compare" && args.size() != 2) return UsageError("compare needs a drive, e.g. compare C:");
    if ((command == "ls" || command == "restore-files") && args.size() != 2)
        return UsageError(command + " needs one path, e.g. " + command + " C:\\DOS");
    if (command == "files-backup" && args.size() != 2)
        return UsageError("files-backup needs a drive, e.g. files-backup C:");
    if (command != "technical" && command != "select" && command != "log" && command != "schedule" &&
        command != "auto" && !IsConfigureCommand(command) && command != "integrity" && command != "compare" &&
        command != "ls" && command != "restore-files" && command != "files-backup" && args.size() != 1)
        return UsageError(command + " takes no arguments");
    if (answerYes && command != "restore" && command != "restore-files" && command != "assign" && command != "unassign")
        return UsageError("--yes belongs to restore, restore-files, assign and unassign");
    // The machine file of this host, whatever machine file the other commands would use.
    if (command == "machine") {
        std::cout << platform::MachineFileText(platform::DiscoverHostMachine());
        return ExitDone;
    }

    SetAppPath(appDir.empty() ? RunningProgramFolder() : appDir);
    if (machinePath.empty()) machinePath = platform::DefaultMachinePath(SettingsFolder());
    std::string error;
    if (!platform::LoadMachineOrHost(machinePath, error)) {
        std::cerr << "zelvan-cli: " << error << "\n";
        return ExitUsage;
    }
    platform::ApplyMachineClock();
    // One writer per set of disks: held until the program ends, so a second writer (Zelvan, a
    // timer's tick, another console run, from any session) refuses at once instead of writing.
    const bool writes = !OneOf(ReadOnlyCommands, command) && !(command == "schedule" && args.size() == 1);
    // A lock that cannot be had at all is an error of its own: this writer would not know that
    // it is alone, so it writes nothing.
    if (std::string refusal; writes) {
        const WriterLockState lock = TryWriterLock("zelvan-cli " + command, refusal);
        if (lock != WriterLockState::Taken) {
            std::cout << refusal << "\n";
            return lock == WriterLockState::CannotLock ? ExitErrors : ExitRefused;
        }
    }

    ConsoleView view(answerYes);
    platform::SetView(&view);
    const RunErrors errors;
    const bool operation = OneOf(OperationCommands, command);
    if (std::string drive; (operation || command == "compare") && command != "tick" && DriveInUse(drive)) {
        std::cout << drive << " is in use by another program: nothing was done.\n";
        return ExitRefused;
    }
    ResetDriveModel();
    if (BuildDriveModel() == DriveModelResult::NoDrives) {
        std::cout << "Zelvorin did not detect any disk drives.\n";
        for (const std::string& unopened : platform::CurrentMachine().UnopenedDisks)
            std::cout << "  " << unopened << "\n";
        return ExitRefused;
    }
    // A disk of this host the command would write that something else holds (mounted, a member
    // of a volume group or an array): refused, naming what holds it.
    if (const std::string refusal = RefusalForDisksInUse(args); !refusal.empty()) {
        std::cout << refusal << "\n";
        return ExitRefused;
    }

    int status = RunCommand(args);
    // A run that recorded errors, or showed an error window, ends with status 1 and says so.
    if (operation && status == ExitDone && (errors.Any() || view.ErrorWindowsShown() > 0)) {
        status = ExitErrors;
        if (const std::string text = OperationErrorsText(OperationWord(command)); !text.empty())
            std::cout << text << "\n";
    }
    return status;
}
