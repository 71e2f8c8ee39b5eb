// The partition selection window "Select drives": up to ten logical drives, one row each with
// the selection mark and the drive's backup state; a double click selects or deselects a drive
// that has a BACKUP drive, and the selection is saved at once.
#pragma once
#include <QDialog>
#include <QScrollBar>

#include "state/DriveRows.h"
#include "shell/QtPictureBox.h"

namespace zelvorin {

class frmSelect : public QDialog {
    Q_OBJECT
public:
    explicit frmSelect(QWidget* parent = nullptr);
    // Opens the window from the Select menu: the other secondary windows are closed first.
    static frmSelect* Open();
    static frmSelect* Current();

    QtPictureBox* Picture1;  // the rows
    QtPictureBox* Indexbox;  // highlight bar
    QScrollBar* Scroll;

    int VisibleRows() const { return shape_.VisibleRows; }
    const SelectListShape& Shape() const { return shape_; }
    void DrawSelectList();

    // Event handlers of the list (pixels inside the list).
    void ListMouseMove(QPoint position);
    void ListClick();
    void ListDoubleClick();

    // The list from the keyboard: Up and Down move the highlight (scrolling at the ends),
    // Space selects or deselects the highlighted drive as a double click does.
    bool ListKey(int key);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int RowAtPointer() const;
    SelectListShape shape_;
    QPoint pointer_;
};

}  // namespace zelvorin
