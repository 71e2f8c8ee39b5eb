/*
 * Starts outside programs for the tests and builds test disks through the Python builder. RunTool
 * is how every program is started: FindTool resolves it, posix_spawn starts it with input from
 * /dev/null and with standard output and error sharing one pipe, and the output is read to its end
 * before the wait. BuildDisk, BuildBlankDisk and BuildBackupDisk assemble builder command lines
 * for RunTool, and ReadLayout parses the key=value file the builder writes. The rest reads or
 * copies 512-byte sectors of images and reproduces the builder's file-content pattern.
 */
#include "tests/support/TestDisks.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zelvorin::testsupport {

namespace fs = std::filesystem;

namespace {

bool IsExecutable(const fs::path& file) {
    struct stat st {};
    // Only a regular file this process may execute counts; directories do not.
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

// The environment for a child: ours, with extraEnv's entries replacing or adding names.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    // The name is the text before the first '='; an entry without '=' is its own name.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // A parent entry is dropped when any extra entry has the same name, and the extras are
        // appended, so TZ=UTC0 replaces an inherited TZ while PATH is kept.
        for (const auto& extra : extraEnv) replaced = replaced || nameOf(extra) == nameOf(entry);
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return env;
}

}  // namespace

std::string FindTool(const std::string& name) {
    // A name containing a slash is checked as given and never searched for.
    if (name.find('/') != std::string::npos) return IsExecutable(name) ? name : std::string();
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // These come after PATH, so a PATH entry wins; empty entries are skipped below rather than
    // meaning the current folder.
    path += ":/usr/sbin:/sbin";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        fs::path candidate = fs::path(dir) / name;
        if (IsExecutable(candidate)) return candidate.string();
    }
    return {};
}

ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    ToolResult result;
    // An empty argv gives ok false, exit status -1 and no output.
    if (argv.empty()) return result;
    std::string program = FindTool(argv[0]);
    if (program.empty()) {
        result.output = argv[0] + ": not found";
        return result;
    }
    int pipeFds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies on 1 and 2 do
    // not carry the flag, so they survive exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.output = "pipe failed";
        return result;
    }
    std::vector<char*> args;
    // The child gets argv[0] as the caller wrote it, not the resolved path; the strings must
    // outlive the spawn.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings = ChildEnvironment(extraEnv);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = -1;
    int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        result.output = program + ": cannot start (" + std::to_string(spawnError) + ")";
        return result;
    }
    char buffer[65536];
    // The pipe is drained before waitpid so a child writing more than the pipe holds cannot block
    // forever; EINTR retries, and any other error ends the read.
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            result.output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal keeps exitStatus -1, so ok is false.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    result.ok = result.exitStatus == 0;
    return result;
}

fs::path BuilderScript() { return fs::path(ZELVORIN_SOURCE_DIR) / "tools" / "build_test_disk.py"; }

fs::path NtfsFillProgram() { return fs::path(ZELVORIN_BINARY_DIR) / "tools" / "ntfs-fill"; }

// Both are needed to make NTFS disks.
bool CanBuildNtfs() { return IsExecutable(NtfsFillProgram()) && !FindTool("mkntfs").empty(); }

