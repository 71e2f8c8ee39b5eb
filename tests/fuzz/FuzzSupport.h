// What the fuzz programs share: a scratch folder of their own for the files the parsers read,
// and the sparse disk form in which whole disks and partitions are fuzzed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin::fuzzing {

// A folder for this process's files (under $TMPDIR, else /dev/shm when it exists, else /tmp),
// made on first use.
const std::string& ScratchFolder();
// Writes the bytes to ScratchFolder()/name (replacing it) and returns the full path.
std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// A sparse disk: a 4-byte little-endian sector count (held to 1 .. MaxSparseSectors), then
// records of a 4-byte little-endian sector number (taken modulo the count) followed by the
// sector's 512 bytes; sectors no record names are zeros. A trailing partial record is ignored.
// tools/fuzz_seeds.py writes builder disks in this form.
constexpr std::uint32_t MaxSparseSectors = 1u << 16;  // 32 MiB
struct SparseDisk {
    std::uint32_t Sectors = 0;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> Records;
};
SparseDisk ParseSparseDisk(const std::uint8_t* data, std::size_t size);
// Writes the disk as an image file (sparse on the host file system) and returns its path.
std::string WriteSparseImage(const std::string& name, const SparseDisk& disk);

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

}  // namespace zelvorin::fuzzing

namespace zelvorin::fuzzing {

// Installs a machine of the given image files (physical drives 0, 1, ...; 16 heads of 63
// sectors), with the program folder in the scratch folder emptied of settings and logs and a
// fake clock, and builds the drive model as start-up does. False when no drive was found.
bool BuildMachine(const std::vector<std::string>& images);

}  // namespace zelvorin::fuzzing
