// The unattended mode of Ornivel and Morrack: the same pages run with answers given on the
// command line, each step printed; status 0 when the setup ran to its end, 1 with the page's
// error text when it stopped, 2 for a bad command line, 3 when a drive named to become a BACKUP
// drive is in use (something else holds it) and nothing was written. It writes only the disks it
// is told to: without --backup N it stops after the summary (status 1) and prints what it would
// have paired; a --backup N that does not name a fixed drive that can be made a BACKUP drive
// stops the run before anything is written (status 1).
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace zelvorin {

struct QuietAnswers {
    std::string SourceFolder;    // Ornivel: the source folder (empty = the program's own folder)
    std::string Folder;          // --folder: the installation folder
    bool Startup = false;        // --startup: "Yes" on the Startup question
    std::vector<int> Backup;     // --backup N: switch drive N to BACKUP
    bool NoStart = false;        // --no-start: leave the final page with "Exit Setup"
    bool ReplaceCopies = false;  // --replace-copies: "Yes" to re-pairing a BACKUP drive with copies
};

// Reads the command line (after the program name). Answers false with a reason on bad usage.
bool ParseQuietArguments(const std::vector<std::string>& args, bool setup, QuietAnswers& answers, std::string& error);
// True when the command line asks for the unattended mode.
bool WantsQuietMode(const std::vector<std::string>& args);

int RunQuietSetup(const QuietAnswers& answers, const std::string& programFolder, std::ostream& out);
int RunQuietConfiguration(const QuietAnswers& answers, const std::string& programFolder, std::ostream& out);

}  // namespace zelvorin
