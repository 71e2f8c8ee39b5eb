#include "shell/frmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenuBar>
#include <QPointer>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QWindowStateChangeEvent>
#include <map>

#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "filesys/BrowserNavigation.h"
#include "filesys/Browser.h"
#include "fs/FatReader.h"
#include "imaging/FatChainCheck.h"
#include "imaging/ImagingState.h"
#include "operations/Operations.h"
#include "logs/LogFiles.h"
#include "operations/BackUpDrives.h"
#include "operations/RestoreDrives.h"
#include "operations/VerifyDrives.h"
#include "platform/Clock.h"
#include "state/DriveRows.h"
#include "state/Features.h"
#include "state/MainWindow.h"
#include "state/Messages.h"
#include "logs/OperationOutcome.h"
#include "state/ProgramState.h"
#include "shell/QtHelpViewer.h"
#include "shell/QtOperationGate.h"
#include "shell/QtPictures.h"
#include "shell/QtRestart.h"
#include "shell/QtWindows.h"
#include "state/Settings.h"
#include "state/WindowLayouts.h"
#include "shell/frmHelp.h"
#include "shell/frmOptions.h"
#include "shell/frmSelect.h"
#include "shell/frmToolTip.h"

namespace zelvorin {

const char* const MainCaption = "Zelvorin Backup and Restore Strategy";
const char* const TipBackup = " Full Partition Backup ";
const char* const TipRestore = " Full Partition Restore ";
const char* const TipVerify = " Full Partition Verify ";
const char* const TipFiles = " Display Root Directory ";
const char* const TipFilesBackup = " Backup Changed Files Only ";
const char* const TipRestoreFiles = " Restore Selected Files ";
const char* const TipUpOneLevel = " Up one level ";
const char* const TipPartitionBar = " Partition Selection window ";
const char* const TipProductIcon = " Rovu Zorado ";
const char* const NotInThisBuildText = "This function is not part of this build of Zelvorin yet.";
const char* const RefusedDuringOperationText =
    "Not now: the operation in progress takes no clicks or keys until it has ended";
const char* const RefusedWhileWindowOpenText =
    "Not now: the main window takes no clicks or keys while the \"%1\" "
    "window is open";

namespace {

using platform::ControlId;
namespace pc = platform;

QPointer<frmMain> instance;

// Designed positions (pixels of the window's inside) of the controls whose places are not
// fixed by the layouts' sizes.
constexpr int FrameTop = 0;
constexpr int Frame1Height = 44;
constexpr int FilesframeTop = 52;     // 780 twips
constexpr int FilesframeHeight = 45;  // 675 twips
constexpr int BarLeft = 16;           // 240 twips
constexpr int BarTop = 68;            // 1020 twips
constexpr int BarWidth = 357;         // 5355 twips
constexpr int BarHeight = 20;
constexpr int BarScrollWidth = 17;
constexpr int FilesBackupLeft = 412;  // 6180 twips
constexpr int FileButtonWidth = 90;
constexpr int FileButtonHeight = 23;
constexpr int PathTop = 100;
constexpr int PanesTop = 116;
constexpr int SummaryGap = 6;  // 90 twips
constexpr int GridTop = 52;
constexpr int StatusGap = 4;  // 60 twips
constexpr int LegendFrameWidth = 330;
constexpr int ProgressFrameWidth = 370;
constexpr int StatusFrameHeight = 92;
// How long the status line says why a click was refused once nothing holds the input any more.
constexpr int RefusalShownMs = 4000;

// Captions with their keyboard mnemonics (Alt + the underlined letter). The program-wide control
// state keeps the plain captions.
QString WithMnemonic(const QString& caption) {
    static const std::map<QString, QString> marked = {{"Backup", "&Backup"},
                                                      {"Restore", "&Restore"},
                                                      {"Verify", "&Verify"},
                                                      {"Files", "&Files"},
                                                      {"Compare", "Co&mpare"},
                                                      {"Files Backup", "Files Backu&p"},
                                                      {"Restore Files", "Restore Fil&es"}};
    const auto it = marked.find(caption);
    return it == marked.end() ? caption : it->second;
}

QPushButton* MakeButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(WithMnemonic(text), parent);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QLabel* MakeStatus(QWidget* parent, const QString& text, int x, int y, int w) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 15);
    return l;
}

}  // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    instance = this;
    setWindowTitle(MainCaption);
    setWindowIcon(ProductIcon());
    setFont(WindowFont());
    BuildControls();
    BuildMenus();
    statusBar()->setSizeGripEnabled(false);
    SyncAllControls();
    pc::SetControlObserver([this](ControlId id) { SyncControl(id); });
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1Timer);
    Timer1->start();
    // Load.
    RemoveTooltip();
}

frmMain::~frmMain() {
    pc::SetControlObserver({});
    if (waitPointer_) QApplication::restoreOverrideCursor();
}

frmMain* frmMain::Instance() { return instance.data(); }

