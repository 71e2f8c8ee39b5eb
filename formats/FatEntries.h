// The entries of a FAT16 file allocation table, declared once for every layer that reads or
// writes one (the platform's volume writer as well as the FAT procedures above it): the reserved
// values, entry 1's state bits, and the one bounded walk along a cluster chain.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvorin {

constexpr std::uint16_t FatFree = 0x0000;
constexpr std::uint16_t FatBad = 0xFFF7;
constexpr std::uint16_t FatMediaEntry = 0xFFF8;
constexpr std::uint16_t FatEndOfChain = 0xFFFF;
// Entry 1 keeps the volume's state marks in its two high bits: set means the volume was
// unmounted cleanly, and no disk error was met while it was mounted. A cleared bit asks the
// next mount for a check, so a copy and a restore carry them unchanged.
constexpr std::uint16_t FatCleanShutdownBit = 0x8000;
constexpr std::uint16_t FatNoHardErrorBit = 0x4000;
constexpr std::uint16_t FatStateBits = FatCleanShutdownBit | FatNoHardErrorBit;

constexpr bool IsFatFree(std::uint16_t value) { return value == FatFree; }
constexpr bool IsFatBad(std::uint16_t value) { return value == FatBad; }
constexpr bool IsFatEndMark(std::uint16_t value) { return value >= FatMediaEntry; }
// A cluster in use: neither free nor marked bad.
constexpr bool IsFatUsed(std::uint16_t value) { return value != FatFree && value != FatBad; }
// A FAT value that links its cluster to a next one: not free (0), not the reserved value 1,
// not a bad-cluster mark (0xFFF7) and not an end-of-chain mark (0xFFF8 and up).
constexpr bool IsFatChainLink(std::uint16_t value) { return value > 1 && value < FatBad; }
// Entry 1 of a FAT rebuilt for a destination: an end mark carrying the source's state bits.
constexpr std::uint16_t FatEntryOneFrom(std::uint16_t sourceEntryOne) {
    return static_cast<std::uint16_t>((FatEndOfChain & ~FatStateBits) | (sourceEntryOne & FatStateBits));
}

// The successor of a cluster; an end-of-chain mark for a cluster the table does not hold.
inline std::uint16_t NextCluster(const std::vector<std::uint16_t>& fat, std::uint32_t cluster) {
    return cluster < fat.size() ? fat[cluster] : FatEndOfChain;
}

// How a chain walk ended.
enum class FatChainEnd {
    EndMark,     // a value that links nowhere: an end or bad mark, free, or the reserved value 1
    OutOfRange,  // a link to a cluster outside 2 .. limit - 1
    StepLimit,   // as many clusters as the range holds were walked: the chain loops
    Stopped,     // the visitor stopped the walk
};

// Walks the chain that starts at `first` through `fat`, handing each cluster met to `visit`
// (which returns false to stop). Clusters 2 .. limit - 1 may be walked (limit never past the
// table). The one stopping rule: a value that is not a chain link ends the chain, a link out of
// that range ends it, and no chain takes more steps than the range holds clusters, so a loop
// always ends. A first cluster below 2 walks nothing.
template <typename Visit>
FatChainEnd WalkFatChain(const std::vector<std::uint16_t>& fat, std::uint32_t first, std::size_t limit, Visit&& visit) {
    if (limit > fat.size()) limit = fat.size();
    if (first < 2) return FatChainEnd::EndMark;
    std::uint32_t cluster = first;
    for (std::size_t step = 0;; ++step) {
        if (cluster >= limit) return FatChainEnd::OutOfRange;
        if (step >= limit - 2) return FatChainEnd::StepLimit;
        if (!visit(cluster)) return FatChainEnd::Stopped;
        const std::uint16_t next = NextCluster(fat, cluster);
        if (!IsFatChainLink(next)) return FatChainEnd::EndMark;
        cluster = next;
    }
}

}  // namespace zelvorin
