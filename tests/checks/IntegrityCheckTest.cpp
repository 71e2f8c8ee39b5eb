// The integrity check on copies made by a backup of builder disks, with unreadable sectors put
// into the BACKUP drive through the machine file's fault map: which read fails, what the result
// text and the error log say, what is not read, and that nothing on either disk changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "checks/IntegrityCheck.h"
#include "checks/IntegritySchedule.h"
#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsRecord.h"
#include "imaging/NtfsRunWriter.h"
#include "operations/Operations.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/DateSerial.h"
#include "state/Settings.h"
#include "tests/support/CheckMachine.h"
#include "tests/support/ScratchMachine.h"
#include "operations/BackUpDrives.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

std::string Faults(std::uint64_t sector) { return "BadReadSectors=" + std::to_string(sector); }

std::string Text(const auto& field) { return std::string(field.begin(), field.end()); }
std::string Padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

struct Entry {
    int drive;
    std::string description;
    std::int32_t cluster;
    std::int64_t lba;
};

std::vector<Entry> ErrorEntries() {
    std::vector<Entry> entries;
    for (int k = 0; k < ErrorLog.Count; ++k) {
        const ErrorLogEntry& e = ErrorLog.Entries[k];
        EXPECT_EQ(Text(e.ErrorType), Padded("Verify Error", ErrorTypeWidth));
        EXPECT_EQ(e.PhysicalDrive, LogicalDrives[e.LogicalDrive].BackupDrive);
        std::string d = Text(e.Description);
        d.erase(d.find_last_not_of(' ') + 1);
        entries.push_back({e.LogicalDrive, d, e.Cluster, e.Lba});
    }
    return entries;
}

bool operator==(const Entry& a, const Entry& b) {
    return a.drive == b.drive && a.description == b.description && a.cluster == b.cluster && a.lba == b.lba;
}
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << DriveLetter(e.drive) << ": " << e.description << " cluster " << e.cluster << " lba " << e.lba;
}

class IntegrityCheckFat : public CheckMachine {
protected:
    void SetUp() override { BackUp(CheckDisk::Fat); }
    std::uint64_t ClusterSector(int drive, std::uint32_t c) {
        const LogicalDrive d = LogicalDrives[drive];
        return d.BackupDataSector + std::uint64_t(c - 2) * d.SectorsPerCluster;
    }
};

TEST_F(IntegrityCheckFat, ACleanCopyPassesAndCheckNowShowsAnEmptyLog) {
    const std::string before = DiskHashes();
    AppendErrorEntry(0, 1, "Read error", 5, 5, "left from an earlier operation");
    RunCheckNow();
    EXPECT_EQ(BadBackupCount, 0);
    EXPECT_EQ(ErrorLog.Count, 0);
    EXPECT_EQ(ErrorText, " No Errors found");
    EXPECT_EQ(view.LogsShown, std::vector<platform::LogWindow>{platform::LogWindow::Errors});
    EXPECT_EQ(DiskHashes(), before);
}

TEST_F(IntegrityCheckFat, AnUnreadableSectorNamesItsStageClusterAndRead) {
    const std::vector<std::uint32_t> file = FatClusters(CopyPartition(1), "Measurements.csv");
    ASSERT_GT(file.size(), 3u);
    const std::uint32_t c = file[3];
    const LogicalDrive C = LogicalDrives[0];
    const LogicalDrive D = LogicalDrives[1];
    struct Case {
        const char* stage;
        int drive;
        std::uint64_t badSector;
        std::int32_t cluster;
        std::uint64_t lba;
    } cases[] = {
        // The second sector of a two-sector cluster: the whole cluster is one read.
        {"Data area", 1, ClusterSector(1, c) + 1, static_cast<std::int32_t>(c), ClusterSector(1, c)},
        {"Boot sector error", 0, C.BackupBootSector, 0, C.BackupBootSector},
        {"Second FAT table", 0, C.BackupFat2Sector + 1, 0, C.BackupFat2Sector},
        {"Root directory", 1, D.BackupRootSector + 2, 0, D.BackupRootSector},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stage);
        Reload(Faults(k.badSector));
        const std::string before = DiskHashes();
        view.LogsShown.clear();
        RunCheckNow();
        EXPECT_EQ(BadBackupCount, 1);
        EXPECT_EQ(ErrorText,
                  std::string(" Bad clusters were detected on logical Backup drive ") + DriveLetter(k.drive) + ":");
        EXPECT_EQ(ErrorEntries(),
                  (std::vector<Entry>{{k.drive, k.stage, k.cluster, static_cast<std::int64_t>(k.lba)}}));
        EXPECT_EQ(view.LogsShown.size(), 1u);
        EXPECT_EQ(DiskHashes(), before);
    }
}

