// The integrity window: the setup layout with the pending day and option, the options' days,
// Apply, the run layout, and Check Now ending with the error log window.
#include <QTest>

#include "checks/IntegrityCheck.h"
#include "checks/IntegritySchedule.h"
#include "shell/frmInt.h"
#include "logs/LogFiles.h"
#include "shell/frmLog.h"
#include "platform/Controls.h"
#include "platform/DateSerial.h"
#include "state/MainWindow.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;
namespace pc = zelvorin::platform;

namespace {

class IntegrityWindow : public GuiTest {
protected:
    frmInt* OpenFromMenu() {
        EXPECT_TRUE(RunMenuAction(pc::INTEGRITY_MENU));
        Flush();
        return frmInt::Current();
    }
    static bool Covers(QWidget* frame, QWidget* w) { return frame->geometry().contains(w->geometry()); }
};

TEST_F(IntegrityWindow, OpensInTheSetupLayoutWithThePendingOptionAndDay) {
    Options.IntOption = IntWeekly;
    Options.IntTime = pc::MakeDateSerial(2000, 1, 7);
    frmInt* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Backup Integrity Check");
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(w->Label1->text(), "Backup Integrity check scheduled for :");
    EXPECT_TRUE(w->Text1->isReadOnly());
    EXPECT_EQ(w->Text1->text(), " Friday - January 7, 2000");
    const QString texts[] = {" Monthly", " Weekly", " Daily ", " Always"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(w->Option[k]->text(), texts[k]);
        EXPECT_EQ(w->Option[k]->isChecked(), k == 1);
        EXPECT_TRUE(w->Option[k]->isVisible());
    }
    EXPECT_TRUE(w->Command1->isVisible());
    EXPECT_EQ(w->Command2->text(), "Check Now");
    EXPECT_FALSE(w->Label2->isVisible());
    // The frame lies over the time labels.
    for (QWidget* l : {static_cast<QWidget*>(w->Label3), static_cast<QWidget*>(w->Label6)})
        EXPECT_TRUE(Covers(w->Frame1, l));
    EXPECT_EQ(w->Label3->text(), "Estimated time equals");
    EXPECT_EQ(w->Label5->text(), "Elasped time equals");
    EXPECT_EQ(w->Label6->text(), "00.00.00");

    // Without a day yet the pending day is today, in the 24-hour style when it is chosen.
    Options.IntTime = 0;
    Options.Flags = Use24Hour;
    w = OpenFromMenu();
    EXPECT_EQ(w->Text1->text(), " Friday - 31 December, 1999");
    EXPECT_EQ(LoadedSecondaryWindows().size(), 1);  // the menu closed the first one
}

TEST_F(IntegrityWindow, OptionsProposeTheirDayAndApplyKeepsIt) {
    Options.IntOption = IntDaily;
    frmInt* w = OpenFromMenu();
    QTest::mouseClick(w->Option[0], Qt::LeftButton, {}, QPoint(6, w->Option[0]->height() / 2));
    EXPECT_EQ(w->Text1->text(), " Monday - January 31, 2000");  // December has 31 days
    QTest::mouseClick(w->Option[3], Qt::LeftButton, {}, QPoint(6, w->Option[3]->height() / 2));
    EXPECT_EQ(w->Text1->text(), " Next Backup");
    QTest::mouseClick(w->Option[1], Qt::LeftButton, {}, QPoint(6, w->Option[1]->height() / 2));
    EXPECT_EQ(w->Text1->text(), " Friday - January 7, 2000");
    EXPECT_EQ(Options.IntOption, IntDaily);  // nothing is kept before Apply
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    Flush();
    EXPECT_EQ(Options.IntOption, IntWeekly);
    EXPECT_EQ(Options.IntTime, pc::MakeDateSerial(2000, 1, 7));
    EXPECT_NE(Settings().find("IntOption=2"), std::string::npos);
    EXPECT_EQ(frmInt::Current(), nullptr);
}

TEST_F(IntegrityWindow, TheRunLayoutShowsResultAndTimes) {
    frmInt* w = frmInt::Open();
    w->ShowRunLayout(NoErrorsFoundText, "00:04:09");
    for (QRadioButton* o : w->Option) EXPECT_FALSE(o->isVisible());
    EXPECT_FALSE(w->Command1->isVisible());
    EXPECT_FALSE(w->Command2->isVisible());
    EXPECT_FALSE(w->Label1->isVisible());
    EXPECT_TRUE(w->Label2->isVisible());
    EXPECT_EQ(w->Label2->text(), " No Errors found");
    EXPECT_EQ(w->Label4->text(), "00:04:09");
    EXPECT_FALSE(Covers(w->Frame1, w->Label6));
    EXPECT_GT(w->Frame1->y(), w->Label6->y());
}

TEST_F(IntegrityWindow, CheckNowClosesTheWindowAndShowsTheErrorLog) {
    Options.IntOption = IntMonthly;
    Options.IntTime = pc::MakeDateSerial(2000, 1, 20);
    frmInt* w = OpenFromMenu();
    AppendErrorEntry(0, 1, "Read error", 7, 7, "from the last backup");
    QStringList rows;
    bool modal = false;
    const int shown = ThroughModalWindows([&] { QTest::mouseClick(w->Command2, Qt::LeftButton); },
                                          [&](QWidget* m) {
                                              if (auto* log = qobject_cast<frmLog*>(m)) {
                                                  rows = log->List1->Rows();
                                                  modal = log->isModal();
                                              }
                                          });
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(modal);
    EXPECT_EQ(rows, QStringList({" No errors"}));
    Flush();
    EXPECT_EQ(frmInt::Current(), nullptr);
    EXPECT_FALSE(CheckNow);
    // A check with nothing to read found nothing: the next one is a month on.
    EXPECT_EQ(Options.IntTime, pc::MakeDateSerial(2000, 1, 31));
}

// After a backup the check shows the window in its run layout, not modal, with its Close item
// greyed, and closes it when it ends.
class ShowWatcher : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* w = qobject_cast<frmInt*>(o)) {
                shown = true;
                runLayout = w->Label2->isVisibleTo(w) && !w->Option[0]->isVisibleTo(w) && !w->Command2->isVisibleTo(w);
                modal = w->isModal();
                w->close();  // the user's close
                closeRefused = w->isVisible();
            }
        return false;
    }
    bool shown = false, runLayout = false, modal = true, closeRefused = false;
};

