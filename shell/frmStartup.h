// The splash window "Zelvorin for Windows NT", shown while the drive model is built. Its Close
// item is greyed: only the program unloads it.
#pragma once
#include <QDialog>
#include <QLabel>

namespace zelvorin {

class frmStartup : public QDialog {
    Q_OBJECT
public:
    explicit frmStartup(QWidget* parent = nullptr);
    QLabel* Picture1;
    QLabel* Label1;  // "The Ultimate in Data Protection Software"
    QLabel* Label2;  // "Version 2.02b"

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace zelvorin
