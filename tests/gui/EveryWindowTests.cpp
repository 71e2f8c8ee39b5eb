// The rules every window of the program shares, over a backed-up FAT16 drive and its BACKUP
// drive: Escape does what the window's Close does (a companion list closes with its dialog, the
// schedule's hold ends) and leaves the main window answering clicks and keys; Enter presses the
// button that has the keyboard; a window opened from a menu takes the keyboard; Tab reaches the
// browser's panes; the splash window offers no close button.
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <filesystem>

#include "disk/PhysicalDrives.h"
#include "platform/Controls.h"
#include "platform/AppPaths.h"
#include "shell/DriveModel.h"
#include "state/MainWindow.h"
#include "shell/QtOperationGate.h"
#include "shell/frmMain.h"
#include "shell/frmMessage.h"
#include "shell/frmStartup.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;
namespace pc = zelvorin::platform;

namespace {

class EveryWindow : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Backed up and verified, the take-control notice already shown.
        PrepareSituation(folder, DriveSituation::BackedUpAndVerified, "[Options]\nFlag=16384\n");
        // A second logical drive, so that the partition bar has somewhere to move.
        WriteDosDisk(folder.File("dos.img"), 20, {6, 10, DosSerial}, {{6, 6, 0x2468ACE0}});
        ResetDriveModel();
        ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
        LoadSettings();
        for (pc::ControlId id : {pc::Command1, pc::Command2, pc::Command4, pc::SELECT_MENU, pc::AUTOMATIC_MENU,
                                 pc::INTEGRITY_MENU, pc::CONFIGURE_MENU, pc::SYSTEM_MENU, pc::LOGICAL_MENU})
            pc::SetControlEnabled(id, true);
        HelpPath = (std::filesystem::path(ZELVORIN_SOURCE_DIR) / "app" / "Zelvan.hlp").string();
        main = std::make_unique<frmMain>();
        main->Selectscroll->setMaximum(LogicalDriveCount - 1);
        main->showMaximized();
        main->ShowFullLayout();
        StartupDone = true;
        UiReady = true;
        QApplication::setActiveWindow(main.get());
        Flush();
    }
    void TearDown() override {
        main.reset();
        GuiTest::TearDown();
    }
    // The top-level windows on the screen besides the main window (tooltips aside).
    QList<QWidget*> OtherWindows() const {
        QList<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != main.get() && w->isVisible() && w->windowType() != Qt::ToolTip) shown.append(w);
        return shown;
    }
    // The main window still answers: a key on the partition bar and a click on the arrow of its
    // scroll bar.
    void ExpectMainWindowAnswers(const std::string& after) {
        SCOPED_TRACE(after);
        EXPECT_FALSE(InputBlocked());
        EXPECT_EQ(Busy, 0);
        QApplication::setActiveWindow(main.get());
        main->Selectbox->setFocus();
        main->Selectscroll->setValue(0);
        QTest::keyClick(main->Selectbox, Qt::Key_End);
        EXPECT_EQ(main->Selectscroll->value(), main->Selectscroll->maximum());
        // A click on the arrow at the top of the partition bar's scroll bar.
        QTest::mouseClick(main->Selectscroll, Qt::LeftButton, {}, QPoint(main->Selectscroll->width() / 2, 3));
        Flush();
        EXPECT_EQ(main->Selectscroll->value(), main->Selectscroll->maximum() - 1);
    }
    std::unique_ptr<frmMain> main;
};

TEST_F(EveryWindow, EscapeClosesEveryWindowAsItsCloseDoesAndTheMainWindowAnswersAfterwards) {
    ASSERT_GE(LogicalDriveCount, 2);  // the partition bar has somewhere to move
    const struct {
        int id;
        const char* name;
    } windows[] = {
        {pc::CONFIGURE_DRIVES, "Drives, with its backup selection"},
        {pc::CONFIGURE_ALIAS, "Alias, with its DOS drive list"},
        {pc::CONFIGURE_OPTIONS, "Options"},
        {pc::CONFIGURE_BOOTDISK, "Boot disk"},
        {pc::SYSTEM_DRIVES, "System drives"},
        {pc::SYSTEM_ERRORLOG, "Error log"},
        {pc::SYSTEM_RELOCATIONLOG, "Relocation log"},
        {pc::SYSTEM_FILEERRORLOG, "File error log"},
        {pc::SYSTEM_FILESLOG, "Files log"},
        {pc::LOGICAL_DRIVES, "Logical drives"},
        {pc::LOGICAL_BACKUP, "Backup drives"},
        {pc::SELECT_MENU, "Select drives"},
        {pc::AUTOMATIC_SELECT, "Automatic backup"},
        {pc::INTEGRITY_MENU, "Integrity"},
        {pc::HELP_CONTENTS, "Help"},
        {pc::HELP_ABOUTZELVORIN, "About"},
        {TECHNICAL_TABLE1, "Technical table 1"},
        {TECHNICAL_TABLE2, "Technical table 2"},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        main->MenuClick(w.id);
        Flush();
        const QList<QWidget*> opened = OtherWindows();
        ASSERT_FALSE(opened.isEmpty()) << "nothing opened";
        EXPECT_TRUE(view.Messages.empty()) << view.Messages.front().Text;
        // Escape as the user presses it: to the window that has the keyboard.
        QWidget* window = opened.last();
        QApplication::setActiveWindow(window);
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, Qt::Key_Escape);
        Flush();
        EXPECT_TRUE(OtherWindows().isEmpty())
            << OtherWindows().first()->windowTitle().toStdString() << " is still open";
        EXPECT_TRUE(LoadedSecondaryWindows().isEmpty() || !LoadedSecondaryWindows().first()->isVisible());
        ExpectMainWindowAnswers(w.name);
    }
    // A notice of the message window, shown without waiting, closes the same way.
    pc::SetView(nullptr);
    InstallQtView();
    pc::CurrentView().ShowMessage("The boot disk has not been made.", 0, false);
    Flush();
    QPointer<frmMessage> notice = frmMessage::Current();
    ASSERT_NE(notice, nullptr);
    QTest::keyClick(notice, Qt::Key_Escape);
    Flush();
    EXPECT_TRUE(!notice || !notice->isVisible());
    ExpectMainWindowAnswers("message");
}

