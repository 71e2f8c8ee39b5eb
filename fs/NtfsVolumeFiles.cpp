/*
 * Reads the volume's own $Bitmap and $BadClus through their file records. A shared helper loads a
 * record's file records and the runs of one named non-resident data stream. The public functions
 * turn those cluster runs into checked sector runs, a whole bitmap read, a count of set bits, or a
 * list of bad-cluster runs.
 */
#include "fs/NtfsVolumeFiles.h"

#include <bit>

#include "fs/NtfsRecords.h"

namespace zelvorin {
namespace {

// False when the records cannot be loaded, the stream is absent, or its first piece is resident,
// since a resident stream has no runs.
bool DataRuns(const NtfsVolume& volume, std::uint64_t record, std::string_view stream, std::vector<ClusterRun>& runs) {
    runs.clear();
    NtfsFileRecords file;
    if (!LoadFileRecords(volume, record, file)) return false;
    const std::vector<AttributePart> pieces = FindAttribute(file, AttrData, stream);
    if (pieces.empty() || !pieces.front().Attribute->NonResident) return false;
    return AttributeRuns(volume, pieces, runs);
}

}  // namespace

bool ReadVolumeBitmapRuns(const NtfsVolume& volume, std::vector<NtfsSectorRun>& runs, std::uint64_t& sectors,
                          std::string* fault) {
    runs.clear();
    sectors = 0;
    auto fail = [&](const char* why) {
        if (fault != nullptr) *fault = why;
        return false;
    };
    std::vector<ClusterRun> clusters;
    if (!DataRuns(volume, MftRecordBitmap, "", clusters)) return fail("Volume bitmap unreadable");
    const std::uint64_t spc = volume.SectorsPerCluster;
    // One bit per cluster, rounded up to whole clusters, with one more cluster of slack.
    const std::uint64_t neededSectors = (volume.TotalClusters + 8 * 512 - 1) / (8 * 512);
    // A 512-byte sector holds 4096 bits, so 100000 clusters need 25 sectors; with 8 sectors per
    // cluster the limit is 41.
    const std::uint64_t limit = neededSectors + 2 * spc;
    std::uint64_t total = 0;
    for (const ClusterRun& r : clusters) {
        if (r.Sparse) return fail("Volume bitmap run list sparse");
        total += r.Length * spc;
        if (total > limit) return fail("Volume bitmap run list long");
    }
    if (total < neededSectors) return fail("Volume bitmap run list short");
    // Runs become sectors from the partition start: 3 clusters at cluster 10, with 8 sectors per
    // cluster, are sectors 80 to 103.
    for (const ClusterRun& r : clusters) runs.push_back({r.Lcn * spc, r.Length * spc});
    sectors = total;
    return true;
}

bool ReadVolumeBitmap(const NtfsVolume& volume, std::vector<std::uint8_t>& bitmap, std::vector<NtfsSectorRun>* runs,
                      std::uint64_t* failedSector) {
    bitmap.clear();
    if (failedSector != nullptr) *failedSector = 0;
    std::vector<NtfsSectorRun> found;
    std::uint64_t sectors = 0;
    if (!ReadVolumeBitmapRuns(volume, found, sectors)) return false;
    bitmap.assign(sectors * 512, 0);
    std::size_t position = 0;
    for (const NtfsSectorRun& r : found) {
        for (std::uint64_t done = 0; done < r.Sectors;) {
            // Each read covers at most 4096 sectors; position is the byte offset in the bitmap
            // where the piece lands.
            const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(r.Sectors - done, 4096));
            if (!ReadSectorsAt(volume.Handle, volume.Base + r.StartSector + done, bitmap, n, position)) {
                if (failedSector != nullptr) *failedSector = volume.Base + r.StartSector + done;
                bitmap.clear();
                return false;
            }
            done += n;
            position += std::size_t(n) * 512;
        }
    }
    // The caller's runs change only on success.
    if (runs != nullptr) *runs = std::move(found);
    return true;
}

std::uint64_t CountUsedClusters(const std::vector<std::uint8_t>& bitmap, std::uint64_t totalClusters) {
    // A last partial byte counts only when the bitmap reaches it, masked to its low restBits: 20
    // clusters count bytes 0 and 1 whole, then byte 2 under mask 0x0F.
    const std::uint64_t fullBytes = std::min<std::uint64_t>(totalClusters / 8, bitmap.size());
    std::uint64_t count = 0;
    for (std::uint64_t i = 0; i < fullBytes; ++i) count += std::popcount(bitmap[i]);
    const unsigned restBits = static_cast<unsigned>(totalClusters % 8);
    if (restBits != 0 && fullBytes == totalClusters / 8 && fullBytes < bitmap.size())
        count += std::popcount(static_cast<std::uint8_t>(bitmap[fullBytes] & ((1u << restBits) - 1)));
    return count;
}

bool ReadBadClusterRuns(const NtfsVolume& volume, std::vector<BadClusterRun>& runs) {
    runs.clear();
    std::vector<ClusterRun> clusters;
    if (!DataRuns(volume, MftRecordBadClus, "$Bad", clusters)) return false;
    // Sparse runs have no place on the volume and are skipped.
    for (const ClusterRun& r : clusters)
        if (!r.Sparse) runs.push_back({r.Lcn, r.Length});
    return true;
}

}  // namespace zelvorin
