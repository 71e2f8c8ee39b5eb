/*
 * Qt windows of the setup: a full-screen blue background, the fixed-size setup window that mirrors
 * SetupWindow, and a modal message window, with QtSetupView as the SetupView over them. The page
 * procedures change SetupWindow and then call ShowPage or ShowStep; these run frmSetup::Render,
 * which copies every field of that state into the widgets. The widgets' signals call back into
 * PressOk, PressBack, PressExitSetup, SetFolderText, the drive-row procedures and HeartbeatTick.
 * Closing the setup window sets PageCounter to Ended and emits Ended. EndSetup calls AllowClose
 * first, so that a close is not refused while CloseGreyed is set.
 */
#include "setup/frmSetup.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTextOption>

#include <algorithm>

#include "platform/Sound.h"
#include "shell/QtPictures.h"
#include "shell/QtWindows.h"

namespace zelvorin {
namespace {

constexpr int WindowWidth = 640;
constexpr int WindowHeight = 400;
// Shared by the delegate's row height and the list's height, so rows and list always agree.
constexpr int ListRowPixels = 14;  // rows of 210 twips
// The list's default height: 10 rows of 14 pixels plus 4 for its frame, which is 144 pixels.
constexpr int ListFullRows = 10;
constexpr int ListTop = 176;
// The drive list's tab stops in dialog units.
constexpr int TabStops[] = {24, 61, 107, 140, 168, 220, 270};

// Draws list rows with the list box's tab stops (dialog units: a quarter of the average
// character width of the list's font).
class TabStopDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The item's text is cleared before the style draws it, so the style paints only the
    // background and selection; the text is then drawn once with the tab array.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const QString text = plain.text;
        plain.text.clear();
        plain.widget->style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        // A dialog unit is a quarter of the font's average character width; with a font whose
        // capitals are wide, the unit grows so that an eight-digit serial keeps to its column.
        const QFontMetrics metrics(option.font);
        // Example: an average width of 7 gives 1.75; if "DDDDDDDD" is 76 pixels wide, (76+4)/37 ≈
        // 2.16 is larger and wins, so the first stop lands near 52 pixels.
        const double unit = std::max(metrics.averageCharWidth() / 4.0,
                                     (metrics.horizontalAdvance("DDDDDDDD") + 4) / double(TabStops[1] - TabStops[0]));
        QTextOption layout;
        QList<qreal> stops;
        for (const int stop : TabStops) stops.append(stop * unit);
        layout.setTabArray(stops);
        layout.setWrapMode(QTextOption::NoWrap);
        painter->save();
        // The colour follows the selection, so selected rows use the highlighted-text colour.
        painter->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                              : option.palette.text().color());
        painter->drawText(QRectF(option.rect).adjusted(2, 0, 0, 0), text, layout);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Only the height is fixed; the width still comes from the base delegate.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), ListRowPixels);
    }
};

// The parent owns the new label through Qt's parent-child tree; it gets a fixed geometry and, when
// asked, a bold font.
QLabel* NewLabel(QWidget* parent, int x, int y, int w, int h, bool bold = false) {
    auto* label = new QLabel(parent);
    label->setGeometry(x, y, w, h);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

}  // namespace

// The heart is two cubic curves from the bottom point (0,22) up to the dip at (0,-14) and back,
// drawn with its centre 2 pixels below the middle; the small one is scaled to 0.78 and filled a
// darker red.
QPixmap HeartPicture(bool large) {
    const int size = 64;
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter g(&picture);
    g.setRenderHint(QPainter::Antialiasing);
    const double s = large ? 1.0 : 0.78;
    g.translate(size / 2.0, size / 2.0 + 2);
    g.scale(s, s);
    QPainterPath heart;
    heart.moveTo(0, 22);
    heart.cubicTo(-34, -2, -24, -30, 0, -14);
    heart.cubicTo(24, -30, 34, -2, 0, 22);
    g.setPen(QPen(QColor(96, 0, 0), 2));
    g.setBrush(large ? QColor(220, 0, 0) : QColor(150, 0, 0));
    g.drawPath(heart);
    return picture;
}

// --- background -------------------------------------------------------------------------------

