// A disk (sparse form) whose NTFS drives are read as the browser and the copy engines read
// them: the MFT map (with its attribute list), folder indexes (root and blocks) from the root
// down, each file's records and its data.
#include <deque>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "fs/NtfsFolder.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsVolume.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace zelvorin;

namespace {
constexpr int FolderLimit = 64;
constexpr std::uint64_t RootFolderRecord = 5;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::SparseDisk disk = fuzzing::ParseSparseDisk(data, size);
    if (!fuzzing::BuildMachine({fuzzing::WriteSparseImage("dos.img", disk)})) return 0;
    for (int i = 0; i < LogicalDriveCount; ++i) {
        const LogicalDrive& d = LogicalDrives[i];
        if (d.PartitionType != 7 || !(d.Flags & FlagBootValid)) continue;
        CurDrive = i;
        SourceHandle = OpenDrive(PhysicalDriveName(d.DosDrive - 1), DriveAccess::Read);
        LoadMftMap(d, DosSide, SourceHandle);
        const NtfsVolume volume = NtfsVolumeOf(d, DosSide, SourceHandle);
        std::deque<std::uint64_t> folders = {RootFolderRecord};
        for (int listed = 0; !folders.empty() && listed < FolderLimit; ++listed) {
            std::vector<NtfsFolderItem> items;
            ReadNtfsFolder(volume, folders.front(), items);
            folders.pop_front();
            for (const NtfsFolderItem& item : items) {
                if (item.Detail.Attributes & 0x10) {
                    folders.push_back(item.Record);
                    continue;
                }
                NtfsFileRecords file;
                std::vector<std::uint8_t> bytes;
                if (LoadFileRecords(volume, item.Record, file))
                    ReadAttributeData(volume, file, AttrData, "", 1 << 20, bytes);
            }
        }
        CloseDrive(SourceHandle);
        SourceHandle = InvalidDrive;
    }
    return 0;
}
