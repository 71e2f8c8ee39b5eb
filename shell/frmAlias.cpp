/*
 * Builds the Alias list dialog and its DOS drive companion. Both are QtListDialogs filled from row
 * functions, and each constructor stores itself in a guarded pointer so the other can find it. A
 * double click on an alias row opens the companion. The companion's Add hands the alias dialog's
 * selected row and its own selected row to AddAlias, shows any refusal text, and then refills the
 * alias list. Clear and Apply work from the alias dialog itself.
 */
#include "shell/frmAlias.h"

#include "state/Messages.h"
#include "shell/QtWindows.h"

namespace zelvorin {
namespace {

// A QPointer clears itself when its window is destroyed, so Current returns null once a dialog has
// gone rather than a dangling pointer.
QPointer<frmAlias> currentAlias;
QPointer<frmAliasSelect> currentSelect;

constexpr int AliasListWidthTwips = 4500;
constexpr int SelectListWidthTwips = 3000;

}  // namespace

frmAlias::frmAlias(QWidget* parent) : QtListDialog("Alias select", AliasColumns, AliasListWidthTwips, 10, parent) {
    currentAlias = this;
    Command1 = AddButton("Clear");
    Command2 = AddButton("Apply");
    connect(Command1, &QPushButton::clicked, this, &frmAlias::Clear);
    connect(Command2, &QPushButton::clicked, this, &frmAlias::Apply);
    connect(List1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        List1->setCurrentItem(item);
        OpenDosDrives();
    });
    FillList(AliasRows());
    CentreHorizontally(this);
}

frmAlias* frmAlias::Open() {
    auto* window = new frmAlias();
    window->show();
    return window;
}

frmAlias* frmAlias::Current() { return currentAlias.data(); }

frmAliasSelect* frmAlias::OpenDosDrives() { return ShowCompanion<frmAliasSelect>(); }

// The current selection is handed back to FillList together with the new rows, so a refill does
// not lose the user's place.
void frmAlias::Refill() { FillList(AliasRows(), SelectedRow()); }

void frmAlias::Clear() {
    ClearAlias(SelectedRow());
    Refill();
}

void frmAlias::Apply() {
    // Closing the dialog closes the DOS drive list with it.
    close();
    ApplyAliases();
}

frmAliasSelect::frmAliasSelect(QWidget* parent)
    : QtListDialog("Dos drives", AliasSelectColumns, SelectListWidthTwips, 10, parent) {
    currentSelect = this;
    Command1 = AddButton("Add");
    connect(Command1, &QPushButton::clicked, this, &frmAliasSelect::Add);
    FillList(AliasSelectRows());
}

frmAliasSelect* frmAliasSelect::Current() { return currentSelect.data(); }

void frmAliasSelect::Add() {
    // If the alias dialog has already closed, Add does nothing, because there is no alias row to
    // give the serial to.
    frmAlias* alias = frmAlias::Current();
    if (!alias) return;
    // An empty string means AddAlias accepted the pair. Any other text is shown, and the alias
    // list is refilled in either case.
    const std::string refused = AddAlias(alias->SelectedRow(), SelectedRow());
    if (!refused.empty()) ShowMessage(refused, MessagePlain, false);
    alias->Refill();
}

}  // namespace zelvorin
