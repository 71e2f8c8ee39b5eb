// Where each paired logical drive's copy lives on its BACKUP drive: a whole number of the
// BACKUP drive's cylinders per logical drive, in drive-letter order, one track in front of each
// copy for its partition-table sector.
#pragma once

namespace zelvorin {

void LayoutBackupDrives();

}  // namespace zelvorin