TEST_F(IntegrityCheckFat, OnlyTheFirstFatDecidesAndABadMarkIsNotRead) {
    const std::vector<std::uint32_t> file = FatClusters(CopyPartition(0), "README.TXT");
    ASSERT_EQ(file.size(), 1u);
    const std::uint32_t c = file[0];
    const LogicalDrive C = LogicalDrives[0];
    auto mark = [&](std::uint64_t fatSector, std::uint16_t value) {
        const std::uint64_t sector = fatSector + c * 2 / 512;
        Sector s = ReadImageSector(backup.string(), sector);
        s[c * 2 % 512] = value & 0xFF;
        s[c * 2 % 512 + 1] = value >> 8;
        WriteImageSector(backup.string(), sector, s);
    };
    Reload(Faults(ClusterSector(0, c)));
    mark(C.BackupFat2Sector, 0xFFF7);  // the second FAT does not count
    RunCheckNow();
    EXPECT_EQ(BadBackupCount, 1);
    mark(C.BackupFat1Sector, 0xFFF7);
    RunCheckNow();
    EXPECT_EQ(BadBackupCount, 0) << ErrorText;
    EXPECT_EQ(ErrorLog.Count, 0);
}

TEST_F(IntegrityCheckFat, TwoFailingDrivesAreNamedInOrderAndTheBackupWarns) {
    const std::uint32_t cC = FatClusters(CopyPartition(0), "Program Files/Spelling Dictionary.dic").back();
    const std::uint32_t cD = FatClusters(CopyPartition(1), "Measurements.csv").front();
    Reload("BadReadSectors=" + std::to_string(ClusterSector(1, cD)) + "," + std::to_string(ClusterSector(0, cC)));
    RunCheckNow();
    EXPECT_EQ(BadBackupCount, 2);
    EXPECT_EQ(ErrorText, " Bad clusters were detected on logical Backup drive C:, D:");
    EXPECT_EQ(ErrorEntries(),
              (std::vector<Entry>{
                  {0, "Data area", static_cast<std::int32_t>(cC), static_cast<std::int64_t>(ClusterSector(0, cC))},
                  {1, "Data area", static_cast<std::int32_t>(cD), static_cast<std::int64_t>(ClusterSector(1, cD))}}));

    // After a backup the check runs by its schedule only; a Monthly check that finds bad
    // clusters leaves its day where it was, so the next backup checks again. Without Check Now
    // the error log holds only what the backup itself met.
    Options.IntOption = IntMonthly;
    Options.IntTime = platform::WholeDays(platform::Now()) - 3;
    const double due = Options.IntTime;
    view.Messages.clear();
    ASSERT_TRUE(BackUpSelectedDrives());
    EXPECT_EQ(BadBackupCount, 2);
    EXPECT_EQ(ErrorLog.Count, 0);
    EXPECT_EQ(Options.IntTime, due);
    ASSERT_FALSE(view.Messages.empty());
    EXPECT_EQ(view.Messages.back().Text,
              " Bad clusters were detected on logical Backup drive C:, D:" + std::string(DegradationAdvice));
    EXPECT_TRUE(view.Messages.back().Modal);

    // Not due: the backup reads nothing of the copies and says nothing.
    Options.IntOption = IntWeekly;
    Options.IntTime = platform::WholeDays(platform::Now()) + 7;
    view.Messages.clear();
    ASSERT_TRUE(BackUpSelectedDrives());
    EXPECT_EQ(BadBackupCount, 0);
    EXPECT_FALSE(view.SawMessageContaining("Bad clusters"));
}

