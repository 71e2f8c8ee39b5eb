// Test disks for the GoogleTest suites: runs tools/build_test_disk.py (and the programs
// that judge its results) and reads the layout it reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelvorin::testsupport {

// What a program the tests ran said and how it ended.
struct ToolResult {
    bool ok = false;      // it started and exited with status 0
    int exitStatus = -1;  // its exit status; -1 when it could not start or was killed
    std::string output;   // standard output and standard error as it wrote them
};

// Runs argv[0] (looked up in PATH, then /usr/sbin and /sbin) with argv, standard input
// from /dev/null, and the environment of the test plus extraEnv ("NAME=value" entries).
ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

// The full path of a program as RunTool finds it; empty when it is not installed.
std::string FindTool(const std::string& name);

// tools/build_test_disk.py in the source tree (ZELVORIN_SOURCE_DIR).
std::filesystem::path BuilderScript();
// The NTFS filler built beside the tests (ZELVORIN_BINARY_DIR/tools/ntfs-fill).
std::filesystem::path NtfsFillProgram();
// True when ntfs-fill is built and mkntfs is installed, so NTFS disks can be made.
bool CanBuildNtfs();

// Builds a DOS disk at image from a JSON description (format: the top of
// build_test_disk.py). The description is kept beside the image as image + ".json";
// with a layoutFile the builder writes the layout there (key=value lines, see ReadLayout).
ToolResult BuildDisk(const std::string& descriptionJson, const std::filesystem::path& image,
                     const std::filesystem::path& layoutFile = {});
// The description of a named test disk, tests/disks/NAME.json: the disks the tests, the fuzz
// seeds (tools/fuzz_seeds.py) and the demo (demo.sh builds "demo") share. Empty when there is
// no such disk.
std::string NamedDisk(const std::string& name);
// A disk of zeros.
ToolResult BuildBlankDisk(const std::filesystem::path& image, uint32_t cylinders, uint32_t heads = 16,
                          uint32_t sectorsPerTrack = 63);
// A BACKUP disk as the setup program leaves one for dosImage.
ToolResult BuildBackupDisk(const std::filesystem::path& image, const std::filesystem::path& dosImage,
                           uint32_t cylinders, uint32_t heads = 16, uint32_t sectorsPerTrack = 63,
                           const std::filesystem::path& layoutFile = {});

// One partition as the builder laid it out, in chain order (the primary first).
struct PartitionLayout {
    uint64_t tableSector = 0;   // the sector holding its entry: 0, or its EBR
    uint64_t bootSector = 0;    // its first sector, from the start of the disk
    uint64_t totalSectors = 0;  // the sector count of its entry
    int type = 0;               // partition type byte
    std::string fs;             // "fat16", "ntfs" or "none"
    bool logical = false;
    uint64_t serial = 0;    // volume serial as written (64 bits on NTFS)
    uint32_t serial32 = 0;  // its low 32 bits
};

struct DiskLayout {
    uint32_t cylinders = 0;
    uint32_t heads = 0;
    uint32_t sectorsPerTrack = 0;
    uint64_t totalSectors = 0;
    uint32_t diskSerial = 0;     // the serial the backup program derives for the disk
    uint64_t extendedStart = 0;  // 0 without logical drives
    uint64_t extendedSectors = 0;
    uint32_t backupOfSerial = 0;  // BACKUP disks only: the serial put into sector 1
    std::vector<PartitionLayout> partitions;
};

// Reads a layout the builder wrote with --layout-txt; nothing when the file is missing or
// a field is malformed.
std::optional<DiskLayout> ReadLayout(const std::filesystem::path& layoutFile);

// The bytes the builder puts into a file given by "size" (path as in the description).
std::string PatternContent(const std::string& path, uint64_t size);

// Reads count sectors of 512 bytes from first on; fewer bytes at the end of the file.
std::vector<uint8_t> ReadSectors(const std::filesystem::path& image, uint64_t first, uint64_t count);
// Copies count sectors from first on into a file of their own (for fsck.fat, mtools, ntfs tools).
bool ExtractSectors(const std::filesystem::path& image, uint64_t first, uint64_t count,
                    const std::filesystem::path& out);
// Reads a whole file as bytes (empty when it cannot be read).
std::string ReadWholeFile(const std::filesystem::path& file);

}  // namespace zelvorin::testsupport
