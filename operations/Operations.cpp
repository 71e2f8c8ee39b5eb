#include "operations/Operations.h"

#include <vector>

#include "checks/IntegrityCheck.h"
#include "disk/BootRecords.h"
#include "disk/OperationFences.h"
#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "disk/LogicalDrives.h"
#include "disk/PartitionDiscovery.h"
#include "disk/PhysicalDrives.h"
#include "fs/FatImages.h"
#include "imaging/FatChainCheck.h"
#include "imaging/FileSystems.h"
#include "imaging/ImagingState.h"
#include "imaging/Progress.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/SystemRestart.h"
#include "platform/View.h"
#include "state/DisksInUse.h"
#include "state/MainWindow.h"
#include "state/Messages.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

const char* const NoSelectionMessage =
    "There are no DOS partitions selected for backup. Partitions may be selected by double clicking on the "
    "blue area of the Partition selection window or by double clicking on the appropriate entry in the "
    "Select menu.";

namespace {

platform::View& View() { return platform::CurrentView(); }

bool Selected(int i, std::uint16_t value) {
    return i < static_cast<int>(DriveHistory.size()) && (DriveHistory[i].Flags & value);
}

bool AnySelected(std::uint16_t value) {
    for (int i = 0; i < LogicalDriveCount; ++i)
        if (Selected(i, value)) return true;
    return false;
}

// Whether drive i may be imaged: only a drive whose boot sector is usable. A drive whose boot
// sector names an unusable field gets an error-log entry naming it; one without the boot
// signature has no geometry to image by and is passed over as well.
bool ImageableDrive(int i) {
    const LogicalDrive& d = LogicalDrives[i];
    if (d.Flags & FlagBootValid) return true;
    if (!d.BootFault.empty())
        AppendErrorEntry(i, d.DosDrive, "Boot sector", 0, static_cast<std::int64_t>(d.BootSector), d.BootFault);
    return false;
}

void ShowStatuses(std::initializer_list<int> labels) {
    for (int label : labels) View().SetStatusVisible(label, true);
}

// The close item of the main window's system menu stands for the main window's own close.
void SetCloseAllowed(bool allowed) { platform::SetControlEnabled(platform::SystemClose, allowed); }

void RequestRestart() { platform::ExitWindowsEx(platform::EWX_REBOOT, 0); }

// Puts the copy's mark in its table sector: everything written to the drive so far is put on the
// disk first, so that a mark set never reaches the disk ahead of the copy it vouches for, and the
// mark itself is put on the disk before anything follows.
// What the mark becomes: unfinished, whole, or back to an earlier status byte.
enum class CopyMark { Unfinished, Whole, Earlier };

bool WriteCopyMark(int drive, platform::Handle backup, CopyMark mark, std::uint8_t earlier = 0,
                   std::uint8_t* found = nullptr) {
    const bool whole = mark == CopyMark::Whole;
    const LogicalDrive& d = LogicalDrives[drive];
    if (d.BackupDrive == 0 || d.BackupDrive > PhysicalDrives.size()) return false;
    const std::uint64_t tableSector = d.BackupRegionStart == 0 ? 1 : d.BackupRegionStart;
    DriveHandle handle = backup;
    const bool own = handle == InvalidDrive;
    if (own) handle = OpenDrive(PhysicalDriveName(d.BackupDrive - 1), DriveAccess::ReadWrite);
    WriteFence fence(CopyFenceName(drive));
    fence.Allow(d.BackupDrive, tableSector, 1);
    std::vector<std::uint8_t> sector(512, 0);
    bool done = handle != InvalidDrive && SettleDrive(handle) && ReadSectorsAt(handle, tableSector, sector, 1);
    if (done) {
        // Unfinished keeps "a copy holds the region" as it was, so that the layout of the
        // copies stays where it is; whole sets it.
        const std::uint8_t status = sector[BackupStatusOffset];
        if (found) *found = status;
        const std::uint8_t marked =
            mark == CopyMark::Earlier ? earlier
            : whole ? static_cast<std::uint8_t>((status | StatusBackedUp | StatusVerified) & ~StatusIncomplete)
                    : static_cast<std::uint8_t>((status | StatusIncomplete) & ~StatusVerified);
        if (marked != status) {
            sector[BackupStatusOffset] = marked;
            done = WriteSectorsAt(handle, tableSector, sector, 1) && SettleDrive(handle);
        }
    }
    if (!done)
        AppendErrorEntry(drive, d.BackupDrive, "Write error", 0, static_cast<std::int64_t>(tableSector),
                         whole ? "Copy not marked backed up" : "Copy not marked unfinished: not copied");
    if (own) CloseDrive(handle);
    return done;
}

}  // namespace

