// The "Backup Integrity Check" window. Opened from the Integrity menu it shows the setup layout:
// the day of the next check, the four schedule options, Apply and Check Now. While a check runs
// it shows the run layout: the drive being checked, the result so far, the estimated and the
// elapsed time.
#pragma once
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cstdint>

namespace zelvorin {

class frmInt : public QDialog {
    Q_OBJECT
public:
    explicit frmInt(QWidget* parent = nullptr);
    // The Integrity menu: the window in its setup layout, not modal.
    static frmInt* Open();
    static frmInt* Current();
    // How many checks have shown the window in their run layout since the program started: a
    // scheduled run tells by it whether the integrity check ran with it.
    static int ChecksShown();

    QLabel* Label1;                       // "Backup Integrity check scheduled for :"
    QLineEdit* Text1;                     // the day of the next check; the drive being checked
    QFrame* Frame1;                       // the options, or the result label
    std::array<QRadioButton*, 4> Option;  // Option1 ... Option4: Monthly, Weekly, Daily, Always
    QLabel* Label2;                       // the result label
    QLabel* Label3;                       // "Estimated time equals"
    QLabel* Label4;                       // the estimate
    QLabel* Label5;                       // "Elasped time equals"
    QLabel* Label6;                       // the elapsed time
    QPushButton* Command1;                // "Apply"
    QPushButton* Command2;                // "Check Now"

    void ShowSetupLayout();
    void ShowRunLayout(const QString& result, const QString& estimate);
    // The Close item of the system menu; while greyed only the program closes the window.
    void SetCloseAllowed(bool allowed) { closeAllowed_ = allowed; }

    std::int16_t PendingOption() const { return pendingOption_; }
    double PendingDay() const { return pendingDay_; }

    void Apply();
    void CheckNowClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OptionClick(int index);
    void ShowPendingDay();

    std::int16_t pendingOption_ = 0;
    double pendingDay_ = 0;
    bool filling_ = false;
    bool closeAllowed_ = true;
};

// The Integrity menu, the Date box's comparison and the integrity window the check drives.
void InstallCheckWindowActions();

}  // namespace zelvorin
