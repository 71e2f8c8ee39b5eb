/*
 * Undoes and redoes the multi-sector protection of NTFS records and walks a record's attributes
 * into AttributeRef entries, with offsets counted from the record's start. A record read from disk
 * needs ApplyFixups before WalkAttributes, AttributeValue or AttributeRunList, because until then
 * each sector's last two bytes hold the update sequence number. ProtectFixups reverses this before
 * a write. Both directions share the layout checks in ReadSequenceLayout.
 */
#include "fs/NtfsRecord.h"

#include <cstring>

#include "fs/ListingText.h"
#include "fs/NtfsRecords.h"

namespace zelvorin {
namespace {

constexpr std::size_t Sector = 512;

struct SequenceLayout {
    std::size_t Offset = 0;   // of the sequence number; the entries follow
    std::size_t Sectors = 0;  // sectors the array covers
};

// Example: a 1024-byte record with offset 48 and count 3 keeps the sequence number at 48-49 and
// two entries at 50-53. The array ends at 54, inside the first sector, and covers sectors 0 and 1,
// since (3 - 1) * 512 = 1024 bytes. A count below 2 would cover no sector.
bool ReadSequenceLayout(std::span<const std::uint8_t> record, SequenceLayout& layout) {
    if (record.size() < Sector) return false;
    const auto& header = RecordAt<MultiSectorHeader>(record.data());
    const std::size_t offset = header.UpdateSequenceOffset.get();
    const std::size_t count = header.UpdateSequenceCount.get();
    if (count < 2 || (offset & 1) != 0 || offset < sizeof(MultiSectorHeader)) return false;
    // The array must end before byte 510, the first sector's own last two bytes, which it
    // restores.
    if (offset + 2 * count > Sector - 2) return false;  // the array lies in the first sector
    if ((count - 1) * Sector > record.size()) return false;
    layout.Offset = offset;
    layout.Sectors = count - 1;
    return true;
}

}  // namespace

bool HasSignature(std::span<const std::uint8_t> record, const char (&signature)[5]) {
    return record.size() >= 4 && std::memcmp(record.data(), signature, 4) == 0;
}

bool ApplyFixups(std::span<std::uint8_t> record) {
    SequenceLayout layout;
    if (!ReadSequenceLayout(record, layout)) return false;
    const std::uint8_t* number = record.data() + layout.Offset;
    // Every sector is checked before any is changed, so a refused record stays exactly as read.
    for (std::size_t k = 0; k < layout.Sectors; ++k) {
        const std::uint8_t* end = record.data() + k * Sector + Sector - 2;
        if (end[0] != number[0] || end[1] != number[1]) return false;
    }
    for (std::size_t k = 0; k < layout.Sectors; ++k) {
        std::uint8_t* end = record.data() + k * Sector + Sector - 2;
        // Entry k + 1 of the array, after the sequence number, holds sector k's real last two
        // bytes.
        std::memcpy(end, number + 2 + 2 * k, 2);
    }
    return true;
}

bool ProtectFixups(std::span<std::uint8_t> record) {
    SequenceLayout layout;
    if (!ReadSequenceLayout(record, layout)) return false;
    std::uint8_t* number = record.data() + layout.Offset;
    for (std::size_t k = 0; k < layout.Sectors; ++k) {
        std::uint8_t* end = record.data() + k * Sector + Sector - 2;
        // The sector's real bytes go into the array first; then the sequence number is stamped
        // over them.
        std::memcpy(number + 2 + 2 * k, end, 2);
        std::memcpy(end, number, 2);
    }
    return true;
}

std::string NameText(std::span<const std::uint8_t> bytes, std::size_t characters) {
    std::string text;
    // An odd trailing byte and characters beyond the buffer are dropped.
    const std::size_t available = std::min(characters, bytes.size() / 2);
    text.reserve(available);
    for (std::size_t i = 0; i < available; ++i) text += NameCharacter(RecordAt<Le16>(bytes.data(), 2 * i).get());
    return text;
}

bool WalkAttributes(std::span<const std::uint8_t> record, std::vector<AttributeRef>& attributes) {
    attributes.clear();
    if (record.size() < sizeof(MftRecordHeader)) return false;
    const auto& header = RecordAt<MftRecordHeader>(record.data());
    std::size_t end = record.size();
    const std::size_t inUse = header.BytesInUse.get();
    // A BytesInUse of 0, or one at or past the buffer's size, is ignored, and the buffer's size
    // bounds the walk.
    if (inUse != 0 && inUse < end) end = inUse;
    std::size_t offset = header.FirstAttributeOffset.get();
    if (offset < sizeof(MftRecordHeader)) return false;

    // Every attribute is at least a header long, so the walk ends within end / 16 steps.
    while (offset + 4 <= end) {
        const std::uint32_t type = RecordAt<Le32>(record.data(), offset).get();
        if (type == AttrEnd) return true;
        if (offset + sizeof(AttributeHeader) > end) return false;
        const auto& common = RecordAt<AttributeHeader>(record.data(), offset);
        const std::uint32_t length = common.Length.get();
        // A length of at least 16 makes every step advance, and the upper bound keeps the
        // attribute inside end.
        if (length < sizeof(AttributeHeader) || length > end - offset) return false;

        AttributeRef a;
        a.Offset = offset;
        a.Type = type;
        a.Length = length;
        a.NonResident = common.NonResident != 0;
        const std::size_t nameOffset = common.NameOffset.get();
        const std::size_t nameBytes = 2 * std::size_t(common.NameLength);
        if (nameBytes != 0) {
            // Name, value and run list are checked against the attribute's length, which already
            // lies inside end.
            if (nameOffset + nameBytes > length) return false;
            a.Name = NameText(record.subspan(offset + nameOffset, nameBytes), common.NameLength);
        }
        if (a.NonResident) {
            if (length < sizeof(NonResidentAttributeHeader)) return false;
            const auto& n = RecordAt<NonResidentAttributeHeader>(record.data(), offset);
            const std::size_t runs = n.RunListOffset.get();
            // The run list must start after the 64-byte header and inside the attribute; it is
            // taken to run to the attribute's end.
            if (runs < sizeof(NonResidentAttributeHeader) || runs >= length) return false;
            a.RunListOffset = offset + runs;
            a.RunListLength = length - runs;
            a.StartingVcn = n.StartingVcn.get();
            a.LastVcn = n.LastVcn.get();
            a.AllocatedSize = n.AllocatedSize.get();
            a.DataSize = n.DataSize.get();
        } else {
            if (length < sizeof(ResidentAttributeHeader)) return false;
            const auto& r = RecordAt<ResidentAttributeHeader>(record.data(), offset);
            const std::size_t valueOffset = r.ValueOffset.get();
            const std::size_t valueLength = r.ValueLength.get();
            if (valueOffset > length || valueLength > length - valueOffset) return false;
            a.ValueOffset = offset + valueOffset;
            a.ValueLength = valueLength;
            // A resident value's size is its length, so DataSize means the same for both kinds.
            a.DataSize = valueLength;
        }
        attributes.push_back(std::move(a));
        offset += length;
    }
    return false;  // no end marker inside the record
}

std::span<const std::uint8_t> AttributeValue(std::span<const std::uint8_t> record, const AttributeRef& attribute) {
    // Returns an empty span for the wrong kind of attribute or for an AttributeRef that does not
    // fit this buffer.
    if (attribute.NonResident || attribute.ValueOffset + attribute.ValueLength > record.size()) return {};
    return record.subspan(attribute.ValueOffset, attribute.ValueLength);
}

std::span<const std::uint8_t> AttributeRunList(std::span<const std::uint8_t> record, const AttributeRef& attribute) {
    if (!attribute.NonResident || attribute.RunListOffset + attribute.RunListLength > record.size()) return {};
    return record.subspan(attribute.RunListOffset, attribute.RunListLength);
}

}  // namespace zelvorin
