/*
 * Gathers steps in pending_ until a gap, the size limit or a step done alone closes the span. The
 * span is then moved at once or, with read-ahead, held in held_ until the next span is named, so
 * at most one span waits.
 */
#include "imaging/ClusterSpans.h"

#include "disk/SectorRuns.h"

namespace zelvorin {

ClusterSpans::ClusterSpans(std::uint32_t clusterSectors, SpanTransfer transfer, StepAction finish, StepAction single)
    : maxClusters_(clusterSectors == 0 ? 0 : RunTransferSectors / clusterSectors),
      transfer_(std::move(transfer)),
      finish_(std::move(finish)),
      single_(std::move(single)) {}

ClusterSpans::~ClusterSpans() {
    if (ahead_) DropRunsAhead();
}

void ClusterSpans::Add(const ClusterStep& step) {
    // A span of one step would be that step's own transfer: it is simply done that way.
    if (!step.Transfers || maxClusters_ <= step.Count) {
        Flush();
        single_(step);
        return;
    }
    const bool follows = !pending_.empty() && pending_.back().First + pending_.back().Count == step.First;
    if (!pending_.empty() && (!follows || pendingClusters_ + step.Count > maxClusters_)) Close();
    pending_.push_back(step);
    pendingClusters_ += step.Count;
}

void ClusterSpans::Flush() {
    Close();
    MoveHeld();
}

void ClusterSpans::Close() {
    if (pending_.empty()) return;
    std::vector<ClusterStep> steps;
    steps.swap(pending_);
    pendingClusters_ = 0;
    // A one-step span is done alone, after the held span, to keep the order.
    if (steps.size() == 1) {
        MoveHeld();
        single_(steps.front());
        return;
    }
    if (!ahead_) {
        Move(steps);
        return;
    }
    std::uint64_t count = 0;
    for (const ClusterStep& s : steps) count += s.Count;
    // The new span is named before the held one moves, so its reads run during that move.
    ahead_(steps.front().First, count);
    MoveHeld();
    held_ = std::move(steps);
}

void ClusterSpans::MoveHeld() {
    if (held_.empty()) return;
    std::vector<ClusterStep> steps;
    steps.swap(held_);
    Move(steps);
}

void ClusterSpans::Move(const std::vector<ClusterStep>& steps) {
    std::uint64_t count = 0;
    for (const ClusterStep& s : steps) count += s.Count;
    const bool ok = transfer_(steps.front().First, count);
    // One failed transfer sends every step of the span the one-cluster way.
    for (const ClusterStep& s : steps) {
        if (ok)
            finish_(s);
        else
            single_(s);
    }
}

}  // namespace zelvorin
