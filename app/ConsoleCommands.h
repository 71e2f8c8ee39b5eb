// The commands of zelvan-cli, as one table: each command's name, the arguments it takes, whether
// it writes (and so takes the writer lock), what it does, and the handler that runs it over the
// drive model start-up built. The usage of --help, the writer-lock decision and the README's
// command table are all made from this table, so none of them can name a command the others
// do not know.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/ConsoleView.h"

namespace zelvorin {

// The exit statuses of every command.
constexpr int ExitDone = 0;     // done, without errors
constexpr int ExitErrors = 1;   // done, with errors logged (or a scheduled run that failed or was missed)
constexpr int ExitUsage = 2;    // bad usage or a bad machine file
constexpr int ExitRefused = 3;  // refused: another writer, a drive in use, nothing to do it on, a No

// What a command writes decides what the console does before it runs.
enum class Writing {
    No,   // reads the disks and the settings only: no writer lock, it never waits
    Yes,  // writes the settings, the logs or a drive: holds the writer lock for its whole run
    // An operation over the drives: holds the writer lock, and is refused when another program
    // holds one of the machine's drives open (the drive model would be built without it and the
    // operation would fail on it part-way).
    YesOnFreeDrives,
};

// Error entries and file errors recorded from the moment this is made on: the entries count
// even when the operation cleared the list again within the run.
class RunErrors {
public:
    RunErrors();
    bool Any() const;

private:
    std::uint64_t added_;
    std::size_t fileErrors_;
};

// What a handler gets: the command line's words (args[0] is the command) and the run's view and
// error count.
struct CommandRun {
    const std::vector<std::string>& Args;
    ConsoleView& View;
    const RunErrors& Errors;
};

struct ConsoleCommand {
    const char* Name;
    // The words after the name: a literal word, choices "a|b", an upper-case placeholder for a
    // value ("X:", "DOS", "HH:MM"), and "[--yes]" when the flag answers the command's questions.
    const char* Arguments;
    Writing Writes;
    // What the command does: a line of --help and a row of the README's table (inline code in
    // backquotes, which --help leaves out).
    const char* Usage;
    int (*Handler)(const CommandRun& run);
    // False for a command about the host itself, run before any machine file is read.
    bool UsesDriveModel = true;
};

// Every command, in the order --help and the README list them. A name may have several rows,
// one per form of its arguments (the schedule's settings).
const std::vector<ConsoleCommand>& ConsoleCommands();

// The row whose name and arguments match the command line; null when none does (`nameKnown`
// then says whether the name itself is a command). `yes` is whether --yes was given.
const ConsoleCommand* MatchConsoleCommand(const std::vector<std::string>& args, bool yes, bool& nameKnown);
// The forms of a command's arguments, for its usage error: "select X: on|off".
std::string CommandForms(const std::string& name);
// The commands that take --yes, for its usage error: "restore, restore-files, assign and unassign".
std::string CommandsTakingYes();

// The usage text of --help: the synopsis and one entry per row of the table.
std::string ConsoleUsageText();
// The README's command table: its heading and one Markdown row per row of the table.
std::string ConsoleCommandTableMarkdown();

}  // namespace zelvorin
