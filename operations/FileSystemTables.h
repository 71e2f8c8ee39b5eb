// The two tables of file-system procedures, filled from every engine's halves (copy, verify,
// relocation, listing, file restore, changed files, checks), and their connection to the
// engines that look them up (imaging/FileSystems.h).
#pragma once

namespace zelvorin {

// Connects the FAT16 and NTFS tables. Every program calls it first thing in main; calling it
// again changes nothing.
void ConnectFileSystemTables();

}  // namespace zelvorin
