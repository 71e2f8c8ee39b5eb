// Ornivel and Morrack run unattended on small machines: sources compressed by mscompress,
// installed bytes compared with the originals, the menu and autostart entries judged by
// desktop-file-validate, the BACKUP drive's sectors 0 and 1 read back from the image, the DOS
// disk compared byte for byte, and the program started read from the stand-in's record.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/ScratchMachine.h"
#include "platform/AppPaths.h"
#include "state/InstanceLock.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"

using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

// ZELVORIN_BINARY_DIR is the build folder that holds both programs.
const fs::path Ornivel = fs::path(ZELVORIN_BINARY_DIR) / "Ornivel";
const fs::path Morrack = fs::path(ZELVORIN_BINARY_DIR) / "Morrack";
// In the image checks below, this serial appears as bytes 12 34 56 78 at offsets 506..509.
constexpr std::uint32_t DosSerial = 0x12345678;
const char* const MenuStem = "zelvorin-backup-and-restore-strategy";

// Contents that compress and differ per file; the programs start like ELF images.
std::string Content(const std::string& name, std::size_t size, bool program) {
    // Program contents start with the four bytes 0x7f 'E' 'L' 'F', and those count toward size.
    // The name must not be empty, because the loop divides by its length.
    std::string bytes = program ? std::string(
                                      "\x7f"
                                      "ELF",
                                      4)
                                : std::string();
    // Byte i is the name's character i mod length plus i mod 7: for "Zelvan", i=0 gives 'Z' and
    // i=1 gives 'e'+1, which is 'f'.
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes += name[i % name.size()] + static_cast<char>(i % 7);
    return bytes;
}

class SetupPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test first checks that both built programs and mscompress are present.
        if (!fs::exists(Ornivel) || !fs::exists(Morrack)) ZELVORIN_MISSING_TOOL() << "the Qt programs are not built";
        if (FindTool("mscompress").empty()) ZELVORIN_MISSING_TOOL() << "mscompress is not installed";
        fs::create_directories(folder / "src");
        fs::create_directories(folder / "c");
        originals = {{"Morrack.exe", Content("Morrack", 40000, true)},
                     {"Zelvan.exe", Content("Zelvan", 70000, true)},
                     {"Zelvan.hlp", Content("<html>help</html>", 9000, false)},
                     {"Quillet.doc", "Read me first.\n"},
                     {"PELLORY.PDF", Content("%PDF-1.4 manual", 3000, false)}};
        // These files are written in binary mode, so every later byte-for-byte comparison sees
        // exactly these bytes.
        for (const auto& [name, bytes] : originals) std::ofstream(folder / "src" / name, std::ios::binary) << bytes;
        // The first three are stored compressed under names ending in "_".
        const std::pair<const char*, const char*> compressed[] = {
            {"Morrack.exe", "Morrack.EX_"}, {"Zelvan.exe", "Zelvan.EX_"}, {"Zelvan.hlp", "Zelvan.HL_"}};
        for (const auto& [plain, source] : compressed) {
            const fs::path original = folder / "src" / plain;
            ASSERT_TRUE(RunTool({"mscompress", original.string()}).ok);
            // mscompress writes its output beside the input with "_" appended; that output is
            // renamed to the form the installer looks for.
            fs::rename(original.string() + "_", folder / "src" / source);
            // Only the compressed form is left, so the installed file matches the source bytes
            // only if the installer decompresses it.
            fs::remove(original);
        }
    }

    // A machine of the given disks (image names in folder), C: mounted at folder/c, programs
    // recorded in started.txt.
    void WriteMachine(const std::vector<std::string>& disks) {
        std::ofstream ini(folder / "machine.ini");
        // One [PhysicalDriveN] section per disk, in the order given, so disks[0] is drive 1 of the
        // wizard.
        for (std::size_t i = 0; i < disks.size(); ++i) ini << "[PhysicalDrive" << i << "]\nPath=" << disks[i] << "\n";
        ini << "[C:]\nMount=c\n[System]\nStartedPrograms=started.txt\n";
    }
    void WriteDos(const std::string& name, std::uint32_t serial) {
        WriteDosDisk((folder / name).string(), 20, {6, 10, serial}, {});
    }

    ToolResult Run(const fs::path& program, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        // The machine file, the XDG folders and HOME all point into the test folder, so the menu
        // and autostart entries land under folder/data and folder/config.
        return RunTool(argv, {"ZELVORIN_MACHINE=" + (folder / "machine.ini").string(),
                              "XDG_DATA_HOME=" + (folder / "data").string(),
                              "XDG_CONFIG_HOME=" + (folder / "config").string(), "HOME=" + folder.Path().string()});
    }
    std::string Started() { return ReadWholeFile(folder / "started.txt"); }

    TestFolder folder;
    std::vector<std::pair<std::string, std::string>> originals;
};

