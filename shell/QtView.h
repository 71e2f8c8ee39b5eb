// The Qt view: operations reach the main window, the message window and the log windows
// through it. Installed by the Zelvan program (and the window tests) with platform::SetView.
#pragma once
#include "platform/View.h"

namespace zelvorin {

class QtView : public platform::View {
public:
    int ShowMessage(const std::string& text, int mode, bool modal) override;
    void CloseMessage() override;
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
};

// Installs the Qt view, the main window's hooks (secondary windows, partition bar) and the
// menu actions of the log and information windows.
void InstallQtView();

}  // namespace zelvorin
