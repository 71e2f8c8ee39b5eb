// The schedule window "Automatic backup": enabled or disabled, "Files" or "Full", the frequency
// with its day, hour and minute fields, and the drives marked for automatic backup. "Apply"
// stores the choice; "Backup Now" stores it and runs the scheduled backup at once; closing the
// window any other way stores only the list's scroll position.
#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <array>
#include <vector>

#include "schedule/AutoFields.h"
#include "shell/QtPictureBox.h"

namespace zelvorin {

class ScheduleWindows;

class frmAuto : public QDialog {
    Q_OBJECT
public:
    explicit frmAuto(ScheduleWindows& windows, QWidget* parent = nullptr);
    // Opens the window from Automatic > Select.
    static frmAuto* Open(ScheduleWindows& windows);
    static frmAuto* Current();

    QLabel* Label1;     // "Automatic backup scheduled for :"
    QLineEdit* Text1;   // the pending time
    QCheckBox* Check1;  // "Enabled" / "Disabled"
    QCheckBox* Check2;  // "Files" / "Full"
    QGroupBox* Frame1;
    std::array<QRadioButton*, 4> Option{};  // Monthly, Weekly, Daily, Hourly
    QLabel* DayLabel;
    QLineEdit* DayText;
    QScrollBar* DayScroll;  // 0 to 32
    QLabel* HourLabel;
    QLineEdit* HourText;
    QScrollBar* HourScroll;  // -1 to 24
    QLabel* MinuteLabel;
    QLineEdit* MinuteText;
    QScrollBar* MinuteScroll;  // -1 to 60
    QtPictureBox* Picture1;    // the drive list
    QtPictureBox* Indexbox;    // its highlight bar
    QScrollBar* Scroll;
    QPushButton* Command1;  // "Apply"
    QPushButton* Command2;  // "Backup Now"

    double PendingTime() const { return pending_; }
    int Frequency() const;
    int VisibleRows() const { return rows_; }
    bool Marked(int drive) const;
    void DrawDriveList();

    void ApplyClick();
    void BackupNowClick();
    // The drive list, with pointer heights in pixels inside the list.
    void ListClick(int y);
    void ListDoubleClick(int y);
    void ListKey(int key);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void OptionClick(int frequency);
    void FillValueFields();
    void FieldChanged(AutoField field);
    void CheckClicked();
    void StoreChoice();
    int ScrollValue() const { return scrollable_ ? Scroll->value() : 0; }
    void SetScroll(int value);

    ScheduleWindows& windows_;
    bool loading_ = true;
    double pending_ = 0;
    int rows_ = 0;
    bool scrollable_ = false;
    std::vector<bool> marks_;
};

}  // namespace zelvorin
