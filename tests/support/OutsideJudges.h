// What the public tools say of a partition image, for tests that judge our copies by programs
// we did not write: mtools and fsck.fat for FAT16, the ntfs-3g tools for NTFS.
#pragma once
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zelvorin::testsupport {

// Runs a tool in UTC (so the NTFS tools print the stored times) and returns what it printed;
// a failing run fails the test.
std::string RunChecked(const std::vector<std::string>& argv);

// What mtools sees in a FAT partition image: every folder's listing (names, long names, sizes,
// dates, times) without the lines that depend on the partition's size, the attributes, and a
// hash of each file's bytes.
std::string FatTree(const std::filesystem::path& partition);
// fsck.fat -n finds nothing wrong.
void ExpectCleanFat(const std::filesystem::path& partition);

// What ntfs-3g lists: every folder with long names, sizes and times, and again with 8.3 names.
std::string NtfsTree(const std::filesystem::path& volumeImage);
// ntfsfix -n finds nothing wrong, the alternate boot sector included.
void ExpectCleanNtfs(const std::filesystem::path& volumeImage);
// What ntfscmp finds different between two volumes, one line each; lines about the records
// listed in `allowed` (inode numbers) are left out, and with `headers` also the lines about
// attribute headers (run lists moved by a relocation).
std::vector<std::string> NtfsDifferences(const std::filesystem::path& a, const std::filesystem::path& b,
                                         const std::set<std::uint64_t>& allowed = {}, bool headers = false);

}  // namespace zelvorin::testsupport
