// The setup's rules without windows: the source and installation folders, drive-letter paths,
// the installation errors of the version-installation service, the wizard's drive list, its
// switching rules, the summary pairing and the one write of the assignment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "disk/RecoveryLoader.h"
#include "platform/DosPaths.h"
#include "platform/MachineFile.h"
#include "platform/VersionInstall.h"
#include "setup/DesktopEntries.h"
#include "setup/SetupDrives.h"
#include "setup/SetupPages.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

// SourceFolderFromCommandLine takes the first quoted argument up to its closing quote and keeps
// its trailing backslash; an empty or too short command line falls back to the program folder
// given as the second argument, with a backslash appended. FormInstallFolder returns the folder
// with exactly one trailing backslash and the plain form with none.
TEST(SetupFolders, SourceAndInstallationFolderForms) {
    EXPECT_EQ(SourceFolderFromCommandLine("\"A:\\\"", "/opt/setup"), "A:\\");
    EXPECT_EQ(SourceFolderFromCommandLine("", "/opt/setup"), "/opt/setup\\");
    EXPECT_EQ(SourceFolderFromCommandLine("\"\"", "/opt/setup"), "/opt/setup\\");  // shorter than 3
    // Text after the closing quote, here " /x", does not become part of the folder.
    EXPECT_EQ(SourceFolderFromCommandLine("\"D:\\DISK1\\\" /x", "/opt/setup"), "D:\\DISK1\\");
    // Both typed forms must give the same pair, so a trailing backslash is neither doubled nor
    // dropped.
    for (const char* typed : {"C:\\Some\\Folder\\", "C:\\Some\\Folder"}) {
        std::string folder, plain;
        FormInstallFolder(typed, folder, plain);
        EXPECT_EQ(folder, "C:\\Some\\Folder\\");
        EXPECT_EQ(plain, "C:\\Some\\Folder");
    }
}

// HostPathOf looks up the drive letter in the machine's Mounts, ignoring its case as "c:" shows.
// It accepts both separators, drops "." and clamps ".." at the mount root. It refuses an unmounted
// letter, a path with no letter, and a path with a newline in it.
TEST(SetupFolders, DriveLetterPathsReachOnlyTheirMount) {
    platform::Machine m;
    m.Mounts['C'] = "/mnt/winc";
    platform::SetMachine(m);
    struct Case {
        const char* dos;
        bool ok;
        const char* host;
    } cases[] = {
        {"C:\\Kestrin\\", true, "/mnt/winc/Kestrin"},
        {"c:/Kestrin/./Zelvan.exe", true, "/mnt/winc/Kestrin/Zelvan.exe"},
        {"C:\\..\\..\\etc\\passwd", true, "/mnt/winc/etc/passwd"},  // ".." stops at the volume's root
        {"C:\\", true, "/mnt/winc"},
        {"D:\\Kestrin", false, ""},  // no mount
        {"Kestrin", false, ""},      // no drive letter
        {"C:\\Kes\ntrin", false, ""},
    };
    // The host path is compared only on success; a refused path leaves nothing the test relies on.
    for (const Case& c : cases) {
        std::string host;
        EXPECT_EQ(platform::HostPathOf(c.dos, host), c.ok) << c.dos;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.dos;
        }
    }
    platform::SetMachine({});
}

// InstallationErrorWord returns the text of the first bit it tests, so a combination yields the
// earlier text: WRITEPROT|FILEINUSE gives "Write protect error". Only CANNOTREADSRC appends the
// source folder and file name, joined directly: "A:\\" + "Zelvan.exe". A bit outside the list,
// such as TEMPFILE, gives "Unknown error".
TEST(SetupInstallation, ErrorTextsFollowTheBitOrder) {
    using namespace platform;
    struct Case {
        std::uint32_t bits;
        std::string text;
    } cases[] = {
        {VIF_WRITEPROT | VIF_FILEINUSE, "Write protect error"},
        {VIF_FILEINUSE, "File is being used"},
        {VIF_OUTOFSPACE, "Out of Disk space"},
        {VIF_ACCESSVIOLATION, "Access violation"},
        {VIF_SHARINGVIOLATION, "Sharing violation"},
        {VIF_OUTOFMEMORY | VIF_CANNOTCREATE, "Out of Memory"},  // 0x8000 is tested before 0x800
        {VIF_CANNOTCREATE, "Cannot create file"},
        {VIF_CANNOTDELETE, "Cannot delete file"},
        {VIF_CANNOTRENAME, "Cannot rename file"},
        {VIF_CANNOTREADSRC, "Cannot read source file -A:\\Zelvan.exe"},
        {VIF_CANNOTREADDST, "Cannot read Destination file"},
        {VIF_BUFFTOOSMALL, "Buffer too small"},
        {VIF_TEMPFILE, "Unknown error"},
    };
    // Streaming c.bits names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(InstallationErrorWord(c.bits, "A:\\", "Zelvan.exe"), c.text) << c.bits;
}

