#include "disk/RecoveryLoader.h"

#include <algorithm>

namespace zelvorin {

namespace {

// 16-bit real-mode code, loaded by the BIOS at 0000:7C00 and run as drive 0x80:
//   cli; ES=3000h, SS=4000h, SP=8000h, DS=0; sti; cld
//   int 13h AH=02h: read cylinder 0 head 0 sector 2 (the identity sector) into 3000:0000
//   zero the 12 bytes at 3000:01F2 (offsets 498..509: time stamp, status, serial)
//   int 13h AH=03h: write the buffer to cylinder 0 head 0 sector 1 (sector 0 of the disk)
//   ES=B800h; clear 2000 text cells to 0
//   copy the message at 7C00h+61h to the screen, attribute 07h, at most 80 cells, ending
//   after the zero byte
//   jmp $
// No BIOS result is examined: there is nothing the loader could do about a failure.
constexpr std::array<std::uint8_t, 97> LoaderCode = {
    0xfa, 0xb8, 0x00, 0x30, 0x8e, 0xc0, 0xb8, 0x00, 0x40, 0x8e, 0xd0, 0xbc, 0x00, 0x80, 0x2b, 0xc0, 0x50,
    0x1f, 0xfb, 0xfc, 0xb8, 0x01, 0x02, 0x2b, 0xdb, 0xb9, 0x02, 0x00, 0xba, 0x80, 0x00, 0xcd, 0x13, 0xbf,
    0xf2, 0x01, 0x2a, 0xc0, 0xb9, 0x0c, 0x00, 0xf3, 0xaa, 0xb8, 0x01, 0x03, 0x2b, 0xdb, 0xb9, 0x01, 0x00,
    0xba, 0x80, 0x00, 0xcd, 0x13, 0xb8, 0x00, 0xb8, 0x8e, 0xc0, 0x2b, 0xff, 0x2b, 0xc0, 0xb9, 0xd0, 0x07,
    0xf3, 0xab, 0x0e, 0x1f, 0x8d, 0x36, 0x61, 0x00, 0x81, 0xc6, 0x00, 0x7c, 0xb9, 0x50, 0x00, 0x2b, 0xff,
    0xb4, 0x07, 0xac, 0xab, 0x0a, 0xc0, 0x74, 0x02, 0xe2, 0xf8, 0xeb, 0xfe,
};
static_assert(LoaderCode.size() == RecoveryLoaderMessageOffset);
static_assert(RecoveryLoaderMessageOffset + RecoveryLoaderMessage.size() + 1 <= 446,
              "the message must end before the partition entries, which stay empty");

}  // namespace

std::array<std::uint8_t, 512> BuildRecoveryLoaderSector() {
    std::array<std::uint8_t, 512> sector{};
    std::copy(LoaderCode.begin(), LoaderCode.end(), sector.begin());
    std::copy(RecoveryLoaderMessage.begin(), RecoveryLoaderMessage.end(), sector.begin() + RecoveryLoaderMessageOffset);
    // The zero byte after the message is already there: the sector starts as zeros.
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return sector;
}

}  // namespace zelvorin