bool ClearCopyMark(int drive, platform::Handle backup) { return WriteCopyMark(drive, backup, CopyMark::Unfinished); }

CopyMarkBefore ClearCopyMarkKeepingOld(int drive, platform::Handle backup) {
    CopyMarkBefore before;
    before.Taken = WriteCopyMark(drive, backup, CopyMark::Unfinished, 0, &before.Status);
    before.Writes = platform::DeviceWritesDone();
    return before;
}

void PutBackCopyMarkIfUntouched(int drive, platform::Handle backup, const CopyMarkBefore& before) {
    if (!before.Taken || platform::DeviceWritesDone() != before.Writes) return;
    WriteCopyMark(drive, backup, CopyMark::Earlier, before.Status);
}

bool SetCopyMark(int drive, platform::Handle backup) {
    if (WriteCopyMark(drive, backup, CopyMark::Whole)) return true;
    LogicalDrives[drive].Flags &= static_cast<std::uint16_t>(~(FlagBackedUp | FlagVerified));
    return false;
}

void UpdateFileButtons() {
    const int i = Options.LogIndex;
    const bool backedUp = i >= 0 && i < LogicalDriveCount && (LogicalDrives[i].Flags & FlagBackedUp);
    platform::SetControlEnabled(platform::Command7, backedUp);
    platform::SetControlEnabled(platform::Command8, backedUp);
}