namespace {

// The builder runs on the system's Python (standard library only); ZELVORIN_PYTHON names
// another interpreter.
std::vector<std::string> BuilderCommand() {
    const char* chosen = std::getenv("ZELVORIN_PYTHON");
    // ZELVORIN_PYTHON when set and non-empty, otherwise /usr/bin/python3 when it is executable,
    // otherwise python3 looked up by RunTool.
    std::string python = chosen && *chosen ? chosen : IsExecutable("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    return {python, BuilderScript().string()};
}

void AddLayout(std::vector<std::string>& argv, const fs::path& layoutFile) {
    // An empty path adds nothing.
    if (!layoutFile.empty()) {
        argv.push_back("--layout-txt");
        argv.push_back(layoutFile.string());
    }
}

}  // namespace

ToolResult BuildDisk(const std::string& descriptionJson, const fs::path& image, const fs::path& layoutFile) {
    fs::path description = image.string() + ".json";
    {
        std::ofstream out(description, std::ios::binary | std::ios::trunc);
        out << descriptionJson;
        // A failed write returns ok false with exit status -1, and the builder is never run.
        if (!out) {
            ToolResult failed;
            failed.output = "cannot write " + description.string();
            return failed;
        }
    }
    std::vector<std::string> argv = BuilderCommand();
    argv.push_back(description.string());
    argv.push_back(image.string());
    // ntfs-fill is passed only when it has been built.
    if (IsExecutable(NtfsFillProgram())) {
        argv.push_back("--ntfs-fill");
        argv.push_back(NtfsFillProgram().string());
    }
    AddLayout(argv, layoutFile);
    return RunTool(argv);
}

ToolResult BuildBlankDisk(const fs::path& image, uint32_t cylinders, uint32_t heads, uint32_t sectorsPerTrack) {
    std::vector<std::string> argv = BuilderCommand();
    argv.insert(argv.end(), {"--blank", std::to_string(cylinders), "--heads", std::to_string(heads), "--sectors",
                             std::to_string(sectorsPerTrack), image.string()});
    return RunTool(argv);
}

ToolResult BuildBackupDisk(const fs::path& image, const fs::path& dosImage, uint32_t cylinders, uint32_t heads,
                           uint32_t sectorsPerTrack, const fs::path& layoutFile) {
    std::vector<std::string> argv = BuilderCommand();
    argv.insert(argv.end(), {"--backup-of", dosImage.string(), "--cylinders", std::to_string(cylinders), "--heads",
                             std::to_string(heads), "--sectors", std::to_string(sectorsPerTrack)});
    AddLayout(argv, layoutFile);
    // The image path comes last, after any layout option.
    argv.push_back(image.string());
    return RunTool(argv);
}

std::optional<DiskLayout> ReadLayout(const fs::path& layoutFile) {
    std::ifstream in(layoutFile);
    if (!in) return std::nullopt;
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        // Lines without '=' are ignored, the value is everything after the first '=', and a later
        // duplicate key wins.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    bool good = true;
    // A missing required key clears good, while a missing optional key gives 0; an empty value,
    // stray characters or overflow also clear good.
    auto number = [&](const std::string& key, bool required = true) -> uint64_t {
        auto it = values.find(key);
        if (it == values.end()) {
            good = good && !required;
            return 0;
        }
        uint64_t v = 0;
        const std::string& text = it->second;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || end != text.data() + text.size()) good = false;
        return v;
    };
    DiskLayout layout;
    layout.cylinders = static_cast<uint32_t>(number("cylinders"));
    layout.heads = static_cast<uint32_t>(number("heads"));
    layout.sectorsPerTrack = static_cast<uint32_t>(number("sectors_per_track"));
    layout.totalSectors = number("total_sectors");
    layout.diskSerial = static_cast<uint32_t>(number("disk_serial", false));
    layout.extendedStart = number("extended_start", false);
    layout.extendedSectors = number("extended_sectors", false);
    layout.backupOfSerial = static_cast<uint32_t>(number("backup_of_serial", false));
    uint64_t count = number("partitions");
    // Stops at 256 partitions or at the first failure; either way the size check below then
    // rejects the layout.
    for (uint64_t i = 0; good && i < count && i < 256; ++i) {
        std::string p = "partition." + std::to_string(i) + ".";
        PartitionLayout entryLayout;
        entryLayout.tableSector = number(p + "table_sector");
        entryLayout.bootSector = number(p + "boot_sector");
        entryLayout.totalSectors = number(p + "total_sectors");
        entryLayout.type = static_cast<int>(number(p + "type"));
        entryLayout.logical = number(p + "logical") != 0;
        entryLayout.serial = number(p + "serial");
        entryLayout.serial32 = static_cast<uint32_t>(number(p + "serial32"));
        auto fsIt = values.find(p + "fs");
        good = good && fsIt != values.end();
        if (fsIt != values.end()) entryLayout.fs = fsIt->second;
        layout.partitions.push_back(entryLayout);
    }
    // E.g. partitions=2 with one "fs" missing gives nothing.
    if (!good || layout.partitions.size() != count) return std::nullopt;
    return layout;
}

std::string PatternContent(const std::string& path, uint64_t size) {
    std::string out;
    out.reserve(size);
    for (uint64_t block = 0; out.size() < size; ++block) {
        // Each 512-byte sector repeats "path#block\n" cut off at 512 bytes: for path "A", sector 0
        // is "A#0\n" 128 times.
        const std::string unit = path + "#" + std::to_string(block) + "\n";
        std::string sector;
        while (sector.size() < 512) sector += unit;
        sector.resize(512);
        out += sector;
    }
    // Trims the last sector to the size asked for; size 0 gives an empty string.
    out.resize(size);
    return out;
}

std::vector<uint8_t> ReadSectors(const fs::path& image, uint64_t first, uint64_t count) {
    std::vector<uint8_t> data(count * 512);
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(first * 512));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // After a short read only the gcount bytes actually read are kept; a missing file gives an
    // empty result.
    data.resize(in ? data.size() : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return data;
}

bool ExtractSectors(const fs::path& image, uint64_t first, uint64_t count, const fs::path& out) {
    std::ifstream in(image, std::ios::binary);
    std::ofstream dst(out, std::ios::binary | std::ios::trunc);
    if (!in || !dst) return false;
    in.seekg(static_cast<std::streamoff>(first * 512));
    std::vector<char> buffer(1 << 20);
    uint64_t left = count * 512;
    while (left > 0 && in) {
        std::streamsize want = static_cast<std::streamsize>(std::min<uint64_t>(left, buffer.size()));
        in.read(buffer.data(), want);
        // A short read returns false and leaves a partial output file.
        if (in.gcount() != want) return false;
        dst.write(buffer.data(), want);
        left -= static_cast<uint64_t>(want);
    }
    return left == 0 && static_cast<bool>(dst);
}

std::string NamedDisk(const std::string& name) {
    // A missing description file reads as empty.
    return ReadWholeFile(fs::path(ZELVORIN_SOURCE_DIR) / "tests" / "disks" / (name + ".json"));
}

std::string ReadWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened yields no characters, so the result is empty.
    s << in.rdbuf();
    return s.str();
}

}  // namespace zelvorin::testsupport
