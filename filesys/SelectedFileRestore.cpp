#include "filesys/SelectedFileRestore.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

#include "disk/OperationFences.h"
#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "filesys/Browser.h"
#include "filesys/BrowserNavigation.h"
#include "formats/FatEntries.h"
#include "fs/FatFolderWalk.h"
#include "fs/FatImages.h"
#include "fs/FatNames.h"
#include "fs/FatReader.h"
#include "fs/Listing.h"
#include "fs/ListingText.h"
#include "fs/NtfsFolder.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsVolume.h"
#include "imaging/FileSystems.h"
#include "logs/LogFiles.h"
#include "platform/Controls.h"
#include "platform/NtfsFileData.h"
#include "platform/View.h"
#include "platform/VolumeFiles.h"
#include "state/MainWindow.h"
#include "state/Messages.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

std::vector<RestoreItem> RestoreList;

namespace {

constexpr std::uint32_t NtfsDataAttribute = 0x80;

platform::View& View() { return platform::CurrentView(); }

// The step the item being restored is at: what the error window says when the request ends on
// an unexpected error.
const char* CurrentStep = nullptr;

// Files up to this size are held in memory between reading the copy and writing the DOS side.
constexpr std::uint64_t HeldFileBytes = 64ull << 20;

// The restore list of a folder was cut short by a part of the copy that could not be read.
bool RestoreListIncomplete = false;

// Flags of an attribute header: its stored clusters are compressed, or encrypted.
constexpr std::uint16_t AttributeCompressedFlag = 0x0001;
constexpr std::uint16_t AttributeEncryptedFlag = 0x4000;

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
    bool Close() {
        const bool closed = Handle == platform::INVALID_HANDLE_VALUE || platform::CloseHandle(Handle);
        Handle = platform::INVALID_HANDLE_VALUE;
        return closed;
    }
    bool Write(const std::uint8_t* data, std::uint64_t bytes) {
        std::uint32_t done = 0;
        return bytes == 0 ||
               (platform::WriteFile(Handle, data, static_cast<std::uint32_t>(bytes), &done) && done == bytes);
    }
};

// Failing an item: the BACKUP drive is closed, the failure goes into the error log (so that the
// request ends with errors), the pointer goes back to the arrow and the error window shows the
// step the item failed at. The request goes on with the next item.
bool FailItem(const char* step, int physicalDrive, const std::string& name) {
    CloseDrive(TargetHandle);
    AppendErrorEntry(Options.LogIndex, physicalDrive, "File error", 0, 0, std::string(step) + ": " + name);
    View().SetWaitPointer(false);
    View().ShowErrorWindow(step);
    View().SetWaitPointer(true);
    return false;
}

bool FailItem(const char* step, const LogicalDrive& d, const std::string& name) {
    return FailItem(step, step == StepReadBackup ? d.BackupDrive : d.DosDrive, name);
}

// Whether a file that could not be deleted is still there (any other answer of the folder counts
// as there: it is named rather than passed over).
bool StillThere(const std::string& path) {
    if (platform::GetFileAttributesA(path) != platform::INVALID_FILE_ATTRIBUTES) return true;
    const std::uint32_t error = platform::GetLastError();
    return error != platform::ERROR_FILE_NOT_FOUND && error != platform::ERROR_PATH_NOT_FOUND;
}

// A file the restore could not take away again: its name goes into the error log, so that the
// user finds it.
void ReportLeftover(const LogicalDrive& d, const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    AppendErrorEntry(Options.LogIndex, d.DosDrive, "File error", 0, 0,
                     "Spare file left: " + path.substr(slash == std::string::npos ? 0 : slash + 1));
}

// A name listed in capitals that the copy stores with small letters is given as stored.
void KeepStoredName(RestoreItem& item, const FileDetail& detail) {
    if (detail.StoredName.empty() || (item.Flags & ItemHasLongName)) return;
    item.LongName = detail.StoredName;
    item.Flags = static_cast<std::uint8_t>(item.Flags | ItemHasLongName);
}

// The name an item has on the DOS side: its long name, or its 8.3 name when it has none.
std::string ItemName(const RestoreItem& item) {
    return TrimTrailingBlanks((item.Flags & ItemHasLongName) ? item.LongName : item.ShortName);
}

