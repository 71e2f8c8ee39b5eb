/*
 * Builds the disks for browser tests and brings them to a known state. The first call builds a DOS
 * disk and its BACKUP disk once per process, and later calls reuse them. PrepareBrowserMachine
 * copies these images into the test's folder, loads the pair and runs a first backup with every
 * question answered 0. It then blanks D:'s copy so that D: reloads paired but without a copy, and
 * changes files on C: with mtools. LoadDosDiskAlone loads only the DOS image afterwards.
 */
#include "tests/support/BrowserMachine.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "disk/LogicalDrives.h"
#include "operations/Operations.h"
#include "platform/MachineFile.h"
#include "platform/View.h"
#include "shell/DriveModel.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "operations/BackUpDrives.h"

namespace zelvorin::testsupport {
namespace fs = std::filesystem;

namespace {

const char* const BrowserDisk = R"({
  "cylinders": 22, "heads": 16, "sectors_per_track": 63,
  "partitions": [
    {"fs": "fat16", "cylinders": 11, "serial": "4242-0001", "label": "DRIVE C", "sectors_per_cluster": 1,
     "items": [
       {"path": "Box {n}", "folder": true, "count": 46, "date": "1998-02-03 04:05:06"},
       {"path": "Box 46/Sub {n}", "folder": true, "count": 46, "date": "1998-02-03 04:05:06"},
       {"path": "Box 46/Sub 46/Inner.txt", "content": "inner\r\n"},
       {"path": "Program Files/Deep", "folder": true, "date": "1998-01-02 03:04:06"},
       {"path": "Program Files/Deep Notes.txt", "size": 1234, "date": "1998-01-02 03:04:06"},
       {"path": "ONLYBAK/OLD.TXT", "content": "old\r\n", "date": "1997-11-12 13:14:16"},
       {"path": "SWAPPED/INNER.TXT", "content": "inner\r\n", "date": "1997-11-12 13:14:16"},
       {"path": "CHANGED.TXT", "content": "before\r\n", "date": "1998-06-01 12:00:00"},
       {"path": "README.TXT", "content": "read me\r\n", "date": "1998-06-01 12:00:00"},
       {"path": "A rather long file name.txt", "size": 70000, "date": "1998-05-06 07:08:10"}
     ]},
    {"fs": "fat16", "cylinders": 11, "serial": "4242-0002", "label": "DATA",
     "items": [
       {"path": "DATA.TXT", "content": "data\r\n", "date": "1998-04-30 18:00:00"}
     ]}
  ]})";

struct BuiltDisks {
    std::string dos, backup, error;
};

// The images are built once into a static folder that lasts until the program ends. Because done
// is set before building, a failed build is not retried: every later call returns the same error
// text.
const BuiltDisks& Built() {
    static TestFolder cache;
    static BuiltDisks built;
    static bool done = false;
    if (!done) {
        done = true;
        built.dos = cache.File("browser-dos.img");
        built.backup = cache.File("browser-backup.img");
        for (const ToolResult& r : {BuildDisk(BrowserDisk, built.dos), BuildBackupDisk(built.backup, built.dos, 24)})
            if (!r.ok) built.error += r.output;
    }
    return built;
}

