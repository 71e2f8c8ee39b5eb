#include "filesys/SelectedFileRestore.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <exception>
#include <vector>

#include "disk/OperationFences.h"
#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "filesys/Browser.h"
#include "filesys/FatFolderWalk.h"
#include "filesys/FatImages.h"
#include "filesys/FatNames.h"
#include "filesys/FatReader.h"
#include "filesys/Listing.h"
#include "filesys/NtfsFolder.h"
#include "filesys/NtfsVolume.h"
#include "imaging/FileSystems.h"
#include "platform/Controls.h"
#include "platform/View.h"
#include "platform/VolumeFiles.h"
#include "shell/MainWindow.h"
#include "shell/Messages.h"
#include "shell/ProgramState.h"
#include "shell/Settings.h"

namespace zelvorin {

std::vector<RestoreItem> RestoreList;

namespace {

constexpr std::uint32_t NtfsDataAttribute = 0x80;

platform::View& View() { return platform::CurrentView(); }

// The step the item being restored is at: what the error window says when the request ends on
// an unexpected error.
const char* CurrentStep = nullptr;

const LogicalDrive* BrowsedDrive() {
    const int i = Options.LogIndex;
    if (i < 0 || i >= LogicalDriveCount) return nullptr;
    return &LogicalDrives[static_cast<std::size_t>(i)];
}

// The BACKUP drive, open for the life of one file or one list.
struct BackupDrive {
    explicit BackupDrive(const LogicalDrive& d) {
        TargetHandle = OpenDrive(PhysicalDriveName(d.BackupDrive - 1), DriveAccess::Read);
    }
    BackupDrive(const BackupDrive&) = delete;
    BackupDrive& operator=(const BackupDrive&) = delete;
    ~BackupDrive() { CloseDrive(TargetHandle); }
    bool Opened() const { return TargetHandle != InvalidDrive; }
};

// The DOS file being written; closed however the item ends.
struct DosFile {
    platform::Handle Handle = platform::INVALID_HANDLE_VALUE;
    DosFile() = default;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    ~DosFile() { Close(); }
    void Close() {
        if (Handle != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(Handle);
        Handle = platform::INVALID_HANDLE_VALUE;
    }
    bool Write(const std::uint8_t* data, std::uint64_t bytes) {
        std::uint32_t done = 0;
        return bytes == 0 ||
               (platform::WriteFile(Handle, data, static_cast<std::uint32_t>(bytes), &done) && done == bytes);
    }
};

// Failing an item: the DOS file and the BACKUP drive are closed, the pointer goes back to the
// arrow and the error window shows the step the item failed at. The request goes on with the
// next item.
bool FailItem(const char* step, DosFile* file = nullptr) {
    if (file != nullptr) file->Close();
    CloseDrive(TargetHandle);
    View().SetWaitPointer(false);
    View().ShowErrorWindow(step);
    View().SetWaitPointer(true);
    return false;
}

// Both names of an item are names read from the copy: they are used only when they name a file
// inside the target folder.
bool ItemNamesArePlain(const RestoreItem& item) {
    if (!platform::IsPlainFileName(TrimTrailingBlanks(item.ShortName))) return false;
    return !(item.Flags & ItemHasLongName) || platform::IsPlainFileName(TrimTrailingBlanks(item.LongName));
}

// Steps before any data moves: the name check, a file that exists made writable, the DOS file
// created (replacing one that exists). False when the item failed.
bool CreateDosFile(const RestoreItem& item, const std::string& folder, DosFile& file) {
    CurrentStep = StepSetFileAttribute;
    if (folder.empty() || !ItemNamesArePlain(item)) return FailItem(StepCreateFile);
    const std::string path = folder + TrimTrailingBlanks(item.ShortName);
    platform::SetControlText(platform::Label1, path);
    View().Repaint();
    // A file on the DOS side may be read-only: archive only, so that it can be replaced. The
    // folder restore's items do not say whether the file exists, so the DOS side is asked.
    if ((item.Flags & ItemOnDos) || platform::GetFileAttributesA(path) != platform::INVALID_FILE_ATTRIBUTES)
        platform::SetFileAttributesA(path, platform::FILE_ATTRIBUTE_ARCHIVE);
    CurrentStep = StepCreateFile;
    file.Handle = platform::CreateFileA(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS,
                                        platform::FILE_FLAG_WRITE_THROUGH);
    if (file.Handle == platform::INVALID_HANDLE_VALUE) return FailItem(StepCreateFile, &file);
    return true;
}

// The end of every file: its three times, flushed and closed, then its attributes and its long
// name. The results of the last two are not reported.
void FinishDosFile(const RestoreItem& item, const std::string& folder, DosFile& file) {
    std::uint64_t time = 0;
    if (ItemFileTime(item.DateText, item.TimeText, time)) platform::SetFileTime(file.Handle, &time, &time, &time);
    platform::FlushFileBuffers(file.Handle);
    file.Close();
    const std::string path = folder + TrimTrailingBlanks(item.ShortName);
    CurrentStep = StepSetFilenameAttribute;
    platform::SetFileAttributesA(path, item.Attributes & 0xFF);
    if (item.Flags & ItemHasLongName) platform::MoveFileA(path, folder + TrimTrailingBlanks(item.LongName));
}

bool ParseNumber(const std::string& text, std::size_t& at, int& value) {
    while (at < text.size() && text[at] == ' ') ++at;
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 6)
        value = value * 10 + (text[at++] - '0');
    return at > start;
}

// Makes the folder when it is missing; sets the new-folders flag when it made one.
void EnsureFolder(const std::string& path) {
    if (platform::CreateDirectoryA(path)) Browser.NewFoldersCreated = true;
}

// "C:\" and each open level's name, each folder created where it is missing. Empty when a level's
// name could leave its folder (the files to go there then fail at their creation).
std::string BuildTargetFolder() {
    std::string path = std::string(1, DriveLetter(Options.LogIndex)) + ":\\";
    for (int level = 1; level <= Browser.Depth; ++level) {
        const std::string name = TrimTrailingBlanks(Browser.Levels[static_cast<std::size_t>(level)].Name);
        if (!platform::IsPlainFileName(name)) return std::string();
        path += name;
        EnsureFolder(path);
        path += "\\";
    }
    return path;
}

// The cluster of the copy, read whole into the buffer.
bool ReadBackupCluster(const LogicalDrive& d, std::uint32_t cluster, std::vector<std::uint8_t>& buffer) {
    if (cluster < 2 || cluster >= TargetFat.size() ||
        (d.BackupTotalClusters > 0 && cluster >= std::uint64_t(d.BackupTotalClusters) + 2))
        return false;
    const std::uint64_t sector = std::uint64_t(cluster - 2) * d.SectorsPerCluster + d.BackupDataSector;
    return ReadSectorsAt(TargetHandle, sector, buffer, d.SectorsPerCluster);
}

}  // namespace

bool ItemFileTime(const std::string& dateText, const std::string& timeText, std::uint64_t& fileTime) {
    std::size_t at = 0;
    int first = 0, second = 0, yearPart = 0;
    if (!ParseNumber(dateText, at, first) || at >= dateText.size() || dateText[at++] != '/' ||
        !ParseNumber(dateText, at, second) || at >= dateText.size() || dateText[at++] != '/' ||
        !ParseNumber(dateText, at, yearPart))
        return false;
    // The listing shows month first, or day first with the 24-hour option.
    const bool dayFirst = (Options.Flags & Use24Hour) != 0;
    const int day = dayFirst ? first : second;
    const int month = dayFirst ? second : first;
    // The year field is the year less its century; a year past 2099 is shown whole. Fields from
    // 80 on are read as the 1900s (FAT's dates begin in 1980), the others as the 2000s.
    const int year = yearPart >= 1000  ? yearPart
                     : yearPart >= 100 ? 2000 + yearPart
                     : yearPart >= 80  ? 1900 + yearPart
                                       : 2000 + yearPart;
    at = 0;
    int hour = 0, minute = 0;
    if (!ParseNumber(timeText, at, hour) || at >= timeText.size() || timeText[at++] != ':' ||
        !ParseNumber(timeText, at, minute))
        return false;
    const std::string rest = timeText.substr(at);
    if (rest.find("pm") != std::string::npos && hour < 12) hour += 12;
    if (rest.find("am") != std::string::npos && hour == 12) hour = 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return false;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1) && !(year == 1969 && month == 12 && day == 31)) return false;
    const std::int64_t ticks = (std::int64_t(t) + 11644473600LL) * 10000000LL;
    if (ticks < 0) return false;
    fileTime = static_cast<std::uint64_t>(ticks);
    return true;
}

