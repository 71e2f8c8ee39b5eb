// One MFT record as the readers take it: the update sequence, the attribute walk, each
// attribute's value or run list, and an attribute list's entries when one is resident.
#include <vector>

#include "fs/NtfsRecord.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsRunList.h"
#include "fs/NtfsVolume.h"

using namespace zelvorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> record(data, data + size);
    if (!HasSignature(record, "FILE") || !ApplyFixups(record)) return 0;
    std::vector<AttributeRef> attributes;
    WalkAttributes(record, attributes);
    for (const AttributeRef& a : attributes) {
        if (a.NonResident) {
            const auto runList = AttributeRunList(record, a);
            if (runList.empty() && a.RunListLength != 0) __builtin_trap();
            std::vector<ClusterRun> runs;
            DecodeRunList(runList, a.StartingVcn, 1u << 20, runs);
        } else {
            const auto value = AttributeValue(record, a);
            if (value.size() != a.ValueLength) __builtin_trap();
            if (a.Type == AttrAttributeList) ParseAttributeList(value);
        }
    }
    ProtectFixups(record);
    return 0;
}
