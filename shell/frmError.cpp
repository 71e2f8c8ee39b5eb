/*
 * Builds a fixed-size error dialog: a sunken frame holding a word-wrapping label. ShowText reuses
 * the live window while current still points to one, replacing its text and raising it; otherwise
 * it creates a new window.
 */
#include "shell/frmError.h"

#include <QPointer>

#include "shell/QtWindows.h"
#include "state/WindowLayouts.h"

namespace zelvorin {
namespace {

QPointer<frmError> current;
constexpr int WindowWidthTwips = 6600;
constexpr int WindowHeightTwips = 2400;

}  // namespace

frmError::frmError(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Error message");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    const QSize client = ClientSizeForWindowTwips(WindowWidthTwips, WindowHeightTwips);
    Frame1 = new QFrame(this);
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // The frame is inset 8 pixels left and right, 4 at the top and 8 at the bottom.
    Frame1->setGeometry(8, 4, client.width() - 16, client.height() - 12);
    Label1 = new QLabel(Frame1);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(8, 12, Frame1->width() - 16, Frame1->height() - 20);
    setFixedSize(client);
    current = this;
    RegisterSecondaryWindow(this);
    CentreHorizontally(this);
}

frmError* frmError::ShowText(const QString& text) {
    frmError* window = current ? current.data() : new frmError();
    window->Label1->setText(text);
    window->show();
    window->raise();
    return window;
}

frmError* frmError::Current() { return current.data(); }

}  // namespace zelvorin