void BuildFatRestoreList(const LogicalDrive& d, std::uint32_t folderCluster) {
    if (d.SectorsPerCluster == 0) return;
    // The walk ends at a cluster it cannot read; a long name whose slots begin in the cluster
    // before is assembled whole, as the listing shows it.
    FatWalkOptions options;
    options.LongNames = true;
    options.FailedReadEndsWalk = true;
    FatFolderWalk walk = FatFolderWalk::OfChain(BackupFolderVolume(d, TargetHandle, TargetFat), folderCluster, options);
    walk.Walk([](const FatSlotVisit& v) {
        RestoreItem item;
        const FileDetail detail = FatSlotDetail(v.Slot);
        item.ShortName = FatShortName(v.Slot);
        item.Attributes = detail.Attributes;
        item.DateText = detail.DateText;
        item.TimeText = detail.TimeText;
        item.Location = detail.Location;
        item.Remaining = v.Slot.Size.get();
        if (v.HasLongName) {
            item.LongName = v.LongName;
            item.Flags = ItemHasLongName;
        }
        RestoreList.push_back(std::move(item));
        return true;
    });
}

void BuildNtfsRestoreList(const LogicalDrive& d, std::uint32_t folderRecord) {
    const NtfsVolume volume = NtfsVolumeOf(d, BackupSide, TargetHandle);
    std::vector<NtfsFolderItem> items;
    if (!ReadNtfsFolder(volume, folderRecord, items)) return;
    for (const NtfsFolderItem& folderItem : items) {
        RestoreItem item;
        item.ShortName = folderItem.ShortName;
        item.LongName = folderItem.HasLongName ? folderItem.LongName : std::string();
        item.Flags = static_cast<std::uint8_t>(OnBackup | (folderItem.HasLongName ? ItemHasLongName : 0));
        item.Attributes = folderItem.Detail.Attributes;
        item.DateText = folderItem.Detail.DateText;
        item.TimeText = folderItem.Detail.TimeText;
        item.Location = static_cast<std::uint32_t>(folderItem.Record);
        item.Remaining = static_cast<std::uint64_t>(folderItem.Detail.Size);
        RestoreList.push_back(std::move(item));
    }
}