TEST_F(SetupPrograms, InstallsTheFilesMakesTheEntriesAndAssignsTheBlankDisk) {
    WriteDos("dos.img", DosSerial);
    CreateImage((folder / "blank.img").string(), 20 * CylinderSectors);
    WriteMachine({"dos.img", "blank.img"});
    const std::string dosBefore = ReadWholeFile(folder / "dos.img");

    const ToolResult r =
        Run(Ornivel, {(folder / "src").string(), "--quiet", "--folder", "C:\\Kestrin", "--startup", "--backup", "2"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    for (const char* step : {"Installing Configure", "Installing Zelvorin", "Installing Zelvinfo", "Installing Readme",
                             "Installing OnLine Manual"})
        EXPECT_NE(r.output.find(step), std::string::npos) << step;
    EXPECT_NE(r.output.find("  DOS drive number 1 is assigned to BACKUP drive number 2"), std::string::npos)
        << r.output;

    // The installed files are the originals, the programs executable.
    for (const auto& [name, bytes] : originals) EXPECT_EQ(ReadWholeFile(folder / "c/Kestrin" / name), bytes) << name;
    struct stat st;
    ASSERT_EQ(stat((folder / "c/Kestrin/Zelvan.exe").c_str(), &st), 0);
    // Program files get the owner's execute bit and the readme does not.
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    ASSERT_EQ(stat((folder / "c/Kestrin/Quillet.doc").c_str(), &st), 0);
    EXPECT_FALSE(st.st_mode & S_IXUSR);

    // The menu folder with its five items and the autostart entry, valid by the outside checker.
    std::vector<std::string> entries;
    // The five menu item suffixes, each joined to MenuStem as the desktop file's name.
    for (const char* item : {"configure", "zelvorin", "zelvinfo", "readme", "on-line-manual"})
        entries.push_back((folder / "data/applications" / (std::string(MenuStem) + "-" + item + ".desktop")).string());
    entries.push_back((folder / "data/desktop-directories" / (std::string(MenuStem) + ".directory")).string());
    entries.push_back((folder / "config/autostart/zelvorin.desktop").string());
    for (const std::string& entry : entries) {
        ASSERT_TRUE(fs::exists(entry)) << entry;
        const ToolResult valid = RunTool({"desktop-file-validate", entry});
        EXPECT_TRUE(valid.ok) << entry << "\n" << valid.output;
    }
    const std::string menu =
        ReadWholeFile(folder / "config/menus/applications-merged" / (std::string(MenuStem) + ".menu"));
    EXPECT_NE(menu.find("<Filename>" + std::string(MenuStem) + "-configure.desktop</Filename>"), std::string::npos);
    const std::string autostart = ReadWholeFile(entries.back());
    EXPECT_NE(autostart.find("Name=Zelvorin\n"), std::string::npos);
    // The Exec line has the quoted form that DesktopExecLine produces.
    EXPECT_NE(autostart.find("Exec=\"" + (folder / "c/Kestrin/Zelvan.exe").string() + "\" \"/S\"\n"), std::string::npos)
        << autostart;
    // The item "Zelvan.EXE" is the installed "Zelvan.exe".
    EXPECT_NE(ReadWholeFile(entries[1]).find((folder / "c/Kestrin/Zelvan.exe").string()), std::string::npos);

    // The blank disk is a BACKUP drive of the DOS disk; the DOS disk is unchanged.
    auto mbr = ReadImageSector((folder / "dos.img").string(), 0);
    // This builds the expected identity sector exactly as the wizard test does, from the DOS
    // disk's sector 0.
    mbr[505] = 0;
    mbr[506] = 0x12, mbr[507] = 0x34, mbr[508] = 0x56, mbr[509] = 0x78;
    EXPECT_EQ(ReadImageSector((folder / "blank.img").string(), 1), mbr);
    EXPECT_EQ(ReadImageSector((folder / "blank.img").string(), 0), Sector(512, 0));
    EXPECT_EQ(ReadWholeFile(folder / "dos.img"), dosBefore);
    // After installing with a new blank BACKUP drive, the installed Zelvan.exe is started with /I.
    EXPECT_EQ(Started(), (folder / "c/Kestrin/Zelvan.exe").string() + " /I\n");
}

TEST_F(SetupPrograms, ASecondDosDiskSwitchedToBackupAsksForARestart) {
    WriteDos("dos1.img", DosSerial);
    WriteDos("dos2.img", 0x0BADF00D);
    WriteMachine({"dos1.img", "dos2.img"});
    const std::string dosBefore = ReadWholeFile(folder / "dos1.img");

    // Ornivel, without the Startup entry.
    const ToolResult r =
        Run(Ornivel, {(folder / "src").string(), "--quiet", "--folder", "C:/Kestrin/", "--backup", "2"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_FALSE(fs::exists(folder / "config/autostart/zelvorin.desktop"));
    EXPECT_TRUE(fs::exists(folder / "data/applications" / (std::string(MenuStem) + "-readme.desktop")));
    auto mbr = ReadImageSector((folder / "dos1.img").string(), 0);
    mbr[505] = 0;
    mbr[506] = 0x12, mbr[507] = 0x34, mbr[508] = 0x56, mbr[509] = 0x78;
    EXPECT_EQ(ReadImageSector((folder / "dos2.img").string(), 1), mbr);
    EXPECT_EQ(ReadImageSector((folder / "dos2.img").string(), 0), Sector(512, 0));
    EXPECT_EQ(ReadWholeFile(folder / "dos1.img"), dosBefore);
    // When a second DOS disk is switched, the program is started with /R rather than /I.
    EXPECT_EQ(Started(), (folder / "c/Kestrin/Zelvan.exe").string() + " /R\n");
}

TEST_F(SetupPrograms, MorrackAssignsAndStartsTheBackupProgramBesideIt) {
    WriteDos("dos1.img", DosSerial);
    WriteDos("dos2.img", 0x0BADF00D);
    WriteMachine({"dos1.img", "dos2.img"});
    // The first drive cannot be switched.
    const ToolResult refused = Run(Morrack, {"--quiet", "--backup", "1"});
    // Drive 1 cannot become a BACKUP drive, so Morrack exits with 1 before starting anything.
    EXPECT_EQ(refused.exitStatus, 1) << refused.output;
    EXPECT_FALSE(fs::exists(folder / "started.txt"));

    const ToolResult r = Run(Morrack, {"--quiet", "--backup", "2"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(ReadImageSector((folder / "dos2.img").string(), 0), Sector(512, 0));
    EXPECT_EQ(ReadImageSector((folder / "dos2.img").string(), 1)[509], 0x78);
    // Morrack starts the Zelvan in its own folder, here the build folder, rather than an installed
    // copy.
    EXPECT_EQ(Started(), (fs::path(ZELVORIN_BINARY_DIR) / "Zelvan").string() + " /R\n");
}

// One writer per set of disks: while another program (here Zelvan's start-up procedure) holds the
// writer lock beside the settings file of Morrack's folder, Morrack writes no assignment, starts
// nothing and names the holder; once it is let go, Morrack goes ahead.
TEST_F(SetupPrograms, MorrackWritesNothingWhileAnotherProgramHoldsTheDisks) {
    WriteDos("dos1.img", DosSerial);
    WriteDos("dos2.img", 0x0BADF00D);
    WriteMachine({"dos1.img", "dos2.img"});
    fs::create_directories(folder / "prog");
    // Morrack is copied into prog, the folder SetAppPath below points to, so that the lock beside
    // its settings file is the one this process takes.
    fs::copy_file(Morrack, folder / "prog" / "Morrack");
    zelvorin::SetAppPath((folder / "prog").string());
    std::string holder;
    // The lock is held by this test process under the name Zelvan, so the refusal must name this
    // process's pid.
    ASSERT_TRUE(zelvorin::TakeWriterLock("Zelvan", holder));
    const std::string before = ReadWholeFile(folder / "dos2.img");
    const ToolResult refused = Run(folder / "prog" / "Morrack", {"--quiet", "--backup", "2"});
    EXPECT_NE(refused.exitStatus, 0) << refused.output;
    EXPECT_NE(refused.output.find("Zelvan (process " + std::to_string(::getpid()) + ") is writing to these disks"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(ReadWholeFile(folder / "dos2.img"), before);
    EXPECT_FALSE(fs::exists(folder / "started.txt"));
    // Once the lock is released, the same command goes through and writes drive 2's identity.
    zelvorin::ReleaseWriterLock();
    const ToolResult r = Run(folder / "prog" / "Morrack", {"--quiet", "--backup", "2"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(ReadImageSector((folder / "dos2.img").string(), 1)[509], 0x78);
}

TEST_F(SetupPrograms, ToldNoBackupDriveItInstallsSaysWhatItWouldPairAndWritesNoDisk) {
    WriteDos("dos.img", DosSerial);
    CreateImage((folder / "blank.img").string(), 20 * CylinderSectors);
    WriteMachine({"dos.img", "blank.img"});
    const std::string before = ReadWholeFile(folder / "dos.img") + ReadWholeFile(folder / "blank.img");
    // This is run both with and without --no-start; the second run installs over the first run's
    // files.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--no-start"}}) {
        std::vector<std::string> args = {(folder / "src").string(), "--quiet", "--folder", "C:\\Kestrin"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolResult r = Run(Ornivel, args);
        EXPECT_EQ(r.exitStatus, 1) << r.output;
        EXPECT_TRUE(fs::exists(folder / "c/Kestrin/Zelvan.exe"));
        EXPECT_NE(r.output.find("  DOS drive number 1 is assigned to BACKUP drive number 2"), std::string::npos)
            << r.output;
        // Without --backup the pairing is printed but not written, and the exit status is 1.
        EXPECT_NE(r.output.find("No --backup N was given: nothing was written"), std::string::npos) << r.output;
        EXPECT_EQ(ReadWholeFile(folder / "dos.img") + ReadWholeFile(folder / "blank.img"), before);
        EXPECT_FALSE(fs::exists(folder / "started.txt"));
    }
    // A --backup that names no drive that can be one stops before anything is installed.
    fs::remove_all(folder / "c/Kestrin");
    const ToolResult refused = Run(
        Ornivel, {(folder / "src").string(), "--quiet", "--folder", "C:\\Kestrin", "--backup", "2", "--backup", "7"});
    EXPECT_EQ(refused.exitStatus, 1) << refused.output;
    EXPECT_NE(refused.output.find("There is no drive number 7: nothing was installed or written"), std::string::npos)
        << refused.output;
    EXPECT_FALSE(fs::exists(folder / "c/Kestrin"));
    EXPECT_EQ(ReadWholeFile(folder / "dos.img") + ReadWholeFile(folder / "blank.img"), before);
}

TEST_F(SetupPrograms, StopsWithThePageErrorBeforeAnyDiskIsWritten) {
    WriteDos("dos.img", DosSerial);
    CreateImage((folder / "blank.img").string(), 20 * CylinderSectors);
    WriteMachine({"dos.img", "blank.img"});
    const std::string blankBefore = ReadWholeFile(folder / "blank.img");

    struct Case {
        std::string folder;
        std::string expected;
    };
    // A volume without a mount, two missing levels, and a source file missing.
    fs::remove(folder / "src/Quillet.doc");
    for (const Case& c :
         std::vector<Case>{{"D:\\Kestrin", "Path Error - A valid Drive letter must be specified."},
                           {"C:\\Some\\Folder", "Path Error - A valid Drive letter must be specified."},
                           {"C:\\Kestrin", "INSTALLATION ERROR - Fix and reinstall: Cannot read source file -" +
                                               (folder / "src").string() + "/Quillet.doc"}}) {
        const ToolResult r =
            Run(Ornivel, {(folder / "src").string(), "--quiet", "--folder", c.folder, "--backup", "2"});
        EXPECT_EQ(r.exitStatus, 1) << c.folder;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    }
    // An installed program that is running stops the copying.
    std::ofstream(folder / "src/Quillet.doc") << "Read me first.\n";
    // The third case above had already installed Zelvan.exe before failing at Quillet.doc, as the
    // step order in the first test shows; the assert guards that.
    std::ifstream held(folder / "c/Kestrin/Zelvan.exe");
    ASSERT_TRUE(held.is_open());
    const ToolResult inUse = Run(Ornivel, {(folder / "src").string(), "--quiet", "--folder", "C:\\Kestrin"});
    EXPECT_EQ(inUse.exitStatus, 1);
    EXPECT_NE(inUse.output.find("The file listed below is in use, close all files and restart setup. Zelvan.exe"),
              std::string::npos)
        << inUse.output;
    // No run in this test wrote the blank disk or started a program.
    EXPECT_EQ(ReadWholeFile(folder / "blank.img"), blankBefore);
    EXPECT_FALSE(fs::exists(folder / "started.txt"));
}

}  // namespace
