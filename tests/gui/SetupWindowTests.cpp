// The setup window page by page, as its user clicks through it: the welcome page and the
// refusal, the folder page with its path error, the confirmation, the copying with a file in
// use and an installation error, the Startup question, the wizard's double clicks, the summary
// and the final page's heartbeat.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/MachineFile.h"
#include "setup/SetupDrives.h"
#include "setup/SetupPages.h"
#include "setup/frmSetup.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

// A whole image in one read.
std::string Bytes(const std::string& path) {
    // file_size sizes the buffer so the whole image comes back in one read, ready to compare
    // before and after a step.
    std::ifstream in(path, std::ios::binary);
    std::string bytes(fs::file_size(path), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Each test works in a scratch folder: sources in src, drive C: mounted on c, and desktop entries
// sent under data and config through the XDG variables.
class SetupWindow_ : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder.File("src"));
        fs::create_directories(folder.File("c"));
        // Each source file holds its own installed name as text, so a copied file can be checked
        // by reading it back.
        for (const SetupFile& f : SetupFiles) WriteTextFile(folder.File("src/") + f.SourceName, f.InstalledName);
        setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
        // Every message box is answered with false, and the view records the texts it was shown.
        view.AnswerMessagesWith(false);
        SetSetupView(&view);
    }
    void TearDown() override {
        SetSetupView(nullptr);
        // Dropping the machine and the XDG variables keeps one test's disks and paths out of the
        // next.
        platform::SetMachine({});
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }
    // The disks by kind ('D' DOS, 'N' Non-DOS, 'B' blank, 'R' a blank removable medium) with C:
    // mounted in the scratch folder.
    void Machine(const std::string& kinds, const std::string& system = "") {
        std::vector<std::string> images, extra;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            // 'R' marks that disk's medium as removable in the machine file; every other disk gets
            // an empty extra line.
            extra.push_back(kinds[i] == 'R' ? "Media=Removable" : "");
            images.push_back(folder.File("disk" + std::to_string(i) + ".img"));
            // Disk i gets the serial 0x1000 + i, so disk 0 carries 0x1000, which the final page
            // test later reads back from the BACKUP disk.
            if (kinds[i] == 'D' || kinds[i] == 'N')
                WriteDosDisk(images.back(), 20, {6, 10, 0x1000u + static_cast<std::uint32_t>(i)}, {});
            else
                CreateImage(images.back(), 20 * CylinderSectors);
            // 'N': a DOS table whose first partition's boot sector has no signature.
            if (kinds[i] == 'N') WriteImageSector(images.back(), 63, Sector(512, 0));
        }
        const std::string path = WriteMachineFile(folder, images, extra);
        // The [System] section is written last, so any lines passed in system, such as a Platform
        // entry, fall inside it.
        std::ofstream(path, std::ios::app) << "[C:]\nMount=" << folder.File("c")
                                           << "\n[System]\nStartedPrograms=" << folder.File("started.txt") << "\n"
                                           << system;
        std::string error;
        ASSERT_TRUE(platform::LoadMachine(path, error)) << error;
    }
    void Start() {
        // The source folder is passed in quotes, as on a command line; the welcome test checks
        // they are stripped.
        StartSetup("\"" + folder.File("src") + "\"", folder.Path());
        view.ShowWindows(false);
    }
    frmSetup* W() { return view.Setup(); }
    void Click(QPushButton* b) {
        // Checking visibility and enabled state first makes a click on a hidden or disabled button
        // fail the test instead of doing nothing.
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void TypeFolder(const QString& text) {
        // The field is cleared and then typed key by key, so it holds only the new text, entered
        // as a user would type it.
        W()->Text1->clear();
        QTest::keyClicks(W()->Text1, text);
    }
    // Welcome, folder, confirm, copy.
    void InstallInto(const QString& text) {
        // Welcome, then the folder typed, then Next, then the confirmation, which starts the
        // copying.
        Click(W()->OkButton);
        TypeFolder(text);
        Click(W()->OkButton);
        Click(W()->OkButton);
    }
    // A double click as the window receives one: press and release, then the double click.
    void DoubleClickRow(int row) {
        QListWidget* list = W()->List1;
        // Pending events are processed so the list has laid out its rows before an item's
        // rectangle is read.
        QCoreApplication::processEvents();
        const QPoint centre = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre);
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int i = 0; i < W()->List1->count(); ++i) rows.push_back(W()->List1->item(i)->text().toStdString());
        return rows;
    }

    TestFolder folder;
    QtSetupView view;
};

