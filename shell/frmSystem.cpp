#include "shell/frmSystem.h"

#include <QPointer>

#include "disk/PhysicalDrives.h"
#include "logs/InformationTables.h"
#include "state/MainWindow.h"

namespace zelvorin {
namespace {

QPointer<frmSystem> current;

// The list holds the seven columns up to the status behind its last tab stop (297 dialog units).
constexpr int ListWidthTwips = 7650;
constexpr int WindowWidthTwips = ListWidthTwips + 210;

}  // namespace

frmSystem::frmSystem(QWidget* parent) : QtTableWindow(7, parent) {
    current = this;
    const InformationTable table = SystemDrivesTable();
    setWindowTitle(QString::fromStdString(table.Caption));
    SetHeaders(table.Headers);
    SetWidths(ListWidthTwips, WindowWidthTwips);
    ShowTable(table.Rows, table.TabStops,
              InformationWindowSize(InformationView::SystemDrives, static_cast<int>(PhysicalDrives.size())));
}

frmSystem* frmSystem::Current() { return current.data(); }

frmSystem* frmSystem::Open() {
    CloseSecondaryWindows();
    auto* window = new frmSystem();
    window->show();
    return window;
}

}  // namespace zelvorin
