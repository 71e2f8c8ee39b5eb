// The message window "Important message": one word-wrapping label in a frame and up to three
// buttons chosen by MessageMode; its height follows the length of the text. Every message and
// question of the program comes through here.
#pragma once
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "state/WindowLayouts.h"

namespace zelvorin {

class frmMessage : public QDialog {
    Q_OBJECT
public:
    // Loads the window for `text` in button set `mode` (MessageMode): MessageAnswer = 0, guard
    // set, centred horizontally; mode 4 gets its fixed small size here.
    frmMessage(const QString& text, int mode, QWidget* parent = nullptr);
    ~frmMessage() override;

    // Shows the text in the given mode, modally (waits, answers MessageAnswer) or not.
    static int ShowText(const QString& text, int mode, bool modal);
    // The message window that is loaded, if any.
    static frmMessage* Current();
    // Unloads a loaded message window (mode 4 notices are closed this way by the program).
    static void Unload();

    QFrame* Frame1;
    QLabel* Label1;
    QPushButton* Command1;  // middle: "Abort" as designed, "Restart" in mode 5
    QPushButton* Command2;  // left: "Yes", "Proceed" in mode 1
    QPushButton* Command3;  // right: "No", "Abort" in mode 1

    int Mode() const { return mode_; }
    bool GuardSet() const { return guard_; }
    bool CloseItemGreyed() const { return mode_ == 1 || mode_ == 2 || mode_ == 5; }
    const MessageWindowSize& Size() const { return size_; }
    // Activation: sets the buttons for the mode, sizes the window to the text, clears the guard.
    void Activate();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // The button Escape presses (the safe answer of a question) and the one Enter presses when
    // no button has the focus; nullptr where the mode has none.
    QPushButton* SafeButton() const;
    QPushButton* DefaultButton() const;

private:
    void ButtonPressed(QPushButton* button);
    int mode_;
    bool guard_ = true;
    bool activated_ = false;
    MessageWindowSize size_;
};

}  // namespace zelvorin