// Both names of an item are names read from the copy: they are used only when they name a file
// inside the target folder.
bool ItemNamesArePlain(const RestoreItem& item) {
    if (!platform::IsPlainFileName(TrimTrailingBlanks(item.ShortName))) return false;
    return !(item.Flags & ItemHasLongName) || platform::IsPlainFileName(TrimTrailingBlanks(item.LongName));
}

// A name beside the target that no file of the folder holds, for the new file while it is
// written; empty when the folder cannot be asked or every such name is taken.
std::string SpareFileName(const std::string& folder) {
    for (int n = 1; n <= 9999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "~ZLV%04d.TMP", n);
        if (platform::GetFileAttributesA(folder + name) != platform::INVALID_FILE_ATTRIBUTES) continue;
        // Not there: any other answer means the folder could not be asked.
        const std::uint32_t error = platform::GetLastError();
        if (error != platform::ERROR_FILE_NOT_FOUND && error != platform::ERROR_PATH_NOT_FOUND) return std::string();
        return name;
    }
    return std::string();
}

// Hands a file's bytes, in order, to the sink; the step that failed, or nullptr. A false from the
// sink is a failed write on the DOS side.
using ByteSink = std::function<bool(const std::uint8_t*, std::uint64_t)>;
using ItemReader = std::function<const char*(const ByteSink&)>;

