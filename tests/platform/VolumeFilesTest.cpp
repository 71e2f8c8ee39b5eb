// The volume file calls on volumes inside a disk image: our FAT16 writer and the NTFS library
// behind the same calls, judged by mtools, fsck.fat, ntfsls, ntfscat and ntfsfix. Names of every
// length a long name can take, replacing a file, and the refusals: names that would leave their
// folder, a read-only file, a disk held by an open file, a write outside the fence.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "platform/MachineFile.h"
#include "platform/VolumeFiles.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"

// The NTFS library's headers come last: their macros must not reach the standard headers.
#if __has_include(<ntfs-3g/volume.h>)
#define VOLUME_FILES_TEST_NTFS3G 1
extern "C" {
#include <ntfs-3g/types.h>
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/index.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/layout.h>
#include <ntfs-3g/unistr.h>
#include <ntfs-3g/volume.h>
}
#endif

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

// Every write a clean run makes, as (first sector, count), for failing each in turn.
std::vector<std::pair<std::uint64_t, std::uint64_t>> recordedWrites;
bool RecordWrite(const platform::WriteSpot& spot) {
    if (!spot.Diskette) recordedWrites.emplace_back(spot.FirstSector, spot.SectorCount);
    return true;
}

// One sector for each write of the run that fails that write and none before it: a sector of
// it that no earlier write touched (a write whose sectors were all written before cannot be
// failed alone through the fault map, which fails every transfer touching a bad sector).
std::vector<std::uint64_t> SectorsFailingEachWrite() {
    std::vector<std::uint64_t> sectors;
    for (std::size_t k = 0; k < recordedWrites.size(); ++k) {
        const auto [first, count] = recordedWrites[k];
        for (std::uint64_t s = first; s < first + count; ++s) {
            bool earlier = false;
            for (std::size_t j = 0; j < k && !earlier; ++j)
                earlier = s >= recordedWrites[j].first && s < recordedWrites[j].first + recordedWrites[j].second;
            if (earlier) continue;
            sectors.push_back(s);
            break;
        }
    }
    return sectors;
}

// What a rename left, as seen by the code that made it.
struct RenameOutcome {
    bool ran = false;
    bool moved = false;
    bool spareRemoved = true;  // the spare was taken away again after a failed rename, or needed not be
    std::string leftover;      // LastMoveLeftover
};

// Renames the spare over the target as a restore does, and takes the spare away again when the
// rename fails, in a child process: the NTFS library keeps in memory an inode whose write failed,
// which must not count as a leak of this program.
RenameOutcome RenameInChild(const std::string& spare, const std::string& target) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const bool moved = platform::MoveFileExA(spare, target, platform::MOVEFILE_REPLACE_EXISTING);
        std::string text = platform::LastMoveLeftover();
        bool removed = true;
        if (!moved) {
            platform::SetFileAttributesA(spare, platform::FILE_ATTRIBUTE_ARCHIVE);
            removed = platform::DeleteFileA(spare);
        }
        text = std::string(1, moved ? '1' : '0') + (removed ? '1' : '0') + text;
        const ssize_t written = ::write(fds[1], text.data(), text.size());
        ::_exit(written == ssize_t(text.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        text.size() < 2)
        return {};
    RenameOutcome outcome;
    outcome.ran = true;
    outcome.moved = text[0] == '1';
    outcome.spareRemoved = text[1] == '1';
    outcome.leftover = text.substr(2);
    return outcome;
}

