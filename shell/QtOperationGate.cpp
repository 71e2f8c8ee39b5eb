#include "shell/QtOperationGate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include "shell/ProgramState.h"
#include "shell/QtWindows.h"
#include "shell/frmMain.h"

namespace zelvorin {
namespace {

int openScopes = 0;
const char* const InputWhileBusyProperty = "zelvorinInputWhileBusy";

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

// The window an input event is for, when it is a widget's.
QWidget* TargetWindow(QObject* watched) {
    if (auto* w = qobject_cast<QWidget*>(watched)) return w->window();
    return nullptr;
}

// An operation runs (an operation scope is open, or a scheduled run has set Busy to 2 or 3), as
// opposed to Busy 1 alone, which a window that must not be disturbed (the schedule's windows)
// also sets while it is open.
bool OperationRunning() { return openScopes > 0 || Busy >= 2; }

bool TakesInputWhileBusy(QWidget* window) {
    if (!window) return false;
    if (window->property(InputWhileBusyProperty).toBool()) return true;
    // The window the operation waits on: a modal question, or a list shown at its end.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && window == modal) return true;
    // With Busy 1 and no operation running, the secondary window that set it keeps working;
    // the main window takes nothing, so no operation starts beside it.
    return !OperationRunning() && window != frmMain::Instance() && LoadedSecondaryWindows().contains(window);
}

}  // namespace

bool InputBlocked() { return Busy != 0 || openScopes > 0; }

void AcceptInputWhileBusy(QWidget* window) {
    if (window) window->setProperty(InputWhileBusyProperty, true);
}

void DrainInput() {
    if (!QCoreApplication::instance()) return;
    // Twice: events delivered by the first pass (posted clicks, window-system events read from
    // the display connection) may post more.
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

OperationScope::OperationScope() { ++openScopes; }

OperationScope::~OperationScope() {
    DrainInput();
    --openScopes;
}

bool WaitUntilExposed(QWidget* window, int timeoutMs) {
    if (!window) return false;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QWindow* handle = window->windowHandle();
        if (handle && handle->isExposed()) return true;
        if (timer.elapsed() >= timeoutMs || !window->isVisible()) return false;
        QThread::msleep(2);
    }
}

bool QtOperationGate::eventFilter(QObject* watched, QEvent* event) {
    if (!IsUserInput(event->type()) || !InputBlocked()) return false;
    // Events for the window system's own windows are passed on to the widgets inside them,
    // where they are judged.
    if (qobject_cast<QWindow*>(watched)) return false;
    if (TakesInputWhileBusy(TargetWindow(watched))) return false;
    // A shortcut sent to a window's button (a mnemonic) counts for that window; one sent to an
    // action (a menu item) is dropped.
    event->accept();
    return true;
}

void InstallOperationGate() {
    static QPointer<QtOperationGate> gate;
    if (gate || !QCoreApplication::instance()) return;
    gate = new QtOperationGate(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gate);
}

}  // namespace zelvorin
