// The logical information window, shared by four tables of the logical drives: "Logical
// information" and "Backup information" (Logical menu) and the two "Technical information"
// tables of sector addresses and geometry, opened by the hidden keys of the main window's Time
// box.
#pragma once
#include "shell/QtTableWindow.h"

namespace zelvorin {

class frmLogical : public QtTableWindow {
    Q_OBJECT
public:
    explicit frmLogical(InformationView view, QWidget* parent = nullptr);
    static frmLogical* Current();
    // Closes the other windows, fills the table of `view` and shows it, not modal. After a
    // technical table the main window's Files button is "Files" again (a pending "Compare" ends).
    static frmLogical* Open(InformationView view);
    InformationView View() const { return view_; }

private:
    InformationView view_;
};

}  // namespace zelvorin
