#pragma once
// The multiplier and button text of the offer to multiply a round's reward (read at each call).
#include <string>
#include <string_view>

class HigherRewardIncentiveConfig {
public:
    static constexpr std::string_view DoubleItBucket = "double_it";
    static constexpr std::string_view DoubleBucket = "2x";
    static constexpr std::string_view TripleBucket = "3x";
    static constexpr std::string_view QuadrupleBucket = "4x";
    static constexpr std::string_view DoubleItLabel = "Double it";

    // 4 for "4x", 3 for "3x", else 2.
    static int Multiplier();
    // "Double it" in "double_it", else "<Multiplier>x coins".
    static std::string ButtonText();
};
