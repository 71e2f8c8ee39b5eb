/*
 * Binds each of the three Configure menu commands to a lambda that calls its window's static Open.
 */
#include "shell/QtConfigWindows.h"

#include "shell/frmBoot.h"
#include "platform/Controls.h"
#include "state/MainWindow.h"
#include "shell/frmAlias.h"
#include "shell/frmConfig.h"

namespace zelvorin {

void InstallConfigureWindowActions() {
    namespace pc = platform;
    SetMenuAction(pc::CONFIGURE_DRIVES, [] { frmConfig::Open(); });
    SetMenuAction(pc::CONFIGURE_ALIAS, [] { frmAlias::Open(); });
    SetMenuAction(pc::CONFIGURE_BOOTDISK, [] { frmBoot::Open(); });
}

}  // namespace zelvorin
