/*
 * Supplies the current time through a replaceable source and converts between 100-ns tick counts,
 * calendar fields and text. Calls for the present time or the local offset go through Source(),
 * which reads one shared atomic pointer and falls back to the system clock when it is null. The
 * calendar half holds no state: dates become day numbers through DaysFromCivil, and ToCivil runs
 * the same arithmetic backwards. Parsing and formatting are built on those two directions, so they
 * agree on every date from year 1 to 9999.
 */
#include "platform/base/clock.h"

#include "platform/log.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>

namespace Clock {
namespace {
// Days from 1970-01-01 to the given civil date (proleptic Gregorian), valid for any year.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, so a leap day falls at the very end of a year and cannot shift
    // the months before it. January and February therefore belong to the year before.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 first to round the
    // 400-year era down: year -1 lands in era -1, not era 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;                                  // [0, 399]
    // The 153/5 slope reproduces the uneven month starts counted from March: March begins at day
    // 0, April at 31, May at 61.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;          // [0, 146096]
    // An era has 146097 days, and 719468 is the number of days from 0000-03-01 to 1970-01-01. For
    // 1970-01-01: y is 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468
    // gives 0.
    return era * 146097 + doe - 719468;
}

// Day 0 of the tick scale is 0001-01-01.
constexpr int64_t kDayZero = DaysFromCivil(1, 1, 1);
static_assert(-kDayZero * TicksPerDay == UnixEpochTicks);
static_assert((DaysFromCivil(9999, 12, 31) - kDayZero + 1) * TicksPerDay - 1 == MaxTicks);

class SystemClock final : public ClockSource {
public:
    int64_t UtcNowTicks() const override {
        using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
        // floor rounds down for times before 1970 too, where a plain duration_cast would round
        // toward zero and so forward in time.
        const auto sinceEpoch = std::chrono::floor<Ticks>(std::chrono::system_clock::now().time_since_epoch());
        const int64_t ticks = sinceEpoch.count() + UnixEpochTicks;
        return ticks < 0 ? 0 : (ticks > MaxTicks ? MaxTicks : ticks);
    }
    int64_t UtcOffsetTicks(int64_t utcTicks) const override {
        int64_t unixTicks = utcTicks - UnixEpochTicks;
        int64_t seconds = unixTicks / TicksPerSecond;
        // Rounds down to the second that contains the instant: one tick before 1970 divides to 0
        // with remainder -1, and must become second -1.
        if (unixTicks % TicksPerSecond < 0) --seconds;
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm local{};
        // localtime_r fills a caller-owned struct, unlike localtime with its shared buffer, which
        // matters because sources are used from any thread. On failure local time is taken to
        // equal UTC.
        if (localtime_r(&t, &local) == nullptr) return 0;
        return static_cast<int64_t>(local.tm_gmtoff) * TicksPerSecond;
    }
};

// Null means the system clock. Atomicity covers only the pointer; the installed object must
// outlive every use of it.
std::atomic<ClockSource*> g_source{nullptr};
}  // namespace

ClockSource::~ClockSource() = default;

ClockSource& SystemSource() {
    // Built on first use, so the clock also works when called during static initialisation of
    // other files.
    static SystemClock system;
    return system;
}

FakeClock::FakeClock() : FakeClock(TicksFromDate(2000, 1, 1)) {}
FakeClock::FakeClock(int64_t utcTicks, int64_t utcOffsetTicks) : _now(utcTicks), _offset(utcOffsetTicks) {}

void FakeClock::SetDate(int year, int month, int day, int hour, int minute, int second) {
    // An invalid date is logged by TicksFromDate and sets this clock to tick 0, the start of year
    // 1.
    _now = TicksFromDate(year, month, day, hour, minute, second);
}

void FakeClock::Advance(double seconds) {
    const double delta = std::round(seconds * static_cast<double>(TicksPerSecond));
    // Beyond +-2^62 ticks nothing meaningful is left to represent; refuse rather than overflow.
    if (!(std::fabs(delta) < 4.6e18)) return;
    int64_t moved = 0;
    // A sum that would overflow leaves the time as it was. The result is not clamped to
    // 0..MaxTicks.
    if (!__builtin_add_overflow(_now, static_cast<int64_t>(delta), &moved)) _now = moved;
}

void SetSource(ClockSource* source) { g_source.store(source); }

ClockSource& Source() {
    ClockSource* s = g_source.load();
    return s != nullptr ? *s : SystemSource();
}

