// Moves the clusters an NTFS copy could not place at their own number (listed in the relocation
// log) to free clusters of the destination and patches the destination's volume to match: the
// run list of the attribute that held the cluster, or, for a cluster of the MFT itself, the
// MFT's own layout (its records from the bad one on move up by one unit). Works on the running
// copy's state (NtfsCopy.h) with both drives open.
#pragma once
#include <cstdint>
#include <vector>

namespace zelvorin {

// Marks of NTFS relocation entries.
constexpr std::uint8_t RelocatedMftCluster = 1;
constexpr std::uint8_t RelocatedIndexCluster = 2;
constexpr std::uint8_t RelocatedDataCluster = 4;

// One run of a non-resident attribute of a destination record.
struct FileRun {
    std::uint64_t Record = 0;
    std::uint32_t Type = 0;
    std::uint16_t Instance = 0;     // the attribute's number within its record
    std::uint64_t StartingVcn = 0;  // of the attribute's part in this record
    std::uint64_t FirstCluster = 0;
    std::uint64_t Length = 0;  // clusters
    int Kind = 0;              // 1 index allocation (folder index blocks), 0 any other
};
extern std::vector<FileRun> FileRuns;
// The MFT's record-in-use bitmap, read from the source.
extern std::vector<std::uint8_t> MftBitmap;
// The new first cluster of the MFT mirror on the destination when the relocation moved it;
// 0 when it stays where the boot sector says.
extern std::uint64_t TargetMirrorCluster;

// Relocates every entry of the current logical drive that has neither a new cluster nor a mark.
// False when a record naming a moved cluster (record 0 for the MFT's own, the owner's record for
// any other) or the MFT mirror could not be patched (the error log says which): the copy is then
// not whole.
[[nodiscard]] bool RelocateNtfsClusters();

// The free cluster of TargetBitmap for cluster x: the first at or after x below the volume's
// end, else the first from the MFT's first cluster up to x. False when there is none.
bool FindFreeCluster(std::uint64_t x, std::uint64_t& found);

void ReleaseNtfsRelocationLists();

}  // namespace zelvorin
