/*
 * Shows rows of tab-separated fields in a dialog, with header labels standing over the columns.
 * QtTabbedList converts tab stops from dialog units to pixels using the base unit of its own font,
 * and its delegate draws each field at the start computed by TabFieldStarts. QtTableWindow sizes
 * the window and list from twips, then PlaceHeaders puts the labels over the stops, with
 * HeaderPositions pushing apart labels that would overlap. ShowTable sets the stops before the
 * rows and the size before the headers, because PlaceHeaders reads both the list's position and
 * its stops.
 */
#include "shell/QtTableWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "shell/QtWindows.h"
#include "state/WindowLayouts.h"
#include "shell/frmToolTip.h"

namespace zelvorin {

int DialogBaseUnitX(const QFont& font) {
    const int extent = QFontMetrics(font).horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Averages the width of the 52 letters, rounding half up: an extent of 312 gives 312 / 26 =
    // 12, then (12 + 1) / 2 = 6.
    return (extent / 26 + 1) / 2;
}

// Four dialog units make one base unit, rounded to the nearest pixel: 32 units at base 6 give (192
// + 2) / 4 = 48.
int DialogUnitsToPixels(int dialogUnits, int baseUnitX) { return (dialogUnits * baseUnitX + 2) / 4; }

// Returns one start per field, the first at 0. Each following field starts at the first stop
// strictly beyond the end of the previous field, so a field that ends exactly on a stop moves to
// the next one. Past the last stop, it starts at the next multiple of defaultStep after that stop.
// Example with stops {20, 40} and step 48: widths {30, 50, 10} end at 30, giving 40; then at 90,
// giving 40 + (50 / 48 + 1) * 48 = 136. `stops` must be sorted ascending.
std::vector<int> TabFieldStarts(const std::vector<int>& fieldWidths, const std::vector<int>& stops, int defaultStep) {
    std::vector<int> starts;
    if (fieldWidths.empty()) return starts;
    starts.push_back(0);
    // The clamp keeps a step of zero from dividing by zero below.
    defaultStep = std::max(defaultStep, 1);
    for (std::size_t k = 1; k < fieldWidths.size(); ++k) {
        const int end = starts.back() + fieldWidths[k - 1];
        const auto stop = std::upper_bound(stops.begin(), stops.end(), end);
        if (stop != stops.end()) {
            starts.push_back(*stop);
        } else {
            const int last = stops.empty() ? 0 : stops.back();
            starts.push_back(last + ((end - last) / defaultStep + 1) * defaultStep);
        }
    }
    return starts;
}

// Two passes: headers first move left to make room, then move right so none overlaps the one
// before. With columns {0, 40}, widths {50, 30} and gap 4, the first header goes to -14, is pulled
// back to 0, and the second moves to 0 + 50 + 4 = 54.
std::vector<int> HeaderPositions(const std::vector<int>& columns, const std::vector<int>& widths, int gap) {
    const std::size_t n = std::min(columns.size(), widths.size());
    std::vector<int> x(columns.begin(), columns.begin() + n);
    // From the right: a header that would run into the next one moves left.
    for (std::size_t k = n; k-- > 1;) x[k - 1] = std::min(x[k - 1], x[k] - gap - widths[k - 1]);
    // From the left: no header moves onto the one before it, nor left of the first column.
    if (n > 0) x[0] = std::max(x[0], columns[0]);
    for (std::size_t k = 1; k < n; ++k) x[k] = std::max(x[k], x[k - 1] + widths[k - 1] + gap);
    return x;
}

namespace {

// The list font: the narrow cut of the window font, in which a digit is as wide as two blanks,
// as the information tables' number placement expects.
QFont ListFont() {
    QFont font("DejaVu Sans Condensed");
    font.setPointSizeF(8);
    return font;
}

// Paints one row: the whole row in the selection colours when selected, each field at its tab
// stop.
class TabbedRowDelegate : public QStyledItemDelegate {
public:
    // Parented to the list, so it is deleted together with it.
    explicit TabbedRowDelegate(QtTabbedList* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), QtTabbedList::RowHeight);
    }

    // The fields and their starts come from the same tab split, so their indices line up.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = list_->palette();
        if (selected) painter->fillRect(option.rect, palette.color(QPalette::Active, QPalette::Highlight));
        painter->setPen(palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text));
        // This is the same font FieldStarts measures with, so the computed starts match the drawn
        // text.
        painter->setFont(list_->font());
        const QString row = index.data().toString();
        const QStringList fields = row.split('\t');
        const std::vector<int> starts = list_->FieldStarts(row);
        for (int k = 0; k < fields.size(); ++k) {
            const QRect cell(option.rect.left() + QtTabbedList::TextLeft + starts[k], option.rect.top(),
                             option.rect.width(), option.rect.height());
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fields[k]);
        }
    }

private:
    QtTabbedList* list_;
};

constexpr int ListLeftMinimumPixels = 4;
constexpr int HeaderTopPixels = 4;
constexpr int ListTopTwips = 300;
constexpr int HeaderGapPixels = 4;

}  // namespace

QtTabbedList::QtTabbedList(QWidget* parent) : QListWidget(parent) {
    setFont(ListFont());
    // Taken after setFont, so the stops are converted with the list font and not the window font.
    baseUnitX_ = DialogBaseUnitX(font());
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new TabbedRowDelegate(this));
    // The classic list colours, the same whether or not the list has the focus.
    QPalette p = palette();
    // Both colour groups are set because the delegate always reads the Active group, and the list
    // must look the same when it loses the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, Qt::white);
        p.setColor(group, QPalette::Text, Qt::black);
        p.setColor(group, QPalette::Highlight, QColor(0, 0, 128));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    setPalette(p);
}