void frmMain::BuildControls() {
    Form = new QWidget(this);
    Form->setMouseTracking(true);
    Form->installEventFilter(this);
    setCentralWidget(Form);

    Frame1 = new QFrame(Form);
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);
    Command1 = MakeButton("Backup", Frame1);
    Command2 = MakeButton("Restore", Frame1);
    Command4 = MakeButton("Verify", Frame1);
    Command3 = MakeButton("Files", Frame1);
    Command1->setGeometry(8, 10, 75, 25);
    Command2->setGeometry(88, 10, 75, 25);
    Command4->setGeometry(168, 10, 75, 25);
    Command3->setGeometry(248, 10, 75, 25);
    Picture3 = new QLabel(Frame1);
    Picture3->setPixmap(ProductPicture(32));
    Picture3->setGeometry(336, 6, 32, 32);
    Date = new QLineEdit(Frame1);
    Time = new QLineEdit(Frame1);
    for (QLineEdit* box : {Date, Time}) {
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::ClickFocus);
        box->installEventFilter(this);
    }

    Filesframe = new QFrame(Form);
    Filesframe->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Filesframe->setMouseTracking(true);
    Filesframe->installEventFilter(this);
    Selectbox = new QtPictureBox(Form, Qt::white, Qt::black, true);
    // The partition bar takes the focus (Tab or a click) and answers the arrow keys.
    Selectbox->setFocusPolicy(Qt::StrongFocus);
    Selectbox->setAccessibleName("Partition Selection window");
    SelectIndex = new QtPictureBox(Selectbox, QColor(0, 0, 128), QColor(255, 255, 0), false);
    Selectscroll = new QScrollBar(Qt::Vertical, Form);
    Selectscroll->setRange(0, 0);
    Selectscroll->setPageStep(1);
    Command7 = MakeButton("Files Backup", Form);
    Command8 = MakeButton("Restore Files", Form);
    Command6 = MakeButton("", Form);
    Command6->setIcon(QIcon(UpFolderIcon()));
    Command6->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    Command6->setAccessibleName("Up one level");
    Back = new QLabel(Form);
    Back->setPixmap(UpFolderIcon());
    Back->hide();

    Label1 = new QLabel(Form);
    Picture1 = new QtPictureBox(Form, Qt::white, Qt::black, true);
    Indexbox1 = new QtPictureBox(Picture1, QColor(0, 0, 128), QColor(255, 255, 0), false);
    Picture2 = new QtPictureBox(Form, Qt::white, Qt::black, true);
    Indexbox2 = new QtPictureBox(Picture2, QColor(0, 0, 128), QColor(255, 255, 0), false);
    Scroll = new QScrollBar(Qt::Vertical, Form);
    Scroll->setRange(0, 0);
    Scroll->setFocusPolicy(Qt::StrongFocus);
    Scroll->setAccessibleName("Browser scroll bar");
    // The panes take the mouse for their highlight bars too: a double click on a bar is told
    // from one on a row by where it lands and what the click before it did.
    // Tab reaches them as well: the keyboard alone opens folders and restores files.
    for (QtPictureBox* pane : {Picture1, Picture2}) {
        pane->setFocusPolicy(Qt::StrongFocus);
        pane->installEventFilter(this);
    }
    Picture1->setAccessibleName("Contents of DOS Partition");
    Picture2->setAccessibleName("Contents of BACKUP Partition");
    Indexbox1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Indexbox2->setAttribute(Qt::WA_TransparentForMouseEvents);
    Scroll->installEventFilter(this);
    Legend1 = new QLabel(Form);

    Imagebox = new QtPictureBox(Form, QColor(192, 192, 192), Qt::black, true);
    LegendFrame = new QGroupBox("Operation Status", Form);
    ProgressFrame = new QGroupBox(Form);
    Progressbox = new QtPictureBox(ProgressFrame, Qt::white, Qt::black, true);
    // Pixels 0 to 304 of the bar inside a 2-pixel border.
    Progressbox->setGeometry(8, 70, 305 + 4, 16);
    Status[1] = MakeStatus(ProgressFrame, "", 8, 14, 354);
    Status[2] = MakeStatus(ProgressFrame, "", 8, 28, 354);
    Status[3] = MakeStatus(ProgressFrame, "", 8, 42, 354);
    Status[4] = MakeStatus(ProgressFrame, "Clusters remaining on this partition equals", 8, 56, 260);
    Status[5] = MakeStatus(ProgressFrame, "", 272, 56, 90);
    Status[6] = MakeStatus(ProgressFrame, "100%", 322, 70, 44);
    Status[7] = MakeStatus(LegendFrame, "", 8, 70, 150);
    Status[8] = MakeStatus(LegendFrame, "", 166, 70, 156);
    Status[9] = MakeStatus(LegendFrame, "Estimated time equals", 8, 18, 314);
    Status[10] = MakeStatus(LegendFrame, "Elapsed time equals", 8, 36, 150);
    Status[11] = MakeStatus(LegendFrame, "", 166, 36, 156);
    Status[12] = MakeStatus(LegendFrame, "", 8, 54, 314);
    Status[7]->hide();
    Status[8]->hide();
    SetOperationVisible(false);

    buttons_ = {{pc::Command1, Command1}, {pc::Command2, Command2}, {pc::Command3, Command3}, {pc::Command4, Command4},
                {pc::Command6, Command6}, {pc::Command7, Command7}, {pc::Command8, Command8}};
    for (QWidget* w : std::initializer_list<QWidget*>{Command1, Command2, Command4, Command3, Command7, Command8,
                                                      Command6, Selectbox, SelectIndex, Picture3}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    connect(Command1, &QPushButton::clicked, this, &frmMain::BackupClick);
    connect(Command2, &QPushButton::clicked, this, &frmMain::RestoreClick);
    connect(Command4, &QPushButton::clicked, this, &frmMain::VerifyClick);
    connect(Command3, &QPushButton::clicked, this, &frmMain::FilesClick);
    connect(Command7, &QPushButton::clicked, this, &frmMain::FilesBackupClick);
    connect(Command8, &QPushButton::clicked, this, &frmMain::RestoreFilesClick);
    connect(Command6, &QPushButton::clicked, this, &frmMain::UpOneLevelClick);
    connect(Selectscroll, &QScrollBar::valueChanged, this, &frmMain::SelectscrollChange);
    connect(Scroll, &QScrollBar::valueChanged, this, &frmMain::ScrollChange);
    connect(Selectbox, &QtPictureBox::DoubleClicked, this, &frmMain::SelectboxDblClick);
    connect(SelectIndex, &QtPictureBox::DoubleClicked, this, &frmMain::SelectIndexDblClick);
}

