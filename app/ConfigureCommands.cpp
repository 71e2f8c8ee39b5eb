/*
 * Runs the assign, unassign, alias and bootdisk commands on the drive model, one call each. Each
 * runner first checks its argument count. It then turns the typed drive numbers into rows of
 * DosDriveList and BackupDriveList and refuses states that conflict. Only then does it change the
 * model, print the resulting rows and apply them to the disks. RunConfigureCommand picks the
 * runner by args[0], and every path ends in one of three statuses: 0 done, 2 usage and 3 refused.
 */
#include "app/ConfigureCommands.h"

#include <charconv>
#include <cstdint>
#include <iostream>

#include "disk/DriveContents.h"
#include "disk/DrivePairing.h"
#include "diskette/RecoveryDiskette.h"
#include "operations/DriveConfiguration.h"
#include "state/Messages.h"

namespace zelvorin {

const char* const ConfigureUsage =
    "  assign DOS BACKUP [--yes]               assign BACKUP drive number BACKUP to DOS drive number DOS\n"
    "                                          (--yes: erase what the drive holds, re-pair a drive with copies)\n"
    "  unassign BACKUP [--yes]                 take BACKUP drive number BACKUP from its DOS drive\n"
    "                                          (--yes: also when it holds copies)\n"
    "  alias BACKUP SERIAL|clear               give a BACKUP drive a DOS drive's serial (hexadecimal) as alias\n"
    "  bootdisk                                write the recovery diskette in drive A\n";

namespace {

constexpr int ExitDone = 0;
constexpr int ExitRefused = 3;
constexpr int ExitUsage = 2;

// Writes to standard error with the program's name and returns ExitUsage, so each failed check can
// end with a single `return Usage(...)`.
int Usage(const std::string& message) {
    std::cerr << "zelvan-cli: " << message << "\n";
    return ExitUsage;
}

// A decimal drive number as the dialogs show it; 0 when the text is not one.
int DriveNumberFrom(const std::string& text) {
    int value = 0;
    // The whole text must be consumed and the value must be positive: "2" gives 2, while "2a" (end
    // stops early), "0", "-1" and "" all give 0.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

// Linear search by drive number that returns the index of the row in DosDriveList, or -1 when no
// row has that number.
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

// Prints the usage message itself and returns -1; callers only turn -1 into ExitUsage and print
// nothing more.
int BackupRowArgument(const std::string& text) {
    const int row = BackupRowOf(DriveNumberFrom(text));
    if (row < 0) Usage("drive " + text + " is not a BACKUP or removable drive (see the drives command)");
    return row;
}

void PrintRows(const std::vector<std::string>& rows) {
    for (const std::string& row : rows) std::cout << row << "\n";
}

int RunAssign(const std::vector<std::string>& args) {
    if (args.size() != 3) return Usage("assign needs a DOS drive number and a BACKUP drive number, e.g. assign 1 2");
    const int dosRow = DosRowOf(DriveNumberFrom(args[1]));
    if (dosRow < 0) return Usage("drive " + args[1] + " is not a DOS drive (see the drives command)");
    const int backupRow = BackupRowArgument(args[2]);
    if (backupRow < 0) return ExitUsage;
    const BackupDriveRow& backup = BackupDriveList[backupRow];
    // A removable drive is refused before any pairing check, so nothing about its current DOS
    // drive is reported.
    if (backup.Removable) {
        std::cout << RemovableRefusalText(backup.DriveNumber) << ".\n";
        return ExitRefused;
    }
    // A BACKUP drive serves one DOS drive at a time. For example, if backup.DosDrive is 1 and DOS
    // drive 2 is asked for, the command is refused with nothing written.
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
    // The BackupSmaller warning is shown but does not stop the assignment. The rows are printed
    // before Apply writes them, and a failed Apply ends as ExitRefused.
    if (AddBackupAssignment(dosRow, backupRow).BackupSmaller) ShowMessage(BackupSmallerText, MessagePlain, false);
    PrintRows(ConfigRows());
    return ApplyDriveAssignments() ? ExitDone : ExitRefused;
}

int RunUnassign(const std::vector<std::string>& args) {
    if (args.size() != 2) return Usage("unassign needs a BACKUP drive number, e.g. unassign 2");
    const int backupRow = BackupRowArgument(args[1]);
    if (backupRow < 0) return ExitUsage;
    // RemoveBackupAssignment returns false when the drive has no DOS drive, and the model is then
    // left as it was.
    if (!RemoveBackupAssignment(backupRow)) {
        std::cout << "Backup drive " << args[1] << " is not assigned to a DOS drive.\n";
        return ExitRefused;
    }
    PrintRows(ConfigRows());
    return ApplyDriveAssignments() ? ExitDone : ExitRefused;
}

int RunAlias(const std::vector<std::string>& args) {
    if (args.size() != 3)
        return Usage("alias needs a BACKUP drive number and a serial or clear, e.g. alias 2 1E5C0A01");
    const int backupRow = BackupRowArgument(args[1]);
    if (backupRow < 0) return ExitUsage;
    if (args[2] == "clear") {
        ClearAlias(backupRow);
    } else {
        std::uint32_t serial = 0;
        const std::string& text = args[2];
        // Parses in base 16 into 32 bits: "1E5C0A01" parses, nine significant digits overflow to
        // result_out_of_range, and "0x1E" stops at the x so end falls short.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), serial, 16);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return Usage("the alias " + text + " is not a hexadecimal serial of at most eight digits");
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

int RunBootDisk(const std::vector<std::string>& args) {
    if (args.size() != 1) return Usage("bootdisk takes no arguments");
    const bool made = CreateRecoveryDiskette();
    std::cout << (made ? BootDiskCreatedText : FloppyErrorText) << "\n";
    return made ? ExitDone : ExitRefused;
}

}  // namespace

bool IsConfigureCommand(const std::string& command) {
    return command == "assign" || command == "unassign" || command == "alias" || command == "bootdisk";
}

// args.at(0) throws std::out_of_range on an empty vector. Any command other than the first three
// runs bootdisk, so callers check IsConfigureCommand first.
int RunConfigureCommand(const std::vector<std::string>& args) {
    const std::string& command = args.at(0);
    if (command == "assign") return RunAssign(args);
    if (command == "unassign") return RunUnassign(args);
    if (command == "alias") return RunAlias(args);
    return RunBootDisk(args);
}

}  // namespace zelvorin
