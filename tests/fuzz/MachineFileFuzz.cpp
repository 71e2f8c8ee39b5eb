// A machine file: sections, numbers of any size, fault-map ranges. Paths it names are only
// looked up, never opened for writing.
#include <string>

#include "platform/MachineFile.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace zelvorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::WriteScratchFile("machine.ini", data, size);
    std::string error;
    if (platform::LoadMachine(path, error)) {
        for (const platform::MachineDisk& disk : platform::CurrentMachine().PhysicalDrives)
            if (disk.Heads == 0 || disk.SectorsPerTrack == 0) __builtin_trap();
    }
    std::vector<platform::SectorRange> ranges;
    platform::ParseSectorRanges(std::string(reinterpret_cast<const char*>(data), size), ranges);
    return 0;
}
