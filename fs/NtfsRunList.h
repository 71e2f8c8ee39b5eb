// Run lists (the cluster map of a non-resident attribute): decoded with every field checked
// against the list's end and every allocated run checked against the volume's end.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace zelvorin {

struct ClusterRun {
    std::uint64_t Vcn = 0;     // first cluster of the run within the attribute
    std::uint64_t Length = 0;  // clusters
    std::uint64_t Lcn = 0;     // first cluster on the volume; meaningless for a sparse run
    bool Sparse = false;       // a run without an offset field: no clusters on the volume
};

// Decodes the run list in `bytes` (it must end with a header byte 0 inside them), whose first
// run starts at startingVcn, appending to `runs`. Each run is a header byte (low four bits:
// size of the length field, high four bits: size of the signed offset field), the length and
// the offset from the previous run's cluster, little-endian. Fails, leaving `runs` as they
// were, on a field that runs past the end, a length field of 0 or more than 8 bytes, an offset
// field of more than 8 bytes, a run of length 0, a cluster number below 0, or an allocated run
// that ends beyond totalClusters.
bool DecodeRunList(std::span<const std::uint8_t> bytes, std::uint64_t startingVcn, std::uint64_t totalClusters,
                   std::vector<ClusterRun>& runs);

// Sum of the lengths of the runs that are not sparse.
std::uint64_t AllocatedClusters(const std::vector<ClusterRun>& runs);

}  // namespace zelvorin
