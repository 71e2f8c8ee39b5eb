/*
 * Supplies the time as a count of days with the time of day as its fraction, together with a
 * millisecond tick counter. Every call goes through one current ClockSource. That source is the
 * system clock by default, a clock started at a given date-time and moved on by ticks, or any
 * source a caller installs.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace zelvorin::platform {
namespace {

class SystemClock : public ClockSource {
public:
    double Now() override {
        using namespace std::chrono;
        const auto now = system_clock::now();
        const std::time_t t = system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&t, &local);
        const double fraction = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 1000.0;
        // Days from 30 December 1899 to 1 January 1970 are 25569.
        const std::int64_t localSeconds = std::int64_t(t) + local.tm_gmtoff;
        // Local seconds divided by 86400, plus 25569: local midnight on 1 January 1970 gives
        // 25569.0 and noon that day 25569.5. The milliseconds are added as a fraction of a second.
        return 25569.0 + (double(localSeconds) + fraction) / 86400.0;
    }
    std::uint32_t TickCount() override {
        using namespace std::chrono;
        // Truncated to 32 bits, so the count wraps back to 0 after 2^32 milliseconds, a little
        // under 50 days.
        return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

SystemClock systemClock;
ClockSource* current = &systemClock;

// The system clock's ticks, with the date-time set once and moved on by the ticks since.
class StartedClock : public ClockSource {
public:
    void Start(double now) {
        start_ = now;
        startTicks_ = systemClock.TickCount();
    }
    // The subtraction is unsigned 32-bit, so a single wrap of the counter since Start still gives
    // the elapsed milliseconds; 86400000 ms make one day.
    double Now() override { return start_ + std::uint32_t(TickCount() - startTicks_) / 86400000.0; }
    std::uint32_t TickCount() override { return systemClock.TickCount(); }

private:
    double start_ = 0;
    std::uint32_t startTicks_ = 0;
};

StartedClock startedClock;

}  // namespace

void ClockSource::Sleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void StartClockAt(double now) {
    startedClock.Start(now);
    current = &startedClock;
}

// Passing null puts the system clock back, which also undoes StartClockAt.
void SetClockSource(ClockSource* clock) { current = clock ? clock : &systemClock; }
double Now() { return current->Now(); }
std::uint32_t GetTickCount() { return current->TickCount(); }
void Sleep(std::uint32_t ms) { current->Sleep(ms); }

}  // namespace zelvorin::platform
