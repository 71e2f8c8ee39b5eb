// The frame of the Drives and Alias dialogs and their companions: a fixed-size window without
// minimise and maximise buttons, column headings in read-only text boxes above a list box whose
// rows are split into columns by tabs, and command buttons below. A list of fewer rows than the
// designed ten is sized to its rows and the window shrinks to fit; a longer one keeps the
// designed size and scrolls. Closing the window takes a tooltip down and closes its companion.
#pragma once
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <string>
#include <vector>

#include "shell/QtTableWindow.h"
#include "operations/PairDrives.h"

namespace zelvorin {

class QtListDialog : public QDialog {
    Q_OBJECT
public:
    // `listWidthTwips` is the list's designed width; the list shrinks to its rows while it has
    // fewer than `shrinkBelowRows` rows.
    QtListDialog(const char* caption, const ListColumns& columns, int listWidthTwips, int shrinkBelowRows,
                 QWidget* parent = nullptr);

    std::vector<QLineEdit*> Text;  // the column headings, Text1 ... Textn
    QtTabbedList* List1;
    std::vector<QPushButton*> Command;  // Command1 ... in the order added

    // Replaces the rows; `selected` is the row to select afterwards (the first when out of range).
    void FillList(const std::vector<std::string>& rows, int selected = 0);
    int SelectedRow() const { return List1->currentRow(); }
    // Height of the list in twips for `rows` rows as the window sizes it.
    int ListHeightTwips(int rows) const;
    // Closing this window closes the companion and the other way round.
    void SetCompanion(QtListDialog* companion) { companion_ = companion; }
    QtListDialog* Companion() const { return companion_.data(); }
    // Puts the window to the right of another, tops level.
    void PlaceBeside(QWidget* other);

protected:
    // Shows the companion list (the one of its kind that is open, or a new one beside this
    // window) and brings it to the front.
    template <class CompanionList>
    CompanionList* ShowCompanion() {
        CompanionList* list = CompanionList::Current();
        if (!list) {
            list = new CompanionList();
            list->SetCompanion(this);
            SetCompanion(list);
            list->PlaceBeside(this);
        }
        list->show();
        list->raise();
        list->activateWindow();
        return list;
    }
    QPushButton* AddButton(const char* caption);
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplySize(int rows);
    int TitleWidthPixels() const;
    void PlaceHeadings();
    int listWidthTwips_;
    int shrinkBelowRows_;
    QPointer<QtListDialog> companion_;
};

}  // namespace zelvorin
