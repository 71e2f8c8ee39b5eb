// A 32-byte FAT directory slot, and the long-name slot that shares its place.
#pragma once
#include <cstdint>

#include "formats/Le.h"

namespace zelvorin {

constexpr std::uint8_t SlotFree = 0x00;
constexpr std::uint8_t SlotDeleted = 0xE5;
constexpr std::uint8_t AttributeReadOnly = 0x01;
constexpr std::uint8_t AttributeHidden = 0x02;
constexpr std::uint8_t AttributeSystem = 0x04;
constexpr std::uint8_t AttributeVolumeLabel = 0x08;
constexpr std::uint8_t AttributeFolder = 0x10;
constexpr std::uint8_t AttributeArchive = 0x20;
constexpr std::uint8_t AttributeLongName = 0x0F;  // all four low bits: a long-name slot

struct FatDirectorySlot {
    std::uint8_t BaseName[8];  // BaseName[0]: 0x00 free, 0xE5 deleted
    std::uint8_t Extension[3];
    std::uint8_t Attribute;
    std::uint8_t ExtraAttribute;  // bit 0 adds 256 to the attribute value
    std::uint8_t CreateTenths;
    Le16 CreateTime;
    Le16 CreateDate;
    Le16 AccessDate;
    Le16 FirstClusterHigh;
    Le16 Time;  // bits 11-15 hours, 5-10 minutes, 0-4 seconds / 2
    Le16 Date;  // bits 0-4 day, 5-8 month, 9-15 years since 1980
    Le16 FirstCluster;
    Le32 Size;

    bool IsLongNameSlot() const { return (Attribute & AttributeLongName) == AttributeLongName; }
};
static_assert(sizeof(FatDirectorySlot) == 32);

struct FatLongNameSlot {
    std::uint8_t Order;
    Le16 Chars1[5];  // characters 1-5
    std::uint8_t Attribute;
    std::uint8_t Type;
    std::uint8_t Checksum;
    Le16 Chars2[6];  // characters 6-11
    Le16 FirstCluster;
    Le16 Chars3[2];  // characters 12-13
};
static_assert(sizeof(FatLongNameSlot) == 32);

}  // namespace zelvorin
