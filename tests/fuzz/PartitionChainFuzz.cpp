// A whole DOS disk (sparse form) through start-up's drive model: the partition chain, boot
// sectors, drive letters, capacity summary and the information tables.
#include "disk/LogicalDrives.h"
#include "logs/InformationTables.h"
#include "state/DriveRows.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace zelvorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::SparseDisk disk = fuzzing::ParseSparseDisk(data, size);
    if (!fuzzing::BuildMachine({fuzzing::WriteSparseImage("dos.img", disk)})) return 0;
    if (LogicalDriveCount > 1 + 24) __builtin_trap();  // one primary and a chain of at most 24
    for (int i = 0; i < LogicalDriveCount; ++i) {
        const LogicalDrive& d = LogicalDrives[i];
        // A drive that can be imaged has a usable geometry inside its partition.
        if ((d.Flags & FlagBootValid) && (d.PartitionType == TypeFat16 || d.PartitionType == TypeFat16Small) && d.DataSector > d.BootSector + d.TotalSectors)
            __builtin_trap();
        DriveRowText(i);
    }
    LogicalDrivesTable();
    BackupDrivesTable();
    TechnicalTable1();
    TechnicalTable2();
    SystemDrivesTable();
    return 0;
}