void frmMain::BuildMenus() {
    struct Item {
        int id;
        const char* text;
        bool separatorBefore;
    };
    auto addMenu = [this](int id, const char* title, std::initializer_list<Item> items) {
        QMenu* menu = menuBar()->addMenu(title);
        menus_[id] = menu;
        items_[id] = menu->menuAction();
        // Opening a top-level menu closes the other windows first.
        connect(menu, &QMenu::aboutToShow, this, [] { CloseSecondaryWindows(); });
        for (const Item& item : items) {
            if (item.separatorBefore) menu->addSeparator();
            QAction* action = menu->addAction(item.text);
            items_[item.id] = action;
            const int itemId = item.id;
            connect(action, &QAction::triggered, this, [this, itemId] {
                MenuClick(itemId);
                ActivateNewestWindow();
            });
        }
    };
    auto addItem = [this](int id, const char* title) {
        QAction* action = menuBar()->addAction(title);
        items_[id] = action;
        connect(action, &QAction::triggered, this, [this, id] {
            CloseSecondaryWindows();
            MenuClick(id);
            ActivateNewestWindow();
        });
    };
    // The "&" marks each item's mnemonic (Alt + letter on the menu bar, the letter in a menu).
    addMenu(pc::CONFIGURE_MENU, "&Configure",
            {{pc::CONFIGURE_DRIVES, "&Drives", false},
             {pc::CONFIGURE_ALIAS, "&Alias", true},
             {pc::CONFIGURE_OPTIONS, "&Options", true},
             {pc::CONFIGURE_BOOTDISK, "&Boot disk", true}});
    addMenu(pc::SYSTEM_MENU, "S&ystem",
            {{pc::SYSTEM_DRIVES, "System &drives", false},
             {pc::SYSTEM_ERRORLOG, "&Error log", true},
             {pc::SYSTEM_RELOCATIONLOG, "&Relocation log", true},
             {pc::SYSTEM_FILEERRORLOG, "&File error log", true},
             {pc::SYSTEM_FILESLOG, "Files &log", true}});
    addMenu(pc::LOGICAL_MENU, "&Logical",
            {{pc::LOGICAL_DRIVES, "&Logical drives", false}, {pc::LOGICAL_BACKUP, "&Backup drives", true}});
    addItem(pc::SELECT_MENU, "&Select");
    addMenu(pc::AUTOMATIC_MENU, "&Automatic",
            {{pc::AUTOMATIC_SELECT, "&Select", false},
             {pc::AUTOMATIC_ENABLE, "&Enable", true},
             {pc::AUTOMATIC_FILES, "&Files", true}});
    addItem(pc::INTEGRITY_MENU, "&Integrity");
    addMenu(pc::HELP_MENU, "&Help",
            {{pc::HELP_CONTENTS, "&Contents", false}, {pc::HELP_ABOUTZELVORIN, "&About Zelvorin", true}});
    // Items of functions this build does not have say so in their tooltips.
    for (const auto& [id, menu] : menus_) menu->setToolTipsVisible(true);
    items_[pc::AUTOMATIC_ENABLE]->setCheckable(true);
    items_[pc::AUTOMATIC_FILES]->setCheckable(true);
}

