// The program's own tooltips: a small borderless window with one label, black on light yellow,
// that comes up about a second after the pointer rests on a control of the main window and goes
// away after about twelve seconds or when the pointer crosses a window background.
#pragma once
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdint>

namespace zelvorin {

// A tooltip is pending or shown; no new tooltip comes up until a background clears it.
extern bool TooltipShown;
// Ticks of the tooltip timer since the tooltip was requested.
extern std::uint16_t TooltipTicks;

class frmToolTip : public QWidget {
    Q_OBJECT
public:
    explicit frmToolTip(QWidget* parent = nullptr);
    ~frmToolTip() override;
    QLabel* Label1;
    QTimer* Timer1;  // 100 ms
    // One tick of Timer1.
    void Timer1Timer();
};

// The loaded tooltip window, if any.
frmToolTip* CurrentTooltip();
// Runs the request of a control's mouse-move handler. With `foregroundTest` the request is
// ignored while the control's window is not the foreground window.
void RequestTooltip(QWidget* control, const QString& text, bool foregroundTest = true);
// The same with the tooltip's top-left corner at `place` in the control's coordinates.
void RequestTooltipAt(QWidget* control, QPoint place, const QString& text, bool foregroundTest = true);
// If a tooltip is pending or shown: clears TooltipShown, stops the timer, unloads the window.
void RemoveTooltip();

}  // namespace zelvorin
