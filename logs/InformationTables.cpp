/*
 * Builds the rows of the information tables from PhysicalDrives and LogicalDrives. Each table
 * carries its caption, headers, tab stops and tab-joined rows. The logical tables get a leading
 * "Log. drive" header from LogicalWindow and begin each row with a drive letter. PlaceNumber and
 * PlaceSystemNumber pad numbers with leading blanks that depend on their digit count, rather than
 * aligning them exactly.
 */
#include "logs/InformationTables.h"

#include "disk/BackupTables.h"
#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "disk/VolumeGeometry.h"

namespace zelvorin {

// Example: 12345 in width 20 gets 20 - 10 - 1 = 9 blanks, so the digits start at position 10. A
// 10-digit number in width 20 gets max(-1, 0) = 0 blanks.
std::string PlaceNumber(std::int64_t value, int width) {
    const std::string digits = std::to_string(value);
    const int n = static_cast<int>(digits.size());
    const int leading = std::max(width - 2 * n - 1, 0);
    return std::string(leading, ' ') + digits;
}

// Example: 512 gets 2 × 3 = 6 blanks and 3 trailing blanks, making 12 characters. A 7-digit number
// gets no lead and 5 trailing blanks, and 12 or more digits get no padding.
std::string PlaceSystemNumber(std::int64_t value) {
    const std::string digits = std::to_string(value);
    const int n = static_cast<int>(digits.size());
    std::string text = std::string(std::max(2 * (6 - n), 0), ' ') + digits;
    if (text.size() < 12) text.append(12 - text.size(), ' ');
    return text;
}

namespace {

// Tabs go only between fields, never after the last one.
std::string Join(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) row += '\t';
        row += fields[i];
    }
    return row;
}

std::string LetterText(int index) { return std::string("  ") + DriveLetter(index) + ":"; }

std::string FileSystemText(int type, bool withFat32) { return InformationNameOf(type, withFat32); }

// The headers arrive by value, so the caller's list is not changed; the table starts with no rows.
InformationTable LogicalWindow(const std::string& caption, std::vector<std::string> headers, std::vector<int> tabs) {
    headers.insert(headers.begin(), "Log. drive");
    return {caption, headers, tabs, {}};
}

}  // namespace

InformationTable SystemDrivesTable() {
    InformationTable t{"System Information",
                       {"Drive number", "Cylinders", "Heads", "Sectors", "Capacity", "Type", "Status"},
                       {57, 97, 151, 202, 243, 297},
                       {}};
    for (const PhysicalDrive& d : PhysicalDrives) {
        // Any media code other than the two tested values reads " Unknown"; the text is then
        // padded to at least 10 characters.
        std::string media = d.MediaType == 11 ? "Removable" : d.MediaType == 12 ? "   Fixed" : " Unknown";
        media.resize(std::max<std::size_t>(media.size(), 10), ' ');
        std::string status = d.IsBackup() ? "BACKUP" : "  DOS";
        // resize pads "  DOS" to 6 characters, and "BACKUP" already has 6.
        status.resize(6, ' ');
        t.Rows.push_back(
            Join({"  " + std::to_string(d.DriveNumber), PlaceSystemNumber(d.Cylinders), PlaceSystemNumber(d.Heads),
                  PlaceSystemNumber(d.SectorsPerTrack), PlaceSystemNumber(d.CapacityMB), media, status}));
    }
    return t;
}

InformationTable LogicalDrivesTable() {
    InformationTable t =
        LogicalWindow("Logical information",
                      {"File system", "Total clusters", "Total Capacity", "Used capacity", "Dos drive", "Backup drive"},
                      {52, 94, 153, 208, 265, 310});
    for (int i = 0; i < LogicalDriveCount; ++i) {
        const LogicalDrive& d = LogicalDrives[i];
        t.Rows.push_back(Join({LetterText(i), FileSystemText(d.PartitionType, true), PlaceNumber(d.TotalClusters, 20),
                               PlaceNumber(ClusterMegabytes(d.TotalClusters, d.SectorsPerCluster), 12) + " mB",
                               PlaceNumber(ClusterMegabytes(d.UsedClusters, d.SectorsPerCluster), 12) + " mB",
                               std::to_string(d.DosDrive), d.BackupDrive ? std::to_string(d.BackupDrive) : ""}));
    }
    return t;
}

