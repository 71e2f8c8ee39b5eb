// The machine file: which physical drives, diskette and volume mounts this machine has.
// Every device the program can open is named here; nothing else is ever opened.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelvorin::platform {

struct SectorRange {
    std::uint64_t First = 0;
    std::uint64_t Last = 0;  // inclusive
};

// Sectors whose transfers fail, like a disk with bad spots.
struct FaultMap {
    std::vector<SectorRange> BadSectors;       // reads and writes fail
    std::vector<SectorRange> BadReadSectors;   // only reads fail
    std::vector<SectorRange> BadWriteSectors;  // only writes fail

    bool ReadFails(std::uint64_t first, std::uint64_t count) const;
    bool WriteFails(std::uint64_t first, std::uint64_t count) const;
};

constexpr std::uint32_t MediaRemovable = 11;
constexpr std::uint32_t MediaFixed = 12;

struct MachineDisk {
    std::string Path;  // absolute path of the image file or block device
    bool BlockDevice = false;
    std::uint64_t SizeBytes = 0;
    std::uint32_t Heads = 16;
    std::uint32_t SectorsPerTrack = 63;
    std::uint64_t Cylinders = 0;
    std::uint32_t MediaType = MediaFixed;
    FaultMap Faults;
    // A block device the kernel would not open exclusively when the machine was loaded: "in use:
    // " and what holds it. Such a disk is read through a shared open and never written.
    std::string InUse;
};

struct Machine {
    std::string FilePath;
    std::vector<MachineDisk> PhysicalDrives;  // index N is "\\.\PhysicalDrive" N
    // "\\.\A:"; its Path may name no file yet (no diskette in the drive). An image without any
    // write permission is a write-protected diskette.
    std::optional<MachineDisk> Diskette;
    std::map<char, std::string> Mounts;      // volume letter -> host folder
    std::string Platform = "WindowsNT";      // [System] Platform=
    std::optional<double> Now;               // [System] Now=YYYY-MM-DD HH:MM:SS, a date serial
    std::string StartedPrograms;             // [System] StartedPrograms=: record, don't start
    bool FromHost = false;                   // the host's own disks, no machine file
    std::vector<std::string> UnopenedDisks;  // host disks left out: "/dev/sdb: Permission denied"
};

// Reads and checks a machine file. On failure returns false and a one-line reason.
bool LoadMachine(const std::string& path, std::string& error);
// [System] Now=: the machine's clock starts at that moment and runs on from there (so a whole
// program can be started at a chosen time); without it the host's clock stays. The programs
// call it once after loading the machine.
void ApplyMachineClock();
// "2000-01-01 02:00:00" to a date serial; false for anything else or a date that does not exist.
bool ParseMachineTime(const std::string& text, double& serial);

// Installs a machine built in memory (tests).
void SetMachine(Machine machine);
const Machine& CurrentMachine();

// The machine file to use: $ZELVORIN_MACHINE when set, else machine.ini in `folder` (the
// settings folder) when there is one; "" when there is none and the machine is this host.
std::string DefaultMachinePath(const std::string& folder);
// Loads the machine file at `path`, or this host's disks when `path` is "".
bool LoadMachineOrHost(const std::string& path, std::string& error);
// The in-use text of physical drive `deviceNumber` ("" when it is free or does not exist).
const std::string& PhysicalDriveInUse(int deviceNumber);

// Parses "81920-81927,90000" into ranges; false on malformed text.
bool ParseSectorRanges(const std::string& text, std::vector<SectorRange>& ranges);

}  // namespace zelvorin::platform
