// The partition-type bytes of a partition-table entry that the system knows by name, and the one
// table of what each names: the volume format behind it and the facts of that format every layer
// asks (is it imaged, where its boot sector keeps the serial and the sector count, how the
// windows name it). Depends on nothing, so that every layer (the platform's volume letters
// included) asks the same questions of the same table. The layers that act differently per format
// keep one table of procedures each, indexed by VolumeFamily (the platform's volume files, the disk
// layer's boot-sector geometry, the engines' FileSystemProcedures); no other code tests a
// partition type for its format (tools/check_layers.py fails the build's tests when one does).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zelvorin {

enum PartitionType : std::uint8_t {
    TypeEmpty = 0,
    TypeFat12 = 1,
    TypeFat16Small = 4,  // FAT16 under 32 MB (16-bit sector count)
    TypeExtended = 5,
    TypeFat16 = 6,  // FAT16 of 32 MB and more (32-bit sector count)
    TypeNtfs = 7,
    TypeFat32 = 11,
    TypeFat32Lba = 12,
    TypeExtendedLba = 15,
};

// The kinds of volume whose structures the system reads; each layer's per-format procedures
// are a table indexed by it.
enum class VolumeFamily : std::uint8_t { Fat = 0, Ntfs = 1 };
constexpr std::size_t VolumeFamilyCount = 2;

// Where a boot sector keeps the volume's sector count: the 16-bit field (small FAT16), the 32-bit
// one, or a field of the format's own that a copy never rewrites (NTFS).
enum class SectorCountField : std::uint8_t { Small16, Large32, OwnField };

struct VolumeFormat {
    PartitionType Type;
    VolumeFamily Family;
    // Copies are made of it (FAT16, NTFS); the others get letters but no copy.
    bool Imaged;
    // The offset of the 32-bit volume serial in the boot sector (NTFS: the low half of its 64).
    std::uint16_t SerialOffset;
    SectorCountField SectorCount;
    // The information tables' word for it; TypeFat32 is named only in the tables that list
    // FAT32 at all, the others say "Unknown".
    const char* InformationName;
    bool NamedOnlyWithFat32;
    // The drive row's text for a format that is not imaged.
    const char* NotSupportedText;
    // Its folder entries hold the file sizes that listings and logs show (NTFS listings do not
    // show them).
    bool ShowsFileSizes;
};

inline constexpr VolumeFormat VolumeFormats[] = {
    {TypeFat12, VolumeFamily::Fat, false, 39, SectorCountField::Small16, "Fat 12", false,
     "FAT12 format not supported", true},
    {TypeFat16Small, VolumeFamily::Fat, true, 39, SectorCountField::Small16, "Fat 16", false, nullptr, true},
    {TypeFat16, VolumeFamily::Fat, true, 39, SectorCountField::Large32, "Fat 16", false, nullptr, true},
    {TypeNtfs, VolumeFamily::Ntfs, true, 72, SectorCountField::OwnField, "NTFS", false, nullptr, false},
    {TypeFat32, VolumeFamily::Fat, false, 67, SectorCountField::Large32, "Fat32", true, "FAT32 format not supported",
     true},
    {TypeFat32Lba, VolumeFamily::Fat, false, 67, SectorCountField::Large32, nullptr, false,
     "FAT32 format not supported", true},
};

// The format a partition type names; nullptr for a type that names no volume (empty, extended,
// unknown).
constexpr const VolumeFormat* VolumeFormatOf(int type) {
    for (const VolumeFormat& f : VolumeFormats)
        if (f.Type == type) return &f;
    return nullptr;
}

// Links to the next extended boot record of a chain.
constexpr bool IsExtendedType(int type) { return type == TypeExtended || type == TypeExtendedLba; }
// A volume the operating system mounts and gives a drive letter.
constexpr bool IsMountableType(int type) { return VolumeFormatOf(type) != nullptr; }
// The file systems that are imaged; FAT12 and FAT32 volumes get letters but no copy.
constexpr bool IsSupportedType(int type) {
    const VolumeFormat* f = VolumeFormatOf(type);
    return f != nullptr && f->Imaged;
}
// The format of an imaged type; nullptr for every other.
constexpr const VolumeFormat* ImagedFormatOf(int type) { return IsSupportedType(type) ? VolumeFormatOf(type) : nullptr; }
// The information tables' name of a type ("Unknown" for one they do not name).
constexpr const char* InformationNameOf(int type, bool withFat32) {
    const VolumeFormat* f = VolumeFormatOf(type);
    if (f == nullptr || f->InformationName == nullptr || (f->NamedOnlyWithFat32 && !withFat32)) return "Unknown";
    return f->InformationName;
}
// Listings and logs show file sizes for drives of this type.
constexpr bool ShowsFileSizes(int type) {
    const VolumeFormat* f = VolumeFormatOf(type);
    return f != nullptr && f->ShowsFileSizes;
}

}  // namespace zelvorin
