#include "shell/frmMessage.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include "state/ProgramState.h"
#include "shell/QtOperationGate.h"
#include "shell/QtWindows.h"
#include "shell/frmToolTip.h"

namespace zelvorin {
namespace {

// Designed width of the window and its frame, in twips: about 85 characters of the window font
// make one line of the label.
constexpr int WindowWidthTwips = 8400;
constexpr int FrameLeftTwips = 120;
constexpr int FrameWidthTwips = 7920;
constexpr int LabelLeftTwips = 120;
constexpr int LabelTopTwips = 240;
constexpr int LabelWidthTwips = 7680;
constexpr int ButtonWidthTwips = 1215;
constexpr int ButtonHeightTwips = 345;

QPointer<frmMessage> current;

}  // namespace

frmMessage::frmMessage(const QString& text, int mode, QWidget* parent) : QDialog(parent), mode_(mode) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Important message");
    // In the question modes and the restart message the Close item is greyed: the window has no
    // close button, and the answer comes from its buttons.
    if (CloseItemGreyed())
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    else
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    Frame1 = new QFrame(this);
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Label1 = new QLabel(text, Frame1);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Command2 = new QPushButton("&Yes", this);
    Command1 = new QPushButton("&Abort", this);
    Command3 = new QPushButton("&No", this);
    for (QPushButton* b : {Command1, Command2, Command3}) {
        b->setAutoDefault(false);
        b->hide();
        connect(b, &QPushButton::clicked, this, [this, b] { ButtonPressed(b); });
    }
    current = this;
    RegisterSecondaryWindow(this);
    // Escape gives a question's safe answer here, and Enter presses the focused or default button.
    HandleKeysItself(this);
    // The take-control notice stays usable while the operation that showed it runs.
    if (mode_ == 4) AcceptInputWhileBusy(this);

    // Load.
    RemoveTooltip();
    MessageAnswer = 0;
    guard_ = true;
    size_ = ComputeMessageWindowSize(text.size(), mode_);
    Frame1->setGeometry(Pixels(FrameLeftTwips), 0, Pixels(FrameWidthTwips), Pixels(size_.FrameHeightTwips));
    Label1->setGeometry(Pixels(LabelLeftTwips), Pixels(mode_ == 4 ? LabelLeftTwips : LabelTopTwips),
                        Pixels(LabelWidthTwips), Pixels(size_.LabelHeightTwips));
    setFixedSize(ClientSizeForWindowTwips(WindowWidthTwips, size_.WindowHeightTwips));
    CentreHorizontally(this);
}

frmMessage::~frmMessage() {
    // Unload: the next showing starts from the plain button set.
    MessageMode = 0;
}

frmMessage* frmMessage::Current() { return current.data(); }

void frmMessage::Unload() { UnloadWindow(current.data()); }

void frmMessage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Activation comes once the window is up, so a click that arrives before it is ignored.
    if (!activated_ && mode_ != 4) QTimer::singleShot(0, this, &frmMessage::Activate);
}

void frmMessage::Activate() {
    if (activated_ || mode_ == 4) return;
    activated_ = true;
    // Every question of the program (restore, restore of files, overwriting) can destroy
    // data with its left answer: the right, safe answer is the default that Enter presses.
    switch (mode_) {
        case 1:
            Command2->setText("&Proceed");
            Command3->setText("&Abort");
            Command2->show();
            Command3->show();
            Command3->setDefault(true);
            Command3->setFocus();
            break;
        case 2:
            Command2->setText("&Yes");
            Command3->setText("&No");
            Command2->show();
            Command3->show();
            Command3->setDefault(true);
            Command3->setFocus();
            break;
        case 5:
            Command1->setText("&Restart");
            Command1->show();
            Command1->setDefault(true);
            Command1->setFocus();
            break;
        default:
            break;
    }
    const int width = Pixels(WindowWidthTwips) - 2 * FrameBorderPixels;
    const int top = Pixels(size_.ButtonTopTwips);
    const int bw = Pixels(ButtonWidthTwips);
    const int bh = Pixels(ButtonHeightTwips);
    Command2->setGeometry(width / 4 - bw / 2, top, bw, bh);
    Command1->setGeometry(width / 2 - bw / 2, top, bw, bh);
    Command3->setGeometry(3 * width / 4 - bw / 2, top, bw, bh);
    Label1->setGeometry(Pixels(LabelLeftTwips), Pixels(LabelTopTwips), Pixels(LabelWidthTwips),
                        Pixels(size_.LabelHeightTwips));
    Frame1->setGeometry(Pixels(FrameLeftTwips), 0, Pixels(FrameWidthTwips), Pixels(size_.FrameHeightTwips));
    setFixedSize(ClientSizeForWindowTwips(WindowWidthTwips, size_.WindowHeightTwips));
    guard_ = false;
}

void frmMessage::ButtonPressed(QPushButton* button) {
    if (guard_) return;
    guard_ = true;
    if (button == Command3)
        MessageAnswer = 1;
    else if (button == Command2)
        MessageAnswer = 0;
    done(MessageAnswer);
    UnloadWindow(this);
}

void frmMessage::closeEvent(QCloseEvent* event) {
    // In the question modes the Close item of the system menu is greyed: only the buttons (or
    // the program) close the window.
    if (CloseItemGreyed() && !UnloadedByProgram(this)) {
        event->ignore();
        return;
    }
    for (QPushButton* b : {Command1, Command2, Command3}) b->hide();
    QDialog::closeEvent(event);
}

QPushButton* frmMessage::SafeButton() const {
    if (mode_ == 1 || mode_ == 2) return Command3;
    return nullptr;
}

QPushButton* frmMessage::DefaultButton() const {
    if (mode_ == 1 || mode_ == 2) return Command3;
    if (mode_ == 5) return Command1;
    return nullptr;
}

void frmMessage::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        // Escape gives the safe answer of a question; a message without buttons closes; the
        // restart message has only its one button.
        if (QPushButton* safe = SafeButton())
            ButtonPressed(safe);
        else if (!CloseItemGreyed())
            QDialog::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter presses the button that has the focus, else the default one; a message without
        // buttons closes.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused && focused->isVisible())
            ButtonPressed(focused);
        else if (QPushButton* b = DefaultButton())
            ButtonPressed(b);
        else if (!CloseItemGreyed())
            close();
        return;
    }
    QDialog::keyPressEvent(event);
}

int frmMessage::ShowText(const QString& text, int mode, bool modal) {
    Unload();
    MessageMode = static_cast<std::uint8_t>(mode);
    auto* window = new frmMessage(text, mode);
    if (modal) {
        window->exec();
        return MessageAnswer;
    }
    window->show();
    // A notice is painted before the operation that showed it goes on working.
    WaitUntilExposed(window);
    window->repaint();
    return 0;
}

}  // namespace zelvorin
