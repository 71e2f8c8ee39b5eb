// The windows from the keyboard and the functions this build does not have: Enter and Escape in
// the message window (the safe answer is the default of every question), no close button on a
// question, the partition bar and the Select drives list answering their keys, the help viewer
// closing on Escape, dialogs opening over the main window, and controls of unbuilt functions
// disabled until their subsystem registers them.
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "disk/PhysicalDrives.h"
#include "platform/Controls.h"
#include "state/Features.h"
#include "state/MainWindow.h"
#include "shell/QtHelpViewer.h"
#include "shell/Startup.h"
#include "shell/frmMain.h"
#include "shell/frmMessage.h"
#include "shell/frmOptions.h"
#include "shell/frmSelect.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;
namespace pc = zelvorin::platform;

namespace {

constexpr std::uint16_t BackedUpFlags = FlagPaired | FlagBackedUp | FlagVerified | FlagBootValid;

class Keyboard : public GuiTest {
protected:
    // C: backed up and selected, D: paired without a copy, E: without a BACKUP drive.
    void OpenMain() {
        FillLogicalDrives(
            {{6, BackedUpFlags, 36525.96875, SelectedForBackup}, {6, FlagPaired | FlagBootValid}, {6, FlagBootValid}});
        for (pc::ControlId id :
             {pc::Command1, pc::Command2, pc::Command4, pc::SELECT_MENU, pc::AUTOMATIC_MENU, pc::INTEGRITY_MENU,
              pc::CONFIGURE_MENU, pc::SYSTEM_MENU, pc::LOGICAL_MENU, pc::Command7, pc::Command8, pc::Command6})
            pc::SetControlEnabled(id, true);
        main = std::make_unique<frmMain>();
        main->Selectscroll->setMaximum(LogicalDriveCount - 1);
        main->Selectscroll->setValue(Options.LogIndex);
        main->showMaximized();
        main->ShowFullLayout();
        StartupDone = true;
        UiReady = true;
        Flush();
    }
    void TearDown() override {
        for (int id : {int(pc::CONFIGURE_BOOTDISK), int(pc::Command7), int(pc::Command8), PENDING_BACKUP})
            SetMenuAction(id, {});
        main.reset();
        GuiTest::TearDown();
    }
    // Shows a modal question and presses `key` in it once it is up; answers MessageAnswer.
    static int AnswerWithKey(int mode, int key) {
        QTimer::singleShot(0, [key] {
            frmMessage* w = frmMessage::Current();
            ASSERT_NE(w, nullptr);
            w->Activate();
            QTest::keyClick(w, static_cast<Qt::Key>(key));
        });
        return frmMessage::ShowText("A folder is selected for restoration. Are you absolutely sure?", mode, true);
    }
    std::unique_ptr<frmMain> main;
};

TEST_F(Keyboard, EnterAndEscapeGiveTheSafeAnswerOfEveryQuestion) {
    struct Case {
        int mode;
        int key;
        int answer;
    } cases[] = {
        {2, Qt::Key_Return, 1},  // "No" is the default
        {2, Qt::Key_Escape, 1},
        {1, Qt::Key_Enter, 1},  // "Abort"
        {1, Qt::Key_Escape, 1},
    };
    for (const Case& c : cases) {
        MessageAnswer = 7;
        EXPECT_EQ(AnswerWithKey(c.mode, c.key), c.answer) << c.mode << " " << c.key;
        Flush();
    }
    // Tab to the left button, then Enter presses the button that has the focus.
    QTimer::singleShot(0, [] {
        frmMessage* w = frmMessage::Current();
        w->Activate();
        EXPECT_TRUE(w->Command3->hasFocus() || w->focusWidget() == w->Command3);
        EXPECT_TRUE(w->Command3->isDefault());
        w->Command2->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
    });
    EXPECT_EQ(frmMessage::ShowText("Are you absolutely sure?", 2, true), 0);
}

TEST_F(Keyboard, QuestionsHaveNoCloseButtonAndTheRestartMessageOnlyItsButton) {
    for (int mode : {1, 2, 5}) {
        auto* w = new frmMessage("Question", mode);
        EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint) << mode;
        UnloadWindow(w);
        Flush();
    }
    auto* plain = new frmMessage("Plain", 0);
    EXPECT_TRUE(plain->windowFlags() & Qt::WindowCloseButtonHint);
    UnloadWindow(plain);
    // Escape does not close the restart message; Enter presses Restart.
    QTimer::singleShot(0, [] {
        frmMessage* w = frmMessage::Current();
        w->Activate();
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible());
        QTest::keyClick(w, Qt::Key_Return);
    });
    MessageAnswer = 5;
    frmMessage::ShowText("Restart", 5, true);
    EXPECT_EQ(MessageAnswer, 0);
    EXPECT_EQ(frmMessage::Current(), nullptr);
}

