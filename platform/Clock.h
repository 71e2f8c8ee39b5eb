// The platform clock: the current local date-time as a date serial number and the millisecond
// tick count. Both come from one replaceable source so that waits, timers and durations can be
// driven by a fake clock in tests.
#pragma once
#include <cstdint>

namespace zelvorin::platform {

class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Local date-time as days since 30 December 1899, the time of day as the fraction.
    virtual double Now() = 0;
    // Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick count.
    virtual std::uint32_t TickCount() = 0;
    // Lets the given milliseconds pass; waits that poll the tick count call it between polls.
    virtual void Sleep(std::uint32_t ms);
};

// Installs a clock that starts at the given local date-time and from there runs with the
// system's ticks (the machine file's [System] Now=).
void StartClockAt(double now);

// Installs a clock (nullptr restores the system clock). The caller keeps ownership.
void SetClockSource(ClockSource* clock);

double Now();
std::uint32_t GetTickCount();
// Lets time pass on the installed clock: the system clock sleeps, a fake clock moves on.
void Sleep(std::uint32_t ms);

// A clock that moves only when told to; Advance() moves both the date-time and the ticks.
class FakeClock : public ClockSource {
public:
    explicit FakeClock(double now = 0, std::uint32_t ticks = 0) : now_(now), ticks_(ticks) {}
    double Now() override { return now_; }
    std::uint32_t TickCount() override { return ticks_; }
    void SetNow(double now) { now_ = now; }
    void AdvanceMilliseconds(std::uint32_t ms) {
        ticks_ += ms;
        now_ += ms / 86400000.0;
    }
    void Sleep(std::uint32_t ms) override { AdvanceMilliseconds(ms); }

private:
    double now_;
    std::uint32_t ticks_;
};

}  // namespace zelvorin::platform