bool RunBackupOperation() {
    ChangedFilesMode = false;
    const std::uint16_t b = Busy == 1 ? SelectedForBackup : SelectedForAutomatic;
    EnsureDriveHistory();

    for (PhysicalDrive& backup : PhysicalDrives) {
        if (!backup.IsBackup() || (backup.Kind & KindHoldsBackups)) continue;
        backup.Kind |= KindHoldsBackups;
        for (int i = 0; i < LogicalDriveCount; ++i) {
            const LogicalDrive& d = LogicalDrives[i];
            if (d.BackupDrive != backup.DriveNumber) continue;
            DriveHistory[i].Flags = 0;
            if (IsSupportedType(d.PartitionType) && (d.Flags & FlagBootValid)) {
                DriveHistory[i].Flags = b;
                Initialising = true;
            }
        }
    }

    if (LogicalDriveCount == 0 || (b == SelectedForBackup && !AnySelected(b))) {
        ShowMessage(NoSelectionMessage, MessagePlain, false);
        return false;
    }

    bool unverified = false;
    for (int i = 0; i < LogicalDriveCount; ++i)
        if (LogicalDrives[i].Flags != 0 && !(LogicalDrives[i].Flags & FlagVerified)) unverified = true;
    if (unverified) {
        VerifyAllPaired = true;
        const std::uint8_t busy = Busy;
        RunVerifyOperation();
        Busy = busy;
        VerifyAllPaired = false;
    }

    View().SetStatusText(4, "Clusters remaining on this partition equals");
    ShowOperationLayout();
    View().SetWaitPointer(true);
    TakeShownDateTime();
    View().SetProgressCaption("Backup Status");
    std::int64_t estimate = 0;
    for (int i = 0; i < LogicalDriveCount; ++i)
        if (Selected(i, b)) estimate += DriveHistory[i].BackupTime;
    View().SetStatusText(9, EstimateText(estimate));
    View().SetStatusText(11, "00:00:00");
    ShowStatuses({1, 2, 6, 9, 10, 11, 12});

    OperationStartTicks = platform::GetTickCount();
    // The rows of the verify that ran first stay in the list: they were shown, and they are
    // saved with the backup's own.
    if (!unverified) ClearErrorLog();
    ClearRelocationLog();
    SetCloseAllowed(false);
    RunTimeStamp = platform::Now();
    // Logical drives lost behind a partition-table sector that could not be read are not
    // passed over in silence.
    RecordPartitionTableFaults();

    for (int i = 0; i < LogicalDriveCount; ++i) {
        CurDrive = i;
        View().SetStatusVisible(4, false);
        View().SetStatusVisible(5, false);
        // Every drive of a paired disk that cannot be copied is named in the error log, selected
        // or not: a backup leaves it out.
        if (!Selected(i, b) && (LogicalDrives[i].BackupDrive == 0 || LogicalDrives[i].BootFault.empty())) continue;
        if (!ImageableDrive(i) || !Selected(i, b)) continue;
        // The copy is marked good only once it is whole again: a run that ends half-way (killed,
        // or stopped for this drive) leaves it unfinished. A copy the pass refuses before it
        // writes (no sound pairing, a region too small) keeps its mark and stays restorable.
        const FileSystemProcedures* fs = ProceduresFor(LogicalDrives[i].PartitionType);
        const bool writes =
            fs != nullptr && CopyPairingSound(LogicalDrives[i]) && fs->RegionHoldsPartition(LogicalDrives[i]);
        const std::uint16_t flagsBefore = LogicalDrives[i].Flags;
        CopyMarkBefore before;
        if (writes) {
            LogicalDrives[i].Flags &= static_cast<std::uint16_t>(~(FlagBackedUp | FlagVerified));
            before = ClearCopyMarkKeepingOld(i, InvalidDrive);
            if (!before.Taken) continue;
        }
        CopyPartition();
        if (writes && (LogicalDrives[i].Flags & FlagBackedUp)) {
            SetCopyMark(i, InvalidDrive);
        } else if (writes && platform::DeviceWritesDone() == before.Writes) {
            // Stopped before its first write (a structure it could not read): the copy is as it was.
            PutBackCopyMarkIfUntouched(i, InvalidDrive, before);
            const std::uint16_t kept = FlagBackedUp | FlagVerified;
            LogicalDrives[i].Flags =
                static_cast<std::uint16_t>((LogicalDrives[i].Flags & ~kept) | (flagsBefore & kept));
        }
    }

    UpdateElapsedTime();
    View().SetWaitPointer(false);
    SetCloseAllowed(true);
    if (ErrorLog.Count > 0) View().ShowLog(platform::LogWindow::Errors);
    if (RelocationLog.Count > 0) View().ShowLog(platform::LogWindow::Relocations);
    IntegrityCheckAfterBackup();
    if (Initialising) {
        // The drives that were fresh now have copies: the root is listed again and both panes
        // drawn, so that the BACKUP pane shows them and not the grey of a drive without a copy.
        View().ShowLayout(platform::Layout::Full);
        RefreshBrowser();
    }
    ReleaseImagingWorkAreas();
    SaveErrorLog();
    UpdateFileButtons();
    for (platform::ControlId id : {platform::SELECT_MENU, platform::AUTOMATIC_MENU, platform::INTEGRITY_MENU,
                                   platform::Command2, platform::Command4})
        platform::SetControlEnabled(id, true);
    if (!FileErrorList.empty() && Busy != 2) {
        ShowMessage(
            "There are file errors on one or more partitions, These errors should be corrected before "
            "the next backup. Select 'Files error log' in the System menu to view the files in error. For "
            "assistance in correcting the errors see Correcting file erors in the How To section of Help.",
            MessagePlain);
    }
    SaveSettings();
    if (CommandLine == "/I") {
        ShowMessage("Your Backup drive(s) are now initialized.", MessagePlain);
    } else if (CommandLine == "/R") {
        ShowMessage("Your Backup drive(s) are now initialized. Click on the 'Restart' button to restart your system.",
                    MessageRestart);
        RequestRestart();
    }
    Busy = 0;
    return true;
}

bool RunVerifyOperation() {
    if (Busy != 2 && !AnySelected(SelectedForBackup)) {
        ShowMessage(NoSelectionMessage, MessagePlain, false);
        return false;
    }
    SetCloseAllowed(false);
    ShowOperationLayout();
    TakeShownDateTime();
    View().SetProgressCaption("Verify Status");
    std::int64_t estimate = 0;
    for (int i = 0; i < LogicalDriveCount; ++i)
        if (Selected(i, SelectedForBackup)) estimate += DriveHistory[i].VerifyTime;
    View().SetStatusText(9, EstimateText(estimate));
    View().SetStatusText(11, "00:00:00");
    ClearErrorLog();
    ShowStatuses({1, 2, 4, 5, 6, 9, 10, 11, 12});
    OperationStartTicks = platform::GetTickCount();
    View().SetWaitPointer(true);

    for (int i = 0; i < LogicalDriveCount; ++i) {
        const bool chosen = VerifyAllPaired ? LogicalDrives[i].BackupDrive != 0 : Selected(i, SelectedForBackup);
        if (!chosen || !ImageableDrive(i)) continue;
        CurDrive = i;
        if (VerifyPartitionRegion()) LogicalDrives[i].Flags |= FlagVerified;
    }

    UpdateElapsedTime();
    View().SetWaitPointer(false);
    if (ErrorLog.Count > 0) View().ShowLog(platform::LogWindow::Errors);
    // What the window showed is kept: a drive the scan stopped on is named in the saved log.
    SaveErrorLog();
    Busy = 0;
    ReleaseImagingWorkAreas();
    if (!(Options.Flags & NoticeShown)) {
        Options.Flags |= NoticeShown;
        View().CloseMessage();
    }
    SetCloseAllowed(true);
    return true;
}

