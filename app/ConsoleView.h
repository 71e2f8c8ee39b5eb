// The console view of zelvan-cli: messages printed as the message window shows them,
// questions answered by the command's flags (without them, the safe answer), and a progress
// line while a pass runs on a terminal; when the output is not a terminal, only the closing
// line of each pass.
#pragma once
#include <chrono>
#include <map>
#include <string>

#include "platform/View.h"

namespace zelvorin {

class ConsoleView : public platform::View {
public:
    explicit ConsoleView(bool answerYes);
    ~ConsoleView() override;

    int ShowMessage(const std::string& text, int mode, bool modal) override;
    void CloseMessage() override {}
    void SetStatusText(int index, const std::string& text) override;
    void SetStatusVisible(int, bool) override {}
    void SetProgressCaption(const std::string& caption) override { caption_ = caption; }
    void SetDateTime(const std::string&, const std::string&) override {}
    platform::GridSize ShowLayout(platform::Layout layout) override;
    void ClearGrid() override {}
    void PaintCell(int, int, platform::CellPicture) override {}
    void ClearBar() override {}
    void PaintBar(int) override {}
    void ShowLog(platform::LogWindow window) override;
    void SetWaitPointer(bool) override {}
    void Repaint() override;
    void ProcessEvents() override {}
    void ShowSelectLine(const std::vector<platform::PlacedText>& texts) override;
    // The file restore's error window: its text printed, and counted as an error of the run.
    void ShowErrorWindow(const std::string& text) override;
    int ErrorWindowsShown() const { return errorWindows_; }

    static void PrintLog(platform::LogWindow window);

private:
    void EndProgressLine();

    bool answerYes_;
    bool terminal_;
    bool lineOpen_ = false;
    int errorWindows_ = 0;
    std::string caption_;
    std::map<int, std::string> status_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace zelvorin
