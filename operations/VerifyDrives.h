// The Verify button, from either front end: the scan of the selected drives' BACKUP regions.
#pragma once

namespace zelvorin {

// Closes the other windows, holds the program busy and scans the regions of the selected drives
// (not every paired drive, as the run at start-up does). The durations the scan measured and the
// shown-notice flag are saved at its end, so that a program killed afterwards keeps them. False
// when it was refused (nothing selected).
bool VerifySelectedDrives();

}  // namespace zelvorin
