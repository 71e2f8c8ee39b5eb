#include "imaging/ClusterSpans.h"

#include "disk/SectorRuns.h"

namespace zelvorin {

ClusterSpans::ClusterSpans(std::uint32_t clusterSectors, SpanTransfer transfer, StepAction finish, StepAction single)
    : maxClusters_(clusterSectors == 0 ? 0 : RunTransferSectors / clusterSectors),
      transfer_(std::move(transfer)),
      finish_(std::move(finish)),
      single_(std::move(single)) {}

void ClusterSpans::Add(const ClusterStep& step) {
    // A span of one step would be that step's own transfer: it is simply done that way.
    if (!step.Transfers || maxClusters_ <= step.Count) {
        Flush();
        single_(step);
        return;
    }
    const bool follows = !pending_.empty() && pending_.back().First + pending_.back().Count == step.First;
    if (!pending_.empty() && (!follows || pendingClusters_ + step.Count > maxClusters_)) {
        if (!follows && ahead_) ahead_(step.First);
        Flush();
    }
    pending_.push_back(step);
    pendingClusters_ += step.Count;
}

void ClusterSpans::Flush() {
    if (pending_.empty()) return;
    std::vector<ClusterStep> steps;
    steps.swap(pending_);
    pendingClusters_ = 0;
    if (steps.size() == 1) {
        single_(steps.front());
        return;
    }
    std::uint64_t count = 0;
    for (const ClusterStep& s : steps) count += s.Count;
    const bool ok = transfer_(steps.front().First, count);
    for (const ClusterStep& s : steps) {
        if (ok)
            finish_(s);
        else
            single_(s);
    }
}

}  // namespace zelvorin
