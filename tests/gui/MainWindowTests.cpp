// The main window over drive tables filled by hand: the three layouts and their sizes, the
// resize handler and "WinState", closing while busy, unloading, the Date and Time boxes on the
// fake clock, the menus, the partition bar, the hidden key and the buttons.
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "operations/Operations.h"
#include "platform/Controls.h"
#include "state/Features.h"
#include "state/MainWindow.h"
#include "shell/QtHelpViewer.h"
#include "shell/QtPictures.h"
#include "state/WindowLayouts.h"
#include "shell/frmHelp.h"
#include "shell/frmInt.h"
#include "shell/frmLog.h"
#include "shell/frmMain.h"
#include "shell/frmOptions.h"
#include "shell/frmSelect.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;
namespace pc = zelvorin::platform;

namespace {

constexpr std::uint16_t BackedUpFlags = FlagPaired | FlagBackedUp | FlagVerified | FlagBootValid;

// Fixture that builds frmMain over three hand-filled drives. TearDown zeroes Busy before
// destroying the window, so a value a test leaves behind (such as the 2 of the automatic-run test)
// does not reach the window's teardown or the next test.
class MainWindow : public GuiTest {
protected:
    // C: backed up on 31 December 1999 at 23:15 and selected, D: paired without a copy, E: without
    // a BACKUP drive.
    void Open(bool maximised = true) {
        // The rows are C:, D: and E: in that order. C:'s time 36525.96875 has the fraction .96875
        // × 24 h = 23.25 h, the 23:15 above. C: also carries SelectedForBackup. D: has FlagPaired
        // but no FlagBackedUp. E: has only FlagBootValid.
        FillLogicalDrives(
            {{6, BackedUpFlags, 36525.96875, SelectedForBackup}, {6, FlagPaired | FlagBootValid}, {6, FlagBootValid}});
        // Every test starts with these buttons and menus enabled, so any greying checked later
        // comes from the window itself.
        for (pc::ControlId id : {pc::Command1, pc::Command2, pc::Command4, pc::SELECT_MENU, pc::AUTOMATIC_MENU,
                                 pc::INTEGRITY_MENU, pc::CONFIGURE_MENU, pc::SYSTEM_MENU, pc::LOGICAL_MENU})
            pc::SetControlEnabled(id, true);
        main = std::make_unique<frmMain>();
        // The scroll range 0 to LogicalDriveCount − 1 gives one position per drive, and setting it
        // to LogIndex puts the current drive on the bar.
        main->Selectscroll->setMaximum(LogicalDriveCount - 1);
        main->Selectscroll->setValue(Options.LogIndex);
        // ShowFullLayout runs explicitly after maximising. Open(false) leaves a normal-size
        // window, which the automatic-run test maximises itself.
        if (maximised) {
            main->showMaximized();
            main->ShowFullLayout();
        } else {
            main->show();
        }
        // These are set only after the window is shown. Later tests check that an automatic run
        // turns UiReady false and that a false UiReady blocks the selection toggle.
        StartupDone = true;
        UiReady = true;
        Flush();
    }
    void TearDown() override {
        Busy = 0;
        main.reset();
        GuiTest::TearDown();
    }
    // Reads the picture box's backing image rather than the screen, so pixel checks do not depend
    // on what is drawn on the display.
    QRgb PixelOf(QtPictureBox* box, int x, int y) { return box->Surface().pixel(x, y); }
    std::unique_ptr<frmMain> main;
};

// At 15 twips per pixel, 1024 pixels are 15360 twips. In the full layout, rows are (height − 2880)
// / 210, truncated, and pane height is rows × 210 + 60. The operation grid uses 120-twip cells
// after 260 twips of width and 3180 twips of height are kept for fixed parts.
TEST(WindowLayouts, SizesFollowTheScreenAndWindowInTwips) {
    // 1024 x 768 pixels: 15360 x 11520 twips.
    const FullLayoutSize full = ComputeFullLayout(15360, 11520);
    EXPECT_EQ(full.PaneRows, 41);  // (11520 - 2880) / 210 = 41.1
    EXPECT_EQ(full.PaneHeightTwips, 41 * 210 + 60);
    EXPECT_EQ(full.PaneWidthTwips, 7550);
    EXPECT_EQ(full.FrameWidthTwips, 15160);
    EXPECT_EQ(full.HighlightWidthTwips, 7530);
    const OperationLayoutSize op = ComputeOperationLayout(15360, 11520);
    EXPECT_EQ(op.GridColumns, 125);  // (15360 - 260) / 120 = 125.8
    EXPECT_EQ(op.GridRows, 69);      // (11520 - 3180) / 120 = 69.5
    EXPECT_EQ(op.GridCells, 125 * 69);
    EXPECT_EQ(op.ImageWidthTwips, 125 * 120 + 80);
    // A window too small for its fixed parts shows no rows.
    EXPECT_EQ(ComputeFullLayout(15360, 2000).PaneRows, 0);
    EXPECT_EQ(ComputeOperationLayout(15360, 3000).GridRows, 0);
    // Compact sizes depend only on the argument. 4 gives a 5980-twip window with Files Backup at
    // 2160; 5 gives 7140; 3 moves the button to 2760.
    EXPECT_EQ(ComputeCompactLayout(4).WindowWidthTwips, 5980);
    EXPECT_EQ(ComputeCompactLayout(4).FilesBackupLeftTwips, 2160);
    EXPECT_EQ(ComputeCompactLayout(5).WindowWidthTwips, 7140);
    EXPECT_EQ(ComputeCompactLayout(3).FilesBackupLeftTwips, 2760);
}

// Each pixel figure is the twip figure divided by 15 and rounded. 5870 / 15 = 391.3 → 391, 160 /
// 15 = 10.7 → 11, 11800 / 15 = 786.7 → 787, and 90 / 15 = 6.
TEST_F(MainWindow, FullLayoutOnTheOffscreenScreen) {
    Open();
    // The offscreen screen is 800 x 800 pixels, 12000 x 12000 twips.
    ASSERT_EQ(main->screen()->geometry().size(), QSize(800, 800));
    // A maximised window fills the whole 800-pixel screen height.
    ASSERT_EQ(main->frameGeometry().height(), 800);
    // (12000 - 2880) / 210 = 43.4 rows; panes (12000 - 260) / 2 = 5870 twips (391 pixels) wide.
    EXPECT_EQ(PaneRows, 43);
    EXPECT_EQ(main->Picture1->width(), 391);
    EXPECT_EQ(main->Picture1->height(), 606);                                     // 43 x 210 + 60 = 9090 twips
    EXPECT_EQ(main->Picture2->x() - main->Picture1->geometry().right() - 1, 11);  // 160 twips
    EXPECT_EQ(main->Frame1->width(), 787);                                        // 12000 - 200 twips
    EXPECT_EQ(main->Legend1->y() - main->Picture1->geometry().bottom() - 1, 6);   // 90 twips
    // Shown: panes, partition bar, file buttons; not shown: the operation's controls.
    for (QWidget* w :
         std::initializer_list<QWidget*>{main->Picture1, main->Picture2, main->Selectbox, main->Selectscroll,
                                         main->Command7, main->Command8, main->Command6, main->Legend1, main->Label1})
        EXPECT_TRUE(w->isVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{main->Imagebox, main->LegendFrame, main->ProgressFrame})
        EXPECT_FALSE(w->isVisible());
    // QRect::bottom() is inclusive, so the legend is 16 pixels tall, and it must still end inside
    // the central widget.
    EXPECT_EQ(main->Legend1->geometry().bottom(), main->Legend1->y() + 15);
    EXPECT_LE(main->Legend1->geometry().bottom(), main->centralWidget()->height());
}

// E: at index 2 has no FlagPaired, so only the drive's own pane is shown.
TEST_F(MainWindow, TheBackupPaneIsHiddenWhenTheCurrentDriveHasNoBackupDrive) {
    Options.LogIndex = 2;
    Open();
    EXPECT_FALSE(main->Picture2->isVisible());
    EXPECT_TRUE(main->Picture1->isVisible());
}

TEST_F(MainWindow, OperationLayoutMakesTheGridAndPaintsCellsAndBar) {
    Open();
    // ShowLayout returns the grid it built. The 12000-twip width gives (12000 − 260) / 120 = 97.8,
    // truncated to 97 columns.
    const pc::GridSize grid = pc::CurrentView().ShowLayout(pc::Layout::Operation);
    EXPECT_EQ(grid.Columns, 97);               // (12000 - 260) / 120
    EXPECT_EQ(grid.Rows, 73);                  // (12000 - 3180) / 120 = 73.5
    EXPECT_EQ(main->Imagebox->width(), 781);   // 97 x 120 + 80 twips
    EXPECT_EQ(main->Imagebox->height(), 589);  // 73 x 120 + 80 twips
    // The image box is centred horizontally in the central widget.
    EXPECT_EQ(main->Imagebox->x(), (main->centralWidget()->width() - 781) / 2);
    // The + 1 is there because bottom() is inclusive; the 4-pixel gap is 60 twips.
    EXPECT_EQ(main->LegendFrame->y(), main->Imagebox->geometry().bottom() + 1 + 4);  // 60 twips below
    EXPECT_EQ(main->LegendFrame->x(), main->Imagebox->x());
    EXPECT_EQ(main->ProgressFrame->y(), main->LegendFrame->y());
    EXPECT_EQ(main->ProgressFrame->geometry().right(), main->Imagebox->geometry().right());
    EXPECT_LE(main->ProgressFrame->geometry().bottom(), main->centralWidget()->height());
    EXPECT_FALSE(main->Selectbox->isVisible());
    EXPECT_FALSE(main->Picture1->isVisible());
    EXPECT_FALSE(main->Legend1->isVisible());
    EXPECT_TRUE(main->Status[4]->isVisible());

    // The top-left pixel is taken as the background before any cell is painted.
    const QRgb back = PixelOf(main->Imagebox, 0, 0);
    pc::CurrentView().PaintCell(2, 1, pc::CellPicture::Backup);
    pc::CurrentView().PaintCell(3, 1, pc::CellPicture::Error);
    view.Flush();  // the view paints what it collected in batches
    // Cell (x, y) has its top-left corner at (x * 8 + 1, y * 8 + 1).
    const QImage cells = main->Imagebox->Surface();
    // Pixel (3, 3) inside each painted cell must match the same pixel of that cell's picture.
    EXPECT_EQ(cells.pixel(2 * 8 + 1 + 3, 8 + 1 + 3), CellPixmap(pc::CellPicture::Backup).toImage().pixel(3, 3));
    EXPECT_EQ(cells.pixel(3 * 8 + 1 + 3, 8 + 1 + 3), CellPixmap(pc::CellPicture::Error).toImage().pixel(3, 3));
    // x = 16 is the column just before cell 2's corner at 17, so it stays background.
    EXPECT_EQ(cells.pixel(2 * 8, 8 + 4), back);  // the pitch leaves a line between cells
    // Cell 1 of row 1 was never painted.
    EXPECT_EQ(cells.pixel(1 * 8 + 4, 8 + 4), back);
    pc::CurrentView().ClearGrid();
    // ClearGrid takes effect without a view.Flush.
    EXPECT_EQ(main->Imagebox->Surface().pixel(2 * 8 + 4, 8 + 4), back);

    // PaintBar(x) fills column x. After 0..100, column 101 is still empty.
    const QRgb empty = PixelOf(main->Progressbox, 100, 5);
    for (int x = 0; x <= 100; ++x) pc::CurrentView().PaintBar(x);
    view.Flush();
    EXPECT_NE(PixelOf(main->Progressbox, 100, 5), empty);
    EXPECT_EQ(PixelOf(main->Progressbox, 101, 5), empty);
    // Column 304 being paintable, and a width of at least 305, shows that the bar holds columns 0
    // to 304.
    pc::CurrentView().PaintBar(304);
    view.Flush();
    EXPECT_NE(PixelOf(main->Progressbox, 304, 5), empty);
    EXPECT_GE(main->Progressbox->contentsRect().width(), 305);
    // ClearBar, like ClearGrid, needs no Flush.
    pc::CurrentView().ClearBar();
    EXPECT_EQ(PixelOf(main->Progressbox, 50, 5), empty);

    // The status text goes through the batched view and needs Flush. The progress caption below is
    // checked without one.
    pc::CurrentView().SetStatusText(9, "Estimated time equals 00:10:10");
    view.Flush();
    EXPECT_EQ(main->Status[9]->text(), "Estimated time equals 00:10:10");
    pc::CurrentView().SetProgressCaption("Backup Status");
    EXPECT_EQ(main->ProgressFrame->title(), "Backup Status");
    // Returning to Full hides the grid and shows the partition bar again.
    pc::CurrentView().ShowLayout(pc::Layout::Full);
    EXPECT_FALSE(main->Imagebox->isVisible());
    EXPECT_TRUE(main->Selectbox->isVisible());
}

// Leaving the maximised state switches to the compact layout and records WinState 2 both in
// Options and in the settings file. Maximising again gives Full and WinState 0.
TEST_F(MainWindow, RestoringToNormalSizeGivesTheCompactWindowAndSavesWinState) {
    Open();
    main->showNormal();
    Flush();
    EXPECT_EQ(main->CurrentLayout(), pc::Layout::Compact);
    EXPECT_EQ(Options.WinState, 2);
    EXPECT_NE(Settings().find("WinState=2"), std::string::npos);
    // 5980 x 2040 twips with the classic frame around the inside.
    EXPECT_EQ(main->size(), ClientSizeForWindowTwips(5980, 2040));
    EXPECT_EQ(main->size(), QSize(399 - 6, 136 - 25));
    // 144 = 2160 / 15, the compact FilesBackupLeftTwips for 4.
    EXPECT_EQ(main->Command7->pos(), QPoint(144, 48));
    EXPECT_EQ(main->Filesframe->height(), 81);
    EXPECT_EQ(main->Filesframe->width(), 373);
    EXPECT_LE(main->Filesframe->geometry().bottom(), main->centralWidget()->height());
    for (QWidget* w :
         std::initializer_list<QWidget*>{main->Frame1, main->Command1, main->Command2, main->Command3, main->Command4,
                                         main->Command6, main->Command8, main->Picture1, main->Picture2, main->Scroll})
        EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(main->Command7->isVisible());
    EXPECT_TRUE(main->Selectbox->isVisible());
    // The compact layout clears the Drives and Alias control state as well as greying their menu
    // items.
    EXPECT_FALSE(pc::ControlEnabled(pc::CONFIGURE_DRIVES));
    EXPECT_FALSE(pc::ControlEnabled(pc::CONFIGURE_ALIAS));
    EXPECT_FALSE(main->MenuItem(pc::CONFIGURE_DRIVES)->isEnabled());
    EXPECT_FALSE(main->MenuItem(pc::CONFIGURE_ALIAS)->isEnabled());
    EXPECT_TRUE(UiReady);

    main->showMaximized();
    Flush();
    EXPECT_EQ(main->CurrentLayout(), pc::Layout::Full);
    EXPECT_EQ(Options.WinState, 0);
    EXPECT_NE(Settings().find("WinState=0"), std::string::npos);
    // Enabled again; shown enabled once this build has the Drives and Alias dialogs.
    EXPECT_TRUE(pc::ControlEnabled(pc::CONFIGURE_DRIVES));
    EXPECT_TRUE(pc::ControlEnabled(pc::CONFIGURE_ALIAS));
    EXPECT_EQ(main->MenuItem(pc::CONFIGURE_DRIVES)->isEnabled(), FeatureBuilt(pc::CONFIGURE_DRIVES));
    EXPECT_EQ(main->MenuItem(pc::CONFIGURE_ALIAS)->isEnabled(), FeatureBuilt(pc::CONFIGURE_ALIAS));
    for (QWidget* w : std::initializer_list<QWidget*>{main->Frame1, main->Command1, main->Command2, main->Command3,
                                                      main->Command4, main->Command8, main->Picture1})
        EXPECT_TRUE(w->isVisible());
}

// With WinMajorVersion 5, the compact window is 7140 / 15 = 476 pixels less the 6-pixel frame, and
// Files Backup is at 2760 / 15 = 184.
TEST_F(MainWindow, CompactWindowIsWiderOnOtherSystemVersions) {
    WinMajorVersion = 5;
    Open();
    main->showNormal();
    Flush();
    EXPECT_EQ(main->width(), 476 - 6);    // 7140 twips
    EXPECT_EQ(main->Command7->x(), 184);  // 2760 twips
}

// Open(false) makes the showMaximized below a real change of state. While AutoRunning is set,
// maximising lays out the buttons but does not call BROWSER_REFRESH, does not recreate the deleted
// settings file, and clears UiReady. Once AutoRunning clears, a normal-then-maximised cycle
// relists.
TEST_F(MainWindow, MaximisingDuringAnAutomaticRunNeitherRelistsNorSaves) {
    Open(false);
    int relisted = 0;
    SetMenuAction(BROWSER_REFRESH, [&] { ++relisted; });
    AutoRunning = true;
    std::filesystem::remove(SettingsPath);
    main->showMaximized();
    Flush();
    EXPECT_TRUE(main->Command1->isVisible());  // the buttons are shown
    EXPECT_EQ(relisted, 0);
    EXPECT_FALSE(std::filesystem::exists(SettingsPath));
    EXPECT_FALSE(UiReady);
    AutoRunning = false;
    main->showNormal();
    main->showMaximized();
    Flush();
    EXPECT_GT(relisted, 0);
    // Removes the action, whose lambda captures a local counter, so it cannot outlive the test.
    SetMenuAction(BROWSER_REFRESH, {});
}

// Minimising unloads every loaded secondary window, here the options dialog.
TEST_F(MainWindow, MinimisingClosesTheSecondaryWindows) {
    Open();
    frmOptions::Open();
    ASSERT_EQ(LoadedSecondaryWindows().size(), 1);
    main->showMinimized();
    Flush();
    EXPECT_TRUE(LoadedSecondaryWindows().isEmpty());
}

// close() is refused while Busy is nonzero or while the SystemClose control is disabled. An
// accepted close emits Unloaded once, zeroes MainWindowHandle, writes LoadState=0 and unloads the
// open options dialog.
TEST_F(MainWindow, TheWindowRefusesToCloseWhileBusyAndUnloadWritesLoadStateZero) {
    Open();
    // A nonzero handle makes its reset to 0 on unload observable.
    MainWindowHandle = 4242;
    QSignalSpy unloaded(main.get(), &frmMain::Unloaded);
    Busy = 1;
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    Busy = 0;
    pc::SetControlEnabled(pc::SystemClose, false);
    EXPECT_FALSE(main->close());
    pc::SetControlEnabled(pc::SystemClose, true);
    frmOptions::Open();
    EXPECT_TRUE(main->close());
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_EQ(MainWindowHandle, 0);
    EXPECT_NE(Settings().find("LoadState=0"), std::string::npos);
    EXPECT_TRUE(LoadedSecondaryWindows().isEmpty());
}

// Timer1Timer formats the fake clock. 23:15 shows as "11:15 pm" in 12-hour style. After Use24Hour
// and one more hour, the time reads "00:15 hrs" and the date puts the day before the month. Both
// texts begin with a space.
TEST_F(MainWindow, DateAndTimeBoxesFollowTheClockInBothStyles) {
    Open();
    // No automatic backup falls due meanwhile: its pending window would hold the boxes back.
    Options.AutoOptions |= AutoDisabled;
    main->Timer1Timer();
    EXPECT_EQ(main->Date->text(), " Friday - December 31, 1999");
    EXPECT_EQ(main->Time->text(), " 11:15 pm");
    Options.Flags |= Use24Hour;
    clock.AdvanceMilliseconds(60 * 60 * 1000);  // midnight: the new year
    main->Timer1Timer();
    EXPECT_EQ(main->Date->text(), " Saturday - 1 January, 2000");
    EXPECT_EQ(main->Time->text(), " 00:15 hrs");
    EXPECT_EQ(main->Timer1->interval(), 1000);
    EXPECT_TRUE(main->Timer1->isActive());
}

// Each id must resolve to an action carrying its mnemonic text.
TEST_F(MainWindow, MenusCarryTheirNamesAndIds) {
    Open();
    struct Item {
        int id;
        const char* text;
    } items[] = {{pc::CONFIGURE_MENU, "&Configure"},
                 {pc::CONFIGURE_DRIVES, "&Drives"},
                 {pc::CONFIGURE_ALIAS, "&Alias"},
                 {pc::CONFIGURE_OPTIONS, "&Options"},
                 {pc::CONFIGURE_BOOTDISK, "&Boot disk"},
                 {pc::SYSTEM_MENU, "S&ystem"},
                 {pc::SYSTEM_DRIVES, "System &drives"},
                 {pc::SYSTEM_ERRORLOG, "&Error log"},
                 {pc::SYSTEM_RELOCATIONLOG, "&Relocation log"},
                 {pc::SYSTEM_FILEERRORLOG, "&File error log"},
                 {pc::SYSTEM_FILESLOG, "Files &log"},
                 {pc::LOGICAL_MENU, "&Logical"},
                 {pc::LOGICAL_DRIVES, "&Logical drives"},
                 {pc::LOGICAL_BACKUP, "&Backup drives"},
                 {pc::SELECT_MENU, "&Select"},
                 {pc::AUTOMATIC_MENU, "&Automatic"},
                 {pc::AUTOMATIC_SELECT, "&Select"},
                 {pc::AUTOMATIC_ENABLE, "&Enable"},
                 {pc::AUTOMATIC_FILES, "&Files"},
                 {pc::INTEGRITY_MENU, "&Integrity"},
                 {pc::HELP_MENU, "&Help"},
                 {pc::HELP_CONTENTS, "&Contents"},
                 {pc::HELP_ABOUTZELVORIN, "&About Zelvorin"}};
    for (const Item& item : items) {
        ASSERT_NE(main->MenuItem(item.id), nullptr) << item.id;
        EXPECT_EQ(main->MenuItem(item.id)->text(), item.text) << item.id;
    }
    // The top-level menus in their order, each with its own mnemonic (Alt + letter), none taken
    // twice and none taken by a command button.
    QStringList bar;
    for (QAction* a : main->menuBar()->actions()) bar << a->text();
    EXPECT_EQ(bar, QStringList({"&Configure", "S&ystem", "&Logical", "&Select", "&Automatic", "&Integrity", "&Help"}));
    QStringList keys;
    // Takes the lowercased letter after '&', so "S&ystem" yields "y".
    for (const QString& t : bar) keys << t.mid(t.indexOf('&') + 1, 1).toLower();
    for (QPushButton* b :
         {main->Command1, main->Command2, main->Command4, main->Command3, main->Command7, main->Command8}) {
        // Every command button must carry a mnemonic too, or the duplicate check would miss it.
        ASSERT_TRUE(b->text().contains('&')) << b->text().toStdString();
        keys << b->text().mid(b->text().indexOf('&') + 1, 1).toLower();
    }
    // removeDuplicates returns how many entries it removed, so 0 means every letter is unique.
    EXPECT_EQ(keys.removeDuplicates(), 0) << keys.join(",").toStdString();
    // Separators between the items of each menu.
    EXPECT_EQ(main->Menu(pc::CONFIGURE_MENU)->actions().size(), 7);
    EXPECT_EQ(main->Menu(pc::SYSTEM_MENU)->actions().size(), 9);
}

// SetAutomaticChecks sets the check marks from AutoOptions. With only AutoDaily set, both items
// are checked, so a check means the AutoDisabled or AutoFullBackup bit is clear. Each trigger sets
// its bit, unchecks the item and saves; adding the Files bit raises the saved value from 260 to
// 388.
TEST_F(MainWindow, AutomaticEnableAndFilesToggleTheirBitsAndSave) {
    Options.AutoOptions = AutoDaily;
    Open();
    SetAutomaticChecks();
    EXPECT_TRUE(main->MenuItem(pc::AUTOMATIC_ENABLE)->isChecked());
    EXPECT_TRUE(main->MenuItem(pc::AUTOMATIC_FILES)->isChecked());
    main->MenuItem(pc::AUTOMATIC_ENABLE)->trigger();
    EXPECT_EQ(Options.AutoOptions, AutoDaily | AutoDisabled);
    EXPECT_FALSE(main->MenuItem(pc::AUTOMATIC_ENABLE)->isChecked());
    EXPECT_NE(Settings().find("AutoOptions=260"), std::string::npos);
    main->MenuItem(pc::AUTOMATIC_FILES)->trigger();
    EXPECT_EQ(Options.AutoOptions, AutoDaily | AutoDisabled | AutoFullBackup);
    EXPECT_FALSE(main->MenuItem(pc::AUTOMATIC_FILES)->isChecked());
    EXPECT_NE(Settings().find("AutoOptions=388"), std::string::npos);
}

// Opening Configure, System or Help (their aboutToShow) unloads secondary windows first. Select
// and Integrity act as direct commands, so they are triggered instead.
TEST_F(MainWindow, AnyTopLevelMenuClosesTheSecondaryWindowsFirst) {
    Open();
    for (int id : {pc::CONFIGURE_MENU, pc::SYSTEM_MENU, pc::HELP_MENU}) {
        frmOptions::Open();
        ASSERT_FALSE(LoadedSecondaryWindows().isEmpty());
        emit main->Menu(id)->aboutToShow();
        EXPECT_TRUE(LoadedSecondaryWindows().isEmpty()) << id;
    }
    // Select: the selection window replaces the open options dialog.
    frmOptions::Open();
    main->MenuItem(pc::SELECT_MENU)->trigger();
    ASSERT_EQ(LoadedSecondaryWindows().size(), 1);
    EXPECT_NE(qobject_cast<frmSelect*>(LoadedSecondaryWindows().front()), nullptr);
    // Integrity closes it and opens the integrity window.
    main->MenuItem(pc::INTEGRITY_MENU)->trigger();
    // The selection window may either be destroyed or only hidden.
    EXPECT_EQ(frmSelect::Current() == nullptr || !frmSelect::Current()->isVisible(), true);
    ASSERT_NE(frmInt::Current(), nullptr);
    EXPECT_TRUE(frmInt::Current()->isVisible());
}

// Options and About open this subsystem's own windows. About's title and text are fixed.
TEST_F(MainWindow, MenuItemsOpenTheirWindows) {
    Open();
    main->MenuItem(pc::CONFIGURE_OPTIONS)->trigger();
    EXPECT_NE(frmOptions::Current(), nullptr);
    main->MenuItem(pc::HELP_ABOUTZELVORIN)->trigger();
    ASSERT_NE(frmHelp::Current(), nullptr);
    EXPECT_EQ(frmHelp::Current()->windowTitle(), " Zelvorin Backup and Restore Strategy");
    EXPECT_TRUE(frmHelp::Current()->Label1->text().startsWith("Zelvorin is a software program which enables"));
    // Another subsystem's window runs through its registered action.
    int opened = 0;
    SetMenuAction(pc::SYSTEM_ERRORLOG, [&] { ++opened; });
    main->MenuItem(pc::SYSTEM_ERRORLOG)->trigger();
    EXPECT_EQ(opened, 1);
    SetMenuAction(pc::SYSTEM_ERRORLOG, {});
}

// The first trigger runs before the help file exists and only reports it. The copy from the source
// tree then lets the second trigger open the viewer.
TEST_F(MainWindow, HelpContentsShowsTheHelpFileFromTheProgramFolder) {
    Open();
    main->MenuItem(pc::HELP_CONTENTS)->trigger();
    EXPECT_EQ(view.Messages.back().Text, "Cannot open the help file " + HelpPath + ".");
    std::filesystem::copy_file(std::string(ZELVORIN_SOURCE_DIR) + "/app/Zelvan.hlp", HelpPath);
    main->MenuItem(pc::HELP_CONTENTS)->trigger();
    QtHelpViewer* viewer = QtHelpViewer::Current();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->toPlainText().contains("Recovering with the BACKUP drive"));
    viewer->close();
}