TEST_F(IntegrityWindow, TheCheckAfterABackupShowsAndClosesTheWindow) {
    Options.IntOption = IntAlways;
    ShowWatcher watcher;
    qApp->installEventFilter(&watcher);
    IntegrityCheckAfterBackup();
    qApp->removeEventFilter(&watcher);
    EXPECT_TRUE(watcher.shown);
    EXPECT_TRUE(watcher.runLayout);
    EXPECT_FALSE(watcher.modal);
    EXPECT_TRUE(watcher.closeRefused);
    Flush();
    EXPECT_EQ(frmInt::Current(), nullptr);
    EXPECT_TRUE(view.Messages.empty());
}

// The window is on the screen and painted in its run layout before the check goes on: the check
// blocks the program between its seconds, so a window mapped late would stay an empty frame.
class PaintWatcher : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o == frmInt::Current() &&
            frmInt::Current()->Label2->isVisibleTo(frmInt::Current()))
            ++paints;
        return false;
    }
    int paints = 0;
};

TEST_F(IntegrityWindow, TheWindowIsPaintedBeforeTheCheckAfterABackupGoesOn) {
    Options.IntOption = IntAlways;
    // The maximised window of the backup before it lies behind, as the check finds it.
    QWidget behind;
    behind.showMaximized();
    PaintWatcher watcher;
    qApp->installEventFilter(&watcher);
    IntegrityCheckAfterBackup();
    qApp->removeEventFilter(&watcher);
    EXPECT_GT(watcher.paints, 0);
    Flush();
    EXPECT_EQ(frmInt::Current(), nullptr);
}

}  // namespace
