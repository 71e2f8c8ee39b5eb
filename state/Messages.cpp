/*
 * Shows a message through the current view and keeps the shared MessageMode and MessageAnswer in
 * step with it.
 */
#include "state/Messages.h"

#include "platform/View.h"
#include "state/ProgramState.h"

namespace zelvorin {

void ShowMessage(const std::string& text, int mode, bool modal) {
    MessageMode = static_cast<std::uint8_t>(mode);
    MessageAnswer = 0;
    const int answer = platform::CurrentView().ShowMessage(text, mode, modal);
    if (modal) MessageAnswer = answer;
    // Only a non-modal notice leaves MessageMode set after returning.
    if (mode != MessageNotice || modal) MessageMode = 0;
}

}  // namespace zelvorin
