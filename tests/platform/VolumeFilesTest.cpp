// The volume file calls on volumes inside a disk image: our FAT16 writer and the NTFS library
// behind the same calls, judged by mtools, fsck.fat, ntfsls, ntfscat and ntfsfix. Names of every
// length a long name can take, replacing a file, and the refusals: names that would leave their
// folder, a read-only file, a disk held by an open file, a write outside the fence.
#include <gtest/gtest.h>

#include <fstream>

#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "platform/MachineFile.h"
#include "platform/VolumeFiles.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

// Names of 1 to 26 characters: an 8.3 name, one that fills a long-name slot exactly (13), one
// just over, one that fills two.
const std::vector<std::string> Names = {"A.TXT",         "lower.txt",      "Twelve chars",
                                        "Exactly13.txt", "Fourteen chars", "Twenty-six characters.txt"};

class VolumeFiles : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const bool ntfs = std::string(GetParam()) == "ntfs";
        if (ntfs && !CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill or mkntfs missing";
        const std::string description =
            std::string(R"({"cylinders": 24, "partitions": [{"fs": ")") + GetParam() +
            R"(", "cylinders": 24, "items": [{"path": "DOCS", "folder": true}, {"path": "DOCS/OLD.TXT", "size": 100000},
               {"path": "DOCS/RO.TXT", "content": "ro", "attributes": "RA"}]}]})";
        const ToolResult built = BuildDisk(description, folder / "dos.img", folder / "dos.layout");
        ASSERT_TRUE(built.ok) << built.output;
        layout = *ReadLayout(folder / "dos.layout");
        std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n";
        std::string error;
        ASSERT_TRUE(platform::LoadMachine((folder / "machine.ini").string(), error)) << error;
        InstallWriteFence();
    }
    void TearDown() override { EXPECT_EQ(platform::OpenHandleCount(), 0); }

    bool WriteNewFile(const std::string& path, const std::string& bytes) {
        const platform::Handle h = platform::CreateFileA(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS,
                                                         platform::FILE_FLAG_WRITE_THROUGH);
        if (h == platform::INVALID_HANDLE_VALUE) return false;
        std::uint32_t done = 0;
        const bool written = platform::WriteFile(h, bytes.data(), std::uint32_t(bytes.size()), &done);
        return platform::CloseHandle(h) && written && done == bytes.size();
    }
    fs::path Partition() {
        const fs::path out = folder / "volume.img";
        EXPECT_TRUE(ExtractSectors(folder / "dos.img", layout.partitions[0].bootSector,
                                   layout.partitions[0].totalSectors, out));
        return out;
    }
    std::string Cat(const std::string& path) {
        const fs::path part = Partition();
        if (std::string(GetParam()) == "ntfs") return RunTool({"ntfscat", part.string(), path}).output;
        return RunTool({"mtype", "-i", part.string(), "::" + path}, {"MTOOLS_SKIP_CHECK=1"}).output;
    }
    std::string List(const std::string& folderPath) {
        const fs::path part = Partition();
        if (std::string(GetParam()) == "ntfs") return RunTool({"ntfsls", "-p", folderPath, part.string()}).output;
        return RunTool({"mdir", "-b", "-i", part.string(), "::" + folderPath}, {"MTOOLS_SKIP_CHECK=1"}).output;
    }
    void ExpectClean() {
        const fs::path part = Partition();
        const ToolResult check = std::string(GetParam()) == "ntfs" ? RunTool({"ntfsfix", "-n", part.string()})
                                                                   : RunTool({"fsck.fat", "-n", part.string()});
        EXPECT_TRUE(check.ok) << check.output;
    }
    WriteFence& Fence() {
        fence.Allow(1, layout.partitions[0].bootSector, layout.partitions[0].totalSectors);
        return fence;
    }

    TestFolder folder;
    DiskLayout layout;
    WriteFence fence{"volume files test"};
};

