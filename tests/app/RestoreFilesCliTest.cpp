// zelvan-cli ls and restore-files end to end: a DOS disk made by the builder (a FAT16 primary
// drive, a FAT16 logical drive and an NTFS logical drive) is backed up with zelvan-cli backup,
// then files are deleted, changed and added on the DOS side with mtools and the ntfs-3g tools.
// The listing is checked against the builder's description, and what restore-files writes is
// judged by mtools, fsck.fat, ntfscat, ntfsls, ntfsinfo and ntfsfix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"

using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path CliProgram = fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli";

// C: FAT16 with 2 KB clusters, D: FAT16 logical, E: NTFS logical with 512-byte clusters, whose
// scattered file has so many runs that its run list goes on in an extension record.
const char* const Description = R"({
  "cylinders": 64, "heads": 16, "sectors_per_track": 63,
  "partitions": [
    {"fs": "fat16", "type": 6, "cylinders": 20, "label": "DRIVE C", "serial": "1E5C-0A01", "sectors_per_cluster": 4,
     "items": [
      {"path": "Program Files", "folder": true, "date": "1998-01-05 10:00:00"},
      {"path": "Program Files/Word Tools", "folder": true, "date": "1998-01-06 11:00:00"},
      {"path": "Program Files/Word Tools/Read me first.txt", "content": "Tools for words.\r\n", "date": "1998-01-06 11:30:10"},
      {"path": "DOCS", "folder": true, "date": "1998-02-01 09:00:00"},
      {"path": "DOCS/Annual Report 1998.doc", "size": 10000, "date": "1998-03-14 10:22:36"},
      {"path": "DOCS/CLUSTER.BIN", "size": 4096, "date": "1998-03-15 08:00:00"},
      {"path": "DOCS/ONE.BYT", "content": "x", "date": "1998-03-16 09:01:02"},
      {"path": "DOCS/READONLY.TXT", "content": "Read me only.\r\n", "date": "1997-12-24 18:30:58", "attributes": "RA"},
      {"path": "DOCS/HIDDEN.TXT", "content": "Not shown.\r\n", "date": "1997-12-25 07:15:00", "attributes": "HA"},
      {"path": "DOCS/Keep me.txt", "content": "Unrelated.\r\n", "date": "1997-12-26 12:00:00"},
      {"path": "DOCS/OLD", "folder": true, "date": "1998-02-02 13:14:00"},
      {"path": "DOCS/OLD/INNER.TXT", "content": "One level down.\r\n", "date": "1998-02-02 13:15:00"},
      {"path": "CRAFT", "folder": true, "date": "1998-05-01 10:00:00"},
      {"path": "CRAFT/SLASHAB.TXT", "content": "slash", "date": "1998-05-01 10:01:00"},
      {"path": "CRAFT/COLONCX.TXT", "content": "colon", "date": "1998-05-01 10:02:00"},
      {"path": "CRAFT/CTRLTAB.TXT", "content": "control", "date": "1998-05-01 10:03:00"},
      {"path": "CRAFT/Qq", "content": "dots", "date": "1998-05-01 10:04:00"},
      {"path": "CRAFT/GOOD.TXT", "content": "good\r\n", "date": "1998-05-01 10:05:00"}
     ]},
    {"fs": "fat16", "type": 6, "cylinders": 16, "label": "DATA", "serial": "2B7D-11C4", "sectors_per_cluster": 1,
     "items": [
      {"path": "Survey", "folder": true, "date": "1998-04-01 12:00:00"},
      {"path": "Survey/Measurements 1998-04.csv", "size": 30000, "date": "1998-04-30 18:00:00"},
      {"path": "Survey/SMALL.TXT", "content": "small\r\n", "date": "1998-04-30 18:02:00"},
      {"path": "Survey/EMPTY.TXT", "date": "1998-04-30 18:03:00"},
      {"path": "Survey/Empty with a long name.txt", "date": "1998-04-30 18:04:00"}
     ]},
    {"fs": "ntfs", "type": 7, "cylinders": 24, "label": "NTDATA", "serial": "6A1F20C81F2A3B4C",
     "cluster_size": 512, "root_date": "1998-01-01 00:00:00",
     "items": [
      {"path": "Users", "folder": true, "date": "1998-01-10 09:00:00"},
      {"path": "Users/Admin", "folder": true, "date": "1998-01-10 09:00:02"},
      {"path": "Users/Admin/notes.txt", "content": "Call the bank on Monday.\r\n", "date": "1998-06-02 11:00:00"},
      {"path": "Users/Admin/Annual Report 1998.doc", "size": 50000, "date": "1998-03-14 10:22:36"},
      {"path": "Users/Admin/Long name only (no 8.3).txt", "content": "This file has no DOS name.\r\n", "dos": false, "date": "1998-06-03 12:00:00"},
      {"path": "Users/Admin/Scattered data.bin", "size": 2048000, "fragments": 200, "date": "1998-07-01 08:00:00", "attributes": "RA"},
      {"path": "Users/Admin/Archive", "folder": true, "date": "1998-02-01 00:00:10"},
      {"path": "Users/Admin/Archive/OLD.TXT", "content": "old\r\n", "date": "1998-02-01 00:00:20"}
     ]}
  ]
})";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The attribute letters mattrib shows for a file ("AR" for archive and read-only).
std::string AttributeLetters(const std::string& mattribOutput) {
    std::string letters;
    for (const char c : mattribOutput.substr(0, mattribOutput.find("::")))
        if (c != ' ') letters += c;
    return letters;
}

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

std::size_t CountOf(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Writes a file's bytes over the image at a sector.
bool PutSectors(const fs::path& image, std::uint64_t first, const fs::path& volume) {
    const std::string bytes = ReadWholeFile(volume);
    std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(first * 512));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Replaces every occurrence of `from` in a file by `to` (same length); the count replaced.
int PatchBytes(const fs::path& file, const std::string& from, const std::string& to) {
    std::string bytes = ReadWholeFile(file);
    int n = 0;
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
        bytes.replace(at, from.size(), to);
        ++n;
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return n;
}

// The bytes of count sectors from first on, as text for comparing.
std::string SectorBytes(const fs::path& image, std::uint64_t first, std::uint64_t count) {
    const std::vector<std::uint8_t> bytes = ReadSectors(image, first, count);
    return std::string(bytes.begin(), bytes.end());
}

// Whether a process of this machine holds the file open.
bool HeldOpen(const fs::path& file) {
    std::error_code ec;
    const fs::path target = fs::canonical(file, ec);
    for (const auto& process : fs::directory_iterator("/proc", ec)) {
        std::error_code fdError;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            if (fs::read_symlink(fd.path(), linkError) == target) return true;
        }
    }
    return false;
}

