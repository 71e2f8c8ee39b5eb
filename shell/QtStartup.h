// The windows of the start-up sequence in Qt: the single-instance check, the splash window,
// the main window in its layouts, the pending-backup window.
#pragma once
#include <memory>

#include "shell/QtSingleInstance.h"
#include "shell/Startup.h"

namespace zelvorin {

class frmMain;
class frmStartup;

class QtStartupWindows : public StartupWindows {
public:
    // `instanceFolder`: where the single-instance lock and socket live (empty = the user's
    // runtime folder).
    explicit QtStartupWindows(const QString& instanceFolder = QString());
    ~QtStartupWindows() override;

    void ProcessEvents() override;
    bool OtherInstanceRunning() override;
    void RestoreOtherInstance(std::int64_t windowHandle) override;
    void ShowSplash() override;
    std::int64_t LoadMainWindow() override;
    void HidePartitionScrollBar() override;
    void UnloadSplash() override;
    void ShowMainForOperation() override;
    void ShowMainCompact() override;
    void ShowMainFull() override;
    void ShowPendingBackup() override;
    void FinishMainWindow() override;
    void MinimiseMain() override;

    frmMain* Main() const { return main_.get(); }
    frmStartup* Splash() const { return splash_.get(); }
    QtSingleInstance& Instance() { return instance_; }

private:
    void FitPartitionBar();
    QtSingleInstance instance_;
    std::unique_ptr<frmStartup> splash_;
    std::unique_ptr<frmMain> main_;
};

}  // namespace zelvorin