// Exercises VerInstallFileA and VerFindFileA on real host folders: a forced install, refusal while
// the file is held open, and four failure codes.
TEST(SetupInstallation, TheServiceInstallsReplacesAndRefuses) {
    using namespace platform;
    TestFolder f;
    fs::create_directories(f.File("src"));
    fs::create_directories(f.File("dest"));
    // Source and destination differ in content, so the destination's text shows which file ended
    // up installed.
    WriteTextFile(f.File("src/Quillet.doc"), "new text");
    WriteTextFile(f.File("dest/Quillet.doc"), "old text");
    std::string temp, current, dest;
    // Forced: the installed file is replaced, and the temporary file is gone.
    EXPECT_EQ(VerInstallFileA(VIFF_FORCEINSTALL, "Quillet.doc", "Quillet.doc", f.File("src"), f.File("dest"), "", temp),
              0u);
    EXPECT_EQ(ReadTextFile(f.File("dest/Quillet.doc")), "new text");
    // Exactly one entry remaining in dest shows that the temporary copy was not left beside the
    // installed file.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.File("dest")), fs::directory_iterator()), 1);
    // With the file present and not held, VerFindFileA returns 0 and reports dest as the folder of
    // the current file.
    EXPECT_EQ(VerFindFileA(0, "Quillet.doc", "", f.File("dest"), current, dest), 0u);
    EXPECT_EQ(current, f.File("dest"));

    // A file held open is in use for both calls, and stays as it was.
    {
        // The stream is closed at the closing brace below, so the failure cases that follow do not
        // also see the file as in use.
        std::ifstream held(f.File("dest/Quillet.doc"));
        EXPECT_EQ(VerFindFileA(0, "Quillet.doc", "", f.File("dest"), current, dest) & VFF_FILEINUSE, VFF_FILEINUSE);
        // The source is changed first, so an unchanged destination proves the refused install
        // copied nothing.
        WriteTextFile(f.File("src/Quillet.doc"), "newer text");
        EXPECT_EQ(
            VerInstallFileA(VIFF_FORCEINSTALL, "Quillet.doc", "Quillet.doc", f.File("src"), f.File("dest"), "", temp),
            VIF_FILEINUSE);
        EXPECT_EQ(ReadTextFile(f.File("dest/Quillet.doc")), "new text");
    }
    // A missing source, a folder where the file should go, a folder name too long for the buffer,
    // a destination folder that does not exist.
    fs::create_directories(f.File("dest/PELLORY.PDF"));
    // PELLORY.PDF exists as a folder in dest, so replacing it cannot delete the old entry and the
    // call returns CANNOTDELETE.
    WriteTextFile(f.File("src/PELLORY.PDF"), "%PDF");
    // The destination is a 250-character name inside the test folder. It does not exist either,
    // yet the expected code is BUFFTOOSMALL rather than CANNOTCREATE, so the length is checked
    // first.
    const std::string deep = f.File(std::string(250, 'k'));
    // No Zelvan.EX_ was written to src, so the source cannot be read.
    EXPECT_EQ(VerInstallFileA(VIFF_FORCEINSTALL, "Zelvan.EX_", "Zelvan.exe", f.File("src"), f.File("dest"), "", temp),
              VIF_CANNOTREADSRC);
    EXPECT_EQ(VerInstallFileA(VIFF_FORCEINSTALL, "PELLORY.PDF", "PELLORY.PDF", f.File("src"), f.File("dest"), "", temp),
              VIF_CANNOTDELETE);
    EXPECT_EQ(VerInstallFileA(VIFF_FORCEINSTALL, "Quillet.doc", "Quillet.doc", f.File("src"), deep, "", temp),
              VIF_BUFFTOOSMALL);
    // f.File("none") is never created; with a short name, the missing folder gives CANNOTCREATE.
    EXPECT_EQ(VerInstallFileA(VIFF_FORCEINSTALL, "Quillet.doc", "Quillet.doc", f.File("src"), f.File("none"), "", temp),
              VIF_CANNOTCREATE);
}

