#include "checks/PartitionCompare.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "fs/FatImages.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsVolume.h"
#include "imaging/FatCopy.h"
#include "imaging/FileSystems.h"
#include "imaging/NtfsCopy.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "formats/Le.h"
#include "platform/View.h"
#include "state/MainWindow.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

std::int32_t TotalErrors = 0;

namespace {

constexpr std::uint32_t PieceSectors = 128;
// The date and time boxes show the walk's counters at most this often.
constexpr std::uint32_t RepaintMilliseconds = 50;

platform::View& View() { return platform::CurrentView(); }

// Reads `count` sectors into `bytes` (sized to them, zeros where a read failed). False when a
// read failed.
bool ReadRange(DriveHandle handle, std::uint64_t sector, std::uint64_t count, std::vector<std::uint8_t>& bytes) {
    bytes.assign(count * 512, 0);
    bool ok = true;
    for (std::uint64_t done = 0; done < count;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count - done, PieceSectors));
        ok = ReadSectorsAt(handle, sector + done, bytes, n, done * 512) && ok;
        done += n;
    }
    return ok;
}

class Comparison {
public:
    explicit Comparison(int drive) : drive_(drive), d_(LogicalDrives[drive]) {}

    // What every file system shares: the first track and the boot sector, the file system's own
    // half, and the summary.
    void Run() {
        CompareFirstTrack();
        CompareRegion("Boot sector", d_.BootSector, d_.BackupBootSector, 1, false);
        if (const FileSystemProcedures* fs = ProceduresFor(d_.PartitionType); fs && fs->CompareAreas)
            fs->CompareAreas(drive_);
        AppendErrorEntry(drive_, d_.BackupDrive, "Summary", d_.TotalClusters, static_cast<std::int64_t>(d_.TableSector),
                         std::to_string(TotalErrors) + " Total Errors");
    }

    void CompareFatAreas() {
        // The copy is read by its own boot sector; one that cannot be used is named and its
        // areas are not compared.
        CurDrive = drive_;
        const CopyFatSideScope copyScope;
        if (!TakeCopyFatSide(TargetHandle, false)) return;
        const FatSide copy = BackupFatSide();
        CompareRegion("Second FAT", d_.Fat2Sector, copy.Fat2Sector, d_.SectorsPerFat, true);
        CompareRegion("First FAT", d_.Fat1Sector, copy.Fat1Sector, d_.SectorsPerFat, true);
        CompareRegion("Root", d_.RootSector, copy.RootSector, d_.RootDirSectors, false);
        // The data area is walked by the DOS drive's FAT, the second standing in for an
        // unreadable first; without either nothing can be compared, and a summary of 0 would
        // read as a match.
        const FatSide dos = DosFatSide();
        if (!ReadSideFat(FatPlaceOf(dos, SourceHandle), d_.DosDrive, dosFat_, false)) return;
        CompareFatDataArea(copy.DataSector);
    }

    void CompareNtfsAreas() { CompareNtfsDataArea(); }

private:
    void AppendRegion(const char* type, std::int64_t cluster, std::uint64_t lba, std::int64_t count) {
        AppendErrorEntry(drive_, d_.BackupDrive, type, cluster, static_cast<std::int64_t>(lba),
                         std::to_string(count) + " Errors");
    }

    // The table sector of the partition against its copy (the copy of the master boot record
    // lies in sector 1 of the BACKUP drive). The copy carries bytes of its own: the date and
    // status of the backup, and in sector 1 the DOS drive's serial; the count starts below 0 by
    // that much.
    void CompareFirstTrack() {
        const std::uint64_t backupSector = d_.BackupRegionStart != 0 ? d_.BackupRegionStart : 1;
        std::vector<std::uint8_t> dos, backup;
        ReadRange(SourceHandle, d_.TableSector, 1, dos);
        ReadRange(TargetHandle, backupSector, 1, backup);
        const std::int64_t start = d_.TableSector == 0 ? -7 : -1;
        AppendRegion("First Track", 0, backupSector, start + CountDifferingBytes(dos.data(), backup.data(), 512));
    }

    // A region that cannot be read on either side is named as unreadable: zeros in its place
    // would count as differences, or as a match.
    void CompareRegion(const char* type, std::uint64_t dosSector, std::uint64_t backupSector, std::uint64_t count,
                       bool entries) {
        std::vector<std::uint8_t> dos, backup;
        if (!ReadRange(SourceHandle, dosSector, count, dos)) {
            AppendErrorEntry(drive_, d_.DosDrive, "Read error", 0, static_cast<std::int64_t>(dosSector),
                             std::string(type) + " unreadable");
            return;
        }
        if (!ReadRange(TargetHandle, backupSector, count, backup)) {
            AppendErrorEntry(drive_, d_.BackupDrive, "Read error", 0, static_cast<std::int64_t>(backupSector),
                             std::string(type) + " unreadable");
            return;
        }
        const std::int64_t differ = entries ? CountDifferingEntries(dos.data(), backup.data(), dos.size())
                                            : CountDifferingBytes(dos.data(), backup.data(), dos.size());
        AppendRegion(type, 0, backupSector, differ);
    }

