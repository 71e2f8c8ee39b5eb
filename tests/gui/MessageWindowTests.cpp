// The message window's five button sets, its sizing to the text, the guard against early and
// double clicks, the answer, and the greyed Close item of the question modes; the error window.
#include <QTest>
#include <QTimer>

#include "state/Messages.h"
#include "shell/frmError.h"
#include "shell/frmMessage.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;

namespace {

// Builds and shows a message window whose text is length 'x' characters, and returns the window
// for the test to close.
class MessageWindow : public GuiTest {
protected:
    frmMessage* Load(int length, int mode) {
        auto* w = new frmMessage(QString(length, 'x'), mode);
        w->show();
        return w;
    }
};

// Command2 is the left button, Command1 the middle and Command3 the right. Modes 0 and 4 hide all
// three and keep the default captions. Mode 1 shows Proceed/Abort, mode 2 Yes/No and mode 5 only
// Restart.
TEST_F(MessageWindow, ButtonSetsOfTheModes) {
    struct Case {
        int mode;
        bool left, middle, right;
        const char* leftText;
        const char* middleText;
        const char* rightText;
        bool closeGreyed;
    } cases[] = {
        {0, false, false, false, "&Yes", "&Abort", "&No", false},
        {1, true, false, true, "&Proceed", "&Abort", "&Abort", true},
        {2, true, false, true, "&Yes", "&Abort", "&No", true},
        {4, false, false, false, "&Yes", "&Abort", "&No", false},
        {5, false, true, false, "&Yes", "&Restart", "&No", true},
    };
    for (const Case& c : cases) {
        frmMessage* w = Load(40, c.mode);
        w->Activate();
        EXPECT_EQ(w->windowTitle(), "Important message");
        EXPECT_EQ(w->Command2->isVisible(), c.left) << c.mode;
        EXPECT_EQ(w->Command1->isVisible(), c.middle) << c.mode;
        EXPECT_EQ(w->Command3->isVisible(), c.right) << c.mode;
        EXPECT_EQ(w->Command2->text(), c.leftText) << c.mode;
        EXPECT_EQ(w->Command1->text(), c.middleText) << c.mode;
        EXPECT_EQ(w->Command3->text(), c.rightText) << c.mode;
        EXPECT_EQ(w->CloseItemGreyed(), c.closeGreyed) << c.mode;
        w->close();
        Flush();
    }
}

// Text lines are length / 84 rounded up, with at least 1: 84 → 1, 85 → 2, 170 → 3. The window is
// lines × 210 + 1185 twips. Mode 0 adds a line but drops the 315-twip button row. Pixels are twips
// / 15 less the caption and two borders.
TEST_F(MessageWindow, HeightFollowsTheLengthOfTheText) {
    struct Case {
        int length, mode, lines, window;
    } cases[] = {
        {170, 0, 4, 4 * 210 + 1185 - 315},  // 3 lines of text plus 1, no button row
        {84, 2, 1, 210 + 1185},
        {85, 2, 2, 420 + 1185},
        {170, 1, 3, 630 + 1185},
        {0, 5, 1, 210 + 1185},
    };
    for (const Case& c : cases) {
        frmMessage* w = Load(c.length, c.mode);
        w->Activate();
        EXPECT_EQ(w->Size().Lines, c.lines) << c.length << " " << c.mode;
        EXPECT_EQ(w->Size().WindowHeightTwips, c.window);
        EXPECT_EQ(w->height(), c.window / 15 - FrameCaptionPixels - 2 * FrameBorderPixels);
        EXPECT_EQ(w->Label1->height(), (c.lines * 210 + 60) / 15);
        EXPECT_EQ(w->Frame1->height(), (c.lines * 210 + 405) / 15);
        if (c.mode != 0) {
            EXPECT_EQ(w->Command2->y(), (c.lines * 210 + 450) / 15);
            EXPECT_LE(w->Command2->geometry().bottom(), w->height());
        }
        w->close();
        Flush();
    }
}

// Mode 4 ignores the text length and uses a fixed 1290-twip window: 480 / 15 = 32 and 825 / 15 =
// 55.
TEST_F(MessageWindow, NoticeModeHasItsFixedSmallSizeAndNoButtons) {
    frmMessage* w = Load(400, 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Size().WindowHeightTwips, 1290);
    EXPECT_EQ(w->Label1->height(), 32);  // 480 twips
    EXPECT_EQ(w->Frame1->height(), 55);  // 825 twips
    EXPECT_FALSE(w->Command1->isVisible() || w->Command2->isVisible() || w->Command3->isVisible());
    // Shown without waiting, closed by the program.
    ShowMessage("During all backup operations, Zelvorin takes control of your computer.", 4, false);
    EXPECT_EQ(view.Messages.back().Modal, false);
    // Called with false, ShowText returns at once and leaves the window open until Unload.
    frmMessage::ShowText("notice", 4, false);
    ASSERT_NE(frmMessage::Current(), nullptr);
    EXPECT_TRUE(frmMessage::Current()->isVisible());
    frmMessage::Unload();
    Flush();
    EXPECT_EQ(frmMessage::Current(), nullptr);
}

// Load resets MessageAnswer to 0 and sets the guard, so a click before activation is dropped. The
// right button answers 1 and hides the window. A later left-button click, which would answer 0, is
// ignored.
TEST_F(MessageWindow, ClicksBeforeActivationAndSecondClicksAreIgnored) {
    MessageAnswer = 7;
    frmMessage* w = Load(40, 2);
    EXPECT_EQ(MessageAnswer, 0);  // set on load
    EXPECT_TRUE(w->GuardSet());
    w->Command3->show();
    QTest::mouseClick(w->Command3, Qt::LeftButton);  // before activation
    EXPECT_EQ(MessageAnswer, 0);
    EXPECT_TRUE(w->isVisible());
    QCoreApplication::processEvents();  // activation
    EXPECT_FALSE(w->GuardSet());
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    EXPECT_EQ(MessageAnswer, 1);
    EXPECT_FALSE(w->isVisible());
    QTest::mouseClick(w->Command2, Qt::LeftButton);  // a second click on the closing window
    EXPECT_EQ(MessageAnswer, 1);
}

// For the question modes, the window system's close is refused while the program's own close
// works. Mode 0 accepts both.
TEST_F(MessageWindow, QuestionModesCannotBeClosedFromTheSystemMenu) {
    for (int mode : {1, 2, 5}) {
        frmMessage* w = Load(40, mode);
        QCoreApplication::processEvents();
        // The window system's close (the system menu's Close item) is refused.
        EXPECT_FALSE(w->windowHandle()->close()) << mode;
        EXPECT_TRUE(w->isVisible()) << mode;
        w->close();  // the program can
        Flush();
    }
    frmMessage* plain = Load(40, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(plain->windowHandle()->close());
}

// ShowText with true blocks in a modal loop. The zero-delay timer runs inside that loop, activates
// the window to clear the guard, and clicks. The right button yields 1 and the left 0, and the
// return value equals MessageAnswer.
TEST_F(MessageWindow, ModalQuestionsAnswerThroughMessageAnswer) {
    struct Case {
        bool rightButton;
        int answer;
    } cases[] = {{true, 1}, {false, 0}};
    for (const Case& c : cases) {
        QTimer::singleShot(0, [&] {
            frmMessage* w = frmMessage::Current();
            ASSERT_NE(w, nullptr);
            w->Activate();
            QTest::mouseClick(c.rightButton ? w->Command3 : w->Command2, Qt::LeftButton);
        });
        EXPECT_EQ(frmMessage::ShowText("Do you wish to proceed?", 2, true), c.answer);
        EXPECT_EQ(MessageAnswer, c.answer);
        Flush();
        EXPECT_EQ(MessageMode, 0);  // unload resets the mode
    }
}

// ShowText returns the loaded error window, and a second call reuses it and replaces the label
// text.
TEST_F(MessageWindow, ErrorWindowShowsTheTextInItsLabel) {
    frmError* w = frmError::ShowText("Cannot create the DOS Filename");
    EXPECT_EQ(w->windowTitle(), "Error message");
    EXPECT_EQ(w->Label1->text(), "Cannot create the DOS Filename");
    EXPECT_TRUE(w->Label1->wordWrap());
    EXPECT_EQ(frmError::ShowText("second"), w);  // the loaded window is reused
    EXPECT_EQ(w->Label1->text(), "second");
}

}  // namespace
