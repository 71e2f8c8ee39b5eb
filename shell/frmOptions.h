// The Options dialog: six check boxes for six option bits, each with a label that says in words
// what the box's current state means. Apply stores the boxes, applies the default selection and
// saves; closing without Apply discards the changes.
#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <array>
#include <cstdint>

namespace zelvorin {

// One row of the dialog: box, option bit, the label's texts.
struct OptionRow {
    const char* Box;
    std::uint32_t Bit;
    const char* Designed;
    const char* Ticked;
    const char* NotTicked;
};
extern const std::array<OptionRow, 6> OptionRows;

class frmOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmOptions(QWidget* parent = nullptr);
    // Opens the dialog (not modal) from Configure > Options.
    static frmOptions* Open();
    static frmOptions* Current();

    QFrame* Frame1;
    std::array<QCheckBox*, 6> Check;  // Check1 ... Check6, in the order of OptionRows
    std::array<QLabel*, 6> Label;     // the label beside each box
    QPushButton* Command1;            // "Apply"

    void Apply();

private:
    void BoxClicked(int row);
};

}  // namespace zelvorin
