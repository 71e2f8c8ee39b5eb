// The Options dialog: labels that follow the boxes, Apply with the default selection and the
// save, and closing without Apply.
#include <QTest>
#include <filesystem>

#include "shell/frmOptions.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;

namespace {

// Paired is the pair of bits a drive row needs before Apply can mark it: a BACKUP drive and a
// valid boot sector.
constexpr std::uint16_t Paired = FlagPaired | FlagBootValid;

class OptionsDialog : public GuiTest {};

TEST_F(OptionsDialog, BoxesAndLabelsShowTheOptionBits) {
    // Use24Hour and AutoWait tick rows 2 and 5 of the table below, and NoticeShown ticks no box at
    // all.
    Options.Flags = Use24Hour | AutoWait | NoticeShown;
    frmOptions* w = frmOptions::Open();
    EXPECT_EQ(w->windowTitle(), "Options");
    // Each label states the effect of its box's current state rather than a fixed caption, so the
    // first two read in the negative while unticked, and the click test shows the text flipping
    // once a box is ticked.
    const char* labels[] = {" Do not verify after backup",
                            " Do not clear bad block flags",
                            " 24 hour time",
                            " Select all partitions",
                            " Enable tooltips",
                            " Automatic backup wait"};
    const bool ticked[] = {false, false, true, false, false, true};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(w->Label[row]->text(), labels[row]) << row;
        EXPECT_EQ(w->Check[row]->isChecked(), ticked[row]) << row;
        // Object names count from 1 while the arrays count from 0, so Check[0] is named Check1.
        EXPECT_EQ(w->Check[row]->objectName(), QString("Check%1").arg(row + 1));
        EXPECT_LT(w->Label[row]->x(), w->Check[row]->x());  // labels left, boxes right
    }
    // Top to bottom as in the table, except that the automatic wait stands above the tooltips.
    EXPECT_LT(w->Check[3]->y(), w->Check[5]->y());
    EXPECT_LT(w->Check[5]->y(), w->Check[4]->y());
    // The Apply button must lie wholly below the frame that holds the six rows.
    EXPECT_GT(w->Command1->y(), w->Frame1->geometry().bottom());
    EXPECT_EQ(w->Command1->text(), "Apply");
    EXPECT_TRUE(UiReady);
}

TEST_F(OptionsDialog, ClickingABoxChangesItsLabelButNotTheOptions) {
    frmOptions* w = frmOptions::Open();
    // The point at x 6 and half the box's height falls on the indicator, so the click toggles the
    // box.
    QTest::mouseClick(w->Check[0], Qt::LeftButton, {}, QPoint(6, w->Check[0]->height() / 2));
    ASSERT_TRUE(w->Check[0]->isChecked());
    EXPECT_EQ(w->Label[0]->text(), " Verify after backup");
    // The click changes only the widgets: Options.Flags keeps the zero that GuiTest starts with
    // until Apply.
    EXPECT_EQ(Options.Flags, 0u);
    // Closing without Apply discards: reopening shows the old state.
    w->close();
    // Flush is called so the close has taken effect before Open builds the dialog again.
    Flush();
    frmOptions* again = frmOptions::Open();
    EXPECT_FALSE(again->Check[0]->isChecked());
    EXPECT_EQ(again->Label[0]->text(), " Do not verify after backup");
    // No settings file exists, so closing without Apply saved nothing.
    EXPECT_FALSE(std::filesystem::exists(SettingsPath));
}

TEST_F(OptionsDialog, ApplyStoresTheBitsSelectsByDefaultAndSaves) {
    FillLogicalDrives({{6, Paired}, {6, FlagBootValid}, {11, Paired, 0, SelectedForBackup}});
    Options.Flags = NoSelectAll | NoticeShown;
    frmOptions* w = frmOptions::Open();
    w->Check[3]->setChecked(false);  // "Select all partitions"
    w->Check[4]->setChecked(true);
    // Trace: box 3 unticked clears NoSelectAll, box 4 ticked sets NoTooltips, and NoticeShown has
    // no box and is kept, giving NoTooltips | NoticeShown.
    w->Apply();
    EXPECT_EQ(Options.Flags, NoTooltips | NoticeShown);
    // With NoSelectAll now clear, Apply selects by default: the Paired drive gets both marks, the
    // drive without a BACKUP drive gets none, and the entry whose first value is 11 loses the
    // selection it had.
    EXPECT_EQ(DriveHistory[0].Flags, SelectedForBackup | SelectedForAutomatic);
    EXPECT_EQ(DriveHistory[1].Flags, 0);
    EXPECT_EQ(DriveHistory[2].Flags, 0);  // FAT32 never
    // The saved text must hold the new flag word and C:'s drive flags as decimal values.
    EXPECT_NE(Settings().find("Flag=16400"), std::string::npos);
    EXPECT_NE(Settings().find("[Drive C:]\nFlag=12"), std::string::npos);
    Flush();
    // Apply closes the dialog, so after the flush none is current.
    EXPECT_EQ(frmOptions::Current(), nullptr);
}

TEST_F(OptionsDialog, ApplyWithDoNotSelectAllKeepsTheSelection) {
    FillLogicalDrives({{6, Paired, 0, 0}, {6, Paired, 0, SelectedForBackup}});
    Options.Flags = NoSelectAll;
    frmOptions::Open()->Apply();
    // With NoSelectAll kept, Apply leaves each drive's marks as they were, even on a paired drive
    // that is not selected.
    EXPECT_EQ(DriveHistory[0].Flags, 0);
    EXPECT_EQ(DriveHistory[1].Flags, SelectedForBackup);
}

}  // namespace
