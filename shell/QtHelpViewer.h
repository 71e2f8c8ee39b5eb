// The help viewer: shows the help file "Zelvan.hlp" (an HTML document in the program folder)
// at its contents page.
#pragma once
#include <QTextBrowser>

namespace zelvorin {

class QtHelpViewer : public QTextBrowser {
    Q_OBJECT
public:
    explicit QtHelpViewer(QWidget* parent = nullptr);
    // Opens HelpPath at its contents; false (after telling the user) when it cannot be read.
    static QtHelpViewer* OpenContents();
    static QtHelpViewer* Current();

protected:
    // Escape closes the viewer, as it closes the program's other windows.
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace zelvorin