// With the current drive on the bar, the highlight prints its letter and the last backup line,
// using the same date and time formatting as the clock test.
TEST_F(MainWindow, PartitionBarShowsTheCurrentDriveHighlightedWithItsMark) {
    Open();
    EXPECT_TRUE(main->SelectIndex->isVisible());
    EXPECT_EQ(main->SelectIndex->PrintedTexts(),
              QStringList({"C:", "Last Backup - Friday - December 31, 1999 at 11:15 pm"}));
    // The selection mark at (2, 2) of the bar.
    const QImage mark = SelectionMark().toImage();
    // The mark is drawn at (2, 2), so bar pixel (7, 10) is mark pixel (5, 8), which has a red
    // component above 150.
    EXPECT_NE(main->Selectbox->Surface().pixel(2 + 5, 2 + 8), main->Selectbox->BackColor().rgb());
    EXPECT_EQ(QColor(mark.pixel(5, 8)).red() > 150, true);
    // Another drive on the bar: no highlight, its text on the bar itself.
    main->Selectscroll->setValue(1);
    EXPECT_FALSE(main->SelectIndex->isVisible());
    EXPECT_EQ(main->Selectbox->PrintedTexts(), QStringList({"D:", "Backup data not available"}));
    main->Selectscroll->setValue(2);
    EXPECT_EQ(main->Selectbox->PrintedTexts(), QStringList({"E:", "Backup drive not assigned"}));
}

