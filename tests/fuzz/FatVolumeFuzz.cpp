// A disk (sparse form) whose FAT16 drives are listed as the browser lists them: boot sector,
// both FAT images, the root folder and every folder below it that the listing names.
#include <deque>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "fs/FatReader.h"
#include "fs/Listing.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace zelvorin;

namespace {
// Fuzzed folder chains can point back at each other, so the walk lists at most this many folders
// below the root.
constexpr int FolderLimit = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::SparseDisk disk = fuzzing::ParseSparseDisk(data, size);
    if (!fuzzing::BuildMachine({fuzzing::WriteSparseImage("dos.img", disk)})) return 0;
    for (int i = 0; i < LogicalDriveCount; ++i) {
        const LogicalDrive& d = LogicalDrives[i];
        if (!(d.PartitionType == TypeFat16 || d.PartitionType == TypeFat16Small) || !(d.Flags & FlagBootValid)) continue;
        CurDrive = i;
        SourceHandle = OpenDrive(PhysicalDriveName(d.DosDrive - 1), DriveAccess::Read);
        Listing listing;
        ListFatRoot(listing, d, {SourceHandle, TargetHandle});
        std::deque<std::uint32_t> folders;
        int listed = 0;
        for (;;) {
            for (const ListEntry& e : listing.Entries) {
                const FileDetail* detail = EntryDetail(listing, e);
                // Locations below 2 are not data clusters, and names starting with '.' are the "."
                // and ".." entries, which point back at the folder itself and at its parent.
                if (detail && (detail->Attributes & DetailFolder) && detail->Location >= 2 &&
                    e.ShortName.rfind('.', 0) != 0)
                    folders.push_back(detail->Location);
            }
            // listed reaches 65 on the pass that would list a 65th folder, so the loop stops after
            // 64.
            if (folders.empty() || ++listed > FolderLimit) break;
            // Each folder gets a fresh listing, so the scan at the top of the loop sees only that
            // folder's entries.
            listing = Listing{};
            ListFatFolder(listing, d, {SourceHandle, TargetHandle}, folders.front(), 0);
            folders.pop_front();
        }
        // The handle is opened per drive and reset, so the next drive does not reuse a closed
        // handle.
        CloseDrive(SourceHandle);
        SourceHandle = InvalidDrive;
    }
    return 0;
}