// Nine bytes: the string literal holds a signature and a truncated header.
TEST(SetupInstallation, ADamagedCompressedSourceIsNotInstalled) {
    TestFolder f;
    // The LZ signature with its header cut short.
    WriteTextFile(f.File("Zelvan.EX_"), std::string("SZDD\x88\xf0\x27\x33"
                                                    "A",
                                                    9));
    std::string temp;
    // The same folder serves as source and destination, so any leftover output would show up
    // beside the source.
    EXPECT_EQ(platform::VerInstallFileA(platform::VIFF_FORCEINSTALL, "Zelvan.EX_", "Zelvan.exe", f.Path(), f.Path(), "",
                                        temp),
              platform::VIF_CANNOTREADSRC);
    // After the failed read, neither the destination file nor the temporary "~Zelvan.exe.zvt" may
    // remain.
    EXPECT_FALSE(fs::exists(f.File("Zelvan.exe")));
    EXPECT_FALSE(fs::exists(f.File("~Zelvan.exe.zvt")));
}

// DesktopExecLine wraps the program and each argument in double quotes. Inside them, each of $, `
// and " gets a backslash and that backslash is itself doubled, so "$" becomes two backslashes then
// $. A backslash becomes four backslashes and % becomes %%. Spaces and parentheses are left bare
// inside the quotes.
TEST(DesktopEntries, ExecLinesQuoteEveryCharacterThatCouldActAsACommand) {
    EXPECT_EQ(DesktopExecLine("/opt/k/Zelvan.exe", {"/S"}), "\"/opt/k/Zelvan.exe\" \"/S\"");
    EXPECT_EQ(DesktopExecLine("/opt/a b/$(rm -rf ~)`x`\"%f\\", {}),
              "\"/opt/a b/\\\\$(rm -rf ~)\\\\`x\\\\`\\\\\"%%f\\\\\\\\\"");
}

// --- the wizard --------------------------------------------------------------------------------

class Wizard : public ::testing::Test {
protected:
    // Puts back an empty machine after each wizard test, so state from a loaded machine does not
    // reach the next test.
    void TearDown() override { platform::SetMachine({}); }
    // Disks described by kind: 'D' a DOS disk with a FAT16 partition, 'N' a DOS table whose first
    // partition has no boot signature, 'B' blank, 'R' a removable blank medium.
    void Load(const std::string& kinds) {
        // Disk i of a 'D' or 'N' kind gets serial 0x12345678 + i, so disk 0 shows "12345678" and
        // disk 2 has serial 0x1234567A.
        std::vector<std::string> images, extra;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const std::string image = folder.File("disk" + std::to_string(i) + ".img");
            if (kinds[i] == 'D' || kinds[i] == 'N') {
                WriteDosDisk(image, 20, {6, 10, 0x12345678u + static_cast<std::uint32_t>(i)}, {});
                // After the DOS layout is written, sector 63 is overwritten with zeros.
                if (kinds[i] == 'N') WriteImageSector(image, 63, Sector(512, 0));
            } else {
                // 'B' and 'R' both get an all-zero image of 20 cylinders; only the machine file
                // tells them apart.
                CreateImage(image, 20 * CylinderSectors);
            }
            images.push_back(image);
            // The extras line up with the images by index, so only 'R' disks are marked
            // Media=Removable.
            extra.push_back(kinds[i] == 'R' ? "Media=Removable" : "");
        }
        std::string error;
        // ASSERT_TRUE in a void helper returns from Load only; the calling test goes on with
        // whatever drives were built before.
        ASSERT_TRUE(platform::LoadMachine(WriteMachineFile(folder, images, extra), error)) << error;
        BuildSetupDrives();
        // BuildSetupDrives rereads the drives of the loaded machine, and the wizard's selected row
        // starts over at the first drive.
        WizardRow = 0;
    }
    TestFolder folder;
};

