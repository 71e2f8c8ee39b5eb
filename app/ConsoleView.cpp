/*
 * Prints on standard output what the view is told. ShowMessage answers mode 1 and 2 questions from
 * the --yes flag and returns 0 for the yes answer, 1 for the no answer. SetStatusText keeps each
 * status text by index, and Repaint draws indexes 1, 6, 5 and 11 as one line rewritten in place on
 * a terminal. Every other printing call first ends that open line through EndProgressLine.
 */
#include "app/ConsoleView.h"

#include <unistd.h>

#include <iostream>

#include "logs/LogRows.h"

namespace zelvorin {

// Whether stdout is a terminal is decided once, here.
ConsoleView::ConsoleView(bool answerYes) : answerYes_(answerYes), terminal_(isatty(STDOUT_FILENO) == 1) {}

// An open progress line is ended, so later output starts on a line of its own.
ConsoleView::~ConsoleView() { EndProgressLine(); }

void ConsoleView::EndProgressLine() {
    if (lineOpen_) std::cout << "\n";
    lineOpen_ = false;
}

int ConsoleView::ShowMessage(const std::string& text, int mode, bool) {
    EndProgressLine();
    std::cout << text << "\n";
    // Any other mode asks nothing and returns 0.
    if (mode != 1 && mode != 2) return 0;
    const char* yes = mode == 1 ? "Proceed" : "Yes";
    const char* no = mode == 1 ? "Abort" : "No";
    if (answerYes_) {
        std::cout << "[answered " << yes << " by --yes]\n";
        return 0;
    }
    std::cout << "[answered " << no << "; give --yes to answer " << yes << "]\n";
    return 1;
}

void ConsoleView::ShowErrorWindow(const std::string& text) {
    ++errorWindows_;
    ShowMessage(text, 0, true);
}

void ConsoleView::SetStatusText(int index, const std::string& text) {
    // A new index adds an entry; Repaint reads missing indexes as empty texts.
    status_[index] = text;
    // The closing line of a pass, when nothing is drawn as it runs.
    if (!terminal_ && index == 6 && text == "100%") std::cout << status_[1] << ": 100%\n";
}

platform::GridSize ConsoleView::ShowLayout(platform::Layout layout) {
    EndProgressLine();
    return layout == platform::Layout::Operation ? platform::GridSize{64, 16} : platform::GridSize{};
}

void ConsoleView::Repaint() {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    const bool finished = status_[6] == "100%";
    // Redrawn at most every 100 ms, but the "100%" state is always drawn so the line ends
    // complete.
    if (!finished && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    // "\r\033[K" returns to the start of the line and clears it before the redraw.
    std::cout << "\r\033[K" << status_[1] << "  " << status_[6] << "  " << status_[5] << " clusters remaining  elapsed "
              << status_[11] << std::flush;
    lineOpen_ = true;
}

// One line per status: the texts in their order, a blank between them.
void ConsoleView::ShowSelectLine(const std::vector<platform::PlacedText>& texts) {
    EndProgressLine();
    std::string line;
    for (const platform::PlacedText& t : texts) {
        if (!line.empty()) line += ' ';
        line += t.Text;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << "\n";
}

void ConsoleView::ShowLog(platform::LogWindow window) {
    EndProgressLine();
    PrintLog(window);
}

// Static, so the logs can be printed without a view.
void ConsoleView::PrintLog(platform::LogWindow window) {
    switch (window) {
        case platform::LogWindow::Errors:
            std::cout << "Error Log\n";
            for (const std::string& row : FillErrorLog()) std::cout << row << "\n";
            break;
        case platform::LogWindow::Relocations:
            std::cout << "Relocation Log\n";
            for (const std::string& row : FillRelocationLog()) std::cout << row << "\n";
            break;
        case platform::LogWindow::FileErrors:
            std::cout << "Files error log\n";
            for (const std::string& row : FileErrorRows()) std::cout << row << "\n";
            break;
        case platform::LogWindow::Files:
            std::cout << "Files log\n";
            for (const std::string& row : FilesLogRows()) std::cout << row << "\n";
            break;
    }
}

}  // namespace zelvorin
