// The disks of the browser tests: a DOS disk built by the test-disk builder with two FAT16
// drives, backed up for C: only, and then changed on the DOS side with mtools, so that the two
// sides of C: differ as a user's disks do after some work:
//   C:\  46 folders "Box 1" ... "Box 46" (more than the panes have rows); "Box 46" holds 46
//        folders "Sub 1" ... "Sub 46" and "Sub 46" one file; "Program Files" with a folder and
//        a file; ONLYBAK (removed from the DOS side after the backup, so on the BACKUP side
//        only) with OLD.TXT; SWAPPED (a folder with INNER.TXT on the BACKUP side, a file of
//        that name on the DOS side since the backup); NEW (made on the DOS side after the
//        backup); CHANGED.TXT (rewritten after the backup); README.TXT; "A rather long file
//        name.txt".
//   D:\  DATA.TXT; paired, but its copy never completed, so it has none.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

namespace zelvorin::testsupport {

// Copies the built disks into the folder, loads the machine, backs it up (through a recording
// view of its own; the current view is put back afterwards), leaves D:'s copy unfinished, loads
// the machine again and changes C: on the DOS side. The folder must be the program folder.
::testing::AssertionResult PrepareBrowserMachine(const std::filesystem::path& folder);

// Loads the DOS disk of that folder alone: its drives then have no BACKUP drive.
::testing::AssertionResult LoadDosDiskAlone(const std::filesystem::path& folder);

// The number of "Box" folders in the root (and of "Sub" folders in "Box 46").
constexpr int BoxCount = 46;
// The root of C: holds the boxes, three more folders on the DOS side and four files.
constexpr int RootFolders = BoxCount + 3;
constexpr int RootCount = RootFolders + 4;

}  // namespace zelvorin::testsupport