// The elapsed time is written only when its whole seconds change; the duration is kept.
TEST_F(IntegrityCheckFat, ElapsedTimeShowsEachSecondOnce) {
    class SlowClock : public platform::ClockSource {
    public:
        double Now() override { return 46000.5; }
        std::uint32_t TickCount() override { return ticks += 37; }
        std::uint32_t ticks = 0;
    } clock;
    platform::SetClockSource(&clock);
    std::vector<std::string> shown;
    IntegrityWindowHooks hooks;
    hooks.SetElapsedText = [&](const std::string& t) { shown.push_back(t); };
    SetIntegrityWindowHooks(hooks);
    RunCheckNow();
    SetIntegrityWindowHooks({});
    platform::SetClockSource(nullptr);
    ASSERT_GE(shown.size(), 2u);
    for (std::size_t k = 0; k < shown.size(); ++k)
        EXPECT_EQ(shown[k], "00:00:" + std::string(k < 10 ? "0" : "") + std::to_string(k));
    EXPECT_NEAR(Options.IntCheckTime, static_cast<int>(shown.size()) - 1, 1);
}

class IntegrityCheckNtfs : public CheckMachine {
protected:
    void SetUp() override { BackUp(CheckDisk::Ntfs); }
};

// The copy's own bitmap, as ntfs-3g reads it.
std::vector<std::uint8_t> CopyBitmap(const fs::path& copy) {
    const ToolResult r = RunTool({"ntfscat", "-i", "6", copy.string()});
    EXPECT_TRUE(r.ok) << r.output;
    return std::vector<std::uint8_t>(r.output.begin(), r.output.end());
}

TEST_F(IntegrityCheckNtfs, WholeBytesAreOneReadOtherBytesAClusterAtATime) {
    const LogicalDrive d = LogicalDrives[0];
    const fs::path copy = CopyPartition(0);
    const std::vector<std::uint8_t> bitmap = CopyBitmap(copy);
    ASSERT_GE(bitmap.size() * 8, d.TotalClusters);
    // A byte of the bitmap that the big file fills, and a letter whose byte is not full.
    std::uint64_t whole = 0, single = 0;
    for (std::uint64_t c : NtfsClusters(copy, "/Program Files/Big Setup Archive.cab"))
        if (c % 8 == 0 && bitmap[c / 8] == 0xFF && whole == 0) whole = c;
    for (int n = 1; n <= 12 && single == 0; ++n)
        for (std::uint64_t c : NtfsClusters(copy, "/Letters/Letter " + std::to_string(n) + " to the bank.txt"))
            if (bitmap[c / 8] != 0xFF) single = c;
    ASSERT_NE(whole, 0u);
    ASSERT_NE(single, 0u);
    const std::uint64_t spc = d.SectorsPerCluster;
    auto sector = [&](std::uint64_t c) { return d.BackupBootSector + c * spc; };

    RunCheckNow();
    EXPECT_EQ(BadBackupCount, 0) << ErrorText;

    struct Case {
        std::uint64_t badSector;
        std::int64_t cluster;
        std::uint64_t lba;
    } cases[] = {
        {sector(whole + 5) + 3, static_cast<std::int64_t>(whole), sector(whole)},
        {sector(single) + spc - 1, static_cast<std::int64_t>(single), sector(single)},
    };
    for (const Case& k : cases) {
        Reload(Faults(k.badSector));
        const std::string before = DiskHashes();
        RunCheckNow();
        EXPECT_EQ(BadBackupCount, 1);
        EXPECT_EQ(ErrorEntries(), (std::vector<Entry>{{0, "Data area", static_cast<std::int32_t>(k.cluster),
                                                       static_cast<std::int64_t>(k.lba)}}));
        EXPECT_EQ(DiskHashes(), before);
    }

    // A free cluster is not read.
    std::uint64_t free = 0;
    for (std::uint64_t c = d.TotalClusters / 2; c < d.TotalClusters && free == 0; ++c)
        if (!((bitmap[c / 8] >> (c % 8)) & 1)) free = c;
    ASSERT_NE(free, 0u);
    Reload(Faults(sector(free)));
    RunCheckNow();
    EXPECT_EQ(BadBackupCount, 0);

    // The bitmap is read under the partition table's stage text, at the failed run's start.
    const std::uint64_t bitmapCluster = NtfsClusters(copy, "/$Bitmap").at(0);
    Reload(Faults(sector(bitmapCluster)));
    RunCheckNow();
    EXPECT_EQ(ErrorEntries(),
              (std::vector<Entry>{{0, "Partition table error", 0, static_cast<std::int64_t>(sector(bitmapCluster))}}));
}

