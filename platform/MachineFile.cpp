/*
 * Reads an INI-style machine file into the one Machine kept in this file, which CurrentMachine,
 * ApplyMachineClock and PhysicalDriveInUse then read. LoadMachine first splits the file into
 * sections of keys, each key with its line number, and then handles each section. PhysicalDriveN
 * and A: sections go through ReadDisk, which checks the named image or block device and fills in
 * size, geometry, in-use text, media type and fault ranges. C: to Z: sections give mounts, and
 * System gives the platform, clock and program record. The machine is replaced only when the whole
 * file checks out, so a failed load leaves the previous machine in place.
 */
#include "platform/MachineFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <set>

#include "platform/Clock.h"
#include "platform/DateSerial.h"
#include "platform/HostDisks.h"

namespace zelvorin::platform {
namespace {

// The machine in use. LoadMachine, SetMachine and LoadMachineOrHost replace it whole; the other
// calls only read it.
Machine machine;

// Inclusive overlap test. For first 100 and count 8, last is 107; a range 105-110 touches it
// because 105 <= 107 and 100 <= 110. A count of 0 touches nothing.
bool RangesTouch(const std::vector<SectorRange>& ranges, std::uint64_t first, std::uint64_t count) {
    if (count == 0) return false;
    const std::uint64_t last = first + count - 1;
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const SectorRange& r) { return r.First <= last && first <= r.Last; });
}

// Strips whitespace from both ends; a string of only spaces becomes empty.
std::string Trim(std::string s) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The whole trimmed text must be decimal digits, so "12x", "-1" and a number too large for 64 bits
// all give false.
bool ParseUnsigned(const std::string& text, std::uint64_t& value) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    return ec == std::errc() && end == t.data() + t.size();
}

using Section = std::map<std::string, std::pair<int, std::string>>;  // key -> (line, value)

