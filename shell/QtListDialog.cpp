#include "shell/QtListDialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "shell/QtWindows.h"
#include "state/WindowLayouts.h"
#include "shell/frmToolTip.h"

namespace zelvorin {
namespace {

constexpr int MarginTwips = 120;
constexpr int HeadingTopTwips = 60;
constexpr int HeadingHeightTwips = 285;
constexpr int ListTopTwips = HeadingTopTwips + HeadingHeightTwips;
constexpr int RowTwips = 210;
constexpr int ListBorderTwips = 60;
constexpr int DesignedRows = 10;
constexpr int ButtonWidthTwips = 1095;
constexpr int ButtonHeightTwips = 345;
constexpr int ButtonGapTwips = 120;
// The classic frame: caption and the two borders.
constexpr int FrameHeightTwips = 375 + 90;
constexpr int FrameWidthTwips = 90;
// The window manager's icon and title buttons beside a caption, in pixels.
constexpr int TitleChromePixels = 110;
// A heading box's frame and inner margins around its text.
constexpr int HeadingPaddingPixels = 10;

}  // namespace

QtListDialog::QtListDialog(const char* caption, const ListColumns& columns, int listWidthTwips, int shrinkBelowRows,
                           QWidget* parent)
    : QDialog(parent), listWidthTwips_(listWidthTwips), shrinkBelowRows_(shrinkBelowRows) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    List1 = new QtTabbedList(this);
    List1->setObjectName("List1");
    List1->SetTabStops(columns.TabStops);
    List1->setGeometry(Pixels(MarginTwips), Pixels(ListTopTwips), Pixels(listWidthTwips),
                       Pixels(DesignedRows * RowTwips));
    for (std::size_t i = 0; i < columns.Headings.size(); ++i) {
        auto* heading = new QLineEdit(QString::fromStdString(columns.Headings[i]), this);
        heading->setObjectName(QString("Text%1").arg(i + 1));
        heading->setReadOnly(true);
        heading->setFocusPolicy(Qt::NoFocus);
        heading->setFont(List1->font());
        heading->setTextMargins(0, 0, 0, 0);
        Text.push_back(heading);
    }
    RegisterSecondaryWindow(this);
    // Load.
    RemoveTooltip();
}

QPushButton* QtListDialog::AddButton(const char* caption) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString("Command%1").arg(Command.size() + 1));
    button->setAutoDefault(false);
    Command.push_back(button);
    return button;
}

int QtListDialog::ListHeightTwips(int rows) const {
    const int shown = rows < shrinkBelowRows_ ? std::max(rows, 1) : DesignedRows;
    return shown * RowTwips + ListBorderTwips;
}

void QtListDialog::FillList(const std::vector<std::string>& rows, int selected) {
    List1->SetRows(rows);
    if (selected >= 0 && selected < List1->count()) List1->setCurrentRow(selected);
    ApplySize(static_cast<int>(rows.size()));
    PlaceHeadings();
}

void QtListDialog::PlaceHeadings() {
    // Each heading stands over its column, where the rows' fields start (a column behind the last
    // tab stop starts where the list box's default stops put it), and reaches to the next one.
    const std::size_t n = Text.size();
    std::vector<int> columns(n, 0);
    const std::vector<int>& stops = List1->TabStopPixels();
    for (std::size_t k = 1; k < n; ++k) columns[k] = k - 1 < stops.size() ? stops[k - 1] : columns[k - 1] + 1;
    for (const QString& row : List1->Rows()) {
        const std::vector<int> starts = List1->FieldStarts(row);
        for (std::size_t k = stops.size() + 1; k < n && k < starts.size(); ++k)
            columns[k] = std::max(columns[k], starts[k]);
    }
    const int textLeft = List1->x() + List1->frameWidth() + QtTabbedList::TextLeft;
    // Where each heading would start over its column, and how wide its whole text is. A heading
    // wider than its column moves left over the one before it where that one leaves room, or
    // pushes the next one right: every heading shows its whole text (a narrow window would
    // otherwise cut "Backup serial number" short). The list's right edge bounds the last one.
    const int listLeft = List1->x();
    const int listRight = List1->geometry().right() + 1;
    std::vector<int> starts(n + 1, 0);
    std::vector<int> widths(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        starts[k] = (k == 0 ? listLeft : textLeft + columns[k] - 3) - listLeft;
        widths[k] = Text[k]->fontMetrics().horizontalAdvance(Text[k]->text()) + HeadingPaddingPixels;
    }
    starts[n] = listRight - listLeft;
    const std::vector<int> placed = HeaderPositions(starts, widths, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const int left = listLeft + placed[k];
        const int right = k + 1 < n ? listLeft + placed[k + 1] : std::max(listRight, left + widths[k]);
        Text[k]->setGeometry(left, Pixels(HeadingTopTwips), std::max(right - left, 8), Pixels(HeadingHeightTwips));
        Text[k]->setCursorPosition(0);
    }
}

int QtListDialog::TitleWidthPixels() const {
    // The window manager draws the caption in a bold face of its own, between the window's icon
    // and its title buttons: a generous measure of both, so that no caption is cut short.
    QFont caption("DejaVu Sans");
    caption.setPointSizeF(10);
    caption.setBold(true);
    return QFontMetrics(caption).horizontalAdvance(windowTitle()) + TitleChromePixels;
}

void QtListDialog::ApplySize(int rows) {
    // The designed width, or more for a caption that would not fit; the contents stay centred.
    const QSize designed = ClientSizeForWindowTwips(listWidthTwips_ + 2 * MarginTwips + FrameWidthTwips, 0);
    const int width = std::max(designed.width(), TitleWidthPixels());
    List1->move(Pixels(MarginTwips) + (width - designed.width()) / 2, List1->y());
    const int listHeight = Pixels(ListHeightTwips(rows));
    List1->resize(List1->width(), listHeight);
    const int buttonTop = List1->geometry().bottom() + 1 + Pixels(ButtonGapTwips);
    const int listWidth = Pixels(listWidthTwips_);
    // The visible buttons side by side, centred under the list.
    std::vector<QPushButton*> shown;
    for (QPushButton* b : Command)
        if (!b->isHidden()) shown.push_back(b);
    const int count = static_cast<int>(shown.size());
    const int gap = Pixels(ButtonGapTwips);
    const int total = count * Pixels(ButtonWidthTwips) + std::max(count - 1, 0) * gap;
    int left = List1->x() + (listWidth - total) / 2;
    for (QPushButton* b : shown) {
        b->setGeometry(left, buttonTop, Pixels(ButtonWidthTwips), Pixels(ButtonHeightTwips));
        left += Pixels(ButtonWidthTwips) + gap;
    }
    const int heightTwips = ListTopTwips + ListHeightTwips(rows) + ButtonGapTwips +
                            (count ? ButtonHeightTwips + MarginTwips : 0) + FrameHeightTwips;
    setFixedSize(width, ClientSizeForWindowTwips(0, heightTwips).height());
}

void QtListDialog::PlaceBeside(QWidget* other) {
    if (!other) return;
    QPoint at(other->frameGeometry().right() + 8, other->frameGeometry().top());
    if (const QScreen* screen = other->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::min(at.x(), area.right() - frameGeometry().width()));
        at.setX(std::max(at.x(), area.left()));
    }
    move(at);
}

void QtListDialog::closeEvent(QCloseEvent* event) {
    RemoveTooltip();
    QDialog::closeEvent(event);
    if (event->isAccepted() && companion_) companion_->close();
}

}  // namespace zelvorin
