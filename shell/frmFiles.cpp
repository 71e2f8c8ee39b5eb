/*
 * Shows either the changed-files log or the file error log in one list window, with the
 * highlighted row printed into the Indexbox overlay. OpenList picks the items and asks
 * FilesWindowSizeFor for the row count, scroll range and heights. It then applies the narrow or
 * wide layout and has DrawFiles paint rows from the scroll value. FileErrorMode, HighlightRow and
 * LongPath are globals shared by drawing and click handling. Load discards any earlier window, so
 * each open starts fresh.
 */
#include "shell/frmFiles.h"

#include <QCloseEvent>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "disk/LogicalDrives.h"
#include "logs/FilesLog.h"
#include "logs/FileErrors.h"
#include "logs/LogRows.h"
#include "state/MainWindow.h"
#include "shell/QtPictures.h"
#include "shell/QtWindows.h"
#include "state/Settings.h"
#include "state/WindowLayouts.h"

namespace zelvorin {

// Set by OpenList and read by DrawFiles and IndexboxDblClick. LongPath switches the error log's
// highlighted row to its full path.
bool FileErrorMode = false;
int HighlightRow = 0;
bool LongPath = false;

namespace {

QPointer<frmFiles> current;
// When set, this reader replaces FilesLog as the source of the Files log.
std::function<std::vector<FilesWindowItem>()> filesLogReader;

// The DOS directory attribute bit.
constexpr std::uint8_t FolderAttribute = 0x10;
constexpr int RowHeight = 14;
constexpr int PictureTopTwips = 60;
constexpr int ScrollWidthPixels = 16;
// The bar starts after the folder picture's column.
constexpr int BarLeft = 20;

// The narrow layout of the Files log and the wide one of the file error log, in twips (the
// wide highlight bar is given in pixels).
constexpr int NarrowWindowTwips = 5040;
constexpr int NarrowPictureTwips = 4935;
constexpr int NarrowBarTwips = 4575;
constexpr int NarrowScrollLeftTwips = 4690;
constexpr int WideWindowTwips = 8880;
constexpr int WidePictureTwips = 8655;
constexpr int WideBarPixels = 553;
constexpr int WideScrollLeftTwips = 8415;

bool IsFolder(const FilesWindowItem& item) { return item.Attributes & FolderAttribute; }

// Sizes are shown for files only, and only while the main window's current drive keeps them in its
// folder entries (not NTFS).
bool ShowsSize(const FilesWindowItem& item) {
    // When no valid current drive is set, sizes are shown.
    const int i = Options.LogIndex;
    const bool sizes = i < 0 || i >= LogicalDriveCount || ShowsFileSizes(LogicalDrives[i].PartitionType);
    return !IsFolder(item) && sizes;
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Drive index 0 gives "C:", index 1 gives "D:", and so on.
QString LetterText(int driveIndex) { return QString(QChar('C' + driveIndex)) + ":"; }

frmFiles* Load() {
    // Any open window is unloaded and deleted before a new one is made.
    if (current) {
        UnloadWindow(current.data());
        current->deleteLater();
    }
    return new frmFiles();
}

}  // namespace

void SetFilesLogReader(std::function<std::vector<FilesWindowItem>()> reader) { filesLogReader = std::move(reader); }

std::vector<FilesWindowItem> FilesLogItems() {
    if (filesLogReader) return filesLogReader();
    std::vector<FilesWindowItem> items;
    // Reads no further than either ChangedCount or the log's real length, whichever is smaller.
    for (int i = 0; i < ChangedCount && i < static_cast<int>(FilesLog.size()); ++i) {
        const FilesLogEntry& e = FilesLog[static_cast<std::size_t>(i)];
        FilesWindowItem item;
        item.DriveIndex = e.DriveIndex;
        item.Name = e.Name;
        item.Attributes = static_cast<std::uint8_t>(e.Attributes);
        item.DateText = e.DateText;
        item.TimeText = e.TimeText;
        // A non-finite or non-positive size becomes 0.
        item.Size = std::isfinite(e.Size) && e.Size > 0 ? static_cast<std::uint64_t>(e.Size) : 0;
        items.push_back(item);
    }
    return items;
}

std::vector<FilesWindowItem> FileErrorItems() {
    std::vector<FilesWindowItem> items;
    for (const WalkEntry& e : FileErrorList) {
        FilesWindowItem item;
        item.Path = e.Path;
        item.Name = e.Name;
        item.Attributes = e.Attribute;
        item.DateText = e.DateText;
        item.TimeText = e.TimeText;
        item.Size = std::isfinite(e.Size) && e.Size > 0 ? static_cast<std::uint64_t>(e.Size) : 0;
        items.push_back(item);
    }
    return items;
}

frmFiles::frmFiles(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Files log");
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    Picture1 = new QtPictureBox(this, Qt::white, Qt::black, true);
    Indexbox = new QtPictureBox(Picture1, QColor(0, 0, 128), QColor(255, 255, 0), false);
    Scroll = new QScrollBar(Qt::Vertical, this);
    Scroll->setPageStep(1);
    Scroll->hide();
    current = this;
    RegisterSecondaryWindow(this);
    // The designed window: the narrow layout, 19 rows.
    ApplySize(NarrowWindowTwips, NarrowPictureTwips, Pixels(NarrowBarTwips), NarrowScrollLeftTwips);

    connect(Picture1, &QtPictureBox::MouseMoved, this, &frmFiles::PictureMouseMove);
    // The pointer position is recorded first because PictureClick works from pointer_.
    connect(Picture1, &QtPictureBox::Clicked, this, [this](QPoint p) {
        PictureMouseMove(p);
        PictureClick();
    });
    connect(Picture1, &QtPictureBox::DoubleClicked, this, [this](QPoint p) {
        PictureMouseMove(p);
        PictureClick();
    });
    connect(Indexbox, &QtPictureBox::DoubleClicked, this, &frmFiles::IndexboxDblClick);
    connect(Scroll, &QScrollBar::valueChanged, this, &frmFiles::DrawFiles);
}

frmFiles* frmFiles::Current() { return current.data(); }

void frmFiles::ApplySize(int windowWidthTwips, int pictureWidthTwips, int barWidthPixels, int scrollLeftTwips) {
    windowWidthTwips_ = windowWidthTwips;
    const int top = Pixels(PictureTopTwips);
    // The heights come from size_, so OpenList must set size_ before calling this.
    const int height = Pixels(size_.PictureHeightTwips);
    Picture1->setGeometry(0, top, Pixels(pictureWidthTwips), height);
    Indexbox->resize(barWidthPixels, RowHeight);
    // The scroll bar stands over the right edge of the list.
    Scroll->setGeometry(Pixels(scrollLeftTwips), top, ScrollWidthPixels, height);
    // Raised so the scroll bar is drawn over the list's right edge.
    Scroll->raise();
    setFixedSize(ClientSizeForWindowTwips(windowWidthTwips, size_.WindowHeightTwips));
}

void frmFiles::PlaceBar(int row) {
    // The bar's place is counted inside the list's border, like the rows it covers.
    const QPoint inside = Picture1->contentsRect().topLeft();
    // For example, row 3 puts the bar 42 pixels below the list's inner top and 20 pixels in from
    // its inner left.
    Indexbox->move(inside.x() + BarLeft, inside.y() + row * RowHeight);
}

int frmFiles::HighlightBarRow() const {
    const int y = Indexbox->y() - Picture1->contentsRect().top();
    // Reverses PlaceBar: the bar's height inside the border divided by RowHeight gives its row.
    return y / RowHeight;
}

void frmFiles::OpenList(bool fileErrors) {
    FileErrorMode = fileErrors;
    items_ = fileErrors ? FileErrorItems() : FilesLogItems();
    size_ = FilesWindowSizeFor(static_cast<int>(items_.size()), fileErrors);
    if (fileErrors) {
        LongPath = false;
        setWindowTitle("Files error log");
        // The wide layout is used only when the error log has entries. An empty error log falls
        // through to the narrow layout below.
        if (!items_.empty()) ApplySize(WideWindowTwips, WidePictureTwips, WideBarPixels, WideScrollLeftTwips);
    }
    if (!fileErrors || items_.empty())
        ApplySize(NarrowWindowTwips, NarrowPictureTwips, Pixels(NarrowBarTwips), NarrowScrollLeftTwips);
    HighlightRow = 0;
    Scroll->setRange(0, size_.ScrollMax);
    // setValue(0) redraws through valueChanged only when the value actually changes, so DrawFiles
    // is also called directly below.
    Scroll->setValue(0);
    Scroll->setVisible(size_.ScrollVisible);
    // An empty log shows its message in the bar on the top row.
    if (items_.empty()) {
        Picture1->Cls();
        Indexbox->Cls();
        PlaceBar(0);
        Indexbox->Print(4, 0, fileErrors ? "Files error log is empty" : "Files log is empty");
    } else {
        DrawFiles();
    }
    CentreHorizontally(this);
}

void frmFiles::DrawFiles() {
    if (items_.empty()) return;
    Picture1->Cls();
    const int scroll = size_.ScrollVisible ? Scroll->value() : 0;
    const QPixmap folder = FolderIcon();
    for (int r = 0; r < size_.VisibleRows; ++r) {
        const std::size_t e = static_cast<std::size_t>(scroll + r);
        // A log shorter than the visible rows stops here and leaves the rest blank.
        if (e >= items_.size()) break;
        const FilesWindowItem& item = items_[e];
        const int y = r * RowHeight;
        const bool size = ShowsSize(item);
        const QString sizeText = QString::number(item.Size);
        if (IsFolder(item)) Picture1->PaintPicture(folder, 2, y);
        if (!FileErrorMode) {
            // Text in the highlighted row is placed 20 pixels further left than in the list,
            // because the bar starts at BarLeft. For example, the name goes at 20 in the bar,
            // which is 40 in the list.
            if (r == HighlightRow) {
                Indexbox->Cls();
                Indexbox->Print(4, 0, LetterText(item.DriveIndex));
                Indexbox->Print(20, 0, Text(item.Name));
                Indexbox->Print(108, 0, Text(item.DateText));
                Indexbox->Print(160, 0, Text(item.TimeText));
                if (size) Indexbox->Print(216, 0, sizeText);
            } else {
                Picture1->Print(24, y, LetterText(item.DriveIndex));
                Picture1->Print(40, y, Text(item.Name));
                Picture1->Print(128, y, Text(item.DateText));
                Picture1->Print(180, y, Text(item.TimeText));
                if (size) Picture1->Print(236, y, sizeText);
            }
        } else {
            const QString location = Text(FileErrorLocation(item.Path, item.Name));
            if (r == HighlightRow) {
                Indexbox->Cls();
                // In long-path mode the bar shows only the full path, with no date, time or size.
                if (LongPath) {
                    Indexbox->Print(4, 0, Text(item.Path));
                } else {
                    Indexbox->Print(4, 0, location);
                    Indexbox->Print(362, 0, Text(item.DateText));
                    Indexbox->Print(414, 0, Text(item.TimeText));
                    if (size) Indexbox->Print(470, 0, sizeText);
                }
            } else {
                Picture1->Print(24, y, location);
                Picture1->Print(382, y, Text(item.DateText));
                Picture1->Print(434, y, Text(item.TimeText));
                if (size) Picture1->Print(490, y, sizeText);
            }
        }
    }
    PlaceBar(HighlightRow);
}

void frmFiles::PictureMouseMove(QPoint position) { pointer_ = position; }

void frmFiles::PictureClick() {
    if (size_.VisibleRows == 0) return;
    // The list's margin below the last row counts as the last row.
    const int row = std::clamp(pointer_.y() / RowHeight, 0, size_.VisibleRows - 1);
    // A pointer above the list, or a click on the row already highlighted, causes no redraw.
    if (pointer_.y() < 0 || row == HighlightRow) return;
    HighlightRow = row;
    DrawFiles();
}

void frmFiles::IndexboxDblClick() {
    // The long-path toggle works only in the error log and only when it has entries.
    if (!FileErrorMode || items_.empty()) return;
    LongPath = !LongPath;
    DrawFiles();
}

void frmFiles::closeEvent(QCloseEvent* event) {
    // Closing always ends long-path mode, so the next error log starts with short locations.
    LongPath = false;
    QDialog::closeEvent(event);
}

frmFiles* frmFiles::OpenFilesLog() {
    CloseSecondaryWindows();
    frmFiles* window = Load();
    window->OpenList(false);
    window->show();
    return window;
}

frmFiles* frmFiles::OpenFileErrorLog() {
    CloseSecondaryWindows();
    frmFiles* window = Load();
    window->OpenList(true);
    window->show();
    return window;
}

// Runs modally through exec and, unlike the Open functions, leaves other secondary windows open.
void frmFiles::ShowFilesLogModal() {
    frmFiles* window = Load();
    window->OpenList(false);
    window->exec();
}

void frmFiles::ShowFileErrorLogModal() {
    frmFiles* window = Load();
    window->OpenList(true);
    window->exec();
}

}  // namespace zelvorin
