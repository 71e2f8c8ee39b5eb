/*
 * Keeps the installed view behind CurrentView(): one process-wide pointer that starts at a view
 * drawing nothing. SetView replaces it, so operations can paint and ask their questions before any
 * front end exists, and after one is taken away.
 */
#include "platform/View.h"

namespace zelvorin::platform {
namespace {

// Shows nothing; questions get the safe answer (No, Abort).
class QuietView : public View {
public:
    // Modes 1 and 2 answer 1, the right button. Every other mode answers 0, as for the left button
    // or a window closed otherwise.
    int ShowMessage(const std::string&, int mode, bool) override { return mode == 1 || mode == 2 ? 1 : 0; }
    void CloseMessage() override {}
    void SetStatusText(int, const std::string&) override {}
    void SetStatusVisible(int, bool) override {}
    void SetProgressCaption(const std::string&) override {}
    void SetDateTime(const std::string&, const std::string&) override {}
    // A fixed 60 by 20 grid, so an operation that lays out its cells from the answer still has a
    // grid to fill.
    GridSize ShowLayout(Layout) override { return {60, 20}; }
    void ClearGrid() override {}
    void PaintCell(int, int, CellPicture) override {}
    void ClearBar() override {}
    void PaintBar(int) override {}
    void ShowLog(LogWindow) override {}
    void SetWaitPointer(bool) override {}
    void Repaint() override {}
    void ProcessEvents() override {}
};

QuietView quiet;
View* current = &quiet;

}  // namespace

View& CurrentView() { return *current; }
// A null view puts the quiet view back, so CurrentView() never hands out a null reference.
void SetView(View* view) { current = view ? view : &quiet; }

}  // namespace zelvorin::platform
