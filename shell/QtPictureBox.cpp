#include "shell/QtPictureBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace zelvorin {

QtPictureBox::QtPictureBox(QWidget* parent, const QColor& back, const QColor& fore, bool border)
    : QFrame(parent), back_(back), fore_(fore) {
    if (border) setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(border ? 2 : 0);
    setMouseTracking(true);
    setAutoFillBackground(false);
    canvas_ = QPixmap(1, 1);
    canvas_.fill(back_);
    // The drawn lists use the narrower cut of the window font, so that a drive's longest state
    // text fits the partition bar of the compact window.
    QFont list("DejaVu Sans Condensed");
    list.setPointSizeF(8);
    setFont(list);
}

void QtPictureBox::EnsureCanvas() {
    // The box may be drawn on before it is shown, when its resize events are still pending:
    // the surface follows the geometry at once.
    const QSize size = contentsRect().size().expandedTo(QSize(1, 1));
    if (size == canvas_.size()) return;
    QPixmap grown(size);
    grown.fill(back_);
    QPainter g(&grown);
    g.drawPixmap(0, 0, canvas_);
    g.end();
    canvas_ = grown;
}

void QtPictureBox::Cls() {
    EnsureCanvas();
    canvas_.fill(back_);
    printed_.clear();
    update();
}

void QtPictureBox::SetBackColor(const QColor& back) { back_ = back; }

void QtPictureBox::Print(int x, int y, const QString& text) {
    printed_.append(text);
    // Between BeginPainting and EndPainting the text joins the batch.
    if (painter_) {
        painter_->setPen(fore_);
        painter_->drawText(x, y + painter_->fontMetrics().ascent(), text);
        return;
    }
    EnsureCanvas();
    QPainter g(&canvas_);
    g.setFont(font());
    g.setPen(fore_);
    g.drawText(x, y + g.fontMetrics().ascent(), text);
    update();
}

void QtPictureBox::PaintPicture(const QPixmap& picture, int x, int y) {
    if (painter_) {
        painter_->drawPixmap(x, y, picture);
        return;
    }
    EnsureCanvas();
    QPainter g(&canvas_);
    g.drawPixmap(x, y, picture);
    update(QRect(QPoint(x, y), picture.size()).translated(contentsRect().topLeft()));
}

QPainter* QtPictureBox::BeginPainting() {
    EnsureCanvas();
    painter_ = std::make_unique<QPainter>(&canvas_);
    painter_->setFont(font());
    return painter_.get();
}

void QtPictureBox::EndPainting(const QRect& changed) {
    painter_.reset();
    if (changed.isValid())
        update(changed.translated(contentsRect().topLeft()));
    else
        update();
}

void QtPictureBox::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    update();
}

void QtPictureBox::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    update();
}

void QtPictureBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter g(this);
    g.drawPixmap(contentsRect().topLeft(), canvas_);
    if (hasFocus()) {
        // A box that takes the keyboard shows that it has it.
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = contentsRect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &g, this);
    }
}

void QtPictureBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    EnsureCanvas();
}

QPoint QtPictureBox::Inside(const QPointF& widgetPosition) const {
    return widgetPosition.toPoint() - contentsRect().topLeft();
}

void QtPictureBox::mouseMoveEvent(QMouseEvent* event) {
    emit MouseMoved(Inside(event->position()));
    event->accept();
}

void QtPictureBox::mousePressEvent(QMouseEvent* event) { event->accept(); }

void QtPictureBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked(Inside(event->position()));
    event->accept();
}

void QtPictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit DoubleClicked(Inside(event->position()));
    event->accept();
}

}  // namespace zelvorin
