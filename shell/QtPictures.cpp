/*
 * Draws the program's pictures in code, each function painting a fresh pixmap and returning it,
 * with no state shared between calls. Blank gives a transparent base so pictures that don't cover
 * their whole area keep see-through corners. ProductPicture builds on DrawDisk and is drawn at
 * three sizes by ProductIcon, and UpFolderIcon paints over a FolderIcon. CellPixmap and
 * ProgressSlice fill their whole pixmap, so they need no transparent base.
 */
#include "shell/QtPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zelvorin {
namespace {

// The fill is needed because a newly made QPixmap has undefined contents.
QPixmap Blank(int w, int h) {
    QPixmap p(w, h);
    p.fill(Qt::transparent);
    return p;
}

// A hard disk seen from the front: a flat box with a light and a slot.
void DrawDisk(QPainter& g, const QRectF& r, const QColor& body) {
    // Every size here is a fraction of the box height, so the disk scales with the picture: for a
    // 48-pixel product picture the box is 11.52 high and the outline about 0.82 pixels wide. The
    // gradient runs from a lighter shade at the top to a darker one at the bottom.
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, body.lighter(135));
    shade.setColorAt(1, body.darker(125));
    g.setPen(QPen(QColor(30, 30, 40), r.height() / 14.0));
    g.setBrush(shade);
    g.drawRoundedRect(r, r.height() / 6.0, r.height() / 6.0);
    const double h = r.height();
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(40, 40, 50));
    // The slot starts 0.35 heights in from the left, is centred vertically, 0.12 heights tall and
    // half the box width long.
    g.drawRect(QRectF(r.left() + h * 0.35, r.center().y() - h * 0.06, r.width() * 0.5, h * 0.12));
    g.setBrush(QColor(90, 230, 90));
    // The light is centred 0.4 heights in from the right edge, with a radius of 0.11 heights.
    g.drawEllipse(QPointF(r.right() - h * 0.4, r.center().y()), h * 0.11, h * 0.11);
}

}  // namespace

// All coordinates are fractions of `size`. At size 32 the upper disk spans y 3.84 to 11.52, the
// lower one 20.48 to 28.16, and the arrow fills the gap between them, from 12.16 to 19.84.
QPixmap ProductPicture(int size) {
    QPixmap p = Blank(size, size);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QLinearGradient tile(0, 0, 0, s);
    tile.setColorAt(0, QColor(40, 80, 170));
    tile.setColorAt(1, QColor(10, 30, 100));
    g.setPen(Qt::NoPen);
    g.setBrush(tile);
    g.drawRoundedRect(QRectF(0, 0, s, s), s * 0.12, s * 0.12);
    DrawDisk(g, QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.24), QColor(190, 190, 200));
    DrawDisk(g, QRectF(s * 0.12, s * 0.64, s * 0.76, s * 0.24), QColor(230, 200, 80));
    // The copy: a bold arrow from the upper disk down to the lower one.
    QPainterPath arrow;
    // Shaft from x 0.42 to 0.58 of the size, head from 0.32 to 0.68 with its tip at y 0.62;
    // closeSubpath joins the last point back to the first.
    arrow.moveTo(s * 0.42, s * 0.38);
    arrow.lineTo(s * 0.58, s * 0.38);
    arrow.lineTo(s * 0.58, s * 0.48);
    arrow.lineTo(s * 0.68, s * 0.48);
    arrow.lineTo(s * 0.50, s * 0.62);
    arrow.lineTo(s * 0.32, s * 0.48);
    arrow.lineTo(s * 0.42, s * 0.48);
    arrow.closeSubpath();
    g.setBrush(QColor(255, 255, 255));
    // The outline is s/64 wide: half a pixel at size 32.
    g.setPen(QPen(QColor(10, 30, 100), s / 64.0));
    g.drawPath(arrow);
    return p;
}

QIcon ProductIcon() {
    QIcon icon;
    // QIcon picks the closest of the three sizes when a size is asked of it.
    for (int size : {16, 32, 48}) icon.addPixmap(ProductPicture(size));
    return icon;
}

QPixmap SelectionMark() {
    QPixmap p = Blank(14, 12);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(200, 0, 0), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A tick, drawn with round caps and joins so its ends stay smooth at this small size.
    g.drawPolyline(QPolygonF({QPointF(2, 6.5), QPointF(5.5, 10), QPointF(12, 2)}));
    return p;
}

QPixmap CellPixmap(platform::CellPicture picture) {
    QPixmap p(7, 7);
    QColor fill;
    switch (picture) {
        case platform::CellPicture::Blank:
            fill = QColor(255, 255, 255);
            break;
        case platform::CellPicture::Backup:
            fill = QColor(0, 0, 200);
            break;
        case platform::CellPicture::Restore:
            fill = QColor(0, 150, 0);
            break;
        case platform::CellPicture::Verify:
            fill = QColor(230, 200, 0);
            break;
        case platform::CellPicture::Error:
            fill = QColor(220, 0, 0);
            break;
    }
    // The grey rectangle below is drawn with a one-pixel pen, so (0,0,6,6) covers the outermost
    // pixels of the 7 x 7 square and only the inner 5 x 5 keeps this fill.
    p.fill(fill);
    QPainter g(&p);
    g.setPen(QColor(128, 128, 128));
    g.drawRect(0, 0, 6, 6);
    return p;
}

QPixmap ProgressSlice(int height) {
    // The max keeps a height of zero or less from giving a null pixmap: a height of 0 gives a 1 x
    // 1 slice.
    QPixmap p(1, std::max(height, 1));
    p.fill(QColor(0, 0, 160));
    return p;
}

QPixmap FolderIcon() {
    QPixmap p = Blank(16, 12);
    QPainter g(&p);
    g.setPen(QColor(120, 100, 0));
    g.setBrush(QColor(250, 220, 90));
    // With the pen, the body covers x 0 to 15 and y 2 to 11, which is the whole width and the
    // lower ten rows of the 16 x 12 pixmap; the tab sits on top of it.
    g.drawRect(0, 2, 15, 9);
    g.drawRect(0, 0, 6, 2);
    return p;
}

QPixmap NotEqualIcon() {
    QPixmap p = Blank(12, 12);
    QPainter g(&p);
    g.setPen(QPen(QColor(200, 0, 0), 2));
    g.drawLine(2, 4, 10, 4);
    g.drawLine(2, 8, 10, 8);
    // The slash runs from the top right to the bottom left, across both bars.
    g.drawLine(8, 1, 4, 11);
    return p;
}

QPixmap UpFolderIcon() {
    QPixmap p = FolderIcon();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0, 0, 0), 1.5));
    // An upward arrow at x = 8: the shaft runs from y 10 to 4, and the two strokes that follow
    // make its head.
    g.drawLine(QPointF(8, 10), QPointF(8, 4));
    g.drawLine(QPointF(8, 4), QPointF(5.5, 6.5));
    g.drawLine(QPointF(8, 4), QPointF(10.5, 6.5));
    return p;
}

}  // namespace zelvorin
