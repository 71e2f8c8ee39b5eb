// The log windows and the information windows: captions, headers, tab stops in dialog units,
// rows and the heights that follow the number of entries; the files window's drawn rows,
// highlight bar, scroll bar and whole-path toggle; the menus and hidden keys that open them; the
// modal showing at the end of an operation; and the end of the program after a restart request.
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "disk/PhysicalDrives.h"
#include "imaging/FatChainCheck.h"
#include "logs/FilesLog.h"
#include "logs/InformationTables.h"
#include "logs/LogFiles.h"
#include "logs/LogRows.h"
#include "shell/QtTableWindow.h"
#include "shell/frmFiles.h"
#include "shell/frmLog.h"
#include "shell/frmLogical.h"
#include "shell/frmSystem.h"
#include "platform/Controls.h"
#include "platform/SystemRestart.h"
#include "state/MainWindow.h"
#include "shell/QtPictures.h"
#include "shell/QtRestart.h"
#include "state/WindowLayouts.h"
#include "shell/frmMain.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;
namespace pc = zelvorin::platform;

namespace {

constexpr std::uint16_t PairedFlags = FlagPaired | FlagVerified | FlagBootValid;

class LogWindows : public GuiTest {
protected:
    // Each test starts from empty globals: both logs are cleared through their functions and their
    // entry vectors are also emptied directly, along with the file error list, the files log, its
    // reader, the whole-path toggle and any restart request. The windows read these globals, so
    // entries left by an earlier test would change captions, rows and heights.
    void SetUp() override {
        GuiTest::SetUp();
        ClearErrorLog();
        ClearRelocationLog();
        ErrorLog.Entries.clear();
        RelocationLog.Entries.clear();
        FileErrorList.clear();
        ClearFilesLog();
        SetFilesLogReader({});
        LongPath = false;
        platform::ClearRestartRequest();
    }
    // The main window is destroyed first, while the GUI base fixture is still set up. The reader,
    // the file error list and the restart request are then reset so the next test does not inherit
    // them.
    void TearDown() override {
        main.reset();
        SetFilesLogReader({});
        FileErrorList.clear();
        platform::ClearRestartRequest();
        GuiTest::TearDown();
    }
    // The drive index cycles 0, 1, 2, with cluster 100 + i and LBA 5000 + i. Entry 1, for example,
    // is drive 1 with cluster 101 and LBA 5001, which shows as the "     D:" row the error log
    // test expects.
    static void AddErrors(int n) {
        for (int i = 0; i < n; ++i)
            AppendErrorEntry(i % 3, 2, "Read error", 100 + i, 5000 + i, "System sector verify error");
    }
    // The window's inside for an outer height in twips, as the windows are sized.
    static int ClientHeight(int windowTwips) { return ClientSizeForWindowTwips(0, windowTwips).height(); }
    static int ClientWidth(int windowTwips) { return ClientSizeForWindowTwips(windowTwips, 0).width(); }
    // As much room left of the window as right of it (the offscreen platform draws no frame).
    static bool CentredHorizontally(QWidget* w) {
        // Compares the gap from the screen's left edge with the gap to its right edge. The
        // one-pixel tolerance allows for an odd leftover: on a 1024-wide screen, a 301-wide window
        // at x 361 leaves 361 and 362.
        const QRect screen = w->screen()->geometry();
        const int left = w->x() - screen.x();
        const int right = screen.x() + screen.width() - (w->x() + w->width());
        return std::abs(left - right) <= 1;
    }
    // Only labels visible to the window count, in the order of the Label array. This lets the
    // relocation log's hidden fifth and sixth labels drop out of the compared list.
    static QStringList Headers(const QtTableWindow* w) {
        QStringList texts;
        for (QLabel* l : w->Label)
            if (l->isVisibleTo(w)) texts << l->text();
        return texts;
    }
    static QStringList Rows(const std::vector<std::string>& rows) {
        QStringList texts;
        for (const std::string& r : rows) texts << QString::fromStdString(r);
        return texts;
    }
    // Dialog units to pixels: u x base / 4, with + 2 rounding halves up. With base 6, unit 81
    // gives (486 + 2) / 4 = 122, and unit 52 gives (312 + 2) / 4 = 78.
    static std::vector<int> StopPixels(const std::vector<int>& units, int base) {
        std::vector<int> px;
        for (int u : units) px.push_back((u * base + 2) / 4);
        return px;
    }
    // After the window is shown maximised with its full layout, the two start-up globals are set.
    // Flush then processes pending events so the window is laid out before the test triggers menus
    // or keys.
    void OpenMain() {
        main = std::make_unique<frmMain>();
        main->showMaximized();
        main->ShowFullLayout();
        StartupDone = true;
        UiReady = true;
        Flush();
    }
    // Owned by the fixture and reset in TearDown, so tests that never open it leave it empty.
    std::unique_ptr<frmMain> main;
};

TEST_F(LogWindows, TabStopsAreDialogUnitsOfTheListFontAndTabsMoveToTheNextStop) {
    // The list font's base unit: the average width of the 52 letters, rounded.
    QtTabbedList list(nullptr);
    const QFontMetrics m(list.font());
    const int extent = m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The extent over 52 letters divided by 26 is twice the average width. Adding 1 and halving
    // rounds that average half up: an extent of 312 gives 12, then 13 / 2 = 6.
    EXPECT_EQ(list.BaseUnitX(), (extent / 26 + 1) / 2);
    // In the list font a digit is as wide as two blanks, as the tables' number placement expects.
    EXPECT_EQ(m.horizontalAdvance("0"), 2 * m.horizontalAdvance(" "));
    // 52 x 6 / 4 is exactly 78; the next two cases check that fractions round to the nearest
    // pixel.
    EXPECT_EQ(DialogUnitsToPixels(52, 6), 78);
    EXPECT_EQ(DialogUnitsToPixels(81, 6), 122);  // 121.5 rounds up
    EXPECT_EQ(DialogUnitsToPixels(57, 7), 100);  // 99.75
    list.SetTabStops({52, 81, 135});
    EXPECT_EQ(list.TabStopPixels(), StopPixels({52, 81, 135}, list.BaseUnitX()));

    // Each case lists the pixel widths of a row's fields and the pixel each field should start at,
    // for stops 78, 122 and 203 and a 48-pixel step. In the second case, the first field ends at
    // 90, past 78, so the next field starts at 122 and the one after at 203.
    struct Case {
        std::vector<int> widths;
        std::vector<int> expected;
    } cases[] = {
        {{30, 5, 20, 10}, {0, 78, 122, 203}},  // every field fits before its stop
        {{90, 5, 10}, {0, 122, 203}},          // a field past its stop takes the next one
        {{78, 5}, {0, 122}},                   // ending exactly on a stop is not before it
        // Past the last stop (203), at 503: the next multiple of the 48-pixel step: 203 + 7 x 48.
        {{10, 5, 10, 300, 4}, {0, 78, 122, 203, 539}},
    };
    // The first width is streamed on failure to tell the cases apart.
    for (const Case& c : cases) EXPECT_EQ(TabFieldStarts(c.widths, {78, 122, 203}, 48), c.expected) << c.widths[0];
}

// The arguments are the stops, the header widths and the gap. In the first case the header at 78
// is 48 wide and would end at 126. With a gap of 4 it must end by 118, so it moves to 122 - 4 - 48
// = 70, still clear of the first header, which ends at 49.
TEST_F(LogWindows, HeadersStandOverTheirColumnsWithoutRunningIntoEachOther) {
    // Headers at 0, 78, 122: the second (48 wide) would run into the third and moves left.
    EXPECT_EQ(HeaderPositions({0, 78, 122}, {49, 48, 56}, 4), (std::vector<int>{0, 70, 122}));
    // It never moves onto the one before: then the later ones move right instead.
    EXPECT_EQ(HeaderPositions({0, 20, 40}, {30, 30, 30}, 4), (std::vector<int>{0, 34, 68}));
    // Headers far enough apart keep their stops unchanged.
    EXPECT_EQ(HeaderPositions({0, 100, 200}, {40, 40, 40}, 4), (std::vector<int>{0, 100, 200}));
}

TEST_F(LogWindows, ErrorLogFromTheMenuShowsItsColumnsAndFitsItsRows) {
    AddErrors(3);
    // Opens the error log through the same path the System menu uses and requires that the action
    // ran.
    ASSERT_TRUE(RunMenuAction(pc::SYSTEM_ERRORLOG));
    frmLog* w = frmLog::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), "Error Log");
    // The window is a tool window, so it stays out of the taskbar, and it is not modal when opened
    // from the menu.
    EXPECT_TRUE(w->windowFlags() & Qt::Tool);  // not in the taskbar
    EXPECT_EQ(Headers(w),
              QStringList({"Log. drive", "Phy. drive", "Error Type", "Cluster", "LBA", "Error description"}));
    // Five stops for six columns: the first column starts at the left edge without a stop.
    EXPECT_EQ(w->List1->TabStopDialogUnits(), (std::vector<int>{52, 81, 135, 169, 217}));
    EXPECT_EQ(w->List1->Rows(), Rows(FillErrorLog()));
    // Row 1 is entry 1 of AddErrors. The drive is padded on the left, and the error type and the
    // description are padded to fixed widths on the right.
    EXPECT_EQ(w->List1->Rows().value(1),
              "     D:\t2\tRead error  \t101\t5001\tSystem sector verify error              ");
    // The first row is both current and selected on opening.
    EXPECT_EQ(w->List1->currentRow(), 0);
    EXPECT_TRUE(w->List1->item(0)->isSelected());
    // 3 x 210 + 60 and 3 x 210 + 780 twips; 8235 and 8445 twips wide.
    EXPECT_EQ(w->Size().ListHeightTwips, 690);
    EXPECT_EQ(w->Size().WindowHeightTwips, 1410);
    // 690 twips come to 46 pixels here: 14 for each of the three rows and 4 for the margin.
    EXPECT_EQ(w->List1->height(), 3 * 14 + 4);
    EXPECT_EQ(w->List1->width(), Pixels(8235));
    EXPECT_EQ(w->size(), ClientSizeForWindowTwips(8445, 1410));
    EXPECT_TRUE(CentredHorizontally(w));
    // The fields of a row start at the tab stops, each header above its column.
    const std::vector<int> stops = w->List1->TabStopPixels();
    // FieldStarts begins with 0 for the first field, so the remaining starts must equal the stops
    // one for one.
    const std::vector<int> starts = w->List1->FieldStarts(w->List1->item(0)->text());
    EXPECT_EQ(std::vector<int>(starts.begin() + 1, starts.end()), stops);
    const int textLeft = w->List1->x() + w->List1->frameWidth() + QtTabbedList::TextLeft;
    EXPECT_EQ(w->Label[0]->x(), textLeft);
    // Label 1 is left out because, as in HeaderPositions, it is moved off its stop to clear the
    // next header.
    for (int k : {2, 3, 4, 5}) EXPECT_EQ(w->Label[k]->x(), textLeft + stops[k - 1]) << k;
    // "Phy. drive" is wider than its column: it ends before "Error Type" and covers its column.
    EXPECT_LE(w->Label[1]->geometry().right(), w->Label[2]->x());
    EXPECT_LE(w->Label[1]->x(), textLeft + stops[0]);
    EXPECT_GT(w->Label[1]->geometry().right(), textLeft + stops[0]);
}