    void ShowCounters(std::uint64_t dateValue, bool force = false) {
        const std::uint32_t now = platform::GetTickCount();
        if (!force && static_cast<std::uint32_t>(now - lastShown_) < RepaintMilliseconds) return;
        lastShown_ = now;
        View().SetDateTime(std::to_string(dateValue), std::to_string(TotalErrors));
        View().Repaint();
    }

    // Every cluster the DOS drive's first FAT marks used (not free, not bad), against the same
    // cluster of the copy.
    void CompareFatDataArea(std::uint64_t copyDataSector) {
        const std::uint64_t spc = d_.SectorsPerCluster;
        const std::uint64_t total = d_.TotalClusters;
        std::vector<std::uint8_t> dos, backup;
        std::uint64_t left = total;
        for (std::uint64_t c = 2; spc != 0 && c <= total + 1; ++c) {
            left = total - (c - 1);
            const std::uint16_t entry = c < dosFat_.size() ? dosFat_[c] : FatFree;
            if (entry == FatFree || entry == FatBad) continue;
            const std::uint64_t dosSector = (c - 2) * spc + d_.DataSector;
            const std::uint64_t backupSector = (c - 2) * spc + copyDataSector;
            // A cluster that cannot be read on either side is not compared; the error log
            // names it and the count takes it, so that the summary never reads as a match it
            // did not see.
            const bool dosRead = ReadRange(SourceHandle, dosSector, spc, dos);
            if (!dosRead || !ReadRange(TargetHandle, backupSector, spc, backup)) {
                AppendErrorEntry(drive_, dosRead ? d_.BackupDrive : d_.DosDrive, "Read error",
                                 static_cast<std::int64_t>(c),
                                 static_cast<std::int64_t>(dosRead ? backupSector : dosSector),
                                 dosRead ? "Cluster unreadable on the BACKUP drive" : "Cluster unreadable on the DOS drive");
                ++TotalErrors;
            } else if (const std::int64_t differ = CountDifferingBytes(dos.data(), backup.data(), dos.size());
                       differ != 0) {
                AppendRegion("Data area", static_cast<std::int64_t>(c), backupSector, differ);
                ++TotalErrors;
            }
            ShowCounters(left);
            if (TotalErrors > CompareErrorLimit) break;
        }
        ShowCounters(left, true);
    }

    // Every cluster the DOS partition's bitmap marks used, less its bad clusters and the
    // clusters of the bad-cluster file's record (which the copy rewrites with its own list).
    void CompareNtfsDataArea() {
        CurDrive = drive_;
        SetNtfsSides(d_.BootSector, d_.BackupBootSector, false);
        LoadMftMap(SourceNtfsVolume(), SourceMftMap);
        // Without the bitmap nothing can be compared; a summary of 0 would read as a match.
        if (!ReadSourceBitmap()) RecordUnreadableBitmap();
        // Without the DOS side's $BadClus its bad clusters stay in use and are compared: each one
        // that cannot be read is counted and named.
        (void)ReadBadRuns(false);
        for (const BadClusterRun& r : BadRuns)
            for (std::uint64_t c = r.FirstCluster; c < r.FirstCluster + r.Count && c < d_.TotalClusters; ++c)
                SetClusterBit(SourceBitmap, c, false);

        platform::SetControlEnabled(platform::Timer1, false);
        View().SetDateTime("0", std::to_string(TotalErrors));
        const std::uint64_t spc = d_.SectorsPerCluster;
        const std::uint64_t badClusSector = d_.MftSector + 8ull * d_.SectorsPerMftRecord;
        const std::uint64_t bytes = std::min<std::uint64_t>(d_.TotalClusters / 8, SourceBitmap.size());
        std::vector<std::uint8_t> dos, backup;
        bool stop = false;
        for (std::uint64_t b = 0; b < bytes && !stop && spc != 0; ++b) {
            const std::uint8_t bits = SourceBitmap[b];
            if (bits == 0) continue;
            for (unsigned k = 0; k < 8; ++k) {
                const std::uint64_t n = b * 8 + k;
                if (!((bits >> k) & 1) || n * spc == badClusSector || n == badClusSector + 1) continue;
                const std::uint64_t backupSector = n * spc + d_.BackupBootSector;
                // A cluster that cannot be read on either side is not compared; the error log
                // names it, so that the summary never reads as a match it did not see.
                const bool dosRead = ReadRange(SourceHandle, n * spc + d_.BootSector, spc, dos);
                if (!dosRead || !ReadRange(TargetHandle, backupSector, spc, backup)) {
                    AppendErrorEntry(
                        drive_, dosRead ? d_.BackupDrive : d_.DosDrive, "Read error", static_cast<std::int64_t>(n),
                        static_cast<std::int64_t>(dosRead ? backupSector : n * spc + d_.BootSector),
                        dosRead ? "Cluster unreadable on the BACKUP drive" : "Cluster unreadable on the DOS drive");
                    ++TotalErrors;
                } else if (const std::int64_t differ = CountDifferingNtfsBytes(dos.data(), backup.data(), dos.size());
                           differ != 0) {
                    AppendRegion("Data area", static_cast<std::int64_t>(n), backupSector, differ);
                    ++TotalErrors;
                }
                ShowCounters(n);
                if (TotalErrors > CompareErrorLimit) {
                    stop = true;
                    break;
                }
            }
        }
        platform::SetControlEnabled(platform::Timer1, true);
        ReleaseNtfsWorkAreas();
    }