QAction* frmMain::MenuItem(int id) const {
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

QMenu* frmMain::Menu(int id) const {
    const auto it = menus_.find(id);
    return it == menus_.end() ? nullptr : it->second;
}

void frmMain::SyncControl(ControlId id) {
    if (id == pc::Legend1 || id == pc::Label1) {
        (id == pc::Legend1 ? Legend1 : Label1)->setText(QString::fromStdString(pc::ControlText(id)));
        return;
    }
    if (id == pc::Timer1) {
        if (pc::ControlEnabled(id))
            Timer1->start();
        else
            Timer1->stop();
        return;
    }
    // A control whose function this build does not have stays disabled and says why.
    const bool built = FeatureBuilt(id);
    if (const auto b = buttons_.find(id); b != buttons_.end()) {
        b->second->setEnabled(pc::ControlEnabled(id) && built);
        b->second->setToolTip(built ? QString() : NotInThisBuildText);
        const std::string text = pc::ControlText(id);
        if (!text.empty()) b->second->setText(WithMnemonic(QString::fromStdString(text)));
        return;
    }
    if (QAction* action = MenuItem(id)) {
        action->setEnabled(pc::ControlEnabled(id) && built);
        action->setToolTip(built ? QString() : NotInThisBuildText);
        if (action->isCheckable()) action->setChecked(pc::ControlChecked(id));
    }
}

void frmMain::SyncAllControls() {
    for (const auto& [id, button] : buttons_) SyncControl(static_cast<ControlId>(id));
    for (const auto& [id, action] : items_) SyncControl(static_cast<ControlId>(id));
    SyncControl(pc::Legend1);
}

int frmMain::ScreenWidthTwips() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return (s ? s->geometry().width() : 800) * TwipsPerPixel;
}

int frmMain::WindowHeightTwips() const { return frameGeometry().height() * TwipsPerPixel; }

void frmMain::SetBrowserVisible(bool visible) {
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Legend1, Command6, Command7, Command8, Selectbox,
                                                      Filesframe, Picture1, Picture2})
        w->setVisible(visible);
    // The browser's scroll bar only when the listing has more entries than the panes have rows.
    Scroll->setVisible(visible && Browser.ScrollVisible);
    // With exactly one logical drive the partition bar has nothing to scroll.
    Selectscroll->setVisible(visible && LogicalDriveCount != 1);
}

void frmMain::SetOperationVisible(bool visible) {
    for (QWidget* w : std::initializer_list<QWidget*>{Imagebox, LegendFrame, ProgressFrame, Progressbox})
        w->setVisible(visible);
}

void frmMain::PlaceFullControls() {
    const FullLayoutSize s = ComputeFullLayout(ScreenWidthTwips(), WindowHeightTwips());
    const int rowsBefore = PaneRows;
    PaneRows = s.PaneRows;
    const int left = Pixels(100);
    const int frameWidth = Pixels(s.FrameWidthTwips);
    Frame1->setGeometry(left, FrameTop, frameWidth, Frame1Height);
    const int timeWidth = 100;
    const int dateWidth = 230;
    Time->setGeometry(frameWidth - 8 - timeWidth, 11, timeWidth, 22);
    Date->setGeometry(Time->x() - 6 - dateWidth, 11, dateWidth, 22);
    Filesframe->setGeometry(left, FilesframeTop, frameWidth, FilesframeHeight);
    Selectbox->setGeometry(BarLeft, BarTop, BarWidth, BarHeight);
    Selectscroll->setGeometry(BarLeft + BarWidth, BarTop, BarScrollWidth, BarHeight);
    SelectIndex->setGeometry(20, -2, Selectbox->contentsRect().width() - 20, Selectbox->contentsRect().height() + 2);
    Command7->setGeometry(FilesBackupLeft, BarTop - 1, FileButtonWidth, FileButtonHeight);
    Command8->setGeometry(FilesBackupLeft + FileButtonWidth + 6, BarTop - 1, FileButtonWidth, FileButtonHeight);
    Command6->setGeometry(FilesBackupLeft + 2 * (FileButtonWidth + 6), BarTop - 1, 28, FileButtonHeight);
    Label1->setGeometry(left, PathTop, frameWidth, 15);
    const int paneWidth = Pixels(s.PaneWidthTwips);
    const int paneHeight = Pixels(s.PaneHeightTwips);
    const int gap = Pixels(s.PaneGapTwips);
    // The two panes and the gap between them take the screen width less 100 twips; they are
    // centred in the window's inside.
    const int panesLeft = std::max(0, (Form->width() - (2 * paneWidth + gap)) / 2);
    Picture1->setGeometry(panesLeft, PanesTop, paneWidth, paneHeight);
    Picture2->setGeometry(panesLeft + paneWidth + gap, PanesTop, paneWidth, paneHeight);
    PlaceBrowserScroll();
    // The highlight bars start 20 pixels into their pane and reach its right edge.
    for (QtPictureBox* pane : {Picture1, Picture2}) {
        QtPictureBox* bar = pane == Picture1 ? Indexbox1 : Indexbox2;
        const QRect inside = pane->contentsRect();
        bar->setGeometry(inside.x() + 20, bar->y(), inside.width() - 20, RowPixels);
    }
    // The window manager may settle the window's size after the listing was drawn (at start-up
    // the root is listed before the window is on the screen): the rows follow the new capacity.
    if (PaneRows != rowsBefore) zelvorin::DrawPanes();
    Legend1->setGeometry(left, PanesTop + paneHeight + SummaryGap, frameWidth, 16);
}