bool WriteFatFile(const LogicalDrive& d, const RestoreItem& item, const std::string& folder) {
    const std::uint32_t clusterBytes = std::uint32_t(d.SectorsPerCluster) * 512;
    std::vector<std::uint8_t> buffer(clusterBytes, 0);
    const BackupDrive drive(d);
    DosFile file;
    if (!CreateDosFile(item, folder, file)) return false;
    if (!drive.Opened()) return FailItem(StepReadBackup, &file);
    CurrentStep = StepReadBackup;
    std::uint64_t remaining = item.Remaining;
    std::uint32_t cluster = item.Location;
    // A chain can visit each cluster of the FAT at most once before the file is complete.
    for (std::size_t steps = 0; remaining > 0; ++steps) {
        if (steps >= TargetFat.size() || !ReadBackupCluster(d, cluster, buffer)) return FailItem(StepReadBackup, &file);
        const std::uint64_t n = std::min<std::uint64_t>(remaining, clusterBytes);
        if (!file.Write(buffer.data(), n)) return FailItem(StepWriteDos, &file);
        remaining -= n;
        cluster = TargetFat[cluster];
    }
    FinishDosFile(item, folder, file);
    return true;
}

bool WriteNtfsFile(const LogicalDrive& d, const RestoreItem& item, const std::string& folder) {
    const BackupDrive drive(d);
    DosFile file;
    if (!CreateDosFile(item, folder, file)) return false;
    if (!drive.Opened()) return FailItem(StepReadBackup, &file);
    CurrentStep = StepReadBackup;
    const NtfsVolume volume = NtfsVolumeOf(d, BackupSide, TargetHandle);
    // The record and the extension records its attribute list names: a data attribute whose runs
    // go on in extension records is read whole.
    NtfsFileRecords records;
    if (!LoadFileRecords(volume, item.Location, records)) return FailItem(StepReadBackup, &file);
    const std::vector<AttributePart> pieces = FindAttribute(records, NtfsDataAttribute, "");
    if (pieces.empty()) return FailItem(StepWriteDos, &file);
    CurrentStep = StepWriteDos;
    std::uint64_t remaining = item.Remaining;
    const AttributeRef& first = *pieces.front().Attribute;
    if (!first.NonResident) {
        const std::vector<std::uint8_t>& bytes = pieces.front().Record->Bytes;
        const std::uint64_t n = std::min<std::uint64_t>(remaining, first.ValueLength);
        if (first.ValueOffset + n > bytes.size() || !file.Write(bytes.data() + first.ValueOffset, n))
            return FailItem(StepWriteDos, &file);
        remaining -= n;
    }
    if (remaining > 0) {
        std::vector<ClusterRun> runs;
        if (!AttributeRuns(volume, pieces, runs)) return FailItem(StepReadBackup, &file);
        const std::uint32_t clusterBytes = volume.SectorsPerCluster * 512;
        std::vector<std::uint8_t> buffer(clusterBytes, 0);
        for (const ClusterRun& run : runs) {
            for (std::uint64_t k = 0; k < run.Length; ++k) {
                const std::uint64_t n = std::min<std::uint64_t>(remaining, clusterBytes);
                remaining -= n;
                if (run.Sparse) {
                    std::fill(buffer.begin(), buffer.end(), 0);
                } else if (!ReadSectorsAt(TargetHandle, (run.Lcn + k) * volume.SectorsPerCluster + volume.Base, buffer,
                                          volume.SectorsPerCluster)) {
                    return FailItem(StepReadBackup, &file);
                }
                if (!file.Write(buffer.data(), n)) return FailItem(StepWriteDos, &file);
            }
        }
        if (remaining > 0) return FailItem(StepReadBackup, &file);  // the runs hold less than the file's size
    }
    FinishDosFile(item, folder, file);
    return true;
}

