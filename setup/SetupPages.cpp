/*
 * Runs the setup and configuration pages as a state machine: StartSetup or StartConfiguration must
 * come first, and each then sets PageCounter and SetupWindow and shows the first page. After that,
 * PressOk, PressBack, PressExitSetup and the drive-row clicks act on whatever page PageCounter
 * names. Setup goes Welcome, Folder, Confirm, Copying, Startup, Group, Wizard, Summary, Final,
 * Ended; configuration enters at Wizard. Messages and questions go through the SetupView set by
 * SetSetupView. With no view, messages are not shown and questions count as No. The disks are
 * written only from the Final page, by "Initialize Backup" or "Exit Setup".
 */
#include "setup/SetupPages.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/DosPaths.h"
#include "platform/MachineFile.h"
#include "platform/ProgramStart.h"
#include "platform/SystemInfo.h"
#include "platform/VersionInstall.h"
#include "setup/DesktopEntries.h"
#include "setup/SetupDrives.h"
#include "state/InstanceLock.h"

namespace zelvorin {

const char* const SetupCaption = "Zelvorin Backup and Restore Strategy Setup";
const char* const BackgroundCaption = "Zelvorin for Windows NT";
const char* const WelcomeTitle = "  Welcome to the Zelvorin Setup program ";
const char* const WelcomeText =
    "Setup cannot install system files or update shared files if they are in use. Before proceeding we reccomend "
    "that you close any aplications that are running.";
const char* const NotWindowsNtSetupText =
    "This program will only run under Windows NT. Please contact your supplier for the correct version.";
const char* const FolderPageText = "Specify the installation folder for Zelvorin:";
const char* const PathErrorText = "Path Error - A valid Drive letter must be specified.";
const char* const ConfirmText = "Click on the 'Next' button to copy Zelvorin files to the specified folder. ";
const char* const CopyingTitle = "Zelvorin, 'The Ultimate in Data Protection Software'";
const char* const FileInUseTitle = "The file listed below is in use, close all files and restart setup.";
const char* const InstallationErrorText = "INSTALLATION ERROR - Fix and reinstall";
const char* const StartupQuestionText =
    "If you want Zelvorin installed in your Startup Folder click on the 'Yes' Button.";
const char* const CongratulationsText =
    "Congratulations: You have successfully installed the most powerfull disaster recovery software created. If you "
    "wish to configure your backup drive(s) click on the 'Wizard' button (recommended) or click on 'Exit Setup' to "
    "configure manually.";
const char* const WizardCaption = "Zelvorin System Configuration";
const char* const WizardTitle = "Welcome to the Zelvorin Installation Wizard";
const char* const WizardText =
    "Change the status of the Backup drive to 'Backup' by double clicking on the appropriate drive number. When you "
    "are satisified with the configuration click on the 'Next button'.";
const char* const WizardHeader =
    "  Drive   S/N                  Cyls           Hds      Secs              Capacity           Type              "
    "Status";
const char* const SummaryText =
    "The backup drive(s) you specified have been assigned as shown below. If this configuration is correct, click on "
    "the 'Accept' button and the system will reboot, otherwise click 'back' to reconfigure.";
const char* const FinalCaption = "Zelvorin Backup and Restore Strategy";
const char* const FinalTitle = "Zelvorin - 'It's like having a body with two hearts'";
const char* const ProgramGroupTitle = "Zelvorin Backup and Restore Strategy";

// Each entry is the step text, the name in the source folder and the installed name. RunCopying
// checks only the first four entries for a file in use.
const SetupFile SetupFiles[5] = {
    {"Installing Configure", "Morrack.EX_", "Morrack.exe"},     {"Installing Zelvorin", "Zelvan.EX_", "Zelvan.exe"},
    {"Installing Zelvinfo", "Zelvan.HL_", "Zelvan.hlp"},        {"Installing Readme", "Quillet.doc", "Quillet.doc"},
    {"Installing OnLine Manual", "PELLORY.PDF", "PELLORY.PDF"},
};
// Each entry is a title and a target. InstalledFile resolves the target against the install folder
// without regard to case, so "Zelvan.EXE" finds "Zelvan.exe".
const SetupGroupItem SetupGroupItems[5] = {
    {"Configure", "Morrack.EXE"}, {"Zelvorin", "Zelvan.EXE"},        {"Zelvinfo", "Zelvan.HLP"},
    {"Readme", "Quillet.doc"},    {"On Line Manual", "Pellory.pdf"},
};
// These are removed from the Windows folder's host path when the setup ends from the Summary,
// Final or Exit paths.
const char* const SetupTemporaryFiles[3] = {"Thumpa.wav", "ORNIV16.EXE", "ORNIVEL.LST"};

std::string SourceFolder;
std::string InstallFolder;
// This is InstallFolder without its trailing backslash, for display and messages.
std::string InstallFolderPlain;
std::string WindowsFolder;
std::string SystemFolder;
std::string SoundFile;
std::string ZelvanProgram;
// PressOk and PressBack dispatch on this, so every Show* function sets it before anything else can
// run.
SetupPage PageCounter = SetupPage::Welcome;
// HeartbeatTick counts timer ticks here while the final page's timer is on.
int BeatCount = 0;
SetupWindowState SetupWindow;
// Non-empty once a step has failed; StartSetup and StartConfiguration clear it.
std::string SetupFailure;
// The command line of the started backup program, empty until InitializeBackup starts it.
std::string ProgramStarted;

namespace {

// When this is null, pages are not shown, messages are dropped and the copies question stops the
// Summary page as a No.
SetupView* view = nullptr;
bool windowsNt = true;
// This chooses the writer-lock name and where InitializeBackup finds the program to start.
bool configurationOnly = false;  // Morrack

void Show() {
    if (view) view->ShowPage();
}

// For example, "C:\\Kestrin" becomes "C:\\Kestrin\\", while "C:\\" stays as it is; an empty folder
// becomes "\\".
std::string WithBackslash(const std::string& folder) {
    return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

// A folder given as a drive-letter path reaches the host through its volume's mount; any
// other folder (the setup's own folder) is a host folder already.
std::string HostFolder(const std::string& folder) {
    std::string host;
    if (platform::HostPathOf(folder, host)) return host;
    // Trailing separators are stripped but one character is kept, so "/" stays "/".
    host = folder;
    while (host.size() > 1 && (host.back() == '\\' || host.back() == '/')) host.pop_back();
    return host;
}

// The installed file a name refers to. Names on the volume are case-insensitive ("Zelvan.EXE"
// is the installed "Zelvan.exe"); the host's are not, so the folder is searched.
std::string InstalledFile(const std::string& hostFolder, const std::string& name) {
    const std::string exact = hostFolder + "/" + name;
    if (access(exact.c_str(), F_OK) == 0) return exact;
    // The whole folder is scanned and the last case-insensitive match wins. When nothing matches,
    // the exact path is answered even though it does not exist.
    if (DIR* dir = opendir(hostFolder.c_str())) {
        std::string found;
        while (dirent* e = readdir(dir))
            if (strcasecmp(e->d_name, name.c_str()) == 0) found = hostFolder + "/" + e->d_name;
        closedir(dir);
        if (!found.empty()) return found;
    }
    return exact;
}

void ResetWindow(const std::string& caption) {
    // Every field returns to its default, so the page functions that follow set only what differs.
    SetupWindow = SetupWindowState{};
    SetupWindow.Caption = caption;
    SetupWindow.ExitButton = {"Exit Setup", true, true};
    SetupWindow.BackButton = {"Back", false, true};
    SetupWindow.OkButton = {"Ok", true, true};
}

void EndSetup() {
    PageCounter = SetupPage::Ended;
    // With the timer off, HeartbeatTick does nothing from here on.
    SetupWindow.TimerOn = false;
    if (view) view->EndSetup();
}

void DeleteTemporaryFiles() {
    std::string folder;
    // When the Windows folder has no host path, nothing is deleted; a failed unlink is ignored.
    if (!platform::HostPathOf(WindowsFolder, folder)) return;
    for (const char* name : SetupTemporaryFiles) unlink((folder + "/" + name).c_str());
}

void ShowWelcomePage() {
    PageCounter = SetupPage::Welcome;
    ResetWindow(SetupCaption);
    SetupWindow.Title = WelcomeTitle;
    if (windowsNt) {
        SetupWindow.Text = WelcomeText;
    } else {
        SetupWindow.Text = NotWindowsNtSetupText;
        SetupWindow.OkButton.Visible = false;
        SetupWindow.FocusOnOk = false;
    }
    Show();
}

// The title stays the one the welcome page set; only the text, the box and the buttons change.
void ShowFolderPage(const std::string& text) {
    PageCounter = SetupPage::Folder;
    SetupWindow.Text = FolderPageText;
    SetupWindow.TextBoxVisible = true;
    SetupWindow.TextBoxText = text;
    SetupWindow.FolderVisible = false;
    SetupWindow.BackButton.Visible = false;
    SetupWindow.OkButton = {"Next", true, true};
    Show();
}

void ShowConfirmPage(const std::string& typed) {
    PageCounter = SetupPage::Confirm;
    SetupWindow.Text = ConfirmText;
    SetupWindow.TextBoxVisible = false;
    SetupWindow.FolderVisible = true;
    SetupWindow.FolderText = typed;
    SetupWindow.BackButton = {"Back", true, true};
    SetupWindow.OkButton = {"Next", true, true};
    Show();
}

void ShowGroupPage() {
    PageCounter = SetupPage::Group;
    SetupWindow.Text = CongratulationsText;
    SetupWindow.TextBold = true;
    SetupWindow.OkButton = {" Wizard", true, true};
    SetupWindow.BackButton.Visible = false;
    Show();
}

// "Yes" or "No" on the Startup question: the shortcut on "Yes", the program group on both.
void MakeShortcutAndGroup(bool startup) {
    const std::string installHost = HostFolder(InstallFolder);
    std::string trouble;
    // A failed shortcut leaves trouble set, so the program group is not attempted.
    if (startup) trouble = CreateStartupShortcut("Zelvorin", InstalledFile(installHost, "Zelvan.exe"), "/S");
    if (trouble.empty()) {
        std::vector<GroupItem> items;
        for (const SetupGroupItem& item : SetupGroupItems)
            items.push_back({InstalledFile(installHost, item.Target), item.Title});
        trouble = CreateProgramGroup(ProgramGroupTitle, items);
    }
    if (!trouble.empty()) {
        // The files are installed; what the desktop lacks is said, and the wizard still runs.
        SetupFailure = "The program group could not be created: " + trouble;
        // A view that answers true ends the setup. Otherwise, and with no view, the group page
        // still shows with SetupFailure left set.
        if (view && view->ShowSetupMessage(SetupFailure, "Retry")) {
            EndSetup();
            return;
        }
    }
    ShowGroupPage();
}

void ShowStartupPage() {
    PageCounter = SetupPage::Startup;
    SetupWindow.Text = StartupQuestionText;
    SetupWindow.TextBold = false;
    SetupWindow.StepText.clear();
    SetupWindow.OkButton = {"Yes", true, true};
    SetupWindow.BackButton = {"No", true, true};
    SetupWindow.ExitButton.Enabled = true;
    Show();
}

void RunCopying() {
    PageCounter = SetupPage::Copying;
    SetupWindow.Title = CopyingTitle;
    SetupWindow.FolderVisible = false;
    SetupWindow.BackButton.Visible = false;
    // Both buttons are disabled while copying. When a file is in use, the page returns below with
    // those buttons still disabled and PageCounter left on Copying.
    SetupWindow.ExitButton.Enabled = false;
    SetupWindow.OkButton.Enabled = false;
    SetupWindow.Text = "Copying Zelvorin files to " + InstallFolderPlain;
    Show();
    const std::string installHost = HostFolder(InstallFolder);
    const std::string sourceHost = HostFolder(SourceFolder);
    const std::string windowsHost = HostFolder(WindowsFolder);
    for (int i = 0; i < 5; ++i) {
        const SetupFile& file = SetupFiles[i];
        SetupWindow.StepText = file.StepText;
        if (view) view->ShowStep();
        if (i < 4) {
            std::string current, dest;
            // The in-use test is a bit of the returned flags; other bits of the answer do not stop
            // the copy.
            if (platform::VerFindFileA(0, file.InstalledName, windowsHost, installHost, current, dest) &
                platform::VFF_FILEINUSE) {
                SetupWindow.Title = FileInUseTitle;
                SetupFailure = std::string(FileInUseTitle) + " " + file.InstalledName;
                Show();
                return;
            }
        }
        std::string temp;
        const std::uint32_t result =
            platform::VerInstallFileA(platform::VIFF_FORCEINSTALL, file.SourceName, file.InstalledName, sourceHost,
                                      installHost, installHost, temp);
        // Any non-zero result stops the copy at that file. Files already copied stay installed,
        // and "Exit Setup" is enabled again so the user can leave.
        if (result != 0) {
            SetupWindow.Text = InstallationErrorText;
            SetupWindow.ErrorText = InstallationErrorWord(result, SourceFolder, file.InstalledName);
            SetupWindow.OkButton.Visible = false;
            SetupWindow.OkButton.Enabled = false;
            SetupWindow.ExitButton.Enabled = true;
            SetupWindow.FocusOnOk = false;
            SetupFailure = std::string(InstallationErrorText) + ": " + SetupWindow.ErrorText;
            Show();
            return;
        }
    }
    // The buttons disabled for the copy are enabled again before the Startup question is shown.
    SetupWindow.OkButton.Enabled = true;
    SetupWindow.ExitButton.Enabled = true;
    ShowStartupPage();
}

void AcceptFolder() {
    const std::string typed = SetupWindow.TextBoxText;
    // For example, a typed "D:\\Apps" gives InstallFolder "D:\\Apps\\" and InstallFolderPlain
    // "D:\\Apps".
    FormInstallFolder(typed, InstallFolder, InstallFolderPlain);
    std::string host;
    bool usable = platform::HostPathOf(InstallFolder, host);
    if (usable) {
        struct stat st;
        if (stat(host.c_str(), &st) == 0)
            usable = S_ISDIR(st.st_mode);
        else
            usable = mkdir(host.c_str(), 0755) == 0;  // one level only
    }
    if (!usable) {
        // A view answering true ends the setup. Otherwise the folder page comes back with the
        // user's typed text rather than the formed folder.
        if (view && view->ShowSetupMessage(PathErrorText, "Back")) {
            EndSetup();
            return;
        }
        ShowFolderPage(typed);
        return;
    }
    ShowConfirmPage(typed);
}

void ShowDriveList() {
    const DriveListRows list = FillDriveList();
    SetupWindow.ListRows = list.Rows;
    SetupWindow.ListSelected = WizardRow;
    // "Next" is enabled only while some drive has the BACKUP status, as FillDriveList reports.
    SetupWindow.OkButton.Enabled = list.NextEnabled;
    SetupWindow.FocusOnOk = list.NextEnabled;
}

void ShowWizardPage() {
    PageCounter = SetupPage::Wizard;
    SetupWindow.Caption = WizardCaption;
    SetupWindow.Title = WizardTitle;
    // The drives are reread each time this page is shown. Returning from the summary therefore
    // discards earlier switches, and both statuses start again as found.
    BuildSetupDrives();
    const int count = static_cast<int>(SetupDrives.size());
    SetupWindow.ListVisible = true;
    SetupWindow.ListRowsShown = count < 5 ? count : 0;
    SetupWindow.ExitButton = {"Exit Setup", true, true};
    SetupWindow.BackButton.Visible = false;
    SetupWindow.TextBoxVisible = false;
    SetupWindow.FolderVisible = false;
    SetupWindow.StepText.clear();
    SetupWindow.Text = WizardText;
    SetupWindow.TextBold = true;
    SetupWindow.HeaderVisible = true;
    SetupWindow.OkButton = {"Next", true, true};
    // The selection goes back to the first row on every entry to the wizard.
    WizardRow = 0;
    ShowDriveList();
    Show();
}

void ShowSummaryPage() {
    PageCounter = SetupPage::Summary;
    SetupWindow.Text = SummaryText;
    SetupWindow.HeaderVisible = false;
    SetupWindow.OkButton = {"Accept", true, true};
    SetupWindow.BackButton = {"Back", true, true};
    // ShowSummaryRows does the pairing and sets AnyBackupAssigned, which PressOk on this page then
    // reads.
    SetupWindow.ListRows = ShowSummaryRows();
    // The list is sized to its rows: the pairs, and the notes on what will be erased.
    const int count = std::max(PairedDosDriveCount(), static_cast<int>(SetupWindow.ListRows.size()));
    SetupWindow.ListRowsShown = count < 5 ? count : 0;
    // With no rows, nothing is selected (-1).
    SetupWindow.ListSelected = SetupWindow.ListRows.empty() ? -1 : 0;
    SetupWindow.FocusOnOk = true;
    Show();
}

void ShowFinalPage() {
    PageCounter = SetupPage::Final;
    SetupWindow.CloseGreyed = true;
    SetupWindow.Caption = FinalCaption;
    SetupWindow.OkButton = {"Initialize Backup", true, true};
    SetupWindow.OkWide = true;
    SetupWindow.ExitButton = {"Exit Setup", true, true};
    SetupWindow.BackButton.Visible = false;
    SetupWindow.TextVisible = false;
    SetupWindow.ListVisible = false;
    SetupWindow.HeaderVisible = false;
    SetupWindow.Title = FinalTitle;
    SetupWindow.LargePictureVisible = true;
    SetupWindow.RightPictureVisible = true;
    // The heartbeat starts from zero each time this page is shown.
    BeatCount = 0;
    SetupWindow.TimerOn = true;
    Show();
}

// Writes the pairing; a drive that could not be written is said, and the setup then starts
// nothing, since a first backup needs the assignment in place.
bool WriteAssignment() {
    // One writer per set of disks: a running Zelvan or console run is never written under.
    if (std::string refusal;
        TryWriterLock(configurationOnly ? "Morrack" : "Ornivel", refusal) != WriterLockState::Taken) {
        SetupFailure = refusal;
        if (view) view->ShowSetupMessage(SetupFailure, "Retry");
        return false;
    }
    const std::vector<std::string> failures = WriteSetupAssignment();
    if (failures.empty()) return true;
    SetupFailure = "The BACKUP drive assignment could not be written:";
    for (const std::string& f : failures) SetupFailure += "\n" + f;
    if (view) view->ShowSetupMessage(SetupFailure, "Retry");
    return false;
}

// Temporary files are deleted and the timer stops whether or not the write succeeded; the program
// is started only after a successful write.
void InitializeBackup() {
    const bool written = WriteAssignment();
    DeleteTemporaryFiles();
    SetupWindow.TimerOn = false;
    if (written) {
        const std::string program =
            configurationOnly ? ZelvanProgram : InstalledFile(HostFolder(InstallFolder), "Zelvan.exe");
        // "/R" is passed when FillDriveList, on its last call, found a drive first seen as a DOS
        // drive now set to BACKUP; otherwise "/I" is passed.
        const std::vector<std::string> arguments = {RestartNeeded ? "/R" : "/I"};
        // The started Zelvan takes the writer lock for its first backup: this program writes
        // nothing more.
        ReleaseWriterLock();
        if (platform::StartProgram(program, arguments)) {
            ProgramStarted = platform::ProgramCommandLine(program, arguments);
        } else {
            SetupFailure = "The backup program could not be started: " + program;
            if (view) view->ShowSetupMessage(SetupFailure, "Retry");
        }
    }
    // The setup ends whether the write or the start failed or succeeded.
    EndSetup();
}

}  // namespace

void SetSetupView(SetupView* v) { view = v; }

std::string SourceFolderFromCommandLine(const std::string& commandLine, const std::string& programFolder) {
    // A command line shorter than three characters, such as an empty string or "\"\"", gives the
    // program's own folder with a trailing backslash.
    if (commandLine.size() < 3) return programFolder + "\\";
    const auto quote = commandLine.find('"', 1);
    // The first character is dropped as the opening quote, and the text runs to the next quote.
    // For example, "\"D:\\src\"" has size 8 and a quote at 7, which gives substr(1, 6) =
    // "D:\\src".
    return commandLine.substr(1, quote == std::string::npos ? std::string::npos : quote - 1);
}

void FormInstallFolder(const std::string& typed, std::string& folder, std::string& plain) {
    folder = WithBackslash(typed);
    // The plain form drops the last character, which is always the backslash WithBackslash made
    // sure of. For example, "C:\\" gives "C:".
    plain = folder.substr(0, folder.size() - 1);
}

std::string InstallationErrorWord(std::uint32_t result, const std::string& sourceFolder, const std::string& destName) {
    using namespace platform;
    // The bits are tested in this order and the first match wins, so a result with both the
    // write-protect and file-in-use bits answers "Write protect error".
    if (result & VIF_WRITEPROT) return "Write protect error";
    if (result & VIF_FILEINUSE) return "File is being used";
    if (result & VIF_OUTOFSPACE) return "Out of Disk space";
    if (result & VIF_ACCESSVIOLATION) return "Access violation";
    if (result & VIF_SHARINGVIOLATION) return "Sharing violation";
    if (result & VIF_OUTOFMEMORY) return "Out of Memory";
    if (result & VIF_CANNOTCREATE) return "Cannot create file";
    if (result & VIF_CANNOTDELETE) return "Cannot delete file";
    if (result & VIF_CANNOTRENAME) return "Cannot rename file";
    if (result & VIF_CANNOTREADSRC) {
        // The folder as given, and a separator only when it does not end with one.
        const bool separated = !sourceFolder.empty() && (sourceFolder.back() == '\\' || sourceFolder.back() == '/');
        // For example, "D:/src" with "Zelvan.exe" gives "-D:/src/Zelvan.exe", while "D:\\src\\"
        // gets no extra separator.
        return "Cannot read source file -" + sourceFolder + (separated || sourceFolder.empty() ? "" : "/") + destName;
    }
    if (result & VIF_CANNOTREADDST) return "Cannot read Destination file";
    if (result & VIF_BUFFTOOSMALL) return "Buffer too small";
    return "Unknown error";
}

void StartSetup(const std::string& commandLine, const std::string& programFolder) {
    // Everything a previous run left in the shared state is reset here, so the same process can
    // run the setup more than once.
    configurationOnly = false;
    NamedBackupDrivesOnly = false;
    SetupFailure.clear();
    ProgramStarted.clear();
    platform::OSVERSIONINFO version;
    windowsNt = platform::GetVersionExA(version) && version.PlatformId == platform::VER_PLATFORM_WIN32_NT;
    WindowsFolder = WithBackslash(platform::GetWindowsDirectoryA());
    const std::string system = platform::GetSystemDirectoryA();
    // When the system directory comes back empty, the Windows folder is used instead.
    SystemFolder = WithBackslash(system.empty() ? WindowsFolder : system);
    SourceFolder = SourceFolderFromCommandLine(commandLine, programFolder);
    SoundFile = programFolder + "/Thumpa.wav";
    // The default as the folder box first shows it, without a trailing "\".
    InstallFolder = InstallFolderPlain = "C:\\Kestrin";
    ShowWelcomePage();
}

void StartConfiguration(const std::string& programFolder) {
    configurationOnly = true;
    NamedBackupDrivesOnly = false;
    SetupFailure.clear();
    ProgramStarted.clear();
    SoundFile = programFolder + "/Thumpa.wav";
    ZelvanProgram = InstalledFile(programFolder, "Zelvan.exe");
    // When the case-insensitive match is not executable, the program is taken to be "Zelvan" in
    // the program folder.
    if (access(ZelvanProgram.c_str(), X_OK) != 0) ZelvanProgram = programFolder + "/Zelvan";
    // The window is reset first because configuration never passes the welcome page, which
    // otherwise does this.
    ResetWindow(WizardCaption);
    ShowWizardPage();
}

void PressOk() {
    // A hidden or disabled Ok is a no-op. This is how the non-NT welcome page and the in-use or
    // failed copy pages refuse to go on.
    if (!SetupWindow.OkButton.Visible || !SetupWindow.OkButton.Enabled) return;
    switch (PageCounter) {
        case SetupPage::Welcome:
            ShowFolderPage(InstallFolder);
            break;
        case SetupPage::Folder:
            AcceptFolder();
            break;
        case SetupPage::Confirm:
            RunCopying();
            break;
        case SetupPage::Startup:
            MakeShortcutAndGroup(true);
            break;
        case SetupPage::Group:
            ShowWizardPage();
            break;
        case SetupPage::Wizard:
            ShowSummaryPage();
            break;
        case SetupPage::Summary:
            // This flag comes from the pairing done when the summary page was shown.
            if (AnyBackupAssigned) {
                // A BACKUP drive with copies of another DOS drive is re-paired only on "Yes".
                for (const std::string& question : CopiesLostBySummary())
                    if (!view || !view->AskSetupQuestion(question + " Assign it all the same?")) return;
                ShowFinalPage();
            } else {
                // Nothing assigned: the setup ends as from the final page, and nothing is written.
                DeleteTemporaryFiles();
                EndSetup();
            }
            break;
        case SetupPage::Final:
            InitializeBackup();
            break;
        default:
            break;
    }
}

void PressBack() {
    if (!SetupWindow.BackButton.Visible || !SetupWindow.BackButton.Enabled) return;
    switch (PageCounter) {
        case SetupPage::Confirm:
            // After AcceptFolder, InstallFolder carries its trailing backslash, so the box shows
            // it that way.
            ShowFolderPage(InstallFolder);
            break;
        case SetupPage::Startup:
            // "No" installs the program group without the Startup shortcut.
            MakeShortcutAndGroup(false);
            break;
        case SetupPage::Summary:
            ShowWizardPage();
            break;
        default:
            break;
    }
}

void PressExitSetup() {
    if (!SetupWindow.ExitButton.Visible || !SetupWindow.ExitButton.Enabled) return;
    // Leaving from the final page still writes the pairing, but no backup program is started.
    if (PageCounter == SetupPage::Final) WriteAssignment();
    DeleteTemporaryFiles();
    EndSetup();
}

void ClickDriveRow(int row) {
    // A single click only selects the row; it never changes a status.
    if (PageCounter != SetupPage::Wizard || row < 0 || row >= static_cast<int>(SetupWindow.ListRows.size())) return;
    WizardRow = row;
    SetupWindow.ListSelected = row;
}

void DoubleClickDriveRow(int row) {
    if (PageCounter != SetupPage::Wizard) return;
    if (row >= 0 && row < static_cast<int>(SetupDrives.size()) &&
        SetupDrives[row].MediaType == platform::MediaRemovable) {
        // Said, so that the user knows why the row does not switch.
        if (view && view->ShowSetupMessage(RemovableRefusalText(SetupDrives[row].DriveNumber), "Back")) EndSetup();
        return;
    }
    // SwitchDriveStatus refuses the first row and any row out of range without a message.
    if (!SwitchDriveStatus(row)) return;
    // The list is refilled so that "Next" and RestartNeeded follow the new status.
    ShowDriveList();
    Show();
}

void SetFolderText(const std::string& text) {
    // The text is ignored on any other page.
    if (PageCounter == SetupPage::Folder) SetupWindow.TextBoxText = text;
}

void HeartbeatTick() {
    if (!SetupWindow.TimerOn) return;
    ++BeatCount;
    // The heartbeat repeats every ten ticks: at tick 7 the hearts are painted with false and the
    // sound plays, and at tick 10 they are painted with true and the count restarts.
    if (BeatCount == 7) {
        if (view) {
            view->PaintHearts(false);
            view->PlaySound(SoundFile);
        }
    } else if (BeatCount == 10) {
        if (view) view->PaintHearts(true);
        BeatCount = 0;
    }
}

}  // namespace zelvorin
