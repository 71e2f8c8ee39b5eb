#include "shell/QtOperationGate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include "state/ProgramState.h"
#include "shell/QtWindows.h"
#include "shell/frmMain.h"

namespace zelvorin {
namespace {

int openScopes = 0;
const char* const InputWhileBusyProperty = "zelvorinInputWhileBusy";
const char* const OwnKeysProperty = "zelvorinOwnKeys";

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

// A press of a button or key, as opposed to the moves and releases that go with it: the presses
// are what the user meant, and what the status line answers.
bool IsPress(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::KeyPress ||
           type == QEvent::Wheel;
}

// The caption of the secondary window that holds the main window back while no operation runs.
QString HoldingWindowCaption() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal->windowTitle();
    for (QWidget* w : LoadedSecondaryWindows())
        if (w->isVisible()) return w->windowTitle();
    return {};
}

// Tells on the main window's status line why a press on it did nothing.
void TellInputRefused() {
    frmMain* main = frmMain::Instance();
    if (!main) return;
    const QString caption = OperationRunning() ? QString() : HoldingWindowCaption();
    main->ShowInputRefused(caption);
}

}  // namespace

bool InputBlocked() { return Busy != 0 || openScopes > 0; }

bool ScheduleHeldBack() { return InputBlocked() || QApplication::activeModalWidget() != nullptr; }

void HandleKeysItself(QWidget* window) {
    if (window) window->setProperty(OwnKeysProperty, true);
}

namespace {

// The busy pointer over the main window while an operation runs; the windows the operation
// waits on keep their own pointer.
void ShowBusyPointer(bool busy) {
    frmMain* main = frmMain::Instance();
    if (!main) return;
    if (busy)
        main->setCursor(Qt::WaitCursor);
    else
        main->unsetCursor();
}

}  // namespace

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

OperationScope::OperationScope() {
    if (openScopes++ == 0) ShowBusyPointer(true);
}

OperationScope::~OperationScope() {
    DrainInput();
    if (--openScopes == 0) {
        ShowBusyPointer(false);
        if (frmMain* main = frmMain::Instance()) main->EndInputRefused();
    }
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
    // A press on the main window is answered on its status line; its moves and releases are not.
    if (IsPress(event->type()) && TargetWindow(watched) == frmMain::Instance()) TellInputRefused();
    return true;
}

bool QtWindowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window()->property(OwnKeysProperty).toBool()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) return false;
    if (key->key() == Qt::Key_Escape) {
        // A dialog's own Escape only hides it: its Close clean-up (the schedule let go, the
        // companion list closed, the window unloaded) would not run. Escape reaches the window
        // when none of its controls used it, and closes it as its Close item does; a window whose
        // Close is greyed refuses as it refuses that item.
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || !dialog->isWindow()) return false;
        dialog->close();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter presses the button that has the focus, as Space does.
        auto* button = qobject_cast<QPushButton*>(widget);
        if (!button || !button->isEnabled() || !button->isVisible()) return false;
        button->click();
        return true;
    }
    return false;
}

void InstallOperationGate() {
    static QPointer<QtOperationGate> gate;
    static QPointer<QtWindowKeys> keys;
    if (gate || !QCoreApplication::instance()) return;
    // The filter installed last runs first: input that the gate drops never reaches the keys.
    keys = new QtWindowKeys(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(keys);
    gate = new QtOperationGate(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gate);
}

}  // namespace zelvorin