// Each case gives the entry count, the expected list and window heights in twips, and whether the
// list scrolls. The list is 210 twips per row plus 60, capped at nine rows (1950). The window adds
// 720, or 750 when the log is empty: 1020 against 990 for one entry.
TEST_F(LogWindows, LogHeightsFollowTheEntriesUpToNine) {
    struct Case {
        int entries;
        int listTwips, windowTwips;
        bool scrolls;
    } cases[] = {{0, 270, 1020, false},
                 {1, 270, 990, false},
                 {9, 1950, 2670, false},
                 {10, 1950, 2670, true},
                 {40, 1950, 2670, true}};
    for (const Case& c : cases) {
        // The error log is cleared for each case so entries do not pile up from the case before.
        ClearErrorLog();
        AddErrors(c.entries);
        frmLog* w = frmLog::OpenErrorLog();
        Flush();
        EXPECT_EQ(w->Size().ListHeightTwips, c.listTwips) << c.entries;
        EXPECT_EQ(w->Size().WindowHeightTwips, c.windowTwips) << c.entries;
        EXPECT_EQ(w->List1->height(), Pixels(c.listTwips)) << c.entries;
        EXPECT_EQ(w->height(), ClientHeight(c.windowTwips)) << c.entries;
        EXPECT_EQ(w->List1->verticalScrollBar()->maximum() > 0, c.scrolls) << c.entries;
        // An empty log still holds one row, its "No errors" text, so the count is never below one.
        EXPECT_EQ(w->List1->count(), std::max(c.entries, 1)) << c.entries;
        EXPECT_EQ(w->List1->currentRow(), 0) << c.entries;
    }
    ClearErrorLog();
    frmLog* w = frmLog::OpenErrorLog();
    EXPECT_EQ(w->List1->Rows(), QStringList({" No errors"}));
}