// Scrolling sets the Command7 and Command8 control state for the drive shown, but leaves LogIndex
// at 0. On screen, Command8 is enabled only when FeatureBuilt says its function exists.
TEST_F(MainWindow, ScrollingTheBarSetsTheFileButtonsButNotTheCurrentDrive) {
    // The buttons' state; the window shows them enabled once their functions are built.
    Open();
    EXPECT_TRUE(pc::ControlEnabled(pc::Command7));
    main->Selectscroll->setValue(1);
    EXPECT_FALSE(pc::ControlEnabled(pc::Command7));
    EXPECT_FALSE(pc::ControlEnabled(pc::Command8));
    EXPECT_FALSE(main->Command7->isEnabled());
    EXPECT_EQ(Options.LogIndex, 0);
    main->Selectscroll->setValue(0);
    EXPECT_TRUE(pc::ControlEnabled(pc::Command8));
    EXPECT_EQ(main->Command8->isEnabled(), FeatureBuilt(pc::Command8));
}

// A double-click makes the shown drive current only if it is paired. E: is ignored with no
// relisting. D: becomes LogIndex 1, relists once because the window is maximised, regains the
// highlight and keeps Command7 disabled.
TEST_F(MainWindow, DoubleClickOnTheBarMakesAPairedDriveCurrent) {
    Open();
    int relisted = 0;
    SetMenuAction(BROWSER_REFRESH, [&] { ++relisted; });
    main->Selectscroll->setValue(2);  // E: has no BACKUP drive
    QTest::mouseDClick(main->Selectbox, Qt::LeftButton, {}, QPoint(100, 8));
    EXPECT_EQ(Options.LogIndex, 0);
    EXPECT_EQ(relisted, 0);
    main->Selectscroll->setValue(1);
    QTest::mouseDClick(main->Selectbox, Qt::LeftButton, {}, QPoint(100, 8));
    EXPECT_EQ(Options.LogIndex, 1);
    EXPECT_EQ(relisted, 1);  // maximised: the browser lists D:
    EXPECT_TRUE(main->SelectIndex->isVisible());
    EXPECT_EQ(main->SelectIndex->PrintedTexts().value(0), "D:");
    EXPECT_FALSE(main->Command7->isEnabled());
    SetMenuAction(BROWSER_REFRESH, {});
}

