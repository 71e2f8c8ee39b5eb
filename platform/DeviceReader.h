// Reading an open device from a helper thread (the run reader of disk/RunReader.h).
#pragma once
#include <cstdint>

#include "platform/DeviceIo.h"

namespace zelvorin::platform {

// What a helper thread needs to read an open device: its file, where the device lies in it, its
// size and the fault map, taken on the operation's thread. ReadDeviceAt touches nothing shared
// (no position, no last error, no view), so it may run on another thread while the operation
// goes on; the device must stay open until the read returns.
struct MachineDisk;
struct DeviceReader {
    int Fd = -1;
    std::uint64_t BaseSector = 0;
    std::uint64_t Sectors = 0;
    const MachineDisk* Disk = nullptr;
};
// A reader for an open handle with read access; Fd stays -1 (every read fails) otherwise.
DeviceReader ReaderFor(Handle handle);
// Reads `sectors` sectors from `sector` of the device into `buffer`; fails as a whole, as
// ReadFile does, when a sector is in the fault map or past the end of the device.
[[nodiscard]] bool ReadDeviceAt(const DeviceReader& reader, std::uint64_t sector, void* buffer, std::uint32_t sectors);

}  // namespace zelvorin::platform
