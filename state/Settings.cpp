/*
 * Reads and writes the Options record and the per-drive history records in the settings file
 * through the private-profile routines. Each key is read as text with "0" as its default, parsed
 * as a number and rounded to the width of its field, while date keys go through the locale parser.
 * SaveSettings gathers its keys into one list and hands them over in one write, whereas
 * SaveWindowHandle writes its single key at once. LoadSettings, SaveSettings and DriveAliases
 * first grow DriveHistory, so the per-drive loops can index it by drive number.
 */
#include "state/Settings.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "fs/ListingText.h"
#include "platform/Clock.h"
#include "platform/FormatText.h"
#include "platform/PrivateProfile.h"
#include "platform/AppPaths.h"
#include "state/ProgramState.h"

namespace zelvorin {
namespace {

// The folder listings follow the 24-hour option as it is when they are made.
[[maybe_unused]] const bool listingClockConnected =
    SetListingClock([] { return (Options.Flags & Use24Hour) != 0; });

}  // namespace

OptionsRecord Options;
// Only grown by EnsureDriveHistory, never shrunk here.
std::vector<DriveHistoryRecord> DriveHistory;

namespace {

constexpr std::size_t ValueBufferSize = 50;
const char* const OptionsSection = "Options";

// One section per drive index, named from the index's DriveLetter.
std::string DriveSection(int index) { return std::string("Drive ") + DriveLetter(index) + ":"; }

// A missing key reads as "0", so every reader below yields 0 for it.
std::string ReadKey(const std::string& section, const char* key) {
    return platform::GetPrivateProfileStringA(section, key, "0", ValueBufferSize, SettingsPath);
}

// Keys read as a plain leading number.
double ReadNumber(const std::string& section, const char* key) {
    return platform::ParseLeadingNumber(ReadKey(section, key));
}

// Date keys are numbers in the user's locale; a present but empty or non-numeric value is 0,
// the same as a missing key.
double ReadDate(const std::string& section, const char* key) {
    double value = 0;
    return platform::ParseLocaleNumber(ReadKey(section, key), value) ? value : 0;
}

std::uint32_t ToUnsigned32(double value) {
    // Zero, negatives and NaN give 0, since the negated comparison is also true for NaN. Larger
    // values round half to even and stop at the 32-bit maximum: 2.5 gives 2, and 5e9 gives
    // 4294967295.
    if (!(value > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(platform::RoundHalfEven(value), 4294967295.0));
}

// Keys written by one save are collected and written to the file in one replacement; the
// result is the same as writing them one by one.
std::vector<platform::ProfileEntry>* pendingKeys = nullptr;

void WriteKey(const std::string& section, const char* key, const std::string& value) {
    // While SaveSettings has its list in place, writes are queued. Otherwise the key goes to the
    // file at once.
    if (pendingKeys)
        pendingKeys->push_back({section, key, value});
    else
        platform::WritePrivateProfileStringA(section, key, value, SettingsPath);
}
void WriteWhole(const std::string& section, const char* key, std::int64_t value) {
    WriteKey(section, key, std::to_string(value));
}
void WriteDate(const std::string& section, const char* key, double value) {
    WriteKey(section, key, platform::PlainNumberText(value));
}

}  // namespace

void EnsureDriveHistory() {
    // The history must cover logical drives, physical drives and MaxPhysicalDrives, so the largest
    // of the three counts is taken.
    const std::size_t wanted = std::max<std::size_t>(
        {std::size_t(LogicalDriveCount), std::size_t(MaxPhysicalDrives), std::size_t(PhysicalDriveCount)});
    // Only grows, so records already loaded keep their values.
    if (DriveHistory.size() < wanted) DriveHistory.resize(wanted);
}

void LoadSettings() {
    // Must come first, because the loops below index DriveHistory directly.
    EnsureDriveHistory();
    const std::string o = OptionsSection;
    // Read as a signed 32-bit number and then reinterpreted, so a negative value in the file sets
    // the high bits.
    Options.Flags = static_cast<std::uint32_t>(platform::RoundToInt32(ReadNumber(o, "Flag")));
    Options.SelectIndex = platform::RoundToInt16(ReadNumber(o, "SelectIndex"));
    Options.SelectStart = platform::RoundToInt16(ReadNumber(o, "SelectStart"));
    Options.LogIndex = platform::RoundToInt16(ReadNumber(o, "LogIndex"));
    Options.AutoIndex = platform::RoundToInt16(ReadNumber(o, "AutoIndex"));
    Options.AutoStart = platform::RoundToInt16(ReadNumber(o, "AutoStart"));
    Options.AutoOptions = static_cast<std::uint16_t>(platform::RoundToInt16(ReadNumber(o, "AutoOptions")));
    Options.AutoTime = ReadDate(o, "AutoTime");
    Options.WinState = platform::RoundToInt32(ReadNumber(o, "WinState"));
    Options.IntOption = platform::RoundToInt16(ReadNumber(o, "IntOption"));
    Options.IntTime = ReadNumber(o, "IntTime");
    Options.IntCheckTime = platform::RoundToInt32(ReadNumber(o, "IntCheckTime"));

    for (int i = 0; i < LogicalDriveCount; ++i) {
        const std::string s = DriveSection(i);
        DriveHistoryRecord& h = DriveHistory[i];
        // A drive whose partition type is not supported starts with no flags, whatever the file
        // holds.
        h.Flags = IsSupportedType(LogicalDrives[i].PartitionType)
                      ? static_cast<std::uint16_t>(platform::RoundToInt16(ReadNumber(s, "Flag")))
                      : 0;
        h.LastBackup = ReadDate(s, "LastBackup");
        h.VerifyTime = platform::RoundToInt32(ReadNumber(s, "NTVerifyTime"));
        h.BackupTime = platform::RoundToInt32(ReadNumber(s, "NTBackupTime"));
        h.Alias = ToUnsigned32(ReadNumber(s, "NTAlias"));
        h.AliasDisk = ToUnsigned32(ReadNumber(s, "NTAliasDisk"));
    }
    // The alias of a physical drive numbered beyond the logical drives has a section of its own.
    for (int i = LogicalDriveCount; i < PhysicalDriveCount; ++i) {
        const std::string s = DriveSection(i);
        // Only the alias keys are read here; flags and dates belong to logical drives alone.
        DriveHistory[i].Alias = ToUnsigned32(ReadNumber(s, "NTAlias"));
        DriveHistory[i].AliasDisk = ToUnsigned32(ReadNumber(s, "NTAliasDisk"));
    }

    // An index outside 0 to count-1 falls back to 0: 7 with 4 drives becomes 0.
    if (Options.LogIndex > LogicalDriveCount - 1 || Options.LogIndex < 0) Options.LogIndex = 0;
    // A drive lacking the boot-valid flag also falls back to 0. The bound test keeps LogicalDrives
    // from being indexed when there are no drives, where index 0 is out of range.
    if (Options.LogIndex < LogicalDriveCount && !(LogicalDrives[Options.LogIndex].Flags & FlagBootValid))
        Options.LogIndex = 0;
    // A file without AutoOptions, read as 0, gets a daily schedule with AutoTime set to Now() + 1.
    if (Options.AutoOptions == 0) {
        Options.AutoOptions = AutoDaily;
        Options.AutoTime = platform::Now() + 1;
    }
    if (Options.IntOption == 0) Options.IntOption = AutoDaily;
}

void SaveSettings() {
    EnsureDriveHistory();
    // The local list receives every key. pendingKeys is reset before the list goes out of scope.
    std::vector<platform::ProfileEntry> keys;
    pendingKeys = &keys;
    const std::string o = OptionsSection;
    WriteWhole(o, "Flag", Options.Flags);
    WriteWhole(o, "SelectIndex", Options.SelectIndex);
    WriteWhole(o, "SelectStart", Options.SelectStart);
    WriteWhole(o, "LogIndex", Options.LogIndex);
    WriteWhole(o, "AutoIndex", Options.AutoIndex);
    WriteWhole(o, "AutoStart", Options.AutoStart);
    WriteWhole(o, "AutoOptions", Options.AutoOptions);
    WriteDate(o, "AutoTime", Options.AutoTime);
    WriteWhole(o, "WinState", Options.WinState);
    // LoadSettings does not read this key back; ReadWindowHandle does.
    WriteWhole(o, "LoadState", MainWindowHandle);
    WriteWhole(o, "IntOption", Options.IntOption);
    WriteDate(o, "IntTime", Options.IntTime);
    WriteWhole(o, "IntCheckTime", Options.IntCheckTime);
    for (int i = 0; i < LogicalDriveCount; ++i) {
        const std::string s = DriveSection(i);
        const DriveHistoryRecord& h = DriveHistory[i];
        WriteWhole(s, "Flag", h.Flags);
        WriteDate(s, "LastBackup", h.LastBackup);
        WriteWhole(s, "NTVerifyTime", h.VerifyTime);
        WriteWhole(s, "NTBackupTime", h.BackupTime);
        WriteWhole(s, "NTAlias", h.Alias);
        // NTAlias is written every time, but NTAliasDisk is written only when either value is
        // nonzero.
        if (h.AliasDisk != 0 || h.Alias != 0) WriteWhole(s, "NTAliasDisk", h.AliasDisk);
    }
    // An alias is kept for every physical drive, also one numbered beyond the logical drives
    // (otherwise it would be lost at the next start without a word).
    for (int i = LogicalDriveCount; i < PhysicalDriveCount; ++i) {
        const DriveHistoryRecord& h = DriveHistory[i];
        // Drives beyond the logical ones get a section only when they carry an alias.
        if (h.Alias == 0 && h.AliasDisk == 0) continue;
        const std::string s = DriveSection(i);
        WriteWhole(s, "NTAlias", h.Alias);
        WriteWhole(s, "NTAliasDisk", h.AliasDisk);
    }
    // Reset before the file write, so later WriteKey calls go straight to the file again.
    pendingKeys = nullptr;
    platform::WritePrivateProfileStrings(keys, SettingsPath);
}

// Written at once, because pendingKeys is null outside SaveSettings.
void SaveWindowHandle() { WriteWhole(OptionsSection, "LoadState", MainWindowHandle); }

std::int64_t ReadWindowHandle() {
    // A value that no 64-bit handle can have (or no number at all) names no window.
    const double value = platform::RoundHalfEven(ReadNumber(OptionsSection, "LoadState"));
    constexpr double Limit = 9223372036854775808.0;  // 2^63
    // 2^63 is exact in a double, so the test is exact: -2^63 passes, and 2^63 or more gives 0.
    return value >= -Limit && value < Limit ? static_cast<std::int64_t>(value) : 0;
}

std::vector<DriveAlias> DriveAliases() {
    EnsureDriveHistory();
    std::vector<DriveAlias> aliases;
    aliases.reserve(DriveHistory.size());
    // One entry per history record, so the position in the vector is the physical drive number.
    for (const DriveHistoryRecord& r : DriveHistory) aliases.push_back({r.Alias, r.AliasDisk});
    return aliases;
}

}  // namespace zelvorin
