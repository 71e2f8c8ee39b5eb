// The changed-files backup of an NTFS drive end to end: after a full backup the DOS partition is
// replaced by the same volume as the test-disk builder (libntfs-3g) makes it with files changed
// in place, grown, cut short, added, deleted and renamed, and with a long-name-only file
// changed; the updated copy is judged by ntfsfix, ntfsls, ntfscat and ntfscmp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "disk/LogicalDrives.h"
#include "logs/LogRows.h"
#include "disk/SectorRuns.h"
#include "operations/ChangedFilesBackup.h"
#include "logs/FilesLog.h"
#include "operations/Operations.h"
#include "logs/LogFiles.h"
#include "platform/DeviceIo.h"
#include "platform/AppPaths.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/RecordingView.h"
#include "tests/support/OutsideJudges.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"
#include "operations/BackUpDrives.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

std::string Description(bool changed) {
    const std::string items = changed ? R"(
     {"path": "Docs", "folder": true, "date": "1998-01-02 03:04:06"},
     {"path": "Docs/Report.doc", "content": "REPORT, second draft", "date": "1999-02-02 10:00:00"},
     {"path": "Docs/Grown Table.xls", "size": 700000, "date": "1999-02-03 10:00:00"},
     {"path": "Docs/Cut Short.dat", "size": 9000, "date": "1999-02-04 10:00:00"},
     {"path": "Docs/Renamed Letter.txt", "content": "letter two\r\n", "date": "1998-03-02 09:00:00"},
     {"path": "Long name only.txt", "content": "no short name, changed", "dos": false, "date": "1999-02-05 10:00:00"},
     {"path": "BIG.BIN", "size": 300000, "date": "1998-05-06 07:08:10"},
     {"path": "Kept Folder", "folder": true, "date": "1998-02-07 10:00:00"},
     {"path": "Kept Folder/Kept 1.txt", "content": "KEPT ONE, rewritten", "date": "1999-02-07 10:00:00"},
     {"path": "Kept Folder/Kept 2.txt", "content": "kept 2", "date": "1998-02-07 10:00:00"},
     {"path": "New Folder", "folder": true, "date": "1999-02-06 10:00:00"},
     {"path": "New Folder/Added {n}.txt", "count": 160, "content": "added {n}", "date": "1999-02-06 10:00:00"}
   )"
                                      : R"(
     {"path": "Docs", "folder": true, "date": "1998-01-02 03:04:06"},
     {"path": "Docs/Report.doc", "content": "report, first draft", "date": "1998-02-02 10:00:00"},
     {"path": "Docs/Grown Table.xls", "size": 20000, "date": "1998-02-03 10:00:00"},
     {"path": "Docs/Cut Short.dat", "size": 150000, "date": "1998-02-04 10:00:00"},
     {"path": "Docs/Letter {n}.txt", "count": 2, "content": "letter {n}\r\n", "date": "1998-03-02 09:00:00"},
     {"path": "Long name only.txt", "content": "no short name", "dos": false, "date": "1998-02-05 10:00:00"},
     {"path": "BIG.BIN", "size": 300000, "date": "1998-05-06 07:08:10"},
     {"path": "Kept Folder", "folder": true, "date": "1998-02-07 10:00:00"},
     {"path": "Kept Folder/Kept {n}.txt", "count": 2, "content": "kept {n}", "date": "1998-02-07 10:00:00"},
     {"path": "Old Folder", "folder": true, "date": "1998-02-06 10:00:00"},
     {"path": "Old Folder/Old {n}.txt", "count": 4, "content": "old {n}", "date": "1998-02-06 10:00:00"}
   )";
    // The root's times move with its entries. Kept Folder keeps its entries and its own times
    // while one of its files is rewritten.
    const std::string rootDate = changed ? "1999-02-07 10:00:00" : "1998-01-01 10:00:00";
    return R"({"cylinders": 14, "heads": 16, "sectors_per_track": 63,
 "partitions": [
  {"fs": "ntfs", "cylinders": 12, "label": "SYSTEM", "serial": "5A1B2C3D4E5F6071", "cluster_size": 4096,
   "root_date": ")" +
           rootDate + R"(", "items": [)" + items + R"(]}
 ]})";
}

ToolResult Tool(const std::vector<std::string>& argv) { return RunTool(argv, {"TZ=UTC0"}); }

// The clusters of a file's unnamed data in file order, as ntfsinfo shows its run list.
std::vector<std::uint64_t> DataClusters(const fs::path& volume, const std::string& path) {
    std::istringstream in(RunChecked({"ntfsinfo", "-v", "-F", path, volume.string()}));
    static const std::regex runLine(R"(^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s*$)");
    std::vector<std::uint64_t> clusters;
    bool inData = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Dumping attribute ", 0) == 0) inData = line.find("Dumping attribute $DATA ") == 0;
        std::smatch m;
        if (!inData || !std::regex_match(line, m, runLine)) continue;
        const std::uint64_t lcn = std::stoull(m[1], nullptr, 16), length = std::stoull(m[2], nullptr, 16);
        for (std::uint64_t k = 0; k < length; ++k) clusters.push_back(lcn + k);
    }
    EXPECT_FALSE(clusters.empty()) << "no data runs for " << path;
    return clusters;
}