void frmMain::ShowFullLayout() {
    layout_ = pc::Layout::Full;
    statusBar()->show();
    PlaceFullControls();
    for (int i = 1; i <= 12; ++i) Status[i]->hide();
    SetOperationVisible(false);
    SetBrowserVisible(true);
    UpdateFileButtons();
    Picture1->show();
    Indexbox1->show();
    const int i = Options.LogIndex;
    const bool hasBackup = i >= 0 && i < LogicalDriveCount && LogicalDrives[i].BackupDrive != 0;
    Picture2->setVisible(hasBackup);
    // The BACKUP pane's highlight bar only over a copy: a drive without one has a grey pane.
    Indexbox2->setVisible(hasBackup && HasBackupCopy(LogicalDrives[i]));
    Selectscroll->setValue(Options.LogIndex);
    DrawPartitionBar();
}

void frmMain::ShowCompactLayout() {
    layout_ = pc::Layout::Compact;
    // The small window has no room for the status line.
    statusBar()->hide();
    for (int i = 1; i <= 12; ++i) Status[i]->hide();
    SetOperationVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{Frame1, Command1, Command2, Command3, Command4, Command6,
                                                      Command8, Picture1, Picture2, Scroll, Label1, Legend1})
        w->hide();
    Command7->show();
    Filesframe->show();
    Selectbox->show();
    Selectscroll->setVisible(LogicalDriveCount != 1);
    const CompactLayoutSize s = ComputeCompactLayout(WinMajorVersion);
    const QSize client = ClientSizeForWindowTwips(s.WindowWidthTwips, s.WindowHeightTwips);
    const int frameLeft = (client.width() - Pixels(s.FrameWidthTwips)) / 2;
    Filesframe->setGeometry(frameLeft, 0, Pixels(s.FrameWidthTwips), Pixels(s.FrameHeightTwips));
    Command7->setGeometry(Pixels(s.FilesBackupLeftTwips), Pixels(s.FilesBackupTopTwips), FileButtonWidth,
                          FileButtonHeight);
    Selectbox->setGeometry(frameLeft + Pixels(s.BarLeftTwips), Pixels(s.BarTopTwips), BarWidth - BarScrollWidth,
                           BarHeight);
    Selectscroll->setGeometry(Selectbox->geometry().right() + 1, Pixels(s.BarTopTwips), BarScrollWidth, BarHeight);
    SelectIndex->setGeometry(20, -2, Selectbox->contentsRect().width() - 20, Selectbox->contentsRect().height() + 2);
    compactSize_ = client;
    if (!isMaximized() && !isMinimized()) {
        resize(client);
        CentreOnScreen(this);
    }
    pc::SetControlEnabled(pc::CONFIGURE_DRIVES, false);
    pc::SetControlEnabled(pc::CONFIGURE_ALIAS, false);
    Selectscroll->setValue(Options.LogIndex);
}

platform::GridSize frmMain::ShowOperationLayout() {
    layout_ = pc::Layout::Operation;
    statusBar()->show();
    const OperationLayoutSize s = ComputeOperationLayout(ScreenWidthTwips(), WindowHeightTwips());
    const int width = Pixels(s.ImageWidthTwips);
    const int height = Pixels(s.ImageHeightTwips);
    const int left = std::max(0, (Form->width() - width) / 2);
    Imagebox->setGeometry(left, GridTop, width, height);
    const int statusTop = GridTop + height + StatusGap;
    LegendFrame->setGeometry(left, statusTop, LegendFrameWidth, StatusFrameHeight);
    ProgressFrame->setGeometry(left + width - ProgressFrameWidth, statusTop, ProgressFrameWidth, StatusFrameHeight);
    SetBrowserVisible(false);
    Indexbox1->hide();
    Indexbox2->hide();
    SetOperationVisible(true);
    for (int i : {1, 2, 3, 4, 5, 6, 9, 10, 11, 12}) Status[i]->show();
    ClearGrid();
    return {s.GridColumns, s.GridRows};
}

