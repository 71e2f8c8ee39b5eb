// A whole backup and a whole restore over a fuzzed DOS disk (sparse form), paired with a
// BACKUP disk as the setup program leaves one. Every sector either operation writes must lie
// in what it owns: a backup the BACKUP drive's sectors 0 and 1 and the regions of the drives it
// copies, a restore the partitions (and their table sectors) it restores. Any other sector
// that changes stops the run, and so does any write the sector layer's write fence had to
// refuse: the engines keep to their own bounds, the fence is only the last guard.
#include <cstdio>
#include <string>
#include <vector>

#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "disk/WriteFence.h"
#include "operations/Operations.h"
#include "platform/SystemRestart.h"
#include "platform/View.h"
#include "state/Settings.h"
#include "tests/fuzz/FuzzSupport.h"
#include "operations/BackUpDrives.h"
#include "operations/RestoreDrives.h"

using namespace zelvorin;

namespace {

// Shows nothing and answers every question with its first button (Yes, Proceed).
class AgreeingView : public platform::View {
public:
    int ShowMessage(const std::string&, int, bool) override { return 0; }
    void CloseMessage() override {}
    void SetStatusText(int, const std::string&) override {}
    void SetStatusVisible(int, bool) override {}
    void SetProgressCaption(const std::string&) override {}
    void SetDateTime(const std::string&, const std::string&) override {}
    platform::GridSize ShowLayout(platform::Layout) override { return {60, 20}; }
    void ClearGrid() override {}
    void PaintCell(int, int, platform::CellPicture) override {}
    void ClearBar() override {}
    void PaintBar(int) override {}
    void ShowLog(platform::LogWindow) override {}
    void SetWaitPointer(bool) override {}
    void Repaint() override {}
    void ProcessEvents() override {}
};

struct Span {
    std::uint64_t First = 0;
    std::uint64_t Count = 0;
};

// Stops the run when a sector outside the owned spans differs between the two images.
void CheckWritesInside(const char* operation, const char* disk, const std::string& before, const std::string& after,
                       const std::vector<Span>& owned) {
    if (before.size() != after.size()) {
        std::fprintf(stderr, "%s changed the size of the %s disk\n", operation, disk);
        __builtin_trap();
    }
    for (std::uint64_t s = 0; s < before.size() / 512; ++s) {
        if (before.compare(s * 512, 512, after, s * 512, 512) == 0) continue;
        bool inside = false;
        for (const Span& o : owned) inside = inside || (s >= o.First && s - o.First < o.Count);
        if (!inside) {
            std::fprintf(stderr, "%s wrote sector %llu of the %s disk, outside what it owns\n", operation,
                         static_cast<unsigned long long>(s), disk);
            __builtin_trap();
        }
    }
}

// Stops the run when the fence refused a write during the operation.
void CheckNoRefusals(const char* operation) {
    const std::vector<FenceRefusal> refusals = TakeFenceRefusals();
    for (const FenceRefusal& r : refusals)
        std::fprintf(stderr, "%s: the fence \"%s\" refused %llu sectors at %llu of drive %d\n", operation,
                     r.Operation.c_str(), static_cast<unsigned long long>(r.SectorCount),
                     static_cast<unsigned long long>(r.FirstSector), r.DriveNumber);
    if (!refusals.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static AgreeingView view;
    platform::SetView(&view);
    const fuzzing::SparseDisk dos = fuzzing::ParseSparseDisk(data, size);
    const std::string dosPath = fuzzing::WriteSparseImage("dos.img", dos);
    if (!fuzzing::BuildMachine({dosPath}) || PhysicalDrives.empty() || PhysicalDrives[0].Kind != KindDos) return 0;

    // The BACKUP disk: sector 0 zeros, sector 1 the DOS disk's sector 0 with the copy status
    // cleared and the DOS disk's serial, most significant byte first.
    fuzzing::SparseDisk backup;
    backup.Sectors = dos.Sectors + dos.Sectors / 4 + 4 * 1008;
    std::string dosBytes = fuzzing::ReadWholeFile(dosPath);
    std::vector<std::uint8_t> identity(dosBytes.begin(), dosBytes.begin() + 512);
    const std::uint32_t serial = PhysicalDrives[0].Serial;
    identity[505] = 0;
    for (int k = 0; k < 4; ++k) identity[506 + k] = static_cast<std::uint8_t>(serial >> (24 - 8 * k));
    backup.Records.emplace_back(1, identity);
    const std::string backupPath = fuzzing::WriteSparseImage("backup.img", backup);
    if (!fuzzing::BuildMachine({dosPath, backupPath})) return 0;

    EnsureDriveHistory();
    std::vector<Span> backupOwned = {{0, 2}};
    for (int i = 0; i < LogicalDriveCount; ++i) {
        const LogicalDrive& d = LogicalDrives[i];
        if (!(d.Flags & FlagPaired)) continue;
        DriveHistory[i].Flags |= SelectedForBackup;
        if (d.BackupCylinders > 0)
            backupOwned.push_back(
                {d.BackupRegionStart, std::uint64_t(d.BackupCylinders) * d.BackupHeads * d.BackupSectorsPerTrack});
    }
    std::string backupBefore = fuzzing::ReadWholeFile(backupPath);
    TakeFenceRefusals();
    BackUpSelectedDrives();
    CheckNoRefusals("The backup");
    std::string backupAfter = fuzzing::ReadWholeFile(backupPath);
    CheckWritesInside("The backup", "DOS", dosBytes, fuzzing::ReadWholeFile(dosPath), {});
    CheckWritesInside("The backup", "BACKUP", backupBefore, backupAfter, backupOwned);

    std::vector<Span> dosOwned;
    for (int i = 0; i < LogicalDriveCount; ++i) {
        const LogicalDrive& d = LogicalDrives[i];
        if (!(DriveHistory[i].Flags & SelectedForBackup) || !(d.Flags & FlagBackedUp)) continue;
        dosOwned.push_back({d.BootSector, d.TotalSectors});
        dosOwned.push_back({d.TableSector, 1});
    }
    RestoreSelectedDrives();
    platform::ClearRestartRequest();
    CheckNoRefusals("The restore");
    CheckWritesInside("The restore", "DOS", dosBytes, fuzzing::ReadWholeFile(dosPath), dosOwned);
    CheckWritesInside("The restore", "BACKUP", backupAfter, fuzzing::ReadWholeFile(backupPath), {});
    platform::SetView(nullptr);
    return 0;
}
