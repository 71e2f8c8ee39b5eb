// The on-disk records the drive model reads and writes: partition-table sectors (master and
// extended boot records, the BACKUP drive's identity sector and the table sectors of its
// regions), FAT16 and NTFS boot sectors.
#pragma once
#include <cstdint>
#include <string>

#include "formats/PartitionTable.h"
#include "formats/Le.h"

namespace zelvorin {

struct BackupStampFields {   // bytes 498 to 509 of a partition-table sector on a BACKUP drive
    std::uint8_t DayOfWeek;  // 0 Sunday .. 6 Saturday
    std::uint8_t Month;
    std::uint8_t Day;
    Le16 Year;
    std::uint8_t Hour;
    std::uint8_t Minute;
    std::uint8_t Status;  // 0x02 a copy holds the region, 0x10 verified, 0x04 the copy is not whole
    Be32 Serial;          // identity sector only: the paired DOS drive's serial
};
static_assert(sizeof(BackupStampFields) == 12);
constexpr std::size_t BackupStampOffset = 498;
constexpr std::size_t BackupStatusOffset = 505;
constexpr std::uint8_t StatusBackedUp = 0x02;
constexpr std::uint8_t StatusVerified = 0x10;
// Set while a run writes the copy, and left set when the run is stopped or killed before the copy
// is whole and read back: the region stays the copy's (its layout is kept), but no copy is taken
// for a good one until a run clears it.
constexpr std::uint8_t StatusIncomplete = 0x04;

struct FatBootSector {
    std::uint8_t Jump[3];
    char OemName[8];
    Le16 BytesPerSector;
    std::uint8_t SectorsPerCluster;  // 13
    Le16 ReservedSectors;            // 14
    std::uint8_t FatCount;           // 16
    Le16 RootEntries;                // 17
    Le16 TotalSectors16;             // 19
    std::uint8_t MediaDescriptor;    // 21
    Le16 SectorsPerFat;              // 22
    Le16 SectorsPerTrack;            // 24
    Le16 Heads;                      // 26
    Le32 HiddenSectors;              // 28
    Le32 TotalSectors32;             // 32
    std::uint8_t DriveNumber;        // 36
    std::uint8_t Reserved;           // 37
    std::uint8_t ExtendedSignature;  // 38
    Le32 VolumeSerial;               // 39
    char VolumeLabel[11];            // 43
    char FileSystemType[8];          // 54
    std::uint8_t BootCode[448];      // 62
    Le16 Signature;                  // 510

    // The first field the FAT16 engines cannot work with, for a partition of the given size
    // (the partition entry's sector count): "" when every field is usable, else a text that
    // names the field and fits an error-log description.
    std::string validate(std::uint32_t volumeSectors) const;
    // Sectors of the root folder: 32-byte entries, rounded to whole sectors, halves to even.
    std::uint32_t RootFolderSectors() const;
};
static_assert(sizeof(FatBootSector) == 512);

struct Fat32SerialField {  // a FAT32 boot sector keeps its volume serial at offset 67
    std::uint8_t Before[67];
    Le32 VolumeSerial;
};

struct NtfsBootSector {
    std::uint8_t Jump[3];
    char OemName[8];
    Le16 BytesPerSector;             // 11
    std::uint8_t SectorsPerCluster;  // 13: sectors, or 2^-n sectors when the byte is negative
    std::uint8_t Unused1[7];         // 14
    std::uint8_t MediaDescriptor;    // 21
    Le16 Unused2;                    // 22
    Le16 SectorsPerTrack;            // 24
    Le16 Heads;                      // 26
    Le32 HiddenSectors;              // 28
    Le32 Unused3;                    // 32
    Le32 Unused4;                    // 36
    Le64 TotalSectors;               // 40
    Le64 MftCluster;                 // 48
    Le64 MftMirrorCluster;           // 56
    Le32 ClustersPerFileRecord;      // 64: clusters, or 2^-n bytes when the low byte is negative
    Le32 ClustersPerIndexRecord;     // 68: the same encoding
    Le64 VolumeSerial;               // 72
    Le32 Checksum;                   // 80
    std::uint8_t BootCode[426];      // 84
    Le16 Signature;                  // 510

    // Sectors per cluster as the byte at 13 gives them: 1 to 128 as written, clusters of 128 KiB
    // to 2 MiB as a negative power of two (0xF8 = 2^8 sectors ... 0xF4 = 2^12); 0 for a byte
    // that is neither (validate() names which).
    std::uint32_t ClusterSectors() const;
    // Record sizes in bytes as the two encodings give them; 0 when the encoding gives no size
    // (a zero count, a power of two below a sector or beyond 32 bits). A clusters-per-record
    // count of 9 or more that is not a negative byte stands for two sectors.
    std::uint64_t FileRecordBytes() const;
    std::uint64_t IndexRecordBytes() const;
    // The first field the NTFS engines cannot work with, for a partition of the given size:
    // "" when every field is usable, else a text naming the field (see FatBootSector).
    std::string validate(std::uint32_t volumeSectors) const;
};
static_assert(sizeof(NtfsBootSector) == 512);

// The largest MFT record and index block the readers accept: 64 KiB (128 sectors). Volumes
// use 1 KiB records and 4 KiB index blocks.
constexpr std::uint64_t MaxNtfsRecordBytes = 65536;

}  // namespace zelvorin
