// The log window: the error log or the relocation log of the last operation (or, from the
// System menu, of the log file when nothing is in memory), one row per entry in tab-stop
// columns under the headers "Log. drive", "Phy. drive", ... The System menu shows it not modal;
// the operations show it modally when they end.
#pragma once
#include "shell/QtTableWindow.h"

namespace zelvorin {

class frmLog : public QtTableWindow {
    Q_OBJECT
public:
    explicit frmLog(QWidget* parent = nullptr);
    static frmLog* Current();

    // System > Error log and System > Relocation log: the log file is read when the list in
    // memory is empty; the window is not modal.
    static frmLog* OpenErrorLog();
    static frmLog* OpenRelocationLog();
    // The end of an operation: the list the operation filled, shown modally.
    static void ShowErrorLogModal();
    static void ShowRelocationLogModal();

    // The two layouts: caption, headers 3 and 4, the LBA and description columns, widths.
    void ShowErrorLogLayout();
    void ShowRelocationLogLayout();
    // The rows of the list in memory, the first selected, the window sized to them.
    void FillErrorLog();
    void FillRelocationLog();
};

}  // namespace zelvorin
