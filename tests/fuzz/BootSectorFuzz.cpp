// A boot sector read as discovery reads it for each supported type, with the partition's size
// taken from the input's last four bytes: validation, then the geometry of a valid one.
#include <cstring>

#include "disk/BootRecords.h"
#include "disk/LogicalDrives.h"
#include "disk/PartitionDiscovery.h"

using namespace zelvorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t sector[512] = {};
    std::memcpy(sector, data, size < 512 ? size : 512);
    std::uint32_t volumeSectors = 0;
    if (size >= 516) std::memcpy(&volumeSectors, data + 512, 4);
    for (std::uint16_t type : {1, 4, 6, 7, 11}) {
        LogicalDrive d;
        d.PartitionType = type;
        d.TotalSectors = volumeSectors;
        d.BootSector = 63;
        ReadBootSectorGeometry(d, sector);
        // A drive that validates has a geometry the engines can use.
        if ((d.Flags & FlagBootValid) && IsSupportedType(type)) {
            if (d.SectorsPerCluster == 0 || (d.SectorsPerCluster & (d.SectorsPerCluster - 1)) != 0) __builtin_trap();
            if (type == 7 && (d.SectorsPerMftRecord == 0 || d.SectorsPerMftRecord > 128)) __builtin_trap();
            if (type == 7 && d.MftSector / d.SectorsPerCluster >= d.TotalClusters) __builtin_trap();
        }
        if (!d.BootFault.empty() && (d.Flags & FlagBootValid)) __builtin_trap();
    }
    return 0;
}
