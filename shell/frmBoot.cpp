/*
 * Shows the Restore boot disk dialog: a framed, word-wrapped text above one button that calls
 * CreateRecoveryDiskette. Create swaps in the success or failure text, then hides or relabels the
 * button. Arrange then sizes the label to its text, fits the frame around it, and sets the
 * window's fixed height from whatever remains visible. Sizes are kept in twips and turned into
 * pixels through Pixels.
 */
#include "shell/frmBoot.h"

#include <QCloseEvent>
#include <QPointer>

#include "diskette/RecoveryDiskette.h"
#include "shell/QtWindows.h"
#include "state/WindowLayouts.h"
#include "shell/frmToolTip.h"

namespace zelvorin {
namespace {

QPointer<frmBoot> current;

constexpr int WindowWidthTwips = 5400;
constexpr int FrameLeftTwips = 180;
constexpr int FrameTopTwips = 120;
// 5400 − 2×180 − 90 = 4950 twips.
constexpr int FrameWidthTwips = WindowWidthTwips - 2 * FrameLeftTwips - 90;
constexpr int LabelMarginTwips = 150;
constexpr int ButtonWidthTwips = 1215;
constexpr int ButtonHeightTwips = 375;
constexpr int GapTwips = 150;

}  // namespace

frmBoot::frmBoot(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Restore boot disk");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    Frame1 = new QFrame(this);
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Label1 = new QLabel(BootDiskIntroText, Frame1);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Command1 = new QPushButton("Create", this);
    Command1->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &frmBoot::Create);
    current = this;
    RegisterSecondaryWindow(this);
    // Load.
    RemoveTooltip();
    Arrange();
    CentreHorizontally(this);
}

frmBoot* frmBoot::Open() {
    auto* window = new frmBoot();
    window->show();
    return window;
}

frmBoot* frmBoot::Current() { return current.data(); }

void frmBoot::Arrange() {
    const int labelWidth = Pixels(FrameWidthTwips - 2 * LabelMarginTwips);
    // heightForWidth gives the height the wrapped text needs at this width, so the frame grows or
    // shrinks with each new text.
    const int labelHeight = Label1->heightForWidth(labelWidth);
    Label1->setGeometry(Pixels(LabelMarginTwips), Pixels(LabelMarginTwips), labelWidth, labelHeight);
    const int frameHeight = labelHeight + 2 * Pixels(LabelMarginTwips);
    Frame1->setGeometry(Pixels(FrameLeftTwips), Pixels(FrameTopTwips), Pixels(FrameWidthTwips), frameHeight);
    int bottom = Frame1->geometry().bottom() + 1;
    // isHidden is used rather than isVisible because Arrange first runs in the constructor, before
    // the window is shown, when isVisible would be false.
    if (!Command1->isHidden()) {
        const int top = bottom + Pixels(GapTwips);
        Command1->setGeometry(Frame1->x() + (Frame1->width() - Pixels(ButtonWidthTwips)) / 2, top,
                              Pixels(ButtonWidthTwips), Pixels(ButtonHeightTwips));
        bottom = Command1->geometry().bottom() + 1;
    }
    // Only the width is taken from here. The height is worked out from the bottom of the frame or
    // button.
    const QSize client = ClientSizeForWindowTwips(WindowWidthTwips, 0);
    setFixedSize(client.width(), bottom + Pixels(GapTwips));
}

void frmBoot::Create() {
    if (CreateRecoveryDiskette()) {
        Label1->setText(BootDiskCreatedText);
        Command1->hide();
    } else {
        Label1->setText(FloppyErrorText);
        Command1->setText("Retry");
    }
    Arrange();
}

void frmBoot::closeEvent(QCloseEvent* event) {
    RemoveTooltip();
    QDialog::closeEvent(event);
}

}  // namespace zelvorin
