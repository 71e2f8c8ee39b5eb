// State shared by the imaging operations of one run.
#pragma once
#include <cstdint>
#include <string>

namespace zelvorin {

// The date and time at which the running backup or restore began: the copies stamp it into
// the history and the partition-table sectors.
extern double RunTimeStamp;
// The backup selected the drives of a fresh BACKUP drive.
extern bool Initialising;
// The verify operation works on every logical drive that has a BACKUP drive.
extern bool VerifyAllPaired;
// Set only by the changed-files backup.
extern bool ChangedFilesMode;
// The program's command line ("/I", "/R", ...), compared as a whole.
extern std::string CommandLine;

// Releases the FAT images, the NTFS bitmaps and bad-run list, and the other work areas of the
// copies.
void ReleaseImagingWorkAreas();

}  // namespace zelvorin
