// The partition comparison on builder disks after a backup: the rows of an unchanged pair, the
// data-area rows after a file of the DOS side changed (its clusters worked out by mtools and
// ntfs-3g), the limit of 100 differing clusters, copies whose records differ only in their
// update sequence numbers, and that neither disk changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "checks/PartitionCompare.h"
#include "disk/LogicalDrives.h"
#include "logs/LogFiles.h"
#include "platform/Controls.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/CheckMachine.h"
#include "tests/support/ScratchMachine.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

struct Row {
    std::string type;
    std::int64_t cluster;
    std::int64_t lba;
    std::string description;
    bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.type << " " << r.cluster << " " << r.lba << " " << r.description;
}

std::string Trimmed(const auto& field) {
    std::string s(field.begin(), field.end());
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (int k = 0; k < ErrorLog.Count; ++k) {
        const ErrorLogEntry& e = ErrorLog.Entries[k];
        rows.push_back({Trimmed(e.ErrorType), e.Cluster, e.Lba, Trimmed(e.Description)});
    }
    return rows;
}

std::vector<Row> DataRows() {
    std::vector<Row> rows;
    for (const Row& r : Rows())
        if (r.type == "Data area") rows.push_back(r);
    return rows;
}

// The bytes in which a sector of the copy differs from the DOS sector, each of which must lie in
// one of the places the copy carries of its own (byte ranges, first and last included).
std::int64_t OwnBytes(const fs::path& dos, std::uint64_t dosSector, const fs::path& backup, std::uint64_t backupSector,
                      std::vector<std::pair<int, int>> places) {
    const Sector a = ReadImageSector(dos.string(), dosSector), b = ReadImageSector(backup.string(), backupSector);
    std::int64_t count = 0;
    for (int i = 0; i < 512; ++i) {
        if (a[i] == b[i]) continue;
        ++count;
        EXPECT_TRUE(std::any_of(places.begin(), places.end(), [i](auto p) { return i >= p.first && i <= p.second; }))
            << "byte " << i << " of sector " << backupSector;
    }
    return count;
}

// What a table sector of a copy carries of its own: partition entries 1 and 2 patched to the
// region, the date, time and status of the backup and, in sector 1, the DOS drive's serial.
const std::vector<std::pair<int, int>> TablePlaces = {{446, 477}, {498, 509}};
// What a boot sector of a copy carries of its own: sectors per FAT, geometry, sizes.
const std::vector<std::pair<int, int>> BootPlaces = {{19, 20}, {22, 27}, {32, 35}};

std::string ErrorsText(std::int64_t n) { return std::to_string(n) + " Errors"; }

// Every byte of the cluster's sectors changed on the DOS disk.
void ChangeSectors(const fs::path& image, std::uint64_t first, std::uint64_t count) {
    for (std::uint64_t s = first; s < first + count; ++s) {
        Sector bytes = ReadImageSector(image.string(), s);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(~b);
        WriteImageSector(image.string(), s, bytes);
    }
}