TEST_F(LogWindows, RelocationLogHasItsNarrowLayoutWithoutLbaAndDescription) {
    frmLog* w = frmLog::OpenRelocationLog();
    EXPECT_EQ(w->windowTitle(), "Relocation Log");
    EXPECT_EQ(w->List1->Rows(), QStringList({" No relocations"}));
    // An empty relocation log gets the same 1020-twip window as an empty error log.
    EXPECT_EQ(w->height(), ClientHeight(1020));
    // The new cluster is set on the stored entry after it is appended. Reopening the window must
    // then pick up the changed value in its row.
    AppendRelocationEntry(1, 2, 4711);
    RelocationLog.Entries[0].NewCluster = 815;
    w = frmLog::OpenRelocationLog();
    EXPECT_EQ(w->windowTitle(), "Relocation Log");
    EXPECT_EQ(Headers(w), QStringList({"Log. drive", "Phy. drive", "Bad cluster", "New cluster"}));
    // The fifth and sixth headers exist in the shared form but are hidden in this narrow layout.
    EXPECT_FALSE(w->Label[4]->isVisibleTo(w));
    EXPECT_FALSE(w->Label[5]->isVisibleTo(w));
    EXPECT_EQ(w->List1->TabStopDialogUnits(), (std::vector<int>{52, 81, 135}));
    EXPECT_EQ(w->List1->Rows(), QStringList({"     D:\t2\t4711\t815"}));
    EXPECT_EQ(w->List1->width(), Pixels(4560));
    // Like the error log (8235 to 8445), the window is 210 twips wider than its list (4560 to
    // 4770).
    EXPECT_EQ(w->size(), ClientSizeForWindowTwips(4770, 990));
    EXPECT_TRUE(CentredHorizontally(w));
}

TEST_F(LogWindows, TheMenuReadsTheLogFileOnlyWhileNothingIsInMemory) {
    AddErrors(2);
    // Saving and then clearing leaves the two entries only in the log file, so opening the window
    // has to read them from there.
    SaveErrorLog();
    ClearErrorLog();
    frmLog* w = frmLog::OpenErrorLog();
    EXPECT_EQ(w->List1->count(), 2);  // from the file
    // Once memory holds an entry, the file's two entries are ignored and only the in-memory one is
    // shown.
    ClearErrorLog();
    AppendErrorEntry(0, 1, "Write error", 9, 99, "In memory");
    w = frmLog::OpenErrorLog();
    ASSERT_EQ(w->List1->count(), 1);
    EXPECT_TRUE(w->List1->item(0)->text().contains("In memory"));
}

TEST_F(LogWindows, TheEndOfAnOperationShowsTheListsInMemoryModallyOneAfterTheOther) {
    // A log file from an earlier run is not what the operation found.
    AddErrors(4);
    SaveErrorLog();
    ClearErrorLog();
    AppendErrorEntry(1, 2, "Read error", 7, 77, "Boot sector verify error");
    AppendRelocationEntry(0, 2, 300);
    struct Seen {
        QString caption;
        QStringList rows;
        bool modal;
        int height;
    };
    std::vector<Seen> seen;
    // The first callable asks the view for both logs. The second is handed each modal window shown
    // in turn, and two are expected, errors first.
    const int shown = ThroughModalWindows(
        [] {
            pc::CurrentView().ShowLog(pc::LogWindow::Errors);
            pc::CurrentView().ShowLog(pc::LogWindow::Relocations);
        },
        [&](QWidget* w) {
            auto* log = qobject_cast<frmLog*>(w);
            ASSERT_NE(log, nullptr);
            seen.push_back({log->windowTitle(), log->List1->Rows(), log->isModal(), log->height()});
        });
    ASSERT_EQ(shown, 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, "Error Log");
    EXPECT_EQ(seen[0].rows.size(), 1);
    EXPECT_TRUE(seen[0].rows.value(0).contains("Boot sector verify error"));
    EXPECT_TRUE(seen[0].modal);
    // The window is sized for its one in-memory entry (990), not for the four in the file.
    EXPECT_EQ(seen[0].height, ClientHeight(990));
    EXPECT_EQ(seen[1].caption, "Relocation Log");
    // No new cluster was set on the relocation, so the last field shows 0. Drive index 0 is C:.
    EXPECT_EQ(seen[1].rows, QStringList({"     C:\t2\t300\t0"}));
    EXPECT_TRUE(seen[1].modal);
    // With nothing in memory the window says so, although a file holds entries.
    ClearErrorLog();
    QStringList rows;
    ThroughModalWindows([] { pc::CurrentView().ShowLog(pc::LogWindow::Errors); },
                        [&](QWidget* w) { rows = qobject_cast<frmLog*>(w)->List1->Rows(); });
    EXPECT_EQ(rows, QStringList({" No errors"}));
    // The empty in-memory log stays empty: showing it did not load the file's entries.
    EXPECT_EQ(ErrorLog.Count, 0);
}

