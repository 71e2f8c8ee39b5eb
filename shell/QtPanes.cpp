// The browser panes of the main window: drawing the two-sided listing row against row, and the
// mouse, wheel and keys that move through it. What each action does to the browser state is
// filesys/BrowserNavigation; this file only draws that state and turns input into those calls.
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QWheelEvent>

#include "disk/LogicalDrives.h"
#include "filesys/Browser.h"
#include "filesys/BrowserNavigation.h"
#include "fs/FatReader.h"
#include "fs/Listing.h"
#include "state/DriveRows.h"
#include "shell/QtPictures.h"
#include "state/Settings.h"
#include "state/WindowLayouts.h"
#include "shell/frmMain.h"
#include "shell/frmToolTip.h"

namespace zelvorin {
namespace {

namespace pc = platform;

// Columns of a row in pixels from the pane's left edge; the highlight bar starts 20 pixels in,
// so inside it the same columns lie 20 pixels further left.
constexpr int IconColumn = 2;
constexpr int NameColumn = 24;
constexpr int DateColumn = 112;
constexpr int TimeColumn = 164;
constexpr int SizeColumn = 220;
constexpr int BarOffset = 20;
// The pane tooltip stands 270 twips below and 260 twips right of the pane's top-left corner.
constexpr int TooltipDown = 18;
constexpr int TooltipRight = 17;

const QColor GreyPane(192, 192, 192);

const LogicalDrive* CurrentDrive() {
    const int i = Options.LogIndex;
    if (i < 0 || i >= LogicalDriveCount) return nullptr;
    return &LogicalDrives[static_cast<std::size_t>(i)];
}

bool HasCopy(const LogicalDrive* d) { return d != nullptr && HasBackupCopy(*d); }

// One side of an entry as the row shows it.
struct RowText {
    QString Name;  // the short name, or the long name when that is shown
    bool LongName = false;
    QString Date;
    QString Time;
    QString Size;  // empty for a folder
    bool Folder = false;
};

// `inBar`: the row is the selected one, whose long name the bar may show.
RowText SideText(const ListEntry& entry, const FileDetail& detail, bool dos, bool inBar) {
    RowText t;
    const bool hasLong = entry.Flags & (dos ? DosHasLongName : BackupHasLongName);
    t.LongName = inBar && hasLong && Browser.LongNameShown;
    // Names are kept blank-padded (short names to 12 characters, long names to 260).
    std::string name = t.LongName ? (dos ? entry.DosLongName : entry.BackupLongName) : entry.ShortName;
    name.erase(name.find_last_not_of(' ') + 1);
    t.Name = QString::fromStdString(name);
    t.Date = QString::fromStdString(detail.DateText);
    t.Time = QString::fromStdString(detail.TimeText);
    t.Folder = detail.Attributes & DetailFolder;
    // A plain decimal number without separators.
    if (!t.Folder) t.Size = QString::number(detail.Size, 'f', 0);
    return t;
}

// Writes one row's columns into a pane (x from the pane's columns) or into its highlight bar
// (the same columns 20 pixels further left). In the pane a name is cut at the date column; in
// the bar a long name is written whole and the columns it runs over are left out until the
// short name is shown again.
void WriteRow(QtPictureBox* box, const RowText& t, int y, bool bar) {
    const int shift = bar ? BarOffset : 0;
    const QFontMetrics metrics(box->font());
    const int nameRoom = DateColumn - NameColumn - 4;
    int nameEnd = NameColumn - shift;
    if (t.LongName) {
        box->Print(NameColumn - shift, y, t.Name);
        nameEnd += metrics.horizontalAdvance(t.Name) + 6;
    } else {
        box->Print(NameColumn - shift, y, metrics.elidedText(t.Name, Qt::ElideRight, nameRoom));
    }
    auto column = [&](int x, const QString& text) {
        if (!text.isEmpty() && x - shift >= nameEnd) box->Print(x - shift, y, text);
    };
    column(DateColumn, t.Date);
    column(TimeColumn, t.Time);
    column(SizeColumn, t.Size);
}

}  // namespace

void frmMain::PlaceBrowserScroll() {
    const int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Scroll);
    QtPictureBox* pane = HasCopy(CurrentDrive()) ? Picture2 : Picture1;
    const QRect p = pane->geometry();
    Scroll->setGeometry(p.x() + p.width() - width, p.y(), width, p.height());
}

