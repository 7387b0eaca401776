#pragma once
// Randomness: the exact seeded subtractive generator whose sequence stored layouts depend on,
// and one process-wide unseeded source for everything else (tests seed it).
#include "platform/base/maths.h"

#include <array>
#include <cstdint>
#include <random>

// Subtractive generator over 55 entries (modulus 2147483647, seed constant 161803398,
// second index starting at 21). Its exact sequence is part of the game's data; never swap it.
class SeededRandom {
public:
    explicit SeededRandom(int32_t seed);
    // Next sample in [0, 2147483647).
    int32_t Next();
    // Integer in [0, maxExclusive); 0 when maxExclusive <= 0.
    int32_t Next(int32_t maxExclusive);
    // Integer in [minInclusive, maxExclusive).
    int32_t Next(int32_t minInclusive, int32_t maxExclusive);
    // Real number in [0, 1).
    double NextDouble() { return Sample(); }

private:
    int32_t InternalSample();
    double Sample() { return InternalSample() * (1.0 / 2147483647.0); }
    double SampleForLargeRange();
    std::array<int32_t, 56> _s{};
    int _p = 0;
    int _q = 21;
};

// The unseeded uniform source. Float ranges include both ends; integer ranges exclude the upper end.
namespace Random {
// Replaces the process-wide source with a deterministic one (tests, --seed).
void Seed(uint32_t seed);
std::mt19937& Engine();
// Uniform in [0, 1], both ends included.
float Value();
// Uniform in [0, 1), the upper end excluded (chance rolls: value < probability).
float Fraction();
// Uniform in [min, max], both ends included.
float Range(float min, float max);
// Uniform integer in [min, maxExclusive); min when the range is empty.
int Range(int min, int maxExclusive);
// Uniform point inside the unit circle.
Vec2 InsideUnitCircle();
}  // namespace Random
