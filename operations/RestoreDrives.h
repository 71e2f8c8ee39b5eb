// The Restore button, from either front end: the selected drives copied back from their BACKUP
// drives. The restore ends by asking the system to restart; each front end says so its own way.
#pragma once

namespace zelvorin {

// Closes the other windows, holds the program busy in the restore direction, asks the two
// questions and restores. False when it was refused (nothing selected, a question answered No).
bool RestoreSelectedDrives();

}  // namespace zelvorin