// The rename that puts a restored file in place, from the state just before it: the complete
// new file under its spare name beside the file it replaces (or, in a full folder, beside no
// file of its name, so that the long name makes the folder grow). Each write of the rename
// fails in turn; whatever write fails, the name holds the old file or the new one, whole; a
// rename that reports failure changed nothing, so the spare can be taken away again; a file the
// rename had to leave under a spare name of its own is told (LastMoveLeftover), never left
// silently; and the FAT volume passes fsck.fat -n.
TEST_P(VolumeFiles, EveryFailedWriteOfARenameLeavesTheOldFileOrTheNewOneWhole) {
    const bool fat = std::string(GetParam()) == "fat16";
    const std::string oldNote = std::string(3000, 'o');
    const std::string newNote = std::string(5000, 'n');
    struct Case {
        const char* what;
        std::string folderName;
        std::string name;  // the name the new file takes
        bool replaces;
        bool fillFolder;  // fill the folder's cluster first, so that the new name must grow it
    } cases[] = {
        {"replacing a file", "DOCS", "A Long Note.txt", true, false},
        {"growing a full folder", "FULL", "A much longer name than before.txt", false, true},
    };
    for (const Case& c : cases) {
        if (c.fillFolder && !fat) continue;  // an NTFS folder is an index that grows by itself
        SCOPED_TRACE(c.what);
        const std::string dir = "C:\\" + c.folderName + "\\";
        const std::string tools = "/" + c.folderName + "/";
        // The state before the rename, built without faults.
        std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n";
        std::string error;
        ASSERT_TRUE(platform::LoadMachine((folder / "machine.ini").string(), error)) << error;
        Fence();
        if (c.replaces) {
            ASSERT_TRUE(WriteNewFile(dir + c.name, oldNote));
        }
        if (c.fillFolder) {
            // A new folder of one cluster: ".", "..", names of one slot each, and the spare in
            // its last slot.
            ASSERT_TRUE(platform::CreateDirectoryA("C:\\" + c.folderName));
            const std::uint64_t slots =
                std::uint64_t(ReadSectors(folder / "dos.img", layout.partitions[0].bootSector, 1)[13]) * 16;
            for (std::uint64_t n = 0; n + 3 < slots; ++n) ASSERT_TRUE(WriteNewFile(dir + "F" + std::to_string(n), ""));
        }
        ASSERT_TRUE(WriteNewFile(dir + "~ZLV0001.TMP", newNote));
        const std::string base = ReadWholeFile(folder / "dos.img");

        // The writes of a clean rename.
        recordedWrites.clear();
        platform::SetWriteGate(&RecordWrite);
        const bool clean = platform::MoveFileExA(dir + "~ZLV0001.TMP", dir + c.name, platform::MOVEFILE_REPLACE_EXISTING);
        InstallWriteFence();
        ASSERT_TRUE(clean);
        EXPECT_EQ(Cat(tools + c.name), newNote);
        ExpectClean();
        const std::vector<std::uint64_t> failing = SectorsFailingEachWrite();
        ASSERT_FALSE(failing.empty());

        for (const std::uint64_t bad : failing) {
            SCOPED_TRACE("the write to sector " + std::to_string(bad) + " fails");
            std::ofstream(folder / "dos.img", std::ios::binary | std::ios::trunc) << base;
            std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\nBadWriteSectors=" << bad << "\n";
            ASSERT_TRUE(platform::LoadMachine((folder / "machine.ini").string(), error)) << error;
            Fence();
            const RenameOutcome outcome = RenameInChild(dir + "~ZLV0001.TMP", dir + c.name);
            ASSERT_TRUE(outcome.ran);
            const std::string now = Cat(tools + c.name);
            // The name holds one whole file: the new one when the rename says it is done; the old
            // one when it says it failed (on NTFS a rename that failed only at giving the new
            // name its DOS name may have put the new one in place).
            if (outcome.moved || !fat) {
                EXPECT_TRUE(now == newNote || (!outcome.moved && c.replaces && now == oldNote))
                    << "moved " << outcome.moved << ", the name holds " << now.size() << " bytes";
            } else if (c.replaces) {
                EXPECT_TRUE(now == oldNote) << "the name holds " << now.size() << " bytes";
            } else {
                EXPECT_NE(now, newNote);  // not there
            }
            // A spare that is still there is one whose removal was reported as failed (the
            // restore names it); on FAT it is whole.
            const std::string listed = List(tools);
            if (listed.find("~ZLV0001") != std::string::npos) {
                EXPECT_FALSE(outcome.spareRemoved) << listed;
                if (fat) {
                    EXPECT_TRUE(Cat(tools + "~ZLV0001.TMP") == newNote);
                }
            }
            // Any other spare name in the folder is the one the rename said it left.
            for (std::size_t at = listed.find("~ZLVOLD"); at != std::string::npos;
                 at = listed.find("~ZLVOLD", at + 1)) {
                const std::string name = listed.substr(at, listed.find_first_of("\r\n \t", at) - at);
                EXPECT_EQ(outcome.leftover, dir + name) << listed;
            }
            if (fat) ExpectClean();
        }
        std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n";
        ASSERT_TRUE(platform::LoadMachine((folder / "machine.ini").string(), error)) << error;
    }
}

