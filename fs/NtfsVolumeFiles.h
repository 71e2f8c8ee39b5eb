// The volume's own files that the copy and the start-up counts read: the cluster bitmap
// ($Bitmap, record 6: one bit per cluster, set when the cluster is in use) and the bad-cluster
// list ($BadClus, record 8: its "$Bad" stream is sparse except over the bad clusters, whose
// runs lie at their own cluster numbers).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fs/NtfsVolume.h"

namespace zelvorin {

// A stretch of sectors, relative to the partition start.
struct NtfsSectorRun {
    std::uint64_t StartSector = 0;
    std::uint64_t Sectors = 0;
};

// Bad clusters: first cluster and count.
struct BadClusterRun {
    std::uint64_t FirstCluster = 0;
    std::uint64_t Count = 0;
};

// The runs of $Bitmap's data in file order, and their total sectors. False when record 6 or
// its data attribute is unreadable or corrupt, or the runs are sparse, hold fewer sectors than
// one bit per cluster of the volume needs (the clusters past them would be taken as free) or
// more than that with room for a cluster of slack. `fault` (optional) then names the case:
// "Volume bitmap unreadable", "Volume bitmap run list short" or "Volume bitmap run list long".
[[nodiscard]] bool ReadVolumeBitmapRuns(const NtfsVolume& volume, std::vector<NtfsSectorRun>& runs, std::uint64_t& sectors,
                          std::string* fault = nullptr);

// Reads the whole runs of $Bitmap into `bitmap` (run after run, whole sectors): bit k of byte i
// stands for cluster 8i + k. False, with an empty bitmap, when the runs or a read fail.
// `failedSector` (optional) receives the absolute first sector of a failed data read, else 0.
[[nodiscard]] bool ReadVolumeBitmap(const NtfsVolume& volume, std::vector<std::uint8_t>& bitmap,
                      std::vector<NtfsSectorRun>* runs = nullptr, std::uint64_t* failedSector = nullptr);

// Set bits for clusters below totalClusters (bits beyond the bitmap count as clear).
std::uint64_t CountUsedClusters(const std::vector<std::uint8_t>& bitmap, std::uint64_t totalClusters);

// The bad-cluster runs of $BadClus's "$Bad" stream (its parts in extension records included),
// in stream order: every run with a place on the volume. False when record 8 or the stream is
// unreadable or its run list is corrupt or past the volume; `runs` is then empty.
[[nodiscard]] bool ReadBadClusterRuns(const NtfsVolume& volume, std::vector<BadClusterRun>& runs);

}  // namespace zelvorin