std::string Cat(const fs::path& volume, const std::string& path) {
    return RunChecked({"ntfscat", volume.string(), path});
}

class NtfsChangedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill or mkntfs missing";
        dos = folder / "dos.img";
        backup = folder / "backup.img";
        ASSERT_TRUE(BuildDisk(Description(false), dos, folder / "dos.layout").ok);
        ASSERT_TRUE(BuildDisk(Description(true), folder / "changed.img").ok);
        ASSERT_TRUE(BuildBackupDisk(backup, dos, 16).ok);
        layout = *ReadLayout(folder / "dos.layout");
        SetAppPath(folder.Path().string());
        platform::SetView(&view);
        view.Answer = 0;
        ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", ""));
        ASSERT_TRUE(BackUpSelectedDrives());
        ASSERT_EQ(ErrorLog.Count, 0);
        ASSERT_TRUE(LogicalDrives[0].Flags & FlagBackedUp);
    }
    void TearDown() override {
        platform::SetView(nullptr);
        EXPECT_EQ(platform::OpenHandleCount(), 0);
        Busy = 0;
    }
    // The DOS partition becomes the changed volume (the same geometry, built the same way).
    void ChangeDosSide() {
        const PartitionLayout& p = layout.partitions[0];
        const fs::path changed = folder / "changed-volume.img";
        ASSERT_TRUE(ExtractSectors(folder / "changed.img", p.bootSector, p.totalSectors, changed));
        std::fstream image(dos, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(p.bootSector * 512));
        const std::string bytes = ReadWholeFile(changed);
        image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::path DosPartition(const std::string& name) {
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(dos, layout.partitions[0].bootSector, layout.partitions[0].totalSectors, out));
        return out;
    }
    fs::path CopyPartition(const std::string& name) {
        const LogicalDrive& d = LogicalDrives[0];
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(backup, d.BackupBootSector, layout.partitions[0].totalSectors, out));
        return out;
    }
    bool FilesBackup() {
        view.Messages.clear();
        Busy = 1;
        Options.LogIndex = 0;
        const bool ran = StartFilesBackup();
        Busy = 0;
        return ran;
    }
    std::string Summary() const {
        for (const auto& m : view.Messages)
            if (m.Text.rfind("Zelvorin checked ", 0) == 0) return m.Text;
        return "";
    }

    TestFolder folder;
    fs::path dos, backup;
    DiskLayout layout;
    RecordingView view;
};

TEST_F(NtfsChangedFiles, EveryKindOfChangeEndsWithTheCopyEqualToTheDosSide) {
    ChangeDosSide();
    const fs::path source = DosPartition("dos-volume.img");
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", ""));
    ASSERT_TRUE(FilesBackup()) << ::testing::PrintToString(view.Messages.size());
    EXPECT_EQ(ErrorLog.Count, 0);

    const fs::path copy = CopyPartition("copy.img");
    const ToolResult fix = Tool({"ntfsfix", "-n", copy.string()});
    EXPECT_TRUE(fix.ok) << fix.output;
    EXPECT_EQ(NtfsTree(copy), NtfsTree(source));
    for (const char* path :
         {"/Docs/Report.doc", "/Docs/Grown Table.xls", "/Docs/Cut Short.dat", "/Docs/Renamed Letter.txt",
          "/Long name only.txt", "/New Folder/Added 6.txt", "/New Folder/Added 160.txt"})
        EXPECT_EQ(Cat(copy, path), Cat(source, path)) << path;
    // ntfscmp finds no record or attribute that differs.
    EXPECT_EQ(NtfsDifferences(source, copy), std::vector<std::string>{});

    const std::string summary = Summary();
    EXPECT_NE(summary.find("folders and/or files changed since your last backup. Total data transfered equals "),
              std::string::npos)
        << summary;
    std::string names;
    for (int i = 0; i < ChangedCount; ++i) names += FilesLog[i].Name + "\n";
    // The long-name-only file is tracked under its long name.
    EXPECT_NE(names.find("Long name only.txt\n"), std::string::npos) << names;

    // Nothing changed since.
    const std::string copyBytes = ReadWholeFile(copy);
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", ""));
    ASSERT_TRUE(FilesBackup());
    EXPECT_NE(Summary().find("There were no changes since your last backup. "), std::string::npos) << Summary();
    EXPECT_EQ(ReadWholeFile(CopyPartition("copy-again.img")), copyBytes);
}

