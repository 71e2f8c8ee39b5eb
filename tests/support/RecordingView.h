// A view for tests: keeps every message, status text and painted cell, and answers questions
// with a chosen answer.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/View.h"

namespace zelvorin::testsupport {

// A platform::View that stores what the code under test shows in public fields the test reads
// afterwards; calls with nothing to record do nothing.
class RecordingView : public platform::View {
public:
    // One ShowMessage call's arguments, kept in call order.
    struct Message {
        std::string Text;
        int Mode;
        bool Modal;
    };
    // 0 answers Yes/Proceed, 1 answers No/Abort.
    int Answer = 1;
    std::vector<Message> Messages;
    std::map<int, std::string> Status;
    std::vector<platform::LogWindow> LogsShown;
    std::vector<platform::CellPicture> Cells;
    std::string ProgressCaption;
    // -1 while the bar is cleared or was never painted, otherwise the last x painted.
    int BarPainted = -1;
    // The status lines written into the partition bar, each as its texts joined by blanks.
    std::vector<std::string> SelectLines;

    int ShowMessage(const std::string& text, int mode, bool modal) override {
        Messages.push_back({text, mode, modal});
        // Only modes 1 and 2 get the chosen Answer; every other mode returns 0. With the default
        // Answer of 1, a mode-2 question gets No/Abort.
        return mode == 1 || mode == 2 ? Answer : 0;
    }
    void CloseMessage() override {}
    void SetStatusText(int index, const std::string& text) override { Status[index] = text; }
    void SetStatusVisible(int, bool) override {}
    void SetProgressCaption(const std::string& caption) override { ProgressCaption = caption; }
    void SetDateTime(const std::string&, const std::string&) override {}
    // The same 40 by 10 grid for every layout.
    platform::GridSize ShowLayout(platform::Layout) override { return {40, 10}; }
    void ClearGrid() override { Cells.clear(); }
    // Only the pictures are kept, in paint order; positions are dropped, and ClearGrid empties the
    // list.
    void PaintCell(int, int, platform::CellPicture picture) override { Cells.push_back(picture); }
    void ClearBar() override { BarPainted = -1; }
    void PaintBar(int x) override { BarPainted = x; }
    void ShowLog(platform::LogWindow window) override { LogsShown.push_back(window); }
    void SetWaitPointer(bool) override {}
    void Repaint() override {}
    void ProcessEvents() override {}
    void ShowSelectLine(const std::vector<platform::PlacedText>& texts) override {
        std::string line;
        // Texts are joined by single blanks, with no leading blank before the first one.
        for (const platform::PlacedText& t : texts) line += (line.empty() ? "" : " ") + t.Text;
        SelectLines.push_back(line);
    }

    bool SawMessageContaining(const std::string& piece) const {
        for (const Message& m : Messages)
            if (m.Text.find(piece) != std::string::npos) return true;
        return false;
    }
};

}  // namespace zelvorin::testsupport
