/*
 * Builds the Configure backup list dialog and its Backup selection companion. Both are
 * QtListDialogs filled from row functions, and each stores itself in a guarded pointer so the
 * other can reach it. Add passes the configure dialog's selected DOS row and the companion's
 * selected row to AddBackupAssignment. On refusal it shows the text and stops; otherwise both
 * lists are refilled and focus returns to the configure list. Remove needs only the companion's
 * row.
 */
#include "shell/frmConfig.h"

#include "disk/DrivePairing.h"
#include "state/Messages.h"
#include "shell/QtWindows.h"

namespace zelvorin {
namespace {

QPointer<frmConfig> currentConfig;
QPointer<frmConfigSelect> currentSelect;

constexpr int ConfigListWidthTwips = 3900;
constexpr int SelectListWidthTwips = 2700;

}  // namespace

frmConfig::frmConfig(QWidget* parent)
    : QtListDialog("Configure backup", ConfigColumns, ConfigListWidthTwips, 10, parent) {
    currentConfig = this;
    Command1 = AddButton("Apply");
    connect(Command1, &QPushButton::clicked, this, &frmConfig::Apply);
    connect(List1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        List1->setCurrentItem(item);
        OpenSelection();
    });
    FillList(ConfigRows());
    CentreHorizontally(this);
}

frmConfig* frmConfig::Open() {
    auto* window = new frmConfig();
    window->show();
    return window;
}

frmConfig* frmConfig::Current() { return currentConfig.data(); }

frmConfigSelect* frmConfig::OpenSelection() { return ShowCompanion<frmConfigSelect>(); }

void frmConfig::Refill() { FillList(ConfigRows(), SelectedRow()); }

void frmConfig::Apply() {
    // Closing the dialog closes the backup selection with it.
    close();
    ApplyDriveAssignments();
}

frmConfigSelect::frmConfigSelect(QWidget* parent)
    : QtListDialog("Backup selection", ConfigSelectColumns, SelectListWidthTwips, 11, parent) {
    currentSelect = this;
    Command1 = AddButton("Add");
    Command2 = AddButton("Remove");
    // With no BACKUP drives listed, Add is hidden and only Remove is offered.
    Command1->setVisible(!BackupDriveList.empty());
    connect(Command1, &QPushButton::clicked, this, &frmConfigSelect::Add);
    connect(Command2, &QPushButton::clicked, this, &frmConfigSelect::Remove);
    FillList(ConfigSelectRows());
}

frmConfigSelect* frmConfigSelect::Current() { return currentSelect.data(); }

void frmConfigSelect::Refill() { FillList(ConfigSelectRows(), SelectedRow()); }

void frmConfigSelect::Add() {
    frmConfig* config = frmConfig::Current();
    if (!config) return;
    const AssignResult result = AddBackupAssignment(config->SelectedRow(), SelectedRow());
    // A refusal leaves both lists as they were, so nothing is refilled.
    if (!result.Refused.empty()) {
        ShowMessage(result.Refused, MessagePlain, false);
        return;
    }
    Refill();
    config->Refill();
    config->activateWindow();
    config->List1->setFocus();
    // The smaller-drive warning comes after the assignment is made and both lists show it.
    if (result.BackupSmaller) ShowMessage(BackupSmallerText, MessagePlain, false);
}

void frmConfigSelect::Remove() {
    RemoveBackupAssignment(SelectedRow());
    Refill();
    // The companion is refilled even when the configure dialog has already closed.
    if (frmConfig* config = frmConfig::Current()) {
        config->Refill();
        config->activateWindow();
        config->List1->setFocus();
    }
}

}  // namespace zelvorin
