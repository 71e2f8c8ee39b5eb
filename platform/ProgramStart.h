// Starting another program by command line, as the setup program starts the backup program at
// its end. The program is started directly (never through a shell), so a folder name typed by
// the user is a file name and nothing else. The machine file's [System] StartedPrograms= names a
// file into which the stand-in appends each command line instead of starting the program; the
// tests of the setup program use it.
#pragma once
#include <string>
#include <vector>

namespace zelvorin::platform {

// Starts `program` with `arguments` in a window of its own and does not wait for it. The child
// gets the machine file of this program (ZELVORIN_MACHINE). Answers false when it could not be
// started (or recorded).
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments);

// The command line as it is recorded: the program and the arguments, separated by one blank.
std::string ProgramCommandLine(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace zelvorin::platform
