#pragma once
class Fields;
// Tuning values set in the editor that are either fixed or drawn at random on each read.
#include <cstdint>

enum class DynamicValueMode : int32_t {
    Constant = 0,
    BetweenTwoConstants = 1,
};

struct DynamicFloat {
    DynamicValueMode Mode = DynamicValueMode::Constant;
    float Value = 0.f;
    float MinValue = 0.f;
    float MaxValue = 0.f;

    // `Value` when constant, else uniform in [MinValue, MaxValue], both ends included.
    float GetValue() const;
    void Inspect(Fields& f);
};

struct DynamicInt {
    DynamicValueMode Mode = DynamicValueMode::Constant;
    int Value = 0;
    int MinValue = 0;
    int MaxValue = 0;

    // `Value` when constant, else uniform from MinValue to MaxValue with both ends included
    // (unlike the other integer draws); MinValue when MaxValue is below it.
    int GetValue() const;
    void Inspect(Fields& f);
};
