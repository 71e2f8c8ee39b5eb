// The about window " Zelvorin Backup and Restore Strategy" (Help > About Zelvorin).
#pragma once
#include <QDialog>
#include <QLabel>

namespace zelvorin {

extern const char* const AboutText;

class frmHelp : public QDialog {
    Q_OBJECT
public:
    explicit frmHelp(QWidget* parent = nullptr);
    static frmHelp* Open();
    static frmHelp* Current();
    QLabel* Picture1;
    QLabel* Label1;
};

}  // namespace zelvorin
