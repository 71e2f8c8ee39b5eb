// The Backup button, from either front end: the whole-partition backup of the selected logical
// drives with the state it expects before and the recovery loader after.
#pragma once

namespace zelvorin {

// Closes the other windows, clears Initialising and the file-error list, holds the program busy
// (a copy, not a restore), runs the backup of every selected drive and then writes the recovery
// loader to every BACKUP drive a DOS drive is paired with. The loader goes after every run, also
// one that was refused (nothing selected): it belongs to the BACKUP drive, not to one copy, and a
// drive paired since, or whose sector 0 was damaged, gets it back with the next press of the
// button. False when the backup was refused (nothing selected); true when it ran to its end.
bool BackUpSelectedDrives();

}  // namespace zelvorin