InformationTable BackupDrivesTable() {
    InformationTable t =
        LogicalWindow("Backup information",
                      {"File system", "Total clusters", "Good clusters", "Bad clusters", "Dos drive", "Backup drive"},
                      {52, 94, 150, 214, 265, 310});
    for (int i = 0; i < LogicalDriveCount; ++i) {
        const LogicalDrive& d = LogicalDrives[i];
        // FAT32 has no word of its own in this table: it is shown as unknown.
        const std::string fs = FileSystemText(d.PartitionType, false);
        // Without a backup drive, the cluster fields are empty but the DOS drive is still listed.
        if (d.BackupDrive != 0) {
            t.Rows.push_back(
                Join({LetterText(i), fs, PlaceNumber(d.TotalClusters, 20),
                      PlaceNumber(std::int64_t(d.TotalClusters) - d.BadClusters, 20), PlaceNumber(d.BadClusters, 12),
                      std::to_string(d.DosDrive), std::to_string(d.BackupDrive)}));
        } else {
            t.Rows.push_back(Join({LetterText(i), fs, "", "", "", std::to_string(d.DosDrive), ""}));
        }
    }
    return t;
}

InformationTable TechnicalTable1() {
    InformationTable t = LogicalWindow("Technical information",
                                       {"Partition", "Boot Sector", "First Fat", "Second Fat", "Root", "Data Area"},
                                       {35, 85, 135, 185, 235, 285});
    // Each drive takes two rows: the first with its own sector fields, the second with a blank
    // letter and the matching fields named Backup.
    for (int i = 0; i < LogicalDriveCount; ++i) {
        const LogicalDrive& d = LogicalDrives[i];
        auto n = [](std::uint64_t v) { return PlaceNumber(static_cast<std::int64_t>(v), 18); };
        t.Rows.push_back(Join({LetterText(i), n(d.TableSector), n(d.BootSector), n(d.Fat1Sector), n(d.Fat2Sector),
                               n(d.RootSector), n(d.DataSector)}));
        t.Rows.push_back(Join({"", n(d.BackupRegionStart), n(d.BackupBootSector), n(d.BackupFat1Sector),
                               n(d.BackupFat2Sector), n(d.BackupRootSector), n(d.BackupDataSector)}));
    }
    return t;
}

InformationTable TechnicalTable2() {
    InformationTable t = LogicalWindow(
        "Technical information", {"TotalClusters", "Sectors/Cluster", "Sec/FAT-REC", "Cylinders", "Heads", "Sectors"},
        {51, 115, 164, 204, 250, 295});
    for (int i = 0; i < LogicalDriveCount; ++i) {
        const LogicalDrive& d = LogicalDrives[i];
        const VolumeGeometry* geometry = VolumeGeometryOf(d.PartitionType);
        // Without a geometry for the type, the row falls back to the stored SectorsPerFat, and the
        // second row uses BackupSectorsPerFat; true asks the geometry for the copy's value.
        const std::uint32_t tableSectors = geometry != nullptr ? geometry->TableSectors(d, false) : d.SectorsPerFat;
        const std::uint32_t copyTableSectors =
            geometry != nullptr ? geometry->TableSectors(d, true) : d.BackupSectorsPerFat;
        t.Rows.push_back(
            Join({LetterText(i), PlaceNumber(d.TotalClusters, 18), PlaceNumber(d.SectorsPerCluster, 12),
                  PlaceNumber(tableSectors, 12), PlaceNumber(d.Cylinders, 12),
                  PlaceNumber(d.Heads, 12), PlaceNumber(d.SectorsPerTrack, 12)}));
        // The copy row repeats the drive's own SectorsPerCluster.
        t.Rows.push_back(Join({"", PlaceNumber(d.BackupTotalClusters, 18), PlaceNumber(d.SectorsPerCluster, 12),
                               PlaceNumber(copyTableSectors, 12),
                               PlaceNumber(d.BackupCylinders, 12), PlaceNumber(d.BackupHeads, 12),
                               PlaceNumber(d.BackupSectorsPerTrack, 12)}));
    }
    return t;
}

}  // namespace zelvorin
