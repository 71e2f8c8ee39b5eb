/*
 * Runs one tooltip at a time through shared state. A request creates a hidden borderless window,
 * places it beside the control and starts its 100 ms timer. Each tick advances TooltipTicks; the
 * window appears at tick 10 and closes itself at tick 120. TooltipShown stays true even after that
 * self-close, so further requests are ignored until RemoveTooltip clears it.
 */
#include "shell/frmToolTip.h"

#include <QApplication>
#include <QPointer>

#include "state/Settings.h"
#include "shell/QtWindows.h"

namespace zelvorin {

bool TooltipShown = false;
std::uint16_t TooltipTicks = 0;

namespace {

QPointer<frmToolTip> tooltip;

constexpr std::uint16_t ShowTick = 10;     // about one second after the request
constexpr std::uint16_t UnloadTick = 120;  // about twelve seconds after it

}  // namespace

frmToolTip::frmToolTip(QWidget* parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The dark window background shows as a one-pixel frame around the label placed at (1, 1).
    setAutoFillBackground(true);
    QPalette frame = palette();
    frame.setColor(QPalette::Window, QColor(64, 64, 64));
    setPalette(frame);
    Label1 = new QLabel(this);
    Label1->setAutoFillBackground(true);
    QPalette label = Label1->palette();
    label.setColor(QPalette::Window, QColor(255, 255, 225));
    label.setColor(QPalette::WindowText, QColor(0, 0, 0));
    Label1->setPalette(label);
    QFont font("Arial");
    font.setPointSizeF(8.25);
    Label1->setFont(font);
    Label1->move(1, 1);
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &frmToolTip::Timer1Timer);
    RegisterSecondaryWindow(this);
}

frmToolTip::~frmToolTip() = default;

void frmToolTip::Timer1Timer() {
    // With tooltips switched off the count stops, so the window never shows and waits hidden for
    // RemoveTooltip.
    if (Options.Flags & NoTooltips) return;
    ++TooltipTicks;
    // Testing for equality shows the window exactly once.
    if (TooltipTicks == ShowTick) {
        show();
        raise();
    }
    if (TooltipTicks >= UnloadTick) {
        Timer1->stop();
        close();
    }
}

frmToolTip* CurrentTooltip() { return tooltip.data(); }

void RequestTooltip(QWidget* control, const QString& text, bool foregroundTest) {
    // Just below and to the right of the control, wherever its window stands.
    if (control) RequestTooltipAt(control, QPoint(control->width() - 4, control->height() + 2), text, foregroundTest);
}

void RequestTooltipAt(QWidget* control, QPoint place, const QString& text, bool foregroundTest) {
    if (!control) return;
    if (foregroundTest && QApplication::activeWindow() != control->window()) return;
    if (TooltipShown) return;
    TooltipTicks = 0;
    TooltipShown = true;
    // A leftover window is closed before the pointer is replaced. Because it is deleted on close,
    // the QPointer clears.
    if (tooltip) tooltip->close();
    tooltip = new frmToolTip();
    tooltip->move(control->mapToGlobal(place));
    tooltip->Timer1->start();
    tooltip->Label1->setText(text);
    tooltip->Label1->adjustSize();
    // The two extra pixels in each direction leave the frame visible on all sides.
    tooltip->resize(tooltip->Label1->width() + 2, tooltip->Label1->height() + 2);
}

void RemoveTooltip() {
    if (!TooltipShown) return;
    TooltipShown = false;
    if (tooltip) {
        tooltip->Timer1->stop();
        tooltip->close();
    }
}

}  // namespace zelvorin
