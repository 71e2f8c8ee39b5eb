// The one message window every operation speaks through.
#pragma once
#include <string>

namespace zelvorin {

// Button sets of the message window.
constexpr int MessagePlain = 0;
constexpr int MessageProceedAbort = 1;
constexpr int MessageYesNo = 2;
constexpr int MessageNotice = 4;
constexpr int MessageRestart = 5;

// Shows the text with the given button set. Modal showings wait and leave the answer in
// MessageAnswer; MessageMode is back to 0 afterwards.
void ShowMessage(const std::string& text, int mode, bool modal = true);

}  // namespace zelvorin
