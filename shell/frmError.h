// The error window "Error message" of the file restore: a frame with a word-wrapping label.
#pragma once
#include <QDialog>
#include <QFrame>
#include <QLabel>

namespace zelvorin {

class frmError : public QDialog {
    Q_OBJECT
public:
    explicit frmError(QWidget* parent = nullptr);
    // Loads the window if needed, writes the text into its label and shows it.
    static frmError* ShowText(const QString& text);
    static frmError* Current();
    QFrame* Frame1;
    QLabel* Label1;
};

}  // namespace zelvorin
