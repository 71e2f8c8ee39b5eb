#include "diskette/RecoveryDiskette.h"

#include <algorithm>
#include <vector>

#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "state/Settings.h"

namespace zelvorin {

const char* const BootDiskIntroText =
    "In the event of a catastrophic failure of your boot drive,  you will need to convert your backup drive to "
    "a bootable disk. This is accomplished with a recovery diskette. To make this diskette,  place the disk "
    "labeled System Recovery Disk (included in your Zelvorin program material) into drive A and click on the "
    "Create button. Return this diskette to your program manual for safekeeping.";
const char* const BootDiskCreatedText =
    "Your System Recovery Diskette was successfully created. Don't be alarmed if you do not see any files on "
    "the floppy. The Recovery program is a hidden file.";
const char* const FloppyErrorText =
    "Floppy disk error - Make sure a floppy is inserted in the 'A' drive and it is not write protected, then "
    "click on the 'Retry' button.";

namespace {

// 16-bit real-mode code, loaded by the BIOS at 0000:7C00 from the diskette:
//   cli; ES=3000h, SS=4000h, SP=8000h, DS=0; sti; cld
//   int 13h AH=02h: read drive 80h cylinder 0 head 0 sector 1 (the disk's sector 0) into 3000:0000
//   SI = 79h (the "cannot find" text); if the first dword read is not zero, go to the screen
//   int 13h AH=02h: read cylinder 0 head 0 sector 2 (the identity sector) into 3000:0000
//   zero the 12 bytes at 3000:01F2 (offsets 498..509: time stamp, status, serial)
//   int 13h AH=03h: write the buffer to cylinder 0 head 0 sector 1 (sector 0 of the disk)
//   SI = ABh (the "restored" text)
//   screen: SI += 7C00h; ES=B800h; clear 2000 text cells to 0; DS=CS; copy the text to the top
//   left, attribute 07h, at most 80 cells, ending after the zero byte; jmp $
// No BIOS result is examined: there is nothing the code could do about a failure.
constexpr std::array<std::uint8_t, 121> DisketteCode = {
    0xfa, 0xb8, 0x00, 0x30, 0x8e, 0xc0, 0xb8, 0x00, 0x40, 0x8e, 0xd0, 0xbc, 0x00, 0x80, 0x2b, 0xc0, 0x50, 0x1f,
    0xfb, 0xfc, 0xb8, 0x01, 0x02, 0x2b, 0xdb, 0xb9, 0x01, 0x00, 0xba, 0x80, 0x00, 0xcd, 0x13, 0x8d, 0x36, 0x79,
    0x00, 0x66, 0x26, 0x83, 0x3f, 0x00, 0x75, 0x28, 0xb8, 0x01, 0x02, 0x2b, 0xdb, 0xb9, 0x02, 0x00, 0xba, 0x80,
    0x00, 0xcd, 0x13, 0xbf, 0xf2, 0x01, 0x2a, 0xc0, 0xb9, 0x0c, 0x00, 0xf3, 0xaa, 0xb8, 0x01, 0x03, 0x2b, 0xdb,
    0xb9, 0x01, 0x00, 0xba, 0x80, 0x00, 0xcd, 0x13, 0x8d, 0x36, 0xab, 0x00, 0x81, 0xc6, 0x00, 0x7c, 0xb8, 0x00,
    0xb8, 0x8e, 0xc0, 0x2b, 0xff, 0x2b, 0xc0, 0xb9, 0xd0, 0x07, 0xf3, 0xab, 0x0e, 0x1f, 0xb9, 0x50, 0x00, 0x2b,
    0xff, 0xb4, 0x07, 0xac, 0xab, 0x0a, 0xc0, 0x74, 0x02, 0xe2, 0xf8, 0xeb, 0xfe,
};
static_assert(DisketteCode.size() == DisketteNoBackupOffset);
static_assert(DisketteNoBackupOffset + DisketteNoBackupText.size() + 1 == DisketteRestoredOffset);
static_assert(DisketteRestoredOffset + DisketteRestoredText.size() + 1 <= 510);

}  // namespace

std::array<std::uint8_t, 512> BuildRecoveryDisketteSector() {
    std::array<std::uint8_t, 512> sector{};
    std::copy(DisketteCode.begin(), DisketteCode.end(), sector.begin());
    // The zero bytes after the texts are already there: the sector starts as zeros.
    std::copy(DisketteNoBackupText.begin(), DisketteNoBackupText.end(), sector.begin() + DisketteNoBackupOffset);
    std::copy(DisketteRestoredText.begin(), DisketteRestoredText.end(), sector.begin() + DisketteRestoredOffset);
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return sector;
}

bool CreateRecoveryDiskette() {
    const auto built = BuildRecoveryDisketteSector();
    const std::vector<std::uint8_t> sector(built.begin(), built.end());
    // The diskette's boot sector is all this operation writes.
    WriteFence fence("recovery diskette");
    fence.Allow(DisketteDriveNumber, 0, 1);
    // Only the write's result counts: a failed open shows up as a failed write.
    DriveHandle h = OpenDrive(DisketteName(), DriveAccess::Write, true);
    const bool written = WriteSectorsAt(h, 0, sector, 1);
    CloseDrive(h);
    if (!written) return false;
    Options.Flags |= BootDiskMade;
    SaveSettings();
    return true;
}

}  // namespace zelvorin
