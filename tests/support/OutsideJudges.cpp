/*
 * Runs outside tools (mtools, fsck.fat and the ntfs-3g programs) over partition image files, and
 * turns what they print either into text that tests compare or into test expectations. Every run
 * goes through RunTool. RunChecked adds TZ=UTC0 and records a non-fatal failure, but it still
 * returns whatever the tool printed, so a comparison goes on and shows that output. FatTree joins
 * folder listings, attributes and one hash per extracted file, and NtfsDifferences filters
 * ntfscmp's report down to the lines a test should see.
 */
#include "tests/support/OutsideJudges.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>

#include "tests/support/TestDisks.h"

namespace zelvorin::testsupport {

namespace fs = std::filesystem;

namespace {

// An unreadable file yields an empty string, which then hashes the same as an empty file.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string RunChecked(const std::vector<std::string>& argv) {
    const ToolResult r = RunTool(argv, {"TZ=UTC0"});
    // EXPECT rather than ASSERT: the test keeps running and the caller still gets the output to
    // compare.
    EXPECT_TRUE(r.ok) << argv[0] << " failed: " << r.output;
    return r.output;
}

std::string FatTree(const fs::path& partition) {
    const std::string img = partition.string();
    std::istringstream listing(RunChecked({"mdir", "-/", "-a", "-i", img, "::"}));
    std::string line, tree;
    while (std::getline(listing, line)) {
        // Lines that vary with free space or the volume header are dropped, so two images holding
        // the same files list the same.
        if (line.find("bytes free") != std::string::npos || line.find("Volume") != std::string::npos) continue;
        tree += line + "\n";
    }
    tree += RunChecked({"mattrib", "-/", "-i", img, "::"});
    const fs::path out = partition.string() + ".files";
    // The extraction folder is emptied first so that files from an earlier run never enter the
    // tree.
    fs::remove_all(out);
    fs::create_directories(out);
    RunChecked({"mcopy", "-s", "-n", "-i", img, "::/*", out.string()});
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file()) continue;
        // Each regular file adds its path relative to the extraction folder and std::hash of its
        // bytes, so any change in content changes the tree within one build.
        tree += fs::relative(entry.path(), out).string() + " " +
                std::to_string(std::hash<std::string>{}(FileBytes(entry.path()))) + "\n";
    }
    return tree;
}

void ExpectCleanFat(const fs::path& partition) {
    const ToolResult r = RunTool({"fsck.fat", "-n", partition.string()});
    EXPECT_TRUE(r.ok) << "fsck.fat -n " << partition << ":\n" << r.output;
}

std::string NtfsTree(const fs::path& volumeImage) {
    // Two listings joined by a marker line, so a difference shows which of the two listings it is
    // in.
    return RunChecked({"ntfsls", "-R", "-l", "-F", volumeImage.string()}) + "\n--- 8.3 names\n" +
           RunChecked({"ntfsls", "-R", "-x", "-F", volumeImage.string()});
}

void ExpectCleanNtfs(const fs::path& volumeImage) {
    const ToolResult r = RunTool({"ntfsfix", "-n", volumeImage.string()}, {"TZ=UTC0"});
    EXPECT_TRUE(r.ok) << "ntfsfix -n " << volumeImage << ":\n" << r.output;
    // Both are required: exit status 0 and the report that the alternate boot sector is OK.
    EXPECT_NE(r.output.find("Checking the alternate boot sector... OK"), std::string::npos) << r.output;
}

std::vector<std::string> NtfsDifferences(const fs::path& a, const fs::path& b, const std::set<std::uint64_t>& allowed,
                                         bool headers) {
    const std::string out = RunChecked({"ntfscmp", a.string(), b.string()});
    std::vector<std::string> lines;
    std::string line;
    // ntfscmp redraws its progress with carriage returns; turning them into newlines makes each
    // progress update a line of its own that the filter below can drop.
    std::istringstream in(std::regex_replace(out, std::regex("\r"), "\n"));
    static const std::regex inode(R"(^Inode (\d+) )");
    while (std::getline(in, line)) {
        // Skips blank lines, progress lines and the version banner; rfind with position 0 tests
        // for a prefix.
        if (line.empty() || line.find("percent completed") != std::string::npos || line.rfind("ntfscmp v", 0) == 0)
            continue;
        std::smatch m;
        // A line starting "Inode N " is dropped when N is in allowed, e.g. allowed {5} drops every
        // "Inode 5 ..." line.
        if (std::regex_search(line, m, inode) && allowed.count(std::stoull(m[1]))) continue;
        // Header lines are dropped only when the caller accepts moved run lists.
        if (headers && line.find(" header:") != std::string::npos) continue;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace zelvorin::testsupport