TEST_F(LogWindows, AVerifyThatCannotReadTheCopysSystemAreaEndsWithTheErrorLogModal) {
    // A small DOS disk (one FAT16 partition of two cylinders) with its backed-up and verified copy
    // (its system area in place) on a BACKUP drive whose sector 3, among the copy's table sectors
    // 0 to 3, cannot be read.
    const std::string dos = folder.File("dos.img");
    const std::string backup = folder.File("backup.img");
    // The DOS image and the BACKUP image share the same size, so the copy's partition fits at the
    // same sectors on the backup.
    WriteDosDisk(dos, 4, {6, 2, DosSerial}, {});
    testsupport::CreateImage(backup, 4 * Cyl);
    // One partition of type 6 that starts at sector 63 and ends at the end of the second cylinder.
    // Byte 505 and the serial, written most significant byte first at 506 to 509, are placed after
    // it. The result is written as sector 1 of the BACKUP image.
    testsupport::Sector identity = testsupport::PartitionTable({{6, 63, 2 * Cyl - 63}});
    identity[505] = 0x12;
    for (int k = 0; k < 4; ++k) identity[506 + k] = std::uint8_t(DosSerial >> (24 - 8 * k));
    testsupport::WriteImageSector(backup, 1, identity);
    // The copy's own system area (boot sector, FATs, root folder): verify reads the copy by it.
    for (std::uint64_t s = 63; s < 63 + 200; ++s)
        testsupport::WriteImageSector(backup, s, testsupport::ReadImageSector(dos, s));
    testsupport::WriteTextFile(SettingsPath, "[Options]\nFlag=16384\n");
    std::string error;
    // The machine file lists both images, and the second one carries the setting that makes its
    // sector 3 unreadable.
    ASSERT_TRUE(
        platform::LoadMachine(testsupport::WriteMachineFile(folder, {dos, backup}, {"", "BadReadSectors=3"}), error))
        << error;
    // The drive model is rebuilt from the loaded machine. The drive history is made to exist
    // before the first logical drive is marked for backup.
    ResetDriveModel();
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    ASSERT_GE(LogicalDriveCount, 1);
    EnsureDriveHistory();
    DriveHistory[0].Flags |= SelectedForBackup;
    // A main window one grid row high: the region's clusters make few blocks of the grid, so the
    // operation repaints the window seldom and the test stays quick.
    main = std::make_unique<frmMain>();
    main->resize(800, 222);
    main->show();
    Flush();
    QStringList rows;
    bool modal = false;
    // VerifyClick runs inside the modal loop. Modal windows other than the error log are passed
    // over, so rows and modal come only from the log.
    const int shown = ThroughModalWindows([&] { main->VerifyClick(); },
                                          [&](QWidget* w) {
                                              if (auto* log = qobject_cast<frmLog*>(w)) {
                                                  rows = log->List1->Rows();
                                                  modal = log->isModal();
                                              }
                                          });
    // At least one window is expected, since other modal windows may appear besides the log.
    EXPECT_GE(shown, 1);
    EXPECT_TRUE(modal);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.value(0).startsWith("     C:\t2\t"));
    EXPECT_TRUE(rows.join("\n").contains("System sector verify error")) << rows.join("\n").toStdString();
    // Once the modal log is closed no error log window remains, and Busy shows the operation has
    // ended.
    EXPECT_EQ(frmLog::Current(), nullptr);  // unloaded when closed
    EXPECT_EQ(Busy, 0);
}

// 25 changed items: files on C: and D:, two of them folders.
std::vector<FilesWindowItem> ChangedItems() {
    std::vector<FilesWindowItem> items;
    for (int i = 0; i < 25; ++i) {
        FilesWindowItem item;
        // Even entries are on drive 0 (C:) and odd ones on drive 1 (D:).
        item.DriveIndex = i % 2;
        item.Name = QString("FILE%1.TXT").arg(i, 2, 10, QChar('0')).toStdString();
        // Entries 1 and 22 carry the folder attribute; all others carry the file attribute.
        item.Attributes = (i == 1 || i == 22) ? 0x10 : 0x20;
        item.DateText = "31/12/99";
        item.TimeText = "23:15";
        item.Size = 1000 + i;
        items.push_back(item);
    }
    return items;
}

bool FolderAt(QtPictureBox* box, int row) {
    // The folder picture's yellow inside at (2 + 4, row x 14 + 5).
    const QColor c = box->Surface().pixel(6, row * 14 + 5);
    // Strong red and green with weak blue reads as the yellow of the folder picture. A file row's
    // pixel at the same spot fails the test.
    return c.red() > 200 && c.green() > 180 && c.blue() < 150;
}