frmBackground::frmBackground(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool) {
    setWindowTitle(BackgroundCaption);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Blue falls evenly from 255 at the top to 0 at the bottom, because (y/2)*(510/h) is about
// 255*y/h. Example: h=400, y=200 gives 255-127.5, which becomes 127. A height of 0 or less gives
// black.
int frmBackground::BandBlue(int y, int height) {
    if (height <= 0) return 0;
    const double b = 255.0 - (y / 2) * (510.0 / height);
    return b < 0 ? 0 : static_cast<int>(b);
}

void frmBackground::paintEvent(QPaintEvent*) {
    QPainter g(this);
    const int h = height();
    // Bands start every 2 pixels and are 3 tall, starting 1 pixel above y, so they overlap and
    // leave no gaps; the loop also includes y equal to the height.
    for (int y = 0; y <= h; y += 2) g.fillRect(0, y - 1, width(), 3, QColor(0, 0, BandBlue(y, h)));
    QFont caption("Arial", 24);
    caption.setBold(true);
    caption.setItalic(true);
    g.setFont(caption);
    const int baseline = QFontMetrics(caption).ascent();
    g.setPen(Qt::black);
    // The black copy is drawn 4 pixels right and down first, so the white copy on top gets a
    // shadow.
    g.drawText(8, 8 + baseline, BackgroundCaption);
    g.setPen(Qt::white);
    g.drawText(4, 4 + baseline, BackgroundCaption);
}

// --- setup window -----------------------------------------------------------------------------

frmSetup::frmSetup(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setFixedSize(WindowWidth, WindowHeight);
    Frame1 = new QFrame(this);
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setGeometry(10, 10, 68, 68);
    Picture1 = NewLabel(Frame1, 2, 2, 64, 64);
    Picture1->setPixmap(ProductPicture(64));
    Picture2 = NewLabel(this, WindowWidth - 78, 12, 64, 64);
    TitleLabel = NewLabel(this, 90, 24, WindowWidth - 180, 40, true);
    TitleLabel->setAlignment(Qt::AlignCenter);
    TitleLabel->setWordWrap(true);
    TextLabel = NewLabel(this, 24, 88, WindowWidth - 48, 64, true);
    TextLabel->setWordWrap(true);
    TextLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Text1 = new QLineEdit(this);
    Text1->setGeometry(24, 160, WindowWidth - 48, 24);
    FolderCaption = NewLabel(this, 24, 160, 60, 20, true);
    FolderCaption->setText("Folder:");
    FolderValue = NewLabel(this, 90, 160, WindowWidth - 114, 20);
    StepLabel = NewLabel(this, 24, 200, WindowWidth - 48, 20);
    ErrorLabel = NewLabel(this, 24, 230, WindowWidth - 48, 40);
    ErrorLabel->setWordWrap(true);
    HeaderLabel = NewLabel(this, 12, ListTop - 18, WindowWidth - 24, 16);
    List1 = new QListWidget(this);
    List1->setItemDelegate(new TabStopDelegate(List1));
    // The list starts at its full 10-row height; Render resets that height on each page from
    // ListRowsShown.
    List1->setGeometry(12, ListTop, WindowWidth - 24, ListFullRows * ListRowPixels + 4);
    List1->setUniformItemSizes(true);
    LargePicture = NewLabel(this, WindowWidth / 2 - 64, 110, 128, 128);
    LargePicture->setPixmap(ProductPicture(128));
    ExitButton = new QPushButton("Exit Setup", this);
    BackButton = new QPushButton("Back", this);
    OkButton = new QPushButton("Ok", this);
    // With auto-default off, a focused button does not become the default; Return in the folder
    // box reaches PressOk through returnPressed instead.
    ExitButton->setAutoDefault(false);
    BackButton->setAutoDefault(false);
    OkButton->setAutoDefault(false);
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);

    connect(OkButton, &QPushButton::clicked, this, [] { PressOk(); });
    connect(BackButton, &QPushButton::clicked, this, [] { PressBack(); });
    connect(ExitButton, &QPushButton::clicked, this, [] { PressExitSetup(); });
    // textEdited fires only for user edits, not for the setText in Render, so showing a page does
    // not feed the text back into SetFolderText.
    connect(Text1, &QLineEdit::textEdited, this, [](const QString& t) { SetFolderText(t.toStdString()); });
    connect(Text1, &QLineEdit::returnPressed, this, [] { PressOk(); });
    connect(List1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ClickDriveRow(List1->row(item)); });
    connect(List1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { DoubleClickDriveRow(List1->row(item)); });
    // The timer runs only while Render sees TimerOn.
    connect(Timer1, &QTimer::timeout, this, [] { HeartbeatTick(); });
}

