// The system information window "System Information" (System > System drives): one row per
// physical drive with its geometry, capacity, media type and whether it is a DOS or a BACKUP
// drive.
#pragma once
#include "shell/QtTableWindow.h"

namespace zelvorin {

class frmSystem : public QtTableWindow {
    Q_OBJECT
public:
    explicit frmSystem(QWidget* parent = nullptr);
    static frmSystem* Current();
    // Closes the other windows, fills the table and shows it, not modal.
    static frmSystem* Open();
};

}  // namespace zelvorin
