// Drive situations for the window tests and the screenshots: small hand-made disks and a
// machine file in a scratch folder, or the drive tables filled directly; a view that records the
// messages instead of waiting for a click.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/QtView.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

class QWidget;

namespace zelvorin::guitest {

enum class DriveSituation {
    NoDrive,              // no physical drive at all
    NoBackupDrive,        // one DOS drive, no BACKUP drive
    BackupNotPaired,      // a BACKUP drive whose identity sector names no DOS drive
    PairedNeverBackedUp,  // paired by serial, no copy yet
    BackedUpAndVerified,  // the copy's table sector in place, backed up and verified
};

// Sectors per cylinder of the test geometry (16 heads, 63 sectors per track).
constexpr std::uint32_t Cyl = 16 * 63;
constexpr std::uint32_t DosSerial = 0x12345678;

// Writes the disks of the situation and the machine file into the folder, loads the machine and
// makes the folder the program folder. `settings` becomes Zelvorin.ini when not empty; the
// backed-up situation needs the notice flag (Flag 16384) for its copy to count.
void PrepareSituation(const testsupport::TestFolder& folder, DriveSituation situation,
                      const std::string& settings = "");

using DiskPartition = testsupport::ScratchPartition;
using testsupport::IdentitySector;
using testsupport::WriteDosDisk;

// Fills the drive tables directly: one logical drive per entry (partition type, flags), paired
// ones on BACKUP drive 2; the history sized to match.
struct DriveEntry {
    std::uint16_t Type;
    std::uint16_t Flags;
    double LastBackup = 0;
    std::uint16_t History = 0;
};
void FillLogicalDrives(const std::vector<DriveEntry>& drives);

// The Qt view with the message window replaced by a record: modal messages return `Answer`
// at once, so start-up and the buttons run through without a click.
class RecordingView : public QtView {
public:
    struct Message {
        std::string Text;
        int Mode;
        bool Modal;
    };
    int ShowMessage(const std::string& text, int mode, bool modal) override {
        Messages.push_back({text, mode, modal});
        return Answer;
    }
    void CloseMessage() override {}
    std::vector<Message> Messages;
    int Answer = 0;
};

// Installs `view` with the main window's hooks (InstallQtView, then the recording view).
void InstallRecordingView(RecordingView& view);

// Runs `show`, which brings up modal windows and waits for each: every modal window is handed to
// `inspect` once it is up, then closed as its user would. Answers how many came up.
int ThroughModalWindows(const std::function<void()>& show, const std::function<void(QWidget*)>& inspect);

}  // namespace zelvorin::guitest