// Mounts an NTFS volume image with the ntfs-3g driver (FUSE), lets `change` work on its files
// and unmounts it; false when the driver cannot mount here. The driver goes on writing the image
// after the unmount returns: the image is used only once the driver has let it go.
bool ChangeThroughMount(const fs::path& volume, const fs::path& mountPoint,
                        const std::function<void(const fs::path&)>& change, const std::string& options = "") {
    fs::create_directories(mountPoint);
    std::vector<std::string> argv = {"ntfs-3g"};
    if (!options.empty()) argv.insert(argv.end(), {"-o", options});
    argv.insert(argv.end(), {volume.string(), mountPoint.string()});
    if (!RunTool(argv).ok) return false;
    change(mountPoint);
    if (!RunTool({"fusermount", "-u", mountPoint.string()}).ok) return false;
    for (int wait = 0; wait < 600 && HeldOpen(volume); ++wait) usleep(50000);
    return !HeldOpen(volume);
}

// The name spaces of a file's names, as ntfsinfo shows them ("POSIX", "Win32", "DOS", ...).
std::vector<std::string> NameSpaces(const fs::path& volume, const std::string& path) {
    std::vector<std::string> spaces;
    const ToolResult info = RunTool({"ntfsinfo", "-F", path, volume.string()});
    std::istringstream in(info.output);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find("Namespace:");
        if (at == std::string::npos) continue;
        std::string space = line.substr(at + 10);
        space.erase(0, space.find_first_not_of(" \t"));
        spaces.push_back(space);
    }
    return spaces;
}

class RestoreFilesCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill or mkntfs missing";
        const ToolResult built = BuildDisk(Description, folder / "dos.img", folder / "dos.layout");
        ASSERT_TRUE(built.ok) << built.output;
        ASSERT_TRUE(BuildBackupDisk(folder / "backup.img", folder / "dos.img", 70).ok);
        layout = *ReadLayout(folder / "dos.layout");
        ASSERT_EQ(layout.partitions.size(), 3u);
        WriteMachine("");
        for (const char* drive : {"C:", "D:", "E:"}) ASSERT_TRUE(Cli({"select", drive, "on"}).ok);
        const ToolResult backup = Cli({"backup"});
        ASSERT_TRUE(backup.ok) << backup.output;
    }
    void WriteMachine(const std::string& extra) {
        std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n"
                                              << extra;
    }
    ToolResult Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {CliProgram.string(), "--machine", (folder / "machine.ini").string(),
                                         "--appdir", folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, {"TZ=UTC0"});
    }
    // An mtools command on partition p of the DOS disk ("::/DOCS" paths).
    ToolResult Mtools(std::vector<std::string> argv, std::size_t p = 0) {
        const std::string image =
            (folder / "dos.img").string() + "@@" + std::to_string(layout.partitions[p].bootSector * 512);
        argv.insert(argv.begin() + 1, {"-i", image});
        return RunTool(argv, {"MTOOLS_SKIP_CHECK=1", "TZ=UTC0", "SOURCE_DATE_EPOCH=946684800"});
    }
    std::string MtoolsText(const std::string& dosPath, std::size_t p = 0) {
        return Mtools({"mtype", dosPath}, p).output;
    }
    // The partition in a file of its own, for fsck.fat and the ntfs tools.
    fs::path Extract(std::size_t p) {
        const fs::path out = folder / ("volume" + std::to_string(p) + ".img");
        EXPECT_TRUE(ExtractSectors(folder / "dos.img", layout.partitions[p].bootSector,
                                   layout.partitions[p].totalSectors, out));
        return out;
    }
    // Replaces an NTFS file's data on the DOS side with ntfscp.
    void ChangeNtfsFile(const std::string& path, const std::string& content) {
        const fs::path volume = Extract(2);
        std::ofstream(folder / "new-data", std::ios::binary) << content;
        const ToolResult copied = RunTool({"ntfscp", "-f", volume.string(), (folder / "new-data").string(), path});
        ASSERT_TRUE(copied.ok) << copied.output;
        ASSERT_TRUE(PutSectors(folder / "dos.img", layout.partitions[2].bootSector, volume));
    }
    // Changes the NTFS drive E: through the ntfs-3g driver and puts it back on the DOS disk.
    bool ChangeNtfsThroughMount(const std::function<void(const fs::path&)>& change) {
        const fs::path volume = Extract(2);
        if (!ChangeThroughMount(volume, folder / "mnt", change)) return false;
        return PutSectors(folder / "dos.img", layout.partitions[2].bootSector, volume);
    }
    // The error log the last command left, as `log errors` prints it.
    std::string ErrorRows() { return Cli({"log", "errors"}).output; }
    void ExpectFatClean(std::size_t p) {
        const ToolResult fsck = RunTool({"fsck.fat", "-n", Extract(p).string()});
        EXPECT_TRUE(fsck.ok) << fsck.output;
    }

    TestFolder folder;
    DiskLayout layout;
};

