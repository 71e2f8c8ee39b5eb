// Hand-made FAT directory slots for the reader tests.
#pragma once
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/FatDirectorySlot.h"

namespace zelvorin::fstest {

// A slot with the 11 name bytes given as they lie on disk ("README  TXT").
inline FatDirectorySlot Slot(const char (&name11)[12], std::uint8_t attribute = AttributeArchive,
                             std::uint16_t cluster = 2, std::uint32_t size = 100) {
    FatDirectorySlot slot{};
    std::memcpy(slot.BaseName, name11, 8);
    std::memcpy(slot.Extension, name11 + 8, 3);
    slot.Attribute = attribute;
    slot.FirstCluster.set(cluster);
    slot.Size.set(size);
    slot.Date.set(std::uint16_t(((1998 - 1980) << 9) | (6 << 5) | 1));
    slot.Time.set(std::uint16_t(12 << 11));
    return slot;
}

// The long-name slots of `name` in disk order (the last part first).
inline std::vector<FatDirectorySlot> LongNameSlots(const std::string& name) {
    const std::size_t parts = (name.size() + 12) / 13;
    std::vector<FatDirectorySlot> slots;
    for (std::size_t p = parts; p-- > 0;) {
        FatLongNameSlot l{};
        l.Order = static_cast<std::uint8_t>((p + 1) | (p + 1 == parts ? 0x40 : 0));
        l.Attribute = AttributeLongName;
        std::uint16_t units[13];
        for (std::size_t k = 0; k < 13; ++k) {
            const std::size_t at = p * 13 + k;
            units[k] = at < name.size() ? std::uint8_t(name[at]) : at == name.size() ? 0 : 0xFFFF;
        }
        for (int k = 0; k < 5; ++k) l.Chars1[k].set(units[k]);
        for (int k = 0; k < 6; ++k) l.Chars2[k].set(units[5 + k]);
        for (int k = 0; k < 2; ++k) l.Chars3[k].set(units[11 + k]);
        FatDirectorySlot s;
        std::memcpy(&s, &l, sizeof s);
        slots.push_back(s);
    }
    return slots;
}

// A named file with its long-name slots in front.
inline std::vector<FatDirectorySlot> WithLongName(const std::string& longName, const FatDirectorySlot& slot) {
    std::vector<FatDirectorySlot> slots = LongNameSlots(longName);
    slots.push_back(slot);
    return slots;
}

inline std::vector<std::uint8_t> Bytes(const std::vector<FatDirectorySlot>& slots, std::size_t minimumBytes = 0) {
    std::vector<std::uint8_t> bytes(std::max(slots.size() * 32, minimumBytes), 0);
    if (!slots.empty()) std::memcpy(bytes.data(), slots.data(), slots.size() * 32);
    return bytes;
}

}  // namespace zelvorin::fstest