void QtTabbedList::SetTabStops(const std::vector<int>& dialogUnits) {
    stopUnits_ = dialogUnits;
    stopPixels_.clear();
    for (int units : dialogUnits) stopPixels_.push_back(DialogUnitsToPixels(units, baseUnitX_));
    // Kept sorted, because TabFieldStarts searches the stops with upper_bound and PlaceHeaders
    // pairs header i with the i-th smallest stop.
    std::sort(stopPixels_.begin(), stopPixels_.end());
    viewport()->update();
}

std::vector<int> QtTabbedList::FieldStarts(const QString& row) const {
    const QFontMetrics metrics(font());
    std::vector<int> widths;
    for (const QString& field : row.split('\t')) widths.push_back(metrics.horizontalAdvance(field));
    // Without stops of their own, tabs stand every 32 dialog units, as in a plain list box.
    return TabFieldStarts(widths, stopPixels_, DialogUnitsToPixels(32, baseUnitX_));
}

void QtTabbedList::SetRows(const std::vector<std::string>& rows) {
    clear();
    for (const std::string& row : rows) addItem(QString::fromStdString(row));
    // An empty list has no current row. Otherwise the first row starts selected.
    if (count() > 0) setCurrentRow(0);
}

QStringList QtTabbedList::Rows() const {
    QStringList rows;
    for (int i = 0; i < count(); ++i) rows << item(i)->text();
    return rows;
}

QtTableWindow::QtTableWindow(int headerCount, QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    setMouseTracking(true);
    List1 = new QtTabbedList(this);
    for (int i = 0; i < headerCount; ++i) {
        auto* label = new QLabel(this);
        // The labels use the list font, so their widths match the columns they stand over.
        label->setFont(List1->font());
        Label.push_back(label);
    }
    RegisterSecondaryWindow(this);
    // Load.
    RemoveTooltip();
}

void QtTableWindow::SetHeaders(const std::vector<std::string>& headers) {
    for (std::size_t i = 0; i < headers.size() && i < Label.size(); ++i) {
        // An empty header leaves its label's text as it was, and headers beyond the number of
        // labels are ignored.
        if (headers[i].empty()) continue;
        Label[i]->setText(QString::fromStdString(headers[i]));
        Label[i]->adjustSize();
    }
}

void QtTableWindow::SetWidths(int listWidthTwips, int windowWidthTwips) {
    windowWidthTwips_ = windowWidthTwips;
    // The list width must be set before ApplySize, which centres the list by that width. The
    // window width is kept for the ApplySize call in ShowTable.
    List1->resize(Pixels(listWidthTwips), List1->height());
    ApplySize();
    CentreHorizontally(this);
}

void QtTableWindow::ShowTable(const std::vector<std::string>& rows, const std::vector<int>& tabStops,
                              const ListWindowSize& size) {
    List1->SetTabStops(tabStops);
    List1->SetRows(rows);
    size_ = size;
    ApplySize();
    PlaceHeaders();
}

void QtTableWindow::ApplySize() {
    const QSize client = ClientSizeForWindowTwips(windowWidthTwips_, size_.WindowHeightTwips);
    // Centres the list, but at least 4 pixels from the left edge: a client width of 400 and a list
    // width of 380 give 10, and a list wider than the window gives 4.
    const int left = std::max(ListLeftMinimumPixels, (client.width() - List1->width()) / 2);
    List1->setGeometry(left, Pixels(ListTopTwips), List1->width(), Pixels(size_.ListHeightTwips));
    setFixedSize(client);
}

void QtTableWindow::PlaceHeaders() {
    // Header 1 stands over the rows' first field, each further header over its tab stop.
    const int textLeft = List1->x() + List1->frameWidth() + QtTabbedList::TextLeft;
    std::vector<QLabel*> shown;
    std::vector<int> columns;
    std::vector<int> widths;
    const std::vector<int>& stops = List1->TabStopPixels();
    for (std::size_t i = 0; i < Label.size(); ++i) {
        if (!Label[i]->isVisibleTo(this)) continue;
        shown.push_back(Label[i]);
        // Hidden labels are skipped, but each label still takes its column by its own index. Label
        // 0 goes over x 0, and label i goes over stop i-1, or the last stop once the stops run
        // out. With stops {60, 120} and four labels, the columns are 0, 60, 120 and 120, and
        // HeaderPositions then moves the fourth label to the right of the third.
        columns.push_back(i == 0 ? 0 : (i - 1 < stops.size() ? stops[i - 1] : stops.empty() ? 0 : stops.back()));
        widths.push_back(Label[i]->sizeHint().width());
    }
    const std::vector<int> x = HeaderPositions(columns, widths, HeaderGapPixels);
    for (std::size_t k = 0; k < shown.size(); ++k)
        shown[k]->setGeometry(textLeft + x[k], HeaderTopPixels, widths[k], QtTabbedList::RowHeight);
}

void QtTableWindow::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking is on, so this also runs on moves made with no button held: each move takes
    // away the tooltip and repaints the window.
    RemoveTooltip();
    update();
    QDialog::mouseMoveEvent(event);
}

}  // namespace zelvorin
