// The Qt view: operations reach the main window, the message window and the log windows
// through it. Installed by the Zelvan program (and the window tests) with platform::SetView.
//
// Operations report every cell, every bar slice and every counter as they go; the view only
// collects them and paints what changed at most about thirty times a second (on a time check
// when the operation asks for a repaint, and on a timer once the program is back in its event
// loop). Each of those flushes lets window events through with user input dropped
// (shell/QtOperationGate.h), so the windows stay painted and answer the window manager.
#pragma once
#include <QTimer>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "platform/View.h"

namespace zelvorin {

class QtView : public platform::View {
public:
    QtView();

    int ShowMessage(const std::string& text, int mode, bool modal) override;
    void CloseMessage() override;
    // The file restore's "Error message" window, shown modally.
    void ShowErrorWindow(const std::string& text) override;
    void SetStatusText(int index, const std::string& text) override;
    void SetStatusVisible(int index, bool visible) override;
    void SetProgressCaption(const std::string& caption) override;
    void SetDateTime(const std::string& date, const std::string& time) override;
    platform::GridSize ShowLayout(platform::Layout layout) override;
    void ClearGrid() override;
    void PaintCell(int column, int row, platform::CellPicture picture) override;
    void ClearBar() override;
    void PaintBar(int x) override;
    void ShowLog(platform::LogWindow window) override;
    void SetWaitPointer(bool wait) override;
    void Repaint() override;
    void ProcessEvents() override;
    // While an operation runs: a flush with window events let through when one is due.
    void KeepAlive() override;
    void ShowSelectLine(const std::vector<platform::PlacedText>& texts) override;

    // Puts everything collected into the windows now, without letting events through.
    void Flush();
    // Flushes that put something into the windows so far (for the benchmark and the tests).
    long FlushCount() const { return flushes_; }

    // Shortest time between two flushes while an operation runs.
    static constexpr std::chrono::milliseconds FlushInterval{33};

private:
    struct PendingCell {
        int Column;
        int Row;
        platform::CellPicture Picture;
    };
    bool HasPending() const;
    void ArmTimer();

    std::array<std::string, 13> texts_{};
    std::array<bool, 13> textDirty_{};
    std::string date_;
    std::string time_;
    std::vector<PendingCell> cells_;
    int barFrom_ = -1;  // first slice not yet painted, -1 when none is pending
    int barTo_ = -1;
    std::chrono::steady_clock::time_point lastFlush_{};
    long flushes_ = 0;
    QTimer timer_;
};

// Installs the Qt view, the main window's hooks (secondary windows, partition bar, browser
// panes), the filter that drops input while an operation runs, the menu actions of the log and
// information windows and the browser's actions.
void InstallQtView();

}  // namespace zelvorin
