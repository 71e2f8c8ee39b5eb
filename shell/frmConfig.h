// The Drives dialog "Configure backup" (Configure > Drives): one row per DOS drive with its
// serial and assigned BACKUP drive, and Apply; its companion "Backup selection" lists the BACKUP
// and removable drives with Add and Remove. A double click on a DOS drive opens the companion.
#pragma once
#include "shell/QtListDialog.h"

namespace zelvorin {

class frmConfigSelect;

class frmConfig : public QtListDialog {
    Q_OBJECT
public:
    explicit frmConfig(QWidget* parent = nullptr);
    static frmConfig* Open();
    static frmConfig* Current();

    QPushButton* Command1;  // "Apply"

    // Opens (or brings up) the backup selection for the selected DOS drive.
    frmConfigSelect* OpenSelection();
    void Apply();
    void Refill();
};

class frmConfigSelect : public QtListDialog {
    Q_OBJECT
public:
    explicit frmConfigSelect(QWidget* parent = nullptr);
    static frmConfigSelect* Current();

    QPushButton* Command1;  // "Add", shown only when there is a BACKUP row
    QPushButton* Command2;  // "Remove"

    void Add();
    void Remove();
    void Refill();
};

}  // namespace zelvorin
