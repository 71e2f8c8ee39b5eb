// Writing run lists back into MFT records: the encoding NTFS readers expect (every field sized
// so that a reader taking it as a signed number gets it right), the split of one run around a
// moved cluster, and the rewrite of one non-resident attribute with a new run list, the
// attributes behind it moved along, refused when the record would overflow.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "fs/NtfsRunList.h"

namespace zelvorin {

// The bytes a field needs so that, read back as a signed little-endian number, it gives v:
// 1 for 0 <= v < 128, 2 below 32768, 3 below 8388608, and so on up to 8.
unsigned RunFieldSize(std::int64_t v);

// Encodes runs in order, ending with the header byte 0. A run with a place on the volume gets
// its offset from the previous such run's first cluster (from 0 for the first), at least one
// byte even when it is 0; a sparse run gets no offset field.
std::vector<std::uint8_t> EncodeRunList(const std::vector<ClusterRun>& runs);

// The runs with cluster `oldCluster` taken out of the run that holds it and put at
// `newCluster` as a run of its own: the run is cut into up to three pieces (the part before,
// the moved cluster, the part after); pieces of length 0 are left out, other runs stay as they
// are, nothing is merged. Sparse runs hold no clusters and never match.
std::vector<ClusterRun> SplitRun(const std::vector<ClusterRun>& runs, std::uint64_t oldCluster,
                                 std::uint64_t newCluster);

// Gives the non-resident attribute at `attributeOffset` of a fixed-up "FILE" record the run
// list `runList` (encoded, with its end byte): the list goes where the attribute's header says
// its run list starts, padded with zeros to a multiple of 8 bytes; the attributes that followed
// it are moved right behind it, then the end marker; the attribute's length and the record's
// bytes in use are set, and the rest of the record is zeroed. False, with the record unchanged,
// when the attribute is not found or the record would need more bytes than it has allocated.
bool ReplaceRunList(std::vector<std::uint8_t>& record, std::size_t attributeOffset,
                    std::span<const std::uint8_t> runList);

}  // namespace zelvorin
