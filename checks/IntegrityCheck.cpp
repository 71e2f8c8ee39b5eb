#include "checks/IntegrityCheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "checks/IntegritySchedule.h"
#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "fs/FatImages.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsStructures.h"
#include "fs/NtfsVolume.h"
#include "fs/NtfsVolumeFiles.h"
#include "fs/FatTreeCheck.h"
#include "imaging/FatCopy.h"
#include "imaging/FileSystems.h"
#include "imaging/NtfsCopy.h"
#include "imaging/Progress.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/View.h"
#include "state/Messages.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

int BadBackupCount = 0;
int IntegrityChecksRun = 0;
bool CheckNow = false;

namespace {

IntegrityWindowHooks hooks;
std::uint32_t checkStartTicks = 0;
std::int64_t shownSeconds = -1;
// The result label of the integrity window.
std::string resultText;

// Large regions are read in pieces of this many sectors; a failure is still reported at the
// region's first sector, as one transfer of the region would be.
constexpr std::uint32_t PieceSectors = 128;

std::string LetterColon(int drive) { return std::string(1, DriveLetter(drive)) + ":"; }

void UpdateCheckElapsed() {
    const std::int64_t s = static_cast<std::uint32_t>(platform::GetTickCount() - checkStartTicks) / 1000;
    if (s == shownSeconds) return;
    shownSeconds = s;
    if (hooks.SetElapsedText) hooks.SetElapsedText(FormatDuration(s));
}

// Reads `count` sectors of the BACKUP drive; `keep` (optional) receives them.
bool ReadBackupSectors(std::uint64_t sector, std::uint64_t count, std::vector<std::uint8_t>* keep) {
    std::vector<std::uint8_t> piece;
    if (keep) keep->clear();
    for (std::uint64_t done = 0; done < count;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count - done, PieceSectors));
        piece.assign(std::size_t(n) * 512, 0);
        if (!ReadSectorsAt(TargetHandle, sector + done, piece, n)) return false;
        if (keep) keep->insert(keep->end(), piece.begin(), piece.end());
        done += n;
    }
    return true;
}

// One read of the check, with its stage text.
bool ReadStage(const char* stage, std::uint64_t sector, std::uint64_t count,
               std::vector<std::uint8_t>* keep = nullptr) {
    ErrorText = stage;
    UpdateCheckElapsed();
    return ReadBackupSectors(sector, count, keep);
}

// The drive is named in the result and counted.
void CountBadBackup(int drive) {
    if (BadBackupCount == 0)
        resultText = " Bad clusters were detected on logical Backup drive " + LetterColon(drive);
    else
        resultText += ", " + LetterColon(drive);
    if (hooks.SetResultText) hooks.SetResultText(resultText);
    ++BadBackupCount;
}

// A read of the copy of `drive` failed: the drive is named in the result and counted, and under
// Check Now the read goes to the error log.
void ReportFailure(int drive, std::int64_t cluster, std::uint64_t lba) {
    const LogicalDrive& d = LogicalDrives[drive];
    if (CheckNow)
        AppendErrorEntry(drive, d.BackupDrive, "Verify Error", cluster, static_cast<std::int64_t>(lba), ErrorText);
    CountBadBackup(drive);
}

// The copy of `drive` cannot be trusted by its own structures (a damaged boot sector, chains
// that loop or share clusters): the drive is counted as for a failed read, and the error log
// names the structure whatever started the check, since no later verify will find it.
void ReportDamage(int drive, std::int64_t cluster, std::uint64_t lba, const std::string& what) {
    const LogicalDrive& d = LogicalDrives[drive];
    if (!what.empty())
        AppendErrorEntry(drive, d.BackupDrive, "FAT error", cluster, static_cast<std::int64_t>(lba), what);
    CountBadBackup(drive);
}

