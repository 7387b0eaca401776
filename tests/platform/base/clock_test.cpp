/*
 * Checks Clock's calendar arithmetic, its date text and its replaceable time source. The first
 * tests pin the mapping between dates and ticks with reference values and a walk through the
 * calendar; later tests rely on TicksFromDate to build what they expect. The last ones install a
 * FakeClock or change the time zone and check what the current-time and offset calls return.
 * Source and zone are shared state, so a test that changes either puts it back before it ends.
 */
#include "platform/base/clock.h"

#include "platform/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {
// Ticks count from 0001-01-01 00:00:00, which is 0, at 10'000'000 per second. So 2026-12-27
// 12:34:56 is the tick of that midnight plus 45'296 s, or 452'960'000'000 ticks.
struct DateCase {
    int y, m, d, h, mi, s;
    int64_t ticks;
};

// Reference values computed independently (days between dates times 864'000'000'000).
const DateCase kKnownDates[] = {
    {1, 1, 1, 0, 0, 0, 0},
    {1, 1, 2, 0, 0, 0, 864'000'000'000},
    {1900, 3, 1, 0, 0, 0, 599'317'056'000'000'000},
    {1970, 1, 1, 0, 0, 0, 621'355'968'000'000'000},
    {2000, 1, 1, 0, 0, 0, 630'822'816'000'000'000},
    {2000, 2, 29, 0, 0, 0, 630'873'792'000'000'000},
    {2026, 12, 27, 0, 0, 0, 639'339'264'000'000'000},
    {2026, 12, 27, 12, 34, 56, 639'339'716'960'000'000},
    {9999, 12, 31, 23, 59, 59, 3'155'378'975'990'000'000},
};

TEST(Clock, KnownDatesHaveKnownTicksBothWays) {
    for (const DateCase& c : kKnownDates) {
        SCOPED_TRACE(::testing::Message() << c.y << "-" << c.m << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s);
        EXPECT_EQ(Clock::TicksFromDate(c.y, c.m, c.d, c.h, c.mi, c.s), c.ticks);
        EXPECT_EQ(Clock::ToCivil(c.ticks), (Clock::CivilTime{c.y, c.m, c.d, c.h, c.mi, c.s}));
        int y = 0, m = 0, d = 0;
        Clock::DateFromTicks(c.ticks, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
    EXPECT_EQ(Clock::UnixEpochTicks, 621355968000000000);
    EXPECT_EQ(Clock::TicksPerDay, 864'000'000'000);
}

// Walks every day of the tick range against a calendar counted by hand, so every month length
// and every leap-year rule is exercised in both directions.
TEST(Clock, EveryDayFromYearOneToYear9999RoundTrips) {
    int y = 1, m = 1, d = 1;
    int64_t expected = 0;
    // Mismatches are counted because one broken rule would fail on a great many days: the first
    // five are reported, and the total is checked after the loop.
    int mismatches = 0;
    while (y <= 9999) {
        // The forward direction is tested at midnight and the way back at the day's last tick,
        // where an off-by-one would slip into the next date.
        const int64_t ticks = Clock::TicksFromDate(y, m, d);
        const Clock::CivilTime back = Clock::ToCivil(ticks + Clock::TicksPerDay - 1);  // last tick of the day
        if (ticks != expected || back.year != y || back.month != m || back.day != d) {
            if (++mismatches <= 5) ADD_FAILURE() << "mismatch at " << y << "-" << m << "-" << d;
        }
        expected += Clock::TicksPerDay;
        // The leap rule is written out here instead of calling Clock::IsLeapYear, so a mistake
        // there can't confirm itself.
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        const int lengths[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (++d > lengths[m - 1]) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The loop leaves expected at the midnight that would begin year 10000, so the tick before it
    // is the highest valid one.
    EXPECT_EQ(expected - 1, Clock::MaxTicks);
}

TEST(Clock, LeapYearsAndMonthLengths) {
    struct Case {
        int year;
        bool leap;
    };
    for (Case c : {Case{1900, false}, Case{2000, true}, Case{2023, false}, Case{2024, true}, Case{2100, false},
                   Case{2400, true}, Case{4, true}, Case{1, false}}) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(Clock::IsLeapYear(c.year), c.leap);
        EXPECT_EQ(Clock::DaysInMonth(c.year, 2), c.leap ? 29 : 28);
        EXPECT_EQ(Clock::IsValidDate(c.year, 2, 29), c.leap);
    }
    EXPECT_EQ(Clock::DaysInMonth(2026, 4), 30);
    EXPECT_EQ(Clock::DaysInMonth(2026, 12), 31);
    EXPECT_EQ(Clock::DaysInMonth(2026, 13), 0);
    EXPECT_EQ(Clock::DaysInMonth(2026, 0), 0);
    // Subtracting across the end of February shows the 29th in the tick counts themselves: one day
    // apart in 1900, two in 2000.
    EXPECT_EQ(Clock::TicksFromDate(1900, 3, 1) - Clock::TicksFromDate(1900, 2, 28), Clock::TicksPerDay);
    EXPECT_EQ(Clock::TicksFromDate(2000, 3, 1) - Clock::TicksFromDate(2000, 2, 28), 2 * Clock::TicksPerDay);
}

TEST(Clock, InvalidDateIsLoggedAndGivesZero) {
    struct Case {
        int y, m, d, h, mi, s;
    };
    // Each case breaks a single field: a day past the month's end, a year below 1 or above 9999,
    // hour 24, minute 60 and a negative second.
    for (Case c : {Case{2026, 2, 30, 0, 0, 0}, Case{0, 1, 1, 0, 0, 0}, Case{10000, 1, 1, 0, 0, 0},
                   Case{2026, 1, 1, 24, 0, 0}, Case{2026, 1, 1, 0, 60, 0}, Case{2026, 1, 1, 0, 0, -1}}) {
        // A new capture for each case lets the count be exactly one. The returned 0 is also the
        // valid tick of 0001-01-01, so the value alone doesn't tell a caller that the date was
        // bad.
        LogCapture cap;
        EXPECT_EQ(Clock::TicksFromDate(c.y, c.m, c.d, c.h, c.mi, c.s), 0);
        EXPECT_EQ(cap.Count(LogLevel::Error, "invalid date"), 1);
    }
}

TEST(Clock, ToCivilClampsOutOfRangeTicks) {
    EXPECT_EQ(Clock::ToCivil(-5), (Clock::CivilTime{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(Clock::ToCivil(INT64_MAX), (Clock::CivilTime{9999, 12, 31, 23, 59, 59}));
}

TEST(Clock, FormatDateIsZeroPaddedAndIgnoresTimeOfDay) {
    struct Case {
        int64_t ticks;
        const char* text;
    };
    for (Case c : {Case{0, "0001-01-01"}, Case{Clock::TicksFromDate(5, 3, 7), "0005-03-07"},
                   Case{Clock::TicksFromDate(2026, 1, 2), "2026-01-02"},
                   Case{Clock::TicksFromDate(2026, 12, 27, 23, 59, 59) + Clock::TicksPerSecond - 1, "2026-12-27"},
                   Case{Clock::TicksFromDate(2026, 12, 28), "2026-12-28"},
                   Case{Clock::MaxTicks, "9999-12-31"}}) {
        EXPECT_EQ(Clock::FormatDate(c.ticks), c.text);
    }
}

TEST(Clock, TryParseDateAcceptsExactDates) {
    struct Case {
        const char* text;
        int64_t ticks;
    };
    // MaxTicks is the last tick of 9999-12-31; adding 1 and taking off a day gives that date's
    // midnight, which is what a parsed date yields.
    for (Case c : {Case{"2026-12-27", 639'339'264'000'000'000}, Case{"2000-02-29", 630'873'792'000'000'000},
                   Case{"0001-01-01", 0}, Case{"9999-12-31", Clock::MaxTicks + 1 - Clock::TicksPerDay}}) {
        SCOPED_TRACE(c.text);
        int64_t ticks = -1;
        ASSERT_TRUE(Clock::TryParseDate(c.text, ticks));
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(Clock::FormatDate(ticks), c.text);
    }
}

TEST(Clock, TryParseDateRejectsAnythingElse) {
    // Several entries have the right ten characters and fail on content alone: a sign in place of
    // a digit, a dash out of place, a day the month lacks. The last one ends in a NUL byte and
    // needs its explicit length, because a view made from the plain literal would stop before it.
    const std::string_view bad[] = {
        "2026-2-3",    "2026-02-30",  "abcd-ef-gh",  "",           "2026-12-27 ", " 2026-12-27", "2026-12-27x",
        "2026-12-2",   "2026/12/27",  "20261227",    "1900-02-29", "2023-02-29",  "0000-01-01",  "2026-13-01",
        "2026-00-10",  "2026-01-00",  "2026-04-31",  "+026-01-01", "-026-01-01",  "2026-+1-01",  "2026-1-011",
        "２026-01-01", "2026-12-27T00:00:00", std::string_view("2026-12-2\0", 10),
    };
    for (std::string_view text : bad) {
        SCOPED_TRACE(std::string(text));
        int64_t ticks = 42;
        EXPECT_FALSE(Clock::TryParseDate(text, ticks));
        EXPECT_EQ(ticks, 42) << "a failed parse must not touch the output";
    }
}

TEST(Clock, DateOnlyDropsTimeOfDay) {
    const int64_t midnight = Clock::TicksFromDate(2026, 12, 27);
    EXPECT_EQ(Clock::DateOnly(midnight), midnight);
    EXPECT_EQ(Clock::DateOnly(midnight + Clock::TicksPerDay - 1), midnight);
    EXPECT_EQ(Clock::DateOnly(midnight + Clock::TicksPerDay), midnight + Clock::TicksPerDay);
}

TEST(Clock, SecondsBetweenIsSignedAndExact) {
    const int64_t a = Clock::TicksFromDate(2026, 12, 27, 10, 0, 0);
    EXPECT_DOUBLE_EQ(Clock::SecondsBetween(a, a + 15'000'000), 1.5);
    EXPECT_DOUBLE_EQ(Clock::SecondsBetween(a + 15'000'000, a), -1.5);
    EXPECT_DOUBLE_EQ(Clock::SecondsBetween(a, a + Clock::TicksPerDay + 1), 86400.0000001);
    EXPECT_DOUBLE_EQ(Clock::SecondsBetween(0, Clock::MaxTicks), 315537897599.9999999);
    EXPECT_DOUBLE_EQ(Clock::SecondsBetween(a, a), 0.0);
}

TEST(Clock, FakeClockSetsAndAdvances) {
    Clock::FakeClock fake;
    EXPECT_EQ(fake.UtcNowTicks(), 630'822'816'000'000'000);  // 2000-01-01
    fake.SetDate(2026, 12, 27, 23, 59, 59);
    EXPECT_EQ(fake.UtcNowTicks(), Clock::TicksFromDate(2026, 12, 27, 23, 59, 59));
    // 1.5 s after 23:59:59 is half a second past midnight, or 5'000'000 ticks. Taking off a day
    // and that half second then lands on the midnight that began the 27th.
    fake.Advance(1.5);
    EXPECT_EQ(fake.UtcNowTicks(), Clock::TicksFromDate(2026, 12, 28) + 5'000'000);
    fake.Advance(-86400.5);
    EXPECT_EQ(fake.UtcNowTicks(), Clock::TicksFromDate(2026, 12, 27));
    fake.Advance(0.00000005);  // half a tick rounds away from zero
    EXPECT_EQ(fake.UtcNowTicks(), Clock::TicksFromDate(2026, 12, 27) + 1);
    const int64_t before = fake.UtcNowTicks();
    // NaN, infinity and a step far beyond the range of int64_t are ignored, leaving the time as it
    // was.
    fake.Advance(std::nan(""));
    fake.Advance(INFINITY);
    fake.Advance(1e300);
    EXPECT_EQ(fake.UtcNowTicks(), before);
    fake.Set(123);
    EXPECT_EQ(fake.UtcNowTicks(), 123);
}

TEST(Clock, InstalledSourceDrivesNowTodayAndLocalTime) {
    Clock::FakeClock fake;
    fake.SetDate(2026, 12, 27, 23, 0, 0);
    // 23:00 UTC plus two hours is 01:00 on the 28th, so the UTC and local dates differ and mixing
    // them up would show.
    fake.SetUtcOffset(2 * Clock::TicksPerHour);
    Clock::ScopedClock scoped(fake);
    EXPECT_EQ(Clock::UtcNowTicks(), Clock::TicksFromDate(2026, 12, 27, 23, 0, 0));
    EXPECT_EQ(Clock::UtcTodayString(), "2026-12-27");
    EXPECT_EQ(Clock::LocalNowTicks(), Clock::TicksFromDate(2026, 12, 28, 1, 0, 0));
    EXPECT_EQ(Clock::FormatDate(Clock::ToLocalTicks(Clock::UtcNowTicks())), "2026-12-28");
    fake.Advance(3600);
    EXPECT_EQ(Clock::UtcTodayString(), "2026-12-28");
    fake.SetUtcOffset(-5 * Clock::TicksPerHour);
    EXPECT_EQ(Clock::LocalNowTicks(), Clock::TicksFromDate(2026, 12, 27, 19, 0, 0));
}

TEST(Clock, ScopedClockRestoresThePreviousSource) {
    Clock::FakeClock outer(1000), inner(2000);
    ASSERT_EQ(&Clock::Source(), &Clock::SystemSource());
    {
        Clock::ScopedClock a(outer);
        EXPECT_EQ(Clock::UtcNowTicks(), 1000);
        {
            Clock::ScopedClock b(inner);
            EXPECT_EQ(Clock::UtcNowTicks(), 2000);
        }
        EXPECT_EQ(&Clock::Source(), &outer);
        EXPECT_EQ(Clock::UtcNowTicks(), 1000);
    }
    EXPECT_EQ(&Clock::Source(), &Clock::SystemSource());

    // SetSource doesn't restore anything by itself, so nullptr, which selects the system source
    // again, has to be passed before inner goes out of scope.
    Clock::SetSource(&inner);
    EXPECT_EQ(Clock::UtcNowTicks(), 2000);
    Clock::SetSource(nullptr);
    EXPECT_EQ(&Clock::Source(), &Clock::SystemSource());
}

// Sets TZ for one test and puts the previous zone back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // Copied at once, because the setenv below may invalidate the text that getenv points to.
        if (const char* old = std::getenv("TZ")) _old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        // An empty optional means TZ was not set at all, which differs from being set to an empty
        // string, so the variable is removed again.
        if (_old) setenv("TZ", _old->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> _old;
};

TEST(Clock, SystemSourceMatchesTheCLibrary) {
    const Clock::ClockSource& sys = Clock::SystemSource();
    // The two time calls bracket the reading. They drop fractions of a second, so the upper bound
    // is the start of the second following the later call.
    const std::time_t before = std::time(nullptr);
    const int64_t ticks = sys.UtcNowTicks();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(ticks, Clock::UnixEpochTicks + static_cast<int64_t>(before) * Clock::TicksPerSecond);
    EXPECT_LT(ticks, Clock::UnixEpochTicks + (static_cast<int64_t>(after) + 1) * Clock::TicksPerSecond);

    const int64_t summer = Clock::TicksFromDate(2026, 7, 1, 12, 0, 0);
    const int64_t winter = Clock::TicksFromDate(2026, 1, 1, 12, 0, 0);
    {
        ScopedTimeZone tz("UTC0");
        EXPECT_EQ(sys.UtcOffsetTicks(summer), 0);
    }
    {
        ScopedTimeZone tz("XYZ-3");  // POSIX sign: three hours east of UTC
        EXPECT_EQ(sys.UtcOffsetTicks(summer), 3 * Clock::TicksPerHour);
    }
    {
        // Daylight saving from the last Sunday of March to the last Sunday of October.
        ScopedTimeZone tz("STD-1DST,M3.5.0,M10.5.0");
        // A POSIX offset of -1 means one hour east of UTC, and DST named without an offset is one
        // hour further: 1 h in January, 2 h in July.
        EXPECT_EQ(sys.UtcOffsetTicks(winter), 1 * Clock::TicksPerHour);
        EXPECT_EQ(sys.UtcOffsetTicks(summer), 2 * Clock::TicksPerHour);
    }
}
}  // namespace
