// The setup program's windows: the full-screen background with its blue gradient and shadowed
// caption, the setup window whose pages are drawn from SetupWindow, and the message window
// "Important Message". QtSetupView connects them to the page procedures.
#pragma once
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "setup/SetupPages.h"

namespace zelvorin {

class frmBackground : public QWidget {
    Q_OBJECT
public:
    explicit frmBackground(QWidget* parent = nullptr);
    // The band colour's blue value at band y of a window `height` pixels high.
    static int BandBlue(int y, int height);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class frmSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmSetup(QWidget* parent = nullptr);
    // Shows SetupWindow's state in the controls.
    void Render();
    void PaintHearts(bool swapped);
    // Closing the window in any way ends the program; the greyed Close item refuses.
    void AllowClose() { closing_ = true; }

    QFrame* Frame1;
    QLabel* Picture1;  // top left
    QLabel* Picture2;  // top right
    QLabel* LargePicture;
    QLabel* TitleLabel;
    QLabel* TextLabel;
    QLineEdit* Text1;
    QLabel* FolderCaption;
    QLabel* FolderValue;
    QLabel* StepLabel;
    QLabel* ErrorLabel;
    QLabel* HeaderLabel;
    QListWidget* List1;
    QPushButton* ExitButton;
    QPushButton* BackButton;
    QPushButton* OkButton;
    QTimer* Timer1;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool closing_ = false;
};

class frmSetupMessage : public QDialog {
    Q_OBJECT
public:
    frmSetupMessage(const QString& text, const QString& rightCaption, QWidget* setupWindow);
    QFrame* Frame1;
    QLabel* Label1;
    QPushButton* ExitButton;   // left: "Exit Setup"
    QPushButton* RightButton;  // "Retry", or "Back" on the folder page
    bool ExitChosen() const { return exitChosen_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool exitChosen_ = false;
    bool closing_ = false;
};

// The windows as the page procedures see them.
class QtSetupView : public QObject, public SetupView {
    Q_OBJECT
public:
    QtSetupView();
    ~QtSetupView() override;
    // Shows the background and the setup window (modeless here; the program's event loop runs).
    void ShowWindows(bool withBackground);
    frmSetup* Setup() const { return setup_; }
    frmBackground* Background() const { return background_; }

    void ShowPage() override;
    void ShowStep() override;
    bool ShowSetupMessage(const std::string& text, const std::string& rightCaption) override;
    // The message window with "Yes" (left) and "No" (right, the default button).
    bool AskSetupQuestion(const std::string& text) override;
    void PaintHearts(bool swapped) override;
    void PlaySound(const std::string& file) override;
    void EndSetup() override;

    // Replaces the message window by an answer (window tests): true answers "Exit Setup".
    void AnswerMessagesWith(bool exitSetup) {
        answerMessages_ = true;
        answerExit_ = exitSetup;
    }
    // Replaces the questions by an answer (window tests).
    void AnswerQuestionsWith(bool yes) {
        answerQuestions_ = true;
        answerYes_ = yes;
    }
    std::vector<std::string> MessagesShown;

signals:
    void Ended();

private:
    frmBackground* background_ = nullptr;
    frmSetup* setup_ = nullptr;
    bool answerMessages_ = false;
    bool answerExit_ = false;
    bool answerQuestions_ = false;
    bool answerYes_ = false;
};

// The two heart pictures of the final page and the product picture.
QPixmap HeartPicture(bool large);

}  // namespace zelvorin
