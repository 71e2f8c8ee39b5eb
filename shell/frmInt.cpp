#include "shell/frmInt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>

#include "checks/IntegrityCheck.h"
#include "checks/IntegritySchedule.h"
#include "checks/PartitionCompare.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/DateSerial.h"
#include "operations/CheckCopies.h"
#include "state/MainWindow.h"
#include "shell/QtOperationGate.h"
#include "shell/QtWindows.h"
#include "state/Settings.h"

namespace zelvorin {
namespace {

QPointer<frmInt> current;
int checksShown = 0;

// Option buttons in the order the window tests them, with the option value each stands for.
constexpr std::int16_t OptionValues[4] = {IntMonthly, IntWeekly, IntDaily, IntAlways};
const char* const OptionTexts[4] = {" Monthly", " Weekly", " Daily ", " Always"};

// Designed places (pixels of the window's inside).
constexpr int WindowWidth = 330;
constexpr int WindowHeight = 196;
constexpr int Margin = 12;
constexpr int InnerWidth = WindowWidth - 2 * Margin;
constexpr int SetupFrameTop = 62;
constexpr int RunFrameTop = 118;
constexpr int FrameHeight = 80;
constexpr int RunFrameHeight = 52;
constexpr int TimesTop = 70;

QLabel* MakeLabel(const QString& text, QWidget* parent, int x, int y, int w) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 18);
    return l;
}

}  // namespace

frmInt::frmInt(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Backup Integrity Check");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    Label1 = MakeLabel("Backup Integrity check scheduled for :", this, Margin, 10, InnerWidth);
    Text1 = new QLineEdit(this);
    Text1->setReadOnly(true);
    Text1->setGeometry(Margin, 30, InnerWidth, 22);
    Label3 = MakeLabel("Estimated time equals", this, Margin + 8, TimesTop, 160);
    Label4 = MakeLabel("00.00.00", this, Margin + 180, TimesTop, 100);
    Label5 = MakeLabel("Elasped time equals", this, Margin + 8, TimesTop + 24, 160);
    Label6 = MakeLabel("00.00.00", this, Margin + 180, TimesTop + 24, 100);
    Frame1 = new QFrame(this);
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Frame1->setAutoFillBackground(true);
    for (int k = 0; k < 4; ++k) {
        Option[k] = new QRadioButton(OptionTexts[k], Frame1);
        Option[k]->setObjectName(QString("Option%1").arg(k + 1));
        Option[k]->setGeometry(16 + (k % 2) * 150, 12 + (k / 2) * 30, 130, 22);
        connect(Option[k], &QRadioButton::clicked, this, [this, k] { OptionClick(k); });
    }
    Label2 = new QLabel(Frame1);
    // Two lines: the result names every drive that failed.
    Label2->setGeometry(8, 6, InnerWidth - 16, 40);
    Label2->setWordWrap(true);
    Command1 = new QPushButton("Apply", this);
    Command2 = new QPushButton("Check Now", this);
    for (QPushButton* b : {Command1, Command2}) b->setAutoDefault(false);
    Command1->setGeometry(Margin + 30, WindowHeight - 40, 100, 26);
    Command2->setGeometry(WindowWidth - Margin - 130, WindowHeight - 40, 100, 26);
    connect(Command1, &QPushButton::clicked, this, &frmInt::Apply);
    connect(Command2, &QPushButton::clicked, this, &frmInt::CheckNowClick);
    setFixedSize(WindowWidth, WindowHeight);
    current = this;
    RegisterSecondaryWindow(this);
    ShowSetupLayout();
}

frmInt* frmInt::Open() {
    auto* window = new frmInt();
    // Activation: the pending values from the options, with the option handlers held off.
    window->filling_ = true;
    window->pendingDay_ = Options.IntTime != 0 ? Options.IntTime : platform::WholeDays(platform::Now());
    window->pendingOption_ = Options.IntOption;
    CentreHorizontally(window);
    for (int k = 0; k < 4; ++k) {
        if (OptionValues[k] != window->pendingOption_) continue;
        window->Option[k]->setChecked(true);
        window->Option[k]->setFocus();
        break;
    }
    window->ShowSetupLayout();
    window->ShowPendingDay();
    window->filling_ = false;
    window->show();
    return window;
}

