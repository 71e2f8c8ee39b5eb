/*
 * Rewrites MFT run lists in three steps whose types chain together: SplitRun's runs feed
 * EncodeRunList, and the bytes it produces feed ReplaceRunList. ReplaceRunList builds the new
 * record in a separate buffer and swaps it in only when it fits.
 */
#include "imaging/NtfsRunWriter.h"

#include <algorithm>
#include <cstring>

#include "fs/NtfsRecord.h"
#include "fs/NtfsRecords.h"

namespace zelvorin {
namespace {

// Writes the low `size` bytes of v's two's-complement form, least significant first, so -50 with
// size 1 gives 0xCE.
void PutField(std::vector<std::uint8_t>& out, std::int64_t v, unsigned size) {
    const auto bits = static_cast<std::uint64_t>(v);
    for (unsigned i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

std::size_t RoundUp8(std::size_t n) { return (n + 7) & ~std::size_t(7); }

}  // namespace

unsigned RunFieldSize(std::int64_t v) {
    unsigned n = 1;
    while (n < 8 && (v < -(std::int64_t(1) << (8 * n - 1)) || v >= (std::int64_t(1) << (8 * n - 1)))) ++n;
    return n;
}

std::vector<std::uint8_t> EncodeRunList(const std::vector<ClusterRun>& runs) {
    std::vector<std::uint8_t> out;
    std::int64_t previous = 0;
    for (const ClusterRun& r : runs) {
        const auto length = static_cast<std::int64_t>(r.Length);
        const unsigned lengthSize = RunFieldSize(length);
        // A sparse run has offset size 0 in the high nibble and leaves `previous` alone, so the
        // next run's offset still counts from the last placed run.
        if (r.Sparse) {
            out.push_back(static_cast<std::uint8_t>(lengthSize));
            PutField(out, length, lengthSize);
            continue;
        }
        // Offsets are deltas and may be negative: after a run at 100, a run at 50 gets -50.
        const std::int64_t offset = static_cast<std::int64_t>(r.Lcn) - previous;
        const unsigned offsetSize = RunFieldSize(offset);
        out.push_back(static_cast<std::uint8_t>(lengthSize | (offsetSize << 4)));
        PutField(out, length, lengthSize);
        PutField(out, offset, offsetSize);
        previous = static_cast<std::int64_t>(r.Lcn);
    }
    // This 0 header byte ends the list and is part of what ReplaceRunList copies in.
    out.push_back(0);
    return out;
}

std::vector<ClusterRun> SplitRun(const std::vector<ClusterRun>& runs, std::uint64_t oldCluster,
                                 std::uint64_t newCluster) {
    std::vector<ClusterRun> out;
    for (const ClusterRun& r : runs) {
        // The subtraction form tests Lcn <= oldCluster < Lcn+Length without computing Lcn+Length,
        // which could overflow.
        if (r.Sparse || oldCluster < r.Lcn || oldCluster - r.Lcn >= r.Length) {
            out.push_back(r);
            continue;
        }
        // Example: run Vcn 0, Length 10, Lcn 100, with cluster 103 moved to 500, gives {0,3,100},
        // {3,1,500} and {4,6,104}.
        const std::uint64_t before = oldCluster - r.Lcn;
        const std::uint64_t after = r.Length - before - 1;
        if (before > 0) out.push_back({r.Vcn, before, r.Lcn, false});
        out.push_back({r.Vcn + before, 1, newCluster, false});
        if (after > 0) out.push_back({r.Vcn + before + 1, after, oldCluster + 1, false});
    }
    return out;
}

bool ReplaceRunList(std::vector<std::uint8_t>& record, std::size_t attributeOffset,
                    std::span<const std::uint8_t> runList) {
    std::vector<AttributeRef> attributes;
    // The attribute is found by its exact header offset; an offset inside an attribute matches
    // nothing.
    if (!WalkAttributes(record, attributes)) return false;
    auto it = std::find_if(attributes.begin(), attributes.end(),
                           [&](const AttributeRef& a) { return a.Offset == attributeOffset; });
    if (it == attributes.end() || !it->NonResident) return false;
    const auto& header = RecordAt<MftRecordHeader>(record.data());
    std::size_t allocated = header.BytesAllocated.get();
    // A header claiming 0 bytes, or more than the buffer holds, is bounded by the buffer's size.
    if (allocated == 0 || allocated > record.size()) allocated = record.size();

    const std::size_t runsAt = it->RunListOffset - it->Offset;  // from the attribute's start
    // An empty list still gets its end byte. Example: a run list starting 0x40 into the attribute
    // with 9 bytes gives RoundUp8(73) = 80.
    const std::size_t newLength = RoundUp8(runsAt + runList.size() + (runList.empty() ? 1 : 0));
    // The attributes that followed, as they stand, up to the end marker.
    const std::size_t followStart = it->Offset + it->Length;
    // The copied block ends where the last attribute WalkAttributes returns ends.
    const std::size_t followEnd = attributes.back().Offset + attributes.back().Length;
    const std::vector<std::uint8_t> following(record.begin() + std::ptrdiff_t(followStart),
                                              record.begin() + std::ptrdiff_t(followEnd));
    const std::size_t endMarker = it->Offset + newLength + following.size();
    // The end marker is counted as 8 bytes.
    const std::size_t bytesInUse = endMarker + 8;
    if (bytesInUse > allocated || newLength > 0xFFFFFFFFu) return false;

    // Bytes up to the run list start are kept; everything after it is rebuilt or zeroed, in a new
    // buffer so that every false return leaves `record` untouched.
    std::vector<std::uint8_t> out(record.begin(), record.begin() + std::ptrdiff_t(it->RunListOffset));
    out.resize(record.size(), 0);
    std::copy(runList.begin(), runList.end(), out.begin() + std::ptrdiff_t(it->RunListOffset));
    std::copy(following.begin(), following.end(), out.begin() + std::ptrdiff_t(it->Offset + newLength));
    RecordAt<Le32>(out.data(), endMarker).set(AttrEnd);
    RecordAt<AttributeHeader>(out.data(), it->Offset).Length.set(static_cast<std::uint32_t>(newLength));
    RecordAt<MftRecordHeader>(out.data()).BytesInUse.set(static_cast<std::uint32_t>(bytesInUse));
    record = std::move(out);
    return true;
}

}  // namespace zelvorin