TEST_F(RestoreFilesCli, ListShowsDeletedChangedAndAddedFiles) {
    ASSERT_TRUE(Mtools({"mdel", "::/DOCS/Annual Report 1998.doc"}).ok);
    ASSERT_TRUE(Mtools({"mattrib", "-r", "::/DOCS/READONLY.TXT"}).ok);
    std::ofstream(folder / "changed") << "Changed text, longer than before.\r\n";
    ASSERT_TRUE(Mtools({"mcopy", "-o", (folder / "changed").string(), "::/DOCS/READONLY.TXT"}).ok);
    ASSERT_TRUE(Mtools({"mcopy", (folder / "changed").string(), "::/DOCS/NEW.TXT"}).ok);

    const ToolResult ls = Cli({"ls", "c:\\docs"});
    ASSERT_TRUE(ls.ok) << ls.output;
    const std::vector<std::string> lines = Lines(ls.output);
    auto lineOf = [&](const std::string& start) {
        for (const std::string& l : lines)
            if (l.rfind(start, 0) == 0) return l;
        return std::string("(no line starting " + start + ")");
    };
    // The deleted file is on the BACKUP side only, as the description gives it.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "-\t\t\t\t\t\tANNUAL~1.DOC\tAnnual Report 1998.doc\t  3/14/98\t10:22 am\t10000"),
              lines.end())
        << ls.output;
    // The changed file differs; its BACKUP side is the described one.
    const std::string changed = lineOf("*\tREADONLY.TXT\t");
    EXPECT_EQ(changed.substr(changed.find("\t35\t")), "\t35\tREADONLY.TXT\t\t12/24/97\t  6:30 pm\t15") << changed;
    // The added file has an empty BACKUP side.
    const std::string added = lineOf("-\tNEW.TXT\t");
    EXPECT_EQ(added.substr(added.size() - 8), "\t35\t\t\t\t\t") << added;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "-\tHIDDEN.TXT\t\t12/25/97\t  7:15 am\t12\tHIDDEN.TXT\t\t12/25/97\t  7:15 am\t12"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "-\tOLD\t\t    2/2/98\t  1:14 pm\t<DIR>\tOLD\t\t    2/2/98\t  1:14 pm\t<DIR>"),
              lines.end())
        << ls.output;
    EXPECT_EQ(lines.size(), 8u) << ls.output;  // the 7 described entries and the added one

    const ToolResult ntfs = Cli({"ls", "E:\\USERS\\admin"});
    ASSERT_TRUE(ntfs.ok) << ntfs.output;
    EXPECT_TRUE(Contains(ntfs.output,
                         "-\tLong name only (no 8.3).txt\t\t    6/3/98\t12:00 pm\t28\t"
                         "Long name only (no 8.3).txt\t\t    6/3/98\t12:00 pm\t28\n"))
        << ntfs.output;
    EXPECT_TRUE(Contains(ntfs.output, "SCATTE~1.BIN\tScattered data.bin\t    7/1/98\t  8:00 am\t2048000\n"));

    const ToolResult missing = Cli({"ls", "C:\\DOCS\\NOPE"});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(Lines(missing.output).size(), 1u) << missing.output;
    EXPECT_EQ(Cli({"ls", "C:\\DOCS\\ONE.BYT"}).exitStatus, 2);  // a file is not a folder
}

TEST_F(RestoreFilesCli, RestoresADeletedFileAndAChangedReadOnlyFile) {
    ASSERT_TRUE(Mtools({"mdel", "::/DOCS/Annual Report 1998.doc"}).ok);
    ASSERT_TRUE(Mtools({"mattrib", "-r", "::/DOCS/READONLY.TXT"}).ok);
    std::ofstream(folder / "changed") << "Changed.\r\n";
    ASSERT_TRUE(Mtools({"mcopy", "-o", (folder / "changed").string(), "::/DOCS/READONLY.TXT"}).ok);
    ASSERT_TRUE(Mtools({"mattrib", "+r", "::/DOCS/READONLY.TXT"}).ok);
    const std::string keep = MtoolsText("::/DOCS/Keep me.txt");

    // Without --yes the answer is No: nothing is written.
    const ToolResult refused = Cli({"restore-files", "C:\\DOCS\\Annual Report 1998.doc"});
    EXPECT_EQ(refused.exitStatus, 3);
    EXPECT_TRUE(Contains(refused.output, "A file is selected for restoration. Are you absolutely sure?"));
    EXPECT_FALSE(Mtools({"mtype", "::/DOCS/ANNUAL~1.DOC"}).ok);

    const ToolResult restored = Cli({"restore-files", "C:\\DOCS\\Annual Report 1998.doc", "--yes"});
    ASSERT_TRUE(restored.ok) << restored.output;
    const ToolResult readOnly = Cli({"restore-files", "C:\\docs\\readonly.txt", "--yes"});
    ASSERT_TRUE(readOnly.ok) << readOnly.output;
    EXPECT_FALSE(Contains(restored.output + readOnly.output, "Cannot"));

    // Bytes, long name, attributes and time come back; the listing shows both sides equal.
    EXPECT_EQ(MtoolsText("::/DOCS/Annual Report 1998.doc"), PatternContent("DOCS/Annual Report 1998.doc", 10000));
    EXPECT_EQ(MtoolsText("::/DOCS/READONLY.TXT"), "Read me only.\r\n");
    EXPECT_EQ(AttributeLetters(Mtools({"mattrib", "::/DOCS/READONLY.TXT"}).output), "AR");
    const ToolResult dir = Mtools({"mdir", "::/DOCS"});
    EXPECT_TRUE(Contains(dir.output, "ANNUAL~1 DOC     10000 1998-03-14  10:22  Annual Report 1998.doc")) << dir.output;
    EXPECT_TRUE(Contains(dir.output, "READONLY TXT        15 1997-12-24  18:30")) << dir.output;
    EXPECT_EQ(MtoolsText("::/DOCS/Keep me.txt"), keep);
    ExpectFatClean(0);
    // The listed time with seconds 0: the time word of the restored slot (seconds / 2 in bits 0-4).
    const std::string volume = ReadWholeFile(Extract(0));
    const std::size_t slot = volume.find("ANNUAL~1DOC");
    ASSERT_NE(slot, std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(volume[slot + 22]) & 0x1F, 0);
    const ToolResult ls = Cli({"ls", "C:\\DOCS"});
    EXPECT_TRUE(Contains(ls.output,
                         "-\tANNUAL~1.DOC\tAnnual Report 1998.doc\t  3/14/98\t10:22 am\t10000\t"
                         "ANNUAL~1.DOC\tAnnual Report 1998.doc\t  3/14/98\t10:22 am\t10000\n"))
        << ls.output;
    EXPECT_TRUE(Contains(ls.output, "-\tREADONLY.TXT\t\t12/24/97\t  6:30 pm\t15\tREADONLY.TXT")) << ls.output;
}

