/*
 * Keeps each control's enabled, checked and caption state in one map keyed by control id. Every
 * setter stores the value and then passes the changed id to the single observer, if one is set.
 * ResetControls rebuilds the map from scratch without calling the observer.
 */
#include "platform/Controls.h"

#include <map>

namespace zelvorin::platform {
namespace {

struct ControlState {
    bool Enabled = true;
    bool Checked = false;
    std::string Text;
};

// Lookups go through operator[], so reading a control that was never set inserts it with the
// defaults above: enabled, unchecked, empty caption.
std::map<int, ControlState> controls;
std::function<void(ControlId)> observer;

// Runs on every set, even when the stored value does not change.
void Changed(ControlId id) {
    if (observer) observer(id);
}

}  // namespace

void ResetControls() {
    controls.clear();
    for (ControlId id : {Command1, Command2, Command4, CONFIGURE_MENU, SYSTEM_MENU, LOGICAL_MENU, SELECT_MENU,
                         AUTOMATIC_MENU, INTEGRITY_MENU})
        controls[id].Enabled = false;
    controls[Command1].Text = "Backup";
    controls[Command2].Text = "Restore";
    controls[Command3].Text = "Files";
    controls[Command4].Text = "Verify";
    controls[Command7].Text = "Files Backup";
    controls[Command8].Text = "Restore Files";
}

void SetControlEnabled(ControlId id, bool enabled) {
    controls[id].Enabled = enabled;
    Changed(id);
}
bool ControlEnabled(ControlId id) { return controls[id].Enabled; }

void SetControlChecked(ControlId id, bool checked) {
    controls[id].Checked = checked;
    Changed(id);
}
bool ControlChecked(ControlId id) { return controls[id].Checked; }

void SetControlText(ControlId id, const std::string& text) {
    controls[id].Text = text;
    Changed(id);
}
std::string ControlText(ControlId id) { return controls[id].Text; }

void SetControlObserver(std::function<void(ControlId)> o) { observer = std::move(o); }

}  // namespace zelvorin::platform
