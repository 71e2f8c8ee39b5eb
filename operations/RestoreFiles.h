// The Restore Files button, from either front end: the file or folder selected in the browser
// restored from the copy into the DOS drive's file system.
#pragma once

namespace zelvorin {

// Holds the program busy from the question to the last error window (the schedule's tick
// starts nothing inside it), closes the other windows and restores the selected entry. Busy goes
// back to what it was. False when nothing was restored: the entry is not on the BACKUP side or
// the answer was No.
bool RestoreSelectedFiles();

}  // namespace zelvorin