// The check is of the disk: what the host still holds of a copy just written is put on the disk
// and forgotten, so that every read below comes from the disk.
void OpenBackupDrive(const LogicalDrive& d) {
    TargetHandle = OpenDrive(PhysicalDriveName(d.BackupDrive - 1), DriveAccess::Read);
    // A write the device failed only when the host handed it over is named: the check below may
    // find the old bytes there readable.
    if (TargetHandle != InvalidDrive && !SettleDrive(TargetHandle))
        AppendErrorEntry(static_cast<int>(&d - LogicalDrives.data()), d.BackupDrive, "Write error", 0,
                         static_cast<std::int64_t>(d.BackupBootSector), ErrorWord(platform::GetLastError()));
}

// The copy is read by its own boot sector: it must be readable and describe the geometry the
// check reads the copy by.
bool CheckCopyBootSector(const LogicalDrive& d, std::uint64_t& failed) {
    failed = d.BackupBootSector;
    if (!ReadStage("Boot sector error", d.BackupBootSector, 1)) return false;
    NtfsVolume volume = NtfsVolumeAt(d, TargetHandle, d.BackupBootSector, nullptr);
    std::vector<std::uint8_t> boot;
    bool fromBackup = false;
    NtfsStructureFault fault;
    if (!ReadOwnBootSector(volume, d, boot, fromBackup, fault)) {
        ErrorText = fault.Description;
        return false;
    }
    ErrorText = "Partition table error";  // the stage text the bitmap's reads keep
    return true;
}

}  // namespace

void SetIntegrityWindowHooks(IntegrityWindowHooks h) { hooks = std::move(h); }

void CheckFatBackup(int drive) {
    const LogicalDrive& d = LogicalDrives[drive];
    OpenBackupDrive(d);
    std::uint64_t failed = 0;
    std::int64_t failedCluster = 0;
    bool ok = true;
    if (!ReadStage("Partition table error", d.BackupRegionStart, 2)) {
        failed = d.BackupRegionStart;
        ok = false;
    }
    if (ok && !ReadStage("Boot sector error", d.BackupBootSector, d.ReservedSectors)) {
        failed = d.BackupBootSector;
        ok = false;
    }
    // The rest of the copy is read by its own boot sector and FATs (CurDrive names the drive
    // they belong to); a boot sector that cannot be used is named in the error log.
    const int operationDrive = CurDrive;
    CurDrive = drive;
    const CopyFatSideScope copyScope;
    if (ok && !TakeCopyFatSide(TargetHandle, false)) {
        CurDrive = operationDrive;
        ReportDamage(drive, 0, d.BackupBootSector, "");
        CloseDrive(TargetHandle);
        return;
    }
    const FatSide copy = BackupFatSide();
    CurDrive = operationDrive;

    std::vector<std::uint16_t> fat;
    if (ok) {
        const FatTablePlace place = FatPlaceOf(copy, TargetHandle);
        ErrorText = "First FAT table";
        UpdateCheckElapsed();
        const FatTableRead read = ReadFatTable(place, fat);
        if (!read.FirstRead || !read.SecondRead) {
            ErrorText = read.FirstRead ? "Second FAT table" : "First FAT table";
            failed = read.FirstRead ? place.Fat2Sector : place.Fat1Sector;
            ok = false;
        } else if (read.CopiesDiffer) {
            ReportDamage(drive, 0, read.FaultSector(place), read.Fault());
            CloseDrive(TargetHandle);
            return;
        }
    }
    if (ok && !ReadStage("Root directory", copy.RootSector, d.RootDirSectors)) {
        failed = copy.RootSector;
        ok = false;
    }
    if (ok && (d.Flags & FlagBackedUp)) {
        // Chains that loop, share clusters or leave the copy: the copy would restore damaged.
        const std::size_t limit = std::size_t(std::max<std::int64_t>(copy.Clusters, 0)) + 2;
        const FatTreeFault fault =
            CheckFatTree(FolderVolumeAt(d, TargetHandle, copy.RootSector, copy.DataSector, fat, limit));
        if (!fault.Sound() && fault.Sector != 0) {
            ErrorText = fault.Fault;
            failed = fault.Sector;
            failedCluster = fault.Cluster;
            ok = false;
        } else if (!fault.Sound()) {
            ReportDamage(drive, fault.Cluster, copy.Fat1Sector, fault.Fault + ": " + fault.Path);
            CloseDrive(TargetHandle);
            return;
        }
    }
    if (ok) {
        // The first FAT decides which clusters are read; none past the copy's own last cluster.
        ErrorText = "Data area";
        const std::uint64_t spc = d.SectorsPerCluster;
        const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t(d.TotalClusters) + 1,
                                                           std::uint64_t(std::max<std::int64_t>(copy.Clusters, 0)) + 1);
        for (std::uint64_t c = 2; spc != 0 && c <= last; ++c) {
            if (c >= fat.size() || !IsFatUsed(fat[c])) continue;
            failed = (c - 2) * spc + copy.DataSector;
            if (!ReadStage("Data area", failed, spc)) {
                failedCluster = static_cast<std::int64_t>(c);
                ok = false;
                break;
            }
        }
    }
    if (!ok) ReportFailure(drive, failedCluster, failed);
    CloseDrive(TargetHandle);
}

