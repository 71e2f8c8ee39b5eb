/*
 * Writes machine.ini with dos.img as physical drive 0 and backup.img as drive 1, loads it and
 * rebuilds the drive model from scratch, as start-up does. A failure carries the loader's error
 * text or a note that no drives were found.
 */
#include <gtest/gtest.h>

#include "tests/support/ImagingMachine.h"

#include <fstream>

#include "platform/MachineFile.h"
#include "shell/DriveModel.h"

namespace zelvorin::testsupport {

::testing::AssertionResult LoadDosAndBackupMachine(const std::filesystem::path& folder, const std::string& dosFaults,
                                                   const std::string& backupFaults) {
    // Each fault string goes right after its drive's Path line, so its lines belong to that
    // drive's section. The file is rewritten on every call.
    std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n"
                                          << dosFaults << "\n[PhysicalDrive1]\nPath=backup.img\n"
                                          << backupFaults << "\n";
    std::string error;
    if (!platform::LoadMachine((folder / "machine.ini").string(), error)) return ::testing::AssertionFailure() << error;
    ResetDriveModel();
    if (BuildDriveModel() != DriveModelResult::Built)
        return ::testing::AssertionFailure() << "no drives found on the machine";
    return ::testing::AssertionSuccess();
}

}  // namespace zelvorin::testsupport
