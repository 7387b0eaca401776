#pragma once
// Wall-clock time: UTC now, local offset, calendar dates and 100-ns tick counts.
// Ticks count 100-ns intervals since 0001-01-01T00:00:00 in the proleptic Gregorian calendar,
// the same numbers the save file stores, so they can be compared and stored as they are.
// The time source is replaceable so tests never depend on the real clock.
#include <cstdint>
#include <string>
#include <string_view>

namespace Clock {
inline constexpr int64_t TicksPerMillisecond = 10'000;
inline constexpr int64_t TicksPerSecond = 10'000'000;
inline constexpr int64_t TicksPerMinute = 60 * TicksPerSecond;
inline constexpr int64_t TicksPerHour = 60 * TicksPerMinute;
inline constexpr int64_t TicksPerDay = 24 * TicksPerHour;
// 1970-01-01T00:00:00.
inline constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;
// 9999-12-31T23:59:59.9999999, the last representable instant.
inline constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;

// Where "now" comes from. Implementations must be usable from any thread.
class ClockSource {
public:
    virtual ~ClockSource();
    virtual int64_t UtcNowTicks() const = 0;
    // Local time minus UTC at the instant `utcTicks`, in ticks (e.g. +1 h is 36'000'000'000).
    virtual int64_t UtcOffsetTicks(int64_t utcTicks) const = 0;
};

// The real clock: std::chrono::system_clock and the process's time zone.
ClockSource& SystemSource();

// A clock that moves only when told to. Starts at 2000-01-01T00:00:00 UTC, offset 0.
class FakeClock final : public ClockSource {
public:
    FakeClock();
    explicit FakeClock(int64_t utcTicks, int64_t utcOffsetTicks = 0);

    int64_t UtcNowTicks() const override { return _now; }
    int64_t UtcOffsetTicks(int64_t) const override { return _offset; }

    void Set(int64_t utcTicks) { _now = utcTicks; }
    // Sets now to the given UTC date and time (same ranges as TicksFromDate).
    void SetDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // Moves now by `seconds` (may be negative), rounded to the nearest tick. Non-finite or absurdly
    // large steps are ignored.
    void Advance(double seconds);
    void SetUtcOffset(int64_t offsetTicks) { _offset = offsetTicks; }

private:
    int64_t _now;
    int64_t _offset;
};

// Installs `source` (nullptr = the system clock). The caller keeps it alive while installed.
void SetSource(ClockSource* source);
// The source in use: the installed one, else the system clock.
ClockSource& Source();

// Installs a source for its lifetime and puts the previous one back when it ends.
class ScopedClock {
public:
    explicit ScopedClock(ClockSource& source);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    ClockSource* _previous;
};

struct CivilTime {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const CivilTime&) const = default;
};

bool IsLeapYear(int year);
// 28..31; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// Year 1..9999, a real day of that month.
bool IsValidDate(int year, int month, int day);

int64_t UtcNowTicks();
// Local time now, as ticks.
int64_t LocalNowTicks();
int64_t ToLocalTicks(int64_t utcTicks);

// Ticks at the given date and time. Out-of-range parts (year 1..9999, a real day, hour 0..23,
// minute and second 0..59) are a caller error: logged, and 0 is returned.
int64_t TicksFromDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Calendar fields of `ticks`, clamped into 0..MaxTicks; sub-second parts are dropped.
CivilTime ToCivil(int64_t ticks);
void DateFromTicks(int64_t ticks, int& year, int& month, int& day);
// Midnight of the day `ticks` falls on.
int64_t DateOnly(int64_t ticks);

// "yyyy-MM-dd", zero-padded.
std::string FormatDate(int64_t ticks);
// Today's UTC date as "yyyy-MM-dd".
std::string UtcTodayString();
// Accepts exactly "yyyy-MM-dd" (four, two and two ASCII digits) naming a real date; gives its
// midnight. Anything else returns false and leaves `ticks` as it was.
bool TryParseDate(std::string_view text, int64_t& ticks);

// Seconds from `a` to `b` (positive when b is later).
double SecondsBetween(int64_t a, int64_t b);
}  // namespace Clock