void frmMain::FormResize() {
    // While an operation runs in its layout, the window manager's minimise, restore or
    // maximise changes only the window: the operation keeps its grid and its windows, and the
    // layout is chosen again when the operation has ended.
    if (layout_ == pc::Layout::Operation && InputBlocked()) return;
    UiReady = false;
    RemoveTooltip();
    if (isMinimized()) {
        CloseSecondaryWindows();
        RunMenuAction(MAIN_MINIMISED);
    }
    if (!StartupDone) return;
    if (!isMinimized() && !isMaximized()) {
        ShowCompactLayout();
        Options.WinState = 2;
        setWindowTitle(MainCaption);
    } else if (isMaximized() && !isMinimized()) {
        // A minimised window keeps its maximised flag; only a window on the screen is laid out.
        ShowFullLayout();
        for (QWidget* w : std::initializer_list<QWidget*>{Frame1, Command1, Command2, Command3, Command4, Command6,
                                                          Command8, Picture1, Picture2})
            w->show();
        Scroll->setVisible(Browser.ScrollVisible);
        Picture2->setVisible(Options.LogIndex >= 0 && Options.LogIndex < LogicalDriveCount &&
                             LogicalDrives[Options.LogIndex].BackupDrive != 0);
        pc::SetControlEnabled(pc::CONFIGURE_DRIVES, true);
        pc::SetControlEnabled(pc::CONFIGURE_ALIAS, true);
        setWindowTitle(MainCaption);
        Options.WinState = 0;
        if (AutoRunning) return;
        RefreshBrowser();
    }
    SaveSettings();
    DrawPartitionBar();
    repaint();
    UiReady = true;
}

void frmMain::DrawPartitionBar() {
    const int v = Selectscroll->value();
    Selectbox->Cls();
    SelectIndex->Cls();
    if (LogicalDriveCount == 0) return;
    const QString label = QString::fromStdString(DriveLabel(v, false));
    const QString text = QString::fromStdString(DriveRowText(v));
    if (v == Options.LogIndex) {
        if (DriveSelected(v) || Busy == 2) Selectbox->PaintPicture(SelectionMark(), 2, 2);
        SelectIndex->show();
        SelectIndex->Print(4, 2, label);
        SelectIndex->Print(24, 2, text);
    } else {
        SelectIndex->hide();
        Selectbox->Print(24, 0, label);
        if (DriveSelected(v)) Selectbox->PaintPicture(SelectionMark(), 2, 2);
        Selectbox->Print(44, 0, text);
    }
    // The browser's scroll bar takes the keyboard, unless the user is on the partition bar.
    if (Scroll->isVisible() && !Selectbox->hasFocus()) Scroll->setFocus();
}

void frmMain::Timer1Timer() {
    // While an operation runs it keeps the boxes itself, in its own formats.
    if (Busy == 0) {
        const double now = pc::Now();
        SetDateTime(QString::fromStdString(DateBoxText(now)), QString::fromStdString(TimeBoxText(now)));
    }
    // The rest of the tick belongs to the automatic backup schedule. Nothing starts inside
    // another operation, a listing, a window that holds the schedule back or a modal window: the
    // tick of such a second is simply not taken. A scheduled run started here drops the input
    // made during it like any other operation.
    if (ScheduleHeldBack()) return;
    OperationScope scope;
    RunMenuAction(SCHEDULE_TICK);
}

void frmMain::ClearGrid() { Imagebox->Cls(); }

void frmMain::PaintCell(int column, int row, platform::CellPicture picture) {
    Imagebox->PaintPicture(CellPixmap(picture), column * 8 + 1, row * 8 + 1);
}

void frmMain::PaintCells(const std::vector<Cell>& cells) {
    QPainter* g = Imagebox->BeginPainting();
    QRect changed;
    // One pixmap per kind of cell for the whole batch.
    std::map<platform::CellPicture, QPixmap> pictures;
    for (const Cell& c : cells) {
        auto made = pictures.find(c.Picture);
        if (made == pictures.end()) made = pictures.emplace(c.Picture, CellPixmap(c.Picture)).first;
        const QPixmap& picture = made->second;
        const QPoint at(c.Column * 8 + 1, c.Row * 8 + 1);
        g->drawPixmap(at, picture);
        changed |= QRect(at, picture.size());
    }
    Imagebox->EndPainting(changed);
}

void frmMain::ClearBar() { Progressbox->Cls(); }

void frmMain::PaintBar(int x) { PaintBarSlices(x, x); }

void frmMain::PaintBarSlices(int x, int last) {
    x = std::max(x, 0);
    last = std::min(last, 304);
    if (x > last) return;
    const QPixmap slice = ProgressSlice(Progressbox->contentsRect().height());
    QPainter* g = Progressbox->BeginPainting();
    for (int i = x; i <= last; ++i) g->drawPixmap(i, 0, slice);
    Progressbox->EndPainting(QRect(x, 0, last - x + slice.width(), slice.height()));
}

void frmMain::SetStatusText(int index, const QString& text) {
    if (index >= 1 && index <= 12) Status[index]->setText(text);
}

void frmMain::SetStatusVisible(int index, bool visible) {
    if (index >= 1 && index <= 12) Status[index]->setVisible(visible);
}

void frmMain::SetDateTime(const QString& date, const QString& time) {
    if (!date.isEmpty()) Date->setText(date);
    if (!time.isEmpty()) Time->setText(time);
}

