/*
 * Builds the Options dialog from the OptionRows table, puts the option bits into its boxes on
 * load, and writes them back on Apply. Each row keeps its table index throughout, so Check[row],
 * Label[row] and OptionRows[row] always belong together; only the vertical slot follows
 * DisplayOrder. Clicking a box only changes its row's label. Options.Flags changes only in Apply,
 * which then applies the default selection, saves the settings, closes the window and redraws the
 * partition bar.
 */
#include "shell/frmOptions.h"

#include <QPointer>

#include "state/DefaultSelection.h"
#include "state/MainWindow.h"
#include "state/ProgramState.h"
#include "shell/QtWindows.h"
#include "state/Settings.h"
#include "state/WindowLayouts.h"

namespace zelvorin {

// Each entry gives the box's object name, the Options.Flags bit it controls, the label text set at
// construction, and the two texts that replace it once the box's state is known.
const std::array<OptionRow, 6> OptionRows = {{
    {"Check1", VerifyAfterBackup, " Write Verify after Backup", " Verify after backup", " Do not verify after backup"},
    {"Check2", ClearBadFlags, " Clear Bad block flags in verify menu", " Clear bad block flags",
     " Do not clear bad block flags"},
    {"Check3", Use24Hour, " 24 Hour time", " 24 hour time", " 12 hour time"},
    {"Check4", NoSelectAll, " Always select", " Do not select all partitions", " Select all partitions"},
    {"Check5", NoTooltips, " Disable Tooltips", " Disable tooltips", " Enable tooltips"},
    {"Check6", AutoWait, " Automatic wait", " Automatic backup wait", " Automatic backup interrupt"},
}};

namespace {

// Holds the open dialog for Current(); the QPointer turns null once the WA_DeleteOnClose window is
// deleted.
QPointer<frmOptions> current;

// Top to bottom: the order of the table, except that the automatic wait stands above the
// tooltips.
constexpr int DisplayOrder[6] = {0, 1, 2, 3, 5, 4};

constexpr int RowTwips = 360;
constexpr int FrameLeftTwips = 120;
constexpr int FrameTopTwips = 60;
constexpr int FrameWidthTwips = 4200;
constexpr int LabelLeftTwips = 120;
constexpr int LabelWidthTwips = 3300;
constexpr int BoxLeftTwips = 3720;
// Six rows plus a margin: 6 * 360 + 300 = 2460 twips. That puts the button top at 60 + 2460 + 120
// = 2640 and makes the window 4200 + 240 + 90 = 4530 twips wide.
constexpr int FrameHeightTwips = 6 * RowTwips + 300;
constexpr int ButtonWidthTwips = 1215;
constexpr int ButtonHeightTwips = 345;
constexpr int ButtonTopTwips = FrameTopTwips + FrameHeightTwips + 120;
constexpr int WindowWidthTwips = FrameWidthTwips + 2 * FrameLeftTwips + 90;
constexpr int WindowHeightTwips = ButtonTopTwips + ButtonHeightTwips + 120 + 375 + 90;

}  // namespace

frmOptions::frmOptions(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Options");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    Frame1 = new QFrame(this);
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Frame1->setGeometry(Pixels(FrameLeftTwips), Pixels(FrameTopTwips), Pixels(FrameWidthTwips),
                        Pixels(FrameHeightTwips));
    // position picks the vertical slot and row picks the table entry. Position 4 holds row 5
    // (automatic wait) at 180 + 4 * 360 = 1620 twips inside the frame, and row 4 (tooltips) moves
    // down to position 5.
    for (int position = 0; position < 6; ++position) {
        const int row = DisplayOrder[position];
        const int top = Pixels(180 + position * RowTwips);
        Label[row] = new QLabel(OptionRows[row].Designed, Frame1);
        Label[row]->setGeometry(Pixels(LabelLeftTwips), top, Pixels(LabelWidthTwips), Pixels(RowTwips - 60));
        Check[row] = new QCheckBox(Frame1);
        Check[row]->setObjectName(OptionRows[row].Box);
        Check[row]->setGeometry(Pixels(BoxLeftTwips), top, Pixels(300), Pixels(RowTwips - 60));
        // row is captured by value, so each box relabels its own row, whatever its slot.
        connect(Check[row], &QCheckBox::clicked, this, [this, row] { BoxClicked(row); });
    }
    Command1 = new QPushButton("Apply", this);
    Command1->setGeometry((Pixels(WindowWidthTwips) - Pixels(ButtonWidthTwips)) / 2, Pixels(ButtonTopTwips),
                          Pixels(ButtonWidthTwips), Pixels(ButtonHeightTwips));
    Command1->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &frmOptions::Apply);
    setFixedSize(ClientSizeForWindowTwips(WindowWidthTwips, WindowHeightTwips));
    current = this;
    RegisterSecondaryWindow(this);

    // Load: the boxes are filled with the click handlers held off.
    UiReady = false;
    CentreHorizontally(this);
    // Here each designed label text gives way to the text for the bit's current state.
    for (int row = 0; row < 6; ++row) {
        const bool ticked = (Options.Flags & OptionRows[row].Bit) != 0;
        Check[row]->setChecked(ticked);
        Label[row]->setText(ticked ? OptionRows[row].Ticked : OptionRows[row].NotTicked);
    }
    UiReady = true;
}

frmOptions* frmOptions::Open() {
    auto* window = new frmOptions();
    window->show();
    return window;
}

frmOptions* frmOptions::Current() { return current.data(); }

void frmOptions::BoxClicked(int row) {
    // Ignores clicks while the load is still filling the boxes.
    if (!UiReady) return;
    Label[row]->setText(Check[row]->isChecked() ? OptionRows[row].Ticked : OptionRows[row].NotTicked);
}

void frmOptions::Apply() {
    // Each box sets or clears only its own bit; bits that no row names keep their value.
    for (int row = 0; row < 6; ++row) {
        if (Check[row]->isChecked())
            Options.Flags |= OptionRows[row].Bit;
        else
            Options.Flags &= ~OptionRows[row].Bit;
    }
    ApplyDefaultSelection();
    SaveSettings();
    close();
    // The selections and the date style may have changed: the partition bar shows them.
    DrawPartitionBar();
}

}  // namespace zelvorin
