/*
 * Builds and runs the drive selection dialog. The constructor sizes the list from
 * ComputeSelectListShape, clamps the saved highlighted row, lays out the widgets in twips
 * converted to pixels, and wires the mouse signals of both picture boxes and the scroll bar. Every
 * mouse, key and scroll path ends in DrawSelectList, which repaints the visible rows and moves
 * Indexbox over the highlighted row. Options.SelectIndex is the highlighted row counted from the
 * top of the list, so the drive index is that row plus the scroll value. A file-wide QPointer
 * tracks the open window and becomes null once the window is deleted on close.
 */
#include "shell/frmSelect.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "disk/LogicalDrives.h"
#include "state/MainWindow.h"
#include "shell/QtPictures.h"
#include "shell/QtWindows.h"
#include "state/Settings.h"
#include "state/WindowLayouts.h"
#include "shell/frmToolTip.h"

namespace zelvorin {
namespace {

constexpr int ListLeftTwips = 120;
constexpr int ListTopTwips = 60;
constexpr int ListWidthTwips = 5700;
constexpr int ScrollWidthTwips = 255;
// The total is 6315 twips: the list's left margin, the list, the scroll bar and 240 twips more.
constexpr int WindowWidthTwips = ListLeftTwips + ListWidthTwips + ScrollWidthTwips + 240;

QPointer<frmSelect> current;

}  // namespace

frmSelect::frmSelect(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Select drives");
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    // Without mouse tracking, mouseMoveEvent arrives only while a button is held, so the tooltip
    // would not clear when the pointer crosses the dialog.
    setMouseTracking(true);
    Picture1 = new QtPictureBox(this, Qt::white, Qt::black, true);
    // Indexbox is a child of Picture1, so its own coordinates are offset by its position inside
    // the list.
    Indexbox = new QtPictureBox(Picture1, QColor(0, 0, 128), QColor(255, 255, 0), false);
    Scroll = new QScrollBar(Qt::Vertical, this);
    // The list takes the keyboard: arrows move the highlight, Space selects or deselects.
    Picture1->setFocusPolicy(Qt::StrongFocus);
    Picture1->setAccessibleName("Drives");
    Picture1->installEventFilter(this);
    current = this;
    RegisterSecondaryWindow(this);

    // Load.
    RemoveTooltip();
    // The shape must be known before the row check below, because VisibleRows bounds the saved
    // row. For example, row 7 with four drives becomes 3, and a negative row becomes 0.
    shape_ = ComputeSelectListShape(LogicalDriveCount, Options.LogIndex);
    // A highlighted row saved for a longer list stays on the rows that hold a drive.
    if (Options.SelectIndex < 0 || Options.SelectIndex >= shape_.VisibleRows)
        Options.SelectIndex =
            static_cast<std::int16_t>(std::clamp<int>(Options.SelectIndex, 0, std::max(shape_.VisibleRows - 1, 0)));
    const int listHeight = Pixels(shape_.ListHeightTwips);
    Picture1->setGeometry(Pixels(ListLeftTwips), Pixels(ListTopTwips), Pixels(ListWidthTwips), listHeight);
    // The scroll bar starts one pixel right of the list and matches its top and height.
    Scroll->setGeometry(Picture1->geometry().right() + 1, Pixels(ListTopTwips), Pixels(ScrollWidthTwips), listHeight);
    Scroll->setVisible(shape_.ScrollVisible);
    if (shape_.ScrollVisible) {
        Scroll->setRange(0, shape_.ScrollMax);
        Scroll->setValue(shape_.ScrollValue);
        // One click on an arrow scrolls by exactly one drive row.
        Scroll->setPageStep(1);
    }
    setFixedSize(ClientSizeForWindowTwips(WindowWidthTwips, shape_.WindowHeightTwips));
    CentreHorizontally(this);
    // The bar starts 20 pixels in, which leaves the mark column of Picture1 visible, and spans the
    // rest of the list's content width at one row's height.
    Indexbox->setGeometry(20, 0, Picture1->contentsRect().width() - 20, RowPixels);

    connect(Picture1, &QtPictureBox::MouseMoved, this, &frmSelect::ListMouseMove);
    // A click first records where it landed, because ListClick reads the row from the stored
    // pointer position.
    connect(Picture1, &QtPictureBox::Clicked, this, [this](QPoint p) {
        ListMouseMove(p);
        ListClick();
    });
    connect(Picture1, &QtPictureBox::DoubleClicked, this, [this](QPoint p) {
        ListMouseMove(p);
        ListDoubleClick();
    });
    // The highlight bar is part of the list: its pointer positions are the list's row.
    connect(Indexbox, &QtPictureBox::MouseMoved, this, [this](QPoint p) { ListMouseMove(p + Indexbox->pos()); });
    connect(Indexbox, &QtPictureBox::Clicked, this, [this](QPoint p) {
        ListMouseMove(p + Indexbox->pos());
        ListClick();
    });
    connect(Indexbox, &QtPictureBox::DoubleClicked, this, [this](QPoint p) {
        ListMouseMove(p + Indexbox->pos());
        ListDoubleClick();
    });
    // Scrolling repaints, so the rows show the drives from the new scroll value.
    connect(Scroll, &QScrollBar::valueChanged, this, &frmSelect::DrawSelectList);
}

frmSelect* frmSelect::Open() {
    CloseSecondaryWindows();
    auto* window = new frmSelect();
    // Drawing before show gives the first paint its rows, and focus on the list lets the arrow
    // keys and Space work at once.
    window->DrawSelectList();
    window->show();
    window->Picture1->setFocus();
    return window;
}

frmSelect* frmSelect::Current() { return current.data(); }

void frmSelect::mouseMoveEvent(QMouseEvent* event) {
    // This is reached only over the dialog's own background, outside the list and scroll bar, and
    // it clears any pending or shown tooltip.
    RemoveTooltip();
    QDialog::mouseMoveEvent(event);
}

void frmSelect::DrawSelectList() {
    Picture1->Cls();
    Indexbox->Cls();
    // Rows map to drives by adding the scroll value. Without a scroll bar every drive fits, so the
    // offset is zero.
    const int scroll = shape_.ScrollVisible ? Scroll->value() : 0;
    const QPixmap mark = SelectionMark();
    for (int r = 0; r < shape_.VisibleRows; ++r) {
        const int i = r + scroll;
        if (DriveSelected(i)) Picture1->PaintPicture(mark, 2, RowPixels * r);
        const QString label = QString::fromStdString(DriveLabel(i, true));
        const QString text = QString::fromStdString(DriveRowText(i));
        // The highlighted row is printed into Indexbox at its own top. Its x offsets of 4 and 28,
        // plus the bar's 20-pixel position, match the 24 and 48 used for the other rows.
        if (r == Options.SelectIndex) {
            Indexbox->Print(4, 0, label);
            Indexbox->Print(28, 0, text);
        } else {
            Picture1->Print(24, RowPixels * r, label);
            Picture1->Print(48, RowPixels * r, text);
        }
    }
    // For example, row 3 puts the bar at y 42.
    Indexbox->move(20, RowPixels * Options.SelectIndex);
}

void frmSelect::ListMouseMove(QPoint position) { pointer_ = position; }

bool frmSelect::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Picture1 && event->type() == QEvent::KeyPress) {
        // A handled key is swallowed, so the list widget never also receives it.
        if (ListKey(static_cast<QKeyEvent*>(event)->key())) return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool frmSelect::ListKey(int key) {
    const int scroll = shape_.ScrollVisible ? Scroll->value() : 0;
    // This is at least 1, so with no drives Down cannot move the highlight beyond row 0.
    const int rows = std::max(shape_.VisibleRows, 1);
    switch (key) {
        case Qt::Key_Up:
            // At the top row, Up scrolls instead. setValue also fires valueChanged, which redraws
            // once before the explicit redraw below.
            if (Options.SelectIndex > 0)
                --Options.SelectIndex;
            else if (shape_.ScrollVisible && scroll > 0)
                Scroll->setValue(scroll - 1);
            DrawSelectList();
            return true;
        case Qt::Key_Down:
            if (Options.SelectIndex < rows - 1)
                ++Options.SelectIndex;
            else if (shape_.ScrollVisible && scroll < Scroll->maximum())
                Scroll->setValue(scroll + 1);
            DrawSelectList();
            return true;
        case Qt::Key_Space: {
            // As a double click on the highlighted row.
            const int drive = Options.SelectIndex + scroll;
            // Settings are saved only when the toggle changed something, which happens only for a
            // drive that has a BACKUP drive.
            if (ToggleDriveSelection(drive)) SaveSettings();
            DrawSelectList();
            return true;
        }
        default:
            return false;
    }
}

int frmSelect::RowAtPointer() const {
    // Rows below the last drive (the list's margin) count as the last row.
    const int row = pointer_.y() < 0 ? 0 : pointer_.y() / RowPixels;
    return std::min(row, std::max(shape_.VisibleRows - 1, 0));
}

void frmSelect::ListClick() {
    // A single click only moves the highlight; changing the selection needs a double click or
    // Space.
    Options.SelectIndex = static_cast<std::int16_t>(RowAtPointer());
    DrawSelectList();
}

void frmSelect::ListDoubleClick() {
    Options.SelectIndex = static_cast<std::int16_t>(RowAtPointer());
    // The drive is the clicked row plus the scroll offset; for example, row 2 with scroll 3
    // toggles drive 5.
    const int drive = Options.SelectIndex + (shape_.ScrollVisible ? Scroll->value() : 0);
    if (ToggleDriveSelection(drive)) SaveSettings();
    DrawSelectList();
}

}  // namespace zelvorin