void frmMain::ShowOutcome(const QString& text) {
    refusedText_.clear();
    statusBar()->showMessage(text);
}

void frmMain::ShowInputRefused(const QString& holder) {
    const QString text =
        holder.isEmpty() ? QString(RefusedDuringOperationText) : QString(RefusedWhileWindowOpenText).arg(holder);
    if (refusedText_.isEmpty()) beforeRefusal_ = statusBar()->currentMessage();
    refusedText_ = text;
    statusBar()->showMessage(text);
    QTimer::singleShot(RefusalShownMs, this, [this, text] {
        if (refusedText_ == text && !InputBlocked()) EndInputRefused();
    });
}

void frmMain::EndInputRefused() {
    if (refusedText_.isEmpty()) return;
    if (statusBar()->currentMessage() == refusedText_) statusBar()->showMessage(beforeRefusal_);
    refusedText_.clear();
}

QString frmMain::OutcomeText() const { return statusBar()->currentMessage(); }

void frmMain::BackupClick() {
    {
        OperationScope scope;
        // The line told how the last operation ended; this one has not ended yet.
        ShowOutcome({});
        if (!BackUpSelectedDrives()) {
            ShowOutcome(QString::fromStdString(OperationNotRunText("Backup")));
            return;
        }
    }
    ShowOutcome(QString::fromStdString(OperationOutcomeText("Backup", CountSelectedDrives(), true)));
}

void frmMain::RestoreClick() {
    {
        OperationScope scope;
        RestoreSelectedDrives();
    }
    // The restore ends by asking the system to restart.
    EndProgramForRestart(this);
}

void frmMain::VerifyClick() {
    {
        OperationScope scope;
        ShowOutcome({});
        if (!VerifySelectedDrives()) {
            ShowOutcome(QString::fromStdString(OperationNotRunText("Verify")));
            return;
        }
    }
    ShowOutcome(QString::fromStdString(OperationOutcomeText("Verify", CountSelectedDrives(), false)));
}

void frmMain::FilesClick() {
    CloseSecondaryWindows();
    if (pc::ControlText(pc::Command3) == "Compare") {
        if (!RunMenuAction(COMPARE_PARTITION)) {
            pc::SetControlText(pc::Command3, "Files");
            ShowMessage(NotInThisBuildText, 0, true);
        }
        return;
    }
    ShowFullLayout();
    RefreshBrowser();
}

void frmMain::FilesBackupClick() {
    OperationScope scope;
    ShowOutcome({});
    // The drive shown on the partition bar is the one brought up to date; the changed-files
    // backup is the action registered for the button (operations/BackUpChangedFiles.h), run
    // inside the button's frame: the program is busy until it is over.
    Options.LogIndex = static_cast<std::int16_t>(Selectscroll->value());
    const std::uint8_t busy = Busy;
    Busy = 1;
    RunMenuAction(pc::Command7);
    Busy = busy;
}

void frmMain::RestoreFilesClick() {
    OperationScope scope;
    ShowOutcome({});
    // The restore of the selected entry is the action registered for the button
    // (operations/RestoreFiles.h), run inside the button's frame: the schedule's tick starts
    // nothing from its question to its last error window.
    const std::uint8_t busy = Busy;
    Busy = 1;
    RunMenuAction(pc::Command8);
    Busy = busy;
}

void frmMain::UpOneLevelClick() {
    RunMenuAction(pc::Command6);
    // At the root nothing is listed again; the keyboard goes back to the panes.
    if (Scroll->isVisible()) Scroll->setFocus();
}

void frmMain::SelectscrollChange() {
    const int v = Selectscroll->value();
    const bool copied = v >= 0 && v < LogicalDriveCount && (LogicalDrives[v].Flags & FlagBackedUp);
    pc::SetControlEnabled(pc::Command7, copied);
    pc::SetControlEnabled(pc::Command8, copied);
    DrawPartitionBar();
}

void frmMain::SelectboxDblClick() {
    const int v = Selectscroll->value();
    if (v < 0 || v >= LogicalDriveCount || !(LogicalDrives[v].Flags & FlagPaired)) return;
    Options.LogIndex = static_cast<std::int16_t>(v);
    UpdateFileButtons();
    if (isMaximized()) RefreshBrowser();
    DrawPartitionBar();
}

void frmMain::SelectIndexDblClick() {
    if (UiReady) ToggleDriveSelection(Options.LogIndex);
    DrawPartitionBar();
}

