#include "setup/QuietSetup.h"

#include "platform/MachineFile.h"
#include "setup/SetupDrives.h"
#include "setup/SetupPages.h"
#include "state/DisksInUse.h"

namespace zelvorin {
namespace {

// Prints what the pages show instead of showing it; a message ends the setup as its
// "Exit Setup" button would.
class QuietView : public SetupView {
public:
    QuietView(std::ostream& out, bool answerYes) : out_(out), answerYes_(answerYes) {}
    void ShowPage() override {}
    void ShowStep() override { out_ << SetupWindow.StepText << "\n"; }
    bool ShowSetupMessage(const std::string& text, const std::string&) override {
        message_ = text;
        return true;
    }
    bool AskSetupQuestion(const std::string& text) override {
        out_ << text
             << (answerYes_ ? " [answered Yes by --replace-copies]\n"
                            : " [answered No; give --replace-copies to answer Yes]\n");
        return answerYes_;
    }
    void PaintHearts(bool) override {}
    void PlaySound(const std::string&) override {}
    void EndSetup() override {}
    const std::string& Message() const { return message_; }

private:
    std::ostream& out_;
    bool answerYes_;
    std::string message_;
};

int Fail(std::ostream& out, const std::string& text) {
    out << text << "\n";
    return 1;
}

// The failure the page shows: a message, an installation error or a stop.
std::string PageFailure(const QuietView& view) {
    if (!view.Message().empty()) return view.Message();
    if (!SetupFailure.empty()) return SetupFailure;
    return SetupWindow.Title + (SetupWindow.Text.empty() ? "" : "\n" + SetupWindow.Text);
}

// Every --backup N must name a drive that can be made a BACKUP drive (it exists, it is not the
// first drive, it is not removable); one that does not stops the whole run before anything is
// written. Answers the reason, empty when all can.
std::string CheckNamedDrives(const QuietAnswers& answers) {
    for (const int number : answers.Backup) {
        const int row = number - 1;
        if (row < 0 || row >= static_cast<int>(SetupDrives.size()))
            return "There is no drive number " + std::to_string(number);
        if (SetupDrives[row].MediaType == platform::MediaRemovable)
            return RemovableRefusalText(SetupDrives[row].DriveNumber);
        if (row == 0) return "Drive number 1 cannot be made a BACKUP drive";
    }
    return {};
}

// The wizard and summary pages with the answers; the page is the wizard page on entry.
int RunWizardPages(const QuietAnswers& answers, QuietView& view, std::ostream& out) {
    // A disk something else holds never becomes a BACKUP drive: its sectors would be written.
    if (const std::string refusal = InUseRefusal(answers.Backup); !refusal.empty()) {
        out << refusal << "\n";
        return 3;
    }
    const std::string refused = CheckNamedDrives(answers);
    if (!refused.empty()) {
        PressExitSetup();
        return Fail(out, refused + ": nothing was written");
    }
    NamedBackupDrivesOnly = !answers.Backup.empty();
    for (const int number : answers.Backup) {
        if (SetupDrives[number - 1].Status != SetupBackup) DoubleClickDriveRow(number - 1);
        const std::string why = NameBackupDrive(number - 1);
        if (!why.empty()) {
            PressExitSetup();
            return Fail(out, why + ": nothing was written");
        }
    }
    for (const std::string& row : SetupWindow.ListRows) out << row << "\n";
    if (!SetupWindow.OkButton.Enabled) {
        PressExitSetup();
        return Fail(out, "No drive is a BACKUP drive: nothing was assigned or written");
    }
    PressOk();
    for (const std::string& row : SetupWindow.ListRows) out << row << "\n";
    if (answers.Backup.empty()) {
        // Told nothing: the summary above is what the wizard would pair; no disk is written.
        PressExitSetup();
        return Fail(out,
                    "No --backup N was given: nothing was written. Name each drive to make a BACKUP drive "
                    "with --backup N.");
    }
    PressOk();
    if (PageCounter == SetupPage::Summary) {
        PressExitSetup();
        return Fail(out, "A BACKUP drive with copies was not re-paired: nothing was written");
    }
    if (PageCounter == SetupPage::Ended)
        return Fail(out, "No DOS drive was assigned a BACKUP drive: nothing was written");
    if (answers.NoStart)
        PressExitSetup();
    else
        PressOk();
    if (!SetupFailure.empty()) return Fail(out, PageFailure(view));
    out << "The BACKUP drive assignment is written\n";
    if (!ProgramStarted.empty()) out << "Started " << ProgramStarted << "\n";
    return 0;
}

bool ReadNumber(const std::string& text, int& number) {
    if (text.empty() || text.size() > 2) return false;
    number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    return number >= 1;
}

}  // namespace

bool WantsQuietMode(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--quiet") return true;
    return false;
}

bool ParseQuietArguments(const std::vector<std::string>& args, bool setup, QuietAnswers& answers, std::string& error) {
    answers = QuietAnswers{};
    bool quiet = false;
    bool folder = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--quiet") {
            quiet = true;
        } else if (setup && a == "--folder" && i + 1 < args.size()) {
            answers.Folder = args[++i];
            folder = true;
        } else if (setup && a == "--startup") {
            answers.Startup = true;
        } else if (a == "--backup" && i + 1 < args.size()) {
            int n = 0;
            if (!ReadNumber(args[++i], n)) {
                error = "--backup needs a drive number from 1 to 48, not '" + args[i] + "'";
                return false;
            }
            answers.Backup.push_back(n);
        } else if (a == "--no-start") {
            answers.NoStart = true;
        } else if (a == "--replace-copies") {
            answers.ReplaceCopies = true;
        } else if (setup && i == 0 && a.rfind("--", 0) != 0) {
            answers.SourceFolder = a;
        } else {
            error = "unknown argument '" + a + "'";
            return false;
        }
    }
    if (!quiet) {
        error = "the unattended mode needs --quiet";
        return false;
    }
    if (setup && !folder) {
        error = "--quiet needs --folder DIR";
        return false;
    }
    return true;
}

