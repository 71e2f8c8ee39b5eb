// A picture box: a surface that keeps what was printed and painted on it until it is cleared,
// as the drawn lists, the image grid and the progress bar need. Coordinates are pixels of its
// inside; text is written with its top-left corner at the given point.
#pragma once
#include <QFrame>
#include <QPainter>
#include <QPixmap>
#include <memory>

namespace zelvorin {

class QtPictureBox : public QFrame {
    Q_OBJECT
public:
    QtPictureBox(QWidget* parent, const QColor& back, const QColor& fore, bool border);

    // The colour the next Cls fills the surface with.
    void SetBackColor(const QColor& back);
    void Cls();
    void Print(int x, int y, const QString& text);
    void PaintPicture(const QPixmap& picture, int x, int y);
    // A painter on the surface for drawing many pictures at once; EndPainting shows them. In
    // between, Print and PaintPicture draw with it too and the box is repainted once.
    QPainter* BeginPainting();
    // Only `changed` (surface coordinates) is shown again when it is given: a few grid cells
    // then cost a few cells of painting, not the whole box.
    void EndPainting(const QRect& changed = QRect());
    // The inside as it is drawn (what the user sees, without the border).
    QImage Surface() const { return canvas_.toImage(); }
    QColor BackColor() const { return back_; }
    // The texts printed since the last Cls, in order (for the window's own checks and tests).
    const QStringList& PrintedTexts() const { return printed_; }

signals:
    void MouseMoved(QPoint position);
    void Clicked(QPoint position);
    void DoubleClicked(QPoint position);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPoint Inside(const QPointF& widgetPosition) const;
    void EnsureCanvas();
    QPixmap canvas_;
    QColor back_;
    QColor fore_;
    QStringList printed_;
    std::unique_ptr<QPainter> painter_;
};

}  // namespace zelvorin
