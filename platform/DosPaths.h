// Paths in the program's own form ("C:\Kestrin\Zelvan.exe") and where they are on this host: a
// volume letter reaches the host folder that the machine file's Mount= gives that volume.
#pragma once
#include <string>

namespace zelvorin::platform {

// The host path of a drive-letter path. Both "\" and "/" separate names; "." names are dropped
// and ".." never climbs above the volume's root, as on the volume itself. False when the path
// has no drive letter, the volume has no Mount=, or the path holds a control character.
bool HostPathOf(const std::string& dosPath, std::string& hostPath);

// The Windows folder and the system folder of this machine, without a trailing "\".
std::string GetWindowsDirectoryA();
std::string GetSystemDirectoryA();

}  // namespace zelvorin::platform
