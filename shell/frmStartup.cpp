/*
 * Shows a fixed-size splash dialog, with a product picture on the left and two centred labels on
 * the right, sized from twips and centred on the screen. The user cannot close it: closeEvent
 * refuses and keyPressEvent drops Escape. Only a close that UnloadedByProgram accepts goes
 * through.
 */
#include "shell/frmStartup.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "shell/QtPictures.h"
#include "shell/QtWindows.h"
#include "state/WindowLayouts.h"

namespace zelvorin {
namespace {

constexpr int WindowWidthTwips = 6900;
constexpr int WindowHeightTwips = 3900;

}  // namespace

frmStartup::frmStartup(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Zelvorin for Windows NT");
    // The Close item is greyed for the window's whole life: its frame has no close button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(WindowFont());
    const QSize client = ClientSizeForWindowTwips(WindowWidthTwips, WindowHeightTwips);
    Picture1 = new QLabel(this);
    Picture1->setPixmap(ProductPicture(120));
    // The 120-pixel picture is centred vertically; for example, a 260-pixel client puts it at y
    // 70.
    Picture1->setGeometry(16, (client.height() - 120) / 2, 120, 120);
    Label1 = new QLabel("The Ultimate in Data Protection Software", this);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignCenter);
    QFont big = font();
    big.setPointSize(14);
    big.setBold(true);
    Label1->setFont(big);
    Label1->setGeometry(150, 30, client.width() - 166, 80);
    Label2 = new QLabel("Version 2.02b", this);
    QFont version = font();
    version.setPointSize(16);
    version.setItalic(true);
    Label2->setFont(version);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setGeometry(150, 130, client.width() - 166, 50);
    setFixedSize(client);
    CentreOnScreen(this);
}

void frmStartup::closeEvent(QCloseEvent* event) {
    // The Close item is greyed: the user cannot close the splash window.
    if (!UnloadedByProgram(this)) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmStartup::keyPressEvent(QKeyEvent* event) {
    // QDialog closes on Escape through reject(), which hides the dialog without a closeEvent, so
    // the key is dropped here.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

}  // namespace zelvorin