TEST_F(Wizard, RowsShowEachDriveInItsFields) {
    Load("DBNR");
    const DriveListRows list = FillDriveList();
    ASSERT_EQ(list.Rows.size(), 4u);
    // 20 cylinders x 16 heads x 63 sectors = 10,321,920 bytes: 10 mB.
    const std::string geometry = "\t         20   \t   16   \t 63   \t         10 mB\t";
    // Only a DOS drive shows its serial after the drive number; the other rows leave that field
    // empty.
    EXPECT_EQ(list.Rows[0], "    1\t12345678" + geometry + "    Fixed\t   DOS");
    EXPECT_EQ(list.Rows[1], "    2\t" + geometry + "    Fixed\tBACKUP");
    EXPECT_EQ(list.Rows[2], "    3\t" + geometry + "    Fixed\tNon-DOS");
    EXPECT_EQ(list.Rows[3], "    4\t" + geometry + "Removable\tBACKUP");
    // Next is enabled here because drive 2 is already a BACKUP drive, and no DOS drive was
    // switched, so no restart is needed.
    EXPECT_TRUE(list.NextEnabled);
    EXPECT_FALSE(RestartNeeded);
}

TEST_F(Wizard, DoubleClicksSwitchOnlyFixedDrivesAfterTheFirst) {
    Load("DDR");
    // "DDR" has no BACKUP drive, so Next starts disabled.
    EXPECT_FALSE(FillDriveList().NextEnabled);
    EXPECT_FALSE(SwitchDriveStatus(0));  // the first drive
    EXPECT_FALSE(SwitchDriveStatus(2));  // removable
    // The refused switch left the first drive's status as it was.
    EXPECT_EQ(SetupDrives[0].Status, SetupDos);
    // The second DOS drive may be switched; the selected row follows it, and turning a DOS disk
    // into a BACKUP drive sets RestartNeeded.
    EXPECT_TRUE(SwitchDriveStatus(1));
    EXPECT_EQ(WizardRow, 1);
    EXPECT_TRUE(FillDriveList().NextEnabled);
    EXPECT_TRUE(RestartNeeded);
    // A second switch on the same drive turns it back, which clears both Next and RestartNeeded.
    EXPECT_TRUE(SwitchDriveStatus(1));
    EXPECT_FALSE(FillDriveList().NextEnabled);
    EXPECT_FALSE(RestartNeeded);
}

// ShowSummaryRows pairs each DOS drive, in drive-number order, with the next free BACKUP drive:
// for "DBDBD", 1 takes 2, 3 takes 4 and 5 is left without one. It also sets AnyBackupAssigned.
TEST_F(Wizard, SummaryPairsInDriveNumberOrder) {
    Load("DBDBD");
    const std::vector<std::string> rows = ShowSummaryRows();
    EXPECT_EQ(rows, (std::vector<std::string>{"  DOS drive number 1 is assigned to BACKUP drive number 2",
                                              "  DOS drive number 3 is assigned to BACKUP drive number 4",
                                              "  DOS drive number 5 does not have a BACKUP drive assigned"}));
    EXPECT_TRUE(AnyBackupAssigned);
    // Switched back to DOS, drive 4 is no longer offered: a fresh pairing.
    SwitchDriveStatus(3);
    EXPECT_EQ(ShowSummaryRows()[1], "  DOS drive number 3 does not have a BACKUP drive assigned");
    // A Non-DOS drive is listed but gets no BACKUP drive; a removable drive is never one.
    Load("NR");
    EXPECT_EQ(ShowSummaryRows(),
              (std::vector<std::string>{"  DOS drive number 1 does not have a BACKUP drive assigned",
                                        "  Drive 2 is a removable drive: it is never made a BACKUP drive"}));
    EXPECT_FALSE(AnyBackupAssigned);
    // The removable drive 2 is skipped, and drive 1 takes drive 3.
    Load("DRB");
    EXPECT_EQ(ShowSummaryRows()[0], "  DOS drive number 1 is assigned to BACKUP drive number 3");
}

