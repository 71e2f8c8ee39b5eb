/*
 * Builds the Automatic backup dialog at fixed pixel positions, loads it from Options, and hands
 * the user's choice to ApplyScheduleChoice. pending_ is the scheduled time being edited:
 * FillValueFields spreads it over the day, hour and minute bars, and FieldChanged rebuilds it from
 * them. The loading_ flag holds off those handlers while the code itself sets controls. The drive
 * list is painted into Picture1, with the highlighted row printed into the Indexbox overlay.
 * Options.AutoIndex is the on-screen row, the scroll value is added to it to give the drive index,
 * and marks_ holds the toggled drive selection until it is stored.
 */
#include "shell/frmAuto.h"

#include <algorithm>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

#include "disk/LogicalDrives.h"
#include "operations/ChangeSchedule.h"
#include "platform/Clock.h"
#include "schedule/Schedule.h"
#include "schedule/ScheduleChoice.h"
#include "operations/ScheduledRun.h"
#include "state/DriveRows.h"
#include "state/MainWindow.h"
#include "state/ProgramState.h"
#include "shell/QtPictures.h"
#include "shell/QtWindows.h"
#include "state/Settings.h"
#include "shell/frmToolTip.h"

namespace zelvorin {

namespace {

// Set by the constructor and cleared by QPointer when the window is deleted on close.
QPointer<frmAuto> current;

// Rows shown at once. With more drives the scroll bar appears, and its value is the first drive
// shown.
constexpr int MaxRows = 5;
constexpr int Margin = 8;
constexpr int WindowWidth = 440;
constexpr int ListTop = 150;
// 440 − 2×8 − 17 = 407 pixels. This leaves 17 pixels for the scroll bar, which is placed at x = 8
// + 407 = 415.
constexpr int ListWidth = WindowWidth - 2 * Margin - 17;
constexpr int ButtonWidth = 81;
constexpr int ButtonHeight = 23;
// Indexed together with OptionTexts: radio button k shows OptionTexts[k] and stands for
// Frequencies[k].
constexpr int Frequencies[4] = {AutoMonthly, AutoWeekly, AutoDaily, AutoHourly};
const char* const OptionTexts[4] = {" Monthly", " Weekly", " Daily", " Hourly"};

// A 16×22 vertical bar used as an up/down spinner. Its page step of 1 moves one unit per click,
// and it never takes focus away from the drive list.
QScrollBar* ValueBar(QWidget* parent, int low, int high, int x, int y) {
    auto* bar = new QScrollBar(Qt::Vertical, parent);
    bar->setRange(low, high);
    bar->setPageStep(1);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setGeometry(x, y, 16, 22);
    return bar;
}

// The read-only box beside each bar that shows the bar's value as text.
QLineEdit* ValueText(QWidget* parent, int x, int y) {
    auto* text = new QLineEdit(parent);
    text->setReadOnly(true);
    text->setFocusPolicy(Qt::NoFocus);
    text->setGeometry(x, y, 58, 22);
    return text;
}

}  // namespace

frmAuto::frmAuto(ScheduleWindows& windows, QWidget* parent) : QDialog(parent), windows_(windows) {
    // The window is deleted when it closes, which also clears current.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Automatic backup");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    BuildControls();
    current = this;
    RegisterSecondaryWindow(this);

    // Load, with the option and field handlers held off.
    loading_ = true;
    RemoveTooltip();
    // closeEvent sets Busy back to 0 however the window closes.
    Busy = 1;
    const int frequency = ScheduleFrequency(Options.AutoOptions);
    // Exactly the button whose frequency matches the stored one is checked. If none matches,
    // Frequency() later falls back to daily.
    for (int k = 0; k < 4; ++k) Option[k]->setChecked(Frequencies[k] == frequency);
    const bool enabled = !(Options.AutoOptions & AutoDisabled);
    Check1->setChecked(enabled);
    Check1->setText(enabled ? "Enabled" : "Disabled");
    const bool files = !(Options.AutoOptions & AutoFullBackup);
    Check2->setChecked(files);
    Check2->setText(files ? "Files" : "Full");
    CheckClicked();

    // The drive list: up to five rows, a scroll bar for more.
    EnsureDriveHistory();
    // One entry per logical drive, copied from each drive's SelectedForAutomatic flag. Double
    // clicks change only this copy until StoreChoice.
    for (int i = 0; i < LogicalDriveCount; ++i) marks_.push_back(DriveHistory[i].Flags & SelectedForAutomatic);
    rows_ = std::min(LogicalDriveCount, MaxRows);
    scrollable_ = LogicalDriveCount > MaxRows;
    // With no drives the list is still one row tall. Example: 7 drives give rows_ = 5, a visible
    // scroll bar with range 0 to 2, and a height of 5 × RowPixels + 4.
    const int listHeight = std::max(rows_, 1) * RowPixels + 4;
    Picture1->setGeometry(Margin, ListTop, ListWidth, listHeight);
    Scroll->setGeometry(Margin + ListWidth, ListTop, 17, listHeight);
    Scroll->setVisible(scrollable_);
    if (scrollable_) {
        Scroll->setRange(0, LogicalDriveCount - MaxRows);
        // The saved scroll position is used only if it still fits the current range; otherwise the
        // list starts at the top.
        Scroll->setValue(Options.AutoStart >= 0 && Options.AutoStart <= Scroll->maximum() ? Options.AutoStart : 0);
    }
    // A saved row outside the visible rows is clamped into 0 to rows_ − 1. With no drives, row 0
    // is kept.
    if (Options.AutoIndex < 0 || Options.AutoIndex >= std::max(rows_, 1))
        Options.AutoIndex = static_cast<std::int16_t>(std::clamp<int>(Options.AutoIndex, 0, std::max(rows_ - 1, 0)));
    // The bar starts 20 pixels in, past the column where the selection mark is painted.
    Indexbox->setGeometry(20, 0, Picture1->contentsRect().width() - 20, RowPixels);
    const int buttonsTop = ListTop + listHeight + 12;
    // The two buttons stand 12 pixels either side of the centre: x = 220 − 81 − 12 = 127 and x =
    // 220 + 12 = 232.
    Command1->setGeometry(WindowWidth / 2 - ButtonWidth - 12, buttonsTop, ButtonWidth, ButtonHeight);
    Command2->setGeometry(WindowWidth / 2 + 12, buttonsTop, ButtonWidth, ButtonHeight);
    setFixedSize(WindowWidth, buttonsTop + ButtonHeight + 12);
    CentreHorizontally(this);

    // Editing starts from the stored time. Because loading_ is still true, the setValue calls in
    // FillValueFields leave FieldChanged idle.
    pending_ = Options.AutoTime;
    FillValueFields();
    DrawDriveList();
    loading_ = false;
}

void frmAuto::BuildControls() {
    Label1 = new QLabel("Automatic backup scheduled for :", this);
    Label1->setGeometry(Margin, 6, 300, 16);
    Text1 = new QLineEdit(this);
    Text1->setReadOnly(true);
    Text1->setFocusPolicy(Qt::NoFocus);
    Text1->setGeometry(Margin, 24, 320, 22);
    Check1 = new QCheckBox(this);
    Check1->setGeometry(344, 8, 88, 18);
    Check2 = new QCheckBox(this);
    Check2->setGeometry(344, 28, 88, 18);
    connect(Check1, &QCheckBox::clicked, this, &frmAuto::CheckClicked);
    connect(Check2, &QCheckBox::clicked, this, &frmAuto::CheckClicked);

    Frame1 = new QGroupBox(this);
    Frame1->setGeometry(Margin, 52, WindowWidth - 2 * Margin, 90);
    for (int k = 0; k < 4; ++k) {
        Option[k] = new QRadioButton(OptionTexts[k], Frame1);
        Option[k]->setGeometry(10, 8 + 19 * k, 90, 18);
        const int frequency = Frequencies[k];
        // Each lambda captures its own frequency by value, so button k reports Frequencies[k].
        connect(Option[k], &QRadioButton::clicked, this, [this, frequency] { OptionClick(frequency); });
    }
    DayLabel = new QLabel(" Day", Frame1);
    DayLabel->setGeometry(120, 14, 74, 16);
    DayText = ValueText(Frame1, 120, 34);
    DayScroll = ValueBar(Frame1, DayBarMin, DayBarMax, 178, 34);
    HourLabel = new QLabel(" Hour", Frame1);
    HourLabel->setGeometry(215, 14, 74, 16);
    HourText = ValueText(Frame1, 215, 34);
    HourScroll = ValueBar(Frame1, HourBarMin, HourBarMax, 273, 34);
    MinuteLabel = new QLabel(" Minute", Frame1);
    MinuteLabel->setGeometry(310, 14, 74, 16);
    MinuteText = ValueText(Frame1, 310, 34);
    MinuteScroll = ValueBar(Frame1, MinuteBarMin, MinuteBarMax, 368, 34);
    // valueChanged also fires on setValue from code, which is why FieldChanged checks loading_.
    connect(DayScroll, &QScrollBar::valueChanged, this, [this] { FieldChanged(AutoField::Day); });
    connect(HourScroll, &QScrollBar::valueChanged, this, [this] { FieldChanged(AutoField::Hour); });
    connect(MinuteScroll, &QScrollBar::valueChanged, this, [this] { FieldChanged(AutoField::Minute); });

    Picture1 = new QtPictureBox(this, Qt::white, Qt::black, true);
    Picture1->setFocusPolicy(Qt::StrongFocus);
    // A child of Picture1, so its position is in Picture1's coordinates: navy with yellow text,
    // drawn over the highlighted row.
    Indexbox = new QtPictureBox(Picture1, QColor(0, 0, 128), QColor(255, 255, 0), false);
    Scroll = new QScrollBar(Qt::Vertical, this);
    Scroll->setPageStep(1);
    // Scrolling redraws the list, so SetScroll needs no redraw of its own.
    connect(Scroll, &QScrollBar::valueChanged, this, &frmAuto::DrawDriveList);
    connect(Picture1, &QtPictureBox::Clicked, this, [this](QPoint p) { ListClick(p.y()); });
    connect(Picture1, &QtPictureBox::DoubleClicked, this, [this](QPoint p) { ListDoubleClick(p.y()); });
    // The click height is shifted by the bar's own top, so ListClick always gets a height within
    // Picture1.
    connect(Indexbox, &QtPictureBox::Clicked, this, [this](QPoint p) { ListClick(p.y() + Indexbox->y()); });
    connect(Indexbox, &QtPictureBox::DoubleClicked, this, [this](QPoint p) { ListDoubleClick(p.y() + Indexbox->y()); });

    Command1 = new QPushButton("Apply", this);
    Command2 = new QPushButton("Backup Now", this);
    // Neither button becomes the dialog's default.
    for (QPushButton* b : {Command1, Command2}) b->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &frmAuto::ApplyClick);
    connect(Command2, &QPushButton::clicked, this, &frmAuto::BackupNowClick);
}

