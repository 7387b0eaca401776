/*
 * Resolves fixed or random tuning values on each read, and lists the fields of both number types
 * through one shared template, so their names stay alike.
 */
#include "core/util/dynamic_value.h"

#include "platform/fields.h"

#include "platform/base/random.h"

#include <random>

float DynamicFloat::GetValue() const {
    if (Mode == DynamicValueMode::Constant) return Value;
    return Random::Range(MinValue, MaxValue);
}

int DynamicInt::GetValue() const {
    if (Mode == DynamicValueMode::Constant) return Value;
    // An empty or reversed range must return here, because std::uniform_int_distribution requires
    // its lower bound not to exceed the upper.
    if (MaxValue <= MinValue) return MinValue;
    // Same source and draw as Random::Range(MinValue, MaxValue + 1), without overflowing at INT_MAX.
    std::uniform_int_distribution<int> draw(MinValue, MaxValue);
    return draw(Random::Engine());
}

namespace {
template <class T>
void InspectDynamic(Fields& f, T& v) {
    f.Enum("Mode", v.Mode, {{"Constant", DynamicValueMode::Constant}, {"BetweenTwoConstants", DynamicValueMode::BetweenTwoConstants}});
    f("Value", v.Value);
    f("MinValue", v.MinValue);
    f("MaxValue", v.MaxValue);
}
}  // namespace

void DynamicFloat::Inspect(Fields& f) { InspectDynamic(f, *this); }
void DynamicInt::Inspect(Fields& f) { InspectDynamic(f, *this); }