TEST_F(SetupWindow_, WelcomePageAndTheRefusalOfOtherPlatforms) {
    Machine("DB");
    Start();
    EXPECT_EQ(W()->windowTitle().toStdString(), SetupCaption);
    EXPECT_EQ(W()->TitleLabel->text().toStdString(), WelcomeTitle);
    EXPECT_TRUE(W()->OkButton->isVisible());
    EXPECT_FALSE(W()->BackButton->isVisible());
    EXPECT_EQ(SourceFolder, folder.File("src"));

    // The Platform entry makes setup refuse on its welcome page and offer only Exit.
    Machine("DB", "Platform=Windows95\n");
    Start();
    EXPECT_EQ(W()->TextLabel->text().toStdString(), NotWindowsNtSetupText);
    EXPECT_FALSE(W()->OkButton->isVisible());
    EXPECT_TRUE(W()->ExitButton->isVisible());
    Click(W()->ExitButton);
    EXPECT_EQ(PageCounter, SetupPage::Ended);
}

TEST_F(SetupWindow_, FolderPageShowsThePathErrorAndComesBackWithTheTextAsTyped) {
    Machine("DB");
    Start();
    Click(W()->OkButton);
    EXPECT_EQ(W()->Text1->text().toStdString(), "C:\\Kestrin");
    EXPECT_EQ(W()->OkButton->text().toStdString(), "Next");
    // Two missing levels give the path error, the page keeps the typed text, and nothing is
    // created under c.
    TypeFolder("C:\\Some\\Folder");  // two levels that do not exist
    Click(W()->OkButton);
    ASSERT_EQ(view.MessagesShown, std::vector<std::string>{PathErrorText});
    EXPECT_EQ(PageCounter, SetupPage::Folder);
    EXPECT_EQ(W()->Text1->text().toStdString(), "C:\\Some\\Folder");
    EXPECT_FALSE(fs::exists(folder.File("c/Some")));

    // A single missing level under C: is created by Next, as the directory check on the
    // confirmation page shows.
    TypeFolder("C:\\Kestrin");
    Click(W()->OkButton);
    EXPECT_EQ(PageCounter, SetupPage::Confirm);
    EXPECT_EQ(W()->FolderValue->text().toStdString(), "C:\\Kestrin");
    EXPECT_TRUE(fs::is_directory(folder.File("c/Kestrin")));
    Click(W()->BackButton);
    // Coming back shows the folder with a trailing backslash added.
    EXPECT_EQ(W()->Text1->text().toStdString(), "C:\\Kestrin\\");
}

TEST_F(SetupWindow_, NoOnTheStartupQuestionMakesTheGroupButNoShortcut) {
    Machine("DB");
    Start();
    InstallInto("C:\\Kestrin\\");
    ASSERT_EQ(PageCounter, SetupPage::Startup);
    EXPECT_EQ(W()->OkButton->text().toStdString(), "Yes");
    EXPECT_EQ(W()->BackButton->text().toStdString(), "No");
    EXPECT_FALSE(W()->TextLabel->font().bold());
    // Each installed file holds its installed name, which is what SetUp wrote into the matching
    // source file.
    for (const SetupFile& f : SetupFiles)
        EXPECT_EQ(ReadTextFile(folder.File("c/Kestrin/") + f.InstalledName), f.InstalledName);
    // Here the Back button reads "No".
    Click(W()->BackButton);
    EXPECT_EQ(PageCounter, SetupPage::Group);
    EXPECT_EQ(W()->OkButton->text().toStdString(), " Wizard");
    // After No there is no autostart entry, but the program group's desktop entry exists.
    EXPECT_FALSE(fs::exists(folder.File("config/autostart/zelvorin.desktop")));
    EXPECT_TRUE(fs::exists(folder.File("data/applications/zelvorin-backup-and-restore-strategy-zelvinfo.desktop")));
}