TEST_F(RestoreFilesCli, RestoresAFolderOneLevelDeepAndMissingParentsByShortName) {
    ASSERT_TRUE(Mtools({"mdeltree", "::/DOCS"}).ok);
    ASSERT_TRUE(Mtools({"mdeltree", "::/Program Files"}).ok);
    const ToolResult folder1 = Cli({"restore-files", "C:\\DOCS", "--yes"});
    ASSERT_TRUE(folder1.ok) << folder1.output;
    EXPECT_TRUE(Contains(folder1.output, "A folder is selected for restoration. Are you absolutely sure?"));
    EXPECT_FALSE(Contains(folder1.output, "Cannot"));
    const ToolResult nested = Cli({"restore-files", "C:\\Program Files\\Word Tools\\Read me first.txt", "--yes"});
    ASSERT_TRUE(nested.ok) << nested.output;

    EXPECT_EQ(MtoolsText("::/DOCS/Annual Report 1998.doc"), PatternContent("DOCS/Annual Report 1998.doc", 10000));
    EXPECT_EQ(MtoolsText("::/DOCS/CLUSTER.BIN"), PatternContent("DOCS/CLUSTER.BIN", 4096));  // two whole clusters
    EXPECT_EQ(MtoolsText("::/DOCS/ONE.BYT"), "x");
    EXPECT_EQ(MtoolsText("::/DOCS/HIDDEN.TXT"), "Not shown.\r\n");
    EXPECT_EQ(AttributeLetters(Mtools({"mattrib", "::/DOCS/HIDDEN.TXT"}).output), "AH");
    EXPECT_EQ(AttributeLetters(Mtools({"mattrib", "::/DOCS/READONLY.TXT"}).output), "AR");
    // The sub-folder is made empty, with its listed time: one level per request.
    const ToolResult docs = Mtools({"mdir", "::/DOCS"});
    EXPECT_TRUE(Contains(docs.output, "OLD          <DIR>     1998-02-02  13:14")) << docs.output;
    EXPECT_FALSE(Mtools({"mtype", "::/DOCS/OLD/INNER.TXT"}).ok);
    // Folders missing on the path are made under their short names; the file gets its long name.
    const ToolResult root = Mtools({"mdir", "::/"});
    EXPECT_TRUE(Contains(root.output, "PROGRA~1     <DIR>")) << root.output;
    EXPECT_FALSE(Contains(root.output, "Program Files")) << root.output;
    EXPECT_EQ(MtoolsText("::/PROGRA~1/WORDTO~1/Read me first.txt"), "Tools for words.\r\n");
    ExpectFatClean(0);

    // The FAT16 logical drive: a changed file comes back, its neighbour stays.
    std::ofstream(folder / "changed") << "changed\r\n";
    ASSERT_TRUE(Mtools({"mcopy", "-o", (folder / "changed").string(), "::/Survey/Measurements 1998-04.csv"}, 1).ok);
    const ToolResult d = Cli({"restore-files", "D:\\Survey\\Measurements 1998-04.csv", "--yes"});
    ASSERT_TRUE(d.ok) << d.output;
    EXPECT_EQ(MtoolsText("::/Survey/Measurements 1998-04.csv", 1),
              PatternContent("Survey/Measurements 1998-04.csv", 30000));
    EXPECT_EQ(MtoolsText("::/Survey/SMALL.TXT", 1), "small\r\n");
    ExpectFatClean(1);
}

TEST_F(RestoreFilesCli, AFileThatCannotBeReadFailsAloneWithItsStep) {
    // The copy of CLUSTER.BIN sits on a sector the BACKUP disk cannot read.
    const std::string backup = ReadWholeFile(folder / "backup.img");
    const std::size_t at = backup.find(PatternContent("DOCS/CLUSTER.BIN", 512));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(backup.find(PatternContent("DOCS/CLUSTER.BIN", 512), at + 1), std::string::npos);
    WriteMachine("BadReadSectors=" + std::to_string(at / 512) + "\n");
    ASSERT_TRUE(Mtools({"mdeltree", "::/DOCS"}).ok);

    // The others are restored; the one that failed makes it a run with errors.
    const ToolResult restored = Cli({"restore-files", "C:\\DOCS", "--yes"});
    EXPECT_EQ(restored.exitStatus, 1) << restored.output;  // done, with an error logged
    EXPECT_EQ(CountOf(restored.output, "Read error on Backup drive\n"), 1u) << restored.output;
    EXPECT_EQ(CountOf(restored.output, "Cannot"), 0u) << restored.output;
    EXPECT_EQ(MtoolsText("::/DOCS/ONE.BYT"), "x");
    EXPECT_EQ(MtoolsText("::/DOCS/Keep me.txt"), "Unrelated.\r\n");
    EXPECT_EQ(MtoolsText("::/DOCS/Annual Report 1998.doc"), PatternContent("DOCS/Annual Report 1998.doc", 10000));
    ExpectFatClean(0);
}

TEST_F(RestoreFilesCli, RestoresNtfsFilesResidentScatteredAndWithoutShortName) {
    ChangeNtfsFile("/Users/Admin/notes.txt", "overwritten");
    ChangeNtfsFile("/Users/Admin/Scattered data.bin", "short now");
    ChangeNtfsFile("/Users/Admin/Long name only (no 8.3).txt", "other text");
    const ToolResult listed = Cli({"ls", "E:\\Users\\Admin"});
    EXPECT_EQ(CountOf(listed.output, "\n*\t") + (listed.output.rfind("*\t", 0) == 0), 3u) << listed.output;

    const ToolResult restored = Cli({"restore-files", "E:\\Users\\Admin", "--yes"});
    ASSERT_TRUE(restored.ok) << restored.output;
    EXPECT_FALSE(Contains(restored.output, "Cannot")) << restored.output;

    const std::string volume = Extract(2).string();
    const ToolResult check = RunTool({"ntfsfix", "-n", volume});
    EXPECT_TRUE(check.ok) << check.output;
    auto cat = [&](const std::string& path) { return RunTool({"ntfscat", volume, path}).output; };
    EXPECT_EQ(cat("/Users/Admin/notes.txt"), "Call the bank on Monday.\r\n");  // resident in its record
    EXPECT_EQ(cat("/Users/Admin/Scattered data.bin"), PatternContent("Users/Admin/Scattered data.bin", 2048000));
    EXPECT_EQ(cat("/Users/Admin/Long name only (no 8.3).txt"), "This file has no DOS name.\r\n");
    EXPECT_EQ(cat("/Users/Admin/Annual Report 1998.doc"), PatternContent("Users/Admin/Annual Report 1998.doc", 50000));
    // The names: the long-name-only file keeps its one name, the others their long and DOS names.
    const ToolResult names = RunTool({"ntfsls", "-a", "-x", "-i", volume, "-p", "/Users/Admin"});
    EXPECT_TRUE(Contains(names.output, "SCATTE~1.BIN")) << names.output;
    const ToolResult longNames = RunTool({"ntfsls", "-a", "-l", "-i", volume, "-p", "/Users/Admin"});
    EXPECT_TRUE(Contains(longNames.output, "2048000 Jul  1 08:00 1998 Scattered data.bin")) << longNames.output;
    EXPECT_TRUE(Contains(longNames.output, "28 Jun  3 12:00 1998 Long name only (no 8.3).txt")) << longNames.output;
    // Times with seconds 0, and the copy's read-only attribute.
    const ToolResult info = RunTool({"ntfsinfo", "-F", "/Users/Admin/Scattered data.bin", volume});
    EXPECT_TRUE(Contains(info.output, "File Altered Time:\t Wed Jul  1 08:00:00 1998 UTC")) << info.output;
    EXPECT_TRUE(Contains(info.output, "READONLY")) << info.output;
    // The sub-folder stays as it was; the listing no longer shows differences.
    EXPECT_EQ(cat("/Users/Admin/Archive/OLD.TXT"), "old\r\n");
    const ToolResult after = Cli({"ls", "E:\\Users\\Admin"});
    EXPECT_FALSE(Contains(after.output, "*\t")) << after.output;
}