// The item's bytes go into a new file beside the target, which is complete, with its times and
// attributes, before it takes the item's name in one rename; the file it replaces is found by
// its name (the long name where the item has one) and is left as it was when any step before
// the rename fails. The new file gets the item's name exactly, case included, and a short name
// only where the volume makes them.
bool RestoreItemFile(const LogicalDrive& d, const RestoreItem& item, const std::string& folder,
                     const ItemReader& read) {
    const std::string name = ItemName(item);
    CurrentStep = StepCreateFile;
    if (folder.empty() || !ItemNamesArePlain(item)) return FailItem(StepCreateFile, d, name);
    const std::string path = folder + name;
    platform::SetControlText(platform::Label1, path);
    View().Repaint();
    // The item is read whole before the DOS side is touched: into memory, or, for a file too
    // large to hold, once through to prove every part readable and then again as it is written.
    CurrentStep = StepReadBackup;
    const bool held = item.Remaining <= HeldFileBytes;
    std::vector<std::uint8_t> whole;
    if (held) whole.reserve(static_cast<std::size_t>(item.Remaining));
    if (const char* failed = read([&](const std::uint8_t* data, std::uint64_t bytes) {
            if (held) whole.insert(whole.end(), data, data + bytes);
            return true;
        }))
        return FailItem(failed, d, name);
    const std::string spare = SpareFileName(folder);
    if (spare.empty()) return FailItem(StepCreateFile, d, name);
    const std::string sparePath = folder + spare;
    DosFile file;
    file.Handle = platform::CreateFileA(sparePath, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS,
                                        platform::FILE_FLAG_WRITE_THROUGH);
    if (file.Handle == platform::INVALID_HANDLE_VALUE) return FailItem(StepCreateFile, d, name);
    // From here a failure takes the unfinished file away again; one that cannot be taken away
    // is named in the error log.
    auto abandon = [&](const char* step) {
        file.Close();
        platform::SetFileAttributesA(sparePath, platform::FILE_ATTRIBUTE_ARCHIVE);
        if (!platform::DeleteFileA(sparePath) && StillThere(sparePath)) ReportLeftover(d, sparePath);
        return FailItem(step, d, name);
    };
    CurrentStep = StepWriteDos;
    if (held) {
        if (!file.Write(whole.data(), whole.size())) return abandon(StepWriteDos);
    } else if (const char* failed =
                   read([&](const std::uint8_t* data, std::uint64_t bytes) { return file.Write(data, bytes); })) {
        return abandon(failed);
    }
    CurrentStep = StepWriteDos;
    const std::uint64_t time = ListedMinute(item.Time);
    if ((item.Time != 0 && !platform::SetFileTime(file.Handle, &time, &time, &time)) ||
        !platform::FlushFileBuffers(file.Handle) || !file.Close())
        return abandon(StepWriteDos);
    CurrentStep = StepSetFilenameAttribute;
    if (!platform::SetFileAttributesA(sparePath, item.Attributes & 0xFF)) return abandon(StepSetFilenameAttribute);
    // A file on the DOS side may be read-only: archive only, so that it can be replaced; it gets
    // its attributes back if the rename does not happen.
    CurrentStep = StepSetFileAttribute;
    const std::uint32_t old = platform::GetFileAttributesA(path);
    const bool readOnly = old != platform::INVALID_FILE_ATTRIBUTES && (old & platform::FILE_ATTRIBUTE_READONLY) &&
                          !(old & platform::FILE_ATTRIBUTE_DIRECTORY);
    if (readOnly && !platform::SetFileAttributesA(path, platform::FILE_ATTRIBUTE_ARCHIVE))
        return abandon(StepSetFileAttribute);
    CurrentStep = StepCreateFile;
    // The rename replaces the file in one step or not at all; a file it had to leave under a
    // spare name on the way (the one it replaced, where that could not be removed or put back)
    // is named in the error log.
    const bool renamed = platform::MoveFileExA(sparePath, path, platform::MOVEFILE_REPLACE_EXISTING);
    if (const std::string left = platform::LastMoveLeftover(); !left.empty()) ReportLeftover(d, left);
    if (!renamed) {
        if (readOnly) platform::SetFileAttributesA(path, old);
        return abandon(StepCreateFile);
    }
    return true;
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
bool ReadBackupCluster(const LogicalDrive& d, const FatFolderVolume& copy, std::uint32_t cluster,
                       std::vector<std::uint8_t>& buffer) {
    if (cluster < 2 || cluster >= copy.ClusterLimit) return false;
    const std::uint64_t sector = std::uint64_t(cluster - 2) * d.SectorsPerCluster + copy.DataSector;
    return ReadSectorsAt(TargetHandle, sector, buffer, d.SectorsPerCluster);
}

// A FAT item's bytes: its cluster chain in the copy, through the copy's FAT.
const char* ReadFatItem(const LogicalDrive& d, const RestoreItem& item, const ByteSink& sink) {
    const std::uint32_t clusterBytes = std::uint32_t(d.SectorsPerCluster) * 512;
    std::vector<std::uint8_t> buffer(clusterBytes, 0);
    std::uint64_t remaining = item.Remaining;
    // The copy's data area lies where its own boot sector puts it.
    const FatFolderVolume copy = BackupFolderVolume(d, TargetHandle, TargetFat);
    if (remaining > 0 && clusterBytes == 0) return StepReadBackup;
    const char* fault = nullptr;
    WalkFatChain(TargetFat, item.Location, copy.ClusterLimit, [&](std::uint32_t cluster) {
        if (remaining == 0) return false;
        if (!ReadBackupCluster(d, copy, cluster, buffer)) {
            fault = StepReadBackup;
            return false;
        }
        const std::uint64_t n = std::min<std::uint64_t>(remaining, clusterBytes);
        if (!sink(buffer.data(), n)) {
            fault = StepWriteDos;
            return false;
        }
        remaining -= n;
        return remaining > 0;
    });
    if (fault != nullptr) return fault;
    // A chain that ends before the item's size leaves bytes that the copy cannot give.
    return remaining > 0 ? StepReadBackup : nullptr;
}

// A compressed item's bytes, through the NTFS library reading the copy, which undoes the
// compression.
const char* ReadCompressedNtfsItem(const NtfsVolume& volume, const RestoreItem& item, const ByteSink& sink) {
    const platform::VolumeSectorReader read = [&](std::uint64_t first, std::uint32_t count, std::uint8_t* data) {
        std::vector<std::uint8_t> buffer(std::size_t(count) * 512);
        if (!ReadSectorsAt(TargetHandle, volume.Base + first, buffer, count)) return false;
        std::copy(buffer.begin(), buffer.end(), data);
        return true;
    };
    // The volume's sectors: its clusters and the backup boot sector after them.
    const std::uint64_t sectors = volume.TotalSectors() + volume.SectorsPerCluster;
    switch (platform::ReadNtfsFileData(read, sectors, item.Location, item.Remaining, sink)) {
        case platform::FileDataResult::Done:
            return nullptr;
        case platform::FileDataResult::SinkFailed:
            return StepWriteDos;
        case platform::FileDataResult::ReadFailed:
            break;
    }
    return StepReadBackup;
}

// An NTFS item's bytes: the unnamed data attribute of its record in the copy, resident or by its
// runs (extension records included). A compressed attribute's clusters are not the file's bytes:
// it is read through the NTFS library; an encrypted one cannot be read into its bytes at all and
// is refused rather than written as stored.
const char* ReadNtfsItem(const LogicalDrive& d, const RestoreItem& item, const ByteSink& sink) {
    const NtfsVolume volume = NtfsVolumeOf(d, BackupSide, TargetHandle);
    NtfsFileRecords records;
    if (!LoadFileRecords(volume, item.Location, records)) return StepReadBackup;
    const std::vector<AttributePart> pieces = FindAttribute(records, NtfsDataAttribute, "");
    if (pieces.empty()) return StepReadBackup;
    bool compressed = false;
    for (const AttributePart& piece : pieces) {
        const std::vector<std::uint8_t>& bytes = piece.Record->Bytes;
        if (piece.Attribute->Offset + sizeof(AttributeHeader) > bytes.size()) return StepReadBackup;
        const std::uint16_t flags =
            RecordAt<AttributeHeader>(bytes.data(), piece.Attribute->Offset).AttributeFlags.get();
        if (flags & AttributeEncryptedFlag) return StepReadBackup;
        compressed = compressed || (flags & AttributeCompressedFlag) != 0;
    }
    if (compressed) return ReadCompressedNtfsItem(volume, item, sink);
    std::uint64_t remaining = item.Remaining;
    const AttributeRef& first = *pieces.front().Attribute;
    if (!first.NonResident) {
        const std::vector<std::uint8_t>& bytes = pieces.front().Record->Bytes;
        const std::uint64_t n = std::min<std::uint64_t>(remaining, first.ValueLength);
        if (first.ValueOffset + n > bytes.size()) return StepReadBackup;
        if (!sink(bytes.data() + first.ValueOffset, n)) return StepWriteDos;
        remaining -= n;
    }
    if (remaining == 0) return nullptr;
    std::vector<ClusterRun> runs;
    if (!AttributeRuns(volume, pieces, runs)) return StepReadBackup;
    const std::uint32_t clusterBytes = volume.SectorsPerCluster * 512;
    std::vector<std::uint8_t> buffer(clusterBytes, 0);
    for (const ClusterRun& run : runs) {
        for (std::uint64_t k = 0; k < run.Length && remaining > 0; ++k) {
            const std::uint64_t n = std::min<std::uint64_t>(remaining, clusterBytes);
            remaining -= n;
            if (run.Sparse) {
                std::fill(buffer.begin(), buffer.end(), 0);
            } else if (!ReadSectorsAt(TargetHandle, (run.Lcn + k) * volume.SectorsPerCluster + volume.Base, buffer,
                                      volume.SectorsPerCluster)) {
                return StepReadBackup;
            }
            if (!sink(buffer.data(), n)) return StepWriteDos;
        }
    }
    return remaining > 0 ? StepReadBackup : nullptr;  // the runs hold less than the file's size
}

}  // namespace