frmAuto* frmAuto::Open(ScheduleWindows& windows) {
    // Any other secondary windows are closed before this one opens.
    CloseSecondaryWindows();
    auto* window = new frmAuto(windows);
    window->show();
    // The list takes the keys Home, End, Up and Down.
    window->Picture1->setFocus();
    return window;
}

frmAuto* frmAuto::Current() { return current.data(); }

// Returns the frequency of the checked option, or AutoDaily when none is checked.
int frmAuto::Frequency() const {
    for (int k = 0; k < 4; ++k)
        if (Option[k]->isChecked()) return Frequencies[k];
    return AutoDaily;
}

// Returns false for any index outside marks_, so rows past the last drive draw no mark.
bool frmAuto::Marked(int drive) const { return drive >= 0 && drive < static_cast<int>(marks_.size()) && marks_[drive]; }

void frmAuto::CheckClicked() {
    Check1->setText(Check1->isChecked() ? "Enabled" : "Disabled");
    Check2->setText(Check2->isChecked() ? "Files" : "Full");
}

// Choosing a frequency restarts the pending time from now. The fields are then refilled for the
// checked option, with loading_ raised so the bars' setValue calls do not run FieldChanged.
void frmAuto::OptionClick(int frequency) {
    if (loading_) return;
    (void)frequency;
    pending_ = platform::Now();
    loading_ = true;
    FillValueFields();
    loading_ = false;
}