void frmMain::MenuClick(int id) {
    // What a menu item opens or runs gets the input; the main window gets none meanwhile.
    OperationScope scope;
    switch (id) {
        case pc::CONFIGURE_OPTIONS:
            frmOptions::Open();
            return;
        case pc::SELECT_MENU:
            frmSelect::Open();
            return;
        case pc::AUTOMATIC_ENABLE:
            Options.AutoOptions ^= AutoDisabled;
            SetAutomaticChecks();
            SaveSettings();
            return;
        case pc::AUTOMATIC_FILES:
            Options.AutoOptions ^= AutoFullBackup;
            SetAutomaticChecks();
            SaveSettings();
            return;
        case pc::HELP_CONTENTS:
            QtHelpViewer::OpenContents();
            return;
        case pc::HELP_ABOUTZELVORIN:
            frmHelp::Open();
            return;
        default:
            if (!RunMenuAction(id)) ShowMessage(NotInThisBuildText, 0, true);
            return;
    }
}

void frmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) FormResize();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The window manager settles a maximised window's size after the state change, and may do
    // so late, while start-up is still running: the full layout follows every size it gets.
    if (isMaximized() && !isMinimized() && layout_ == pc::Layout::Full) PlaceFullControls();
    // The normal-size window has a fixed size: a drag on its border would only stretch it into
    // an empty area. It takes its size back once the window manager's change is over, unless
    // that change was a maximise (the full layout then follows the state change).
    if (layout_ == pc::Layout::Compact && !isMaximized() && !isMinimized() && !compactSize_.isEmpty() &&
        size() != compactSize_)
        QTimer::singleShot(0, this, [this] {
            if (layout_ == pc::Layout::Compact && !isMaximized() && !isMinimized() && size() != compactSize_)
                resize(compactSize_);
        });
}

void frmMain::closeEvent(QCloseEvent* event) {
    // While an operation runs the Close item of the system menu is greyed; a close asked for
    // meanwhile is refused now and not kept for later.
    if (Busy != 0 || InputBlocked() || !pc::ControlEnabled(pc::SystemClose)) {
        event->ignore();
        return;
    }
    // Unload.
    CloseSecondaryWindows();
    MainWindowHandle = 0;
    SaveWindowHandle();
    event->accept();
    emit Unloaded();
}

void frmMain::RequestControlTooltip(QWidget* control) {
    if (control == Command1)
        RequestTooltip(control, TipBackup);
    else if (control == Command2)
        RequestTooltip(control, TipRestore);
    else if (control == Command4)
        RequestTooltip(control, TipVerify);
    else if (control == Command3)
        RequestTooltip(control, TipFiles);
    else if (control == Command7)
        RequestTooltip(control, TipFilesBackup);
    else if (control == Command8)
        RequestTooltip(control, TipRestoreFiles);
    else if (control == Command6) {
        CloseSecondaryWindows();
        RequestTooltip(control, TipUpOneLevel);
    } else if (control == Selectbox || control == SelectIndex) {
        RequestTooltip(control, TipPartitionBar);
    } else if (control == Picture3) {
        RequestTooltip(control, TipProductIcon, false);
    }
}

bool frmMain::DriveBarKey(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            Selectscroll->setValue(Selectscroll->value() - 1);
            return true;
        case Qt::Key_Down:
        case Qt::Key_Right:
            Selectscroll->setValue(Selectscroll->value() + 1);
            return true;
        case Qt::Key_Home:
            Selectscroll->setValue(Selectscroll->minimum());
            return true;
        case Qt::Key_End:
            Selectscroll->setValue(Selectscroll->maximum());
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            SelectboxDblClick();
            return true;
        case Qt::Key_Space:
            if (Selectscroll->value() == Options.LogIndex) SelectIndexDblClick();
            return true;
        default:
            return false;
    }
}

void frmMain::DateKey(int key) {
    // The hidden key of the Date box turns the Files button into the partition comparison.
    if (key == Qt::Key_C) pc::SetControlText(pc::Command3, "Compare");
}

void frmMain::TimeKey(int key) {
    // The hidden keys of the Time box open the two technical tables.
    int id = 0;
    if (key == Qt::Key_T)
        id = TECHNICAL_TABLE1;
    else if (key == Qt::Key_C)
        id = TECHNICAL_TABLE2;
    if (id == 0) return;
    CloseSecondaryWindows();
    if (!RunMenuAction(id)) ShowMessage(NotInThisBuildText, 0, true);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Picture1 || watched == Picture2 || watched == Scroll) {
        if (PaneEvent(static_cast<QWidget*>(watched), event)) return true;
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseMove) {
        if (watched == Form || watched == Frame1 || watched == Filesframe) {
            RemoveTooltip();
            static_cast<QWidget*>(watched)->update();
        } else if (auto* w = qobject_cast<QWidget*>(watched)) {
            RequestControlTooltip(w);
            // A control's move ends here: passed on, it would reach the background beneath and
            // take the tooltip down again. Moves with a button held go on to the control.
            if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) return true;
        }
    } else if (event->type() == QEvent::KeyPress && watched == Selectbox) {
        if (DriveBarKey(static_cast<QKeyEvent*>(event)->key())) return true;
    } else if (event->type() == QEvent::KeyPress && (watched == Date || watched == Time)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == Date)
            DateKey(key);
        else
            TimeKey(key);
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace zelvorin