TEST(CompareCounting, NtfsClustersLeaveOutTheUpdateSequenceNumbersTheirRecordsName) {
    // A two-sector record, NTFS 3.x style (sequence number at 48) or NT style (at 42).
    auto record = [](const char* signature, std::uint16_t place) {
        std::vector<std::uint8_t> r(1024, 0x11);
        std::memcpy(r.data(), signature, 4);
        r[4] = place & 0xFF;
        r[5] = place >> 8;
        return r;
    };
    struct Case {
        const char* what;
        const char* signature;
        std::uint16_t place;
        std::vector<std::size_t> changed;
        std::int64_t counted;
    } cases[] = {
        {"sequence number and sector ends", "FILE", 48, {48, 49, 510, 511, 1022, 1023}, 0},
        {"header bytes 42-43 of a later record", "FILE", 48, {42, 43}, 2},
        {"the NT place", "FILE", 42, {42, 43, 510}, 0},
        {"an index block", "INDX", 40, {40, 41}, 0},
        {"42 in the record's second sector", "FILE", 48, {512 + 42, 512 + 48}, 2},
        {"not a record", "DATA", 48, {48, 49, 42, 511}, 3},
        {"data bytes", "FILE", 48, {100, 600, 1021}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> a = record(c.signature, c.place);
        std::vector<std::uint8_t> b = a;
        for (std::size_t i : c.changed) b[i] ^= 0x5A;
        EXPECT_EQ(CountDifferingNtfsBytes(a.data(), b.data(), a.size()), c.counted);
    }
}

class CompareFat : public CheckMachine {
protected:
    void SetUp() override { BackUp(CheckDisk::Fat); }
    bool Compare(int drive) {
        Options.LogIndex = static_cast<std::int16_t>(drive);
        platform::SetControlText(platform::Command3, "Compare");
        view.LogsShown.clear();
        return ComparePartition();
    }
};

// The table and boot sectors of a copy carry a few bytes of their own by design; the first
// track's count starts below 0 by 7 (sector 1) or 1 (a logical drive's table sector) to allow
// for them. Every other row of an unchanged pair is 0.
TEST_F(CompareFat, AnUnchangedPairGivesZeroOnEveryRow) {
    for (int drive = 0; drive < 2; ++drive) {
        SCOPED_TRACE(drive);
        const LogicalDrive& d = LogicalDrives[drive];
        const std::string before = DiskHashes();
        ASSERT_TRUE(Compare(drive));
        const std::uint64_t firstTrack = d.BackupRegionStart != 0 ? d.BackupRegionStart : 1;
        const std::int64_t table = OwnBytes(dos, d.TableSector, backup, firstTrack, TablePlaces);
        const std::int64_t boot = OwnBytes(dos, d.BootSector, backup, d.BackupBootSector, BootPlaces);
        EXPECT_EQ(Rows(), (std::vector<Row>{
                              {"First Track", 0, static_cast<std::int64_t>(firstTrack),
                               ErrorsText((d.TableSector == 0 ? -7 : -1) + table)},
                              {"Boot sector", 0, static_cast<std::int64_t>(d.BackupBootSector), ErrorsText(boot)},
                              {"Second FAT", 0, static_cast<std::int64_t>(d.BackupFat2Sector), "0 Errors"},
                              {"First FAT", 0, static_cast<std::int64_t>(d.BackupFat1Sector), "0 Errors"},
                              {"Root", 0, static_cast<std::int64_t>(d.BackupRootSector), "0 Errors"},
                              {"Summary", d.TotalClusters, static_cast<std::int64_t>(d.TableSector), "0 Total Errors"},
                          }));
        EXPECT_EQ(view.LogsShown, std::vector<platform::LogWindow>{platform::LogWindow::Errors});
        EXPECT_EQ(platform::ControlText(platform::Command3), "Files");
        EXPECT_EQ(Busy, 0);
        EXPECT_TRUE(platform::ControlEnabled(platform::SystemClose));
        EXPECT_EQ(DiskHashes(), before);
    }
}

TEST_F(CompareFat, AChangedFileGivesExactlyItsClusters) {
    const LogicalDrive& d = LogicalDrives[1];
    const std::vector<std::uint32_t> clusters = FatClusters(DosPartition(1), "Measurements.csv");
    ASSERT_FALSE(clusters.empty());
    for (std::uint32_t c : clusters)
        ChangeSectors(dos, d.DataSector + std::uint64_t(c - 2) * d.SectorsPerCluster, d.SectorsPerCluster);
    const std::string before = DiskHashes();
    ASSERT_TRUE(Compare(1));
    std::vector<Row> expected;
    for (std::uint32_t c : clusters)
        expected.push_back({"Data area", c, static_cast<std::int64_t>(d.BackupDataSector + std::uint64_t(c - 2) * 2),
                            std::to_string(512 * d.SectorsPerCluster) + " Errors"});
    EXPECT_EQ(DataRows(), expected);
    EXPECT_EQ(Rows().back(), (Row{"Summary", d.TotalClusters, static_cast<std::int64_t>(d.TableSector),
                                  std::to_string(clusters.size()) + " Total Errors"}));
    EXPECT_EQ(DiskHashes(), before);
}

TEST_F(CompareFat, MoreThanAHundredDifferingClustersStopAtTheHundredAndFirst) {
    const LogicalDrive& d = LogicalDrives[0];
    const std::vector<std::uint32_t> clusters = FatClusters(DosPartition(0), "Program Files/Spelling Dictionary.dic");
    ASSERT_GT(clusters.size(), 101u);
    for (std::uint32_t c : clusters) ChangeSectors(dos, d.DataSector + c - 2, 1);
    ASSERT_TRUE(Compare(0));
    const std::vector<Row> rows = DataRows();
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(rows.back().cluster, static_cast<std::int64_t>(clusters[100]));
    EXPECT_EQ(Rows().back().description, "101 Total Errors");
}

class CompareNtfs : public CheckMachine {
protected:
    void SetUp() override { BackUp(CheckDisk::Ntfs); }
    bool Compare() {
        Options.LogIndex = 0;
        view.LogsShown.clear();
        return ComparePartition();
    }
};

TEST_F(CompareNtfs, RecordsThatDifferOnlyInTheirSequenceNumbersAreEqual) {
    const LogicalDrive& d = LogicalDrives[0];
    // Rewrite the volume record ($Volume) on the copy with a new update sequence number, as
    // NTFS does when it writes a record again: the number at its place and at the end of each
    // sector.
    const std::uint64_t record = 3;
    const std::uint64_t first = d.BackupBootSector + d.MftSector + record * d.SectorsPerMftRecord;
    Sector head = ReadImageSector(backup.string(), first);
    ASSERT_EQ(std::memcmp(head.data(), "FILE", 4), 0);
    const std::size_t place = head[4] | head[5] << 8;
    ASSERT_EQ(place, 48u);
    const std::uint8_t lo = head[place] + 1, hi = head[place + 1];
    for (std::uint64_t k = 0; k < d.SectorsPerMftRecord; ++k) {
        Sector s = ReadImageSector(backup.string(), first + k);
        if (k == 0) {
            s[place] = lo;
            s[place + 1] = hi;
        }
        s[510] = lo;
        s[511] = hi;
        WriteImageSector(backup.string(), first + k, s);
    }
    const std::string before = DiskHashes();
    ASSERT_TRUE(Compare());
    const std::uint64_t firstTrack = d.BackupRegionStart != 0 ? d.BackupRegionStart : 1;
    const std::int64_t table = OwnBytes(dos, d.TableSector, backup, firstTrack, TablePlaces);
    EXPECT_EQ(Rows(), (std::vector<Row>{
                          {"First Track", 0, static_cast<std::int64_t>(firstTrack), ErrorsText(-7 + table)},
                          {"Boot sector", 0, static_cast<std::int64_t>(d.BackupBootSector), "0 Errors"},
                          {"Summary", d.TotalClusters, static_cast<std::int64_t>(d.TableSector), "0 Total Errors"},
                      }));
    EXPECT_EQ(DiskHashes(), before);
}

TEST_F(CompareNtfs, AChangedFileGivesExactlyItsClusters) {
    const LogicalDrive& d = LogicalDrives[0];
    const std::vector<std::uint64_t> clusters = NtfsClusters(DosPartition(0), "/Letters/Letter 3 to the bank.txt");
    ASSERT_FALSE(clusters.empty());
    for (std::uint64_t c : clusters) ChangeSectors(dos, d.BootSector + c * d.SectorsPerCluster, d.SectorsPerCluster);
    ASSERT_TRUE(Compare());
    std::vector<Row> expected;
    for (std::uint64_t c : clusters)
        expected.push_back({"Data area", static_cast<std::int64_t>(c),
                            static_cast<std::int64_t>(d.BackupBootSector + c * d.SectorsPerCluster),
                            std::to_string(510 * d.SectorsPerCluster) + " Errors"});
    EXPECT_EQ(DataRows(), expected);
    EXPECT_EQ(Rows().back().description, std::to_string(clusters.size()) + " Total Errors");
}

}  // namespace
