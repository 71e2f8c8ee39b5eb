// Shared fixtures of the file-system reader tests: builder-made disks opened as a DOS drive
// and a BACKUP drive through a machine file, the logical drive record of a partition read from
// its boot sector, and the guards that give each test a fixed clock format and time zone.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "disk/LogicalDrives.h"
#include "disk/PartitionDiscovery.h"
#include "disk/SectorAccess.h"
#include "platform/MachineFile.h"
#include "state/Settings.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"

namespace zelvorin::fstest {

// The listing texts in the 24-hour form and NTFS times in UTC for the test's duration.
class ClockGuard {
public:
    explicit ClockGuard(bool twentyFour = true) : flags_(Options.Flags) {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (hadTz_) tz_ = tz;
        setenv("TZ", "UTC0", 1);
        tzset();
        Options.Flags = twentyFour ? (Options.Flags | Use24Hour) : (Options.Flags & ~Use24Hour);
    }
    ~ClockGuard() {
        Options.Flags = flags_;
        if (hadTz_)
            setenv("TZ", tz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::uint32_t flags_;
    bool hadTz_ = false;
    std::string tz_;
};

// Closes the working handles when the test ends.
struct HandleGuard {
    ~HandleGuard() {
        CloseDrive(SourceHandle);
        CloseDrive(TargetHandle);
    }
};

// The logical drive record of partition p of a builder-made disk: the DOS side on physical
// drive 1 (PhysicalDrive0) and, with a copy, the same geometry on physical drive 2, whose image
// holds the copy at the same sectors.
inline LogicalDrive DriveFromLayout(const std::string& image, const testsupport::PartitionLayout& p, bool withCopy) {
    LogicalDrive d;
    d.PartitionType = static_cast<std::uint16_t>(p.type);
    d.BootSector = p.bootSector;
    d.TotalSectors = static_cast<std::uint32_t>(p.totalSectors);
    d.DosDrive = 1;
    const std::vector<std::uint8_t> boot = testsupport::ReadSectors(image, p.bootSector, 1);
    if (boot.size() == 512) ReadBootSectorGeometry(d, boot.data());
    if (withCopy) {
        d.Flags |= FlagBackedUp | FlagPaired;
        d.BackupDrive = 2;
        d.BackupBootSector = d.BootSector;
        d.BackupFat1Sector = d.Fat1Sector;
        d.BackupFat2Sector = d.Fat2Sector;
        d.BackupRootSector = d.RootSector;
        d.BackupDataSector = d.DataSector;
        d.BackupSectorsPerFat = d.SectorsPerFat;
        d.BackupTotalClusters = d.TotalClusters;
        d.BackupTotalSectors = d.TotalSectors;
    }
    return d;
}

// A DOS disk and a second disk standing for its BACKUP drive (built from its own description,
// or a byte copy of the DOS disk), both named in a machine file that is loaded.
class DiskPair {
public:
    // Builds the disks; false (with the reason in Error) when a tool is missing or fails. A
    // description is built once per test run and copied for every test that asks for it.
    bool Build(const std::string& dosDescription, const std::string& backupDescription = {}) {
        dosImage_ = folder_.File("dos.img");
        backupImage_ = folder_.File("backup.img");
        std::string layoutFile, backupLayoutFile;
        if (!CopyOfBuiltDisk(dosDescription, dosImage_, layoutFile, error_)) return false;
        if (!CopyOfBuiltDisk(backupDescription.empty() ? dosDescription : backupDescription, backupImage_,
                             backupLayoutFile, error_))
            return false;
        layout_ = testsupport::ReadLayout(layoutFile);
        if (!layout_) return Fail("no layout");
        std::string error;
        if (!platform::LoadMachine(testsupport::WriteMachineFile(folder_, {dosImage_, backupImage_}), error))
            return Fail("machine file: " + error);
        return true;
    }
    // Opens SourceHandle on the DOS disk and TargetHandle on the BACKUP disk for reading.
    bool Open() {
        SourceHandle = OpenDrive(PhysicalDriveName(0), DriveAccess::Read);
        TargetHandle = OpenDrive(PhysicalDriveName(1), DriveAccess::Read);
        return SourceHandle != InvalidDrive && TargetHandle != InvalidDrive;
    }
    LogicalDrive Drive(std::size_t which, bool withCopy = true) const {
        return DriveFromLayout(dosImage_, layout_->partitions.at(which), withCopy);
    }
    const testsupport::PartitionLayout& Partition(std::size_t i) const { return layout_->partitions.at(i); }
    // The partition's sectors in a file of their own (for mtools and the ntfs tools).
    std::string Extract(std::size_t which, bool backup = false) const {
        const std::string out = folder_.File("part" + std::to_string(which) + (backup ? "b" : "d") + ".img");
        const auto& p = layout_->partitions.at(which);
        testsupport::ExtractSectors(backup ? backupImage_ : dosImage_, p.bootSector, p.totalSectors, out);
        return out;
    }
    const std::string& DosImage() const { return dosImage_; }
    const std::string& BackupImage() const { return backupImage_; }
    const std::string& Error() const { return error_; }
    const testsupport::TestFolder& Folder() const { return folder_; }

private:
    // Copies the disk built from the description (building it the first time) to destination;
    // layoutFile names the layout the builder wrote for it.
    static bool CopyOfBuiltDisk(const std::string& description, const std::string& destination, std::string& layoutFile,
                                std::string& error) {
        static testsupport::TestFolder cache;
        static std::vector<std::string> built;
        std::size_t index = 0;
        while (index < built.size() && built[index] != description) ++index;
        const std::string image = cache.File("disk" + std::to_string(index) + ".img");
        layoutFile = cache.File("disk" + std::to_string(index) + ".layout");
        if (index == built.size()) {
            const testsupport::ToolResult r = testsupport::BuildDisk(description, image, layoutFile);
            if (!r.ok) {
                error = "building a disk: " + r.output;
                return false;
            }
            built.push_back(description);
        }
        std::error_code failed;
        std::filesystem::copy_file(image, destination, std::filesystem::copy_options::overwrite_existing, failed);
        if (failed) error = "copying a disk: " + failed.message();
        return !failed;
    }
    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }
    testsupport::TestFolder folder_;
    std::string dosImage_, backupImage_, error_;
    std::optional<testsupport::DiskLayout> layout_;
};

inline std::string MissingTools(std::initializer_list<const char*> names) {
    std::string missing;
    for (const char* n : names)
        if (testsupport::FindTool(n).empty()) missing += std::string(missing.empty() ? "" : ", ") + n;
    return missing;
}

}  // namespace zelvorin::fstest
