/*
 * Builds the pending-backup dialog: a product picture, the fixed text and two centred buttons in a
 * window of fixed twip size. Open shows it without blocking, and ShowModal blocks in exec until
 * the window goes. Backup unloads the window and starts the scheduled run with the ScheduleWindows
 * it was given. Reschedule moves the schedule on, saves the settings, and clears Busy and
 * PendingState before unloading. Only the program can close the window, and answered_ lets
 * closeEvent tell an unload without an answer from one that follows a button.
 */
#include "shell/frmPending.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

#include "schedule/Schedule.h"
#include "operations/ScheduledRun.h"
#include "state/ProgramState.h"
#include "shell/QtPictures.h"
#include "shell/QtWindows.h"
#include "state/Settings.h"
#include "state/WindowLayouts.h"
#include "shell/frmToolTip.h"

namespace zelvorin {

const char* const PendingText =
    "A Scheduled Backup is pending. If you wish to do it now depress the Backup button otherwise depress the "
    "Reschedule button and the backup will be rescheduled.";

namespace {

constexpr int WindowWidthTwips = 5400;
constexpr int WindowHeightTwips = 2400;
constexpr int ButtonWidth = 81;   // 1215 twips
constexpr int ButtonHeight = 23;  // 345 twips

QPointer<frmPending> current;

}  // namespace

frmPending::frmPending(ScheduleWindows& windows, QWidget* parent) : QDialog(parent), windows_(windows) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Automatic Backup Pending");
    // No Close button: the user answers with one of the two buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(WindowFont());
    // All geometry below is in pixels within this client area. The label fills the space right of
    // the 48-pixel picture and above the buttons, with 12-pixel margins.
    const QSize client = ClientSizeForWindowTwips(WindowWidthTwips, WindowHeightTwips);
    Picture1 = new QLabel(this);
    Picture1->setPixmap(ProductPicture(48));
    Picture1->setGeometry(12, 12, 48, 48);
    Label1 = new QLabel(PendingText, this);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(72, 12, client.width() - 84, client.height() - ButtonHeight - 36);
    Command1 = new QPushButton("Backup", this);
    Command2 = new QPushButton("Reschedule", this);
    const int top = client.height() - ButtonHeight - 12;
    const int gap = 24;
    // Centres both buttons with a 24-pixel gap. For a 360-pixel client, (360 - 162 - 24) / 2 = 87,
    // so Reschedule starts at 87 + 81 + 24 = 192.
    const int left = (client.width() - 2 * ButtonWidth - gap) / 2;
    Command1->setGeometry(left, top, ButtonWidth, ButtonHeight);
    Command2->setGeometry(left + ButtonWidth + gap, top, ButtonWidth, ButtonHeight);
    for (QPushButton* b : {Command1, Command2}) b->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &frmPending::BackupClick);
    connect(Command2, &QPushButton::clicked, this, &frmPending::RescheduleClick);
    setFixedSize(client);
    CentreHorizontally(this);
    current = this;
    RegisterSecondaryWindow(this);
}

frmPending* frmPending::Open(ScheduleWindows& windows) {
    auto* window = new frmPending(windows);
    window->show();
    return window;
}

void frmPending::ShowModal(ScheduleWindows& windows) {
    // The window deletes itself on close (WA_DeleteOnClose), so nothing is freed after exec
    // returns.
    QPointer<frmPending> window = new frmPending(windows);
    window->exec();
}

frmPending* frmPending::Current() { return current.data(); }

void frmPending::BackupClick() {
    answered_ = true;
    // The reference is copied before the unload, so the run that follows reads no member of the
    // unloaded window.
    ScheduleWindows& windows = windows_;
    UnloadWindow(this);
    BackupNowRun = false;
    RunScheduledBackup(windows);
}

void frmPending::RescheduleClick() {
    answered_ = true;
    RemoveTooltip();
    Reschedule();
    SaveSettings();
    // Busy, set by the timer when it opened the window, is cleared with PendingState once the user
    // has chosen to reschedule.
    Busy = 0;
    PendingState = 0;
    UnloadWindow(this);
}

void frmPending::closeEvent(QCloseEvent* event) {
    // The Close item is greyed: only the program closes the window.
    if (!UnloadedByProgram(this)) {
        event->ignore();
        return;
    }
    // Unloaded with the other windows before the user answered: the backup stays pending, and the
    // schedule is not held back for good.
    if (!answered_ && Busy == 1) Busy = 0;
    QDialog::closeEvent(event);
}

void frmPending::keyPressEvent(QKeyEvent* event) {
    // Escape would reject the dialog, which stands for the greyed Close item.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

}  // namespace zelvorin
