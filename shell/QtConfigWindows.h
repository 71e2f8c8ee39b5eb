// The Configure menu's windows as the main window reaches them: Drives, Alias and Boot disk.
#pragma once

namespace zelvorin {

// Registers the menu actions of Configure > Drives, Configure > Alias and Configure > Boot disk.
void InstallConfigureWindowActions();

}  // namespace zelvorin
