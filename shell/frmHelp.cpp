/*
 * Builds and shows the about window: the 64-pixel product picture at the top left and the
 * word-wrapped about text beside it, in a fixed-size window whose inside is derived from a 7200 by
 * 3300 twip outer size. Open makes a new window on each call, and Current returns the latest one
 * while it still exists.
 */
#include "shell/frmHelp.h"

#include <QPointer>

#include "shell/QtPictures.h"
#include "shell/QtWindows.h"
#include "state/WindowLayouts.h"

namespace zelvorin {

const char* const AboutText =
    "Zelvorin is a software program which enables the use of a second hard disk drive as a backup/restore "
    "device. Because the source disk and the backup disk are similar devices, this approach provides "
    "greater flexiability and reliabilty for backup and restore functions. The key to the operation of the "
    "two disk strategy is that the backup device is physically installed in the computer, but the "
    "computer's operating system is not made aware of it's presence. When a backup command is issued , "
    "the program transfers an identical copy of the source drive to the backup drive.";

namespace {

// QPointer empties itself when the window, deleted on close, goes away, so Current then gives
// null.
QPointer<frmHelp> current;
constexpr int WindowWidthTwips = 7200;
constexpr int WindowHeightTwips = 3300;

}  // namespace

frmHelp::frmHelp(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(" Zelvorin Backup and Restore Strategy");
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    const QSize client = ClientSizeForWindowTwips(WindowWidthTwips, WindowHeightTwips);
    Picture1 = new QLabel(this);
    Picture1->setPixmap(ProductPicture(64));
    Picture1->setGeometry(12, 12, 64, 64);
    Label1 = new QLabel(AboutText, this);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text starts 88 pixels in (a 12-pixel margin, the 64-pixel picture and a 12-pixel gap),
    // and a width of the client less 100 leaves 12 pixels on the right.
    Label1->setGeometry(88, 12, client.width() - 100, client.height() - 24);
    setFixedSize(client);
    current = this;
    RegisterSecondaryWindow(this);
    CentreHorizontally(this);
}

frmHelp* frmHelp::Open() {
    auto* window = new frmHelp();
    window->show();
    return window;
}

frmHelp* frmHelp::Current() { return current.data(); }

}  // namespace zelvorin
