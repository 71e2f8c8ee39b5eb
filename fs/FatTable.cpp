/*
 * Converts FAT16 tables between disk bytes and 16-bit entries, reads a volume's layout from its
 * boot sector, and reads or writes both FAT copies. ReadFatTable reads both copies, records the
 * first entry where they differ and builds the image from the first copy when it was read, else
 * from the second. WriteFatTable writes one image to both places, and FatTableRead turns a read's
 * flags into a fault text and a sector to point at.
 */
#include "fs/FatTable.h"

#include <algorithm>

#include "disk/BootRecords.h"

namespace zelvorin {

void FatFromBytes(const std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& fat) {
    // Entries are little-endian byte pairs, so bytes F8 FF give 0xFFF8; an odd last byte is
    // dropped.
    fat.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < fat.size(); ++i)
        fat[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

std::vector<std::uint8_t> FatToBytes(const std::vector<std::uint16_t>& fat) {
    std::vector<std::uint8_t> bytes(fat.size() * 2);
    for (std::size_t i = 0; i < fat.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(fat[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(fat[i] >> 8);
    }
    return bytes;
}

std::string ReadFatGeometry(DriveHandle handle, std::uint64_t bootSector, std::uint32_t volumeSectors,
                            FatGeometry& geometry) {
    std::vector<std::uint8_t> sector(512, 0);
    if (!ReadSectorsAt(handle, bootSector, sector, 1)) return "Boot sector unreadable";
    const auto& boot = RecordAt<FatBootSector>(sector.data());
    if (boot.Signature.get() != BootSignature) return "Boot sector without signature";
    if (std::string fault = boot.validate(volumeSectors); !fault.empty()) return fault;
    FatGeometry g;
    g.BootSector = bootSector;
    g.ReservedSectors = boot.ReservedSectors.get();
    g.SectorsPerFat = boot.SectorsPerFat.get();
    g.RootDirSectors = boot.RootFolderSectors();
    g.SectorsPerCluster = boot.SectorsPerCluster;
    g.Fat1Sector = bootSector + g.ReservedSectors;
    g.Fat2Sector = g.Fat1Sector + g.SectorsPerFat;  // validate() holds the FAT count to 2
    // With boot sector 63, 1 reserved sector, 200 sectors per FAT and 32 root sectors: FAT1 at 64,
    // FAT2 at 264, root at 464, data at 496.
    g.RootSector = g.Fat2Sector + g.SectorsPerFat;
    g.DataSector = g.RootSector + g.RootDirSectors;
    // The volume's own size, never more than the place it lies in.
    const std::uint32_t own = boot.TotalSectors16.get() != 0 ? boot.TotalSectors16.get() : boot.TotalSectors32.get();
    // When both size fields are 0 the whole place is taken as the volume.
    const std::uint32_t total = own != 0 ? std::min(own, volumeSectors) : volumeSectors;
    g.TotalSectors = total;
    const std::uint64_t system = g.DataSector - bootSector;
    // Continuing the example with 100000 sectors and 4 per cluster: 100000 - 433 = 99567 data
    // sectors give 24891 clusters.
    g.Clusters = total > system ? std::int64_t((total - system) / g.SectorsPerCluster) : 0;
    // A FAT holds the entries of clusters 0 and 1 too.
    g.Clusters = std::min<std::int64_t>(g.Clusters, std::int64_t(g.SectorsPerFat) * 256 - 2);
    geometry = g;
    return "";
}

std::string FatTableRead::Fault() const {
    // Both copies unreadable is reported first, and a difference only when both were read.
    if (!FirstRead && !SecondRead) return "First and second FAT unreadable";
    if (!FirstRead) return "First FAT unreadable, second FAT used";
    if (!SecondRead) return "Second FAT unreadable";
    if (CopiesDiffer) return "Second FAT differs at entry " + std::to_string(FirstDifference);
    return "";
}

std::uint64_t FatTableRead::FaultSector(const FatTablePlace& place) const {
    if (!FirstRead) return place.Fat1Sector;
    if (!SecondRead) return place.Fat2Sector;
    // A sector holds 256 entries, so a first difference at entry 300 points at the second sector
    // of FAT2.
    return place.Fat2Sector + FirstDifference / 256;
}

FatTableRead ReadFatTable(const FatTablePlace& place, std::vector<std::uint16_t>& fat) {
    FatTableRead result;
    fat.clear();
    // Entries 0 takes the whole table, 256 entries per FAT sector.
    const std::size_t entries = place.Entries != 0 ? place.Entries : std::size_t(place.SectorsPerFat) * 256;
    std::vector<std::uint8_t> first(std::size_t(place.SectorsPerFat) * 512, 0);
    std::vector<std::uint8_t> second(first.size(), 0);
    if (place.SectorsPerFat == 0) return result;
    result.FirstRead = ReadSectorsAt(place.Handle, place.Fat1Sector, first, place.SectorsPerFat);
    result.SecondRead = ReadSectorsAt(place.Handle, place.Fat2Sector, second, place.SectorsPerFat);
    // On a failed read fat stays empty, as cleared above.
    if (!result.Ok()) return result;
    if (result.FirstRead && result.SecondRead) {
        const auto differ = std::mismatch(first.begin(), first.end(), second.begin());
        if (differ.first != first.end()) {
            result.CopiesDiffer = true;
            // The byte offset halved is the entry index: byte 601 lies in entry 300.
            result.FirstDifference = std::size_t(differ.first - first.begin()) / 2;
        }
    }
    FatFromBytes(result.FirstRead ? first : second, fat);
    // Pads with free entries or cuts the image to the requested number of entries.
    fat.resize(entries, FatFree);
    return result;
}

bool WriteFatTable(const FatTablePlace& place, const std::vector<std::uint16_t>& fat) {
    std::vector<std::uint8_t> bytes = FatToBytes(fat);
    // Pads the last sector with zeros and cuts an image longer than the FAT to its size.
    bytes.resize(std::size_t(place.SectorsPerFat) * 512, 0);
    const bool first = WriteSectorsAt(place.Handle, place.Fat1Sector, bytes, place.SectorsPerFat);
    const bool second = WriteSectorsAt(place.Handle, place.Fat2Sector, bytes, place.SectorsPerFat);
    // Both copies are written even when the first write fails; success needs both.
    return first && second;
}

}  // namespace zelvorin