TEST_F(LogWindows, AnEmptyFilesLogSaysSoOnTheBar) {
    // The files log opens from the menu as a non-modal window in files mode, not error mode.
    ASSERT_TRUE(RunMenuAction(pc::SYSTEM_FILESLOG));
    frmFiles* w = frmFiles::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isModal());
    EXPECT_FALSE(FileErrorMode);
    EXPECT_EQ(w->windowTitle(), "Files log");
    EXPECT_EQ(w->Indexbox->PrintedTexts(), QStringList({"Files log is empty"}));
    EXPECT_TRUE(w->Picture1->PrintedTexts().isEmpty());
    EXPECT_EQ(w->HighlightBarRow(), 0);
    EXPECT_FALSE(w->Scroll->isVisibleTo(w));
    // With nothing listed, the picture area is one row of 210 twips plus 60, the same as an empty
    // log list.
    EXPECT_EQ(w->Picture1->height(), Pixels(270));
    EXPECT_EQ(w->size(), ClientSizeForWindowTwips(5040, 790));
    EXPECT_EQ(w->Picture1->width(), Pixels(4935));
    EXPECT_EQ(w->Indexbox->width(), Pixels(4575));
    EXPECT_TRUE(CentredHorizontally(w));
}

TEST_F(LogWindows, AFilesLogOfTwentyFiveItemsShowsNineteenRowsAndScrollsBySix) {
    SetFilesLogReader(ChangedItems);
    FillLogicalDrives({{6, PairedFlags}, {6, PairedFlags}});
    frmFiles* w = frmFiles::OpenFilesLog();
    // 25 items with 19 visible rows leave 25 - 19 = 6 scroll positions, hence the maximum of 6.
    EXPECT_EQ(w->Size().VisibleRows, 19);
    ASSERT_TRUE(w->Scroll->isVisibleTo(w));
    EXPECT_EQ(w->Scroll->maximum(), 6);
    EXPECT_EQ(w->Scroll->value(), 0);
    EXPECT_EQ(w->Scroll->x(), Pixels(4690));
    // The window is 570 twips taller than its visible rows and the picture area 60 taller: 19 x
    // 210 + 570 and 19 x 210 + 60.
    EXPECT_EQ(w->size(), ClientSizeForWindowTwips(5040, 19 * 210 + 570));
    EXPECT_EQ(w->Picture1->height(), Pixels(19 * 210 + 60));
    // Row 0 on the bar; rows 1 to 18 in the list; the folder on row 1 has its picture and no size.
    EXPECT_EQ(w->Indexbox->PrintedTexts(), QStringList({"C:", "FILE00.TXT", "31/12/99", "23:15", "1000"}));
    const QStringList list = w->Picture1->PrintedTexts();
    // Row 0's texts go to the bar and not to Picture1. Picture1's first four texts are therefore
    // FILE01's, a folder printed without a size.
    EXPECT_EQ(list.mid(0, 4), QStringList({"D:", "FILE01.TXT", "31/12/99", "23:15"}));
    EXPECT_EQ(list.mid(4, 5), QStringList({"C:", "FILE02.TXT", "31/12/99", "23:15", "1002"}));
    EXPECT_TRUE(list.contains("FILE18.TXT"));
    EXPECT_FALSE(list.contains("FILE19.TXT"));
    EXPECT_FALSE(list.contains("1001"));
    // FolderAt counts rows from Picture1's top, so row 1 is FILE01 and row 2 is FILE02.
    EXPECT_TRUE(FolderAt(w->Picture1, 1));
    EXPECT_FALSE(FolderAt(w->Picture1, 2));
    // Scrolled to the end: row r shows entry 6 + r, the folder FILE22 on row 16.
    w->Scroll->setValue(6);
    EXPECT_EQ(w->Indexbox->PrintedTexts().value(1), "FILE06.TXT");
    EXPECT_TRUE(w->Picture1->PrintedTexts().contains("FILE24.TXT"));
    EXPECT_TRUE(FolderAt(w->Picture1, 16));
    EXPECT_FALSE(FolderAt(w->Picture1, 1));
    // A click selects the row under the pointer.
    QTest::mouseClick(w->Picture1, Qt::LeftButton, {}, QPoint(60, 2 + 5 * 14 + 3));
    EXPECT_EQ(HighlightRow, 5);
    EXPECT_EQ(w->HighlightBarRow(), 5);
    EXPECT_EQ(w->Indexbox->PrintedTexts().value(1), "FILE11.TXT");
    // With an NTFS drive current no sizes are shown.
    LogicalDrives[0].PartitionType = 7;
    w->DrawFiles();
    EXPECT_EQ(w->Indexbox->PrintedTexts(), QStringList({"D:", "FILE11.TXT", "31/12/99", "23:15"}));
    EXPECT_FALSE(w->Picture1->PrintedTexts().contains("1012"));
}

TEST_F(LogWindows, AFewFilesFitTheWindowToTheirRows) {
    SetFilesLogReader([] {
        std::vector<FilesWindowItem> items = ChangedItems();
        items.resize(3);
        return items;
    });
    frmFiles* w = frmFiles::OpenFilesLog();
    EXPECT_FALSE(w->Scroll->isVisibleTo(w));
    // Three items need no scroll bar. The picture area and the window shrink to 3 x 210 + 60 and 3
    // x 210 + 570 twips.
    EXPECT_EQ(w->Picture1->height(), Pixels(3 * 210 + 60));
    EXPECT_EQ(w->height(), ClientHeight(3 * 210 + 570));
    // A click in the margin below the last row takes the last row.
    QTest::mouseClick(w->Picture1, Qt::LeftButton, {}, QPoint(60, 2 + 3 * 14 + 1));
    EXPECT_EQ(HighlightRow, 2);
    EXPECT_EQ(w->Indexbox->PrintedTexts().value(1), "FILE02.TXT");
}

