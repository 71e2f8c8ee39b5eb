// The Alias dialog "Alias select" (Configure > Alias): one row per BACKUP or removable drive with
// the serial of its identity sector and its alias, Clear and Apply; its companion "Dos drives"
// lists the DOS drives' serials with Add, which gives the selected BACKUP drive that serial as
// its alias. A double click on a BACKUP drive opens the companion.
#pragma once
#include "shell/QtListDialog.h"

namespace zelvorin {

class frmAliasSelect;

class frmAlias : public QtListDialog {
    Q_OBJECT
public:
    explicit frmAlias(QWidget* parent = nullptr);
    static frmAlias* Open();
    static frmAlias* Current();

    QPushButton* Command1;  // "Clear"
    QPushButton* Command2;  // "Apply"

    frmAliasSelect* OpenDosDrives();
    void Clear();
    void Apply();
    void Refill();
};

class frmAliasSelect : public QtListDialog {
    Q_OBJECT
public:
    explicit frmAliasSelect(QWidget* parent = nullptr);
    static frmAliasSelect* Current();

    QPushButton* Command1;  // "Add"

    void Add();
};

}  // namespace zelvorin
