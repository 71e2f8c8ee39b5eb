// The Configure menu's windows: the Drives dialog with its backup selection, the Alias dialog
// with its DOS drive list, and the boot disk window, over a paired DOS and BACKUP drive.
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "disk/DrivePairing.h"
#include "disk/PhysicalDrives.h"
#include "diskette/RecoveryDiskette.h"
#include "shell/frmBoot.h"
#include "platform/Controls.h"
#include "operations/PairDrives.h"
#include "state/MainWindow.h"
#include "state/WindowLayouts.h"
#include "shell/frmAlias.h"
#include "shell/frmConfig.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;
namespace pc = zelvorin::platform;

namespace {

// Reads the whole file as raw bytes, so a test can compare a disk image before and after an action
// byte for byte.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Each test builds its own drive situation in the test folder with Build, then opens the Configure
// windows over that drive model.
class ConfigureWindows : public GuiTest {
protected:
    // Writes the chosen drive situation into the folder, drops any drive model left from earlier,
    // and builds a new one from the disks, so the lists the dialogs show come from those disks.
    void Build(DriveSituation situation = DriveSituation::PairedNeverBackedUp) {
        PrepareSituation(folder, situation);
        ResetDriveModel();
        ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    }
    // The row has to be scrolled into view, or its rectangle is empty and the helper stops.
    static void DoubleClickRow(QtListDialog* w, int row) {
        QListWidget* list = w->List1;
        const QRect rect = list->visualItemRect(list->item(row));
        ASSERT_FALSE(rect.isEmpty());
        // A user's double click: a click, then the second press that the system reports as one.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The dialogs have one fixed size: minimum equals maximum, and the title bar offers neither
    // minimise nor maximise.
    static void ExpectFixedWithoutMinMax(QWidget* w) {
        EXPECT_EQ(w->minimumSize(), w->maximumSize()) << w->windowTitle().toStdString();
        EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    }
    // The column headings sit in line edits; each one has to be read-only so the user cannot type
    // over a heading.
    static QStringList Headings(QtListDialog* w) {
        QStringList texts;
        for (QLineEdit* t : w->Text) {
            EXPECT_TRUE(t->isReadOnly());
            texts << t->text();
        }
        return texts;
    }
};

// Each window is unloaded before the next menu item runs, so the Current() of the next item can
// only find the window that item just opened.
TEST_F(ConfigureWindows, MenuItemsOpenTheirWindows) {
    Build();
    const struct {
        int id;
        std::function<QWidget*()> current;
    } items[] = {{pc::CONFIGURE_DRIVES, [] { return static_cast<QWidget*>(frmConfig::Current()); }},
                 {pc::CONFIGURE_ALIAS, [] { return static_cast<QWidget*>(frmAlias::Current()); }},
                 {pc::CONFIGURE_BOOTDISK, [] { return static_cast<QWidget*>(frmBoot::Current()); }}};
    for (const auto& item : items) {
        ASSERT_TRUE(RunMenuAction(item.id)) << item.id;
        QWidget* w = item.current();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        UnloadSecondaryWindows();
        Flush();
    }
    // The message text is streamed only when the check fails, and then the list has at least one
    // entry.
    EXPECT_TRUE(view.Messages.empty()) << view.Messages.front().Text;
}

// The Drives dialog edits working lists only; nothing reaches the BACKUP disk until Apply.
TEST_F(ConfigureWindows, DrivesDialogAssignsThroughItsBackupSelectionAndApplies) {
    Build();
    frmConfig* config = frmConfig::Open();
    EXPECT_EQ(config->windowTitle(), "Configure backup");
    ExpectFixedWithoutMinMax(config);
    EXPECT_EQ(Headings(config), (QStringList{"    DOS drive", "     Serial no.", "  Backup drive"}));
    EXPECT_EQ(config->List1->TabStopDialogUnits(), (std::vector<int>{65, 117}));
    // A row is the DOS drive number, its serial and its BACKUP drive, separated by tabs: here DOS
    // drive 1 with serial 12345678 is paired with drive 2.
    EXPECT_EQ(config->List1->Rows(), QStringList{"    1\t12345678\t2"});
    EXPECT_EQ(config->SelectedRow(), 0);
    EXPECT_EQ(config->Command1->text(), "Apply");

    DoubleClickRow(config, 0);
    frmConfigSelect* select = frmConfigSelect::Current();
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->windowTitle(), "Backup selection");
    ExpectFixedWithoutMinMax(select);
    EXPECT_EQ(Headings(select), (QStringList{" Backup drive", "  Dos Drive"}));
    EXPECT_EQ(select->List1->TabStopDialogUnits(), std::vector<int>{55});
    EXPECT_EQ(select->List1->Rows(), QStringList{" 2\t1"});
    EXPECT_FALSE(select->Command1->isHidden());
    EXPECT_EQ(select->Command1->text(), "Add");
    EXPECT_EQ(select->Command2->text(), "Remove");

