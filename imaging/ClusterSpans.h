// Gathers the steps of a whole-partition pass into large transfers. A pass walks its clusters
// in order as steps of the one-cluster (FAT) or eight-cluster (NTFS) way; each step says
// whether that way would transfer its clusters. Consecutive transferring steps whose clusters
// follow on without a gap are gathered into a span of at most RunTransferSectors sectors and
// moved (or read) in one transfer. When the span completes, each step is finished as a
// successful transfer; when it fails, each step is done again the one-cluster way, so that the
// disks, the logs and the bad marks end exactly as that way leaves them. Steps that transfer
// nothing (a cluster handed to the relocation) are done the one-cluster way, after every span
// before them.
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

    // Told each span (first cluster, clusters) as soon as it is gathered, before the span in
    // front of it moves: the span is then held back until the next one is gathered (or a step
    // done its own way, or Flush, comes), so that its reads go on while the one before is moved.
    // The spans are moved in the order they were named.
    using SpanAhead = std::function<void(std::uint64_t first, std::uint64_t count)>;
    void ReadAheadWith(SpanAhead ahead) { ahead_ = std::move(ahead); }

    // A pass that ends without Flush has the runs named ahead dropped unread.
    ~ClusterSpans();
    ClusterSpans(const ClusterSpans&) = delete;
    ClusterSpans& operator=(const ClusterSpans&) = delete;

    // Steps come in ascending cluster order.
    void Add(const ClusterStep& step);
    // Moves what is still gathered or held back. Call at the end of the pass.
    void Flush();

private:
    // Ends the span being gathered: named ahead and held back, or moved at once.
    void Close();
    // Moves the span held back, if any.
    void MoveHeld();
    void Move(const std::vector<ClusterStep>& steps);

    std::uint64_t maxClusters_;
    SpanTransfer transfer_;
    StepAction finish_;
    StepAction single_;
    SpanAhead ahead_;
    std::vector<ClusterStep> pending_;
    std::vector<ClusterStep> held_;
    std::uint64_t pendingClusters_ = 0;
};

}  // namespace zelvorin