void frmAuto::FillValueFields() {
    // FillAutoFields decides which fields the frequency shows and what each bar and text holds.
    const AutoFieldsShown f = FillAutoFields(pending_, Frequency());
    DayLabel->setText(QString::fromStdString(f.DayLabel));
    for (QWidget* w : std::initializer_list<QWidget*>{DayLabel, DayText, DayScroll}) w->setVisible(f.DayVisible);
    for (QWidget* w : std::initializer_list<QWidget*>{HourLabel, HourText, HourScroll}) w->setVisible(f.HourVisible);
    // The day bar is only set when shown. The hour and minute bars are always set.
    if (f.DayVisible) {
        DayScroll->setValue(f.Day);
        DayText->setText(QString::fromStdString(f.DayText));
    }
    HourScroll->setValue(f.Hour);
    HourText->setText(QString::fromStdString(f.HourText));
    MinuteScroll->setValue(f.Minute);
    MinuteText->setText(QString::fromStdString(f.MinuteText));
    Text1->setText(QString::fromStdString(f.PendingText));
}

void frmAuto::FieldChanged(AutoField field) {
    if (loading_) return;
    const int frequency = Frequency();
    const double now = platform::Now();
    QScrollBar* bar = field == AutoField::Day ? DayScroll : field == AutoField::Hour ? HourScroll : MinuteScroll;
    // WrapAutoField may return a value other than the bar's, using the current month's length. The
    // bar is then reset under a QSignalBlocker, so the correction does not re-enter FieldChanged.
    const int value = WrapAutoField(field, frequency, bar->value(), ScheduleMonthLength(now));
    if (value != bar->value()) {
        const QSignalBlocker hold(bar);
        bar->setValue(value);
    }
    // The new pending time is built from all three bars, with the previous pending_ passed in as
    // well.
    pending_ = PendingFromFields(field, frequency, DayScroll->value(), HourScroll->value(), MinuteScroll->value(), now,
                                 pending_);
    // Only the changed field's text is rewritten. Under Weekly, the day shows as a weekday name
    // rather than a number.
    if (field == AutoField::Day)
        DayText->setText(
            QString::fromStdString(frequency == AutoWeekly ? WeekdayFieldText(value) : " " + std::to_string(value)));
    else if (field == AutoField::Hour)
        HourText->setText(QString::fromStdString(HourFieldText(value)));
    else
        MinuteText->setText(QString::fromStdString(" " + std::to_string(value)));
    Text1->setText(QString::fromStdString(PendingTimeText(pending_)));
}

