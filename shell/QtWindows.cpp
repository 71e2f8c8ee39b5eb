/*
 * Keeps a list of the program's secondary windows as QPointer entries, so a deleted window reads
 * as null instead of dangling. UnloadWindow marks a window with a property before closing it,
 * which lets its close handling tell a program close from the user's via UnloadedByProgram.
 * UnloadSecondaryWindows closes and deletes every registered window; ActivateNewestWindow gives
 * focus to the newest visible one after the event loop runs. The rest converts designed twip sizes
 * to a client size and centres windows.
 */
#include "shell/QtWindows.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "state/WindowLayouts.h"
#include "shell/frmMain.h"

namespace zelvorin {
namespace {

// Entries of destroyed windows turn null and stay until the next registration prunes them.
QList<QPointer<QWidget>>& Registered() {
    static QList<QPointer<QWidget>> windows;
    return windows;
}

QRect ScreenOf(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, an 800 by 600 area is assumed.
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

}  // namespace

void RegisterSecondaryWindow(QWidget* window) {
    // Null entries are pruned here; a window registered twice keeps one entry.
    Registered().removeAll(nullptr);
    if (!Registered().contains(window)) Registered().append(window);
}

QList<QWidget*> LoadedSecondaryWindows() {
    QList<QWidget*> loaded;
    for (const QPointer<QWidget>& w : Registered())
        if (w) loaded.append(w.data());
    return loaded;
}

void ActivateNewestWindow() {
    // A zero timeout runs after the closing menu has handed focus back to the main window.
    QTimer::singleShot(0, [] {
        const QList<QWidget*> loaded = LoadedSecondaryWindows();
        // The last registered window is the newest, so the search runs from the end.
        for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
            QWidget* w = *it;
            if (!w->isVisible() || !w->isWindow()) continue;
            // A tooltip or a notice shown without waiting does not take the keyboard.
            if (w->testAttribute(Qt::WA_ShowWithoutActivating) || w->windowType() == Qt::ToolTip) continue;
            w->raise();
            w->activateWindow();
            return;
        }
    });
}

namespace {
const char* const UnloadingProperty = "zelvorinUnloading";
}

void UnloadWindow(QWidget* window) {
    if (!window) return;
    // Set before close so the window's close handling already sees it.
    window->setProperty(UnloadingProperty, true);
    window->close();
}

bool UnloadedByProgram(const QWidget* window) { return window->property(UnloadingProperty).toBool(); }

void UnloadSecondaryWindows() {
    // Closing one window can unload another (a dialog and its list); take a copy first.
    const QList<QPointer<QWidget>> windows = Registered();
    Registered().clear();
    for (const QPointer<QWidget>& w : windows) {
        if (!w) continue;
        UnloadWindow(w);
        // Checked again because closing can already have destroyed the window.
        if (w) w->deleteLater();
    }
}

// The designed size includes the frame: a window of 400 by 300 pixels leaves 394 by 275 inside
// (two 3-pixel borders, plus the 19-pixel caption in height).
QSize ClientSizeForWindowTwips(int widthTwips, int heightTwips) {
    return QSize(Pixels(widthTwips) - 2 * FrameBorderPixels,
                 Pixels(heightTwips) - FrameCaptionPixels - 2 * FrameBorderPixels);
}

void CentreHorizontally(QWidget* window) {
    // Over the main window when it is on the screen, so that a dialog opens where the user is
    // looking; otherwise horizontally on the screen.
    frmMain* main = frmMain::Instance();
    if (main && main != window && main->isVisible() && !main->isMinimized()) {
        const QRect over = main->frameGeometry();
        const QSize size = window->frameGeometry().size();
        const QRect screen = ScreenOf(main);
        const int x = over.x() + (over.width() - size.width()) / 2;
        const int y = over.y() + (over.height() - size.height()) / 2;
        // The window is kept on the main window's screen; std::max keeps the upper bound at least
        // the left or top edge, so a window wider than the screen goes to that edge instead of
        // giving clamp an inverted range.
        window->move(std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())),
                     std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
        return;
    }
    const QRect screen = ScreenOf(window);
    // Only x changes; the window keeps its top.
    window->move(screen.x() + (screen.width() - window->frameGeometry().width()) / 2, window->y());
}

void CentreOnScreen(QWidget* window) {
    const QRect screen = ScreenOf(window);
    window->move(screen.x() + (screen.width() - window->frameGeometry().width()) / 2,
                 screen.y() + (screen.height() - window->frameGeometry().height()) / 2);
}

QFont WindowFont() {
    QFont font("DejaVu Sans");
    // Eight points.
    font.setPointSizeF(8);
    return font;
}

}  // namespace zelvorin
