// Loop devices for tests that need real block devices: an image file attached for the life of
// the object. Only root may attach them; tests skip with LoopDevicesUnavailable()'s reason.
#pragma once
#include <filesystem>
#include <string>

namespace zelvorin::testsupport {

// Why this process cannot attach loop devices ("" when it can).
std::string LoopDevicesUnavailable();

class LoopDevice {
public:
    explicit LoopDevice(const std::filesystem::path& image);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool Attached() const { return !path_.empty(); }
    // "/dev/loopN", empty when attaching failed.
    const std::string& Path() const { return path_; }
    // What losetup said when attaching failed.
    const std::string& Error() const { return error_; }

private:
    std::string path_;
    std::string error_;
};

// The SHA-256 of a file, as sha256sum prints it (empty when it cannot be read).
std::string FileHash(const std::filesystem::path& file);

}  // namespace zelvorin::testsupport