TEST_F(EveryWindow, EnterPressesTheButtonThatHasTheKeyboard) {
    // Each window's button, and how the press shows: Apply closes its window, Create tries the
    // diskette.
    const struct {
        int id;
        const char* button;
        bool closes;
    } windows[] = {
        {pc::CONFIGURE_OPTIONS, "Apply", true},
        {pc::INTEGRITY_MENU, "Apply", true},
        {pc::AUTOMATIC_SELECT, "Apply", true},
        {pc::CONFIGURE_BOOTDISK, "Create", false},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.button);
        main->MenuClick(w.id);
        Flush();
        ASSERT_FALSE(OtherWindows().isEmpty());
        QWidget* window = OtherWindows().last();
        QPushButton* button = nullptr;
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text().remove('&') == w.button) button = b;
        ASSERT_NE(button, nullptr);
        QApplication::setActiveWindow(window);
        button->setFocus();
        int pressed = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
        QTest::keyClick(button, Qt::Key_Return);
        Flush();
        EXPECT_EQ(pressed, 1);
        EXPECT_EQ(OtherWindows().isEmpty(), w.closes);
        UnloadSecondaryWindows();
        Flush();
        EXPECT_EQ(Busy, 0);
    }
}

TEST_F(EveryWindow, AWindowOpenedFromAMenuTakesTheKeyboard) {
    const struct {
        int menu;
        int item;
        const char* name;
    } windows[] = {
        {pc::SYSTEM_MENU, pc::SYSTEM_ERRORLOG, "Error log"},
        {pc::LOGICAL_MENU, pc::LOGICAL_DRIVES, "Logical drives"},
        {pc::HELP_MENU, pc::HELP_ABOUTZELVORIN, "About"},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        // Through the menu as the user opens it: the menu closes after its item has run.
        QMenu* menu = main->Menu(w.menu);
        ASSERT_NE(menu, nullptr);
        menu->popup(main->mapToGlobal(QPoint(10, 10)));
        Flush();
        menu->setActiveAction(main->MenuItem(w.item));
        QTest::keyClick(menu, Qt::Key_Return);
        Flush();
        const QList<QWidget*> opened = OtherWindows();
        ASSERT_FALSE(opened.isEmpty());
        // The window manager hands the keyboard over when it gets round to it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(opened.last(), 2000)) << "the keyboard stayed with the main window";
        UnloadSecondaryWindows();
        Flush();
    }
    // The Select menu is an item of the menu bar itself.
    main->MenuItem(pc::SELECT_MENU)->trigger();
    Flush();
    ASSERT_FALSE(OtherWindows().isEmpty());
    EXPECT_TRUE(QTest::qWaitForWindowActive(OtherWindows().last(), 2000));
}

TEST_F(EveryWindow, TabReachesTheBrowserPanes) {
    main->FilesClick();
    Flush();
    main->Command1->setFocus();
    bool reached = false;
    for (int i = 0; i < 20 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = main->Picture1->hasFocus() || main->Picture2->hasFocus();
    }
    EXPECT_TRUE(reached);
}

TEST_F(EveryWindow, TheNormalSizeWindowKeepsItsSizeWhenItsBorderIsDragged) {
    Options.WinState = 2;
    main->showNormal();
    Flush();
    ASSERT_EQ(main->CurrentLayout(), pc::Layout::Compact);
    const QSize compact = main->size();
    main->resize(compact.width() + 300, compact.height() + 200);
    Flush();
    EXPECT_EQ(main->size(), compact);
    // Maximising still gives the whole window.
    main->showMaximized();
    Flush();
    EXPECT_EQ(main->CurrentLayout(), pc::Layout::Full);
    EXPECT_GT(main->height(), compact.height() + 200);
}

TEST_F(EveryWindow, TheSplashOffersNoCloseAndRefusesOne) {
    frmStartup splash;
    splash.show();
    Flush();
    EXPECT_FALSE(splash.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(splash.close());
    QTest::keyClick(&splash, Qt::Key_Escape);
    EXPECT_TRUE(splash.isVisible());
    UnloadWindow(&splash);
    EXPECT_FALSE(splash.isVisible());
}

}  // namespace