TEST_F(LogWindows, TheFileErrorLogCutsLongPathsAndShowsThemWholeOnADoubleClick) {
    // 40 characters, longer than the 34 the error log prints before cutting.
    const std::string longPath = "C:\\ABCDEFGHIJ\\KLMNOPQRST\\UVWXYZ0123\\456\\";
    ASSERT_EQ(longPath.size(), 40u);
    WalkEntry file;
    file.Path = longPath;
    file.Name = "CROSS   .TXT";
    file.Attribute = 0x20;
    file.DateText = "01/02/99";
    file.TimeText = "10:00";
    file.Size = 5120;
    WalkEntry folderEntry = file;
    folderEntry.Path = "C:\\DIR\\";
    folderEntry.Name = "SUBDIR      ";
    folderEntry.Attribute = 0x10;
    // One file with the long path, and one folder with a short path.
    FileErrorList = {file, folderEntry};
    FillLogicalDrives({{6, PairedFlags}});

    ASSERT_TRUE(RunMenuAction(pc::SYSTEM_FILEERRORLOG));
    frmFiles* w = frmFiles::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(FileErrorMode);
    EXPECT_EQ(w->windowTitle(), "Files error log");
    // The wide layout, fitted to two rows.
    EXPECT_EQ(w->size(), ClientSizeForWindowTwips(8880, 2 * 210 + 570));
    EXPECT_EQ(w->Picture1->width(), Pixels(8655));
    EXPECT_EQ(w->Indexbox->width(), 553);
    EXPECT_EQ(w->Scroll->x(), Pixels(8415));
    EXPECT_FALSE(w->Scroll->isVisibleTo(w));
    // The first 34 characters of the path, five dots, then the padded 8.3 name.
    const QString cut = QString::fromStdString(longPath.substr(0, 34)) + ".....CROSS   .TXT";
    EXPECT_EQ(w->Indexbox->PrintedTexts(), QStringList({cut, "01/02/99", "10:00", "5120"}));
    // The folder row keeps its short path whole and, being a folder, prints no size.
    EXPECT_EQ(w->Picture1->PrintedTexts(), QStringList({"C:\\DIR\\SUBDIR      ", "01/02/99", "10:00"}));
    EXPECT_TRUE(FolderAt(w->Picture1, 1));
    // A double click on the bar shows the whole folder path, another one the row again.
    QTest::mouseDClick(w->Indexbox, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_TRUE(LongPath);
    EXPECT_EQ(w->Indexbox->PrintedTexts(), QStringList({QString::fromStdString(longPath)}));
    QTest::mouseDClick(w->Indexbox, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_FALSE(LongPath);
    EXPECT_EQ(w->Indexbox->PrintedTexts().value(0), cut);
    // Closing the window forgets the whole path.
    QTest::mouseDClick(w->Indexbox, Qt::LeftButton, {}, QPoint(40, 5));
    ASSERT_TRUE(LongPath);
    w->close();
    EXPECT_FALSE(LongPath);
}

TEST_F(LogWindows, AnEmptyFileErrorLogAndTheFilesLogAfterIt) {
    frmFiles* w = frmFiles::OpenFileErrorLog();
    EXPECT_EQ(w->windowTitle(), "Files error log");
    EXPECT_EQ(w->Indexbox->PrintedTexts(), QStringList({"Files error log is empty"}));
    // An empty error log gets the narrow width and 780 twips, 10 fewer than the empty files log
    // (790).
    EXPECT_EQ(w->size(), ClientSizeForWindowTwips(5040, 780));
    // Files log after it: the narrow window captioned "Files log" again, in a fresh window.
    WalkEntry e;
    e.Path = "C:\\";
    e.Name = "A       .TXT";
    FileErrorList = {e};
    // Reopened with one entry, the error log turns to its wide layout. The menu's files log must
    // still come back narrow and with its own caption.
    frmFiles::OpenFileErrorLog();
    ASSERT_TRUE(RunMenuAction(pc::SYSTEM_FILESLOG));
    Flush();
    w = frmFiles::Current();
    ASSERT_NE(w, nullptr);
    // Only one secondary window is loaded after the switch.
    EXPECT_EQ(LoadedSecondaryWindows().size(), 1);
    EXPECT_FALSE(FileErrorMode);
    EXPECT_EQ(w->windowTitle(), "Files log");
    EXPECT_EQ(w->size(), ClientSizeForWindowTwips(5040, 790));
}

TEST_F(LogWindows, SystemDrivesListsThePhysicalDrives) {
    // Three physical drives, the second of the BACKUP kind. The count is set separately from the
    // vector.
    PhysicalDrives = {
        {KindDos, 12, 1024, 16, 63, 504, 1}, {KindBackup, 12, 2048, 16, 63, 1008, 2}, {KindDos, 11, 80, 2, 18, 1, 3}};
    PhysicalDriveCount = 3;
    ASSERT_TRUE(RunMenuAction(pc::SYSTEM_DRIVES));
    frmSystem* w = frmSystem::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), "System Information");
    EXPECT_EQ(Headers(w), QStringList({"Drive number", "Cylinders", "Heads", "Sectors", "Capacity", "Type", "Status"}));
    EXPECT_EQ(w->List1->TabStopDialogUnits(), (std::vector<int>{57, 97, 151, 202, 243, 297}));
    EXPECT_EQ(w->List1->Rows(), Rows(SystemDrivesTable().Rows));
    // The BACKUP kind shows as the last field of its row.
    EXPECT_TRUE(w->List1->Rows().value(1).endsWith("\tBACKUP"));
    EXPECT_EQ(w->List1->currentRow(), 0);
    EXPECT_EQ(w->height(), ClientHeight(1410));  // 3 x 210 + 780
    EXPECT_TRUE(CentredHorizontally(w));
    // Every column fits the list: the last header ends inside it.
    EXPECT_LE(w->Label[6]->geometry().right(), w->List1->geometry().right());
}

