/*
 * Decides whether a control or window id counts as built: a fixed set of ids always does, and any
 * other id only when it has a registered menu action.
 */
#include "state/Features.h"

#include "platform/Controls.h"
#include "state/MainWindow.h"

namespace zelvorin {

bool FeatureBuilt(int id) {
    namespace pc = platform;
    switch (id) {
        // The main window does these itself.
        case pc::CONFIGURE_MENU:
        case pc::CONFIGURE_OPTIONS:
        case pc::SYSTEM_MENU:
        case pc::LOGICAL_MENU:
        case pc::SELECT_MENU:
        case pc::AUTOMATIC_MENU:
        case pc::AUTOMATIC_ENABLE:
        case pc::AUTOMATIC_FILES:
        case pc::HELP_MENU:
        case pc::HELP_CONTENTS:
        case pc::HELP_ABOUTZELVORIN:
        case pc::Command1:
        case pc::Command2:
        case pc::Command3:
        case pc::Command4:
        case pc::SystemClose:
        case pc::Legend1:
            return true;
        default:
            // An id without a registered action reads as not built.
            return HasMenuAction(id);
    }
}

}  // namespace zelvorin