#ifdef VOLUME_FILES_TEST_NTFS3G
// Gives the file a second name in another folder, as a name of the long (Win32) name space
// alone, the way newer systems write names: through the NTFS library, on the volume image.
bool LinkInWin32Space(const fs::path& volume, const char* file, const char* folderPath, const char* name) {
    ntfs_volume* vol = ntfs_mount(volume.c_str(), 0);
    if (!vol) return false;
    bool done = false;
    ntfs_inode* ni = ntfs_pathname_to_inode(vol, nullptr, file);
    ntfs_inode* dir = ntfs_pathname_to_inode(vol, nullptr, folderPath);
    ntfschar* uname = nullptr;
    const int length = ntfs_mbstoucs(name, &uname);
    if (ni && dir && length > 0 && ntfs_link(ni, dir, uname, u8(length)) == 0) {
        ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
        while (ctx && !ntfs_attr_lookup(AT_FILE_NAME, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx)) {
            auto* fn = reinterpret_cast<FILE_NAME_ATTR*>(reinterpret_cast<u8*>(ctx->attr) +
                                                         le16_to_cpu(ctx->attr->value_offset));
            if (MREF_LE(fn->parent_directory) != dir->mft_no) continue;
            if (ntfs_index_context* icx = ntfs_index_ctx_get(dir, NTFS_INDEX_I30, 4)) {
                if (!ntfs_index_lookup(fn, sizeof(FILE_NAME_ATTR), icx) && icx->data) {
                    reinterpret_cast<FILE_NAME_ATTR*>(icx->data)->file_name_type = FILE_NAME_WIN32;
                    fn->file_name_type = FILE_NAME_WIN32;
                    ntfs_inode_mark_dirty(ni);
                    ntfs_index_entry_mark_dirty(icx);
                    done = true;
                }
                ntfs_index_ctx_put(icx);
            }
            break;
        }
        if (ctx) ntfs_attr_put_search_ctx(ctx);
    }
    free(uname);
    if (ni) ntfs_inode_close(ni);
    if (dir) ntfs_inode_close(dir);
    return ntfs_umount(vol, FALSE) == 0 && done;
}
#endif