TEST_F(Wizard, TheWriteCopiesTheDosRecordWithTheIdentityAndClearsSectorZero) {
    Load("DDB");
    SwitchDriveStatus(1);
    // The pairing is computed here, before the write, as in each write test in this file.
    ShowSummaryRows();  // drive 1 gets drive 2; drive 3 stays unassigned
    const Sector dos = ReadImageSector(folder.File("disk0.img"), 0);
    // Kept so that the unassigned blank drive can be shown to be byte-identical after the write.
    const Sector blankBefore = ReadImageSector(folder.File("disk2.img"), 0);
    // WriteSetupAssignment returns its failure messages; an empty list means every write went
    // through.
    EXPECT_TRUE(WriteSetupAssignment().empty());
    Sector expected = dos;
    // The expected sector 1 is the DOS sector 0 with byte 505 cleared and bytes 506..509 holding
    // the DOS serial, most significant byte first: 0x12345678 gives 12 34 56 78.
    expected[505] = 0;
    expected[506] = 0x12, expected[507] = 0x34, expected[508] = 0x56, expected[509] = 0x78;
    EXPECT_EQ(ReadImageSector(folder.File("disk1.img"), 1), expected);
    // The BACKUP drive's sector 0 is cleared, while the DOS disk and the unassigned drive 3 are
    // left untouched.
    EXPECT_EQ(ReadImageSector(folder.File("disk1.img"), 0), Sector(512, 0));
    EXPECT_EQ(ReadImageSector(folder.File("disk0.img"), 0), dos);
    EXPECT_EQ(ReadImageSector(folder.File("disk2.img"), 0), blankBefore);
    EXPECT_EQ(ReadImageSector(folder.File("disk2.img"), 1), Sector(512, 0));
}

TEST_F(Wizard, AFailedIdentityWriteKeepsTheBackupDrivesSectorZero) {
    // The images are built directly rather than through Load, so the second disk can carry its own
    // machine-file option.
    std::vector<std::string> images = {folder.File("dos.img"), folder.File("other.img")};
    WriteDosDisk(images[0], 20, {6, 10, 0x12345678}, {});
    WriteDosDisk(images[1], 20, {6, 10, 0x0BADF00D}, {});
    std::string error;
    // BadWriteSectors=1 on the second disk makes the identity write into its sector 1 fail.
    ASSERT_TRUE(platform::LoadMachine(WriteMachineFile(folder, images, {"", "BadWriteSectors=1"}), error)) << error;
    BuildSetupDrives();
    // The second DOS disk is switched to BACKUP, so drive 1 gets it.
    SwitchDriveStatus(1);
    ShowSummaryRows();
    const Sector before = ReadImageSector(images[1], 0);
    const std::vector<std::string> failures = WriteSetupAssignment();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("BACKUP drive could not be written"), std::string::npos);
    // Sector 0 is unchanged after the failed identity write, so it is not cleared once sector 1
    // could not be written.
    EXPECT_EQ(ReadImageSector(images[1], 0), before);
}

}  // namespace