TEST_F(SetupWindow_, AFileInUseStopsTheCopyingWithBothButtonsDisabled) {
    Machine("DB");
    fs::create_directories(folder.File("c/Kestrin"));
    WriteTextFile(folder.File("c/Kestrin/Zelvan.hlp"), "old help");
    // The stream stays open for the whole test; the copying is expected to stop with the
    // file-in-use title, both buttons disabled and the old contents kept.
    std::ifstream held(folder.File("c/Kestrin/Zelvan.hlp"));
    Start();
    InstallInto("C:\\Kestrin");
    EXPECT_EQ(PageCounter, SetupPage::Copying);
    EXPECT_EQ(W()->TitleLabel->text().toStdString(), FileInUseTitle);
    EXPECT_EQ(W()->StepLabel->text().toStdString(), "Installing Zelvinfo");
    EXPECT_FALSE(W()->OkButton->isEnabled());
    EXPECT_FALSE(W()->ExitButton->isEnabled());
    EXPECT_EQ(ReadTextFile(folder.File("c/Kestrin/Zelvan.hlp")), "old help");
}

TEST_F(SetupWindow_, AnInstallationErrorLeavesOnlyExitSetup) {
    Machine("DB");
    // Removing one source file makes the copying stop with the installation error.
    fs::remove(folder.File("src/PELLORY.PDF"));
    Start();
    InstallInto("C:\\Kestrin");
    EXPECT_EQ(W()->TextLabel->text().toStdString(), InstallationErrorText);
    EXPECT_EQ(W()->ErrorLabel->text().toStdString(), "Cannot read source file -" + folder.File("src") + "/PELLORY.PDF");
    EXPECT_FALSE(W()->OkButton->isVisible());
    EXPECT_TRUE(W()->ExitButton->isEnabled());
}

TEST_F(SetupWindow_, WizardDoubleClicksSummaryAndTheFinalPage) {
    Machine("DDDB");
    Start();
    InstallInto("C:\\Kestrin");
    Click(W()->OkButton);  // "Yes"
    EXPECT_TRUE(fs::exists(folder.File("config/autostart/zelvorin.desktop")));
    Click(W()->OkButton);  // " Wizard"
    ASSERT_EQ(PageCounter, SetupPage::Wizard);
    EXPECT_EQ(W()->windowTitle().toStdString(), WizardCaption);
    EXPECT_EQ(W()->List1->count(), 4);
    // Four rows of 14 pixels plus 4 make 60; a list of five or more drives is not sized this way.
    EXPECT_EQ(W()->List1->height(), 4 * 14 + 4);  // sized to the drives when fewer than 5
    // A double click on the first drive leaves it DOS.
    DoubleClickRow(0);                            // the first drive cannot be switched
    EXPECT_EQ(SetupDrives[0].Status, SetupDos);
    DoubleClickRow(2);
    EXPECT_EQ(SetupDrives[2].Status, SetupBackup);
    EXPECT_EQ(W()->List1->currentRow(), 2);
    EXPECT_TRUE(W()->OkButton->isEnabled());

    Click(W()->OkButton);  // "Next"
    // The DOS disk switched to BACKUP is named, and the summary says what it will lose.
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "  DOS drive number 1 is assigned to BACKUP drive number 3",
                          "  DOS drive number 2 is assigned to BACKUP drive number 4",
                          "  Drive 3 holds an MBR partition table with 1 partition — it will be erased"}));
    EXPECT_EQ(W()->OkButton->text().toStdString(), "Accept");
    // Back discards the double click: the statuses are read from the disks again.
    Click(W()->BackButton);
    EXPECT_EQ(SetupDrives[2].Status, SetupDos);
    Click(W()->OkButton);
    // With the statuses read again, the blank disk takes DOS drive 1 and the other two DOS disks
    // get none.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"  DOS drive number 1 is assigned to BACKUP drive number 4",
                                                "  DOS drive number 2 does not have a BACKUP drive assigned",
                                                "  DOS drive number 3 does not have a BACKUP drive assigned"}));
    // The blank disk is copied before Accept so any write by Accept would show.
    const std::string blank = Bytes(folder.File("disk3.img"));
    Click(W()->OkButton);  // "Accept"
    ASSERT_EQ(PageCounter, SetupPage::Final);
    EXPECT_EQ(Bytes(folder.File("disk3.img")), blank);  // nothing written before the last click
    EXPECT_EQ(W()->OkButton->text().toStdString(), "Initialize Backup");
    EXPECT_TRUE(W()->Picture2->isVisible());
    EXPECT_FALSE(W()->List1->isVisible());
    EXPECT_TRUE(W()->Timer1->isActive());
    const QImage before = W()->Picture1->pixmap().toImage();
    // After seven ticks the picture is the beat image, and three more bring back the rest image
    // with BeatCount at zero.
    for (int tick = 0; tick < 7; ++tick) HeartbeatTick();
    EXPECT_NE(W()->Picture1->pixmap().toImage(), before);
    EXPECT_EQ(W()->Picture1->pixmap().toImage(), HeartPicture(true).toImage());
    for (int tick = 0; tick < 3; ++tick) HeartbeatTick();
    EXPECT_EQ(W()->Picture1->pixmap().toImage(), HeartPicture(false).toImage());
    EXPECT_EQ(BeatCount, 0);

    Click(W()->OkButton);
    EXPECT_EQ(PageCounter, SetupPage::Ended);
    // After Initialize Backup, sector 1 of the BACKUP disk holds 0x10 at byte 508 and 0x00 at byte
    // 509.
    EXPECT_EQ(ReadImageSector(folder.File("disk3.img"), 1)[509], 0x00);  // drive 1's serial 0x1000
    EXPECT_EQ(ReadImageSector(folder.File("disk3.img"), 1)[508], 0x10);
    // The started-programs file records the installed program started with /I.
    EXPECT_EQ(ReadTextFile(folder.File("started.txt")), folder.File("c/Kestrin/Zelvan.exe") + " /I\n");
}