// Row r shows drive r plus the scroll value. The highlighted row is printed into Indexbox 20
// pixels further left than in Picture1, because the bar itself sits at x = 20. For example, the
// label goes at 4 in the bar, which is 24 in the list.
void frmAuto::DrawDriveList() {
    Picture1->Cls();
    Indexbox->Cls();
    const int scroll = ScrollValue();
    const QPixmap mark = SelectionMark();
    for (int r = 0; r < rows_; ++r) {
        const int i = r + scroll;
        // The mark is painted in Picture1's first column even for the highlighted row, because
        // that column lies left of the bar.
        if (Marked(i)) Picture1->PaintPicture(mark, 2, RowPixels * r);
        const QString label = QString::fromStdString(DriveLabel(i, true));
        const QString text = QString::fromStdString(DriveRowText(i));
        if (r == Options.AutoIndex) {
            Indexbox->Print(4, 0, label);
            Indexbox->Print(28, 0, text);
        } else {
            Picture1->Print(24, RowPixels * r, label);
            Picture1->Print(48, RowPixels * r, text);
        }
    }
    Indexbox->setVisible(rows_ > 0);
    // The bar is hidden when there are no rows and is otherwise moved onto the row in
    // Options.AutoIndex.
    Indexbox->move(20, RowPixels * Options.AutoIndex);
}

