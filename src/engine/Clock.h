#pragma once
// The one source of time outside the frame loop's own counters: wall-clock date and
// time (log file names, time tokens, build dates) and a monotonic reading for real
// time since start. Everything asks Clock::Current(), so a test installs a
// ManualClock and steps time by hand. Safe to read from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace moon {

// A local calendar date and time of day, as the device's time zone shows it.
struct LocalDateTime {
    int year = 1;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    auto operator<=>(const LocalDateTime&) const = default;
};

class Clock {
public:
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    // Wall-clock time; may jump when the device clock is set.
    [[nodiscard]] virtual WallTime Now() const = 0;
    // Seconds on a steady clock; only differences mean anything.
    [[nodiscard]] virtual double MonotonicSeconds() const = 0;

    [[nodiscard]] LocalDateTime LocalNow() const { return ToLocal(Now()); }

    // The installed clock; a SystemClock until a test or tool installs another.
    static Clock& Current();
    // Installs `clock` for the whole process (nullptr restores the system clock).
    static void Install(std::shared_ptr<Clock> clock);

    static LocalDateTime ToLocal(WallTime t);
    // The wall time of a local date and time; mktime rules for out-of-range fields.
    static WallTime FromLocal(const LocalDateTime& local);
};

class SystemClock final : public Clock {
public:
    WallTime Now() const override;
    double MonotonicSeconds() const override;
};

// A clock that moves only when told to. Advance moves both readings together.
class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime start = FromLocal({2026, 1, 1, 12, 0, 0}));

    WallTime Now() const override;
    double MonotonicSeconds() const override;

    void Advance(std::chrono::duration<double> d);
    void SetNow(WallTime t);  // the monotonic reading does not move

private:
    std::atomic<std::int64_t> m_wallMicros;
    std::atomic<double> m_monotonic{0.0};
};

// Installs a ManualClock for the lifetime of the scope, then the system clock again.
class ScopedManualClock {
public:
    explicit ScopedManualClock(Clock::WallTime start = Clock::FromLocal({2026, 1, 1, 12, 0, 0}));
    ~ScopedManualClock();
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

    ManualClock& operator*() const { return *m_clock; }
    ManualClock* operator->() const { return m_clock.get(); }

private:
    std::shared_ptr<ManualClock> m_clock;
};

}  // namespace moon