// Each case gives the view, the drive count, the expected list and window heights and the row
// count. The Technical views show two rows per drive: 3 drives give 6 rows and 1320 = 6 x 210 +
// 60. The backup view's window is 30 twips shorter than the logical view's for the same list (1380
// against 1410).
TEST_F(LogWindows, InformationHeightsFollowTheDrivesUpToNine) {
    struct Case {
        InformationView view;
        int drives;
        int listTwips, windowTwips;
        int rows;
    } cases[] = {
        {InformationView::LogicalDrives, 3, 690, 1410, 3},  {InformationView::BackupDrives, 3, 690, 1380, 3},
        {InformationView::Technical1, 3, 1320, 2040, 6},    {InformationView::Technical2, 9, 3840, 4560, 18},
        {InformationView::LogicalDrives, 9, 1950, 2670, 9}, {InformationView::LogicalDrives, 10, 1950, 2670, 10},
        {InformationView::Technical1, 10, 1950, 2670, 20},
    };
    for (const Case& c : cases) {
        FillLogicalDrives(std::vector<DriveEntry>(c.drives, DriveEntry{6, PairedFlags}));
        frmLogical* w = frmLogical::Open(c.view);
        Flush();
        // Combines the view's value and the drive count into one number, streamed on failure to
        // tell the cases apart.
        const int id = static_cast<int>(c.view) * 100 + c.drives;
        EXPECT_EQ(w->View(), c.view) << id;
        EXPECT_EQ(w->Size().ListHeightTwips, c.listTwips) << id;
        EXPECT_EQ(w->Size().WindowHeightTwips, c.windowTwips) << id;
        EXPECT_EQ(w->List1->height(), Pixels(c.listTwips)) << id;
        EXPECT_EQ(w->height(), ClientHeight(c.windowTwips)) << id;
        EXPECT_EQ(w->List1->count(), c.rows) << id;
        EXPECT_EQ(w->List1->currentRow(), 0) << id;
        EXPECT_EQ(Headers(w).value(0), "Log. drive") << id;
        // Each Open leaves one secondary window loaded, so the windows of earlier cases do not
        // pile up.
        EXPECT_EQ(LoadedSecondaryWindows().size(), 1) << id;
    }
}

TEST_F(LogWindows, LogicalAndBackupTablesFromTheLogicalMenu) {
    // The second drive has only the boot-valid flag, unlike the first.
    FillLogicalDrives({{6, PairedFlags}, {6, FlagBootValid}});
    LogicalDrives[0].TotalClusters = 65000;
    LogicalDrives[0].SectorsPerCluster = 64;
    LogicalDrives[0].BadClusters = 3;
    OpenMain();
    main->MenuItem(pc::LOGICAL_DRIVES)->trigger();
    frmLogical* w = frmLogical::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Logical information");
    EXPECT_EQ(Headers(w), QStringList({"Log. drive", "File system", "Total clusters", "Total Capacity", "Used capacity",
                                       "Dos drive", "Backup drive"}));
    EXPECT_EQ(w->List1->TabStopDialogUnits(), (std::vector<int>{52, 94, 153, 208, 265, 310}));
    EXPECT_EQ(w->List1->Rows(), Rows(LogicalDrivesTable().Rows));
    EXPECT_TRUE(w->List1->Rows().value(0).contains("\t   2129 mB\t"));
    // The row for the second drive ends with an empty field for its BACKUP drive.
    EXPECT_TRUE(w->List1->Rows().value(1).endsWith("\t1\t"));  // no BACKUP drive: empty last column
    EXPECT_FALSE(w->isModal());

    // The backup table replaces the logical table in the one secondary window.
    main->MenuItem(pc::LOGICAL_BACKUP)->trigger();
    Flush();
    w = frmLogical::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(LoadedSecondaryWindows().size(), 1);
    EXPECT_EQ(w->windowTitle(), "Backup information");
    EXPECT_EQ(Headers(w).mid(3, 2), QStringList({"Good clusters", "Bad clusters"}));
    EXPECT_EQ(w->List1->TabStopDialogUnits(), (std::vector<int>{52, 94, 150, 214, 265, 310}));
    EXPECT_EQ(w->List1->Rows(), Rows(BackupDrivesTable().Rows));
    // The backup row for D: leaves its cluster columns empty.
    EXPECT_EQ(w->List1->Rows().value(1), "  D:\tFat 16\t\t\t\t1\t");
    // 750 twips over the two rows, 30 fewer than the 780 other information windows add.
    EXPECT_EQ(w->height(), ClientHeight(2 * 210 + 750));
    EXPECT_TRUE(CentredHorizontally(w));
    EXPECT_LE(w->Label[6]->geometry().right(), w->List1->geometry().right());
}

TEST_F(LogWindows, TheTimeBoxKeysOpenTheTechnicalTablesAndEndAPendingCompare) {
    FillLogicalDrives({{6, PairedFlags}, {7, PairedFlags}});
    OpenMain();
    // Key C in the date box switches Command3 to compare, the state the next key has to end.
    QTest::keyClick(main->Date, Qt::Key_C);
    ASSERT_EQ(main->Command3->text(), "Co&mpare");
    // Key T in the time box opens the first technical table and returns Command3 to Files.
    QTest::keyClick(main->Time, Qt::Key_T);
    frmLogical* w = frmLogical::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->View(), InformationView::Technical1);
    EXPECT_EQ(w->windowTitle(), "Technical information");
    EXPECT_EQ(Headers(w),
              QStringList({"Log. drive", "Partition", "Boot Sector", "First Fat", "Second Fat", "Root", "Data Area"}));
    EXPECT_EQ(w->List1->TabStopDialogUnits(), (std::vector<int>{35, 85, 135, 185, 235, 285}));
    EXPECT_EQ(w->List1->Rows(), Rows(TechnicalTable1().Rows));
    // Two drives at two rows each give 4 x 210 = 840 twips, written as 2 x 420.
    EXPECT_EQ(w->height(), ClientHeight(2 * 420 + 780));
    EXPECT_EQ(main->Command3->text(), "&Files");

    // Key C in the time box switches the same window to the second technical table.
    QTest::keyClick(main->Time, Qt::Key_C);
    Flush();
    w = frmLogical::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(LoadedSecondaryWindows().size(), 1);
    EXPECT_EQ(w->View(), InformationView::Technical2);
    EXPECT_EQ(Headers(w).mid(1),
              QStringList({"TotalClusters", "Sectors/Cluster", "Sec/FAT-REC", "Cylinders", "Heads", "Sectors"}));
    EXPECT_EQ(w->List1->TabStopDialogUnits(), (std::vector<int>{51, 115, 164, 204, 250, 295}));
    EXPECT_EQ(w->List1->Rows(), Rows(TechnicalTable2().Rows));
}

