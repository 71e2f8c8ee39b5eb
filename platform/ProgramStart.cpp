/*
 * Starts another program by a direct spawn. When the current machine names a StartedPrograms file,
 * it instead appends the command line to that file and starts nothing. The child receives this
 * process's environment with ZELVORIN_MACHINE set to this machine's file path, and runs in a new
 * session without being waited for.
 */
#include "platform/ProgramStart.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/MachineFile.h"

extern char** environ;

namespace zelvorin::platform {

std::string ProgramCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = program;
    // Arguments are joined with single blanks and no quoting, so in the record an argument
    // containing a blank looks like two.
    for (const std::string& a : arguments) line += " " + a;
    return line;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    const Machine& machine = CurrentMachine();
    if (!machine.StartedPrograms.empty()) {
        std::ofstream log(machine.StartedPrograms, std::ios::app);
        log << ProgramCommandLine(program, arguments) << "\n";
        return static_cast<bool>(log.flush());
    }
    // The started program works on the same machine as this one.
    std::vector<std::string> environment;
    // Every existing ZELVORIN_MACHINE entry is dropped, so the child sees at most one, the one
    // that points at this process's machine file.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ZELVORIN_MACHINE=", 0) != 0) environment.emplace_back(*e);
    if (!machine.FilePath.empty()) environment.push_back("ZELVORIN_MACHINE=" + machine.FilePath);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The started program outlives this one: it gets a session of its own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    // posix_spawn does not search PATH, so program must be a path to the file. The result tells
    // only whether the spawn itself succeeded, not how the child ends.
    const int error = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    return error == 0;
}

}  // namespace zelvorin::platform