// A file with names in two folders: a long name with its DOS name in one, a long name alone in
// the other. Replacing it by its name in the second folder takes that name only, and the DOS
// name the file holds in the first folder says nothing of the second: that folder's files have
// no DOS names, so the new file gets none.
TEST_P(VolumeFiles, ReplacingAFileLinkedIntoAnotherFolderTakesOnlyItsNameThere) {
    if (std::string(GetParam()) != "ntfs") GTEST_SKIP() << "names in several folders are NTFS's";
#ifndef VOLUME_FILES_TEST_NTFS3G
    GTEST_SKIP() << "built without the NTFS library";
#else
    Fence();
    // Named by a rename, as a restore names it: a long name with its DOS name.
    ASSERT_TRUE(WriteNewFile("C:\\DOCS\\~NEW.TMP", "shared"));
    ASSERT_TRUE(platform::MoveFileA("C:\\DOCS\\~NEW.TMP", "C:\\DOCS\\Shared long name.txt"));
    ASSERT_NE(RunTool({"ntfsls", "-x", "-p", "/DOCS", Partition().string()}).output.find("SHARED~1.TXT"),
              std::string::npos);
    ASSERT_TRUE(platform::CreateDirectoryA("C:\\OTHER"));
    const fs::path volume = Partition();
    ASSERT_TRUE(LinkInWin32Space(volume, "/DOCS/Shared long name.txt", "/OTHER", "Second name.txt"));
    {
        const std::string bytes = ReadWholeFile(volume);
        std::fstream out(folder / "dos.img", std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(layout.partitions[0].bootSector * 512));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_EQ(Cat("/OTHER/Second name.txt"), "shared");
    ASSERT_TRUE(WriteNewFile("C:\\OTHER\\~ZLV0001.TMP", "restored"));
    EXPECT_TRUE(platform::MoveFileExA("C:\\OTHER\\~ZLV0001.TMP", "C:\\OTHER\\Second name.txt",
                                      platform::MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(platform::LastMoveLeftover(), "");
    EXPECT_EQ(Cat("/OTHER/Second name.txt"), "restored");
    EXPECT_EQ(Cat("/DOCS/Shared long name.txt"), "shared");
    const std::string listed = List("/OTHER");
    EXPECT_EQ(listed.find("~ZLV"), std::string::npos) << listed;
    // The files of that folder have no DOS names: the new one gets none either.
    const std::string dosNames = RunTool({"ntfsls", "-x", "-p", "/OTHER", Partition().string()}).output;
    EXPECT_EQ(dosNames.find("SECOND~"), std::string::npos) << dosNames;
    ExpectClean();
#endif
}

INSTANTIATE_TEST_SUITE_P(FileSystems, VolumeFiles, ::testing::Values("fat16", "ntfs"));

}  // namespace

namespace {

// An NTFS folder whose first index block cannot be read: the folder cannot be listed, so no
// name can be told absent from it. Creating a file or a folder there, opening a file to replace
// it and renaming into it all fail as a damaged folder, and the volume keeps every byte (a
// writer that took the failed listing for absence would add names the folder may hold already).
TEST(NtfsUnlistedFolder, NoNameIsCreatedOrRenamedInAFolderThatCannotBeListed) {
    if (!CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill or mkntfs missing";
    if (FindTool("ntfsinfo").empty()) ZELVORIN_MISSING_TOOL() << "ntfsinfo is not installed";
    TestFolder folder;
    const ToolResult built = BuildDisk(
        R"({"cylinders": 24, "partitions": [{"fs": "ntfs", "cylinders": 24, "cluster_size": 4096, "items": [
             {"path": "DOCS/File {n} with a rather long name.txt", "count": 150, "content": "file {n}"},
             {"path": "LOOSE.TXT", "content": "loose"}]}]})",
        folder / "dos.img", folder / "dos.layout");
    ASSERT_TRUE(built.ok) << built.output;
    const DiskLayout layout = *ReadLayout(folder / "dos.layout");
    const PartitionLayout& c = layout.partitions[0];
    const fs::path volume = folder / "volume.img";
    ASSERT_TRUE(ExtractSectors(folder / "dos.img", c.bootSector, c.totalSectors, volume));
    // The first cluster of the folder's index allocation, as ntfsinfo gives its run list.
    const std::string info = RunTool({"ntfsinfo", "-v", "-F", "/DOCS", volume.string()}).output;
    const std::size_t dump = info.find("Dumping attribute $INDEX_ALLOCATION");
    ASSERT_NE(dump, std::string::npos) << info;
    const std::size_t runs = info.find("Runlist:", dump);
    ASSERT_NE(runs, std::string::npos) << info;
    std::istringstream lines(info.substr(info.find('\n', runs) + 1));
    std::string vcn, lcn;
    lines >> vcn >> lcn;
    ASSERT_EQ(lcn.rfind("0x", 0), 0u) << info.substr(runs, 200);
    const std::uint64_t block = c.bootSector + std::stoull(lcn, nullptr, 16) * 8;
    std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\nBadReadSectors=" << block << "\n";
    std::string error;
    ASSERT_TRUE(platform::LoadMachine((folder / "machine.ini").string(), error)) << error;
    InstallWriteFence();
    WriteFence fence("unlisted folder test");
    fence.Allow(1, c.bootSector, c.totalSectors);
    const std::string before = ReadWholeFile(folder / "dos.img");

    auto create = [](const std::string& path) {
        const platform::Handle h = platform::CreateFileA(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS,
                                                         platform::FILE_FLAG_WRITE_THROUGH);
        if (h == platform::INVALID_HANDLE_VALUE) return false;
        platform::CloseHandle(h);
        return true;
    };
    for (const std::string name : {"zzz new file.txt", "File 149 with a rather long name.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(create("C:\\DOCS\\" + name));
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_CORRUPT);
    }
    EXPECT_FALSE(platform::CreateDirectoryA("C:\\DOCS\\zzz folder"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_CORRUPT);
    EXPECT_FALSE(platform::MoveFileExA("C:\\DOCS\\File 1 with a rather long name.txt", "C:\\DOCS\\zzz renamed.txt",
                                       platform::MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(ReadWholeFile(folder / "dos.img") == before) << "the volume was written";
    EXPECT_EQ(platform::OpenHandleCount(), 0);
}

}  // namespace
