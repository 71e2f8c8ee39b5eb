// An emulated PC for tests of the 16-bit code the system writes: qemu-system-i386 started on a
// disk image, and a client of its machine-control socket (QMP).
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin::testsupport {

// The full path of a program in PATH; empty when there is none.
std::string FindInPath(const std::string& program);

// Boot code bytes from a listing of hexadecimal bytes separated by blanks ("fa b8 00 30 ...").
std::vector<std::uint8_t> BootCodeFromHex(const char* text);

// The emulator process; stopped and reaped however the test ends.
class Emulator {
public:
    ~Emulator() { Stop(); }
    bool Start(const std::vector<std::string>& args, const std::string& outputFile);
    bool Running();
    // Waits up to the given time for the process to end by itself.
    bool WaitForExit(std::chrono::milliseconds limit);
    void Stop();

private:
    pid_t pid_ = -1;
};

// A line-oriented client of the emulator's QMP socket.
class Monitor {
public:
    ~Monitor();
    bool Connect(const std::string& socketPath, Emulator& emulator, std::chrono::milliseconds limit);
    // Sends one command and returns the reply line ("return" or "error"), skipping events.
    // Empty when the connection ends or no reply comes in time.
    std::string Execute(const std::string& command);
    std::string ReadLine(std::chrono::milliseconds limit);

private:
    int fd_ = -1;
    std::string buffer_;
};

// Starts the image as the first hard disk of an emulated PC and waits until the text screen's
// top row begins with `text` (or the time is up), then stops the emulator. With a diskette
// image the PC has it in its first diskette drive and starts from it. The result says what
// happened; `Skipped` when qemu-system-i386 is not installed.
enum class BootResult { Skipped, TextShown, TextNotShown, EmulatorFailed };
BootResult BootUntilScreenText(const std::string& image, const std::string& text, std::chrono::seconds limit,
                               std::string& output, const std::string& diskette = {});

}  // namespace zelvorin::testsupport
