#include "shell/QtView.h"

#include <QApplication>

#include "checks/frmInt.h"
#include "logs/QtLogWindows.h"
#include "schedule/QtSchedule.h"
#include "shell/QtConfigWindows.h"
#include "shell/MainWindow.h"
#include "shell/QtWindows.h"
#include "shell/frmMain.h"
#include "shell/frmMessage.h"

namespace zelvorin {

int QtView::ShowMessage(const std::string& text, int mode, bool modal) {
    return frmMessage::ShowText(QString::fromStdString(text), mode, modal);
}

void QtView::CloseMessage() { frmMessage::Unload(); }

void QtView::SetStatusText(int index, const std::string& text) {
    if (frmMain* m = frmMain::Instance()) m->SetStatusText(index, QString::fromStdString(text));
}

void QtView::SetStatusVisible(int index, bool visible) {
    if (frmMain* m = frmMain::Instance()) m->SetStatusVisible(index, visible);
}

void QtView::SetProgressCaption(const std::string& caption) {
    if (frmMain* m = frmMain::Instance()) m->ProgressFrame->setTitle(QString::fromStdString(caption));
}

void QtView::SetDateTime(const std::string& date, const std::string& time) {
    if (frmMain* m = frmMain::Instance()) m->SetDateTime(QString::fromStdString(date), QString::fromStdString(time));
}

platform::GridSize QtView::ShowLayout(platform::Layout layout) {
    frmMain* m = frmMain::Instance();
    if (!m) return {};
    switch (layout) {
    case platform::Layout::Full: m->ShowFullLayout(); return {};
    case platform::Layout::Compact: m->ShowCompactLayout(); return {};
    case platform::Layout::Operation: return m->ShowOperationLayout();
    }
    return {};
}

void QtView::ClearGrid() {
    if (frmMain* m = frmMain::Instance()) m->ClearGrid();
}

void QtView::PaintCell(int column, int row, platform::CellPicture picture) {
    if (frmMain* m = frmMain::Instance()) m->PaintCell(column, row, picture);
}

void QtView::ClearBar() {
    if (frmMain* m = frmMain::Instance()) m->ClearBar();
}

void QtView::PaintBar(int x) {
    if (frmMain* m = frmMain::Instance()) m->PaintBar(x);
}

void QtView::ShowLog(platform::LogWindow window) {
    // The operations show their lists when they end: modally, as they filled them in memory.
    ShowLogWindowModal(window);
}

void QtView::SetWaitPointer(bool wait) {
    frmMain* m = frmMain::Instance();
    if (!m || m->waitPointer_ == wait) return;
    m->waitPointer_ = wait;
    if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void QtView::Repaint() {
    if (frmMain* m = frmMain::Instance()) m->repaint();
}

void QtView::ProcessEvents() { QCoreApplication::processEvents(); }

void InstallQtView() {
    static QtView view;
    platform::SetView(&view);
    MainWindowHooks hooks;
    hooks.CloseSecondaryWindows = [] { UnloadSecondaryWindows(); };
    hooks.DrawPartitionBar = [] {
        if (frmMain* m = frmMain::Instance()) m->DrawPartitionBar();
    };
    SetMainWindowHooks(std::move(hooks));
    InstallLogWindowActions();
    InstallScheduleActions();
    InstallConfigureWindowActions();
    InstallCheckWindowActions();
}

}  // namespace zelvorin