    // Remove unassigns the pair in both open windows at once, yet sector 1 of the BACKUP image
    // still holds its pairing.
    QTest::mouseClick(select->Command2, Qt::LeftButton);
    EXPECT_EQ(select->List1->Rows(), QStringList{" 2\tUnassigned"});
    EXPECT_EQ(config->List1->Rows(), QStringList{"    1\t12345678\tUnassigned"});
    // Only the working lists changed: the disk still carries the pairing.
    EXPECT_NE(testsupport::ReadImageSector(folder.File("backup.img"), 1), testsupport::Sector(512, 0));

    // Apply closes both windows, writes sector 1 of the BACKUP image as zeros and disables
    // Command1, and it raises no message when no copies are lost.
    QTest::mouseClick(config->Command1, Qt::LeftButton);  // Apply
    Flush();
    EXPECT_EQ(frmConfig::Current(), nullptr);
    EXPECT_EQ(frmConfigSelect::Current(), nullptr);
    EXPECT_EQ(testsupport::ReadImageSector(folder.File("backup.img"), 1), testsupport::Sector(512, 0));
    EXPECT_FALSE(pc::ControlEnabled(pc::Command1));
    EXPECT_TRUE(view.Messages.empty());

    // Pairing again through Add and Apply writes sector 1 again, enables Command1 and shows one
    // non-modal message.
    config = frmConfig::Open();
    config->OpenSelection();
    select = frmConfigSelect::Current();
    QTest::mouseClick(select->Command1, Qt::LeftButton);  // Add
    EXPECT_EQ(config->List1->Rows(), QStringList{"    1\t12345678\t2"});
    EXPECT_TRUE(view.Messages.empty()) << "the BACKUP drive is as large as the DOS drive";
    QTest::mouseClick(config->Command1, Qt::LeftButton);
    Flush();
    EXPECT_TRUE(pc::ControlEnabled(pc::Command1));
    ASSERT_EQ(view.Messages.size(), 1u);
    EXPECT_EQ(view.Messages[0].Text, InitialiseBackupText);
    EXPECT_FALSE(view.Messages[0].Modal);
    EXPECT_EQ(testsupport::ReadImageSector(folder.File("backup.img"), 1)[509], 0x78);
}

// In this situation the BACKUP drive already holds copies, so Apply asks first; the loop answers
// No (1) and then Yes (0) to the same question.
TEST_F(ConfigureWindows, ApplyAsksBeforeItUnpairsABackupDriveWithCopies) {
    Build(DriveSituation::BackedUpAndVerified);
    const auto backupBefore = FileBytes(folder.File("backup.img"));
    for (const int answer : {1, 0}) {  // No, then Yes
        view.Answer = answer;
        view.Messages.clear();
        frmConfig* config = frmConfig::Open();
        QTest::mouseClick(config->OpenSelection()->Command2, Qt::LeftButton);  // Remove
        QTest::mouseClick(config->Command1, Qt::LeftButton);                   // Apply
        Flush();
        ASSERT_FALSE(view.Messages.empty());
        EXPECT_EQ(view.Messages[0].Text,
                  "Backup drive 2 holds copies of DOS drive 1. Unassigned, those copies can no longer be restored from "
                  "this pairing. Change it all the same?");
        EXPECT_EQ(view.Messages[0].Mode, 2);
        EXPECT_TRUE(view.Messages[0].Modal);
        // With No, the image stays identical and drive 2 stays paired; with Yes, sector 1 is
        // zeroed and PairedDrive becomes 0.
        if (answer == 1) {
            EXPECT_TRUE(FileBytes(folder.File("backup.img")) == backupBefore) << "No leaves the drive as it was";
            EXPECT_EQ(PhysicalDrives[0].PairedDrive, 2);
        } else {
            EXPECT_EQ(testsupport::ReadImageSector(folder.File("backup.img"), 1), testsupport::Sector(512, 0));
            EXPECT_EQ(PhysicalDrives[0].PairedDrive, 0);
        }
    }
}

// A BACKUP drive even one unit smaller than its DOS drive still gets assigned, but only after a
// non-modal warning.
TEST_F(ConfigureWindows, SmallerBackupDriveWarnsAndClosingOneWindowClosesTheOther) {
    Build(DriveSituation::BackupNotPaired);
    BackupDriveList[0].Size = DosDriveList[0].Size - 1;
    frmConfig* config = frmConfig::Open();
    EXPECT_EQ(config->List1->Rows(), QStringList{"    1\t12345678\tUnassigned"});
    frmConfigSelect* select = config->OpenSelection();
    select->Add();
    ASSERT_EQ(view.Messages.size(), 1u);
    EXPECT_EQ(view.Messages[0].Text, BackupSmallerText);
    EXPECT_FALSE(view.Messages[0].Modal);
    EXPECT_EQ(config->List1->Rows(), QStringList{"    1\t12345678\t2"});

    // Closing the selection window also takes the Drives dialog down with it.
    select->close();
    Flush();
    EXPECT_EQ(frmConfig::Current(), nullptr);
}

// A removable drive is never paired: neither list changes and the message names the drive.
TEST_F(ConfigureWindows, AddRefusesARemovableDriveAndSaysWhy) {
    Build(DriveSituation::BackupNotPaired);
    BackupDriveList[0].Removable = true;  // as the lists mark a drive of removable media
    frmConfig* config = frmConfig::Open();
    frmConfigSelect* select = config->OpenSelection();
    QTest::mouseClick(select->Command1, Qt::LeftButton);  // Add
    EXPECT_EQ(config->List1->Rows(), QStringList{"    1\t12345678\tUnassigned"});
    EXPECT_EQ(select->List1->Rows(), QStringList{" 2\tUnassigned"});
    ASSERT_EQ(view.Messages.size(), 1u);
    EXPECT_EQ(view.Messages[0].Text, "Drive 2 is a removable drive: it is never made a BACKUP drive");
}

// The list height follows 60 + 210 twips per row, capped at ten rows: 1 row gives 270, 3 rows 690,
// 9 rows 1950, and 10 or more rows 2160.
TEST_F(ConfigureWindows, ListsShrinkToFewRowsAndScrollPastTen) {
    Build();
    const struct {
        int rows;
        int listTwips;
    } cases[] = {{1, 270}, {3, 690}, {9, 1950}, {10, 2160}, {14, 2160}};
    int tenRowHeight = 0;
    for (const auto& c : cases) {
        // Fills the DOS list with copies of its first drive, numbered 1 to n, so that only the row
        // count varies.
        DosDriveList.assign(c.rows, DosDriveList.front());
        for (int i = 0; i < c.rows; ++i) DosDriveList[i].DriveNumber = static_cast<std::uint16_t>(i + 1);
        frmConfig* config = frmConfig::Open();
        Flush();
        EXPECT_EQ(config->List1->height(), Pixels(c.listTwips)) << c.rows;
        EXPECT_EQ(config->List1->count(), c.rows);
        if (c.rows == 10) tenRowHeight = config->height();
        // Past ten rows the dialog keeps the size it had at ten rows and the list scrolls instead.
        if (c.rows > 10) {
            EXPECT_EQ(config->height(), tenRowHeight) << "the designed size";
            EXPECT_GT(config->List1->verticalScrollBar()->maximum(), 0) << "the list scrolls";
        }
        UnloadSecondaryWindows();
        Flush();
    }
}

// Alias pairs a BACKUP drive with a DOS serial that differs from the one the BACKUP drive carries.
TEST_F(ConfigureWindows, AliasDialogTakesADosSerialAndApplies) {
    // A drive without an identity sector carries no serial an alias could name it by: Add says so.
    Build(DriveSituation::BackupNotPaired);
    frmAlias* alias = frmAlias::Open();
    EXPECT_EQ(alias->List1->Rows(), QStringList{" 2\t0\tUnassigned"});
    alias->OpenDosDrives()->Add();
    EXPECT_EQ(alias->List1->Rows(), QStringList{" 2\t0\tUnassigned"});
    ASSERT_EQ(view.Messages.size(), 1u);
    EXPECT_NE(view.Messages[0].Text.find("Drive 2 carries no serial in its identity sector"), std::string::npos);
    UnloadSecondaryWindows();
    Flush();
    view.Messages.clear();

    // The BACKUP drive of a DOS drive whose serial is no longer the one it carries.
    testsupport::WriteImageSector(folder.File("backup.img"), 1, testsupport::IdentitySector(0x0BADF00D));
    // The model is rebuilt so that it reads the serial just written to the identity sector; the
    // drive is still unpaired, so Command1 stays disabled.
    ResetDriveModel();
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    ASSERT_FALSE(pc::ControlEnabled(pc::Command1));
    alias = frmAlias::Open();
    EXPECT_EQ(alias->windowTitle(), "Alias select");
    ExpectFixedWithoutMinMax(alias);
    EXPECT_EQ(Headings(alias), (QStringList{" Drive number", " Backup serial number", "        Alias"}));
    EXPECT_EQ(alias->List1->TabStopDialogUnits(), std::vector<int>{67});
    // The serial 0x0BADF00D is shown in hexadecimal without its leading zero.
    EXPECT_EQ(alias->List1->Rows(), QStringList{" 2\tBADF00D\tUnassigned"});
    EXPECT_EQ(alias->Command1->text(), "Clear");
    EXPECT_EQ(alias->Command2->text(), "Apply");

    DoubleClickRow(alias, 0);
    frmAliasSelect* dos = frmAliasSelect::Current();
    ASSERT_NE(dos, nullptr);
    EXPECT_EQ(dos->windowTitle(), "Dos drives");
    ExpectFixedWithoutMinMax(dos);
    EXPECT_EQ(Headings(dos), (QStringList{" Drive number", "    Dos serial number"}));
    EXPECT_EQ(dos->List1->TabStopDialogUnits(), std::vector<int>{71});
    EXPECT_EQ(dos->List1->Rows(), QStringList{" 1\t12345678"});

    QTest::mouseClick(dos->Command1, Qt::LeftButton);  // Add
    EXPECT_EQ(alias->List1->Rows(), QStringList{" 2\tBADF00D\t12345678"});
    // Clear undoes the alias in the working list; the second Add sets it again before Apply.
    QTest::mouseClick(alias->Command1, Qt::LeftButton);  // Clear
    EXPECT_EQ(alias->List1->Rows(), QStringList{" 2\tBADF00D\tUnassigned"});
    QTest::mouseClick(dos->Command1, Qt::LeftButton);
    // Taken after the second Add, so the check after Apply shows that Apply leaves the BACKUP
    // image untouched.
    const auto backupBefore = FileBytes(folder.File("backup.img"));

    QTest::mouseClick(alias->Command2, Qt::LeftButton);  // Apply
    Flush();
    EXPECT_EQ(frmAlias::Current(), nullptr);
    EXPECT_EQ(frmAliasSelect::Current(), nullptr);
    // Apply pairs drive 2 with DOS drive 1 and stores the alias in the drive history together with
    // the serial of the disk it applies to.
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 2);
    EXPECT_TRUE(pc::ControlEnabled(pc::Command1));
    EXPECT_EQ(DriveHistory[1].Alias, 0x12345678u);
    EXPECT_EQ(DriveHistory[1].AliasDisk, 0x0BADF00Du) << "the alias is kept with its disk's serial";
    EXPECT_TRUE(FileBytes(folder.File("backup.img")) == backupBefore);
    EXPECT_TRUE(view.Messages.empty());
}

