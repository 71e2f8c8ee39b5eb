#include "operations/ChangedFilesBackup.h"

#include "checks/IntegrityCheck.h"
#include "disk/LogicalDrives.h"
#include "disk/OperationFences.h"
#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "logs/FilesLog.h"
#include "imaging/FatChainCheck.h"
#include "imaging/FileSystems.h"
#include "imaging/ImagingState.h"
#include "operations/Operations.h"
#include "imaging/PartitionSectors.h"
#include "imaging/PassSteps.h"
#include "logs/FileErrors.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/FormatText.h"
#include "platform/View.h"
#include "state/MainWindow.h"
#include "state/Messages.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

const char* const FilesBackupFileErrorsText =
    "There are file errors on this partition, These errors should be corrected before the next backup. Select "
    "'Files error log' in the System menu to view the files in error. For assistance in correcting the errors "
    "see Correcting file erors in the How To section of Help.";

namespace {

platform::View& View() { return platform::CurrentView(); }

// Closes both drives however the run ends.
struct RunDrives {
    RunDrives() = default;
    RunDrives(const RunDrives&) = delete;
    RunDrives& operator=(const RunDrives&) = delete;
    ~RunDrives() {
        CloseDrive(TargetHandle);
        CloseDrive(SourceHandle);
    }
};

std::string LetterText(int drive) { return std::string(1, DriveLetter(drive)) + ":"; }

}  // namespace

std::string ChangedFilesSummary(double seconds) {
    std::string text =
        "Zelvorin checked " + std::to_string(FolderCount) + " folders and " + std::to_string(FileCount) + " files. ";
    if (ChangedCount == 0)
        text += "There were no changes since your last backup. ";
    else if (ChangedCount == 1)
        text += "There was 1 folder or file that changed since your last backup. ";
    else
        text += "There were " + std::to_string(ChangedCount) + " folders and/or files changed since your last backup. ";
    if (ErrorLog.Count != 0)
        text += std::to_string(ErrorLog.Count) +
                " System Read errors have occurred, check Error Log for more BackupFiles. ";
    if (RelocationLog.Count != 0)
        text += "Cluster relocations have occured, check Relocation Log for more information. ";
    if (ChangedCount != 0) {
        const std::string bytes =
            BytesTransferred >= 1 ? platform::FormatNumber(BytesTransferred, "#,###,###,###") : "0";
        text += "Total data transfered equals " + bytes + " bytes. ";
        text += "Select 'Files log' in the System menu to view the files and/or directories that were backed up. ";
    }
    text += "Elasped time equals " + platform::FormatNumber(seconds, "########0.0") + " seconds.";
    return text;
}

bool BackupChangedFiles() {
    const int index = Options.LogIndex;
    if (index < 0 || index >= LogicalDriveCount) return false;
    const LogicalDrive& d = LogicalDrives[index];
    const FileSystemProcedures* fs = ProceduresFor(d.PartitionType);
    // Only a copy made by a backup can be brought up to date: anything else in the region would
    // be compared and patched as if it were one.
    if (fs == nullptr || fs->FindChangedFiles == nullptr || fs->UpdateChangedFiles == nullptr ||
        !(d.Flags & FlagBackedUp) || !(d.Flags & FlagBootValid))
        return false;
    CurDrive = index;
    if (!CopyPairingSound(d)) {
        RecordUnsoundPairing(d);
        return false;
    }

    platform::SetControlEnabled(platform::SystemClose, false);
    const std::uint32_t startTicks = platform::GetTickCount();
    View().SetWaitPointer(true);
    RunTimeStamp = platform::Now();
    ChangedFilesMode = true;
    Restoring = 0;
    View().ShowSelectLine({{4, "Searching for changed files on partition " + LetterText(index)}});
    View().Repaint();

    {
        // Every write of the run lies in the copy's region.
        WriteFence fence(CopyFenceName(CurDrive));
        AllowCopyRegion(fence, d);
        const RunDrives drives;
        SourceHandle = OpenDrive(PhysicalDriveName(d.DosDrive - 1), DriveAccess::Read);
        TargetHandle = OpenDrive(PhysicalDriveName(d.BackupDrive - 1), DriveAccess::ReadWrite);
        ClearFilesLog();
        // A scheduled run keeps the error log of the drives it updated before this one: it
        // cleared the log when it began and saves it when all drives are done.
        if (Busy != 2) ClearErrorLog();
        // A search or an update that stopped leaves the copy unstamped, and the history keeps
        // the last run that finished. The copy is marked unfinished before the update's first
        // write and whole after its last: a run killed or stopped half-way leaves it unfinished.
        if (fs->FindChangedFiles()) {
            const CopyMarkBefore before = ClearCopyMarkKeepingOld(CurDrive, TargetHandle);
            const auto update = [&] {
                if (!FilesLog.empty()) return fs->UpdateChangedFiles();
                return fs->UpdateUnchangedCopy == nullptr || fs->UpdateUnchangedCopy();
            };
            if (before.Taken && update()) {
                // A table or boot sector that could not be written leaves the copy unfinished.
                const bool tableWritten = CopyTableSector();
                const bool bootWritten = CopyBootSector();
                // The history names the run only once the copy is marked whole.
                if (tableWritten && bootWritten && SetCopyMark(CurDrive, TargetHandle)) {
                    EnsureDriveHistory();
                    DriveHistory[CurDrive].LastBackup = RunTimeStamp;
                }
            } else {
                // An update that stopped before its first write left the copy as it was.
                PutBackCopyMarkIfUntouched(CurDrive, TargetHandle, before);
            }
        }
    }
    ReleaseImagingWorkAreas();
    // The chain check of any later operation walks the plain way again.
    ChangedFilesMode = false;
    View().SetWaitPointer(false);
    if (Busy == 2) return true;

    SaveErrorLog();
    SaveRelocationLog();
    SaveSettings();
    platform::SetControlEnabled(platform::SystemClose, true);
    DrawPartitionBar();
    // The browser stays in the folder the user had open.
    if (Options.WinState == 0) RefreshBrowserFolder();
    const double seconds = (platform::GetTickCount() - startTicks) / 1000.0;
    ShowMessage(ChangedFilesSummary(seconds), MessagePlain);
    IntegrityCheckAfterBackup();
    if (!FileErrorList.empty()) ShowMessage(FilesBackupFileErrorsText, MessagePlain);
    return true;
}

bool StartFilesBackup() {
    ClearFilesLog();
    ClearRelocationLog();
    FileErrorList.clear();
    return BackupChangedFiles();
}

}  // namespace zelvorin