void SetFolderTime(const RestoreItem& item, const std::string& folderPath) {
    const platform::Handle h = platform::CreateFileA(folderPath, platform::GENERIC_READ | platform::GENERIC_WRITE, 0,
                                                     platform::OPEN_EXISTING, platform::FILE_FLAG_BACKUP_SEMANTICS);
    if (h == platform::INVALID_HANDLE_VALUE) return;
    std::uint64_t time = 0;
    if (ItemFileTime(item.DateText, item.TimeText, time)) platform::SetFileTime(h, &time, &time, &time);
    platform::FlushFileBuffers(h);
    platform::CloseHandle(h);
}

void RestoreOneFile() {
    const LogicalDrive* d = BrowsedDrive();
    const FileSystemProcedures* fs = d ? ProceduresFor(d->PartitionType) : nullptr;
    const int index = Browser.SelectedRow + Browser.ScrollValue;
    if (fs == nullptr || fs->RestoreFiles == nullptr || index < 0 || std::size_t(index) >= FolderListing.Entries.size())
        return;
    ListEntry& entry = FolderListing.Entries[std::size_t(index)];
    const FileDetail& backup = FolderListing.Details.at(std::size_t(entry.BackupDetail));
    View().SetWaitPointer(true);
    const std::string folder = BuildTargetFolder();
    RestoreList.clear();
    RestoreItem item;
    item.ShortName = entry.ShortName;
    item.LongName = entry.BackupLongName;
    item.Location = backup.Location;
    item.DateText = backup.DateText;
    item.TimeText = backup.TimeText;
    item.Remaining = static_cast<std::uint64_t>(backup.Size);
    item.Attributes = backup.Attributes;
    item.Flags = entry.Flags;
    RestoreList.push_back(item);
    if (fs->RestoreFiles(*d, item, folder)) {
        // The entry now shows both sides equal, without reading the disk again.
        const bool longName = entry.Flags & BackupHasLongName;
        entry.Flags = static_cast<std::uint8_t>((entry.Flags & (OnBackup | BackupHasLongName)) | OnDos |
                                                (longName ? DosHasLongName : 0));
        entry.DosLongName = longName ? entry.BackupLongName : std::string();
        entry.DosDetail = entry.BackupDetail;
    }
    View().SetWaitPointer(false);
}

