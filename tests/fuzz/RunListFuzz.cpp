// A run list decoded against a volume size: the input's first byte chooses the volume size,
// the next eight bytes the starting VCN; every run found must lie inside the volume.
#include <cstring>

#include "fs/NtfsRunList.h"

using namespace zelvorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    const std::uint64_t totalClusters = std::uint64_t(1) << (data[0] % 40);
    std::uint64_t startingVcn = 0;
    std::memcpy(&startingVcn, data + 1, 8);
    std::vector<ClusterRun> runs;
    if (!DecodeRunList({data + 9, size - 9}, startingVcn, totalClusters, runs)) return 0;
    std::uint64_t vcn = startingVcn;
    for (const ClusterRun& r : runs) {
        if (r.Vcn != vcn || r.Length == 0) __builtin_trap();
        if (!r.Sparse && (r.Lcn >= totalClusters || r.Length > totalClusters - r.Lcn)) __builtin_trap();
        vcn += r.Length;
    }
    return 0;
}
