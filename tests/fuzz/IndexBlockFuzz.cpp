// One folder index block ("INDX") as the listing reads it: update sequence, node header and
// entries, then the pairing of short and long names into listing items.
#include <vector>

#include "fs/NtfsFolder.h"
#include "fs/NtfsRecord.h"

using namespace zelvorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> block(data, data + size);
    std::vector<NtfsIndexName> names;
    if (HasSignature(block, "INDX") && ApplyFixups(block)) ParseIndexBlock(block, names);
    // The same bytes as the entries of an index root.
    ParseIndexNode({data, size}, names);
    PairFolderNames(names);
    return 0;
}
