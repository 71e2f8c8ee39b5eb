// Gathers the steps of a whole-partition pass into large transfers. A pass walks its clusters
// in order as steps of the one-cluster (FAT) or eight-cluster (NTFS) way; each step says
// whether that way would transfer its clusters. Consecutive transferring steps whose clusters
// follow on without a gap are gathered into a span of at most RunTransferSectors sectors and
// moved (or read) in one transfer. When the span completes, each step is finished as a
// successful transfer; when it fails, each step is done again the one-cluster way, so that the
// disks, the logs and the bad marks end exactly as that way leaves them. Steps that transfer
// nothing (a cluster handed to the relocation) are done the one-cluster way at once.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace zelvorin {

struct ClusterStep {
    std::uint64_t First = 0;  // first cluster
    std::uint32_t Count = 0;  // clusters it covers
    bool Transfers = false;   // the one-cluster way would move (or read) these clusters
};

class ClusterSpans {
public:
    // Moves or reads `count` clusters from `first` in one transfer; true when it completed.
    using SpanTransfer = std::function<bool(std::uint64_t first, std::uint64_t count)>;
    using StepAction = std::function<void(const ClusterStep&)>;

    // `clusterSectors`: sectors per cluster; `finish` completes a step whose clusters the
    // span moved; `single` does a step the one-cluster way.
    ClusterSpans(std::uint32_t clusterSectors, SpanTransfer transfer, StepAction finish, StepAction single);

    // Told the first cluster of the next span when a gap ends the span before it, just before
    // that one moves: the reads of the next span can then start while this one is moved.
    using SpanAhead = std::function<void(std::uint64_t first)>;
    void ReadAheadWith(SpanAhead ahead) { ahead_ = std::move(ahead); }

    // Steps come in ascending cluster order.
    void Add(const ClusterStep& step);
    // Moves what is still gathered. Call at the end of the pass.
    void Flush();

private:
    std::uint64_t maxClusters_;
    SpanTransfer transfer_;
    StepAction finish_;
    StepAction single_;
    SpanAhead ahead_;
    std::vector<ClusterStep> pending_;
    std::uint64_t pendingClusters_ = 0;
};

}  // namespace zelvorin