std::string RestoreDriveListText() {
    std::vector<int> selected;
    for (int i = 0; i < LogicalDriveCount; ++i)
        if (Selected(i, SelectedForBackup)) selected.push_back(i);
    auto letter = [](int i) { return std::string(1, DriveLetter(i)) + ":"; };
    if (selected.size() == 1) return " Logical drive " + letter(selected[0]) + " is";
    std::string text = " Logical drives";
    for (std::size_t k = 0; k < selected.size(); ++k) {
        if (k + 1 == selected.size())
            text += " and " + letter(selected[k]) + " are";
        else if (k + 2 == selected.size())
            text += " " + letter(selected[k]);
        else
            text += " " + letter(selected[k]) + ",";
    }
    return text;
}

bool RunRestoreOperation() {
    Busy = 1;
    if (!AnySelected(SelectedForBackup)) {
        ShowMessage(NoSelectionMessage, MessagePlain, false);
        Busy = 0;
        return false;
    }
    // A DOS drive something else holds (the running system's disk among them) is not restored.
    if (const std::string refusal = InUseRefusal(RestoreTargets()); !refusal.empty()) {
        ShowMessage(refusal, MessagePlain, false);
        Busy = 0;
        return false;
    }
    ShowMessage(
        "Upon completiton of this Restore operation, the system will be restarted such that the operating "
        "system can detect the changes made to the DOS drive(s). If the operating system is located on one "
        "of the partitions you are restoring, you may get an error message because the system data is not "
        "where it is expected to be. In this case you must restart the system manually. To proceed exit "
        "this message window.",
        MessageProceedAbort);
    if (MessageAnswer == 1) {
        Busy = 0;
        return false;
    }
    ShowMessage(RestoreDriveListText() + " selected for restoration. Are you absolutely sure?", MessageYesNo);
    if (MessageAnswer == 1) {
        Busy = 0;
        return false;
    }
    // A verify before may have left its own caption ("Tracks remaining ...") in the label.
    View().SetStatusText(4, "Clusters remaining on this partition equals");
    ShowOperationLayout();
    View().SetWaitPointer(true);
    TakeShownDateTime();
    View().SetProgressCaption("Restore Status");
    std::int64_t estimate = 0;
    for (int i = 0; i < LogicalDriveCount; ++i)
        if (Selected(i, SelectedForBackup)) estimate += DriveHistory[i].BackupTime;
    View().SetStatusText(9, EstimateText(estimate));
    View().SetStatusText(11, "00:00:00");
    ShowStatuses({1, 2, 4, 5, 6, 9, 10, 11, 12});
    SetCloseAllowed(false);
    OperationStartTicks = platform::GetTickCount();
    Restoring = 1;
    RunTimeStamp = platform::Now();
    // What went wrong is shown and saved as for a backup, so that no failed restore looks like
    // a good one.
    ClearErrorLog();
    for (int i = 0; i < LogicalDriveCount; ++i) {
        if (!Selected(i, SelectedForBackup) || !(LogicalDrives[i].Flags & FlagBackedUp)) continue;
        if (!ImageableDrive(i)) continue;
        CurDrive = i;
        CopyPartition();
    }
    UpdateElapsedTime();
    View().SetWaitPointer(false);
    // A drive the restore stopped on (a structure of its copy unreadable or damaged) is named
    // in the error log, shown and saved before the restart.
    if (ErrorLog.Count > 0) View().ShowLog(platform::LogWindow::Errors);
    SaveErrorLog();
    ReleaseImagingWorkAreas();
    RequestRestart();
    return true;
}

}  // namespace zelvorin
