// The window "Restore boot disk" (Configure > Boot disk): a framed text that tells the user what
// the recovery diskette is for, and Create, which writes it. After a success the button goes and
// the window shrinks to the text; after a failure the text asks for a writable diskette and the
// button, now Retry, stands under it.
#pragma once
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace zelvorin {

class frmBoot : public QDialog {
    Q_OBJECT
public:
    explicit frmBoot(QWidget* parent = nullptr);
    static frmBoot* Open();
    static frmBoot* Current();

    QFrame* Frame1;
    QLabel* Label1;
    QPushButton* Command1;  // "Create", then "Retry"

    // The Create (or Retry) button.
    void Create();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Sizes the frame to the text and puts the button, when shown, under it.
    void Arrange();
};

}  // namespace zelvorin
