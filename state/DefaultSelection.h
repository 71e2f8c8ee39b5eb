#pragma once

namespace zelvorin {

// Selects every paired logical drive with a valid boot sector for Backup and for automatic
// backup (unless "Do not select all partitions" is in force), deselects FAT32 drives, and
// moves the current drive off an unsupported one.
void ApplyDefaultSelection();

}  // namespace zelvorin
