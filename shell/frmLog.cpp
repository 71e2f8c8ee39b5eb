/*
 * Runs the single log window on the shared table window and switches it between the error layout
 * (six columns, with LBA and description shown) and the narrower four-column relocation layout.
 * Each Open function closes the other secondary windows and calls the matching Load function of
 * the logs. It then gets the window through Load, which replaces any log window still alive, and
 * sets the layout, fills the rows and shows the window.
 */
#include "shell/frmLog.h"

#include <QPointer>

#include "logs/LogFiles.h"
#include "logs/LogRows.h"
#include "state/MainWindow.h"
#include "shell/QtWindows.h"

namespace zelvorin {
namespace {

QPointer<frmLog> current;

// Widths in twips of the list and the window in the two layouts.
constexpr int ErrorListWidthTwips = 8235;
// Each window is 210 twips wider than its list.
constexpr int ErrorWindowWidthTwips = 8445;
constexpr int RelocationListWidthTwips = 4560;
constexpr int RelocationWindowWidthTwips = 4770;

// Tab stops in dialog units: drive, physical drive, type or bad cluster, cluster or new
// cluster, LBA, description.
const std::vector<int> ErrorTabStops = {52, 81, 135, 169, 217};
const std::vector<int> RelocationTabStops = {52, 81, 135};

frmLog* Load() {
    // One log window at a time: a fresh one replaces any still loaded.
    if (current) {
        UnloadWindow(current.data());
        // deleteLater frees the old window on a later pass of the event loop, and the new window's
        // constructor points current at itself.
        current->deleteLater();
    }
    return new frmLog();
}

}  // namespace

frmLog::frmLog(QWidget* parent) : QtTableWindow(6, parent) {
    setWindowTitle("Error log");
    SetHeaders({"Log. drive", "Phy. drive", "Error Type", "Cluster", "LBA", "Error description"});
    current = this;
    SetWidths(ErrorListWidthTwips, ErrorWindowWidthTwips);
    ShowTable({}, ErrorTabStops, {});
}

frmLog* frmLog::Current() { return current.data(); }

void frmLog::ShowErrorLogLayout() {
    setWindowTitle("Error Log");
    SetHeaders({"", "", "Error Type", "Cluster"});
    Label[4]->show();
    Label[5]->show();
    SetWidths(ErrorListWidthTwips, ErrorWindowWidthTwips);
    PlaceHeaders();
}

void frmLog::ShowRelocationLogLayout() {
    setWindowTitle("Relocation Log");
    SetHeaders({"", "", "Bad cluster", "New cluster"});
    Label[4]->hide();
    Label[5]->hide();
    SetWidths(RelocationListWidthTwips, RelocationWindowWidthTwips);
    PlaceHeaders();
}

void frmLog::FillErrorLog() {
    // Count is clamped to 0 through the number of stored entries, so a negative or too-large count
    // cannot size the window past what is there. For example, a Count of 40 with 25 entries sizes
    // the window for 25 rows.
    const int entries = std::min<int>(std::max(ErrorLog.Count, 0), static_cast<int>(ErrorLog.Entries.size()));
    ShowTable(zelvorin::FillErrorLog(), ErrorTabStops, LogWindowSize(entries));
}

void frmLog::FillRelocationLog() {
    const int entries = std::min<int>(std::max(RelocationLog.Count, 0), static_cast<int>(RelocationLog.Entries.size()));
    ShowTable(zelvorin::FillRelocationLog(), RelocationTabStops, LogWindowSize(entries));
}

frmLog* frmLog::OpenErrorLog() {
    CloseSecondaryWindows();
    LoadErrorLog();
    frmLog* window = Load();
    window->ShowErrorLogLayout();
    window->FillErrorLog();
    window->show();
    return window;
}

frmLog* frmLog::OpenRelocationLog() {
    CloseSecondaryWindows();
    LoadRelocationLog();
    frmLog* window = Load();
    window->ShowRelocationLogLayout();
    window->FillRelocationLog();
    window->show();
    return window;
}

// Nothing is closed or loaded here: the list the operation filled is shown, and exec blocks until
// the window is closed.
void frmLog::ShowErrorLogModal() {
    frmLog* window = Load();
    window->ShowErrorLogLayout();
    window->FillErrorLog();
    window->exec();
}

void frmLog::ShowRelocationLogModal() {
    frmLog* window = Load();
    window->ShowRelocationLogLayout();
    window->FillRelocationLog();
    window->exec();
}

}  // namespace zelvorin
