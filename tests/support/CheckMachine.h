// The disks of the check tests: a DOS disk with two FAT16 partitions (C: with one sector to a
// cluster, D: with two) or one with an NTFS partition, built once per run by the test-disk
// builder, and a BACKUP disk that each test fills with a backup of its own copy of the DOS disk.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RecordingView.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"

namespace zelvorin::testsupport {

enum class CheckDisk { Fat, Ntfs };

class CheckMachine : public ::testing::Test {
protected:
    void TearDown() override;
    // Copies the built disks into the test's folder, loads the machine and backs it up.
    void BackUp(CheckDisk disk);
    // Loads the machine again with fault-map lines for the BACKUP (and the DOS) drive.
    void Reload(const std::string& backupFaults, const std::string& dosFaults = "");
    // A partition of the DOS disk, or a copy on the BACKUP disk, as a file of its own.
    std::filesystem::path DosPartition(int drive);
    std::filesystem::path CopyPartition(int drive);
    // The clusters of a file of a FAT partition image, as mtools lists them.
    std::vector<std::uint32_t> FatClusters(const std::filesystem::path& partition, const std::string& path);
    // The clusters of a file of an NTFS partition image, from the run list ntfsinfo prints.
    std::vector<std::uint64_t> NtfsClusters(const std::filesystem::path& partition, const std::string& path);
    // A fingerprint of both disk images.
    std::string DiskHashes();

    TestFolder folder;
    std::filesystem::path dos, backup;
    RecordingView view;
};

}  // namespace zelvorin::testsupport