// Each double-click on the highlight toggles SelectedForBackup in DriveHistory[0], and the mark
// disappears with it. The deleted settings file stays absent, and nothing toggles while UiReady is
// false.
TEST_F(MainWindow, DoubleClickOnTheHighlightTogglesTheSelectionWithoutSaving) {
    Open();
    std::filesystem::remove(SettingsPath);
    QTest::mouseDClick(main->SelectIndex, Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(DriveHistory[0].Flags, 0);
    EXPECT_EQ(main->Selectbox->Surface().pixel(2 + 5, 2 + 8), main->Selectbox->BackColor().rgb());
    QTest::mouseDClick(main->SelectIndex, Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(DriveHistory[0].Flags, SelectedForBackup);
    EXPECT_FALSE(std::filesystem::exists(SettingsPath));
    UiReady = false;  // a window is filling its controls
    QTest::mouseDClick(main->SelectIndex, Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(DriveHistory[0].Flags, SelectedForBackup);
}

// With the selection bit clear, Busy at 2 still makes DrawPartitionBar draw the mark.
TEST_F(MainWindow, AnAutomaticRunAlwaysShowsTheMarkOfTheCurrentDrive) {
    Open();
    DriveHistory[0].Flags = 0;
    main->DrawPartitionBar();
    EXPECT_EQ(main->Selectbox->Surface().pixel(2 + 5, 2 + 8), main->Selectbox->BackColor().rgb());
    Busy = 2;
    main->DrawPartitionBar();
    EXPECT_NE(main->Selectbox->Surface().pixel(2 + 5, 2 + 8), main->Selectbox->BackColor().rgb());
}

// A plain X leaves the caption; Shift+C turns Command3 into Compare. The click then shows exactly
// one modal window, the frmLog error log, and restores "&Files" with Busy back at 0. Afterwards an
// unshifted C also switches the caption.
TEST_F(MainWindow, TheHiddenDateKeyTurnsFilesIntoCompare) {
    Open();
    QTest::keyClick(main->Date, Qt::Key_X);
    EXPECT_EQ(main->Command3->text(), "&Files");
    QTest::keyClick(main->Date, Qt::Key_C, Qt::ShiftModifier);
    EXPECT_EQ(main->Command3->text(), "Co&mpare");
    // The next click compares C: with its copy (its drives cannot be opened here: every read
    // fails and the rows count what the empty buffers give) and shows the error log modally.
    QStringList rows;
    EXPECT_EQ(ThroughModalWindows([&] { main->FilesClick(); },
                                  [&](QWidget* w) {
                                      if (auto* log = qobject_cast<frmLog*>(w)) rows = log->List1->Rows();
                                  }),
              1);
    EXPECT_TRUE(rows.join("\n").contains("Total Errors"));
    EXPECT_EQ(main->Command3->text(), "&Files");
    EXPECT_EQ(Busy, 0);
    // On a drive without a BACKUP drive the click does nothing and the caption stays.
    QTest::keyClick(main->Date, Qt::Key_C);
    // On E:, which has no BACKUP drive, FilesClick shows no message and keeps the Compare caption.
    Options.LogIndex = 2;
    view.Messages.clear();
    main->FilesClick();
    EXPECT_EQ(main->Command3->text(), "Co&mpare");
    EXPECT_TRUE(view.Messages.empty());
}

// With nothing selected, Backup, Restore and Verify each unload the options dialog, report
// NoSelectionMessage and leave Busy at 0.
TEST_F(MainWindow, ButtonsCloseTheSecondaryWindowsAndRunTheirOperation) {
    Open();
    DriveHistory[0].Flags = 0;  // nothing selected: the operations refuse at once
    struct Case {
        QPushButton* button;
    } cases[] = {{main->Command1}, {main->Command4}, {main->Command2}};
    for (const Case& c : cases) {
        frmOptions::Open();
        view.Messages.clear();
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_TRUE(LoadedSecondaryWindows().isEmpty()) << c.button->text().toStdString();
        ASSERT_FALSE(view.Messages.empty()) << c.button->text().toStdString();
        EXPECT_EQ(view.Messages.back().Text, NoSelectionMessage);
        EXPECT_EQ(Busy, 0);
    }
    EXPECT_EQ(Restoring, 0);  // a refused restore leaves the copy direction at backup
    // Scrolling to D: disabled Command7, so it is enabled by hand before FilesBackupClick, which
    // makes the shown drive current.
    main->Selectscroll->setValue(1);
    main->Command7->setEnabled(true);
    frmOptions::Open();
    main->FilesBackupClick();
    EXPECT_EQ(Options.LogIndex, 1);  // the drive shown on the bar became current
    EXPECT_EQ(Restoring, 0);
    EXPECT_EQ(Busy, 0);
    EXPECT_TRUE(LoadedSecondaryWindows().isEmpty());
}

// QApplication stacks override cursors. The single false removing the cursor shows that the second
// true did not push another one.
TEST_F(MainWindow, TheHourglassComesAndGoesOnce) {
    Open();
    pc::CurrentView().SetWaitPointer(true);
    pc::CurrentView().SetWaitPointer(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    pc::CurrentView().SetWaitPointer(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Builds the window directly with one drive. With nothing to scroll, the bar's scroll bar is
// hidden.
TEST_F(MainWindow, OneLogicalDriveHidesTheBarsScrollBar) {
    FillLogicalDrives({{6, BackedUpFlags, 36525.96875, SelectedForBackup}});
    main = std::make_unique<frmMain>();
    main->showMaximized();
    main->ShowFullLayout();
    EXPECT_FALSE(main->Selectscroll->isVisible());
    EXPECT_TRUE(main->Selectbox->isVisible());
}

}  // namespace