TEST_F(SetupWindow_, ARemovableDriveIsNeverOfferedAndItsDoubleClickSaysWhy) {
    Machine("DRB");
    // StartConfiguration opens the wizard directly, without the installation pages.
    StartConfiguration(folder.Path());
    view.ShowWindows(false);
    ASSERT_EQ(PageCounter, SetupPage::Wizard);
    // The removable drive's status does not change; the view shows the reason instead.
    DoubleClickRow(1);
    EXPECT_EQ(SetupDrives[1].Status, SetupRemovable);
    ASSERT_EQ(view.MessagesShown.size(), 1u);
    EXPECT_EQ(view.MessagesShown[0], "Drive 2 is a removable drive: it is never made a BACKUP drive");
    Click(W()->OkButton);  // "Next": the blank fixed disk after the removable one is the BACKUP drive
    EXPECT_EQ(Rows(), (std::vector<std::string>{"  DOS drive number 1 is assigned to BACKUP drive number 3",
                                                "  Drive 2 is a removable drive: it is never made a BACKUP drive"}));
    // Two rows, the note included, make 2 x 14 + 4 = 32 pixels.
    EXPECT_EQ(W()->List1->height(), 2 * 14 + 4);  // sized to its rows, the note included
}

TEST_F(SetupWindow_, AcceptWithNothingAssignedEndsWithoutWritingOrStarting) {
    Machine("NB");
    // Both images are kept so the end of the test can show that nothing was written.
    const std::string disks = Bytes(folder.File("disk0.img")) + Bytes(folder.File("disk1.img"));
    Start();
    InstallInto("C:\\Kestrin");
    Click(W()->BackButton);  // "No"
    Click(W()->OkButton);    // " Wizard"
    // The row's last seven characters give the Non-DOS drive's kind.
    EXPECT_EQ(Rows()[0].substr(Rows()[0].size() - 7), "Non-DOS");
    // The blank disk made DOS leaves no disk to be a BACKUP drive, so Next is disabled.
    DoubleClickRow(1);  // the blank disk made DOS: no BACKUP drive, "Next" disabled
    EXPECT_FALSE(W()->OkButton->isEnabled());
    // A second double click turns the disk back, and Next is enabled again, as Click asserts.
    DoubleClickRow(1);
    Click(W()->OkButton);  // "Next": the Non-DOS drive gets no BACKUP drive
    EXPECT_EQ(Rows(), std::vector<std::string>{"  DOS drive number 1 does not have a BACKUP drive assigned"});
    Click(W()->OkButton);  // "Accept"
    EXPECT_EQ(PageCounter, SetupPage::Ended);
    EXPECT_EQ(Bytes(folder.File("disk0.img")) + Bytes(folder.File("disk1.img")), disks);
    // With nothing assigned, Accept ends setup without starting the installed program.
    EXPECT_FALSE(fs::exists(folder.File("started.txt")));
}

}  // namespace
