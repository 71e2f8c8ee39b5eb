// The recovery diskette: one boot sector written to the diskette in drive A. Started from it
// with a BACKUP drive as the first hard disk, the code in the sector looks at that disk's
// sector 0: when it begins with four zero bytes (a BACKUP drive as the assignment leaves it) it
// copies the identity sector (sector 1, the partition table of the copies) to sector 0 with the
// identity bytes 498..509 cleared, as the recovery loader does, and shows DisketteRestoredText;
// any other first hard disk is left untouched and DisketteNoBackupText is shown.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelvorin {

inline constexpr std::string_view DisketteNoBackupText = "Cannot find a Backup drive - restart your system.";
inline constexpr std::string_view DisketteRestoredText = "Backup drive restored - restart your system.";

// Where the two texts lie in the sector (the code addresses them there), each followed by a
// zero byte.
constexpr std::size_t DisketteNoBackupOffset = 121;
constexpr std::size_t DisketteRestoredOffset = 171;

// The texts of the "Restore boot disk" window.
extern const char* const BootDiskIntroText;
extern const char* const BootDiskCreatedText;
extern const char* const FloppyErrorText;

// The 512-byte diskette boot sector: code at 0..120, the two texts with their zero bytes, zeros
// up to 509, 0x55 0xAA at 510 and 511.
std::array<std::uint8_t, 512> BuildRecoveryDisketteSector();

// The window's Create button: writes the boot sector to sector 0 of "\\.\A:". After a
// successful write the BootDiskMade option is set and the settings are saved, so the start-up
// reminder stops. Returns whether the write succeeded (no diskette, a write-protected one or a
// failed write all fail alike).
bool CreateRecoveryDiskette();

}  // namespace zelvorin
