// The console's command table is the one list of its commands: the README's table, --help and
// the writer lock all follow it, and a command line reaches exactly the row it matches.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/ConsoleCommands.h"
#include "platform/AppPaths.h"
#include "state/InstanceLock.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

std::string FormOf(const ConsoleCommand& c) {
    return *c.Arguments ? std::string(c.Name) + " " + c.Arguments : std::string(c.Name);
}

// The README's command table: from its heading row to the first line that is not a table row.
std::string ReadmeCommandTable() {
    std::ifstream in(fs::path(ZELVORIN_SOURCE_DIR) / "README.md");
    std::string table, line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.rfind("| command | writes | does |", 0) == 0) inTable = true;
        if (!inTable) continue;
        if (line.empty() || line[0] != '|') break;
        table += line + "\n";
    }
    return table;
}

TEST(ConsoleCommandTable, TheReadmeTableIsTheTable) {
    EXPECT_EQ(ReadmeCommandTable(), ConsoleCommandTableMarkdown())
        << "README.md's table of zelvan-cli commands must be, line for line:\n"
        << ConsoleCommandTableMarkdown();
}

// The manual page groups the commands in its own words, but names every one of them.
TEST(ConsoleCommandTable, TheManualPageNamesEveryCommand) {
    std::ifstream in(fs::path(ZELVORIN_SOURCE_DIR) / "docs" / "man" / "zelvan-cli.1");
    std::string commands, line;
    bool inCommands = false;
    while (std::getline(in, line)) {
        if (line.rfind(".SH ", 0) == 0) inCommands = line == ".SH COMMANDS";
        if (inCommands && line.rfind(".B", 0) == 0) commands += " " + line + " ";
    }
    ASSERT_FALSE(commands.empty()) << "no COMMANDS section";
    for (const ConsoleCommand& c : ConsoleCommands()) {
        const std::string name = c.Name;
        bool named = false;
        for (std::size_t at = commands.find(name); at != std::string::npos && !named;
             at = commands.find(name, at + 1)) {
            const auto wordEdge = [](char ch) { return !(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-'); };
            named = wordEdge(commands[at - 1]) && wordEdge(commands[at + name.size()]);
        }
        EXPECT_TRUE(named) << name << " is not in the manual page's COMMANDS section";
    }
}

TEST(ConsoleCommandTable, EachFormIsOneRowWithAHandler) {
    std::set<std::string> forms;
    for (const ConsoleCommand& c : ConsoleCommands()) {
        EXPECT_TRUE(forms.insert(FormOf(c)).second) << FormOf(c);
        EXPECT_NE(c.Handler, nullptr) << FormOf(c);
        EXPECT_NE(std::string(c.Usage), "") << FormOf(c);
    }
}

// A command line reaches the row whose arguments it fits; the schedule's rows decide whether it
// writes; a name of the table with arguments no row takes is known but unmatched.
TEST(ConsoleCommandTable, CommandLinesReachTheirRow) {
    struct Case {
        std::vector<std::string> args;
        bool yes;
        const char* form;  // the row reached, or null
        bool known;
    };
    const Case cases[] = {
        {{"schedule"}, false, "schedule", true},
        {{"schedule", "daily", "03:00"}, false, "schedule daily HH:MM", true},
        {{"schedule", "weekly", "Sun", "03:00"}, false, "schedule weekly WEEKDAY HH:MM", true},
        {{"schedule", "files"}, false, "schedule full|files|enable|disable", true},
        {{"schedule", "sometimes"}, false, nullptr, true},
        {{"schedule", "daily"}, false, nullptr, true},
        {{"technical", "2"}, false, "technical 1|2", true},
        {{"technical", "3"}, false, nullptr, true},
        {{"select", "C:", "on"}, false, "select X: on|off", true},
        {{"select", "C:"}, false, nullptr, true},
        {{"alias", "2", "clear"}, false, "alias BACKUP SERIAL|clear", true},
        {{"alias", "2", "1E5C0A01"}, false, "alias BACKUP SERIAL|clear", true},
        {{"restore"}, true, "restore [--yes]", true},
        {{"restore"}, false, "restore [--yes]", true},
        {{"backup"}, true, nullptr, true},
        {{"check-now", "C:"}, false, nullptr, true},
        {{"restore-files", "C:\\DOS"}, true, "restore-files X:\\PATH [--yes]", true},
        {{"frobnicate"}, false, nullptr, false},
    };
    for (const Case& c : cases) {
        bool known = false;
        const ConsoleCommand* row = MatchConsoleCommand(c.args, c.yes, known);
        EXPECT_EQ(known, c.known) << c.args[0];
        EXPECT_EQ(row ? FormOf(*row) : std::string("(none)"), c.form ? c.form : "(none)") << c.args[0];
    }
    bool known = false;
    EXPECT_EQ(MatchConsoleCommand({"schedule"}, false, known)->Writes, Writing::No);
    EXPECT_NE(MatchConsoleCommand({"schedule", "daily", "03:00"}, false, known)->Writes, Writing::No);
    EXPECT_EQ(CommandsTakingYes(), "restore, assign, unassign and restore-files");
}

// A command line for a row: each placeholder a value of its kind, each choice its first word.
std::vector<std::string> SampleArguments(const ConsoleCommand& c) {
    static const std::map<std::string, std::string> values = {
        {"X:", "C:"},  {"X:\\PATH", "C:\\"}, {"DOS", "1"},         {"BACKUP", "2"},
        {"DAY", "1"},  {"HH:MM", "03:00"},   {"WEEKDAY", "Sun"},   {"MM", "5"}};
    std::vector<std::string> args = {c.Name};
    std::istringstream in(c.Arguments);
    for (std::string word; in >> word;) {
        if (word == "[--yes]") continue;
        const std::string first = word.substr(0, word.find('|'));
        args.push_back(values.count(first) ? values.at(first) : first);
    }
    return args;
}

// While another program holds the writer lock, every row the table marks as writing refuses
// with status 3 and names the holder, and every other row runs: the lock follows the table.
TEST(ConsoleCommandTable, TheWriterLockFollowsTheTable) {
    TestFolder folder;
    const std::string description = NamedDisk("demo");
    ASSERT_TRUE(BuildDisk(description, folder / "dos.img", folder / "dos.layout").ok);
    ASSERT_TRUE(BuildBackupDisk(folder / "backup.img", folder / "dos.img", 64).ok);
    std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n";
    const std::string dosBefore = ReadWholeFile(folder / "dos.img");
    const std::string backupBefore = ReadWholeFile(folder / "backup.img");

    SetAppPath(folder.Path().string());
    std::string holder;
    ASSERT_TRUE(TakeWriterLock("Zelvan", holder));
    const fs::path cli = fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli";
    for (const ConsoleCommand& c : ConsoleCommands()) {
        if (!c.UsesDriveModel) continue;
        std::vector<std::string> argv = {cli.string(), "--machine", (folder / "machine.ini").string(), "--appdir",
                                         folder.Path().string()};
        const std::vector<std::string> args = SampleArguments(c);
        argv.insert(argv.end(), args.begin(), args.end());
        const ToolResult r = RunTool(argv);
        const bool refused = r.exitStatus == 3 && r.output.find("is writing to these disks") != std::string::npos;
        EXPECT_EQ(refused, c.Writes != Writing::No) << FormOf(c) << ": " << r.exitStatus << " " << r.output;
    }
    ReleaseWriterLock();
    EXPECT_EQ(ReadWholeFile(folder / "dos.img"), dosBefore);
    EXPECT_EQ(ReadWholeFile(folder / "backup.img"), backupBefore);
}

// --help shows every row of the table.
TEST(ConsoleCommandTable, HelpShowsEveryRow) {
    const ToolResult help = RunTool({(fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli").string(), "--help"});
    ASSERT_EQ(help.exitStatus, 0);
    for (const ConsoleCommand& c : ConsoleCommands()) {
        // The form, then its usage on the same line or, for a long form, on the next.
        const std::string line = "\n  " + FormOf(c);
        bool shown = false;
        for (std::size_t at = help.output.find(line); at != std::string::npos && !shown;
             at = help.output.find(line, at + 1)) {
            const char next = help.output[at + line.size()];
            shown = next == ' ' || next == '\n';
        }
        EXPECT_TRUE(shown) << FormOf(c);
    }
}

}  // namespace
