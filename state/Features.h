// Which of the main window's functions this build has. The windows and operations of several
// subsystems open from the main window's menus and buttons; each subsystem makes its function
// available by registering its action for the control's id with SetMenuAction
// (state/MainWindow.h). Until then the control is disabled with NotInThisBuildText as its
// tooltip, and start-up does not remind the user of a window that is not there.
//
// Ids with registered actions: CONFIGURE_DRIVES, CONFIGURE_ALIAS, CONFIGURE_BOOTDISK,
// AUTOMATIC_SELECT, INTEGRITY_MENU, the System and Logical items, Command6 (up one level),
// Command7 (the changed-files backup itself), Command8 (restore of the selected files),
// PENDING_BACKUP, COMPARE_PARTITION, TECHNICAL_TABLE1/2.
#pragma once

namespace zelvorin {

// True when the function behind the control or window id is built: the main window's own
// functions always, the others once their action is registered.
bool FeatureBuilt(int id);

}  // namespace zelvorin
