// A settings file as the program reads it: the private-profile reader over any text, then the
// options and drive history loaded from it (numbers of any size, window handle, load state),
// then a write into it.
#include <string>

#include "disk/LogicalDrives.h"
#include "platform/PrivateProfile.h"
#include "platform/AppPaths.h"
#include "state/DriveRows.h"
#include "state/Settings.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace zelvorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetAppPath(fuzzing::ScratchFolder());
    fuzzing::WriteScratchFile("Zelvorin.ini", data, size);
    for (const char* section : {"Options", "Drive C:", "drive d:", ""})
        for (const char* key : {"Flag", "LoadState", "NTAlias", ""})
            platform::GetPrivateProfileStringA(section, key, "0", 50, SettingsPath);
    LogicalDrives.assign(3, LogicalDrive{});
    for (LogicalDrive& d : LogicalDrives) {
        d.PartitionType = 6;
        d.Flags = FlagPaired | FlagBackedUp | FlagBootValid;
    }
    LogicalDriveCount = 3;
    DriveHistory.clear();
    LoadSettings();
    ReadWindowHandle();
    for (int i = 0; i < LogicalDriveCount; ++i) DriveRowText(i);
    platform::WritePrivateProfileStringA("Options", "Flag", "1", SettingsPath);
    return 0;
}
