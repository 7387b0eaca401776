/*
 * Stateless factors that turn a weapon's base numbers into faster, weaker ones. With both applied,
 * shots come 1.36 times as often at 0.54 of the damage, so damage per second ends near 0.73 of the
 * base.
 */
#pragma once
// Fixed combat factors: faster fire and reloads, lower damage, a smaller headshot bonus.
#include <algorithm>

class FastFireConfig {
public:
    static constexpr float FireRateMultiplier = 1.36f;
    static constexpr float DamageMultiplier = 0.54f;
    static constexpr float HeadshotMultiplierReduction = 1.f;
    static constexpr float MinimumHeadshotMultiplier = 2.f;

    static float AdjustDuration(float duration) { return duration / FireRateMultiplier; }
    static float AdjustSpeed(float speed) { return speed * FireRateMultiplier; }
    static float AdjustDamage(float damage) { return damage * DamageMultiplier; }
    // The result never ends below 2: 4 becomes 3, 2.5 becomes 2, and even 1 is raised to 2.
    static float AdjustHeadshotMultiplier(float multiplier) {
        return std::max(MinimumHeadshotMultiplier, multiplier - HeadshotMultiplierReduction);
    }
};
