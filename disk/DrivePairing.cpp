#include "disk/DrivePairing.h"

#include "disk/PhysicalDrives.h"
#include "platform/Controls.h"
#include "shell/Settings.h"

namespace zelvorin {

std::vector<DosDriveRow> DosDriveList;
std::vector<BackupDriveRow> BackupDriveList;

void PairByAlias() {
    EnsureDriveHistory();
    for (PhysicalDrive& dos : PhysicalDrives) {
        if (dos.Kind != KindDos || dos.PairedDrive != 0) continue;
        for (int a = 0; a < PhysicalDriveCount; ++a) {
            // An alias pairs only a drive of another kind: an alias that equals a DOS drive's
            // serial on that DOS drive itself (or on another DOS drive) would make it a BACKUP
            // drive whose sectors the backup writes.
            if (a >= int(PhysicalDrives.size()) || PhysicalDrives[a].Kind == KindDos) continue;
            const std::uint32_t alias = DriveHistory[a].Alias;
            if (alias != 0 && alias == dos.Serial) dos.PairedDrive = static_cast<std::uint16_t>(a + 1);
        }
    }
}

void BuildDriveLists() {
    EnsureDriveHistory();
    DosDriveList.clear();
    BackupDriveList.clear();
    for (const PhysicalDrive& d : PhysicalDrives) {
        const std::uint32_t size = d.Cylinders * d.Heads;
        if (d.Kind == KindDos) DosDriveList.push_back({d.DriveNumber, d.PairedDrive, d.Serial, size});
    }
    for (const PhysicalDrive& d : PhysicalDrives) {
        if (d.Kind == KindDos) continue;
        BackupDriveRow row{0, d.DriveNumber, d.PairedSerial, d.Cylinders * d.Heads,
                           DriveHistory[d.DriveNumber - 1].Alias};
        for (const DosDriveRow& dos : DosDriveList)
            if (dos.PairedDrive == d.DriveNumber) row.DosDrive = dos.DriveNumber;
        BackupDriveList.push_back(row);
    }
    if (BackupDriveList.empty()) {
        platform::SetControlEnabled(platform::CONFIGURE_DRIVES, false);
        platform::SetControlEnabled(platform::CONFIGURE_ALIAS, false);
    }
}

}  // namespace zelvorin