TEST_F(LogWindows, LoadingAndTheBackgroundTakeATooltipDown) {
    FillLogicalDrives({{6, PairedFlags}});
    PhysicalDrives = {{KindDos, 12, 1024, 16, 63, 504, 1}};
    const std::function<QWidget*()> openers[] = {[] { return frmLog::OpenErrorLog(); },
                                                 [] { return frmSystem::Open(); },
                                                 [] { return frmLogical::Open(InformationView::LogicalDrives); }};
    for (const auto& open : openers) {
        // The flag is set before each step so that a clear can be attributed to that step. Opening
        // the window clears it first, then a mouse move near the window's top right corner clears
        // it again.
        TooltipShown = true;
        QWidget* w = open();
        EXPECT_FALSE(TooltipShown) << w->windowTitle().toStdString();
        Flush();
        TooltipShown = true;
        QTest::mouseMove(w, QPoint(w->width() - 2, 2));
        EXPECT_FALSE(TooltipShown) << w->windowTitle().toStdString();
    }
}

// Each kind of secondary window is opened in turn and must be the only one loaded.
// CloseSecondaryWindows must then destroy it.
TEST_F(LogWindows, CloseSecondaryWindowsUnloadsEveryOneOfThem) {
    FillLogicalDrives({{6, PairedFlags}});
    PhysicalDrives = {{KindDos, 12, 1024, 16, 63, 504, 1}};
    const std::function<QWidget*()> openers[] = {
        [] { return frmLog::OpenErrorLog(); },   [] { return frmLog::OpenRelocationLog(); },
        [] { return frmFiles::OpenFilesLog(); }, [] { return frmFiles::OpenFileErrorLog(); },
        [] { return frmSystem::Open(); },        [] { return frmLogical::Open(InformationView::Technical2); }};
    for (const auto& open : openers) {
        // QPointer turns null only once the widget is destroyed. The check after Flush therefore
        // shows the window was deleted and not only hidden.
        QPointer<QWidget> w = open();
        ASSERT_TRUE(w && w->isVisible());
        EXPECT_EQ(LoadedSecondaryWindows().size(), 1) << w->windowTitle().toStdString();
        CloseSecondaryWindows();
        Flush();
        EXPECT_TRUE(w.isNull());
    }
    // Every form's Current is null after the loop.
    EXPECT_EQ(frmLog::Current(), nullptr);
    EXPECT_EQ(frmFiles::Current(), nullptr);
    EXPECT_EQ(frmSystem::Current(), nullptr);
    EXPECT_EQ(frmLogical::Current(), nullptr);
}

TEST_F(LogWindows, WithoutARestartRequestTheProgramGoesOn) {
    OpenMain();
    QSignalSpy unloaded(main.get(), &frmMain::Unloaded);
    // With no request pending, the call returns false, shows no message and leaves the main window
    // shown and loaded.
    EXPECT_FALSE(EndProgramForRestart(main.get()));
    EXPECT_TRUE(view.Messages.empty());
    EXPECT_EQ(unloaded.count(), 0);
    EXPECT_TRUE(main->isVisible());
}

TEST_F(LogWindows, ARestoreEndsTheProgramAfterTellingTheUserToRestart) {
    // C: is selected but holds no copy: nothing is copied, and the restore asks for a restart all
    // the same.
    FillLogicalDrives({{6, PairedFlags, 0, SelectedForBackup}});
    OpenMain();
    // Given a nonzero value so that its later reset to 0 can be seen.
    MainWindowHandle = 1234;
    QSignalSpy unloaded(main.get(), &frmMain::Unloaded);
    // The answer 0 makes the restore go ahead when the view asks.
    view.Answer = 0;  // proceed, yes
    main->RestoreClick();
    ASSERT_FALSE(view.Messages.empty());
    EXPECT_EQ(view.Messages.back().Text, RestartYourselfText);
    EXPECT_TRUE(view.Messages.back().Modal);
    EXPECT_EQ(view.Messages.back().Mode, 0);
    // The restore ends the program: Unloaded fires once, the window is hidden, the settings record
    // LoadState=0 and the restart request is no longer pending.
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(MainWindowHandle, 0);
    EXPECT_NE(Settings().find("LoadState=0"), std::string::npos);
    EXPECT_FALSE(platform::RestartRequested());
    EXPECT_EQ(Busy, 0);
}

TEST_F(LogWindows, AnInitializationRunWithRestartEndsTheSameWay) {
    OpenMain();
    QSignalSpy unloaded(main.get(), &frmMain::Unloaded);
    // What the "/R" run leaves: the restart asked for, the window's Close item greyed meanwhile.
    pc::SetControlEnabled(pc::SystemClose, false);
    // A reboot request stands for what the restart run leaves. EndProgramForRestart then returns
    // true and ends the program with the same message as the restore.
    platform::ExitWindowsEx(platform::EWX_REBOOT, 0);
    EXPECT_TRUE(EndProgramForRestart(main.get()));
    EXPECT_EQ(view.Messages.back().Text, RestartYourselfText);
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_FALSE(main->isVisible());
}

}  // namespace