void frmMain::DrawPanes() {
    const LogicalDrive* d = CurrentDrive();
    const bool copy = HasCopy(d);
    // The BACKUP pane is white where it shows a copy and grey where the drive has none.
    if (d != nullptr && d->Flags != 0) Picture2->SetBackColor(copy ? QColor(Qt::white) : GreyPane);
    for (QtPictureBox* box : {Picture1, Picture2, Indexbox1, Indexbox2}) box->Cls();
    if (d == nullptr || d->Flags == 0) return;
    Indexbox2->setVisible(copy);
    PlaceBrowserScroll();
    const bool browserShown = layout_ == pc::Layout::Full && !Picture1->isHidden();
    {
        // The listing decides the range; only the user's moves are scroll changes.
        const QSignalBlocker quiet(Scroll);
        Scroll->setRange(0, Browser.ScrollMax);
        Scroll->setPageStep(std::max(PaneRows, 1));
        Scroll->setSingleStep(1);
        Scroll->setValue(Browser.ScrollValue);
    }
    Scroll->setVisible(browserShown && Browser.ScrollVisible);

    if (IsSupportedType(d->PartitionType)) {
        // All rows of both panes in one batch per box, shown at once.
        for (QtPictureBox* box : {Picture1, Picture2, Indexbox1, Indexbox2}) box->BeginPainting();
        const int count = static_cast<int>(FolderListing.Entries.size());
        for (int r = 0; r < Browser.VisibleRows; ++r) {
            const int e = r + Browser.ScrollValue;
            if (e >= count) break;
            const ListEntry& entry = FolderListing.Entries[static_cast<std::size_t>(e)];
            const int y = r * RowPixels;
            for (const bool dos : {true, false}) {
                if (!dos && !copy) break;
                if (!(entry.Flags & (dos ? OnDos : OnBackup))) continue;
                const std::int32_t index = dos ? entry.DosDetail : entry.BackupDetail;
                if (index < 0 || index >= static_cast<std::int32_t>(FolderListing.Details.size())) continue;
                const FileDetail& detail = FolderListing.Details[static_cast<std::size_t>(index)];
                QtPictureBox* pane = dos ? Picture1 : Picture2;
                // The folder icon lies over the not-equal mark.
                if (entry.Flags & Differs) pane->PaintPicture(NotEqualIcon(), IconColumn, y);
                if (detail.Attributes & DetailFolder) pane->PaintPicture(FolderIcon(), IconColumn, y);
                const bool selected = r == Browser.SelectedRow;
                const RowText text = SideText(entry, detail, dos, selected);
                if (selected)
                    WriteRow(dos ? Indexbox1 : Indexbox2, text, 0, true);
                else
                    WriteRow(pane, text, y, false);
            }
        }
        for (QtPictureBox* box : {Picture1, Picture2, Indexbox1, Indexbox2}) box->EndPainting();
    }

    // The keyboard goes to the panes, unless the user is on the partition bar.
    if (browserShown && !Selectbox->hasFocus()) {
        if (Scroll->isVisible())
            Scroll->setFocus();
        else
            Picture1->setFocus();
    }
    const int barTop = Browser.SelectedRow * RowPixels;
    Indexbox1->move(Indexbox1->x(), Picture1->contentsRect().y() + barTop);
    Indexbox2->move(Indexbox2->x(), Picture2->contentsRect().y() + barTop);
    Picture1->update();
    Picture2->update();
}

void frmMain::ScrollChange() { ScrollPanes(Scroll->value()); }

bool frmMain::PaneKey(int key) {
    switch (key) {
        case Qt::Key_Up:
            MoveSelection(-1);
            return true;
        case Qt::Key_Down:
            MoveSelection(1);
            return true;
        case Qt::Key_PageUp:
            MoveSelection(-std::max(Browser.VisibleRows, 1));
            return true;
        case Qt::Key_PageDown:
            MoveSelection(std::max(Browser.VisibleRows, 1));
            return true;
        case Qt::Key_Home:
            SelectFirstEntry();
            return true;
        case Qt::Key_End:
            SelectLastEntry();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OpenSelectedFolder();
            return true;
        case Qt::Key_Backspace:
            UpOneLevelClick();
            return true;
        default:
            return false;
    }
}

bool frmMain::PaneEvent(QWidget* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) return false;
        return PaneKey(key->key());
    }
    if (event->type() == QEvent::Wheel) {
        // The wheel over either pane (or the bar) moves the shared scroll bar.
        if (!Scroll->isVisible()) return watched != Scroll;
        wheelDelta_ += static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int notches = wheelDelta_ / 120;
        wheelDelta_ -= notches * 120;
        if (notches != 0) Scroll->setValue(Scroll->value() - notches * QApplication::wheelScrollLines());
        return true;
    }
    if (watched == Scroll) return false;
    auto* pane = static_cast<QtPictureBox*>(watched);
    const PaneSide side = pane == Picture1 ? PaneSide::Dos : PaneSide::Backup;
    auto remember = [&](const QMouseEvent* m) {
        const QPoint p = m->position().toPoint() - pane->contentsRect().topLeft();
        Browser.MouseX = p.x();
        Browser.MouseY = p.y();
        return p;
    };
    switch (event->type()) {
        case QEvent::MouseMove:
            remember(static_cast<QMouseEvent*>(event));
            RequestTooltipAt(pane, QPoint(TooltipRight, TooltipDown), QString::fromStdString(PaneTooltipText(side)));
            return false;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
            remember(static_cast<QMouseEvent*>(event));
            paneDoubleClick_ = false;
            return false;
        case QEvent::MouseButtonRelease: {
            const auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() != Qt::LeftButton) return false;
            if (paneDoubleClick_) {
                paneDoubleClick_ = false;
                return false;
            }
            if (!pane->rect().contains(m->position().toPoint())) return false;
            remember(m);
            const int before = Browser.SelectedRow;
            SelectPaneRow();
            paneClickMoved_ = Browser.SelectedRow != before;
            return false;
        }
        case QEvent::MouseButtonDblClick: {
            const auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() != Qt::LeftButton) return false;
            paneDoubleClick_ = true;
            const QPoint p = remember(m);
            // On the highlight bar of a row that was already selected: its long name. Anywhere
            // else, including a row the first click has just selected: open the folder.
            QtPictureBox* bar = side == PaneSide::Dos ? Indexbox1 : Indexbox2;
            const bool onBar =
                !paneClickMoved_ && bar->isVisible() && p.x() >= BarOffset && p.y() / RowPixels == Browser.SelectedRow;
            if (onBar)
                ToggleLongName();
            else
                OpenFolder(side);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace zelvorin
