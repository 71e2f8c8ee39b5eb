/*
 * Defines the run-wide flags and command line declared in the header, and frees the FAT images,
 * cluster claims, directory records and NTFS work areas the copies fill.
 */
#include "imaging/ImagingState.h"

#include "disk/SectorRuns.h"
#include "fs/FatImages.h"
#include "imaging/FatChainCheck.h"
#include "imaging/FatCopy.h"
#include "imaging/FatRelocation.h"
#include "imaging/NtfsCopy.h"

namespace zelvorin {

double RunTimeStamp = 0;
bool Initialising = false;
bool VerifyAllPaired = false;
bool ChangedFilesMode = false;
std::string CommandLine;

void ReleaseImagingWorkAreas() {
    SourceFat.clear();
    // Clear alone keeps each vector's capacity; shrink_to_fit asks for that memory back as well.
    SourceFat.shrink_to_fit();
    TargetFat.clear();
    TargetFat.shrink_to_fit();
    ClusterClaimed.clear();
    ClusterClaimed.shrink_to_fit();
    DirRecords.clear();
    DirRecords.shrink_to_fit();
    ReleaseRunReader();
    DropCopyFatSide();
    ReleaseNtfsWorkAreas();
}

}  // namespace zelvorin