// Called after every change to SetupWindow; each widget is set from that state alone.
void frmSetup::Render() {
    const SetupWindowState& w = SetupWindow;
    setWindowTitle(QString::fromStdString(w.Caption));
    TitleLabel->setText(QString::fromStdString(w.Title));
    TextLabel->setText(QString::fromStdString(w.Text));
    TextLabel->setVisible(w.TextVisible);
    QFont f = TextLabel->font();
    f.setBold(w.TextBold);
    TextLabel->setFont(f);
    Text1->setVisible(w.TextBoxVisible);
    // setText moves the cursor and clears undo, so the box is only written when its text differs,
    // which leaves the user's typing undisturbed.
    if (Text1->text().toStdString() != w.TextBoxText) Text1->setText(QString::fromStdString(w.TextBoxText));
    FolderCaption->setVisible(w.FolderVisible);
    FolderValue->setVisible(w.FolderVisible);
    FolderValue->setText(QString::fromStdString(w.FolderText));
    StepLabel->setText(QString::fromStdString(w.StepText));
    StepLabel->setVisible(!w.StepText.empty());
    ErrorLabel->setText(QString::fromStdString(w.ErrorText));
    ErrorLabel->setVisible(!w.ErrorText.empty());
    HeaderLabel->setText(w.HeaderVisible ? QString::fromStdString(WizardHeader) : QString());
    HeaderLabel->setVisible(w.HeaderVisible);

    List1->setVisible(w.ListVisible);
    // The rows are rebuilt on each render. After the clear, a ListSelected of -1 or one past the
    // last row leaves nothing selected.
    List1->clear();
    for (const std::string& row : w.ListRows) List1->addItem(QString::fromStdString(row));
    // Example: ListRowsShown 3 gives 3*14+4 = 46 pixels; 0 gives the full 144.
    const int rows = w.ListRowsShown > 0 ? w.ListRowsShown : ListFullRows;
    List1->setFixedHeight(rows * ListRowPixels + 4);
    if (w.ListSelected >= 0 && w.ListSelected < List1->count()) List1->setCurrentRow(w.ListSelected);

    // Until the final page the top-left picture is the product picture.
    if (!w.RightPictureVisible) {
        // Built once, it puts the product picture back after the heartbeat has painted hearts into
        // Picture1.
        static const QPixmap product = ProductPicture(64);
        Picture1->setPixmap(product);
    }
    Picture2->setVisible(w.RightPictureVisible);
    LargePicture->setVisible(w.LargePictureVisible);

    auto place = [](QPushButton* b, const SetupButton& state) {
        b->setText(QString::fromStdString(state.Caption));
        b->setVisible(state.Visible);
        b->setEnabled(state.Enabled);
    };
    place(ExitButton, w.ExitButton);
    place(BackButton, w.BackButton);
    place(OkButton, w.OkButton);
    const int top = WindowHeight - 42;
    ExitButton->setGeometry(16, top, 110, 28);
    BackButton->setGeometry(WindowWidth / 2 - 55, top, 110, 28);
    // Both widths end at pixel 624: the wide button starts at 444 and is 180 wide, the normal one
    // starts at 514 and is 110 wide.
    OkButton->setGeometry(w.OkWide ? WindowWidth - 196 : WindowWidth - 126, top, w.OkWide ? 180 : 110, 28);
    // Focus falls back to "Exit Setup" when FocusOnOk is false or Ok is hidden or disabled.
    if (w.FocusOnOk && OkButton->isVisible() && OkButton->isEnabled())
        OkButton->setFocus();
    else if (ExitButton->isEnabled())
        ExitButton->setFocus();
    // Started only when inactive, so a repeated render does not restart the 100 ms interval.
    if (w.TimerOn && !Timer1->isActive()) Timer1->start();
    if (!w.TimerOn) Timer1->stop();
}

void frmSetup::PaintHearts(bool swapped) {
    // The large heart is on the left when not swapped; each swap exchanges the sizes.
    Picture1->setPixmap(HeartPicture(!swapped));
    Picture2->setPixmap(HeartPicture(swapped));
}

void frmSetup::closeEvent(QCloseEvent* event) {
    // While CloseGreyed is set, a close is refused unless AllowClose has set closing_.
    if (SetupWindow.CloseGreyed && !closing_) {
        event->ignore();
        return;
    }
    event->accept();
    Timer1->stop();
    emit Closed();
}

