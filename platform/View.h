// The view: how operations reach the windows. Operations write status labels, paint the image
// grid and the progress bar, switch layouts, show messages and ask questions only through this
// interface; the Qt windows, the console front end and the recording view of the tests each
// implement it. Operations run on the one user-interface thread and call Repaint() where the
// windows must show what was drawn.
#pragma once
#include <string>
#include <vector>

namespace zelvorin::platform {

// Pictures of the image grid's cells and the progress bar.
enum class CellPicture { Blank, Backup, Restore, Verify, Error };

// Main-window layouts.
enum class Layout { Full, Compact, Operation };

// Windows that show lists at the end of operations and from the menus.
enum class LogWindow { Errors, Relocations, Files, FileErrors };

// A text placed at pixel x of a one-line status bar.
struct PlacedText {
    int X = 0;
    std::string Text;
};

struct GridSize {
    int Columns = 0;
    int Rows = 0;
};

class View {
public:
    virtual ~View() = default;

    // The message window. Modal showings return when the user closed it, with the answer:
    // 0 for the left button (Yes, Proceed) or a window closed otherwise, 1 for the right button
    // (No, Abort). Mode 4 notices are shown without waiting and closed by CloseMessage().
    virtual int ShowMessage(const std::string& text, int mode, bool modal) = 0;
    virtual void CloseMessage() = 0;

    // Status labels Status1 ... Status12 of the main window.
    virtual void SetStatusText(int index, const std::string& text) = 0;
    virtual void SetStatusVisible(int index, bool visible) = 0;
    // Caption of the progress frame ("Backup Status", "Verify Status", "Restore Status").
    virtual void SetProgressCaption(const std::string& caption) = 0;
    // The date and time boxes; an empty text leaves its box as it is.
    virtual void SetDateTime(const std::string& date, const std::string& time) = 0;

    // Switches the main window's layout; the operation layout answers the grid it made room for.
    virtual GridSize ShowLayout(Layout layout) = 0;
    virtual void ClearGrid() = 0;
    virtual void PaintCell(int column, int row, CellPicture picture) = 0;
    // The progress bar: slices up to and including pixel x (0 to 304) are painted.
    virtual void ClearBar() = 0;
    virtual void PaintBar(int x) = 0;

    virtual void ShowLog(LogWindow window) = 0;
    virtual void SetWaitPointer(bool wait) = 0;
    // Makes what was drawn visible and lets pending window events through.
    virtual void Repaint() = 0;
    virtual void ProcessEvents() = 0;
    // Called by the sector layer before every transfer, so that a long stretch of disk work
    // between two repaints does not leave the windows unpainted; cheap when nothing is due.
    virtual void KeepAlive() {}
    // The error window ("Error message") of the file restore, shown modally; where a front end has
    // no window of its own for it, the message window shows the text.
    virtual void ShowErrorWindow(const std::string& text) { ShowMessage(text, 0, true); }
    // The partition bar's highlight (SelectIndex) used as a one-line status bar: cleared, then
    // the texts written at their places. The next redraw of the partition bar replaces it.
    virtual void ShowSelectLine(const std::vector<PlacedText>& texts) { (void)texts; }
};

// The installed view; a quiet view that shows nothing is installed until a front end sets one.
View& CurrentView();
void SetView(View* view);

}  // namespace zelvorin::platform
