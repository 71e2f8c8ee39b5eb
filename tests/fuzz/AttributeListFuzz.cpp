// The value of an attribute list (resident or read from its runs), entry by entry.
#include "fs/NtfsVolume.h"

using namespace zelvorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every entry takes at least its 26-byte header: the walk cannot find more entries.
    if (ParseAttributeList({data, size}).size() > size / 26) __builtin_trap();
    return 0;
}
