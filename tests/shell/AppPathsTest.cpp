// Where the programs keep their files: beside a portable program, in the state folder for an
// installed one run by root, in the user's XDG folders for an installed one run by a user.
#include <gtest/gtest.h>

#include <cstdlib>

#include "logs/LogFiles.h"
#include "platform/AppPaths.h"
#include "platform/InstallFolders.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;

namespace {

// Sets an environment variable for the life of the object, then puts the old value back.
class EnvValue {
public:
    EnvValue(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvValue() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(AppPaths, FoldersFollowTheInstallAndTheUser) {
    EnvValue home("HOME", "/home/ann"), config("XDG_CONFIG_HOME", nullptr), state("XDG_STATE_HOME", nullptr);
    const std::string bin = InstalledBinFolder, data = InstalledDataFolder, var = InstalledStateFolder;
    struct Case {
        std::string program;
        bool root;
        ProgramFolders expected;
    } cases[] = {
        {"/opt/zelvorin", true, {"/opt/zelvorin", "/opt/zelvorin", "/opt/zelvorin"}},
        {"/opt/zelvorin", false, {"/opt/zelvorin", "/opt/zelvorin", "/opt/zelvorin"}},
        {bin, true, {var, var, data}},
        {bin + "/", true, {var, var, data}},
        {InstalledHelperFolder, true, {var, var, data}},
        {bin, false, {"/home/ann/.config/zelvorin", "/home/ann/.local/state/zelvorin", data}},
    };
    for (const Case& c : cases) {
        const ProgramFolders f = ChooseProgramFolders(c.program, c.root);
        EXPECT_EQ(f.Settings, c.expected.Settings) << c.program << " root " << c.root;
        EXPECT_EQ(f.Logs, c.expected.Logs) << c.program << " root " << c.root;
        EXPECT_EQ(f.Help, c.expected.Help) << c.program << " root " << c.root;
    }
    // The user's own XDG folders win over the defaults; a relative one is not a folder.
    EnvValue config2("XDG_CONFIG_HOME", "/srv/cfg"), state2("XDG_STATE_HOME", "relative/state");
    const ProgramFolders f = ChooseProgramFolders(bin, false);
    EXPECT_EQ(f.Settings, "/srv/cfg/zelvorin");
    EXPECT_EQ(f.Logs, "/home/ann/.local/state/zelvorin");
}

TEST(AppPaths, PortableProgramKeepsEverythingBesideIt) {
    testsupport::TestFolder folder;
    SetAppPath(folder.Path().string() + "/");
    EXPECT_EQ(AppPath, folder.Path().string());
    EXPECT_EQ(SettingsFolder(), folder.Path().string());
    EXPECT_EQ(LogsFolder(), folder.Path().string());
    EXPECT_EQ(SettingsPath, folder.File("Zelvorin.ini"));
    EXPECT_EQ(HelpPath, folder.File("Zelvan.hlp"));
    EXPECT_EQ(ErrorLogPath(), folder.File("ERRORNT.LOG"));
    EXPECT_EQ(RelocationLogPath(), folder.File("ZELVAN.LOG"));
}

}  // namespace