namespace {

// Answers the setup's questions with a chosen answer and keeps them.
class AnsweringSetupView : public SetupView {
public:
    // Records each question and gives the same answer every time; messages answer false and the
    // other view calls do nothing.
    explicit AnsweringSetupView(bool yes) : yes_(yes) {}
    void ShowPage() override {}
    void ShowStep() override {}
    bool ShowSetupMessage(const std::string&, const std::string&) override { return false; }
    bool AskSetupQuestion(const std::string& text) override {
        Questions.push_back(text);
        return yes_;
    }
    void PaintHearts(bool) override {}
    void PlaySound(const std::string&) override {}
    void EndSetup() override {}
    std::vector<std::string> Questions;

private:
    bool yes_;
};

// Drive 2 gets the loader in sector 0 and an identity naming serial 0x12345678 + 2, the serial
// Load gave drive 3.
TEST_F(Wizard, APairOnTheDisksIsKeptAndABackupDriveWithCopiesIsReassignedOnlyOnYes) {
    // Drive 2 holds the copies of DOS drive 3 (loader in sector 0); drive 4 is blank.
    Load("DBDB");
    const auto loaderBytes = BuildRecoveryLoaderSector();
    const Sector loader(loaderBytes.begin(), loaderBytes.end());
    Sector copies = IdentitySector(0x12345678u + 2, 0x12);
    WriteImageSector(folder.File("disk1.img"), 0, loader);
    WriteImageSector(folder.File("disk1.img"), 1, copies);
    // The drives are rebuilt after the sectors are written, so drive 2 is now read as holding
    // drive 3's copies.
    BuildSetupDrives();
    // In drive-number order drive 1 would take drive 2 and its copies; the pair on the disks
    // stays, and drive 1 gets the blank drive.
    const std::vector<std::string> rows = ShowSummaryRows();
    EXPECT_EQ(rows[0], "  DOS drive number 1 is assigned to BACKUP drive number 4");
    EXPECT_EQ(rows[1], "  DOS drive number 3 is assigned to BACKUP drive number 2");
    EXPECT_EQ(rows[2], "  BACKUP drive number 2 already belongs to DOS drive number 3: it is not written again");
    // The existing pair is kept, so no copies are lost.
    EXPECT_TRUE(CopiesLostBySummary().empty());
    const std::string kept = ReadTextFile(folder.File("disk1.img"));
    EXPECT_TRUE(WriteSetupAssignment().empty());
    // Comparing the whole image shows that drive 2's sectors were not written again.
    EXPECT_TRUE(ReadTextFile(folder.File("disk1.img")) == kept) << "the copies' table and status stay";
    // Byte 509 of drive 4's sector 1 is 0x78, the last serial byte of drive 1, so drive 4 took
    // drive 1's identity.
    EXPECT_EQ(ReadImageSector(folder.File("disk3.img"), 1)[509], 0x78);

    // The copies' DOS drive is gone: giving drive 2 to another DOS drive asks first.
    copies = IdentitySector(0x0BADF00D, 0x12);
    WriteImageSector(folder.File("disk1.img"), 1, copies);
    // Each answer runs a fresh configuration in the same folder, so the "no" run leaves nothing
    // for the "yes" run to see.
    for (const bool yes : {false, true}) {
        AnsweringSetupView answering(yes);
        SetSetupView(&answering);
        StartConfiguration(folder.Path().string());
        // Row 3 is drive 4; switching it back to DOS leaves drive 2 as the only BACKUP drive, so
        // drive 1 is paired with it.
        DoubleClickDriveRow(3);  // drive 4 back to DOS: drive 2 is the only BACKUP drive
        PressOk();
        ASSERT_EQ(PageCounter, SetupPage::Summary);
        ASSERT_EQ(SetupWindow.ListRows[0], "  DOS drive number 1 is assigned to BACKUP drive number 2");
        // The second OK asks exactly one question; "yes" moves on to the final page, while "no"
        // stays on the summary page.
        PressOk();
        ASSERT_EQ(answering.Questions.size(), 1u);
        EXPECT_NE(
            answering.Questions[0].find("BACKUP drive number 2 holds copies of the DOS drive with serial BADF00D"),
            std::string::npos)
            << answering.Questions[0];
        EXPECT_EQ(PageCounter, yes ? SetupPage::Final : SetupPage::Summary);
        // Detaches the view before answering is destroyed at the end of the iteration.
        SetSetupView(nullptr);
    }
    EXPECT_EQ(ReadImageSector(folder.File("disk1.img"), 1), copies) << "nothing is written before the final page";
}

}  // namespace

namespace {

TEST_F(Wizard, ABlankDiskWhoseSectorsCannotBeReadIsNotOfferedUntilNamed) {
    std::vector<std::string> images = {folder.File("dos.img"), folder.File("bad.img")};
    WriteDosDisk(images[0], 20, {6, 10, 0x12345678}, {});
    CreateImage(images[1], 20 * CylinderSectors);
    std::string error;
    ASSERT_TRUE(platform::LoadMachine(WriteMachineFile(folder, images, {"", "BadReadSectors=1"}), error)) << error;
    BuildSetupDrives();
    // BadReadSectors=1 makes the blank disk read as Unreadable; it is not offered, so Next stays
    // disabled and drive 1 is left unassigned.
    EXPECT_EQ(SetupDrives[1].Contents.Holds, DriveHolds::Unreadable);
    EXPECT_FALSE(FillDriveList().NextEnabled);
    const std::vector<std::string> rows = ShowSummaryRows();
    EXPECT_EQ(rows[0], "  DOS drive number 1 does not have a BACKUP drive assigned");
    // Only the first 41 characters are compared; the row's outcome is checked separately by the
    // find below.
    EXPECT_EQ(rows[1].substr(0, 41), "  Drive 2 holds sectors that cannot be re");
    EXPECT_NE(rows[1].find("— it is left as it is"), std::string::npos);
    EXPECT_FALSE(AnyBackupAssigned);
    // Named by a double click, it is assigned, and the summary says it will be erased.
    ASSERT_TRUE(SwitchDriveStatus(1));
    const std::string named = ShowSummaryRows()[1];
    EXPECT_EQ(named.find("  Drive 2 holds sectors that cannot be"), 0u) << named;
    EXPECT_NE(named.find("— it will be erased"), std::string::npos) << named;
    EXPECT_TRUE(AnyBackupAssigned);
}

}  // namespace
