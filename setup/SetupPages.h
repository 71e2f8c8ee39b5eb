// The setup program's pages: the program-wide setup state, what the setup window shows on each
// page, and the procedures that its three buttons and the drive list run. The windows of
// Ornivel and Morrack show SetupWindow and call these procedures; the unattended mode calls
// the same procedures with its answers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin {

// The steps of the setup, in order (PageCounter).
enum class SetupPage {
    Welcome = 1,
    Folder,
    Confirm,
    Copying,
    Startup,
    Group,
    Wizard,
    Summary,
    Final,
    Ended,
};

struct SetupButton {
    std::string Caption;
    bool Visible = true;
    bool Enabled = true;
};

// What the setup window shows. Each page is the same window with other texts and buttons.
struct SetupWindowState {
    std::string Caption;
    std::string Title;
    std::string Text;
    bool TextVisible = true;
    bool TextBold = true;
    bool TextBoxVisible = false;  // the installation folder
    std::string TextBoxText;
    bool FolderVisible = false;  // "Folder:" and the folder as typed
    std::string FolderText;
    std::string StepText;        // the file being installed
    std::string ErrorText;       // an installation error, below "INSTALLATION ERROR - Fix and reinstall"
    bool HeaderVisible = false;  // the drive list's column header
    bool ListVisible = false;
    std::vector<std::string> ListRows;
    int ListSelected = -1;
    int ListRowsShown = 0;  // rows the list is sized to; 0 = its full height
    bool LargePictureVisible = false;
    bool RightPictureVisible = false;
    bool CloseGreyed = false;
    bool TimerOn = false;
    bool OkWide = false;
    bool FocusOnOk = true;   // else "Exit Setup" has the focus
    SetupButton ExitButton;  // left: "Exit Setup"
    SetupButton BackButton;  // middle: "Back" / "No"
    SetupButton OkButton;    // right: "Ok" / "Next" / "Yes" / " Wizard" / "Accept" / "Initialize Backup"
};

// Texts the setup shows.
extern const char* const SetupCaption;
extern const char* const BackgroundCaption;
extern const char* const WelcomeTitle;
extern const char* const WelcomeText;
extern const char* const NotWindowsNtSetupText;
extern const char* const FolderPageText;
extern const char* const PathErrorText;
extern const char* const ConfirmText;
extern const char* const CopyingTitle;
extern const char* const FileInUseTitle;
extern const char* const InstallationErrorText;
extern const char* const StartupQuestionText;
extern const char* const CongratulationsText;
extern const char* const WizardCaption;
extern const char* const WizardTitle;
extern const char* const WizardText;
extern const char* const WizardHeader;
extern const char* const SummaryText;
extern const char* const FinalCaption;
extern const char* const FinalTitle;
extern const char* const ProgramGroupTitle;

// One file of the installation.
struct SetupFile {
    const char* StepText;
    const char* SourceName;
    const char* InstalledName;
};
extern const SetupFile SetupFiles[5];
// The program group's items: title and the name after InstallFolder.
struct SetupGroupItem {
    const char* Title;
    const char* Target;
};
extern const SetupGroupItem SetupGroupItems[5];
// Temporary files of the setup in the Windows folder, deleted at its end.
extern const char* const SetupTemporaryFiles[3];

// Program-wide state of the setup program.
extern std::string SourceFolder;        // with a trailing "\" (or "/")
extern std::string InstallFolder;       // with a trailing "\"
extern std::string InstallFolderPlain;  // the same without it
extern std::string WindowsFolder;       // with a trailing "\"
extern std::string SystemFolder;        // with a trailing "\"
extern std::string SoundFile;           // host path of the heartbeat sound
extern std::string ZelvanProgram;       // Morrack: host path of the backup program beside it
extern SetupPage PageCounter;
extern int BeatCount;
extern SetupWindowState SetupWindow;
// What ended the setup badly (an installation error, a failed write), empty otherwise.
extern std::string SetupFailure;
// The command line the setup started at its end, empty when none.
extern std::string ProgramStarted;

// The windows and other outputs the page procedures reach.
class SetupView {
public:
    virtual ~SetupView() = default;
    // SetupWindow changed: show it.
    virtual void ShowPage() = 0;
    // A step of the copying is shown: repaint at once.
    virtual void ShowStep() = 0;
    // The message window with its text; rightCaption is "Retry" or "Back". Answers true when
    // the user chose "Exit Setup" (the program then ends).
    virtual bool ShowSetupMessage(const std::string& text, const std::string& rightCaption) = 0;
    // A question with "Yes" and "No"; answers true for "Yes". Without a window to ask in, the
    // answer is "No", which leaves the disks as they are.
    virtual bool AskSetupQuestion(const std::string& text) {
        (void)text;
        return false;
    }
    // Heartbeat: paint the two hearts (swapped or not) and play the sound file.
    virtual void PaintHearts(bool swapped) = 0;
    virtual void PlaySound(const std::string& file) = 0;
    // The setup has ended: close its windows.
    virtual void EndSetup() = 0;
};
void SetSetupView(SetupView* view);

// The source folder from the command line: the folder of the program followed by "\" when the
// command line is shorter than 3 characters, else the text from its second character up to the
// next double quote.
std::string SourceFolderFromCommandLine(const std::string& commandLine, const std::string& programFolder);
// The installation folder from the text typed: with and without a trailing "\".
void FormInstallFolder(const std::string& typed, std::string& folder, std::string& plain);
// The text of a failed installation's answer bits.
std::string InstallationErrorWord(std::uint32_t result, const std::string& sourceFolder, const std::string& destName);

// Ornivel: reads the folders (steps 1 to 3 of its start) and shows the welcome page.
void StartSetup(const std::string& commandLine, const std::string& programFolder);
// Morrack: the wizard on its own; the backup program is the one beside it.
void StartConfiguration(const std::string& programFolder);

// The buttons and the list.
void PressOk();
void PressBack();
void PressExitSetup();
void ClickDriveRow(int row);
void DoubleClickDriveRow(int row);
// Page 2: the text typed into the folder box.
void SetFolderText(const std::string& text);
// The heartbeat timer, every 100 ms.
void HeartbeatTick();

}  // namespace zelvorin