bool ReadBackupBitmap(int drive, std::uint64_t& failedSector) {
    const LogicalDrive& d = LogicalDrives[drive];
    std::vector<std::uint8_t>().swap(TargetBitmap);  // its memory too, not only its bytes
    NtfsVolume volume = NtfsVolumeAt(d, TargetHandle, d.BackupBootSector, nullptr);
    // Record 6 lies where the MFT starts it; a record it names in its attribute list is found
    // through the copy's own MFT map.
    MftMap map;
    if (LoadMftMap(volume, map)) volume.Map = &map;
    failedSector = d.BackupBootSector + d.MftSector + 6ull * d.SectorsPerMftRecord;
    std::vector<NtfsSectorRun> runs;
    std::uint64_t sectors = 0;
    std::string fault;
    if (!ReadVolumeBitmapRuns(volume, runs, sectors, &fault)) {
        // A run list that does not cover the volume is no copy to rely on, readable or not.
        if (fault != "Volume bitmap unreadable") ErrorText = fault;
        return false;
    }
    // The bitmap is read piece by piece straight into its place: on a volume of terabytes it is
    // tens of megabytes, and a copy of it per run would double what the check holds.
    std::uint64_t total = 0;
    for (const NtfsSectorRun& r : runs) total += r.Sectors;
    std::vector<std::uint8_t> bitmap(std::size_t(total) * 512, 0);
    std::size_t position = 0;
    for (const NtfsSectorRun& r : runs) {
        for (std::uint64_t done = 0; done < r.Sectors;) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(r.Sectors - done, PieceSectors));
            if (!ReadSectorsAt(TargetHandle, d.BackupBootSector + r.StartSector + done, bitmap, n, position)) {
                failedSector = d.BackupBootSector + r.StartSector;
                return false;
            }
            done += n;
            position += std::size_t(n) * 512;
        }
    }
    TargetBitmap = std::move(bitmap);
    return true;
}

