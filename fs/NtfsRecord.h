// Reading one NTFS multi-sector record ("FILE" record or "INDX" block) safely: its update
// sequence, taken from the record's own header so that NT-era and later layouts both work,
// and its attributes, every field checked against the record's end before it is used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zelvorin {

// The buffer starts with the four signature characters ("FILE", "INDX").
bool HasSignature(std::span<const std::uint8_t> record, const char (&signature)[5]);

// Puts back the last two bytes of every sector of the record from its update sequence array,
// whose offset and entry count come from bytes 4-7 of the record. The record is refused
// (false, buffer unchanged) when the array does not lie inside the first sector, when it
// describes more sectors than the buffer holds, or when a sector's last two bytes do not carry
// the update sequence number (a torn write). A record shorter than its array describes is
// refused too; a longer buffer is fixed for the sectors the array covers.
bool ApplyFixups(std::span<std::uint8_t> record);

// The reverse, before a record is written: every covered sector's last two bytes go into the
// array and the update sequence number takes their place. False when the array is unusable.
bool ProtectFixups(std::span<std::uint8_t> record);

// One attribute of a record, all offsets from the record's start and already checked to lie
// inside the attribute.
struct AttributeRef {
    std::size_t Offset = 0;
    std::uint32_t Type = 0;
    std::uint32_t Length = 0;
    bool NonResident = false;
    std::string Name;  // in the ANSI code page, "" for an unnamed attribute
    // Resident attributes: the value.
    std::size_t ValueOffset = 0;
    std::size_t ValueLength = 0;
    // Non-resident attributes: the run list (to the attribute's end) and the sizes.
    std::size_t RunListOffset = 0;
    std::size_t RunListLength = 0;
    std::uint64_t StartingVcn = 0;
    std::uint64_t LastVcn = 0;
    std::uint64_t AllocatedSize = 0;
    std::uint64_t DataSize = 0;
};

// Walks the attributes of a fixed-up "FILE" record from the offset in bytes 20-21 to the end
// marker, within the record's bytes in use. False (with the attributes found before it) when
// an attribute is malformed: a length below its header, beyond the record, a name or value
// or run list outside the attribute, or a missing end marker.
bool WalkAttributes(std::span<const std::uint8_t> record, std::vector<AttributeRef>& attributes);

// The bytes of a resident attribute's value or a non-resident attribute's run list.
std::span<const std::uint8_t> AttributeValue(std::span<const std::uint8_t> record, const AttributeRef& attribute);
std::span<const std::uint8_t> AttributeRunList(std::span<const std::uint8_t> record, const AttributeRef& attribute);

// A name of 16-bit characters on disk as text of the ANSI code page.
std::string NameText(std::span<const std::uint8_t> bytes, std::size_t characters);

}  // namespace zelvorin
