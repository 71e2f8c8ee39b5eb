/*
 * Maps a drive-letter path to a host path under that volume's Mount= folder, normalising the names
 * along the way. The Windows and system folders are fixed strings.
 */
#include "platform/DosPaths.h"

#include <cctype>
#include <vector>

#include "platform/MachineFile.h"

namespace zelvorin::platform {

bool HostPathOf(const std::string& dosPath, std::string& hostPath) {
    hostPath.clear();
    // Needs a letter and a colon; "C:" alone maps to the mount root.
    if (dosPath.size() < 2 || dosPath[1] != ':' || !std::isalpha(static_cast<unsigned char>(dosPath[0]))) return false;
    for (const char c : dosPath)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    const Machine& machine = CurrentMachine();
    // The letter is upper-cased, so "c:" and "C:" find the same mount.
    const auto mount = machine.Mounts.find(static_cast<char>(std::toupper(static_cast<unsigned char>(dosPath[0]))));
    if (mount == machine.Mounts.end() || mount->second.empty()) return false;

    std::vector<std::string> names;
    std::string name;
    // Empty names (from "\\" or a trailing separator) and "." add nothing; ".." at the root is
    // ignored. Example: "C:\A\..\..\B\.\x" gives names B, x.
    auto endName = [&] {
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        name.clear();
    };
    for (std::size_t i = 2; i < dosPath.size(); ++i) {
        if (dosPath[i] == '\\' || dosPath[i] == '/')
            endName();
        else
            name += dosPath[i];
    }
    endName();
    hostPath = mount->second;
    while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.pop_back();
    for (const std::string& n : names) hostPath += "/" + n;
    return true;
}

std::string GetWindowsDirectoryA() { return "C:\\WINNT"; }
std::string GetSystemDirectoryA() { return "C:\\WINNT\\system32"; }

}  // namespace zelvorin::platform