TEST_F(RestoreFilesCli, RestoresIntoAMountedHostFolderWithoutTouchingTheDisk) {
    fs::create_directories(folder / "host-c");
    fs::create_directories(folder / "host-e");
    WriteMachine("[C:]\nMount=host-c\n[E:]\nMount=host-e\n");
    const std::string before = ReadWholeFile(folder / "dos.img");
    ASSERT_TRUE(Cli({"restore-files", "C:\\DOCS", "--yes"}).ok);
    const ToolResult ntfs = Cli({"restore-files", "E:\\Users\\Admin", "--yes"});
    ASSERT_TRUE(ntfs.ok) << ntfs.output;
    EXPECT_FALSE(Contains(ntfs.output, "Cannot")) << ntfs.output;
    EXPECT_TRUE(ReadWholeFile(folder / "dos.img") == before);

    const fs::path docs = folder / "host-c" / "DOCS";
    EXPECT_EQ(ReadWholeFile(docs / "Annual Report 1998.doc"), PatternContent("DOCS/Annual Report 1998.doc", 10000));
    EXPECT_EQ(ReadWholeFile(docs / "CLUSTER.BIN"), PatternContent("DOCS/CLUSTER.BIN", 4096));
    EXPECT_EQ(ReadWholeFile(docs / "ONE.BYT"), "x");
    EXPECT_TRUE(fs::is_directory(docs / "OLD"));
    EXPECT_TRUE(fs::is_empty(docs / "OLD"));
    struct stat st {};
    ASSERT_EQ(stat((docs / "Annual Report 1998.doc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 889870920);  // 1998-03-14 10:22:00 UTC, seconds 0
    ASSERT_EQ(stat((docs / "READONLY.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);

    const fs::path admin = folder / "host-e" / "USERS" / "ADMIN";
    EXPECT_EQ(ReadWholeFile(admin / "Scattered data.bin"), PatternContent("Users/Admin/Scattered data.bin", 2048000));
    EXPECT_EQ(ReadWholeFile(admin / "Long name only (no 8.3).txt"), "This file has no DOS name.\r\n");
    EXPECT_EQ(ReadWholeFile(admin / "notes.txt"), "Call the bank on Monday.\r\n");
}

TEST_F(RestoreFilesCli, NamesFromTheCopyNeverLeaveTheirFolder) {
    // The copy's folder is given names no file may have: "A/B", "C:X", one with a control
    // character, and the long name "..".
    ASSERT_EQ(PatchBytes(folder / "backup.img", "SLASHAB TXT", "A/B     TXT"), 1);
    ASSERT_EQ(PatchBytes(folder / "backup.img", "COLONCX TXT", "C:X     TXT"), 1);
    ASSERT_EQ(PatchBytes(folder / "backup.img", "CTRLTAB TXT",
                         std::string("T\x01"
                                     "B    TXT",
                                     11)),
              1);
    ASSERT_EQ(
        PatchBytes(folder / "backup.img", std::string("Q\0q\0\0\0\xFF\xFF", 8), std::string(".\0.\0\0\0\xFF\xFF", 8)),
        1);
    const ToolResult listed = Cli({"ls", "C:\\CRAFT"});
    ASSERT_TRUE(Contains(listed.output, "\tA/B.TXT\t")) << listed.output;
    ASSERT_TRUE(Contains(listed.output, "\t..\t")) << listed.output;

    const std::string before = Mtools({"mdir", "-/", "-b", "::/"}).output;
    ASSERT_TRUE(Mtools({"mdeltree", "::/CRAFT"}).ok);
    const ToolResult restored = Cli({"restore-files", "C:\\CRAFT", "--yes"});
    EXPECT_EQ(restored.exitStatus, 1) << restored.output;  // done, with the refused names logged
    EXPECT_EQ(CountOf(restored.output, "Cannot create the DOS Filename\n"), 4u) << restored.output;
    EXPECT_EQ(CountOf(restored.output, "Cannot"), 4u) << restored.output;

    // The good file is back; nothing else appeared anywhere on the drive.
    EXPECT_EQ(MtoolsText("::/CRAFT/GOOD.TXT"), "good\r\n");
    std::set<std::string> expected;
    for (const std::string& line : Lines(before))
        if (!Contains(line, "SLASHAB") && !Contains(line, "COLONCX") && !Contains(line, "CTRLTAB") &&
            !Contains(line, "/Qq") && !Contains(line, "/QQ"))
            expected.insert(line);
    std::set<std::string> after;
    for (const std::string& line : Lines(Mtools({"mdir", "-/", "-b", "::/"}).output)) after.insert(line);
    EXPECT_EQ(after, expected);
    ExpectFatClean(0);
}

}  // namespace

namespace {

// Another file holding the restored file's 8.3 name under another long name: deleted
// "Annual Report 1998.doc" and a new "Annual Review.doc" are both ANNUAL~1.DOC. Restoring the
// first, alone or with its folder, leaves the second as it is and gives the first an alias of
// its own.
TEST_F(RestoreFilesCli, AnotherFileWithTheSameShortNameIsNeverTouched) {
    std::ofstream(folder / "review") << "The other file.\r\n";
    for (const char* request : {"C:\\DOCS\\Annual Report 1998.doc", "C:\\DOCS"}) {
        Mtools({"mdel", "::/DOCS/Annual Report 1998.doc"});
        Mtools({"mdel", "::/DOCS/Annual Review.doc"});
        ASSERT_TRUE(Mtools({"mcopy", (folder / "review").string(), "::/DOCS/Annual Review.doc"}).ok);
        ASSERT_TRUE(Contains(Mtools({"mdir", "::/DOCS"}).output, "ANNUAL~1 DOC        17")) << request;

        const ToolResult restored = Cli({"restore-files", request, "--yes"});
        EXPECT_EQ(restored.exitStatus, 0) << request << "\n" << restored.output;
        EXPECT_EQ(MtoolsText("::/DOCS/Annual Review.doc"), "The other file.\r\n") << request;
        EXPECT_EQ(MtoolsText("::/DOCS/Annual Report 1998.doc"), PatternContent("DOCS/Annual Report 1998.doc", 10000))
            << request;
        const std::string dir = Mtools({"mdir", "::/DOCS"}).output;
        EXPECT_TRUE(Contains(dir, "ANNUAL~1 DOC        17 ")) << request << "\n" << dir;
        EXPECT_TRUE(Contains(dir, "ANNUAL~2 DOC     10000 1998-03-14  10:22  Annual Report 1998.doc")) << dir;
        EXPECT_FALSE(Contains(dir, "~ZLV")) << dir;
        ExpectFatClean(0);
    }
}

// A file of the copy that cannot be read whole, or a DOS side whose FAT or folder cannot be
// written: the item fails with its step, the failure is logged and the command ends with status
// 1, and the file on the DOS side is the one that was there (the disk unchanged where nothing
// could be written, both FATs as they were where the FAT could not).
TEST_F(RestoreFilesCli, AFailedReadOrWriteLeavesTheDosFileAsItWas) {
    std::ofstream(folder / "changed") << "changed\r\n";
    ASSERT_TRUE(Mtools({"mcopy", "-o", (folder / "changed").string(), "::/DOCS/Annual Report 1998.doc"}).ok);
    const fs::path dos = folder / "dos.img";
    const std::uint64_t boot = layout.partitions[0].bootSector;
    const std::vector<std::uint8_t> bs = ReadSectors(dos, boot, 1);
    const std::uint64_t fat1 = boot + (bs[14] | (bs[15] << 8));
    const std::uint64_t perFat = bs[22] | (bs[23] << 8);
    const std::uint64_t fat2 = fat1 + perFat;
    // The copy's second cluster (2 KB) of the file, and the DOS folder sectors around its slot.
    const std::string backup = ReadWholeFile(folder / "backup.img");
    const std::size_t copyAt = backup.find(PatternContent("DOCS/Annual Report 1998.doc", 512));
    ASSERT_NE(copyAt, std::string::npos);
    const std::string before = ReadWholeFile(dos);
    const std::size_t slotAt = before.find("ANNUAL~1DOC");
    ASSERT_NE(slotAt, std::string::npos);
    const std::uint64_t slotSector = slotAt / 512;
    auto range = [](std::uint64_t first, std::uint64_t last) {
        return std::to_string(first) + "-" + std::to_string(last);
    };
    // Faults of the copy go to the BACKUP disk's section, those of the DOS side to its own.
    const struct {
        std::string faults;
        bool onDosDisk;
        const char* step;
        bool diskUnchanged;
    } cases[] = {
        {"BadReadSectors=" + std::to_string(copyAt / 512 + 4), false, "Read error on Backup drive", true},
        {"BadWriteSectors=" + range(fat1, fat1 + perFat - 1), true, "Write error on DOS drive", false},
        {"BadWriteSectors=" + range(fat2, fat2 + perFat - 1), true, "Write error on DOS drive", false},
        {"BadWriteSectors=" + range(slotSector - 3, slotSector + 3), true, "Cannot create the DOS Filename", true},
    };
    for (const auto& c : cases) {
        std::ofstream(dos, std::ios::binary | std::ios::trunc) << before;
        if (c.onDosDisk)
            std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n"
                                                  << c.faults << "\n[PhysicalDrive1]\nPath=backup.img\n";
        else
            WriteMachine(c.faults + "\n");
        const ToolResult restored = Cli({"restore-files", "C:\\DOCS\\Annual Report 1998.doc", "--yes"});
        EXPECT_EQ(restored.exitStatus, 1) << c.faults << "\n" << restored.output;
        EXPECT_TRUE(Contains(restored.output, std::string(c.step) + "\n")) << c.faults << "\n" << restored.output;
        const std::string errors = ErrorRows();
        EXPECT_TRUE(Contains(errors, "File error")) << c.faults << "\n" << errors;
        WriteMachine("");
        const std::string after = ReadWholeFile(dos);
        if (c.diskUnchanged) {
            EXPECT_TRUE(after == before) << c.faults;
        }
        EXPECT_TRUE(SectorBytes(dos, fat1, perFat) == SectorBytes(dos, fat2, perFat)) << c.faults;
        EXPECT_TRUE(SectorBytes(dos, fat1, perFat) == before.substr(fat1 * 512, perFat * 512)) << c.faults;
        EXPECT_TRUE(MtoolsText("::/DOCS/Annual Report 1998.doc") == "changed\r\n") << c.faults;
        ExpectFatClean(0);
    }
}

// An NTFS file replaced by a restore, with each sector that a clean restore writes failing in
// turn: the file's name holds the old file or the restored one, whole, and any file the restore
// had to leave under a spare name ("~ZLV...") is named in the error log.
TEST_F(RestoreFilesCli, AnNtfsRestoreThatFailsPartWayNamesEveryFileItLeaves) {
    const std::string original = "Call the bank on Monday.\r\n";  // as the copy holds it
    ChangeNtfsFile("/Users/Admin/notes.txt", "changed on the DOS side\r\n");
    const fs::path dos = folder / "dos.img";
    const std::string before = ReadWholeFile(dos);
    ASSERT_TRUE(Cli({"restore-files", "E:\\Users\\Admin\\notes.txt", "--yes"}).ok);
    const std::string after = ReadWholeFile(dos);
    std::vector<std::uint64_t> written;
    for (std::uint64_t s = 0; s * 512 < after.size(); ++s)
        if (after.compare(s * 512, 512, before, s * 512, 512) != 0) written.push_back(s);
    ASSERT_FALSE(written.empty());
    for (const std::uint64_t bad : written) {
        SCOPED_TRACE("the write to sector " + std::to_string(bad) + " fails");
        std::ofstream(dos, std::ios::binary | std::ios::trunc) << before;
        std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\nBadWriteSectors=" << bad
                                              << "\n[PhysicalDrive1]\nPath=backup.img\n";
        const ToolResult restored = Cli({"restore-files", "E:\\Users\\Admin\\notes.txt", "--yes"});
        WriteMachine("");
        const fs::path volume = Extract(2);
        const std::string now = RunTool({"ntfscat", volume.string(), "/Users/Admin/notes.txt"}).output;
        EXPECT_TRUE(now == original || now == "changed on the DOS side\r\n") << now;
        // Not restored: the run says so.
        if (now != original) {
            EXPECT_EQ(restored.exitStatus, 1) << restored.output;
        }
        const std::string listed = RunTool({"ntfsls", "-p", "/Users/Admin", volume.string()}).output;
        const std::string errors = ErrorRows();
        for (std::size_t at = listed.find("~ZLV"); at != std::string::npos; at = listed.find("~ZLV", at + 1)) {
            const std::string name = listed.substr(at, listed.find_first_of("\r\n", at) - at);
            EXPECT_TRUE(Contains(errors, "Spare file left: " + name)) << name << "\n" << errors;
        }
    }
}

// Files of no bytes, which the listing leaves out, come back with their folder.
TEST_F(RestoreFilesCli, AFolderRestoreBringsBackEmptyFiles) {
    ASSERT_TRUE(Mtools({"mdeltree", "::/Survey"}, 1).ok);
    const ToolResult restored = Cli({"restore-files", "D:\\Survey", "--yes"});
    ASSERT_TRUE(restored.ok) << restored.output;
    const std::string dir = Mtools({"mdir", "::/Survey"}, 1).output;
    EXPECT_TRUE(Contains(dir, "EMPTY    TXT         0 1998-04-30  18:03")) << dir;
    EXPECT_TRUE(Contains(dir, "         0 1998-04-30  18:04  Empty with a long name.txt")) << dir;
    EXPECT_EQ(MtoolsText("::/Survey/SMALL.TXT", 1), "small\r\n");
    ExpectFatClean(1);
}

// A host folder's file is replaced by a rename of the complete new file: one whose copy cannot
// be read stays as it was, others are replaced, and no spare file is left behind.
TEST_F(RestoreFilesCli, AMountedHostFolderKeepsAFileWhoseCopyCannotBeRead) {
    const fs::path docs = folder / "host-c" / "DOCS";
    fs::create_directories(docs);
    std::ofstream(docs / "CLUSTER.BIN") << "old cluster";
    std::ofstream(docs / "ONE.BYT") << "old byte";
    const std::string backup = ReadWholeFile(folder / "backup.img");
    const std::size_t at = backup.find(PatternContent("DOCS/CLUSTER.BIN", 4096).substr(2048, 512));
    ASSERT_NE(at, std::string::npos);
    WriteMachine("BadReadSectors=" + std::to_string(at / 512) + "\n[C:]\nMount=host-c\n");
    const ToolResult restored = Cli({"restore-files", "C:\\DOCS", "--yes"});
    EXPECT_EQ(restored.exitStatus, 1) << restored.output;
    EXPECT_EQ(CountOf(restored.output, "Read error on Backup drive\n"), 1u) << restored.output;
    EXPECT_EQ(ReadWholeFile(docs / "CLUSTER.BIN"), "old cluster");
    EXPECT_EQ(ReadWholeFile(docs / "ONE.BYT"), "x");
    for (const auto& entry : fs::directory_iterator(docs))
        EXPECT_EQ(entry.path().filename().string().find("~ZLV"), std::string::npos) << entry.path();
}

// NTFS files deleted and changed through the ntfs-3g driver come back with their bytes and their
// names exactly, case included, beside their DOS names.
TEST_F(RestoreFilesCli, NtfsFilesChangedThroughTheDriverComeBackWithTheirNames) {
    const bool mounted = ChangeNtfsThroughMount([](const fs::path& root) {
        fs::remove(root / "Users/Admin/notes.txt");
        std::ofstream(root / "Users/Admin/Annual Report 1998.doc", std::ios::trunc) << "changed";
    });
    if (!mounted) GTEST_SKIP() << "the ntfs-3g driver cannot mount here";
    for (const char* file : {"E:\\Users\\Admin\\notes.txt", "E:\\Users\\Admin\\Annual Report 1998.doc"}) {
        const ToolResult restored = Cli({"restore-files", file, "--yes"});
        EXPECT_EQ(restored.exitStatus, 0) << file << "\n" << restored.output;
    }
    const fs::path volume = Extract(2);
    const ToolResult check = RunTool({"ntfsfix", "-n", volume.string()});
    EXPECT_TRUE(check.ok) << check.output;
    EXPECT_EQ(RunTool({"ntfscat", volume.string(), "/Users/Admin/notes.txt"}).output, "Call the bank on Monday.\r\n");
    EXPECT_EQ(RunTool({"ntfscat", volume.string(), "/Users/Admin/Annual Report 1998.doc"}).output,
              PatternContent("Users/Admin/Annual Report 1998.doc", 50000));
    const std::vector<std::string> names =
        Lines(RunTool({"ntfsls", "-a", "-p", "/Users/Admin", volume.string()}).output);
    EXPECT_NE(std::find(names.begin(), names.end(), "notes.txt"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "NOTES.TXT"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Annual Report 1998.doc"), names.end());
    const std::vector<std::string> dosNames =
        Lines(RunTool({"ntfsls", "-a", "-x", "-p", "/Users/Admin", volume.string()}).output);
    EXPECT_NE(std::find(dosNames.begin(), dosNames.end(), "ANNUAL~1.DOC"), dosNames.end());
    const ToolResult after = Cli({"ls", "E:\\Users\\Admin"});
    EXPECT_FALSE(Contains(after.output, "*\t")) << after.output;
}

// A volume as today's systems make them: NTFS with 4 KB clusters whose files carry their long
// names alone (no DOS names), one dated before 1980, and a folder whose files the driver
// compresses.
const char* const NewerNtfsDescription = R"({
  "cylinders": 40, "heads": 16, "sectors_per_track": 63,
  "partitions": [
    {"fs": "ntfs", "type": 7, "cylinders": 40, "label": "DATA", "serial": "1122334455667788", "cluster_size": 4096,
     "items": [
      {"path": "2.txt", "content": "two\r\n", "dos": false, "date": "2019-05-04 10:00:00"},
      {"path": "os_version.txt", "content": "10.0.19045\r\n", "dos": false, "date": "2021-01-02 03:04:00"},
      {"path": "Old Letter.txt", "content": "From 1975.\r\n", "dos": false, "date": "1975-06-07 08:09:00"},
      {"path": "Reports", "folder": true, "dos": false},
      {"path": "Reports/Quarterly Figures.csv", "size": 20000, "dos": false, "date": "2022-03-31 17:00:00"}
     ]}
  ]
})";

class RestoreFilesNewerNtfs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill or mkntfs missing";
        const ToolResult built = BuildDisk(NewerNtfsDescription, folder / "dos.img", folder / "dos.layout");
        ASSERT_TRUE(built.ok) << built.output;
        ASSERT_TRUE(BuildBackupDisk(folder / "backup.img", folder / "dos.img", 44).ok);
        layout = *ReadLayout(folder / "dos.layout");
        std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n";
        // A compressed folder and file, made by the driver before the backup.
        mountable = Change(
            [](const fs::path& root) {
                fs::create_directories(root / "Packed");
                char flags[4] = {};
                ASSERT_EQ(getxattr((root / "Packed").c_str(), "system.ntfs_attrib_be", flags, 4), 4);
                flags[2] = static_cast<char>(flags[2] | 0x08);  // compressed (0x800)
                ASSERT_EQ(setxattr((root / "Packed").c_str(), "system.ntfs_attrib_be", flags, 4, 0), 0);
                std::string text;
                for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i % 50) + " of a packed file\r\n";
                std::ofstream(root / "Packed/Packed text.txt") << text;
            },
            "compression");
        if (!mountable) GTEST_SKIP() << "the ntfs-3g driver cannot mount here";
        ASSERT_TRUE(Cli({"select", "C:", "on"}).ok);
        const ToolResult backup = Cli({"backup"});
        ASSERT_TRUE(backup.ok) << backup.output;
    }
    ToolResult Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {CliProgram.string(), "--machine", (folder / "machine.ini").string(),
                                         "--appdir", folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, {"TZ=UTC0"});
    }
    fs::path Volume() {
        const fs::path out = folder / "volume.img";
        EXPECT_TRUE(ExtractSectors(folder / "dos.img", layout.partitions[0].bootSector,
                                   layout.partitions[0].totalSectors, out));
        return out;
    }
    bool Change(const std::function<void(const fs::path&)>& change, const std::string& options = "") {
        const fs::path volume = Volume();
        return ChangeThroughMount(volume, folder / "mnt", change, options) &&
               PutSectors(folder / "dos.img", layout.partitions[0].bootSector, volume);
    }

    TestFolder folder;
    DiskLayout layout;
    bool mountable = false;
};

TEST_F(RestoreFilesNewerNtfs, FilesComeBackWithTheirLongNamesAloneAndTheirTimes) {
    ASSERT_TRUE(Change([](const fs::path& root) {
        fs::remove(root / "2.txt");
        fs::remove(root / "Old Letter.txt");
        std::ofstream(root / "os_version.txt", std::ios::trunc) << "changed";
        std::ofstream(root / "Reports/Quarterly Figures.csv", std::ios::trunc) << "changed";
    }));
    for (const char* path : {"C:\\2.txt", "C:\\os_version.txt", "C:\\Old Letter.txt", "C:\\Reports"}) {
        const ToolResult restored = Cli({"restore-files", path, "--yes"});
        EXPECT_EQ(restored.exitStatus, 0) << path << "\n" << restored.output;
        EXPECT_FALSE(Contains(restored.output, "Cannot")) << path << "\n" << restored.output;
    }
    const fs::path volume = Volume();
    const ToolResult check = RunTool({"ntfsfix", "-n", volume.string()});
    EXPECT_TRUE(check.ok) << check.output;
    const struct {
        const char* path;
        std::string bytes;
    } files[] = {
        {"/2.txt", "two\r\n"},
        {"/os_version.txt", "10.0.19045\r\n"},
        {"/Old Letter.txt", "From 1975.\r\n"},
        {"/Reports/Quarterly Figures.csv", PatternContent("Reports/Quarterly Figures.csv", 20000)},
    };
    for (const auto& f : files) {
        EXPECT_EQ(RunTool({"ntfscat", volume.string(), f.path}).output, f.bytes) << f.path;
        // One name, in no DOS name space: as the volume's own files are named.
        const std::vector<std::string> spaces = NameSpaces(volume, f.path);
        ASSERT_EQ(spaces.size(), 1u) << f.path;
        EXPECT_TRUE(spaces[0] == "POSIX" || spaces[0] == "Win32") << f.path << ": " << spaces[0];
    }
    // The time is the listed one as a number: a year before 1980 stays where it was.
    const ToolResult info = RunTool({"ntfsinfo", "-F", "/Old Letter.txt", volume.string()}, {"TZ=UTC0"});
    EXPECT_TRUE(Contains(info.output, "File Altered Time:\t Sat Jun  7 08:09:00 1975 UTC")) << info.output;
}

// A compressed file's stored clusters are not its bytes: it comes back as the driver reads it.
TEST_F(RestoreFilesNewerNtfs, ACompressedFileComesBackAsItsBytes) {
    const std::string source = RunTool({"ntfscat", Volume().string(), "/Packed/Packed text.txt"}).output;
    ASSERT_GT(source.size(), 100000u);
    ASSERT_TRUE(Change([](const fs::path& root) { fs::remove(root / "Packed/Packed text.txt"); }));
    const ToolResult restored = Cli({"restore-files", "C:\\Packed\\Packed text.txt", "--yes"});
    EXPECT_EQ(restored.exitStatus, 0) << restored.output;
    const fs::path volume = Volume();
    EXPECT_TRUE(RunTool({"ntfscat", volume.string(), "/Packed/Packed text.txt"}).output == source);
    const ToolResult check = RunTool({"ntfsfix", "-n", volume.string()});
    EXPECT_TRUE(check.ok) << check.output;
}

}  // namespace
