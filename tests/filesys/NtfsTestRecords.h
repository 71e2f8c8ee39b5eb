// Editing NTFS records of test volumes: taking attributes out of a fixed-up record, putting a
// record together from attributes, encoding run lists and attribute lists.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fs/NtfsRecord.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsRunList.h"
#include "fs/NtfsVolume.h"
#include "formats/Le.h"

namespace zelvorin::fstest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes RawAttribute(const Bytes& record, const AttributeRef& a) {
    return Bytes(record.begin() + std::ptrdiff_t(a.Offset), record.begin() + std::ptrdiff_t(a.Offset + a.Length));
}

// The record with its attributes replaced by `attributes` (raw bytes, in order) and the end
// marker; the header and the update sequence stay.
inline Bytes RebuildRecord(const Bytes& record, const std::vector<Bytes>& attributes) {
    Bytes b = record;
    std::size_t at = RecordAt<MftRecordHeader>(b.data()).FirstAttributeOffset.get();
    std::fill(b.begin() + std::ptrdiff_t(at), b.end(), 0);
    for (const Bytes& a : attributes) {
        std::memcpy(b.data() + at, a.data(), a.size());
        at += a.size();
    }
    RecordAt<Le32>(b.data(), at).set(AttrEnd);
    RecordAt<MftRecordHeader>(b.data()).BytesInUse.set(static_cast<std::uint32_t>(at + 8));
    return b;
}

inline unsigned ByteCount(std::uint64_t v) {
    unsigned n = 1;
    const auto s = static_cast<std::int64_t>(v);
    while (n < 8 && (s < -(std::int64_t(1) << (8 * n - 1)) || s >= (std::int64_t(1) << (8 * n - 1)))) ++n;
    return n;
}

// A run list for the runs (their Lcn and Length; sparse runs get no offset), with its end mark.
inline Bytes EncodeRunList(const std::vector<ClusterRun>& runs) {
    Bytes out;
    std::int64_t lcn = 0;
    for (const ClusterRun& r : runs) {
        // Lengths are written with room for a sign bit, as NTFS itself writes them.
        const unsigned lengthSize = ByteCount(r.Length);
        const std::int64_t delta = r.Sparse ? 0 : std::int64_t(r.Lcn) - lcn;
        const unsigned offsetSize = r.Sparse ? 0 : ByteCount(std::uint64_t(delta));
        out.push_back(static_cast<std::uint8_t>(lengthSize | (offsetSize << 4)));
        for (unsigned i = 0; i < lengthSize; ++i) out.push_back(static_cast<std::uint8_t>(r.Length >> (8 * i)));
        for (unsigned i = 0; i < offsetSize; ++i)
            out.push_back(static_cast<std::uint8_t>(std::uint64_t(delta) >> (8 * i)));
        if (!r.Sparse) lcn = std::int64_t(r.Lcn);
    }
    out.push_back(0);
    return out;
}

// A non-resident attribute with its run list replaced (the attribute grows or shrinks to fit).
inline Bytes WithRunList(const Bytes& attribute, const Bytes& runList) {
    const std::size_t runsAt = RecordAt<NonResidentAttributeHeader>(attribute.data()).RunListOffset.get();
    Bytes b(attribute.begin(), attribute.begin() + std::ptrdiff_t(runsAt));
    b.insert(b.end(), runList.begin(), runList.end());
    b.resize((b.size() + 7) / 8 * 8, 0);
    RecordAt<Le32>(b.data(), 4).set(static_cast<std::uint32_t>(b.size()));
    return b;
}

// One entry of an attribute list.
struct AttributeListItem {
    std::uint32_t Type;
    std::string Name;
    std::uint64_t StartingVcn;
    std::uint64_t Reference;  // record number and sequence number
    std::uint16_t Instance;
};