TEST_F(Keyboard, ThePartitionBarTakesTheFocusAndAnswersItsKeys) {
    OpenMain();
    EXPECT_EQ(main->Selectbox->focusPolicy(), Qt::StrongFocus);
    main->Selectbox->setFocus();
    QTest::keyClick(main->Selectbox, Qt::Key_Down);
    EXPECT_EQ(main->Selectscroll->value(), 1);
    EXPECT_TRUE(main->Selectbox->hasFocus());          // drawing the bar leaves the focus where it is
    QTest::keyClick(main->Selectbox, Qt::Key_Return);  // D: is paired: it becomes current
    EXPECT_EQ(Options.LogIndex, 1);
    QTest::keyClick(main->Selectbox, Qt::Key_Space);  // and is selected
    EXPECT_TRUE(DriveSelected(1));
    QTest::keyClick(main->Selectbox, Qt::Key_End);
    QTest::keyClick(main->Selectbox, Qt::Key_Return);  // E: has no BACKUP drive: stays as it is
    EXPECT_EQ(Options.LogIndex, 1);
    QTest::keyClick(main->Selectbox, Qt::Key_Home);
    EXPECT_EQ(main->Selectscroll->value(), 0);
    QTest::keyClick(main->Selectbox, Qt::Key_Up);  // no drive before the first
    EXPECT_EQ(main->Selectscroll->value(), 0);
}

TEST_F(Keyboard, SpaceTogglesTheHighlightedDriveInSelectDrives) {
    OpenMain();
    Options.SelectIndex = 0;
    frmSelect* w = frmSelect::Open();
    Flush();
    EXPECT_TRUE(w->Picture1->hasFocus() || QApplication::focusWidget() == nullptr);
    QTest::keyClick(w->Picture1, Qt::Key_Down);
    EXPECT_EQ(Options.SelectIndex, 1);
    EXPECT_FALSE(DriveSelected(1));
    QTest::keyClick(w->Picture1, Qt::Key_Space);
    EXPECT_TRUE(DriveSelected(1));
    EXPECT_NE(Settings().find("Drive D:"), std::string::npos);  // saved at once
    QTest::keyClick(w->Picture1, Qt::Key_Down);
    QTest::keyClick(w->Picture1, Qt::Key_Space);  // E: has no BACKUP drive
    EXPECT_FALSE(DriveSelected(2));
    QTest::keyClick(w->Picture1, Qt::Key_Up);
    QTest::keyClick(w->Picture1, Qt::Key_Space);
    EXPECT_FALSE(DriveSelected(1));
}

TEST_F(Keyboard, TheHelpViewerClosesOnEscapeAndDialogsOpenOverTheMainWindow) {
    OpenMain();
    testsupport::WriteTextFile(HelpPath, "<html><body><h1>Contents</h1></body></html>");
    QPointer<QtHelpViewer> viewer = QtHelpViewer::OpenContents();
    ASSERT_TRUE(viewer);
    QTest::keyClick(viewer, Qt::Key_Escape);
    Flush();
    EXPECT_TRUE(!viewer || !viewer->isVisible());

    // The compact window sits in the middle of the screen; a dialog opens over it, not at the top.
    main->showNormal();
    Flush();
    ASSERT_EQ(main->CurrentLayout(), pc::Layout::Compact);
    frmOptions* options = frmOptions::Open();
    const QPoint centre = options->frameGeometry().center();
    EXPECT_LE(std::abs(centre.x() - main->frameGeometry().center().x()), 2);
    EXPECT_LE(std::abs(centre.y() - main->frameGeometry().center().y()), 2);
}