TEST_F(ConfigureWindows, BootDiskShowsTheFloppyErrorThenSucceedsOnRetry) {
    Build();
    {
        // Appends an A: drive backed by floppy.img to the machine file and reloads it; the image
        // does not exist yet, so the first Create fails.
        std::ofstream machine(folder.File("machine.ini"), std::ios::app);
        machine << "[A:]\nPath=floppy.img\n";
    }
    std::string error;
    ASSERT_TRUE(pc::LoadMachine(folder.File("machine.ini"), error)) << error;

    frmBoot* boot = frmBoot::Open();
    EXPECT_EQ(boot->windowTitle(), "Restore boot disk");
    ExpectFixedWithoutMinMax(boot);
    EXPECT_EQ(boot->Label1->text(), BootDiskIntroText);
    EXPECT_TRUE(boot->Label1->wordWrap());
    EXPECT_EQ(boot->Command1->text(), "Create");
    EXPECT_GT(boot->Command1->y(), boot->Frame1->geometry().bottom());

    // On failure the label shows the floppy error and the button becomes Retry, still below the
    // frame and inside the window.
    QTest::mouseClick(boot->Command1, Qt::LeftButton);
    EXPECT_EQ(boot->Label1->text(), FloppyErrorText);
    EXPECT_EQ(boot->Command1->text(), "Retry");
    EXPECT_FALSE(boot->Command1->isHidden());
    EXPECT_GT(boot->Command1->y(), boot->Frame1->geometry().bottom());
    EXPECT_LE(boot->Command1->geometry().bottom(), boot->height());
    EXPECT_FALSE(Options.Flags & BootDiskMade);
    const int heightWithButton = boot->height();

    { std::ofstream(folder.File("floppy.img"), std::ios::binary) << std::string(1474560, '\0'); }
    // A zero-filled image of 1474560 bytes (a 1.44 MB floppy) now exists, so Retry succeeds: the
    // button is hidden and the window shrinks, but not above the frame's bottom.
    QTest::mouseClick(boot->Command1, Qt::LeftButton);
    EXPECT_EQ(boot->Label1->text(), BootDiskCreatedText);
    EXPECT_TRUE(boot->Command1->isHidden());
    EXPECT_LT(boot->height(), heightWithButton);
    EXPECT_GE(boot->height(), boot->Frame1->geometry().bottom());
    EXPECT_TRUE(Options.Flags & BootDiskMade);
    // Making the disk sets BootDiskMade in Options and saves it in the settings file.
    EXPECT_NE(Settings().find("Flag=32768"), std::string::npos);
    // Byte 510 of sector 0 is the first byte of the standard 0x55AA boot-sector signature, so the
    // image now has a boot sector.
    EXPECT_EQ(testsupport::ReadImageSector(folder.File("floppy.img"), 0)[510], 0x55);
}

}  // namespace
