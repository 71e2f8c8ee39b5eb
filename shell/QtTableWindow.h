// The table windows of the logs and the drive information: a row of header labels above a list
// box whose rows are split into columns by tab characters. The columns start at tab stops given
// in dialog units, converted with the list font's dialog base unit as a list box does; one row
// is 14 pixels (210 twips) high and the selected row is drawn white on dark blue.
#pragma once
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <string>
#include <vector>

#include "logs/LogWindowSizes.h"

namespace zelvorin {

// The horizontal dialog base unit of a font: the average width of its 52 letters, rounded the
// way the window system does it ((width of "A".."Z" "a".."z") / 26 + 1) / 2. A horizontal
// dialog unit is a quarter of it.
int DialogBaseUnitX(const QFont& font);
// Pixels of a distance in dialog units, to the nearest pixel (units x base / 4).
int DialogUnitsToPixels(int dialogUnits, int baseUnitX);
// Where each tab-separated field starts, in pixels from the start of the text: a tab moves to the
// first stop beyond the text written so far; past the last stop, to the next multiple of
// `defaultStep` beyond the last stop.
std::vector<int> TabFieldStarts(const std::vector<int>& fieldWidths, const std::vector<int>& stops, int defaultStep);
// Left edges of header labels of the given widths over columns starting at `columns` (pixels):
// each header stands at its column; one wider than its column is moved left to end `gap` pixels
// before the next header, but never onto the header before it.
std::vector<int> HeaderPositions(const std::vector<int>& columns, const std::vector<int>& widths, int gap);

class QtTabbedList : public QListWidget {
    Q_OBJECT
public:
    explicit QtTabbedList(QWidget* parent);

    static constexpr int RowHeight = 14;
    // Pixels between the list's inside and the start of a row's text.
    static constexpr int TextLeft = 2;

    void SetTabStops(const std::vector<int>& dialogUnits);
    const std::vector<int>& TabStopDialogUnits() const { return stopUnits_; }
    const std::vector<int>& TabStopPixels() const { return stopPixels_; }
    int BaseUnitX() const { return baseUnitX_; }
    // Start of each field of a row, in pixels from the start of its text.
    std::vector<int> FieldStarts(const QString& row) const;

    // Replaces the rows and selects the first one.
    void SetRows(const std::vector<std::string>& rows);
    QStringList Rows() const;
    // Height of the list for `rows` rows fully shown, with its border.
    int HeightForRows(int rows) const { return rows * RowHeight + 2 * frameWidth(); }

private:
    std::vector<int> stopUnits_;
    std::vector<int> stopPixels_;
    int baseUnitX_ = 0;
};

// A table window: not modal unless shown so, a fixed tool-window frame that is not in the
// taskbar, sized in twips. Loading it and moving the pointer over its background take a
// tooltip down.
class QtTableWindow : public QDialog {
    Q_OBJECT
public:
    QtTableWindow(int headerCount, QWidget* parent = nullptr);

    std::vector<QLabel*> Label;  // header labels 1 ... n
    QtTabbedList* List1;

    // The list's rows with their tab stops and the window's size; the first row is selected.
    void ShowTable(const std::vector<std::string>& rows, const std::vector<int>& tabStops, const ListWindowSize& size);
    // Header texts, in order; a header without text stays as it is.
    void SetHeaders(const std::vector<std::string>& headers);
    // List and window widths in twips; the window is centred horizontally on the screen.
    void SetWidths(int listWidthTwips, int windowWidthTwips);
    // Places the visible headers over the list's columns.
    void PlaceHeaders();
    const ListWindowSize& Size() const { return size_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void ApplySize();
    ListWindowSize size_;
    int windowWidthTwips_ = 0;
};

}  // namespace zelvorin
