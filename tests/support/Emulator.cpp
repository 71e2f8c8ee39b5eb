/*
 * Runs qemu-system-i386 as a child process and talks to it over its QMP Unix socket.
 * BootUntilScreenText ties the two together: it finds qemu, starts it with a socket in a short
 * scratch folder, connects, reads the greeting and negotiates capabilities. It then dumps the top
 * text row to a file again and again until the text appears or time runs out, and finally quits
 * and reaps the emulator. Emulator owns the child's pid. Monitor owns the socket and a buffer of
 * bytes not yet split into lines.
 */
#include "tests/support/Emulator.h"
#include "tests/support/TestFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// Passed to posix_spawn so that qemu inherits the test's environment.
extern char** environ;

namespace zelvorin::testsupport {

using Clock = std::chrono::steady_clock;

// An empty PATH entry stands for the current folder, and an unset PATH falls back to
// /usr/bin:/bin. The first executable match wins.
std::string FindInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

bool Emulator::Start(const std::vector<std::string>& args, const std::string& outputFile) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin reads from /dev/null, and stderr is joined to the truncated output file, so readOutput
    // sees both streams in one place.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn does not search PATH, so `args[0]` must be a full path such as FindInPath
    // returns.
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With pid_ at -1, Running and Stop do nothing after a failed start.
    if (rc != 0) pid_ = -1;
    return rc == 0;
}

bool Emulator::Running() {
    if (pid_ <= 0) return false;
    int status;
    // Once the child is reaped, pid_ becomes -1, so later calls never wait on a pid the system may
    // have reused.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

// Polls every 20 ms. It returns false if the process is still running when the limit passes, and
// the caller then uses Stop.
bool Emulator::WaitForExit(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Running()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void Emulator::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // The blocking wait after SIGKILL reaps the child so that no zombie is left.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

Monitor::~Monitor() {
    if (fd_ >= 0) close(fd_);
}

// Retries every 50 ms, because the socket exists only some time after qemu starts, and gives up
// early if qemu exits. Each failed attempt closes its socket, and fd_ stays -1 on failure.
bool Monitor::Connect(const std::string& socketPath, Emulator& emulator, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end && emulator.Running()) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
        close(fd_);
        fd_ = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string Monitor::Execute(const std::string& command) {
    const std::string line = command + "\n";
    // MSG_NOSIGNAL turns a closed socket into an error return instead of SIGPIPE. A partial send
    // counts as failure.
    if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return {};
    for (;;) {
        std::string reply = ReadLine(std::chrono::milliseconds(5000));
        if (reply.empty()) return {};
        // Lines without "return" or "error" are asynchronous events and are skipped. Each read
        // gets its own 5 s limit.
        if (reply.find("\"return\"") != std::string::npos || reply.find("\"error\"") != std::string::npos) return reply;
    }
}

// Complete lines already buffered are returned first, and bytes after the newline stay in buffer_
// for the next call. A timeout, a poll error or a closed peer gives an empty string.
std::string Monitor::ReadLine(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        const auto newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return {};
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
        char chunk[4096];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return {};
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

BootResult BootUntilScreenText(const std::string& image, const std::string& text, std::chrono::seconds limit,
                               std::string& output, const std::string& diskette) {
    const std::string qemu = FindInPath("qemu-system-i386");
    if (qemu.empty()) return BootResult::Skipped;
    // A short folder of its own: socket paths must stay under 108 bytes.
    const TestFolder scratch("/tmp");
    const std::string folder = scratch.Path();
    const std::string socketPath = folder + "/qmp.sock", screenFile = folder + "/screen.bin",
                      outputFile = folder + "/qemu.out";
    Emulator emulator;
    std::vector<std::string> args = {qemu, "-drive", "file=" + image + ",format=raw,if=ide,index=0"};
    if (!diskette.empty()) args.insert(args.end(), {"-drive", "file=" + diskette + ",format=raw,if=floppy,index=0"});
    // `wait=off` lets qemu run before a client connects, and `-no-reboot` makes a guest reset end
    // qemu instead of restarting it.
    args.insert(args.end(), {"-boot", diskette.empty() ? "c" : "a", "-display", "none", "-monitor", "none", "-serial",
                             "none", "-parallel", "none", "-nic", "none", "-no-reboot", "-m", "16", "-qmp",
                             "unix:" + socketPath + ",server=on,wait=off"});
    if (!emulator.Start(args, outputFile)) return BootResult::EmulatorFailed;
    Monitor monitor;
    auto readOutput = [&] {
        std::ifstream in(outputFile);
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // QMP sends a greeting line and accepts no other command until qmp_capabilities is sent. On
    // any failure the output file is kept for diagnosis.
    if (!monitor.Connect(socketPath, emulator, std::chrono::milliseconds(5000)) ||
        monitor.ReadLine(std::chrono::milliseconds(5000)).find("QMP") == std::string::npos ||
        monitor.Execute(R"({"execute":"qmp_capabilities"})").find("return") == std::string::npos) {
        readOutput();
        return BootResult::EmulatorFailed;
    }
    BootResult result = BootResult::TextNotShown;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end && result != BootResult::TextShown) {
        // The text screen: character and attribute bytes of the top row at 0xB8000.
        monitor.Execute(R"({"execute":"pmemsave","arguments":{"val":753664,"size":160,"filename":")" + screenFile +
                        R"("}})");
        std::ifstream in(screenFile, std::ios::binary);
        const std::string row(std::istreambuf_iterator<char>(in), {});
        std::string characters;
        // The dump holds 80 character and attribute pairs; the even bytes are the characters.
        for (std::size_t i = 0; i + 1 < row.size(); i += 2) characters += row[i];
        // A prefix test. Between dumps the loop waits 100 ms.
        if (characters.rfind(text, 0) == 0)
            result = BootResult::TextShown;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    monitor.Execute(R"({"execute":"quit"})");
    // qemu gets 3 s to end after quit and is killed after that.
    if (!emulator.WaitForExit(std::chrono::milliseconds(3000))) emulator.Stop();
    readOutput();
    return result;
}

// Each blank-separated word is parsed as hex, so "fa b8" gives 0xFA, 0xB8. A word that is not hex
// makes `stoul` throw, and larger values keep only their low byte.
std::vector<std::uint8_t> BootCodeFromHex(const char* text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    std::string word;
    while (in >> word) bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return bytes;
}

}  // namespace zelvorin::testsupport
