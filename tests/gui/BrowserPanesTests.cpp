// The browser panes of the maximised main window over builder disks after a real backup of C:
// and changes made with mtools on the DOS side since (tests/support/BrowserMachine.h): rows drawn
// side by side, the shared scroll bar, opening folders from either pane, going back up, the long
// name in the highlight bar, the grey pane of a drive without a copy, the keyboard and the
// tooltips. Mouse input is sent to the panes as the window system sends it.
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>

#include "filesys/Browser.h"
#include "filesys/BrowserNavigation.h"
#include "fs/Listing.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "schedule/Schedule.h"
#include "state/Features.h"
#include "state/MainWindow.h"
#include "state/WindowLayouts.h"
#include "shell/frmMain.h"
#include "shell/frmToolTip.h"
#include "tests/gui/support/GuiTest.h"
#include "tests/support/BrowserMachine.h"

using namespace zelvorin;
using namespace zelvorin::guitest;
namespace pc = zelvorin::platform;

namespace {

QString Trimmed(const std::string& s) { return QString::fromStdString(s).trimmed(); }

// The recording view, with something run each time the program shows a message: whatever the
// message interrupts is still under way then.
class InterruptingView : public RecordingView {
public:
    int ShowMessage(const std::string& text, int mode, bool modal) override {
        const int answer = RecordingView::ShowMessage(text, mode, modal);
        if (During) During();
        return answer;
    }
    std::function<void()> During;
};

QStringList TrimmedTexts(const QtPictureBox* box) {
    QStringList texts;
    for (const QString& t : box->PrintedTexts()) texts.append(t.trimmed());
    return texts;
}

class BrowserPanes : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(testsupport::PrepareBrowserMachine(folder.Path()));
        Options.LogIndex = 0;
        Browser = BrowserState{};
        main = std::make_unique<frmMain>();
        main->Selectscroll->setMaximum(LogicalDriveCount - 1);
        main->Selectscroll->setValue(0);
        main->showMaximized();
        main->ShowFullLayout();
        QApplication::setActiveWindow(main.get());
        StartupDone = true;
        UiReady = true;
        Flush();
        main->FilesClick();
        Flush();
        ASSERT_EQ(PaneRows, 43);
    }
    void TearDown() override {
        main.reset();
        GuiTest::TearDown();
    }

    // The entry whose short name (trimmed) or long name is `name`; fails the test when none is.
    static int Entry(const std::string& name) {
        for (std::size_t i = 0; i < FolderListing.Entries.size(); ++i) {
            const ListEntry& e = FolderListing.Entries[i];
            if (Trimmed(e.ShortName).toStdString() == name || Trimmed(e.DosLongName).toStdString() == name ||
                Trimmed(e.BackupLongName).toStdString() == name)
                return static_cast<int>(i);
        }
        ADD_FAILURE() << name << " is not listed";
        return -1;
    }
    // Scrolls the entry into the rows shown (as the user drags the scroll bar) and answers its row.
    int RowOf(int e) {
        if (e < Browser.ScrollValue || e >= Browser.ScrollValue + Browser.VisibleRows)
            main->Scroll->setValue(std::min(e, main->Scroll->maximum()));
        return e - Browser.ScrollValue;
    }
    QtPictureBox* Pane(PaneSide side) const { return side == PaneSide::Dos ? main->Picture1 : main->Picture2; }
    static QPoint At(QtPictureBox* pane, int row, int x) {
        return pane->contentsRect().topLeft() + QPoint(x, row * 14 + 7);
    }
    static void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
    static void Click(QtPictureBox* pane, int row, int x = 60) {
        const QPoint p = At(pane, row, x);
        Send(pane, QEvent::MouseButtonPress, p, Qt::LeftButton);
        Send(pane, QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    // The events of a double click: press, release, double click, release.
    static void DoubleClick(QtPictureBox* pane, int row, int x = 60) {
        const QPoint p = At(pane, row, x);
        Click(pane, row, x);
        Send(pane, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
        Send(pane, QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    static void Wheel(QWidget* w, int angle) {
        const QPointF p(w->width() / 2, w->height() / 2);
        QWheelEvent event(p, w->mapToGlobal(p), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    }
    void UpOneLevelButton() { QTest::mouseClick(main->Command6, Qt::LeftButton); }
    // Where the highlight bar of a pane stands, in rows.
    static int BarRow(const QtPictureBox* bar) {
        return (bar->y() - static_cast<QWidget*>(bar->parent())->contentsRect().y()) / 14;
    }
    static QRgb PanePixel(QtPictureBox* pane, int x, int y) { return pane->Surface().pixel(x, y); }

    std::unique_ptr<frmMain> main;
};

const QRgb NotEqualRed = qRgb(200, 0, 0);
const QRgb FolderYellow = qRgb(250, 220, 90);

TEST_F(BrowserPanes, TheRootIsDrawnRowAgainstRowWithItsMarks) {
    EXPECT_EQ(main->Label1->text(), "C:\\");
    EXPECT_TRUE(main->Command6->isEnabled());
    // 46 boxes, NEW, ONLYBAK, Program Files, and four files: more entries than rows.
    const int count = static_cast<int>(FolderListing.Entries.size());
    ASSERT_EQ(count, testsupport::RootCount);
    EXPECT_TRUE(main->Scroll->isVisible());
    EXPECT_EQ(main->Scroll->maximum(), count - PaneRows);
    // The scroll bar stands inside the right edge of the BACKUP pane.
    EXPECT_EQ(main->Scroll->geometry().right(), main->Picture2->geometry().right());
    EXPECT_EQ(main->Scroll->height(), main->Picture2->height());
    EXPECT_EQ(main->Picture2->Surface().pixel(100, 100), qRgb(255, 255, 255));

    // The end of the listing: the files after the folders.
    QTest::keyClick(main->Scroll, Qt::Key_End);
    ASSERT_EQ(Browser.ScrollValue, count - PaneRows);
    struct Row {
        const char* name;
        bool dos, backup, differs;
    } rows[] = {{"NEW", true, false, false},
                {"ONLYBAK", false, true, false},
                {"Program Files", true, true, false},
                {"CHANGED.TXT", true, true, true},
                {"A rather long file name.txt", true, true, false}};
    const QStringList left = TrimmedTexts(main->Picture1), right = TrimmedTexts(main->Picture2);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int e = Entry(r.name);
        ASSERT_GE(e, 0);
        const int y = (e - Browser.ScrollValue) * 14;
        const QString shortName = Trimmed(FolderListing.Entries[e].ShortName);
        const bool folder = IsFolderEntry(FolderListing, FolderListing.Entries[e]);
        for (const auto& [pane, on, texts] :
             {std::tuple{main->Picture1, r.dos, left}, std::tuple{main->Picture2, r.backup, right}}) {
            EXPECT_EQ(texts.contains(shortName), on);
            EXPECT_EQ(PanePixel(pane, 2 + 6, y + 6) == FolderYellow, on && folder);
            EXPECT_EQ(PanePixel(pane, 2 + 6, y + 4) == NotEqualRed, on && r.differs);
        }
    }
    // Sizes are plain decimals; the long name stays in the bar.
    EXPECT_TRUE(left.contains("70000"));
    EXPECT_FALSE(left.contains("A rather long file name.txt"));
    // The last entry is selected and drawn in both bars.
    EXPECT_EQ(Browser.SelectedRow, PaneRows - 1);
    EXPECT_EQ(TrimmedTexts(main->Indexbox1).value(0), "SWAPPED");
    EXPECT_EQ(TrimmedTexts(main->Indexbox2).value(0), "SWAPPED");
}

TEST_F(BrowserPanes, TheHighlightBarStandsTwentyPixelsInAndKeepsItsRowWhileScrolling) {
    Click(main->Picture1, 5);
    EXPECT_EQ(Browser.SelectedRow, 5);
    EXPECT_EQ(BarRow(main->Indexbox1), 5);
    EXPECT_EQ(BarRow(main->Indexbox2), 5);
    const QImage drawn = main->Picture1->grab().toImage();
    const QPoint inside = main->Picture1->contentsRect().topLeft();
    EXPECT_EQ(drawn.pixel(inside.x() + 20, inside.y() + 5 * 14 + 1), qRgb(0, 0, 128));
    EXPECT_EQ(drawn.pixel(inside.x() + 19, inside.y() + 5 * 14 + 1), qRgb(255, 255, 255));
    EXPECT_EQ(drawn.pixel(inside.x() + 20, inside.y() + 4 * 14 + 1), qRgb(255, 255, 255));

    main->Scroll->setValue(3);
    EXPECT_EQ(BarRow(main->Indexbox1), 5);
    EXPECT_EQ(SelectedEntry(), 8);
    EXPECT_EQ(TrimmedTexts(main->Indexbox1).value(0), Trimmed(FolderListing.Entries[8].ShortName));
    EXPECT_EQ(TopLevel().ScrollValue, 3);

    // The wheel over either pane moves the shared scroll bar, three rows a notch.
    Wheel(main->Picture2, -120);
    EXPECT_EQ(main->Scroll->value(), 6);
    EXPECT_EQ(Browser.ScrollValue, 6);
    Wheel(main->Picture1, 240);
    EXPECT_EQ(main->Scroll->value(), 0);
    EXPECT_EQ(BarRow(main->Indexbox1), 5);
}

TEST_F(BrowserPanes, FoldersOpenFromThePaneThatHasThemAndFilesDoNot) {
    struct Case {
        const char* name;
        PaneSide side;
        bool opens;
        bool dosSide, backupSide;  // the new level's folder ids
    } cases[] = {{"ONLYBAK", PaneSide::Dos, false, false, false},
                 {"ONLYBAK", PaneSide::Backup, true, false, true},
                 {"NEW", PaneSide::Backup, false, false, false},
                 {"NEW", PaneSide::Dos, true, true, false},
                 {"Program Files", PaneSide::Backup, true, true, true},
                 // A file on the DOS side by the name of the BACKUP side's folder is no folder
                 // to list with it.
                 {"SWAPPED", PaneSide::Backup, true, false, true},
                 {"SWAPPED", PaneSide::Dos, false, false, false},
                 {"README.TXT", PaneSide::Dos, false, false, false},
                 {"CHANGED.TXT", PaneSide::Backup, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.side == PaneSide::Dos ? " from the left" : " from the right"));
        const int e = Entry(c.name);
        ASSERT_GE(e, 0);
        const std::string shortName = Trimmed(FolderListing.Entries[e].ShortName).toStdString();
        // On the icon: a double click there opens even the row already selected.
        DoubleClick(Pane(c.side), RowOf(e), 10);
        if (!c.opens) {
            EXPECT_EQ(Browser.Depth, 0);
            EXPECT_EQ(main->Label1->text(), "C:\\");
            continue;
        }
        ASSERT_EQ(Browser.Depth, 1);
        EXPECT_EQ(main->Label1->text(), QString::fromStdString("C:\\" + shortName + "\\"));
        EXPECT_EQ(TopLevel().DosFolder != 0, c.dosSide);
        EXPECT_EQ(TopLevel().BackupFolder != 0, c.backupSide);
        // A side without the folder shows nothing (NEW, made after the backup, is empty anyway);
        // the row selected is the first.
        auto blank = [](QtPictureBox* pane, QtPictureBox* bar) {
            return pane->PrintedTexts().isEmpty() && bar->PrintedTexts().isEmpty();
        };
        if (!c.dosSide || c.backupSide) {
            EXPECT_EQ(blank(main->Picture1, main->Indexbox1), !c.dosSide);
        }
        if (!c.backupSide || c.dosSide) {
            EXPECT_EQ(blank(main->Picture2, main->Indexbox2), !c.backupSide);
        }
        EXPECT_EQ(Browser.SelectedRow, 0);
        if (std::string(c.name) == "ONLYBAK") {
            EXPECT_EQ(TrimmedTexts(main->Indexbox2).value(0), "OLD.TXT");
        } else if (std::string(c.name) == "SWAPPED") {
            EXPECT_EQ(TrimmedTexts(main->Indexbox2).value(0), "INNER.TXT");
        }
        UpOneLevelButton();
        ASSERT_EQ(Browser.Depth, 0);
    }
}

TEST_F(BrowserPanes, ClickingBelowTheLastRowSelectsTheLastRow) {
    DoubleClick(main->Picture1, RowOf(Entry("Program Files")));
    ASSERT_EQ(Browser.Depth, 1);
    ASSERT_EQ(FolderListing.Entries.size(), 2u);  // DEEP and its notes
    EXPECT_FALSE(main->Scroll->isVisible());
    Click(main->Picture2, 20);
    EXPECT_EQ(Browser.SelectedRow, 1);
    EXPECT_EQ(BarRow(main->Indexbox1), 1);
    EXPECT_EQ(BarRow(main->Indexbox2), 1);
    EXPECT_TRUE(TrimmedTexts(main->Indexbox1).contains("1234"));
    // A double click down there opens nothing.
    DoubleClick(main->Picture1, 20);
    EXPECT_EQ(Browser.Depth, 1);
}

TEST_F(BrowserPanes, ComingBackUpRestoresEachLevelsRowAndScrollButTheRootStartsAtTheTop) {
    const int box = Entry("Box 46");
    ASSERT_GE(box, 0);
    main->Scroll->setValue(main->Scroll->maximum());
    const int rootScroll = Browser.ScrollValue;
    ASSERT_GT(rootScroll, 0);
    const int rootRow = RowOf(box);
    DoubleClick(main->Picture1, rootRow);
    ASSERT_EQ(Browser.Depth, 1);
    ASSERT_EQ(static_cast<int>(FolderListing.Entries.size()), testsupport::BoxCount);
    EXPECT_EQ(main->Scroll->value(), 0);
    EXPECT_EQ(main->Scroll->maximum(), testsupport::BoxCount - PaneRows);

    main->Scroll->setValue(2);
    DoubleClick(main->Picture2, 10);
    ASSERT_EQ(Browser.Depth, 2);
    EXPECT_EQ(main->Label1->text().count('\\'), 3);
    EXPECT_EQ(BarRow(main->Indexbox1), 0);

    UpOneLevelButton();
    ASSERT_EQ(Browser.Depth, 1);
    EXPECT_EQ(Browser.SelectedRow, 10);
    EXPECT_EQ(main->Scroll->value(), 2);
    EXPECT_EQ(Browser.ScrollValue, 2);
    EXPECT_EQ(BarRow(main->Indexbox1), 10);

    UpOneLevelButton();
    ASSERT_EQ(Browser.Depth, 0);
    EXPECT_EQ(main->Label1->text(), "C:\\");
    EXPECT_EQ(Browser.SelectedRow, rootRow);
    EXPECT_EQ(main->Scroll->value(), 0);
    EXPECT_EQ(BarRow(main->Indexbox2), rootRow);
    // At the root the button does nothing more.
    UpOneLevelButton();
    EXPECT_EQ(Browser.Depth, 0);
    EXPECT_EQ(Browser.SelectedRow, rootRow);
}

TEST_F(BrowserPanes, TheBarShowsTheLongNameOnlyAfterADoubleClickOnIt) {
    const std::string longName = "A rather long file name.txt";
    auto showsLongName = [&](QtPictureBox* box) {
        return TrimmedTexts(box).contains(QString::fromStdString(longName));
    };
    auto selectAndToggle = [&] {
        const int row = RowOf(Entry(longName));
        Click(main->Picture1, row);
        DoubleClick(main->Picture1, row, 100);
    };
    // A double click on the row of another entry selects it and opens nothing: no long name.
    const int row = RowOf(Entry(longName));
    DoubleClick(main->Picture1, row, 100);
    EXPECT_EQ(Browser.SelectedRow, row);
    EXPECT_FALSE(Browser.LongNameShown);
    EXPECT_FALSE(showsLongName(main->Indexbox1));

    DoubleClick(main->Picture2, row, 100);
    EXPECT_TRUE(showsLongName(main->Indexbox1));
    EXPECT_TRUE(showsLongName(main->Indexbox2));
    EXPECT_FALSE(showsLongName(main->Picture1));
    DoubleClick(main->Picture1, row, 100);  // and back
    EXPECT_FALSE(showsLongName(main->Indexbox1));

    struct Reset {
        const char* what;
        std::function<void()> act;
    } resets[] = {{"a click on another row", [&] { Click(main->Picture1, 0); }},
                  {"a scroll", [&] { main->Scroll->setValue(main->Scroll->value() - 1); }},
                  {"a folder opened and left", [&] {
                       DoubleClick(main->Picture1, RowOf(Entry("Program Files")));
                       ASSERT_EQ(Browser.Depth, 1);
                       UpOneLevelButton();
                   }}};
    for (const Reset& r : resets) {
        SCOPED_TRACE(r.what);
        selectAndToggle();
        ASSERT_TRUE(Browser.LongNameShown);
        r.act();
        EXPECT_FALSE(Browser.LongNameShown);
        EXPECT_FALSE(showsLongName(main->Indexbox1));
        EXPECT_FALSE(showsLongName(main->Indexbox2));
    }

    // A name without a long name keeps its short name.
    const int readme = RowOf(Entry("README.TXT"));
    Click(main->Picture1, readme);
    DoubleClick(main->Picture1, readme, 100);
    EXPECT_FALSE(Browser.LongNameShown);
    EXPECT_EQ(TrimmedTexts(main->Indexbox1).value(0), "README.TXT");
}

TEST_F(BrowserPanes, ADriveWithoutACopyShowsAGreyRightPaneWithoutABar) {
    main->Selectscroll->setValue(1);
    main->SelectboxDblClick();  // D: becomes the current drive and is listed
    ASSERT_EQ(Options.LogIndex, 1);
    EXPECT_EQ(main->Label1->text(), "D:\\");
    EXPECT_TRUE(main->Picture2->isVisible());
    EXPECT_EQ(main->Picture2->Surface().pixel(100, 100), qRgb(192, 192, 192));
    EXPECT_FALSE(main->Indexbox2->isVisible());
    EXPECT_TRUE(main->Picture2->PrintedTexts().isEmpty());
    EXPECT_EQ(TrimmedTexts(main->Indexbox1).value(0), "DATA.TXT");
    // The scroll bar belongs to the DOS pane now.
    EXPECT_EQ(main->Scroll->geometry().right(), main->Picture1->geometry().right());
    // The full layout applied again (as at start-up, after the listing) keeps the bar away.
    main->ShowFullLayout();
    EXPECT_FALSE(main->Indexbox2->isVisible());

    main->Selectscroll->setValue(0);
    main->SelectboxDblClick();
    EXPECT_EQ(main->Picture2->Surface().pixel(100, 100), qRgb(255, 255, 255));
    EXPECT_TRUE(main->Indexbox2->isVisible());
}

TEST_F(BrowserPanes, RowsListedBeforeTheWindowIsSizedAreDrawnOnceItIs) {
    // Start-up lists the root before the maximised window is on the screen.
    main.reset();
    StartupDone = false;
    PaneRows = 0;
    main = std::make_unique<frmMain>();
    RefreshBrowser();
    EXPECT_EQ(Browser.VisibleRows, 0);
    main->showMaximized();
    main->ShowFullLayout();
    Flush();
    ASSERT_EQ(PaneRows, 43);
    EXPECT_EQ(Browser.VisibleRows, 43);
    EXPECT_EQ(main->Picture1->PrintedTexts().size(), 42 * 3);  // name, date, time of every folder row
    EXPECT_TRUE(main->Scroll->isVisible());
}

TEST_F(BrowserPanes, WithoutABackupDriveADoubleClickOpensNothing) {
    main.reset();
    ASSERT_TRUE(testsupport::LoadDosDiskAlone(folder.Path()));
    ASSERT_EQ(LogicalDrives[0].BackupDrive, 0);
    Options.LogIndex = 0;
    main = std::make_unique<frmMain>();
    main->showMaximized();
    main->ShowFullLayout();
    Flush();
    main->FilesClick();
    EXPECT_FALSE(main->Picture2->isVisible());
    const int e = Entry("Program Files");
    ASSERT_GE(e, 0);
    DoubleClick(main->Picture1, RowOf(e));
    EXPECT_EQ(Browser.Depth, 0);
    QTest::keyClick(main->Scroll, Qt::Key_Return);
    EXPECT_EQ(Browser.Depth, 0);
}

TEST_F(BrowserPanes, KeysMoveTheSelectionScrollAtTheEdgesAndOpenFolders) {
    const int count = static_cast<int>(FolderListing.Entries.size());
    const int last = PaneRows - 1;
    struct Step {
        Qt::Key key;
        int row, scroll;
    } steps[] = {{Qt::Key_Down, 1, 0},
                 {Qt::Key_Down, 2, 0},
                 {Qt::Key_Up, 1, 0},
                 {Qt::Key_PageDown, last, 2},  // entry 1 + 43 rows
                 {Qt::Key_Down, last, 3},
                 {Qt::Key_End, last, count - PaneRows},
                 {Qt::Key_Down, last, count - PaneRows},
                 {Qt::Key_PageUp, 0, count - PaneRows - 1},
                 {Qt::Key_Home, 0, 0},
                 {Qt::Key_Up, 0, 0}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        QTest::keyClick(main->Scroll, s.key);
        EXPECT_EQ(Browser.SelectedRow, s.row);
        EXPECT_EQ(main->Scroll->value(), s.scroll);
        EXPECT_EQ(BarRow(main->Indexbox1), s.row);
    }
    // Enter opens the selected folder, on the BACKUP side when only that side has it;
    // Backspace goes back up.
    const int onlyBackup = Entry("ONLYBAK");
    Click(main->Picture1, RowOf(onlyBackup));
    QTest::keyClick(main->Scroll, Qt::Key_Return);
    ASSERT_EQ(Browser.Depth, 1);
    EXPECT_EQ(TopLevel().DosFolder, 0u);
    EXPECT_NE(TopLevel().BackupFolder, 0u);
    QTest::keyClick(main->Picture1, Qt::Key_Backspace);
    ASSERT_EQ(Browser.Depth, 0);
    Click(main->Picture1, RowOf(Entry("README.TXT")));
    QTest::keyClick(main->Scroll, Qt::Key_Enter);
    EXPECT_EQ(Browser.Depth, 0);
}

TEST_F(BrowserPanes, PanesNameTheirPartitionInTheirTooltips) {
    for (const auto& [pane, text] : {std::pair{main->Picture1, " Contents of DOS Partition C:\\   "},
                                     std::pair{main->Picture2, " Contents of BACKUP Partition C:\\   "}}) {
        RemoveTooltip();
        QTest::mouseMove(pane, QPoint(200, 200));
        ASSERT_NE(CurrentTooltip(), nullptr) << text;
        EXPECT_EQ(CurrentTooltip()->Label1->text(), text);
        // 270 twips below and 260 twips right of the pane's top-left corner.
        EXPECT_EQ(CurrentTooltip()->pos(), pane->mapToGlobal(QPoint(17, 18)));
        // The position is kept for the clicks.
        EXPECT_EQ(Browser.MouseY, 200 - pane->contentsRect().y());
    }
}

TEST_F(BrowserPanes, LeavingAFolderWhereTheRestoreMadeFoldersSaysSoOnce) {
    DoubleClick(main->Picture1, RowOf(Entry("Program Files")));
    ASSERT_EQ(Browser.Depth, 1);
    Browser.NewFoldersCreated = true;  // as the file restore leaves it
    UpOneLevelButton();
    ASSERT_EQ(view.Messages.size(), 1u);
    EXPECT_EQ(view.Messages[0].Text,
              " New directory(s) in this path have been created. The directory(s) created may not show up until "
              "the operating system decides to write it to the disk.");
    EXPECT_EQ(view.Messages[0].Mode, 0);
    EXPECT_FALSE(Browser.NewFoldersCreated);
    EXPECT_EQ(Browser.Depth, 0);
    DoubleClick(main->Picture1, RowOf(Entry("Program Files")), 10);
    ASSERT_EQ(Browser.Depth, 1);
    UpOneLevelButton();
    EXPECT_EQ(view.Messages.size(), 1u);
}

TEST_F(BrowserPanes, FilesBackupLeavesTheBrowserInTheFolderTheUserHadOpen) {
    DoubleClick(main->Picture1, RowOf(Entry("Program Files")));
    ASSERT_EQ(Browser.Depth, 1);
    const std::string path = Browser.PathText;
    const std::size_t rows = FolderListing.Entries.size();
    Options.WinState = 0;
    main->Command7->setEnabled(true);
    main->FilesBackupClick();
    Flush();
    EXPECT_EQ(Browser.Depth, 1);
    EXPECT_EQ(Browser.PathText, path);
    EXPECT_EQ(main->Label1->text().toStdString(), path);
    EXPECT_EQ(FolderListing.Entries.size(), rows);
    // The way back up still leads to the root.
    UpOneLevelButton();
    EXPECT_EQ(Browser.Depth, 0);
}

TEST_F(BrowserPanes, AListingGivesTheCallersBusyBack) {
    for (std::uint8_t caller : {0, 1, 2, 3}) {
        Busy = caller;
        RefreshBrowser();
        EXPECT_EQ(Busy, caller);
        DoubleClick(main->Picture1, RowOf(Entry("Program Files")));
        EXPECT_EQ(Busy, caller);
        RefreshBrowserFolder();
        EXPECT_EQ(Busy, caller);
    }
    Busy = 0;
}

TEST_F(BrowserPanes, TheScheduleStartsNothingInsideAFilesBackupOrARestoreFiles) {
    // A changed-files backup of C: falls due this minute and does not wait for the user.
    Options.AutoOptions = AutoDaily;
    Options.Flags &= ~AutoWait;
    const double due = pc::Now() - 10.0 / 86400;
    Options.AutoTime = due;
    EnsureDriveHistory();
    DriveHistory[0].Flags |= SelectedForAutomatic;
    pc::SetControlEnabled(pc::Command2, true);
    // The one-second timer ticks while each message of the two requests is up: the Files
    // Backup's summary, and the Restore Files question.
    InterruptingView interrupting;
    InstallRecordingView(interrupting);
    int ticks = 0;
    interrupting.During = [&] {
        ++ticks;
        main->Timer1Timer();
    };
    main->Command7->setEnabled(true);
    main->FilesBackupClick();
    ASSERT_GE(ticks, 1);
    EXPECT_EQ(Options.AutoTime, due) << "a scheduled run started inside the Files Backup";
    EXPECT_EQ(main->windowTitle(), MainCaption);

    ticks = 0;
    Click(main->Picture2, RowOf(Entry("README.TXT")));
    main->RestoreFilesClick();
    ASSERT_GE(ticks, 1);
    EXPECT_EQ(Options.AutoTime, due) << "a scheduled run started inside the Restore Files";
    EXPECT_EQ(Busy, 0);

    // Once both are over, the same tick starts the run.
    interrupting.During = {};
    main->Timer1Timer();
    EXPECT_GT(Options.AutoTime, due);
}

}  // namespace