TEST_F(NtfsChangedFiles, BadClustersOnEitherSideAreAnErrorOrARelocation) {
    ChangeDosSide();
    const fs::path source = DosPartition("dos-volume.img");
    const LogicalDrive& d = LogicalDrives[0];
    const std::uint64_t spc = d.SectorsPerCluster;
    // The fourth cluster of the grown file takes no write in the copy; the first of the cut
    // short one cannot be read on the DOS side.
    const auto grown = DataClusters(source, "/Docs/Grown Table.xls");
    ASSERT_GT(grown.size(), 3u);
    const std::uint64_t bad = grown[3];
    const std::uint64_t unreadable = DataClusters(source, "/Docs/Cut Short.dat").front();
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(),
                                        "BadReadSectors=" + std::to_string(d.BootSector + unreadable * spc),
                                        "BadSectors=" + std::to_string(d.BackupBootSector + bad * spc + 1)));
    ASSERT_TRUE(FilesBackup());

    ASSERT_EQ(ErrorLog.Count, 1);
    EXPECT_EQ(ErrorLog.Entries[0].Cluster, static_cast<std::int32_t>(unreadable));
    ASSERT_EQ(RelocationLog.Count, 1);
    EXPECT_EQ(RelocationLog.Entries[0].BadCluster, static_cast<std::int32_t>(bad));
    EXPECT_NE(RelocationLog.Entries[0].NewCluster, 0);
    const std::string summary = Summary();
    EXPECT_NE(summary.find("1 System Read errors have occurred, check Error Log for more BackupFiles. Cluster "
                           "relocations have occured, check Relocation Log for more information. "),
              std::string::npos)
        << summary;

    const fs::path copy = CopyPartition("copy.img");
    const ToolResult fix = Tool({"ntfsfix", "-n", copy.string()});
    EXPECT_TRUE(fix.ok) << fix.output;
    EXPECT_EQ(Cat(copy, "/Docs/Grown Table.xls"), Cat(source, "/Docs/Grown Table.xls"));
    // The copy's run list names the new cluster in place of the bad one.
    std::vector<std::uint64_t> moved = grown;
    moved[3] = static_cast<std::uint64_t>(RelocationLog.Entries[0].NewCluster);
    EXPECT_EQ(DataClusters(copy, "/Docs/Grown Table.xls"), moved);
    EXPECT_EQ(Cat(copy, "/New Folder/Added 3.txt"), "added 3");
    // The cut-short file's new record lies over data the update could not read: the copy is left
    // marked unfinished, and the next start finds no whole copy of C:.
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", ""));
    EXPECT_FALSE(LogicalDrives[0].Flags & FlagBackedUp);
}

TEST_F(NtfsChangedFiles, LargeTransfersLeaveTheCopyAndTheLogsAsTheChunkWayDoes) {
    // The grown file's clusters move as run transfers: one cluster of it that the copy refuses to
    // take and one unreadable cluster of another changed file must leave the same copy, byte for
    // byte, and the same log entries as the update chunk by chunk.
    ChangeDosSide();
    const fs::path source = DosPartition("dos-volume.img");
    const LogicalDrive& d = LogicalDrives[0];
    const std::uint64_t spc = d.SectorsPerCluster;
    const auto grown = DataClusters(source, "/Docs/Grown Table.xls");
    ASSERT_GT(grown.size(), 100u);
    const std::string dosFaults =
        "BadReadSectors=" + std::to_string(d.BootSector + DataClusters(source, "/Docs/Cut Short.dat").front() * spc);
    const std::string backupFaults = "BadSectors=" + std::to_string(d.BackupBootSector + grown[90] * spc + 1);
    const fs::path before = folder / "backup-before.img";
    fs::copy_file(backup, before);
    struct Outcome {
        std::string copy;
        std::vector<std::string> errors, relocations;
    };
    auto update = [&](std::uint32_t runSectors) {
        fs::copy_file(before, backup, fs::copy_options::overwrite_existing);
        ClearErrorLog();
        ClearRelocationLog();
        EXPECT_TRUE(LoadDosAndBackupMachine(folder.Path(), dosFaults, backupFaults));
        RunTransferSectors = runSectors;
        const bool ran = FilesBackup();
        RunTransferSectors = DefaultRunTransferSectors;
        EXPECT_TRUE(ran);
        return Outcome{ReadWholeFile(backup), FillErrorLog(), FillRelocationLog()};
    };
    const Outcome chunked = update(0);
    const Outcome large = update(DefaultRunTransferSectors);
    EXPECT_TRUE(chunked.copy == large.copy) << "the copies differ";
    EXPECT_EQ(chunked.errors, large.errors);
    EXPECT_EQ(chunked.relocations, large.relocations);
    EXPECT_EQ(chunked.errors.size(), 1u);
    EXPECT_EQ(chunked.relocations.size(), 1u);
}

}  // namespace
