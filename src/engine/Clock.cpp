/*
 * Keeps the process-wide clock behind a mutex, converts between wall time and local calendar
 * fields, and implements the system clock and a hand-driven one. Installing null empties the slot,
 * and the next Current call puts the system clock back in it.
 */
#include "engine/Clock.h"

#include <ctime>
#include <mutex>

namespace moon {

namespace {

std::mutex g_clockMutex;
std::shared_ptr<Clock> g_clock;

// Call with g_clockMutex held, because this may write g_clock as well as read it.
std::shared_ptr<Clock>& InstalledClock() {
    static std::shared_ptr<Clock> systemClock = std::make_shared<SystemClock>();
    if (!g_clock) g_clock = systemClock;
    return g_clock;
}

std::int64_t ToMicros(Clock::WallTime t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

}  // namespace

Clock& Clock::Current() {
    std::lock_guard lock(g_clockMutex);
    // The lock covers the lookup only and the reference carries no ownership, so the clock has to
    // stay installed while a caller uses it.
    return *InstalledClock();
}

void Clock::Install(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

LocalDateTime Clock::ToLocal(WallTime t) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    // tm counts years from 1900 and months from 0, so January 2026 arrives as 126 and 0.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Clock::WallTime Clock::FromLocal(const LocalDateTime& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // A negative value makes mktime work out itself whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

Clock::WallTime SystemClock::Now() const { return std::chrono::system_clock::now(); }

double SystemClock::MonotonicSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(WallTime start) : m_wallMicros(ToMicros(start)) {}

Clock::WallTime ManualClock::Now() const {
    return WallTime(std::chrono::microseconds(m_wallMicros.load()));
}

double ManualClock::MonotonicSeconds() const { return m_monotonic.load(); }

void ManualClock::Advance(std::chrono::duration<double> d) {
    // The wall reading drops fractions of a microsecond: advancing by 1.5 microseconds adds 1
    // here, while the monotonic reading gets the full amount.
    m_wallMicros += std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    m_monotonic = m_monotonic.load() + d.count();
}

void ManualClock::SetNow(WallTime t) { m_wallMicros = ToMicros(t); }

ScopedManualClock::ScopedManualClock(Clock::WallTime start)
    : m_clock(std::make_shared<ManualClock>(start)) {
    Clock::Install(m_clock);
}

ScopedManualClock::~ScopedManualClock() { Clock::Install(nullptr); }

}  // namespace moon
