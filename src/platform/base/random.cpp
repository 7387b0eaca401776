/*
 * Provides two independent sources of numbers. SeededRandom fills a 55-entry table from its seed;
 * each draw subtracts one entry from another and stores the difference back, so a result depends
 * on how many draws came before. The functions in Random share one engine instead.
 */
#include "platform/base/random.h"

#include <cmath>
#include <limits>

namespace {
constexpr int32_t MBIG = 2147483647;
constexpr int32_t MSEED = 161803398;

// 32-bit wrap-around arithmetic, done unsigned to stay defined.
inline int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
}  // namespace

SeededRandom::SeededRandom(int32_t seed) {
    // The minimum int32_t has no positive counterpart, so MBIG stands in; seeds 5 and -5 give the
    // same sequence.
    int32_t sub = seed == std::numeric_limits<int32_t>::min() ? MBIG : (seed < 0 ? -seed : seed);
    int32_t mj = Sub(MSEED, sub);
    _s[55] = mj;
    int32_t mk = 1;
    for (int i = 1; i < 55; ++i) {
        // 21 and 55 share no factor, so i from 1 to 54 reaches each of slots 1 to 54 once: 21, 42,
        // 8 and so on.
        int ii = (21 * i) % 55;
        _s[static_cast<size_t>(ii)] = mk;
        mk = Sub(mj, mk);
        if (mk < 0) mk = Add(mk, MBIG);
        mj = _s[static_cast<size_t>(ii)];
    }
    for (int k = 1; k < 5; ++k) {
        for (int i = 1; i < 56; ++i) {
            auto& v = _s[static_cast<size_t>(i)];
            v = Sub(v, _s[static_cast<size_t>(1 + (i + 30) % 55)]);
            if (v < 0) v = Add(v, MBIG);
        }
    }
    _p = 0;
    _q = 21;
}

int32_t SeededRandom::InternalSample() {
    if (++_p >= 56) _p = 1;
    if (++_q >= 56) _q = 1;
    int32_t r = Sub(_s[static_cast<size_t>(_p)], _s[static_cast<size_t>(_q)]);
    // Keeps the result below MBIG, so that Sample stays below 1.
    if (r == MBIG) --r;
    if (r < 0) r = Add(r, MBIG);
    _s[static_cast<size_t>(_p)] = r;
    return r;
}

int32_t SeededRandom::Next() { return InternalSample(); }

int32_t SeededRandom::Next(int32_t maxExclusive) {
    if (maxExclusive <= 0) return 0;
    return static_cast<int32_t>(Sample() * maxExclusive);
}

double SeededRandom::SampleForLargeRange() {
    int32_t result = InternalSample();
    // A second draw picks the sign, so a wide range uses up two samples; the shift and division
    // below then map -(MBIG-1)..MBIG-1 into [0, 1).
    bool negative = InternalSample() % 2 == 0;
    if (negative) result = -result;
    double d = result;
    d += (MBIG - 1);
    d /= 2.0 * MBIG - 1;
    return d;
}

int32_t SeededRandom::Next(int32_t minInclusive, int32_t maxExclusive) {
    if (minInclusive >= maxExclusive) return minInclusive;
    // Widened first: -2000000000 to 2000000000 spans 4000000000, too much for int32_t.
    int64_t range = static_cast<int64_t>(maxExclusive) - minInclusive;
    if (range <= std::numeric_limits<int32_t>::max())
        return static_cast<int32_t>(Sample() * static_cast<double>(range)) + minInclusive;
    return static_cast<int32_t>(static_cast<int64_t>(SampleForLargeRange() * static_cast<double>(range)) + minInclusive);
}

namespace Random {
std::mt19937& Engine() {
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}
void Seed(uint32_t seed) { Engine().seed(seed); }

float Value() {
    // 24 random bits over 2^24 - 1 so both 0 and 1 can come up.
    uint32_t bits = Engine()() >> 8;
    return static_cast<float>(bits) / 16777215.f;
}

float Fraction() { return static_cast<float>(Engine()() >> 8) / 16777216.f; }

float Range(float min, float max) { return min + (max - min) * Value(); }

int Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // The distribution includes its upper bound, hence the minus one.
    std::uniform_int_distribution<int> d(min, maxExclusive - 1);
    return d(Engine());
}

Vec2 InsideUnitCircle() {
    float angle = Range(0.f, 2.f * Mathf::PI);
    // Area grows with the square of the radius, so the root spreads points evenly: 0.25 gives
    // radius 0.5, which encloses a quarter of the area.
    float radius = std::sqrt(Value());
    return {std::cos(angle) * radius, std::sin(angle) * radius};
}
}  // namespace Random
