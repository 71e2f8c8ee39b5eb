/*
 * Opens the help file as HTML in a window of its own, reusing the last viewer while it still
 * exists; a guarded pointer tracks it and empties when the viewer deletes itself.
 */
#include "shell/QtHelpViewer.h"

#include <QFile>
#include <QPointer>
#include <QKeyEvent>
#include <QUrl>

#include "platform/AppPaths.h"
#include "state/Messages.h"
#include "shell/QtPictures.h"

namespace zelvorin {
namespace {

QPointer<QtHelpViewer> current;

}  // namespace

QtHelpViewer::QtHelpViewer(QWidget* parent) : QTextBrowser(parent) {
    // Deleting on close clears the guarded pointer, so the next OpenContents builds a new viewer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setWindowTitle("Zelvorin Help");
    setWindowIcon(ProductIcon());
    setOpenExternalLinks(false);
    resize(640, 520);
}

void QtHelpViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

QtHelpViewer* QtHelpViewer::OpenContents() {
    QFile file(QString::fromStdString(HelpPath));
    // The file is only opened to test that it can be read; on failure the user is told and nullptr
    // returned.
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage("Cannot open the help file " + HelpPath + ".", 0, true);
        return nullptr;
    }
    file.close();
    // The help viewer is a window of its own that stays open beside the program.
    QtHelpViewer* viewer = current ? current.data() : new QtHelpViewer();
    current = viewer;
    viewer->setSource(QUrl::fromLocalFile(QString::fromStdString(HelpPath)), QTextDocument::HtmlResource);
    viewer->show();
    viewer->raise();
    return viewer;
}

QtHelpViewer* QtHelpViewer::Current() { return current.data(); }

}  // namespace zelvorin
