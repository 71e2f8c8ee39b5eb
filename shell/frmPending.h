// The pending window "Automatic Backup Pending": a scheduled backup that fell due while the user
// worked elsewhere (or while the program was not running) is offered here. "Backup" runs it now;
// "Reschedule" moves it on to its next time. The window cannot be closed otherwise.
#pragma once
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace zelvorin {

class ScheduleWindows;

extern const char* const PendingText;

class frmPending : public QDialog {
    Q_OBJECT
public:
    explicit frmPending(ScheduleWindows& windows, QWidget* parent = nullptr);
    // Shown by the timer, not modal (the timer has set Busy).
    static frmPending* Open(ScheduleWindows& windows);
    // Shown at start-up, modal: returns when the user chose.
    static void ShowModal(ScheduleWindows& windows);
    static frmPending* Current();

    QLabel* Picture1;
    QLabel* Label1;
    QPushButton* Command1;  // "Backup"
    QPushButton* Command2;  // "Reschedule"

    void BackupClick();
    void RescheduleClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ScheduleWindows& windows_;
    bool answered_ = false;
};

}  // namespace zelvorin
