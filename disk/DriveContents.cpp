/*
 * Works out what a physical drive already holds before it is made a BACKUP drive, and builds the
 * texts that warn of erasure or refuse the drive. ProbeDriveContents reads sectors 0 and 1 itself
 * to recognise the recovery loader and the identity sector, then asks the platform probe for the
 * signatures it finds. Signatures that are the program's own are dropped. The rest are described
 * in words, joined into one phrase and stored in What, with Holds as Foreign, Nothing or
 * OurSectors.
 */
#include "disk/DriveContents.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "disk/BootRecords.h"
#include "formats/PartitionTable.h"
#include "disk/PhysicalDrives.h"
#include "disk/RecoveryLoader.h"
#include "disk/SectorAccess.h"
#include "platform/DiskProbe.h"

namespace zelvorin {
namespace {

bool AllZero(const std::vector<std::uint8_t>& sector) {
    return std::all_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b == 0; });
}

// Only the loader's own bytes are compared, as a prefix of the sector; a sector shorter than the
// loader never matches.
bool IsRecoveryLoader(const std::vector<std::uint8_t>& sector) {
    const auto loader = BuildRecoveryLoaderSector();
    return sector.size() >= loader.size() && std::equal(loader.begin(), loader.end(), sector.begin());
}

// "an" before a vowel sound: vowels, and the abbreviations read letter by letter whose first
// letter is spoken with one (MBR, NTFS, XFS, LVM, HFS, F2FS, RAID is a word).
std::string WithArticle(const std::string& word) {
    if (word.empty()) return word;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
    static const char* const spelled[] = {"mbr", "ntfs", "xfs", "lvm", "hfs", "f2fs", "nilfs", "sgi", "lsi"};
    std::string lower = word;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // For example "ext4" and "NTFS" get "an", while "vfat" and "GPT" get "a". A listed prefix is
    // matched without regard to case, so "ntfs-3g" also gets "an".
    bool an = c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
    for (const char* s : spelled)
        if (lower.rfind(s, 0) == 0) an = true;
    return (an ? "an " : "a ") + word;
}

std::string Describe(const platform::DiskSignature& s) {
    if (s.PartitionTable) {
        // The probe names an MBR table "dos"; with two entries the text reads "an MBR partition
        // table with 2 partitions", and with none it has no count.
        const std::string name = s.Type == "dos" ? "MBR" : s.Type == "gpt" ? "GPT" : s.Type;
        std::string text = WithArticle(name) + " partition table";
        if (s.Partitions > 0)
            text += " with " + std::to_string(s.Partitions) + (s.Partitions == 1 ? " partition" : " partitions");
        return text;
    }
    // An empty label adds nothing; a label such as Data becomes the suffix ` "Data"`.
    const std::string label = s.Label.empty() ? "" : " \"" + s.Label + "\"";
    if (s.Type == "LVM2_member" || s.Type == "LVM1_member") return "an LVM physical volume";
    if (s.Type == "swap") return "a swap area" + label;
    if (s.Usage == "raid") return "a RAID member (" + s.Type + ")" + label;
    if (s.Usage == "crypto") return "an encrypted volume (" + s.Type + ")" + label;
    if (s.Usage == "filesystem") return WithArticle(s.Type) + " file system" + label;
    return WithArticle(s.Type) + " signature" + label;
}

std::string JoinWithAnd(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Three items give "x, y and z", two give "x and y", one is returned alone and none give
        // "".
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

}  // namespace

DriveContents ProbeDriveContents(std::uint16_t driveNumber) {
    DriveContents contents;
    std::vector<std::uint8_t> sectors(2 * SectorSize, 0);
    DriveHandle h = OpenDrive(PhysicalDriveName(driveNumber - 1), DriveAccess::Read);
    // Both sectors are read in one call. When the read fails, the function returns before any
    // probe, and Holds keeps the value that DriveContents starts with.
    const bool read = ReadSectorsAt(h, 0, sectors, 2);
    CloseDrive(h);
    if (!read) {
        contents.What = "sectors that cannot be read (sectors 0 and 1)";
        return contents;
    }
    const std::vector<std::uint8_t> sector0(sectors.begin(), sectors.begin() + SectorSize);
    const std::vector<std::uint8_t> sector1(sectors.begin() + SectorSize, sectors.end());
    const bool loader = IsRecoveryLoader(sector0);
    const bool zero0 = AllZero(sector0);
    const bool zero1 = AllZero(sector1);
    // An identity sector is a DOS drive's boot record (ending 0x55AA) with the serial put in.
    const PartitionTableSector& table1 = RecordAt<PartitionTableSector>(sector1.data());
    const BackupStampFields& stamp = RecordAt<BackupStampFields>(sector1.data(), BackupStampOffset);
    // A nonzero serial is required, so a plain boot record ending 0x55AA in sector 1 does not
    // count as an identity sector.
    const bool identity = table1.HasSignature() && stamp.Serial.get() != 0;
    if (identity) {
        contents.IdentitySerial = stamp.Serial.get();
        contents.HoldsCopies = (sector1[BackupStatusOffset] & StatusBackedUp) != 0;
    }

    // The probe takes the same zero-based index as PhysicalDriveName, one less than driveNumber.
    const platform::DiskProbeResult probe = platform::ProbePhysicalDrive(driveNumber - 1);
    if (!probe.Probed) {
        contents.What = "sectors that cannot be probed (" + probe.Error + ")";
        return contents;
    }
    std::vector<std::string> found;
    for (const platform::DiskSignature& s : probe.Signatures) {
        // The recovery loader ends with the boot-record signature and has empty entries: the
        // probe may take it for an empty MBR partition table. That table is ours.
        if (s.PartitionTable && s.Type == "dos" && loader && s.Partitions == 0) continue;
        found.push_back(Describe(s));
    }
    // The sector fallbacks apply only while nothing has been found, so at most one of the two is
    // added, sector 0's first.
    if (!zero0 && !loader && found.empty()) found.push_back("data of its own in sector 0");
    if (!zero1 && !identity && found.empty()) found.push_back("data of its own in sector 1");
    if (!found.empty()) {
        contents.Holds = DriveHolds::Foreign;
        contents.What = JoinWithAnd(found);
    } else {
        // A recovery loader in sector 0 with a zero or identity sector 1 gives OurSectors; Nothing
        // needs both sectors all zero.
        contents.Holds = zero0 && zero1 ? DriveHolds::Nothing : DriveHolds::OurSectors;
        contents.What = contents.Holds == DriveHolds::Nothing ? "nothing" : "a BACKUP drive's sectors";
    }
    return contents;
}

std::string ErasureText(std::uint16_t driveNumber, const DriveContents& contents) {
    // For example, drive 2 with contents.What "nothing" gives "Drive 2 holds nothing — it will be
    // erased".
    return "Drive " + std::to_string(driveNumber) + " holds " + contents.What + " — it will be erased";
}

std::string RemovableRefusalText(std::uint16_t driveNumber) {
    return "Drive " + std::to_string(driveNumber) + " is a removable drive: it is never made a BACKUP drive";
}

std::string UnreadableRefusalText(std::uint16_t driveNumber) {
    return "Drive " + std::to_string(driveNumber) +
           " cannot be read (its master boot record is unreadable): it is not made a BACKUP drive";
}

}  // namespace zelvorin