void frmAuto::ListClick(int y) {
    if (rows_ == 0) return;
    // The row is the height divided by RowPixels and clamped to the visible rows. A click below
    // the last row therefore selects the last row.
    Options.AutoIndex = static_cast<std::int16_t>(std::clamp(y / RowPixels, 0, rows_ - 1));
    DrawDriveList();
}

void frmAuto::ListDoubleClick(int y) {
    ListClick(y);
    const int drive = Options.AutoIndex + ScrollValue();
    // CanMarkForAutomatic decides whether this drive may be toggled. The toggle changes only
    // marks_.
    if (CanMarkForAutomatic(drive)) marks_[drive] = !marks_[drive];
    DrawDriveList();
}

void frmAuto::SetScroll(int value) {
    // Does nothing when every drive fits on screen.
    if (scrollable_) Scroll->setValue(value);  // redraws through its change handler
}

void frmAuto::ListKey(int key) {
    if (rows_ == 0) return;
    switch (key) {
        // Both Home and End put the highlight on the top row. End also scrolls to the last page:
        // with 7 drives it scrolls to 2, so drive 2 is highlighted.
        case Qt::Key_Home:
            Options.AutoIndex = 0;
            SetScroll(0);
            break;
        case Qt::Key_End:
            Options.AutoIndex = 0;
            SetScroll(Scroll->maximum());
            break;
        // Down moves the highlight until the bottom row, then scrolls by one drive while more
        // remain. Up works the same way at the top.
        case Qt::Key_Down:
            if (Options.AutoIndex < rows_ - 1)
                ++Options.AutoIndex;
            else if (scrollable_ && Scroll->value() < Scroll->maximum())
                SetScroll(Scroll->value() + 1);
            break;
        case Qt::Key_Up:
            if (Options.AutoIndex > 0)
                --Options.AutoIndex;
            else if (scrollable_ && Scroll->value() > 0)
                SetScroll(Scroll->value() - 1);
            break;
        default:
            // Other keys return without a redraw.
            return;
    }
    DrawDriveList();
}

void frmAuto::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The four list keys are handled here and never reach QDialog's own key handling.
    if (key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Up || key == Qt::Key_Down) {
        ListKey(key);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Gathers the dialog's state into a ScheduleChoice and stores the list's scroll position in
// Options.AutoStart.
void frmAuto::StoreChoice() {
    ScheduleChoice choice;
    choice.Enabled = Check1->isChecked();
    choice.Files = Check2->isChecked();
    choice.Frequency = Frequency();
    choice.Pending = pending_;
    choice.Marks = marks_;
    Options.AutoStart = static_cast<std::int16_t>(ScrollValue());
    ApplyScheduleChoice(choice);
}

void frmAuto::ApplyClick() {
    StoreChoice();
    UnloadWindow(this);
}

void frmAuto::BackupNowClick() {
    StoreChoice();
    // The reference is taken before UnloadWindow, so the backup run does not reach it through the
    // unloaded window.
    ScheduleWindows& windows = windows_;
    UnloadWindow(this);
    // The flag is set before the run starts.
    BackupNowRun = true;
    RunScheduledBackup(windows);
}

void frmAuto::closeEvent(QCloseEvent* event) {
    // However the window closes, the list's scroll position is kept and the schedule runs again.
    Options.AutoStart = static_cast<std::int16_t>(ScrollValue());
    Busy = 0;
    QDialog::closeEvent(event);
}

}  // namespace zelvorin