void BuildFatRestoreList(const LogicalDrive& d, std::uint32_t folderCluster) {
    if (d.SectorsPerCluster == 0) return;
    // A long name whose slots begin in the cluster before is assembled whole, as the listing
    // shows it. Files of no bytes, which the listing leaves out, are restored too.
    FatWalkOptions options;
    options.LongNames = true;
    options.ListableOnly = false;
    options.FailedReadEndsWalk = true;
    FatFolderWalk walk = FatFolderWalk::OfChain(BackupFolderVolume(d, TargetHandle, TargetFat), folderCluster, options);
    walk.Walk([](const FatSlotVisit& v) {
        if (!v.Listable && !IsEmptyFileSlot(v.Slot)) return true;
        RestoreItem item;
        const FileDetail detail = FatSlotDetail(v.Slot);
        item.ShortName = FatShortName(v.Slot);
        item.Attributes = detail.Attributes;
        item.DateText = detail.DateText;
        item.TimeText = detail.TimeText;
        item.Time = detail.Time;
        item.Location = detail.Location;
        item.Remaining = v.Slot.Size.get();
        if (v.HasLongName) {
            item.LongName = v.LongName;
            item.Flags = ItemHasLongName;
        }
        RestoreList.push_back(std::move(item));
        return true;
    });
    // A folder cluster that cannot be read ends the list short: the request says so.
    if (!walk.ReadOk()) RestoreListIncomplete = true;
}