void RestoreFolderFiles() {
    const LogicalDrive* d = BrowsedDrive();
    const FileSystemProcedures* fs = d ? ProceduresFor(d->PartitionType) : nullptr;
    const int index = Browser.SelectedRow + Browser.ScrollValue;
    if (fs == nullptr || fs->RestoreFiles == nullptr || fs->BuildRestoreList == nullptr || index < 0 ||
        std::size_t(index) >= FolderListing.Entries.size())
        return;
    const ListEntry& entry = FolderListing.Entries[std::size_t(index)];
    const FileDetail& backup = FolderListing.Details.at(std::size_t(entry.BackupDetail));
    View().SetWaitPointer(true);
    std::string folder = BuildTargetFolder();
    const std::string name = TrimTrailingBlanks(entry.ShortName);
    if (!folder.empty() && platform::IsPlainFileName(name)) {
        folder += name;
        EnsureFolder(folder);
        folder += "\\";
    } else {
        folder.clear();
    }
    RestoreList.clear();
    {
        const BackupDrive drive(*d);
        if (drive.Opened()) fs->BuildRestoreList(*d, backup.Location);
    }
    for (const RestoreItem& item : RestoreList) {
        if (!(item.Attributes & DetailFolder)) {
            fs->RestoreFiles(*d, item, folder);
            continue;
        }
        // Sub-folders are made empty, by their short names, with their listed times: one folder
        // level is restored per request.
        const std::string sub = TrimTrailingBlanks(item.ShortName);
        if (folder.empty() || !platform::IsPlainFileName(sub)) {
            FailItem(StepCreateFile);
            continue;
        }
        EnsureFolder(folder + sub);
        SetFolderTime(item, folder + sub);
    }
    View().SetWaitPointer(false);
}

bool RestoreSelection() {
    const LogicalDrive* d = BrowsedDrive();
    const int index = Browser.SelectedRow + Browser.ScrollValue;
    if (d == nullptr || index < 0 || std::size_t(index) >= FolderListing.Entries.size()) return false;
    const ListEntry& entry = FolderListing.Entries[std::size_t(index)];
    if (!(entry.Flags & OnBackup) || entry.BackupDetail < 0 ||
        std::size_t(entry.BackupDetail) >= FolderListing.Details.size())
        return false;
    TopLevel().SelectedRow = static_cast<std::int16_t>(Browser.SelectedRow);
    TopLevel().ScrollValue = Browser.ScrollValue;
    const bool folder = FolderListing.Details[std::size_t(entry.BackupDetail)].Attributes & DetailFolder;
    ShowMessage(folder ? "A folder is selected for restoration. Are you absolutely sure?"
                       : "A file is selected for restoration. Are you absolutely sure?",
                MessageYesNo);
    if (MessageAnswer == 1) return false;
    // A file restore writes only through the DOS volume's file system: the partition's sectors.
    InstallWriteFence();
    WriteFence fence(DosVolumeFenceName(Options.LogIndex));
    AllowDosPartition(fence, *d);
    CurrentStep = nullptr;
    try {
        if (folder)
            RestoreFolderFiles();
        else
            RestoreOneFile();
    } catch (const std::exception& e) {
        CloseDrive(TargetHandle);
        View().SetWaitPointer(false);
        View().ShowErrorWindow(CurrentStep != nullptr ? CurrentStep : e.what());
    }
    DrawPanes();
    return true;
}

}  // namespace zelvorin