frmInt* frmInt::Current() { return current.data(); }

int frmInt::ChecksShown() { return checksShown; }

void frmInt::ShowSetupLayout() {
    Frame1->setGeometry(Margin, SetupFrameTop, InnerWidth, FrameHeight);
    for (QRadioButton* o : Option) o->show();
    Label2->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Command1, Command2}) w->show();
    // The frame lies over the time labels.
    Frame1->raise();
}

void frmInt::ShowRunLayout(const QString& result, const QString& estimate) {
    for (QRadioButton* o : Option) o->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Command1, Command2}) w->hide();
    Frame1->setGeometry(Margin, RunFrameTop, InnerWidth, RunFrameHeight);
    Label2->setText(result);
    Label2->show();
    Label4->setText(estimate);
    for (QLabel* l : {Label3, Label4, Label5, Label6}) l->show();
}

void frmInt::ShowPendingDay() {
    Text1->setText(QString::fromStdString(IntegrityDayText(pendingDay_, Options.Flags & Use24Hour)));
}

void frmInt::OptionClick(int index) {
    if (filling_) return;
    pendingOption_ = OptionValues[index];
    pendingDay_ = IntegrityOptionDay(pendingOption_, platform::Now());
    ShowPendingDay();
}

void frmInt::Apply() {
    ScheduleIntegrityCheck(pendingOption_, pendingDay_);
    close();
}

void frmInt::CheckNowClick() { CheckCopiesNow(); }

void frmInt::closeEvent(QCloseEvent* event) {
    if (!closeAllowed_ && !UnloadedByProgram(this)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void InstallCheckWindowActions() {
    SetMenuAction(platform::INTEGRITY_MENU, [] {
        CloseSecondaryWindows();  // an open integrity window included
        frmInt::Open();
    });
    SetMenuAction(COMPARE_PARTITION, [] { CompareDriveWithCopy(Options.LogIndex); });
    IntegrityWindowHooks hooks;
    hooks.ShowRunLayout = [](const std::string& result, const std::string& estimate) {
        frmInt* w = frmInt::Current();
        if (!w) {
            w = new frmInt();
            CentreHorizontally(w);
        }
        w->ShowRunLayout(QString::fromStdString(result), QString::fromStdString(estimate));
        w->repaint();
    };
    // The check runs on this thread: the window is mapped and painted by letting the window
    // system's events through (user input is held back) when it shows and once a second.
    hooks.Show = [] {
        frmInt* w = frmInt::Current();
        if (!w) return;
        w->SetCloseAllowed(false);
        ++checksShown;
        w->show();
        // The window system maps a new window when it gets round to it, after the main window's
        // layout change of the backup before it: the check blocks this thread between its
        // seconds, so the window must be on the screen and painted before the check goes on.
        WaitUntilExposed(w);
        w->repaint();
    };
    hooks.SetDriveText = [](const std::string& text) {
        if (frmInt* w = frmInt::Current()) {
            w->Text1->setText(QString::fromStdString(text));
            w->Text1->repaint();
        }
    };
    hooks.SetResultText = [](const std::string& text) {
        if (frmInt* w = frmInt::Current()) {
            w->Label2->setText(QString::fromStdString(text));
            w->Label2->repaint();
        }
    };
    hooks.SetElapsedText = [](const std::string& text) {
        if (frmInt* w = frmInt::Current()) {
            w->Label6->setText(QString::fromStdString(text));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    };
    hooks.Close = [] { UnloadWindow(frmInt::Current()); };
    SetIntegrityWindowHooks(std::move(hooks));
}

}  // namespace zelvorin