void BuildNtfsRestoreList(const LogicalDrive& d, std::uint32_t folderRecord) {
    const NtfsVolume volume = NtfsVolumeOf(d, BackupSide, TargetHandle);
    std::vector<NtfsFolderItem> items;
    if (!ReadNtfsFolder(volume, folderRecord, items)) RestoreListIncomplete = true;
    for (const NtfsFolderItem& folderItem : items) {
        RestoreItem item;
        item.ShortName = folderItem.ShortName;
        item.LongName = folderItem.HasLongName ? folderItem.LongName : std::string();
        item.Flags = static_cast<std::uint8_t>(OnBackup | (folderItem.HasLongName ? ItemHasLongName : 0));
        item.Attributes = folderItem.Detail.Attributes;
        item.DateText = folderItem.Detail.DateText;
        item.TimeText = folderItem.Detail.TimeText;
        item.Time = folderItem.Detail.Time;
        item.Location = static_cast<std::uint32_t>(folderItem.Record);
        item.Remaining = static_cast<std::uint64_t>(folderItem.Detail.Size);
        KeepStoredName(item, folderItem.Detail);
        RestoreList.push_back(std::move(item));
    }
}

bool WriteFatFile(const LogicalDrive& d, const RestoreItem& item, const std::string& folder) {
    const BackupDrive drive(d);
    if (!drive.Opened()) return FailItem(StepReadBackup, d, ItemName(item));
    return RestoreItemFile(d, item, folder, [&](const ByteSink& sink) { return ReadFatItem(d, item, sink); });
}

bool WriteNtfsFile(const LogicalDrive& d, const RestoreItem& item, const std::string& folder) {
    const BackupDrive drive(d);
    if (!drive.Opened()) return FailItem(StepReadBackup, d, ItemName(item));
    return RestoreItemFile(d, item, folder, [&](const ByteSink& sink) { return ReadNtfsItem(d, item, sink); });
}

void SetFolderTime(const RestoreItem& item, const std::string& folderPath) {
    const platform::Handle h = platform::CreateFileA(folderPath, platform::GENERIC_READ | platform::GENERIC_WRITE, 0,
                                                     platform::OPEN_EXISTING, platform::FILE_FLAG_BACKUP_SEMANTICS);
    if (h == platform::INVALID_HANDLE_VALUE) return;
    const std::uint64_t time = ListedMinute(item.Time);
    if (item.Time != 0) platform::SetFileTime(h, &time, &time, &time);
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
    item.Time = backup.Time;
    item.Remaining = static_cast<std::uint64_t>(backup.Size);
    item.Attributes = backup.Attributes;
    item.Flags = entry.Flags;
    KeepStoredName(item, backup);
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
    RestoreListIncomplete = false;
    {
        const BackupDrive drive(*d);
        if (drive.Opened())
            fs->BuildRestoreList(*d, backup.Location);
        else
            RestoreListIncomplete = true;
    }
    if (RestoreListIncomplete) FailItem(StepReadBackup, d->BackupDrive, name);
    for (const RestoreItem& item : RestoreList) {
        if (!(item.Attributes & DetailFolder)) {
            fs->RestoreFiles(*d, item, folder);
            continue;
        }
        // Sub-folders are made empty, by their short names, with their listed times: one folder
        // level is restored per request.
        const std::string sub = TrimTrailingBlanks(item.ShortName);
        if (folder.empty() || !platform::IsPlainFileName(sub)) {
            FailItem(StepCreateFile, d->DosDrive, sub);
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
    ClearErrorLog();
    try {
        if (folder)
            RestoreFolderFiles();
        else
            RestoreOneFile();
    } catch (const std::exception& e) {
        CloseDrive(TargetHandle);
        View().SetWaitPointer(false);
        const char* step = CurrentStep != nullptr ? CurrentStep : StepWriteDos;
        AppendErrorEntry(Options.LogIndex, d->DosDrive, "File error", 0, 0, step);
        View().ShowErrorWindow(CurrentStep != nullptr ? CurrentStep : e.what());
    }
    SaveErrorLog();
    DrawPanes();
    return true;
}

}  // namespace zelvorin
