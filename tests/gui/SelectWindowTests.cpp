// The partition selection window and the row texts it shares with the partition bar.
#include <QTest>
#include <filesystem>

#include "state/DriveRows.h"
#include "state/MainWindow.h"
#include "shell/frmOptions.h"
#include "shell/frmSelect.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;

namespace {

// Rows with all four bits show a last-backup line, or "INI data not available" when the entry's
// date is 0.
constexpr std::uint16_t BackedUpFlags = FlagPaired | FlagBackedUp | FlagVerified | FlagBootValid;

class SelectWindow : public GuiTest {};

TEST_F(SelectWindow, RowTextsStateEachDrivesBackupInBothDateStyles) {
    // Each entry gives a format value, the flags, and optionally a date. Format 1 gives the FAT12
    // message and 11 and 12 the FAT32 one before any flag is looked at. For format 6 or 7 the row
    // reports a missing BACKUP drive, then missing backup data, then a zero date, and only then
    // the date.
    FillLogicalDrives({{1, 0},
                       {11, 0},
                       {12, 0},
                       {6, FlagBootValid},
                       {7, FlagPaired | FlagBootValid},
                       {6, BackedUpFlags, 0},
                       {6, BackedUpFlags, 36525.96875}});
    const char* expected12[] = {"FAT12 format not supported",
                                "FAT32 format not supported",
                                "FAT32 format not supported",
                                "Backup drive not assigned",
                                "Backup data not available",
                                "INI data not available",
                                "Last Backup - Friday - December 31, 1999 at 11:15 pm"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(DriveRowText(i), expected12[i]) << i;
    // Use24Hour changes both the day-month order and the clock: 11:15 pm becomes 23:15 hrs.
    Options.Flags |= Use24Hour;
    EXPECT_EQ(DriveRowText(6), "Last Backup - Friday - 31 December, 1999 at 23:15 hrs");
    // An index past the last drive gives an empty text rather than failing.
    EXPECT_EQ(DriveRowText(7), "");  // no such drive
    // The second argument adds the trailing backslash, and index 0 is C:, so index 2 is E:.
    EXPECT_EQ(DriveLabel(0, true), "C:\\");
    EXPECT_EQ(DriveLabel(2, false), "E:");
}

TEST_F(SelectWindow, TwelveDrivesWithNCurrentShowDToMAndScrollToTwo) {
    // Twelve drives take the letters C: to N:.
    std::vector<DriveEntry> drives(12, DriveEntry{6, FlagPaired | FlagBootValid});
    FillLogicalDrives(drives);
    Options.LogIndex = 11;
    frmSelect* w = frmSelect::Open();
    EXPECT_EQ(w->windowTitle(), "Select drives");
    EXPECT_EQ(w->VisibleRows(), 10);
    EXPECT_TRUE(w->Scroll->isVisibleTo(w));
    EXPECT_EQ(w->Scroll->minimum(), 0);
    // Ten visible rows out of twelve leave a scroll range of 0 to 12 - 10 = 2.
    EXPECT_EQ(w->Scroll->maximum(), 2);
    EXPECT_EQ(w->Scroll->value(), 1);
    QStringList letters;
    // The highlighted row is printed on Indexbox and not on Picture1, so both are searched to get
    // all ten letters.
    for (const QString& t : w->Picture1->PrintedTexts() + w->Indexbox->PrintedTexts())
        if (t.endsWith(":\\")) letters << t;
    letters.sort();
    EXPECT_EQ(letters, QStringList({"D:\\", "E:\\", "F:\\", "G:\\", "H:\\", "I:\\", "J:\\", "K:\\", "L:\\", "M:\\"}));
    // At 15 twips to a pixel, 2160 twips make 144 pixels; in the same way 690 twips make 46 and
    // 210 twips make a 14-pixel row.
    EXPECT_EQ(w->Picture1->height(), 144);  // ten rows: 10 x 210 + 60 twips
}

TEST_F(SelectWindow, FewDrivesSizeTheWindowToTheirRows) {
    FillLogicalDrives({{6, BackedUpFlags, 36525.96875, SelectedForBackup}, {6, FlagBootValid}, {6, FlagBootValid}});
    frmSelect* w = frmSelect::Open();
    EXPECT_FALSE(w->Scroll->isVisibleTo(w));
    EXPECT_EQ(w->VisibleRows(), 3);
    EXPECT_EQ(w->Picture1->height(), 46);  // 3 x 210 + 60 = 690 twips
    // The window is the client size of the three rows plus 540 twips for the rest of its contents.
    EXPECT_EQ(w->height(), ClientSizeForWindowTwips(0, 3 * 210 + 540).height());
    // Row 0 is on the highlight: letter at 4, text at 28; the others on the list at 24 and 48.
    EXPECT_EQ(w->Indexbox->PrintedTexts(),
              QStringList({"C:\\", "Last Backup - Friday - December 31, 1999 at 11:15 pm"}));
    EXPECT_EQ(w->Picture1->PrintedTexts(),
              QStringList({"D:\\", "Backup drive not assigned", "E:\\", "Backup drive not assigned"}));
    EXPECT_EQ(w->Indexbox->y(), 0);
}

TEST_F(SelectWindow, ClickMovesTheHighlightAndDoubleClickSelectsOnlyPairedDrivesAndSaves) {
    FillLogicalDrives(
        {{6, BackedUpFlags, 36525.96875, SelectedForBackup}, {6, FlagPaired | FlagBootValid}, {6, FlagBootValid}});
    frmSelect* w = frmSelect::Open();
    // A click selects the row at pointer height / 14.
    QTest::mouseClick(w->Picture1, Qt::LeftButton, {}, QPoint(60, 2 * 14 + 5));
    EXPECT_EQ(Options.SelectIndex, 2);
    // The highlight moves to the row's top, 2 x 14 = 28.
    EXPECT_EQ(w->Indexbox->y(), 28);
    EXPECT_EQ(w->Indexbox->PrintedTexts().value(0), "E:\\");
    // E: has no BACKUP drive: a double click changes nothing and saves nothing.
    QTest::mouseDClick(w->Picture1, Qt::LeftButton, {}, QPoint(60, 2 * 14 + 5));
    EXPECT_EQ(DriveHistory[2].Flags, 0);
    EXPECT_FALSE(std::filesystem::exists(SettingsPath));
    // D: is paired: selected and saved at once.
    QTest::mouseDClick(w->Picture1, Qt::LeftButton, {}, QPoint(60, 14 + 5));
    // A double click first moves the highlight, here to row 1 at y 19.
    EXPECT_EQ(Options.SelectIndex, 1);
    EXPECT_EQ(DriveHistory[1].Flags, SelectedForBackup);
    // The selection is written to D:'s section of the settings file straight away.
    EXPECT_NE(Settings().find("[Drive D:]\nFlag=4"), std::string::npos);
    // And on the highlight itself: deselected again.
    QTest::mouseDClick(w->Indexbox, Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(DriveHistory[1].Flags, 0);
    EXPECT_NE(Settings().find("[Drive D:]\nFlag=0"), std::string::npos);
}

TEST_F(SelectWindow, ScrolledRowsNameTheDriveUnderThem) {
    std::vector<DriveEntry> drives(12, DriveEntry{6, FlagBootValid});
    drives[11].Flags = FlagPaired | FlagBootValid;
    FillLogicalDrives(drives);
    frmSelect* w = frmSelect::Open();
    w->Scroll->setValue(2);
    // y = 129 lies on row 9, and with the list scrolled by 2 that is drive index 11, N:, the only
    // paired drive.
    QTest::mouseDClick(w->Picture1, Qt::LeftButton, {}, QPoint(60, 9 * 14 + 3));
    EXPECT_EQ(DriveHistory[11].Flags, SelectedForBackup);  // row 9 + scroll 2 = N:
}

TEST_F(SelectWindow, ASavedHighlightBeyondTheRowsStaysOnADrive) {
    FillLogicalDrives({{6, FlagPaired | FlagBootValid}, {6, FlagPaired | FlagBootValid}});
    // With only two drives, the saved index 9 is pulled back to the last drive, 1.
    Options.SelectIndex = 9;
    frmSelect* w = frmSelect::Open();
    EXPECT_EQ(Options.SelectIndex, 1);
    EXPECT_EQ(w->Indexbox->PrintedTexts().value(0), "D:\\");
    // A click in the list's margin below the last row takes the last row.
    QTest::mouseDClick(w->Picture1, Qt::LeftButton, {}, QPoint(60, 2 * 14 + 2));
    EXPECT_EQ(DriveHistory[1].Flags, SelectedForBackup);
}

TEST_F(SelectWindow, OpeningClosesTheOtherSecondaryWindows) {
    FillLogicalDrives({{6, FlagPaired | FlagBootValid}});
    frmOptions::Open();
    frmSelect::Open();
    // Opening the select window closes the Options window, so it is the only secondary window
    // left.
    ASSERT_EQ(LoadedSecondaryWindows().size(), 1);
    EXPECT_NE(qobject_cast<frmSelect*>(LoadedSecondaryWindows().front()), nullptr);
}

}  // namespace
