/*
 * Implements the view by collecting status texts, the date and time, grid cells and bar slices in
 * member buffers and writing them to the main window in Flush. Each setter records its value and
 * arms a single-shot timer of FlushInterval, so changes made outside an operation are shown once
 * the event loop runs it. Calls that show a modal window, switch the layout or let events through
 * flush first, so the windows show the latest state before them. Repaint limits flushes by a
 * steady clock while an operation runs. InstallQtView sets this view and the main window's hooks
 * and menu actions.
 */
#include "shell/QtView.h"

#include <QApplication>
#include <algorithm>

#include "shell/frmInt.h"
#include "filesys/BrowserNavigation.h"
#include "shell/QtLogWindows.h"
#include "operations/BackUpChangedFiles.h"
#include "operations/RestoreFiles.h"
#include "shell/QtSchedule.h"
#include "shell/QtConfigWindows.h"
#include "state/MainWindow.h"
#include "shell/QtOperationGate.h"
#include "shell/QtWindows.h"
#include "state/Settings.h"
#include "shell/frmError.h"
#include "shell/frmMain.h"
#include "shell/frmMessage.h"

namespace zelvorin {

QtView::QtView() {
    // Single-shot: the first pending change arms it and later changes wait for that same timeout,
    // so there is at most one timed flush per interval.
    timer_.setSingleShot(true);
    timer_.setInterval(static_cast<int>(FlushInterval.count()));
    QObject::connect(&timer_, &QTimer::timeout, [this] { Flush(); });
}

bool QtView::HasPending() const {
    if (!cells_.empty() || barFrom_ >= 0 || !date_.empty() || !time_.empty()) return true;
    for (bool dirty : textDirty_)
        if (dirty) return true;
    return false;
}

void QtView::ArmTimer() {
    if (!timer_.isActive()) timer_.start();
}

void QtView::Flush() {
    // A direct flush makes the timed one redundant.
    timer_.stop();
    // Returning here before the counter keeps FlushCount to flushes that had something collected.
    if (!HasPending()) return;
    frmMain* m = frmMain::Instance();
    // Without a main window the collected values are still cleared below and so dropped.
    if (m) {
        // Status indices run 1 to 12; slot 0 of the arrays is never used.
        for (int i = 1; i <= 12; ++i)
            if (textDirty_[i]) m->SetStatusText(i, QString::fromStdString(texts_[i]));
        if (!date_.empty() || !time_.empty())
            m->SetDateTime(QString::fromStdString(date_), QString::fromStdString(time_));
        if (!cells_.empty()) {
            std::vector<frmMain::Cell> cells;
            cells.reserve(cells_.size());
            // Cells go over in the order reported, in one call; a cell reported twice appears
            // twice.
            for (const PendingCell& c : cells_) cells.push_back({c.Column, c.Row, c.Picture});
            m->PaintCells(cells);
        }
        // Only the lowest and highest reported slice are passed: reports of 10, 4 and 7 give 4 and
        // 10.
        if (barFrom_ >= 0) m->PaintBarSlices(barFrom_, barTo_);
    }
    textDirty_.fill(false);
    date_.clear();
    time_.clear();
    cells_.clear();
    barFrom_ = barTo_ = -1;
    ++flushes_;
}

int QtView::ShowMessage(const std::string& text, int mode, bool modal) {
    // The window behind the message shows the latest counters before it opens.
    Flush();
    return frmMessage::ShowText(QString::fromStdString(text), mode, modal);
}

void QtView::CloseMessage() { frmMessage::Unload(); }

void QtView::ShowErrorWindow(const std::string& text) {
    Flush();
    frmError::ShowText(QString::fromStdString(text))->exec();
}

void QtView::SetStatusText(int index, const std::string& text) {
    // Indices outside 1 to 12 are ignored.
    if (index < 1 || index > 12) return;
    if (!textDirty_[index]) {
        // Nothing pending: a text the label already shows needs no flush.
        frmMain* m = frmMain::Instance();
        if (m && m->Status[index]->text().toStdString() == text) return;
    } else if (texts_[index] == text) {
        return;
    }
    texts_[index] = text;
    textDirty_[index] = true;
    ArmTimer();
}

void QtView::SetStatusVisible(int index, bool visible) {
    if (frmMain* m = frmMain::Instance()) m->SetStatusVisible(index, visible);
}

void QtView::SetProgressCaption(const std::string& caption) {
    if (frmMain* m = frmMain::Instance()) m->ProgressFrame->setTitle(QString::fromStdString(caption));
}

void QtView::SetDateTime(const std::string& date, const std::string& time) {
    // An empty text leaves its box as it is.
    if (!date.empty()) date_ = date;
    if (!time.empty()) time_ = time;
    // The timer is armed only when something was recorded.
    if (!date.empty() || !time.empty()) ArmTimer();
}

platform::GridSize QtView::ShowLayout(platform::Layout layout) {
    // Pending values are written before the layout changes.
    Flush();
    frmMain* m = frmMain::Instance();
    if (!m) return {};
    switch (layout) {
        case platform::Layout::Full:
            m->ShowFullLayout();
            return {};
        case platform::Layout::Compact:
            m->ShowCompactLayout();
            return {};
        case platform::Layout::Operation:
            return m->ShowOperationLayout();
    }
    return {};
}

void QtView::ClearGrid() {
    // Dropping the pending cells keeps them from being painted again over the cleared grid.
    cells_.clear();
    if (frmMain* m = frmMain::Instance()) m->ClearGrid();
}

void QtView::PaintCell(int column, int row, platform::CellPicture picture) {
    cells_.push_back({column, row, picture});
    ArmTimer();
}

void QtView::ClearBar() {
    // Likewise a pending bar range is dropped so the cleared bar stays clear.
    barFrom_ = barTo_ = -1;
    if (frmMain* m = frmMain::Instance()) m->ClearBar();
}

void QtView::PaintBar(int x) {
    // Slices outside 0 to 304 are ignored.
    if (x < 0 || x > 304) return;
    // The pending range only widens until the next flush: after 20, then 15, then 30, it spans 15
    // to 30.
    if (barFrom_ < 0) {
        barFrom_ = barTo_ = x;
    } else {
        barFrom_ = std::min(barFrom_, x);
        barTo_ = std::max(barTo_, x);
    }
    ArmTimer();
}

void QtView::ShowLog(platform::LogWindow window) {
    Flush();
    // The operations show their lists when they end: modally, as they filled them in memory.
    ShowLogWindowModal(window);
}

void QtView::SetWaitPointer(bool wait) {
    Flush();
    frmMain* m = frmMain::Instance();
    // The state is kept on the main window so each override cursor set is undone by exactly one
    // restore; repeating the current state does nothing.
    if (!m || m->waitPointer_ == wait) return;
    m->waitPointer_ = wait;
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtView::Repaint() {
    // A time check, not a repaint per call: operations ask after every cell.
    const auto now = std::chrono::steady_clock::now();
    // Calls within 33 ms of the last flush return at once, so a call after every cell costs only a
    // clock read.
    if (now - lastFlush_ < FlushInterval) return;
    lastFlush_ = now;
    Flush();
    DrainInput();
}

void QtView::KeepAlive() {
    // Only inside an operation, where input is dropped: elsewhere (a folder listed on a click)
    // letting events through in the middle of a transfer could start a second one.
    if (InputBlocked()) Repaint();
}

void QtView::ProcessEvents() {
    Flush();
    DrainInput();
}

void QtView::ShowSelectLine(const std::vector<platform::PlacedText>& texts) {
    frmMain* m = frmMain::Instance();
    if (!m) return;
    // The line is cleared and each text printed at its own X, two pixels down; repaint paints it
    // now instead of when events next run.
    m->SelectIndex->Cls();
    m->SelectIndex->show();
    for (const platform::PlacedText& t : texts) m->SelectIndex->Print(t.X, 2, QString::fromStdString(t.Text));
    m->SelectIndex->repaint();
}

void InstallQtView() {
    // A function-local static: one view lives as long as the program.
    static QtView view;
    platform::SetView(&view);
    InstallOperationGate();
    MainWindowHooks hooks;
    // Each hook looks the main window up when called and does nothing if there is none.
    hooks.CloseSecondaryWindows = [] { UnloadSecondaryWindows(); };
    hooks.DrawPartitionBar = [] {
        if (frmMain* m = frmMain::Instance()) m->DrawPartitionBar();
    };
    hooks.DrawPanes = [] {
        if (frmMain* m = frmMain::Instance()) m->DrawPanes();
    };
    hooks.FeatureChanged = [](int id) {
        if (frmMain* m = frmMain::Instance()) m->SyncControl(static_cast<platform::ControlId>(id));
    };
    SetMainWindowHooks(std::move(hooks));
    InstallLogWindowActions();
    InstallScheduleActions();
    InstallConfigureWindowActions();
    InstallCheckWindowActions();
    InstallBrowserActions();
    // Options.LogIndex is read when the item is chosen, not when the action is installed.
    SetMenuAction(platform::Command7, [] { BackUpChangedFilesOf(Options.LogIndex); });
    SetMenuAction(platform::Command8, [] { RestoreSelectedFiles(); });
}

}  // namespace zelvorin
