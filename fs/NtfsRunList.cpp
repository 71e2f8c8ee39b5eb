/*
 * Decodes NTFS run lists into ClusterRun entries and sums their allocated clusters. DecodeRunList
 * keeps a running VCN and cluster number, adding each run's length and signed offset. It appends
 * its runs only after the whole list has decoded.
 */
#include "fs/NtfsRunList.h"

#include <limits>

namespace zelvorin {
namespace {

// This bounds VCNs and lengths, so vcn + length stays within a signed 64-bit value.
constexpr std::uint64_t MaxVcn = std::uint64_t(std::numeric_limits<std::int64_t>::max());

std::uint64_t ReadUnsigned(const std::uint8_t* p, unsigned size) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

std::int64_t ReadSigned(const std::uint8_t* p, unsigned size) {
    std::uint64_t v = ReadUnsigned(p, size);
    // A field shorter than eight bytes with its top bit set is negative; for example, the two
    // bytes FF FF read as -1.
    if (size < 8 && (p[size - 1] & 0x80)) v |= ~std::uint64_t(0) << (8 * size);  // extend the sign
    return static_cast<std::int64_t>(v);
}

}  // namespace

bool DecodeRunList(std::span<const std::uint8_t> bytes, std::uint64_t startingVcn, std::uint64_t totalClusters,
                   std::vector<ClusterRun>& runs) {
    std::vector<ClusterRun> found;
    std::uint64_t vcn = startingVcn;
    std::int64_t lcn = 0;
    std::size_t at = 0;
    // Every run takes at least two bytes, so the walk ends within the list's size.
    while (true) {
        if (at >= bytes.size()) return false;  // no end mark inside the attribute
        const std::uint8_t header = bytes[at];
        if (header == 0) break;
        const unsigned lengthSize = header & 0x0F;
        const unsigned offsetSize = header >> 4;
        if (lengthSize == 0 || lengthSize > 8 || offsetSize > 8) return false;
        if (bytes.size() - at - 1 < lengthSize + offsetSize) return false;
        const std::uint8_t* p = bytes.data() + at + 1;
        const std::uint64_t length = ReadUnsigned(p, lengthSize);
        // Example: header 0x21 gives a 1-byte length and a 2-byte offset, so bytes 18 34 12 make a
        // run of 24 clusters starting 0x1234 clusters past the previous run's start.
        if (length == 0 || length > MaxVcn || vcn > MaxVcn - length) return false;
        ClusterRun run;
        run.Vcn = vcn;
        run.Length = length;
        if (offsetSize == 0) {
            run.Sparse = true;
        } else {
            const std::int64_t delta = ReadSigned(p + lengthSize, offsetSize);
            // An offset that would overflow the running cluster number is refused before it is
            // added.
            if ((delta > 0 && lcn > std::numeric_limits<std::int64_t>::max() - delta) ||
                (delta < 0 && lcn < std::numeric_limits<std::int64_t>::min() - delta))
                return false;
            lcn += delta;
            if (lcn < 0) return false;
            run.Lcn = std::uint64_t(lcn);
            // The check is written so Lcn + length cannot overflow; the run must end at or before
            // totalClusters.
            if (run.Lcn > totalClusters || length > totalClusters - run.Lcn) return false;  // past the volume
        }
        found.push_back(run);
        vcn += length;
        at += 1 + lengthSize + offsetSize;
    }
    // Only a fully decoded list reaches runs, so a failure leaves them unchanged.
    runs.insert(runs.end(), found.begin(), found.end());
    return true;
}

std::uint64_t AllocatedClusters(const std::vector<ClusterRun>& runs) {
    std::uint64_t total = 0;
    for (const ClusterRun& r : runs)
        if (!r.Sparse) total += r.Length;
    return total;
}

}  // namespace zelvorin
