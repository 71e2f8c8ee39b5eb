// zelvan-cli: the console front end. It builds the drive model exactly as Zelvan does at
// start-up and runs one command of the table in app/ConsoleCommands over it.
#include <iostream>
#include <string>
#include <vector>

#include "app/ConsoleCommands.h"
#include "app/ConsoleView.h"
#include "disk/SectorAccess.h"
#include "platform/DeviceIo.h"
#include "platform/MachineFile.h"
#include "platform/AppPaths.h"
#include "shell/DriveModel.h"
#include "state/InstanceLock.h"
#include "operations/FileSystemTables.h"

using namespace zelvorin;

namespace {

const char* const ExitStatusText =
    "exit status:\n"
    "  0  done, without errors\n"
    "  1  done, with errors logged (read or file errors, bad clusters, a drive skipped or stopped), or a\n"
    "     scheduled backup that failed or could not run\n"
    "  2  bad usage or a bad machine file\n"
    "  3  refused: another program writes these disks (it is named), a drive is in use, nothing to do it\n"
    "     on, or a question answered No\n";

int UsageError(const std::string& message) {
    std::cerr << "zelvan-cli: " << message << "\n" << ConsoleUsageText();
    return ExitUsage;
}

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
            std::cout << ConsoleUsageText() << ExitStatusText;
            return ExitDone;
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) return UsageError("no command given");
    bool nameKnown = false;
    const ConsoleCommand* command = MatchConsoleCommand(args, answerYes, nameKnown);
    if (!nameKnown) return UsageError("unknown command '" + args[0] + "'");
    if (command == nullptr) {
        if (answerYes && MatchConsoleCommand(args, false, nameKnown) != nullptr)
            return UsageError("--yes belongs to " + CommandsTakingYes());
        return UsageError("usage: " + CommandForms(args[0]));
    }
    ConsoleView view(answerYes);
    // A command about this host itself, whatever machine file the other commands would use.
    if (!command->UsesDriveModel) {
        const RunErrors errors;
        return command->Handler(CommandRun{args, view, errors});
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
    // A lock that cannot be had at all is an error of its own: this writer would not know that
    // it is alone, so it writes nothing.
    if (std::string refusal; command->Writes != Writing::No) {
        const WriterLockState lock = TryWriterLock("zelvan-cli " + args[0], refusal);
        if (lock != WriterLockState::Taken) {
            std::cout << refusal << "\n";
            return lock == WriterLockState::CannotLock ? ExitErrors : ExitRefused;
        }
    }

    platform::SetView(&view);
    const RunErrors errors;
    if (std::string drive; command->Writes == Writing::YesOnFreeDrives && DriveInUse(drive)) {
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
    return command->Handler(CommandRun{args, view, errors});
}