int RunQuietSetup(const QuietAnswers& answers, const std::string& programFolder, std::ostream& out) {
    // The drives named are checked before anything is installed or written.
    BuildSetupDrives();
    const std::string refused = CheckNamedDrives(answers);
    if (!refused.empty()) return Fail(out, refused + ": nothing was installed or written");
    QuietView view(out, answers.ReplaceCopies);
    SetSetupView(&view);
    // The command line as the starter passes it: the source folder in double quotes.
    StartSetup(answers.SourceFolder.empty() ? "" : "\"" + answers.SourceFolder + "\"", programFolder);
    int status = 0;
    if (!SetupWindow.OkButton.Visible) {
        status = Fail(out, SetupWindow.Text);
    } else {
        PressOk();
        SetFolderText(answers.Folder);
        PressOk();
        if (PageCounter == SetupPage::Confirm) PressOk();
        if (PageCounter != SetupPage::Startup) {
            status = Fail(out, PageFailure(view));
        } else {
            out << "Installed into " << InstallFolderPlain << "\n";
            if (answers.Startup)
                PressOk();
            else
                PressBack();
            if (PageCounter != SetupPage::Group) {
                status = Fail(out, PageFailure(view));
            } else {
                PressOk();
                status = RunWizardPages(answers, view, out);
            }
        }
    }
    SetSetupView(nullptr);
    return status;
}

int RunQuietConfiguration(const QuietAnswers& answers, const std::string& programFolder, std::ostream& out) {
    QuietView view(out, answers.ReplaceCopies);
    SetSetupView(&view);
    StartConfiguration(programFolder);
    const int status = RunWizardPages(answers, view, out);
    SetSetupView(nullptr);
    return status;
}

}  // namespace zelvorin