    int drive_;
    const LogicalDrive& d_;
    std::vector<std::uint16_t> dosFat_;
    std::uint32_t lastShown_ = platform::GetTickCount() - RepaintMilliseconds;
};

// The place of the update sequence number in a sector that starts a multi-sector record, or
// -1 when the sector starts none.
int UpdateSequencePlace(const std::uint8_t* sector) {
    static const char* const signatures[] = {"FILE", "INDX", "RCRD", "RSTR"};
    const MultiSectorHeader& header = RecordAt<MultiSectorHeader>(sector);
    const bool record = std::any_of(std::begin(signatures), std::end(signatures),
                                    [&](const char* s) { return std::memcmp(header.Signature, s, 4) == 0; });
    if (!record) return -1;
    const int place = header.UpdateSequenceOffset.get();
    return place >= 8 && place + 2 <= 510 ? place : -1;
}

}  // namespace

std::int64_t CountDifferingBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes) {
    std::int64_t count = 0;
    for (std::size_t i = 0; i < bytes; ++i) count += a[i] != b[i];
    return count;
}

std::int64_t CountDifferingEntries(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes) {
    std::int64_t count = 0;
    for (std::size_t i = 0; i + 2 <= bytes; i += 2) count += a[i] != b[i] || a[i + 1] != b[i + 1];
    return count;
}

std::int64_t CountDifferingNtfsBytes(const std::uint8_t* dos, const std::uint8_t* backup, std::size_t bytes) {
    std::int64_t count = 0;
    for (std::size_t s = 0; s + 512 <= bytes; s += 512) {
        const std::uint8_t* a = dos + s;
        const std::uint8_t* b = backup + s;
        const int placeA = UpdateSequencePlace(a);
        const int placeB = UpdateSequencePlace(b);
        for (int i = 0; i < 510; ++i) {
            if (a[i] == b[i]) continue;
            const bool sequenceNumber =
                (placeA >= 0 && (i == placeA || i == placeA + 1)) || (placeB >= 0 && (i == placeB || i == placeB + 1));
            if (!sequenceNumber) ++count;
        }
    }
    return count;
}

void CompareFatAreas(int drive) { Comparison(drive).CompareFatAreas(); }

void CompareNtfsAreas(int drive) { Comparison(drive).CompareNtfsAreas(); }

bool ComparePartition() {
    const int i = Options.LogIndex;
    if (i < 0 || i >= LogicalDriveCount || LogicalDrives[i].BackupDrive == 0) return false;
    const LogicalDrive& d = LogicalDrives[i];
    Busy = 1;
    platform::SetControlEnabled(platform::SystemClose, false);
    View().SetWaitPointer(true);
    ClearErrorLog();
    TotalErrors = 0;
    SourceHandle = OpenDrive(PhysicalDriveName(d.DosDrive - 1), DriveAccess::Read);
    TargetHandle = OpenDrive(PhysicalDriveName(d.BackupDrive - 1), DriveAccess::Read);

    Comparison(i).Run();

    CloseDrive(SourceHandle);
    CloseDrive(TargetHandle);
    View().SetWaitPointer(false);
    platform::SetControlEnabled(platform::SystemClose, true);
    View().ShowLog(platform::LogWindow::Errors);
    // The rows shown are kept for the log viewer of a later run.
    SaveErrorLog();
    platform::SetControlText(platform::Command3, "Files");
    DrawPartitionBar();
    Busy = 0;
    return true;
}

}  // namespace zelvorin