TEST_F(Keyboard, UnbuiltFunctionsAreDisabledUntilTheirSubsystemRegistersThem) {
    OpenMain();
    struct Case {
        int id;
        std::function<bool()> enabled;
        std::function<QString()> tip;
    };
    auto button = [](QPushButton* b) { return Case{0, [b] { return b->isEnabled(); }, [b] { return b->toolTip(); }}; };
    auto item = [this](int id) {
        return Case{id, [this, id] { return main->MenuItem(id)->isEnabled(); },
                    [this, id] { return main->MenuItem(id)->toolTip(); }};
    };
    std::vector<std::pair<int, Case>> cases = {
        {pc::Command7, button(main->Command7)},
        {pc::Command8, button(main->Command8)},
        {pc::CONFIGURE_BOOTDISK, item(pc::CONFIGURE_BOOTDISK)},
        {pc::INTEGRITY_MENU, item(pc::INTEGRITY_MENU)},
        {pc::AUTOMATIC_SELECT, item(pc::AUTOMATIC_SELECT)},
    };
    for (auto& [id, c] : cases) {
        if (HasMenuAction(id)) continue;  // built on this branch
        EXPECT_FALSE(FeatureBuilt(id)) << id;
        EXPECT_FALSE(c.enabled()) << id;
        EXPECT_EQ(c.tip(), NotInThisBuildText) << id;
        int ran = 0;
        SetMenuAction(id, [&ran] { ++ran; });
        EXPECT_TRUE(FeatureBuilt(id)) << id;
        EXPECT_TRUE(c.enabled()) << id;  // enabled as the control state says
        EXPECT_NE(c.tip(), NotInThisBuildText) << id;
        pc::SetControlEnabled(static_cast<pc::ControlId>(id), false);
        EXPECT_FALSE(c.enabled()) << id;  // built, but its control state rules
        pc::SetControlEnabled(static_cast<pc::ControlId>(id), true);
        SetMenuAction(id, {});
        EXPECT_FALSE(c.enabled()) << id;
    }
    // The main window's own functions are always built.
    for (int id : {pc::CONFIGURE_OPTIONS, pc::SELECT_MENU, pc::HELP_CONTENTS, pc::Command1, pc::Command4})
        EXPECT_TRUE(FeatureBuilt(id)) << id;
    EXPECT_TRUE(main->MenuItem(pc::SYSTEM_ERRORLOG)->isEnabled());  // registered by the log windows
    // The Files Backup button runs what its subsystem registered, inside the button's frame.
    int backups = 0;
    SetMenuAction(pc::Command7, [&backups] {
        ++backups;
        EXPECT_EQ(Busy, 1);
    });
    QTest::mouseClick(main->Command7, Qt::LeftButton);
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(Busy, 0);
}

TEST_F(Keyboard, StartUpRemindsOfTheBootDiskUntilOneIsMade) {
    FillLogicalDrives({{6, BackedUpFlags, 36525.96875, SelectedForBackup}});
    PhysicalDrives.resize(2);
    PhysicalDrives[1].Kind = KindBackup;
    pc::SetControlEnabled(pc::Command1, true);
    pc::SetControlEnabled(pc::Command2, true);
    auto reminded = [] {
        for (const std::string& m : BackupDriveMessages())
            if (m == BootDiskReminderText) return true;
        return false;
    };
    Options.Flags = 0;
    EXPECT_TRUE(reminded());
    Options.Flags = BootDiskMade;
    EXPECT_FALSE(reminded());
}

}  // namespace