// Fills a disk from its section; `what` names the section in error messages.
bool ReadDisk(const Section& keys, const std::string& what, const std::string& baseFolder, MachineDisk& disk,
              std::string& error, bool removableMedium = false) {
    // Points into `keys` for a present key and is null for an absent one, so a key written with an
    // empty value still counts as given.
    auto value = [&](const char* key) -> const std::string* {
        auto it = keys.find(key);
        return it == keys.end() ? nullptr : &it->second.second;
    };
    static const std::set<std::string> known = {"path",  "heads",      "sectorspertrack", "cylinders",
                                                "media", "badsectors", "badreadsectors",  "badwritesectors"};
    // Any key not in the list is refused, reporting its line, so a misspelled key is never
    // silently ignored.
    for (const auto& [key, entry] : keys) {
        if (!known.count(key)) {
            error = "line " + std::to_string(entry.first) + ": unknown key '" + key + "' in [" + what + "]";
            return false;
        }
    }
    const std::string* path = value("path");
    if (!path || path->empty()) {
        error = "[" + what + "] has no Path=";
        return false;
    }
    // A relative path is taken from the machine file's folder.
    disk.Path = (*path)[0] == '/' ? *path : baseFolder + "/" + *path;
    struct stat st {};
    // A diskette drive without its image is a drive with no diskette in it; the medium is
    // looked for again at every open.
    const bool noMedium = removableMedium && stat(disk.Path.c_str(), &st) != 0 && errno == ENOENT;
    if (noMedium) {
        disk.SizeBytes = 0;
    } else if (stat(disk.Path.c_str(), &st) != 0) {
        error = "[" + what + "] names " + disk.Path + ", which does not exist";
        return false;
    } else if (S_ISBLK(st.st_mode)) {
        disk.BlockDevice = true;
        const int fd = open(disk.Path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ioctl(fd, BLKGETSIZE64, &disk.SizeBytes) != 0) {
            if (fd >= 0) close(fd);
            error = "[" + what + "] cannot read the size of block device " + disk.Path;
            return false;
        }
        hd_geometry geo{};
        if (ioctl(fd, HDIO_GETGEO, &geo) == 0 && geo.heads && geo.sectors) {
            disk.Heads = geo.heads;
            disk.SectorsPerTrack = geo.sectors;
        }
        close(fd);
        disk.InUse = ProbeDiskInUse(disk.Path);
    } else if (S_ISREG(st.st_mode)) {
        disk.SizeBytes = static_cast<std::uint64_t>(st.st_size);
    } else {
        error = "[" + what + "] names " + disk.Path + ", which is neither an image file nor a block device";
        return false;
    }
    struct NumberKey {
        const char* key;
        std::uint64_t max;
        std::uint64_t* target;
    };
    // Keys override the detected or default geometry. Zero is refused for all three, so a
    // cylinders value of 0 below can only mean the key was absent.
    std::uint64_t heads = disk.Heads, sectors = disk.SectorsPerTrack, cylinders = 0;
    for (NumberKey nk : {NumberKey{"heads", 255, &heads}, NumberKey{"sectorspertrack", 63, &sectors},
                         NumberKey{"cylinders", 0xFFFFFFFFull, &cylinders}}) {
        if (const std::string* v = value(nk.key)) {
            if (!ParseUnsigned(*v, *nk.target) || *nk.target == 0 || *nk.target > nk.max) {
                error = "[" + what + "] " + nk.key + "=" + *v + " is not a number from 1 to " + std::to_string(nk.max);
                return false;
            }
        }
    }
    disk.Heads = static_cast<std::uint32_t>(heads);
    disk.SectorsPerTrack = static_cast<std::uint32_t>(sectors);
    // Derived cylinders are rounded down. A 1073741824-byte image at 16 heads by 63 sectors is
    // 512*16*63 = 516096 bytes per cylinder, which gives 2080. A diskette drive with no medium
    // gets 0.
    disk.Cylinders = cylinders ? cylinders : disk.SizeBytes / (512ull * heads * sectors);
    if (const std::string* media = value("media")) {
        // Compared after trimming and lowering, so " FIXED " is accepted.
        const std::string m = Lower(Trim(*media));
        if (m == "fixed")
            disk.MediaType = MediaFixed;
        else if (m == "removable")
            disk.MediaType = MediaRemovable;
        else {
            error = "[" + what + "] Media=" + *media + " is neither Fixed nor Removable";
            return false;
        }
    }
    struct RangeKey {
        const char* key;
        std::vector<SectorRange>* target;
    };
    for (RangeKey rk :
         {RangeKey{"badsectors", &disk.Faults.BadSectors}, RangeKey{"badreadsectors", &disk.Faults.BadReadSectors},
          RangeKey{"badwritesectors", &disk.Faults.BadWriteSectors}}) {
        if (const std::string* v = value(rk.key)) {
            if (!ParseSectorRanges(*v, *rk.target)) {
                error = "[" + what + "] " + rk.key + "=" + *v + " is not a list of sectors and ranges";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// BadSectors fail both directions, so both reads and writes check them.
bool FaultMap::ReadFails(std::uint64_t first, std::uint64_t count) const {
    return RangesTouch(BadSectors, first, count) || RangesTouch(BadReadSectors, first, count);
}

bool FaultMap::WriteFails(std::uint64_t first, std::uint64_t count) const {
    return RangesTouch(BadSectors, first, count) || RangesTouch(BadWriteSectors, first, count);
}

// Turns "81920-81927,90000" into {81920..81927} and {90000..90000}. An empty item, as from a
// trailing comma in "5,", fails to parse. On failure `ranges` may still hold the items parsed
// before the bad one.
bool ParseSectorRanges(const std::string& text, std::vector<SectorRange>& ranges) {
    ranges.clear();
    std::size_t start = 0;
    const std::string all = Trim(text);
    if (all.empty()) return true;
    // Going up to and including size() lets a comma at the very end yield a last, empty item,
    // which is then refused.
    while (start <= all.size()) {
        const std::size_t comma = all.find(',', start);
        const std::string item =
            Trim(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        const std::size_t dash = item.find('-');
        SectorRange r;
        if (dash == std::string::npos) {
            if (!ParseUnsigned(item, r.First)) return false;
            r.Last = r.First;
        } else if (!ParseUnsigned(item.substr(0, dash), r.First) || !ParseUnsigned(item.substr(dash + 1), r.Last) ||
                   r.Last < r.First) {
            return false;
        }
        ranges.push_back(r);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

bool ParseMachineTime(const std::string& text, double& serial) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    // The extra %c is filled only when text follows the seconds, which makes the count 7 and
    // refuses the input.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &tail) !=
        6)
        return false;
    // Signs are checked here because %d accepts negative numbers. Years below 100 are refused.
    if (year < 100 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59 || hour < 0 ||
        minute < 0 || second < 0)
        return false;
    // A day past the end of its month would carry into the next one: refused instead.
    const DateTimeParts date = SplitDateSerial(MakeDateSerial(year, month, day));
    if (date.month != month || date.day != day) return false;
    serial = MakeDateTimeSerial(year, month, day, hour, minute, second);
    return true;
}

void ApplyMachineClock() {
    // Without Now= the clock is left alone.
    if (machine.Now) StartClockAt(*machine.Now);
}

bool LoadMachine(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the machine file " + path;
        return false;
    }
    std::map<std::string, Section> sections;  // lower-case section name -> keys
    std::map<std::string, std::string> sectionNames;
    std::string current;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // A ';' starts a comment anywhere on the line.
        if (auto semi = line.find(';'); semi != std::string::npos) line.erase(semi);
        line = Trim(line);
        if (line.empty()) continue;
        if (line.front() == '[') {
            // "[]" is refused, as is a line that opens a header but does not close it.
            if (line.back() != ']' || line.size() < 3) {
                error = path + " line " + std::to_string(lineNumber) + ": malformed section header";
                return false;
            }
            // Section names are trimmed and compared in lower case, so [a:] and [A:] are the same
            // section and count as a duplicate.
            current = Lower(Trim(line.substr(1, line.size() - 2)));
            if (sections.count(current)) {
                error = path + " line " + std::to_string(lineNumber) + ": section [" + current + "] appears twice";
                return false;
            }
            // The section is created even with no keys yet, so an empty [PhysicalDrive0] still
            // reaches ReadDisk and fails there for lacking Path=.
            sections[current];
            // Keeps the spelling as written, for error messages.
            sectionNames[current] = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        // A key line before any section header is refused.
        if (eq == std::string::npos || current.empty()) {
            error = path + " line " + std::to_string(lineNumber) + ": expected key=value inside a section";
            return false;
        }
        // A key given twice in one section keeps only its later value and line.
        sections[current][Lower(Trim(line.substr(0, eq)))] = {lineNumber, Trim(line.substr(eq + 1))};
    }

    Machine m;
    m.FilePath = path;
    // For "a/b/m.ini" base is "a/b". For "/m.ini" the slash is at 0, which leaves "", so the next
    // line makes it "/". For "m.ini" it becomes ".".
    std::string base = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    if (base.empty()) base = path.find('/') == 0 ? "/" : ".";
    // Sections come in sorted lower-case order, so physicaldrive10 is handled before
    // physicaldrive2. Each drive is stored by its number, so the order does not matter.
    for (const auto& [name, keys] : sections) {
        const std::string prefix = "physicaldrive";
        if (name.rfind(prefix, 0) == 0) {
            std::uint64_t n = 0;
            // A bare "PhysicalDrive", with no number after it, fails ParseUnsigned.
            if (!ParseUnsigned(name.substr(prefix.size()), n) || n > 47) {
                error = path + ": [" + sectionNames[name] + "] is not PhysicalDrive0 to PhysicalDrive47";
                return false;
            }
            // The vector grows to the highest number seen. Gaps keep an empty Path and are caught
            // after the loop.
            if (m.PhysicalDrives.size() <= n) m.PhysicalDrives.resize(n + 1);
            MachineDisk disk;
            if (!ReadDisk(keys, sectionNames[name], base, disk, error)) {
                error = path + ": " + error;
                return false;
            }
            m.PhysicalDrives[n] = disk;
        } else if (name == "a:") {
            MachineDisk disk;
            // Diskette defaults are set before ReadDisk, so the drive's geometry and keys can
            // override them. The final true lets a missing image mean an empty drive.
            disk.Heads = 2;
            disk.SectorsPerTrack = 18;
            disk.MediaType = MediaRemovable;
            if (!ReadDisk(keys, sectionNames[name], base, disk, error, true)) {
                error = path + ": " + error;
                return false;
            }
            m.Diskette = disk;
        } else if (name.size() == 2 && name[1] == ':' && name[0] >= 'c' && name[0] <= 'z') {
            for (const auto& [key, entry] : keys) {
                if (key != "mount") {
                    error = path + " line " + std::to_string(entry.first) + ": unknown key '" + key + "'";
                    return false;
                }
                // A relative mount folder is taken from the machine file's folder, as disk paths are.
                const std::string& folder = entry.second;
                // An empty Mount= is stored empty, not joined to the base folder.
                m.Mounts[static_cast<char>(std::toupper(name[0]))] =
                    folder.empty() || folder[0] == '/' ? folder : base + "/" + folder;
            }
        } else if (name == "system") {
            for (const auto& [key, entry] : keys) {
                if (key == "platform") {
                    m.Platform = entry.second;
                } else if (key == "now") {
                    double now = 0;
                    if (!ParseMachineTime(entry.second, now)) {
                        error = path + " line " + std::to_string(entry.first) + ": Now= needs YYYY-MM-DD HH:MM:SS";
                        return false;
                    }
                    m.Now = now;
                } else if (key == "startedprograms") {
                    m.StartedPrograms =
                        entry.second.empty() || entry.second[0] == '/' ? entry.second : base + "/" + entry.second;
                } else {
                    error = path + " line " + std::to_string(entry.first) + ": unknown key '" + key + "'";
                    return false;
                }
            }
        } else {
            error = path + ": unknown section [" + sectionNames[name] + "]";
            return false;
        }
    }
    // ReadDisk refuses an empty Path, so an empty Path here can only mean a drive number with no
    // section.
    for (std::size_t n = 0; n < m.PhysicalDrives.size(); ++n) {
        if (m.PhysicalDrives[n].Path.empty()) {
            error =
                path + ": [PhysicalDrive" + std::to_string(n) + "] is missing; drive numbers must be contiguous from 0";
            return false;
        }
    }
    // Reached only when every section has checked out.
    machine = std::move(m);
    return true;
}

void SetMachine(Machine m) { machine = std::move(m); }
const Machine& CurrentMachine() { return machine; }

std::string DefaultMachinePath(const std::string& folder) {
    // A non-empty $ZELVORIN_MACHINE wins without a check that the file exists; LoadMachine then
    // reports it if it does not.
    if (const char* env = std::getenv("ZELVORIN_MACHINE"); env && *env) return env;
    const std::string path = folder + "/machine.ini";
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? path : std::string();
}

bool LoadMachineOrHost(const std::string& path, std::string& error) {
    // An empty path means the host's own disks, and that discovery never fails here.
    if (!path.empty()) return LoadMachine(path, error);
    machine = DiscoverHostMachine();
    return true;
}

// The returned reference stays valid only until the machine is replaced. A number out of range
// gets the static empty string.
const std::string& PhysicalDriveInUse(int deviceNumber) {
    static const std::string free;
    if (deviceNumber < 0 || std::size_t(deviceNumber) >= machine.PhysicalDrives.size()) return free;
    return machine.PhysicalDrives[std::size_t(deviceNumber)].InUse;
}

}  // namespace zelvorin::platform