inline Bytes AttributeListValue(const std::vector<AttributeListItem>& entries) {
    Bytes v;
    for (const AttributeListItem& e : entries) {
        Bytes b((26 + 2 * e.Name.size() + 7) / 8 * 8, 0);
        RecordAt<Le32>(b.data(), 0).set(e.Type);
        RecordAt<Le16>(b.data(), 4).set(static_cast<std::uint16_t>(b.size()));
        b[6] = static_cast<std::uint8_t>(e.Name.size());
        b[7] = 26;
        RecordAt<Le64>(b.data(), 8).set(e.StartingVcn);
        RecordAt<Le64>(b.data(), 16).set(e.Reference);
        RecordAt<Le16>(b.data(), 24).set(e.Instance);
        for (std::size_t i = 0; i < e.Name.size(); ++i)
            RecordAt<Le16>(b.data(), 26 + 2 * i).set(std::uint8_t(e.Name[i]));
        v.insert(v.end(), b.begin(), b.end());
    }
    return v;
}

// A resident unnamed attribute of the given type holding `value`.
inline Bytes ResidentAttribute(std::uint32_t type, const Bytes& value, std::uint16_t instance) {
    Bytes a((24 + value.size() + 7) / 8 * 8, 0);
    RecordAt<Le32>(a.data(), 0).set(type);
    RecordAt<Le32>(a.data(), 4).set(static_cast<std::uint32_t>(a.size()));
    RecordAt<Le16>(a.data(), 10).set(24);
    RecordAt<Le16>(a.data(), 14).set(instance);
    RecordAt<Le32>(a.data(), 16).set(static_cast<std::uint32_t>(value.size()));
    RecordAt<Le16>(a.data(), 20).set(24);
    std::memcpy(a.data() + 24, value.data(), value.size());
    return a;
}

// Moves a folder's index allocation into MFT record `extensionNumber` (a free record of the
// first MFT run) and gives the folder an attribute list naming every attribute and where it
// lives, as NT does when a record fills up. Returns what went wrong, or nothing.
inline std::string MoveIndexAllocationToExtension(const NtfsVolume& v, std::uint64_t folder,
                                                  std::uint64_t extensionNumber) {
    Bytes base;
    std::vector<AttributeRef> attributes;
    if (!ReadMftRecord(v, folder, base) || !WalkAttributes(base, attributes)) return "folder record unreadable";
    const std::uint64_t baseReference =
        folder | (std::uint64_t(RecordAt<MftRecordHeader>(base.data()).SequenceNumber.get()) << 48);
    const std::uint16_t extensionSequence = 1;
    const std::uint64_t extensionReference = extensionNumber | (std::uint64_t(extensionSequence) << 48);

    std::vector<Bytes> kept;
    Bytes moved;
    std::vector<AttributeListItem> list;
    std::uint16_t nextInstance = 0;
    for (const AttributeRef& a : attributes) {
        const Bytes raw = RawAttribute(base, a);
        const std::uint16_t instance = RecordAt<AttributeHeader>(raw.data()).Instance.get();
        nextInstance = std::max<std::uint16_t>(nextInstance, static_cast<std::uint16_t>(instance + 1));
        const bool move = a.Type == AttrIndexAllocation;
        list.push_back({a.Type, a.Name, a.StartingVcn, move ? extensionReference : baseReference, instance});
        if (move)
            moved = raw;
        else
            kept.push_back(raw);
    }
    if (moved.empty()) return "the folder has no index allocation";
    kept.insert(kept.begin() + 1, ResidentAttribute(AttrAttributeList, AttributeListValue(list), nextInstance));
    RecordAt<MftRecordHeader>(base.data()).NextAttributeId.set(static_cast<std::uint16_t>(nextInstance + 1));
    if (!WriteMftRecord(v, folder, RebuildRecord(base, kept))) return "cannot write the folder record";

    Bytes extension = base;  // the same header, then only the moved attribute
    auto& header = RecordAt<MftRecordHeader>(extension.data());
    header.BaseRecord.set(baseReference);
    header.SequenceNumber.set(extensionSequence);
    header.LinkCount.set(0);
    header.RecordFlags.set(MftRecordInUse);
    RecordAt<Le32>(extension.data(), 44).set(static_cast<std::uint32_t>(extensionNumber));  // its own number
    if (!WriteMftRecord(v, extensionNumber, RebuildRecord(extension, {moved}))) return "cannot write the extension";
    return {};
}

}  // namespace zelvorin::fstest
