// The enabled, checked and caption state of the main window's buttons and menu items, kept as
// program-wide state so that the operations can read and set it without knowing which window
// toolkit (or none) shows it. A view that shows the controls observes the changes.
#pragma once
#include <functional>
#include <string>

namespace zelvorin::platform {

enum ControlId : int {
    CONFIGURE_MENU = 1000,
    CONFIGURE_DRIVES = 1001,
    CONFIGURE_ALIAS = 1002,
    CONFIGURE_OPTIONS = 1003,
    CONFIGURE_BOOTDISK = 1004,
    SYSTEM_MENU = 2000,
    SYSTEM_DRIVES = 2001,
    SYSTEM_ERRORLOG = 2002,
    SYSTEM_RELOCATIONLOG = 2003,
    SYSTEM_FILEERRORLOG = 2004,
    SYSTEM_FILESLOG = 2005,
    LOGICAL_MENU = 3000,
    LOGICAL_DRIVES = 3001,
    LOGICAL_BACKUP = 3002,
    SELECT_MENU = 4000,
    AUTOMATIC_MENU = 5000,
    AUTOMATIC_SELECT = 5001,
    AUTOMATIC_ENABLE = 5002,
    AUTOMATIC_FILES = 5003,
    INTEGRITY_MENU = 6000,
    HELP_MENU = 7000,
    HELP_CONTENTS = 7001,
    HELP_ABOUTZELVORIN = 7002,
    // Command buttons of the main window.
    Command1 = 10001,  // "Backup"
    Command2 = 10002,  // "Restore"
    Command3 = 10003,  // "Files"
    Command4 = 10004,  // "Verify"
    Command6 = 10006,  // up one folder level
    Command7 = 10007,  // "Files Backup"
    Command8 = 10008,  // "Restore Files"
    // The Close item of the main window's system menu (greyed while an operation runs).
    SystemClose = 10050,
    // The main window's one-second clock timer (enabled while it runs).
    Timer1 = 10060,
    // Labels.
    Legend1 = 10101,  // capacity summary line
    Label1 = 10102,   // the browser's current path
};

// Puts every control into its state at program start (buttons Backup, Restore and Verify and
// the menus Configure, System, Logical, Select, Automatic and Integrity disabled).
void ResetControls();

void SetControlEnabled(ControlId id, bool enabled);
bool ControlEnabled(ControlId id);
void SetControlChecked(ControlId id, bool checked);
bool ControlChecked(ControlId id);
void SetControlText(ControlId id, const std::string& text);
std::string ControlText(ControlId id);

// Called after every change with the control that changed; empty = nobody observes.
void SetControlObserver(std::function<void(ControlId)> observer);

}  // namespace zelvorin::platform
