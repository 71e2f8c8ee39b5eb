/*
 * Attaches an image to a free loop device with losetup and detaches it when the object is
 * destroyed. It also hashes files with sha256sum.
 */
#include "tests/support/LoopDevice.h"

#include <unistd.h>

#include "tests/support/TestDisks.h"

namespace zelvorin::testsupport {

std::string LoopDevicesUnavailable() {
    if (geteuid() != 0) return "loop devices need root (CI runs these tests as root)";
    if (FindTool("losetup").empty()) return "losetup is not installed";
    return {};
}

// `--show` prints the device path. Trailing newlines and blanks are trimmed, and any other output
// becomes error_, leaving path_ empty so the destructor detaches nothing.
LoopDevice::LoopDevice(const std::filesystem::path& image) {
    const ToolResult attached = RunTool({"losetup", "--find", "--show", image.string()});
    std::string out = attached.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    if (attached.ok && out.rfind("/dev/loop", 0) == 0)
        path_ = out;
    else
        error_ = out;
}

LoopDevice::~LoopDevice() {
    if (!path_.empty()) RunTool({"losetup", "--detach", path_});
}

std::string FileHash(const std::filesystem::path& file) {
    const ToolResult sum = RunTool({"sha256sum", file.string()});
    // The first 64 characters of sha256sum's output are the hex digest; the result is empty when
    // the tool fails.
    return sum.ok ? sum.output.substr(0, 64) : std::string();
}

}  // namespace zelvorin::testsupport
