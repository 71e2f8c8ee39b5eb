/*
 * These tests cover the number placement used by the information tables and the table rows built
 * from the global drive model. Each table test fills PhysicalDrives, LogicalDrives and their
 * counts, then checks the caption, headers and tab-separated rows of the system, logical, backup
 * and technical tables.
 */
#include <gtest/gtest.h>

#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "logs/InformationTables.h"
#include "shell/DriveModel.h"

using namespace zelvorin;

namespace {

TEST(InformationTables, NumbersArePlacedForTheProportionalFont) {
    struct Case {
        std::int64_t value;
        int width;
        const char* text;
    } cases[] = {
        {2129, 12, "   2129"},                                  // starts at position 12 - 8 = 4
        {65000, 20, "         65000"},                          // position 10
        {0, 12, "         0"},         {123456, 12, "123456"},  // position 0: no valid start, written from position 1
        {12345678, 12, "12345678"},    {100737, 18, "     100737"},
    };
    for (const Case& c : cases) EXPECT_EQ(PlaceNumber(c.value, c.width), c.text) << c.value;
    // PlaceSystemNumber returns a 12-character field: 1000 gets four blanks on each side, and 63
    // gets eight in front and two behind. A number of six or more digits starts at column 0 and is
    // padded with blanks on the right up to 12.
    EXPECT_EQ(PlaceSystemNumber(1000), "    1000    ");
    EXPECT_EQ(PlaceSystemNumber(63), "        63  ");
    EXPECT_EQ(PlaceSystemNumber(123456), "123456      ");
    EXPECT_EQ(PlaceSystemNumber(1234567), "1234567     ");
}

TEST(InformationTables, RowsFollowTheDriveModel) {
    ResetDriveModel();
    PhysicalDrives = {{KindDos, 12, 1000, 16, 63, 516, 1, 2, 0x1234, 0},
                      {KindBackup + KindHoldsBackups, 12, 2000, 16, 63, 1032, 2, 0, 0, 0x1234},
                      {KindRemovable, 11, 10, 64, 32, 10, 3, 0, 0, 0}};
    PhysicalDriveCount = 3;
    LogicalDrives.assign(2, LogicalDrive{});
    LogicalDriveCount = 2;
    LogicalDrive& c = LogicalDrives[0];
    c.PartitionType = 6;
    c.TotalClusters = 65000;
    c.SectorsPerCluster = 64;
    c.UsedClusters = 1000;
    c.BadClusters = 3;
    c.DosDrive = 1;
    c.BackupDrive = 2;
    LogicalDrive& d = LogicalDrives[1];
    d.PartitionType = 7;
    d.TotalClusters = 5000;
    d.SectorsPerCluster = 8;
    d.DosDrive = 1;

    // The model is reset and then filled directly, so each row depends only on the values set
    // above.
    const InformationTable system = SystemDrivesTable();
    EXPECT_EQ(system.Caption, "System Information");
    ASSERT_EQ(system.Rows.size(), 3u);
    EXPECT_EQ(system.Rows[0], "  1\t    1000    \t        16  \t        63  \t      516   \t   Fixed  \t  DOS ");
    EXPECT_EQ(system.Rows[1].substr(system.Rows[1].size() - 6), "BACKUP");
    EXPECT_NE(system.Rows[2].find("Removable \t  DOS "), std::string::npos);  // Kind 2 lacks the BACKUP bit
    const InformationTable logical = LogicalDrivesTable();
    ASSERT_EQ(logical.Rows.size(), 2u);
    EXPECT_EQ(logical.Headers[0], "Log. drive");
    // Sizes are in units of 10^6 bytes, with the fraction dropped. For C:, 65000 × 64 × 512 =
    // 2129920000 bytes, shown as 2129; the used size is 1000 × 64 × 512 = 32768000, shown as 32.
    // For D:, 5000 × 8 × 512 = 20480000, shown as 20.
    EXPECT_EQ(logical.Rows[0], "  C:\tFat 16\t         65000\t   2129 mB\t       32 mB\t1\t2");
    EXPECT_EQ(logical.Rows[1], "  D:\tNTFS\t           5000\t       20 mB\t         0 mB\t1\t");
    const InformationTable backup = BackupDrivesTable();
    // 64997 is 65000 total clusters minus the 3 bad ones. D: has no BackupDrive set, so its backup
    // columns are empty.
    EXPECT_EQ(backup.Rows[0], "  C:\tFat 16\t         65000\t         64997\t         3\t1\t2");
    EXPECT_EQ(backup.Rows[1], "  D:\tNTFS\t\t\t\t1\t");
    EXPECT_EQ(TechnicalTable1().Rows.size(), 4u);
    EXPECT_EQ(TechnicalTable2().Headers[3], "Sec/FAT-REC");
}

}  // namespace
