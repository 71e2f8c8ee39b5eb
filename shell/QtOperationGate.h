// What the windows do while an operation runs. Operations stay on the one user-interface
// thread; between their steps the view lets window events through, so the windows repaint when
// uncovered and answer the window manager. User input (clicks, keys, wheel, shortcuts, menus)
// that arrives meanwhile is dropped, never kept for later: only the window the operation waits
// on (a modal question or list) and the take-control notice take input. Closing the main window
// is refused for the same time. With `Busy` 1 and no operation running (a schedule window that
// must not be disturbed is open), only the main window's input is dropped.
#pragma once
#include <QObject>

class QWidget;

namespace zelvorin {

// True while user input is dropped: an operation is running (`Busy` set, or an operation scope
// is open).
bool InputBlocked();

// A window that keeps taking input while an operation runs (the take-control notice, or a
// window of another subsystem that an operation leaves open for the user).
void AcceptInputWhileBusy(QWidget* window);

// Lets pending window events through with user input dropped: paints, exposes, the window
// manager's requests. Input that reached the program meanwhile is discarded.
void DrainInput();

// Opened around an operation started from a window (button, menu, timer): input stays blocked
// until the operation has returned and every input event that arrived during it has been
// drained and dropped, so no click made during the operation runs after it.
class OperationScope {
public:
    OperationScope();
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;
};

// Shows nothing by itself: waits (letting window events through, input dropped) until the window
// system has put `window` on the screen and it can be painted, at most `timeoutMs` real
// milliseconds. Answers whether it became exposed.
bool WaitUntilExposed(QWidget* window, int timeoutMs = 1000);

// True while the schedule's tick must not start anything: an operation or a listing runs, a
// window holds the schedule back (Busy), or a modal window waits for its answer.
bool ScheduleHeldBack();

// A window whose own key handler answers Escape and Enter (the message window: Escape gives a
// question's safe answer) instead of the program-wide rule below.
void HandleKeysItself(QWidget* window);

// Installs the application-wide filters: the keys every window shares (Escape does what the
// window's Close does, with the same clean-up; Enter presses the button that has the focus), and
// the gate that drops input while InputBlocked(). Done once by InstallQtView.
void InstallOperationGate();

// The shared keys (exposed for the window tests).
class QtWindowKeys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The filter itself (exposed for the window tests).
class QtOperationGate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace zelvorin