TEST_P(VolumeFiles, NamesOfEveryLengthReplacingAndFoldersPassTheChecker) {
    Fence();
    for (const std::string& name : Names) ASSERT_TRUE(WriteNewFile("C:\\DOCS\\" + name, "data of " + name)) << name;
    // Replacing a file: its old clusters are given back (the checker finds none lost).
    ASSERT_TRUE(WriteNewFile("C:\\docs\\old.txt", "short"));
    ASSERT_TRUE(platform::CreateDirectoryA("C:\\DOCS\\New Folder"));
    EXPECT_FALSE(platform::CreateDirectoryA("C:\\DOCS\\new folder"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(WriteNewFile("C:\\DOCS\\New Folder\\INNER.TXT", "inner"));
    ASSERT_TRUE(platform::MoveFileA("C:\\DOCS\\A.TXT", "C:\\DOCS\\Renamed to a long name.txt"));
    ExpectClean();
    for (const std::string& name : Names) {
        if (name == "A.TXT") continue;  // renamed below
        EXPECT_EQ(Cat("/DOCS/" + name), "data of " + name) << name;
    }
    EXPECT_EQ(Cat("/DOCS/Renamed to a long name.txt"), "data of A.TXT");
    EXPECT_EQ(Cat("/DOCS/OLD.TXT"), "short");
    EXPECT_EQ(Cat("/DOCS/New Folder/INNER.TXT"), "inner");
    const std::string listed = List("/DOCS");
    EXPECT_NE(listed.find("Twenty-six characters.txt"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("A.TXT"), std::string::npos) << listed;
}

TEST_P(VolumeFiles, RefusesNamesLeavingTheirFolderReadOnlyFilesAndAHeldDisk) {
    Fence();
    for (const char* path : {"C:\\DOCS\\..\\X.TXT", "C:\\DOCS\\.", "C:\\DOCS\\A:B", "C:\\DOCS\\T\x01.TXT", "DOCS\\X"}) {
        EXPECT_EQ(platform::CreateFileA(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS, 0),
                  platform::INVALID_HANDLE_VALUE)
            << path;
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_NAME) << path;
    }
    EXPECT_FALSE(platform::MoveFileA("C:\\DOCS\\RO.TXT", "C:\\DOCS\\.."));
    EXPECT_FALSE(platform::CreateDirectoryA("C:\\DOCS\\.."));
    EXPECT_FALSE(WriteNewFile("C:\\DOCS\\RO.TXT", "replaced"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
    ASSERT_TRUE(platform::SetFileAttributesA("C:\\DOCS\\RO.TXT", platform::FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(platform::GetFileAttributesA("C:\\DOCS\\RO.TXT"), platform::FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_TRUE(WriteNewFile("C:\\DOCS\\RO.TXT", "replaced"));

    // An open file holds the disk: nothing else opens it meanwhile.
    const platform::Handle h =
        platform::CreateFileA("C:\\DOCS\\HELD.TXT", platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS, 0);
    ASSERT_NE(h, platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenDrive(PhysicalDriveName(0), DriveAccess::Read), InvalidDrive);
    EXPECT_FALSE(platform::CreateDirectoryA("C:\\OTHER"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(platform::CloseHandle(h));
    ExpectClean();
    EXPECT_EQ(Cat("/DOCS/RO.TXT"), "replaced");
}

TEST_P(VolumeFiles, WritesOutsideTheFenceAreRefused) {
    // A fence that leaves the partition out: the file cannot be made, and the disk is unchanged.
    fence.Allow(1, 0, 1);
    const std::string before = ReadWholeFile(folder / "dos.img");
    EXPECT_FALSE(WriteNewFile("C:\\DOCS\\NEW.TXT", "never"));
    EXPECT_FALSE(TakeFenceRefusals().empty());
    EXPECT_TRUE(ReadWholeFile(folder / "dos.img") == before);
}

TEST_P(VolumeFiles, ReplacingByRenameTakesTheFileOfThatNameAndNoOther) {
    Fence();
    const bool fat = std::string(GetParam()) == "fat16";
    const std::string dir = "C:\\DOCS\\";
    ASSERT_TRUE(WriteNewFile(dir + "A Long Note.txt", "the note"));
    // On FAT the note holds ALONGN~1.TXT: a file renamed to another long name of that start
    // is a new file with an alias of its own, and the note is not touched.
    ASSERT_TRUE(WriteNewFile(dir + "~NEW1.TMP", "the document"));
    ASSERT_TRUE(platform::MoveFileExA(dir + "~NEW1.TMP", dir + "A Long Name Document.txt",
                                      platform::MOVEFILE_REPLACE_EXISTING));
    // Replacing a file by its name in another case: the new name is kept exactly.
    ASSERT_TRUE(WriteNewFile(dir + "~NEW2.TMP", "new old"));
    EXPECT_FALSE(platform::MoveFileA(dir + "~NEW2.TMP", dir + "old.txt"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(platform::MoveFileExA(dir + "~NEW2.TMP", dir + "old.txt", platform::MOVEFILE_REPLACE_EXISTING));
    // A read-only file is not replaced; the file meant for it can be taken away again.
    ASSERT_TRUE(WriteNewFile(dir + "~NEW3.TMP", "not for RO"));
    EXPECT_FALSE(platform::MoveFileExA(dir + "~NEW3.TMP", dir + "RO.TXT", platform::MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(platform::DeleteFileA(dir + "RO.TXT"));
    EXPECT_TRUE(platform::DeleteFileA(dir + "~NEW3.TMP"));
    EXPECT_EQ(platform::GetFileAttributesA(dir + "~NEW3.TMP"), platform::INVALID_FILE_ATTRIBUTES);
    ExpectClean();
    EXPECT_EQ(Cat("/DOCS/A Long Note.txt"), "the note");
    EXPECT_EQ(Cat("/DOCS/A Long Name Document.txt"), "the document");
    EXPECT_EQ(Cat("/DOCS/old.txt"), "new old");
    EXPECT_EQ(Cat("/DOCS/RO.TXT"), "ro");
    const std::string listed = List("/DOCS");
    EXPECT_NE(listed.find("old.txt"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("OLD.TXT"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("~NEW"), std::string::npos) << listed;
    if (fat) {
        const std::string dirList =
            RunTool({"mdir", "-i", Partition().string(), "::/DOCS"}, {"MTOOLS_SKIP_CHECK=1"}).output;
        EXPECT_NE(dirList.find("ALONGN~1 TXT         8"), std::string::npos) << dirList;
        EXPECT_NE(dirList.find("ALONGN~2 TXT        12"), std::string::npos) << dirList;
    }
}

// The FAT writer with a sector of the volume that cannot be written: the file is refused, both
// FATs stay equal and as they were, and the checker finds the volume clean.
TEST_P(VolumeFiles, AFailedWriteLeavesBothFatsEqualAndTheVolumeClean) {
    if (std::string(GetParam()) != "fat16") GTEST_SKIP() << "FAT tables only";
    const std::uint64_t boot = layout.partitions[0].bootSector;
    const std::vector<std::uint8_t> bs = ReadSectors(folder / "dos.img", boot, 1);
    const std::uint64_t reserved = bs[14] | (bs[15] << 8);
    const std::uint64_t perFat = bs[22] | (bs[23] << 8);
    const std::uint64_t fat1 = boot + reserved;
    const std::uint64_t fat2 = fat1 + perFat;
    const std::uint64_t root = fat2 + perFat;
    auto range = [](std::uint64_t first, std::uint64_t count) {
        return std::to_string(first) + "-" + std::to_string(first + count - 1);
    };
    const struct {
        const char* what;
        std::string badWrites;
        bool diskUnchanged;  // nothing was written at all
    } cases[] = {
        {"the first FAT", range(fat1, perFat), false},
        {"the second FAT", range(fat2, perFat), false},
        {"the root folder", range(root, 32), true},
    };
    const std::string original = ReadWholeFile(folder / "dos.img");
    for (const auto& c : cases) {
        std::ofstream(folder / "dos.img", std::ios::binary | std::ios::trunc) << original;
        std::ofstream(folder / "machine.ini")
            << "[PhysicalDrive0]\nPath=dos.img\nBadWriteSectors=" << c.badWrites << "\n";
        std::string error;
        ASSERT_TRUE(platform::LoadMachine((folder / "machine.ini").string(), error)) << error;
        Fence();
        EXPECT_FALSE(WriteNewFile("C:\\NEW FILE.TXT", std::string(5000, 'n'))) << c.what;
        // A file left by the failed attempt can be taken away (its name is in the folder when
        // the failure came after the folder was written).
        if (platform::GetFileAttributesA("C:\\NEW FILE.TXT") != platform::INVALID_FILE_ATTRIBUTES) {
            EXPECT_TRUE(platform::DeleteFileA("C:\\NEW FILE.TXT")) << c.what;
        }
        const std::vector<std::uint8_t> first = ReadSectors(folder / "dos.img", fat1, perFat);
        EXPECT_TRUE(first == ReadSectors(folder / "dos.img", fat2, perFat)) << c.what;
        EXPECT_TRUE(first == std::vector<std::uint8_t>(original.begin() + std::ptrdiff_t(fat1 * 512),
                                                       original.begin() + std::ptrdiff_t((fat1 + perFat) * 512)))
            << c.what;
        if (c.diskUnchanged) {
            EXPECT_TRUE(ReadWholeFile(folder / "dos.img") == original) << c.what;
        }
        ExpectClean();
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, VolumeFiles, ::testing::Values("fat16", "ntfs"));

}  // namespace
