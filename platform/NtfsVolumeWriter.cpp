// NTFS volumes for the volume file calls. Writing a file into an NTFS volume inside its image or
// device is not part of this build yet: every call on such a volume fails as unsupported, so a
// restore into an NTFS drive without Mount= fails its items at creation and says so.
#include "platform/VolumeFileSystem.h"
#include "platform/VolumeFiles.h"

namespace zelvorin::platform {

std::unique_ptr<VolumeFileSystem> OpenNtfsVolume(int, std::uint64_t, std::uint64_t, std::uint32_t& error) {
    error = ERROR_NOT_SUPPORTED;
    return nullptr;
}

}  // namespace zelvorin::platform
