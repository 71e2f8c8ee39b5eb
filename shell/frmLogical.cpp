/*
 * Fills the shared seven-column table window with one of the information tables, chosen by its
 * view. The caption, headers, rows and tab stops all come from that table, and the height comes
 * from the view and the logical drive count.
 */
#include "shell/frmLogical.h"

#include <QPointer>

#include "disk/LogicalDrives.h"
#include "logs/InformationTables.h"
#include "platform/Controls.h"
#include "state/MainWindow.h"

namespace zelvorin {
namespace {

QPointer<frmLogical> current;

// The list holds the seven columns up to the BACKUP drive number behind its last tab stop
// (310 dialog units).
constexpr int ListWidthTwips = 8235;
// The window is 210 twips wider than its list.
constexpr int WindowWidthTwips = ListWidthTwips + 210;

InformationTable TableOf(InformationView view) {
    switch (view) {
        case InformationView::BackupDrives:
            return BackupDrivesTable();
        case InformationView::Technical1:
            return TechnicalTable1();
        case InformationView::Technical2:
            return TechnicalTable2();
        case InformationView::LogicalDrives:
        // Logical and system drive views, and any value not listed, fall back to the logical
        // drives table.
        case InformationView::SystemDrives:
            break;
    }
    return LogicalDrivesTable();
}

}  // namespace

frmLogical::frmLogical(InformationView view, QWidget* parent) : QtTableWindow(7, parent), view_(view) {
    current = this;
    const InformationTable table = TableOf(view);
    setWindowTitle(QString::fromStdString(table.Caption));
    SetHeaders(table.Headers);
    SetWidths(ListWidthTwips, WindowWidthTwips);
    ShowTable(table.Rows, table.TabStops, InformationWindowSize(view, LogicalDriveCount));
}

frmLogical* frmLogical::Current() { return current.data(); }

frmLogical* frmLogical::Open(InformationView view) {
    CloseSecondaryWindows();
    auto* window = new frmLogical(view);
    window->show();
    if (view == InformationView::Technical1 || view == InformationView::Technical2)
        platform::SetControlText(platform::Command3, "Files");
    return window;
}

}  // namespace zelvorin
