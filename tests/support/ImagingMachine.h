// The two-disk machine of the imaging tests: dos.img as physical drive 0 and backup.img as
// physical drive 1 in the given folder, each with optional fault-map lines, loaded and turned
// into the drive model as start-up does.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zelvorin::testsupport {

::testing::AssertionResult LoadDosAndBackupMachine(const std::filesystem::path& folder, const std::string& dosFaults,
                                                   const std::string& backupFaults);

}  // namespace zelvorin::testsupport
