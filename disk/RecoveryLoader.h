// The recovery loader: the sector 0 that every backup leaves on a BACKUP drive. Its partition
// entries are empty, so the operating system still finds no partition on the drive. When the
// computer is started from the BACKUP drive as the first hard disk, the loader copies the
// identity sector (sector 1, which carries the partition table of the copies) to sector 0 with
// the identity bytes 498..509 cleared, shows RecoveryLoaderMessage and halts; after a restart
// the drive boots like an ordinary disk.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelvorin {

// The text the loader shows at the top left of the screen once the drive has been restored.
inline constexpr std::string_view RecoveryLoaderMessage = "Backup drive restored - restart your system.";

// Where the message lies in the sector (the loader's code addresses it there), followed by a
// zero byte.
constexpr std::size_t RecoveryLoaderMessageOffset = 97;

// The 512-byte loader sector: code at 0..96, the message and its zero byte at 97..141, zeros up
// to 509, 0x55 0xAA at 510 and 511.
std::array<std::uint8_t, 512> BuildRecoveryLoaderSector();

}  // namespace zelvorin