void CheckNtfsBackup(int drive) {
    const LogicalDrive& d = LogicalDrives[drive];
    OpenBackupDrive(d);
    std::uint64_t failed = d.BackupRegionStart;
    std::int64_t failedCluster = 0;
    bool ok = ReadStage("Partition table error", failed, 2) && CheckCopyBootSector(d, failed) &&
              ReadBackupBitmap(drive, failed);
    if (ok) {
        // Clusters the copy's own bad-cluster list holds are marked in use by the bitmap but
        // belong to no file: they are known bad, kept out of use, and not read.
        std::vector<BadClusterRun> bad;
        const NtfsVolume copy = NtfsVolumeAt(d, TargetHandle, d.BackupBootSector, nullptr);
        if (!ReadBadClusterRuns(copy, bad)) {
            // Without the copy's own list its known bad clusters cannot be told from new ones.
            ok = false;
            ErrorText = "Bad cluster list";
            std::uint64_t at = 0;
            RecordToSector(copy, MftRecordBadClus, at);
            failed = d.BackupBootSector + at;
        }
        for (const BadClusterRun& r : bad)
            for (std::uint64_t c = r.FirstCluster; c < r.FirstCluster + r.Count && c < d.TotalClusters; ++c)
                SetClusterBit(TargetBitmap, c, false);

        if (ok) ErrorText = "Data area";
        const std::uint64_t spc = d.SectorsPerCluster;
        const std::uint64_t total = d.TotalClusters;
        const std::uint64_t lastByte =
            std::min<std::uint64_t>(total / 8, TargetBitmap.size() ? TargetBitmap.size() - 1 : 0);
        for (std::uint64_t b = 0; ok && spc != 0 && b < TargetBitmap.size() && b <= lastByte; ++b) {
            UpdateCheckElapsed();
            const std::uint8_t bits = TargetBitmap[b];
            if (bits == 0) continue;
            // A whole byte is one read of 8 clusters, unless it reaches past the volume's end.
            if (bits == 0xFF && b * 8 + 8 <= total) {
                failed = b * 8 * spc + d.BackupBootSector;
                if (!ReadStage("Data area", failed, 8 * spc)) {
                    failedCluster = static_cast<std::int64_t>(b * 8);
                    ok = false;
                }
                continue;
            }
            for (unsigned k = 0; k < 8 && ok; ++k) {
                const std::uint64_t c = b * 8 + k;
                if (!((bits >> k) & 1) || c >= total) continue;
                failed = c * spc + d.BackupBootSector;
                if (!ReadStage("Data area", failed, spc)) {
                    failedCluster = static_cast<std::int64_t>(c);
                    ok = false;
                }
            }
        }
    }
    if (!ok) ReportFailure(drive, failedCluster, failed);
    CloseDrive(TargetHandle);
}

void IntegrityCheck() {
    BadBackupCount = 0;
    if (!IntegrityCheckDue(platform::Now(), Options.IntOption, Options.IntTime, CheckNow)) return;
    ++IntegrityChecksRun;
    checkStartTicks = platform::GetTickCount();
    resultText = NoErrorsFoundText;
    shownSeconds = -1;
    if (hooks.ShowRunLayout) hooks.ShowRunLayout(resultText, FormatDuration(std::max(0, Options.IntCheckTime)));
    if (CheckNow)
        ClearErrorLog();
    else if (hooks.Show)
        hooks.Show();

    for (int i = 0; i < LogicalDriveCount; ++i) {
        const LogicalDrive& d = LogicalDrives[i];
        if (d.BackupDrive == 0 || !(d.Flags & FlagBootValid)) continue;
        const FileSystemProcedures* fs = ProceduresFor(d.PartitionType);
        if (fs == nullptr || fs->CheckIntegrity == nullptr) continue;
        if (hooks.SetDriveText) hooks.SetDriveText(" Checking logical Backup drive " + LetterColon(i));
        fs->CheckIntegrity(i);
    }
    std::vector<std::uint8_t>().swap(TargetBitmap);

    ErrorText = resultText;
    if (hooks.Close) hooks.Close();
    Options.IntTime = NextIntegrityDay(platform::Now(), Options.IntOption, Options.IntTime, BadBackupCount);
    const double seconds = static_cast<std::uint32_t>(platform::GetTickCount() - checkStartTicks) / 1000.0;
    Options.IntCheckTime = static_cast<std::int32_t>(std::lround(seconds));
}

void IntegrityCheckAfterBackup() {
    CheckNow = false;
    IntegrityCheck();
    if (BadBackupCount != 0) ShowMessage(ErrorText + DegradationAdvice, MessagePlain);
}

void RunCheckNow() {
    // The check lets window events through while it runs; Busy keeps the schedule away.
    const std::uint8_t busy = Busy;
    if (busy == 0) Busy = 1;
    CheckNow = true;
    IntegrityCheck();
    CheckNow = false;
    if (hooks.Close) hooks.Close();
    platform::CurrentView().ShowLog(platform::LogWindow::Errors);
    // The rows shown are kept for the log viewer of a later run.
    SaveErrorLog();
    Busy = busy;
}

}  // namespace zelvorin
