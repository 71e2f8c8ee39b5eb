// Tooltips: shown on the tenth tick of their 100 ms timer and unloaded on the 120th, one at a
// time until a background clears them, never shown with tooltips disabled, and only for the
// foreground window (except the product icon).
#include <QMouseEvent>
#include <QMouseEvent>
#include <QTest>

#include "shell/frmMain.h"
#include "shell/frmToolTip.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;

namespace {

// Fills one drive, shows the main window maximized in the full layout and makes it the active
// window before each test. The foreground rule checks the active window.
class Tooltips : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        FillLogicalDrives({{6, FlagPaired | FlagBootValid}});
        main = std::make_unique<frmMain>();
        main->showMaximized();
        main->ShowFullLayout();
        QApplication::setActiveWindow(main.get());
        Flush();
    }
    void TearDown() override {
        main.reset();
        GuiTest::TearDown();
    }
    // Each tick advances the clock by 100 ms and then runs the current tooltip's timer handler by
    // hand, in step with the clock. With no tooltip, only the clock moves.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.AdvanceMilliseconds(100);
            if (frmToolTip* t = CurrentTooltip()) t->Timer1Timer();
        }
    }
    // Aims at the centre so the pointer lands on the control itself.
    void MoveOver(QWidget* w) { QTest::mouseMove(w, QPoint(w->width() / 2, w->height() / 2)); }
    // Moves over a place of the background itself, not over one of the controls it holds.
    void MoveOverBackground(QWidget* background) {
        // Scans an 8-pixel grid from (2,2): (2,2), (10,2), and so on to the right edge, then the
        // next row. It stops at the first point that has no child control.
        for (int y = 2; y < background->height(); y += 8)
            for (int x = 2; x < background->width(); x += 8)
                if (background->childAt(x, y) == nullptr) {
                    QTest::mouseMove(background, QPoint(x, y));
                    return;
                }
        ADD_FAILURE() << "the background is covered by its controls";
    }
    std::unique_ptr<frmMain> main;
};

// The tooltip exists as soon as the pointer arrives but stays hidden until tick 10. It stays
// visible through tick 119; at tick 120 the timer stops, and after Flush there is no tooltip. The
// Command2/Command4 pair is then left blocked until a background clears TooltipShown.
TEST_F(Tooltips, ShownAfterOneSecondAndGoneAfterTwelve) {
    MoveOver(main->Command1);
    ASSERT_TRUE(TooltipShown);
    frmToolTip* tip = CurrentTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Label1->text(), " Full Partition Backup ");
    EXPECT_EQ(tip->Timer1->interval(), 100);
    EXPECT_TRUE(tip->Timer1->isActive());
    EXPECT_EQ(tip->width(), tip->Label1->width() + 2);
    EXPECT_EQ(tip->Label1->palette().color(QPalette::Window), QColor(255, 255, 225));
    // Below and to the right of the control.
    const QPoint control = main->Command1->mapToGlobal(QPoint(0, 0));
    EXPECT_GT(tip->y(), control.y() + main->Command1->height() - 1);
    EXPECT_GT(tip->x(), control.x());
    Ticks(9);
    EXPECT_FALSE(tip->isVisible());
    Ticks(1);
    EXPECT_EQ(TooltipTicks, 10);
    EXPECT_TRUE(tip->isVisible());
    Ticks(109);
    EXPECT_TRUE(tip->isVisible());
    Ticks(1);
    EXPECT_EQ(TooltipTicks, 120);
    EXPECT_FALSE(tip->Timer1->isActive());
    // Lets the pending unload finish before CurrentTooltip is read.
    Flush();
    EXPECT_EQ(CurrentTooltip(), nullptr);
    // Still set: the next control gets no tooltip until the pointer crosses a background.
    EXPECT_TRUE(TooltipShown);
    MoveOver(main->Command2);
    EXPECT_EQ(CurrentTooltip(), nullptr);
    MoveOverBackground(main->Form);
    EXPECT_FALSE(TooltipShown);
    MoveOver(main->Command2);
    ASSERT_NE(CurrentTooltip(), nullptr);
    EXPECT_EQ(CurrentTooltip()->Label1->text(), " Full Partition Restore ");
}