// --- message window ---------------------------------------------------------------------------

frmSetupMessage::frmSetupMessage(const QString& text, const QString& rightCaption, QWidget* setupWindow)
    : QDialog(setupWindow, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint) {
    setWindowTitle("Important Message");
    setModal(true);
    setFixedSize(420, 170);
    Frame1 = new QFrame(this);
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setGeometry(10, 10, 400, 100);
    Label1 = new QLabel(text, Frame1);
    Label1->setGeometry(8, 8, 384, 84);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignCenter);
    ExitButton = new QPushButton("Exit Setup", this);
    ExitButton->setGeometry(20, 124, 110, 28);
    RightButton = new QPushButton(rightCaption, this);
    RightButton->setGeometry(290, 124, 110, 28);
    // Enter chooses the right button ("Retry", "Back" or "No"), never "Exit Setup".
    RightButton->setDefault(true);
    RightButton->setFocus();
    connect(RightButton, &QPushButton::clicked, this, [this] {
        closing_ = true;
        accept();
    });
    connect(ExitButton, &QPushButton::clicked, this, [this] {
        // The flag is set before reject, so ExitChosen gives the answer once exec has returned.
        exitChosen_ = true;
        closing_ = true;
        reject();
    });
    // Centred horizontally, 1320 twips (88 pixels) below the top of the setup window.
    if (setupWindow) {
        const QRect s = setupWindow->frameGeometry();
        // Centred on the setup window's frame and 88 pixels below its top.
        move(s.left() + (s.width() - width()) / 2, s.top() + 88);
    }
}

void frmSetupMessage::closeEvent(QCloseEvent* event) {
    // Its Close item is greyed: only the two buttons close it.
    if (!closing_)
        event->ignore();
    else
        event->accept();
}

// --- the view ---------------------------------------------------------------------------------

QtSetupView::QtSetupView() {
    // Both windows have no parent; this view deletes them in its destructor.
    background_ = new frmBackground;
    setup_ = new frmSetup;
    connect(setup_, &frmSetup::Closed, this, [this] {
        // Any close of the setup window, the title-bar one included, marks the setup as ended.
        if (PageCounter != SetupPage::Ended) PageCounter = SetupPage::Ended;
        emit Ended();
    });
}

QtSetupView::~QtSetupView() {
    delete setup_;
    delete background_;
}

void QtSetupView::ShowWindows(bool withBackground) {
    if (withBackground) background_->showFullScreen();
    // Render comes before show, so the first page appears with its full state; centring follows
    // once the window is shown.
    setup_->Render();
    setup_->show();
    CentreOnScreen(setup_);
    setup_->raise();
    setup_->activateWindow();
}

void QtSetupView::ShowPage() { setup_->Render(); }

void QtSetupView::ShowStep() {
    setup_->Render();
    setup_->repaint();
    // Paint and window-manager events only: the buttons are disabled while the files are copied.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool QtSetupView::ShowSetupMessage(const std::string& text, const std::string& rightCaption) {
    MessagesShown.push_back(text);
    // With preset answers no window is shown, but every text is still recorded in MessagesShown.
    if (answerMessages_) return answerExit_;
    frmSetupMessage message(QString::fromStdString(text), QString::fromStdString(rightCaption), setup_);
    message.exec();
    return message.ExitChosen();
}

bool QtSetupView::AskSetupQuestion(const std::string& text) {
    MessagesShown.push_back(text);
    if (answerQuestions_) return answerYes_;
    // The question reuses the message window: the right button is "No" and the left one is
    // relabelled "Yes", so ExitChosen being true means "Yes".
    frmSetupMessage question(QString::fromStdString(text), "No", setup_);
    question.ExitButton->setText("Yes");
    question.exec();
    return question.ExitChosen();
}

void QtSetupView::PaintHearts(bool swapped) { setup_->PaintHearts(swapped); }

void QtSetupView::PlaySound(const std::string& file) {
    // Played asynchronously, with no default sound when the file cannot be played.
    platform::sndPlaySoundA(file, platform::SND_ASYNC | platform::SND_NODEFAULT);
}

void QtSetupView::EndSetup() {
    // AllowClose first, so closeEvent accepts the close even when CloseGreyed is set.
    setup_->AllowClose();
    setup_->close();
    background_->close();
    emit Ended();
}

}  // namespace zelvorin
