#include "disk/BootRecords.h"

namespace zelvorin {
namespace {

bool PowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A cluster of 1 to 128 sectors, a power of two: the sizes a FAT16 or NTFS volume can have.
const char* ClusterSizeFault(std::uint8_t sectorsPerCluster) {
    if (sectorsPerCluster == 0) return "Sectors per cluster zero";
    if (!PowerOfTwo(sectorsPerCluster)) return "Sectors per cluster not a power of two";
    if (sectorsPerCluster > 128) return "Sectors per cluster above 128";
    return nullptr;
}

// A record size as the negative-byte encoding gives it: 2 to the power of the byte's magnitude.
std::uint64_t PowerOfTwoBytes(std::uint32_t field) {
    const int shift = -static_cast<int>(static_cast<std::int8_t>(field & 0xFF));
    return shift >= 9 && shift < 32 ? std::uint64_t(1) << shift : 0;
}

bool NegativeByte(std::uint32_t field) { return static_cast<std::int8_t>(field & 0xFF) < 0; }

// An NTFS cluster size byte: 1 to 128 sectors as written; a negative byte n stands for 2^-n
// sectors. Only 2^8 to 2^12 (128 KiB to 2 MiB) are written that way.
const char* NtfsClusterSizeFault(std::uint8_t byte) {
    if (byte <= 128) return ClusterSizeFault(byte);
    const int shift = 256 - byte;
    if (shift > 12 && shift <= 16) return "Sectors per cluster above 4096";
    if (shift < 8 || shift > 16) return "Sectors per cluster not a power of two";
    return nullptr;
}

bool UsableRecordBytes(std::uint64_t bytes) { return bytes >= 512 && bytes <= MaxNtfsRecordBytes; }

}  // namespace

std::uint32_t FatBootSector::RootFolderSectors() const {
    // entries x 32 / 512 is a multiple of 1/16: exact halves are rounded to the even neighbour.
    const std::uint32_t entries = RootEntries.get();
    std::uint32_t whole = entries / 16;
    const std::uint32_t rest = entries % 16;
    if (rest > 8 || (rest == 8 && (whole & 1))) ++whole;
    return whole;
}

std::string FatBootSector::validate(std::uint32_t volumeSectors) const {
    if (BytesPerSector.get() != 512) return "Bytes per sector not 512";
    if (const char* fault = ClusterSizeFault(SectorsPerCluster)) return fault;
    if (ReservedSectors.get() == 0) return "Reserved sectors zero";
    // The engines place the root folder behind two FATs whatever this byte says.
    if (FatCount != 2) return "FAT count not 2";
    if (RootEntries.get() == 0) return "Root entries zero";
    if (RootEntries.get() % 16 != 0) return "Root entries not a multiple of 16";
    if (SectorsPerFat.get() == 0) return "Sectors per FAT zero";
    // The system areas and at least one cluster must fit in the partition and in the size the
    // boot sector gives itself.
    const std::uint64_t system =
        std::uint64_t(ReservedSectors.get()) + 2 * std::uint64_t(SectorsPerFat.get()) + RootFolderSectors();
    const std::uint64_t own = TotalSectors16.get() != 0 ? TotalSectors16.get() : TotalSectors32.get();
    const std::uint64_t needed = system + SectorsPerCluster;
    if (volumeSectors < needed || (own != 0 && own < needed)) return "Total sectors smaller than system areas";
    return "";
}

std::uint32_t NtfsBootSector::ClusterSectors() const {
    if (NtfsClusterSizeFault(SectorsPerCluster) != nullptr) return 0;
    return SectorsPerCluster <= 128 ? SectorsPerCluster : std::uint32_t(1) << (256 - SectorsPerCluster);
}

std::uint64_t NtfsBootSector::FileRecordBytes() const {
    const std::uint32_t field = ClustersPerFileRecord.get();
    if (field < 9) return std::uint64_t(field) * ClusterSectors() * 512;
    if (NegativeByte(field)) return PowerOfTwoBytes(field);
    return 2 * 512;
}

std::uint64_t NtfsBootSector::IndexRecordBytes() const {
    const std::uint32_t field = ClustersPerIndexRecord.get();
    if (NegativeByte(field)) return PowerOfTwoBytes(field);
    return std::uint64_t(field) * ClusterSectors() * 512;
}

std::string NtfsBootSector::validate(std::uint32_t volumeSectors) const {
    if (BytesPerSector.get() != 512) return "Bytes per sector not 512";
    if (const char* fault = NtfsClusterSizeFault(SectorsPerCluster)) return fault;
    if (!UsableRecordBytes(FileRecordBytes())) return "File record size out of range";
    if (!UsableRecordBytes(IndexRecordBytes())) return "Index record size out of range";
    // The MFT and its mirror must start on a cluster of the volume (the partition without its
    // last sector, which keeps the copy of the boot sector).
    const std::uint64_t clusters = volumeSectors == 0 ? 0 : (volumeSectors - 1) / ClusterSectors();
    if (MftCluster.get() >= clusters) return "MFT cluster past the volume";
    if (MftMirrorCluster.get() >= clusters) return "MFT mirror cluster past the volume";
    return "";
}

}  // namespace zelvorin