// Clusters the copy's bad-cluster list holds (after a relocation) are in use in its bitmap but
// are not read: the check after the backup that relocated them passes.
TEST_F(IntegrityCheckNtfs, KnownBadClustersOfTheCopyAreNotRead) {
    const LogicalDrive d = LogicalDrives[0];
    const std::uint64_t used = NtfsClusters(CopyPartition(0), "/Program Files/Big Setup Archive.cab").at(20);
    Reload("BadSectors=" + std::to_string(d.BackupBootSector + used * d.SectorsPerCluster));
    Options.IntOption = IntAlways;
    ASSERT_TRUE(BackUpSelectedDrives());
    EXPECT_GT(RelocationLog.Count, 0);
    EXPECT_EQ(BadBackupCount, 0) << ErrorText;
    for (const auto& m : view.Messages) EXPECT_EQ(m.Text.find("Bad clusters were detected"), std::string::npos);
    Options = OptionsRecord{};
}

// A copy whose $Bitmap run list ends before the bitmap of its volume does (here: at once) names
// no used cluster past its end; read as free, those clusters would never be checked, so the
// copy fails the check instead. The copy's boot sector must also describe the drive.
TEST_F(IntegrityCheckNtfs, ACopyNotDescribedByItsOwnStructuresFails) {
    const LogicalDrive d = LogicalDrives[0];
    const std::uint64_t recordSector = d.BackupBootSector + d.MftSector + 6ull * d.SectorsPerMftRecord;
    {
        std::vector<std::uint8_t> record = ReadSectors(backup, recordSector, d.SectorsPerMftRecord);
        ASSERT_TRUE(ApplyFixups(record));
        std::vector<AttributeRef> attributes;
        ASSERT_TRUE(WalkAttributes(record, attributes));
        const auto data = std::find_if(attributes.begin(), attributes.end(),
                                       [](const AttributeRef& a) { return a.Type == AttrData && a.NonResident; });
        ASSERT_NE(data, attributes.end());
        const std::vector<std::uint8_t> endOnly = EncodeRunList({});
        ASSERT_TRUE(ReplaceRunList(record, data->Offset, endOnly));
        ASSERT_TRUE(ProtectFixups(record));
        std::fstream image(backup, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(recordSector * 512));
        image.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    Reload("");
    RunCheckNow();
    EXPECT_EQ(BadBackupCount, 1);
    EXPECT_EQ(ErrorEntries(),
              (std::vector<Entry>{{0, "Volume bitmap run list short", 0, static_cast<std::int64_t>(recordSector)}}));

    // The sectors per cluster of the copy's boot sector changed: the check says which field.
    std::vector<std::uint8_t> boot = ReadSectors(backup, d.BackupBootSector, 1);
    boot[13] = static_cast<std::uint8_t>(boot[13] * 2);
    {
        std::fstream image(backup, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(d.BackupBootSector * 512));
        image.write(reinterpret_cast<const char*>(boot.data()), 512);
    }
    Reload("");
    RunCheckNow();
    EXPECT_EQ(BadBackupCount, 1);
    EXPECT_EQ(
        ErrorEntries(),
        (std::vector<Entry>{{0, "Sectors per cluster differ", 0, static_cast<std::int64_t>(d.BackupBootSector)}}));
}

}  // namespace