// The exchange installs the new source and fetches the old one in a single step. Nested scopes
// must end in reverse order, or a finished scope's source could be put back.
ScopedClock::ScopedClock(ClockSource& source) : _previous(g_source.exchange(&source)) {}
ScopedClock::~ScopedClock() { g_source.store(_previous); }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

int64_t UtcNowTicks() { return Source().UtcNowTicks(); }

// The offset is looked up for the given instant rather than for now, so a summer instant converted
// in winter still gets its own daylight-saving offset.
int64_t ToLocalTicks(int64_t utcTicks) { return utcTicks + Source().UtcOffsetTicks(utcTicks); }

int64_t LocalNowTicks() { return ToLocalTicks(UtcNowTicks()); }

int64_t TicksFromDate(int year, int month, int day, int hour, int minute, int second) {
    if (!IsValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59) {
        Log::Error("Clock: invalid date {:04}-{:02}-{:02} {:02}:{:02}:{:02}", year, month, day, hour, minute, second);
        return 0;
    }
    // Day 0 is 0001-01-01, so 2000-01-01 gives 730119 days, or 630822816000000000 ticks at
    // midnight.
    const int64_t days = DaysFromCivil(year, month, day) - kDayZero;
    return days * TicksPerDay + hour * TicksPerHour + minute * TicksPerMinute + second * TicksPerSecond;
}

CivilTime ToCivil(int64_t ticks) {
    ticks = ticks < 0 ? 0 : (ticks > MaxTicks ? MaxTicks : ticks);
    // Moves the day number to a count from 0000-03-01, the origin DaysFromCivil uses. Tick 0 gives
    // 306, the days from there to 0001-01-01.
    const int64_t z = ticks / TicksPerDay + kDayZero + 719468;
    const int64_t inDay = ticks % TicksPerDay;
    // z >= 0 here, so no negative-era branch is needed.
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the era's final
    // day: doe 146096 becomes 145999 and yields year 399, where it would otherwise spill into 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month-start formula, with 0 for March and 11 for February. Tick 0 has doy 306,
    // so mp is 10, the month January and the day 306 - 306 + 1 = 1.
    const int64_t mp = (5 * doy + 2) / 153;
    CivilTime c;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2 ? 1 : 0));
    c.hour = static_cast<int>(inDay / TicksPerHour);
    c.minute = static_cast<int>(inDay % TicksPerHour / TicksPerMinute);
    c.second = static_cast<int>(inDay % TicksPerMinute / TicksPerSecond);
    return c;
}

void DateFromTicks(int64_t ticks, int& year, int& month, int& day) {
    const CivilTime c = ToCivil(ticks);
    year = c.year;
    month = c.month;
    day = c.day;
}

int64_t DateOnly(int64_t ticks) {
    ticks = ticks < 0 ? 0 : (ticks > MaxTicks ? MaxTicks : ticks);
    return ticks - ticks % TicksPerDay;
}

std::string FormatDate(int64_t ticks) {
    const CivilTime c = ToCivil(ticks);
    // ToCivil clamps the year to 1..9999, so the text is always ten characters long and sorts in
    // date order.
    return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
}

std::string UtcTodayString() { return FormatDate(UtcNowTicks()); }

bool TryParseDate(std::string_view text, int64_t& ticks) {
    // The length test comes first, which keeps the fixed positions read below inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    auto number = [&](size_t from, size_t count, int& out) {
        out = 0;
        for (size_t i = from; i < from + count; ++i) {
            const char ch = text[i];
            if (ch < '0' || ch > '9') return false;
            out = out * 10 + (ch - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return false;
    // Checked here so that bad text fails quietly; TicksFromDate would log it as an error.
    if (!IsValidDate(year, month, day)) return false;
    ticks = TicksFromDate(year, month, day);
    return true;
}

double SecondsBetween(int64_t a, int64_t b) {
    int64_t diff = 0;
    if (__builtin_sub_overflow(b, a, &diff)) {
        // Only reachable with values far outside the tick range; precision does not matter there.
        return (static_cast<double>(b) - static_cast<double>(a)) / static_cast<double>(TicksPerSecond);
    }
    // Subtracting as integers first keeps short spans exact. Present-day tick counts are near
    // 6.4e17, where neighbouring doubles lie 128 ticks apart.
    return static_cast<double>(diff) / static_cast<double>(TicksPerSecond);
}
}  // namespace Clock