// Runs an mtools command on C: of the DOS disk (the partition at its byte offset).
::testing::AssertionResult OnDriveC(const fs::path& dos, std::vector<std::string> argv) {
    // The "@@offset" suffix makes mtools open the partition at that byte offset. For example, a
    // boot sector of 63 gives 63 * 512 = 32256.
    const std::string image = dos.string() + "@@" + std::to_string(LogicalDrives[0].BootSector * 512);
    // The image option goes right after the program name, ahead of the command's own arguments.
    argv.insert(argv.begin() + 1, {"-i", image});
    const ToolResult r = RunTool(argv, {"MTOOLS_SKIP_CHECK=1"});
    if (!r.ok) return ::testing::AssertionFailure() << argv[0] << ": " << r.output;
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult PrepareBrowserMachine(const fs::path& folder) {
    for (const char* tool : {"mdeltree", "mmd", "mcopy"})
        if (FindTool(tool).empty()) return ::testing::AssertionFailure() << tool << " (mtools) is not installed";
    const BuiltDisks& built = Built();
    if (!built.error.empty()) return ::testing::AssertionFailure() << built.error;
    const fs::path dos = folder / "dos.img";
    // Each test works on its own copies, so the cached images stay as first built.
    fs::copy_file(built.dos, dos, fs::copy_options::overwrite_existing);
    fs::copy_file(built.backup, folder / "backup.img", fs::copy_options::overwrite_existing);
    if (auto loaded = LoadDosAndBackupMachine(folder, "", ""); !loaded) return loaded;
    if (LogicalDriveCount != 2) return ::testing::AssertionFailure() << LogicalDriveCount << " logical drives";

    // Any question the backup asks is answered 0, and its messages go to this view, not to the
    // test's own view.
    RecordingView quiet;
    quiet.Answer = 0;
    platform::View* before = &platform::CurrentView();
    platform::SetView(&quiet);
    const bool backedUp = BackUpSelectedDrives();
    platform::SetView(before);
    // Busy is set back to 0 whatever state the backup left it in.
    Busy = 0;
    if (!backedUp) return ::testing::AssertionFailure() << "the first backup did not run";

    // The first backup of a BACKUP drive copies every drive. D:'s copy is made to look never
    // completed (its region's partition entry blank), so that when the machine is loaded again
    // the program finds D: paired but without a copy.
    Options.Flags |= NoticeShown;
    SaveSettings();
    const std::string backup = (folder / "backup.img").string();
    // A region start of 0 falls back to sector 1.
    const std::uint64_t tableSector = LogicalDrives[1].BackupRegionStart == 0 ? 1 : LogicalDrives[1].BackupRegionStart;
    Sector table = ReadImageSector(backup, tableSector);
    // Bytes 446 to 461 are the first 16-byte entry of the partition table in this sector.
    std::fill(table.begin() + 446, table.begin() + 462, 0);
    WriteImageSector(backup, tableSector, table);
    // Reloading runs pairing again against the altered BACKUP disk. The flags then show C: with a
    // copy and D: without one.
    if (auto loaded = LoadDosAndBackupMachine(folder, "", ""); !loaded) return loaded;
    if (!(LogicalDrives[0].Flags & FlagBackedUp) || (LogicalDrives[1].Flags & FlagBackedUp))
        return ::testing::AssertionFailure() << "C: should have a copy and D: none; flags " << LogicalDrives[0].Flags
                                             << ", " << LogicalDrives[1].Flags;

    const fs::path changed = folder / "changed.txt";
    std::ofstream(changed, std::ios::binary) << "after the backup\r\n";
    // All five commands run, left to right, while the list is built, before any result is checked.
    // The loop returns only the first failure. Together they remove ONLYBAK, add NEW, overwrite
    // CHANGED.TXT and replace the SWAPPED folder with a file of that name.
    for (auto step :
         {OnDriveC(dos, {"mdeltree", "::/ONLYBAK"}), OnDriveC(dos, {"mmd", "::/NEW"}),
          OnDriveC(dos, {"mcopy", "-o", changed.string(), "::/CHANGED.TXT"}), OnDriveC(dos, {"mdeltree", "::/SWAPPED"}),
          OnDriveC(dos, {"mcopy", changed.string(), "::/SWAPPED"})})
        if (!step) return step;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LoadDosDiskAlone(const fs::path& folder) {
    // The machine file names only the DOS image, so no BACKUP drive is present to pair.
    std::ofstream(folder / "machine-dos.ini") << "[PhysicalDrive0]\nPath=dos.img\n";
    std::string error;
    if (!platform::LoadMachine((folder / "machine-dos.ini").string(), error))
        return ::testing::AssertionFailure() << error;
    // The machine is loaded first, and the drive model is rebuilt from it afterwards.
    ResetDriveModel();
    if (BuildDriveModel() != DriveModelResult::Built) return ::testing::AssertionFailure() << "no drives";
    return ::testing::AssertionSuccess();
}

}  // namespace zelvorin::testsupport