TEST_F(Tooltips, TheTableOfTexts) {
    struct Case {
        QWidget* control;
        const char* text;
    } cases[] = {{main->Command1, " Full Partition Backup "},
                 {main->Command2, " Full Partition Restore "},
                 {main->Command4, " Full Partition Verify "},
                 {main->Command3, " Display Root Directory "},
                 {main->Command7, " Backup Changed Files Only "},
                 {main->Command8, " Restore Selected Files "},
                 {main->Command6, " Up one level "},
                 {main->Selectbox, " Partition Selection window "},
                 {main->SelectIndex, " Partition Selection window "},
                 {main->Picture3, " Rovu Zorado "}};
    // Each control is enabled and shown first. RemoveTooltip clears the previous one, since a set
    // TooltipShown would block the next tooltip.
    for (const Case& c : cases) {
        c.control->setEnabled(true);
        if (!c.control->isVisible()) c.control->show();
        RemoveTooltip();
        MoveOver(c.control);
        ASSERT_NE(CurrentTooltip(), nullptr) << c.text;
        EXPECT_EQ(CurrentTooltip()->Label1->text(), c.text);
    }
}

// With NoTooltips the tooltip is still created and TooltipShown is set. After 200 ticks it is
// still hidden and no tick is counted, and the old tooltip blocks one for Command2.
TEST_F(Tooltips, DisabledTooltipsAreNeverShownButStillPending) {
    Options.Flags |= NoTooltips;
    MoveOver(main->Command1);
    EXPECT_TRUE(TooltipShown);
    frmToolTip* tip = CurrentTooltip();
    ASSERT_NE(tip, nullptr);
    Ticks(200);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(TooltipTicks, 0);
    MoveOver(main->Command2);
    EXPECT_EQ(tip->Label1->text(), " Full Partition Backup ");  // no new tooltip
}

TEST_F(Tooltips, OnlyTheForegroundWindowGetsTooltipsExceptForTheProductIcon) {
    QWidget other;
    other.setGeometry(700, 700, 50, 50);  // away from the controls
    other.show();
    QApplication::setActiveWindow(&other);
    // The pointer moves over the inactive main window's controls.
    auto moveOver = [](QWidget* w) {
        QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    };
    moveOver(main->Command1);
    EXPECT_FALSE(TooltipShown);
    moveOver(main->Picture3);
    EXPECT_TRUE(TooltipShown);
    EXPECT_EQ(CurrentTooltip()->Label1->text(), " Rovu Zorado ");
}

// Frame1 counts as a background: crossing it clears the flag and hides the shown tooltip.
// FormResize also clears a pending tooltip.
TEST_F(Tooltips, ResizingAndBackgroundsRemoveTheTooltip) {
    MoveOver(main->Command1);
    Ticks(10);
    frmToolTip* tip = CurrentTooltip();
    ASSERT_TRUE(tip->isVisible());
    MoveOver(main->Frame1);
    EXPECT_FALSE(TooltipShown);
    EXPECT_FALSE(tip->isVisible());
    MoveOver(main->Command4);
    ASSERT_TRUE(TooltipShown);
    main->FormResize();
    EXPECT_FALSE(TooltipShown);
}

// Moving over Command6 closes the registered secondary window. It has WA_DeleteOnClose, so only
// its absence from the list is checked, never the object.
TEST_F(Tooltips, UpOneLevelClosesTheSecondaryWindowsFirst) {
    auto* other = new QWidget();
    other->setAttribute(Qt::WA_DeleteOnClose);
    RegisterSecondaryWindow(other);
    other->show();
    MoveOver(main->Command6);
    EXPECT_FALSE(LoadedSecondaryWindows().contains(other));
}

}  // namespace
