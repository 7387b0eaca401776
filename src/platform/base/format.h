#pragma once
// Composite formats as the game's texts are written: "{0}", "{0:0.00}", "{1,-8:F1}", "{{" / "}}".
// Output is culture-neutral: '.' decimal point and ',' group separator whatever the
// C locale, "True"/"False", "NaN", "Infinity", "-Infinity".
//
// Numbers:
// - No spec: integers in decimal; float at 7 and double at 15 significant digits, shortest form,
//   scientific ("1E+08", "1E-05") when the decimal exponent is >= 7 (15) or below -4.
//   Negative zero, and any value that rounds to zero, prints without a minus sign.
// - Standard specs: C, D (integers), E, F, G, N, P ("50 %"), R (float/double), X (integers),
//   each with up to two precision digits. Custom patterns: 0 # . , % ‰ E0 E+0 E-0 \ 'lit' "lit"
//   and up to three ';' sections (positive;negative;zero).
// - Rounding: a float is first turned into its nearest 7-significant-digit decimal (double:
//   15 digits; G/R/E with more digits use 9 or 17), an exact tie going away from zero; the
//   spec then rounds that decimal half away from zero. So 2.675f with "0.00" gives "2.68".
// Bools, text and characters ignore any format string.
//
// Errors (bad placeholder, index out of range, a spec the argument's type cannot take) log one
// error and FormatComposite returns the format text unchanged; FormatValue returns the
// argument's text without a spec.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

class BigInteger;

// One argument of a composite format. It refers to string and BigInteger arguments without
// copying them, so it must not outlive the call it is built for.
class FormatArg {
public:
    enum class Kind : uint8_t { Int32, Int64, UInt32, UInt64, Float, Double, Bool, Char, Text, Big };

    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    FormatArg(T v) {
        if constexpr (std::is_signed_v<T>) {
            _kind = sizeof(T) <= 4 ? Kind::Int32 : Kind::Int64;
            _i = static_cast<int64_t>(v);
        } else {
            _kind = sizeof(T) <= 4 ? Kind::UInt32 : Kind::UInt64;
            _u = static_cast<uint64_t>(v);
        }
    }
    FormatArg(float v) : _kind(Kind::Float), _f(v) {}
    FormatArg(double v) : _kind(Kind::Double), _d(v) {}
    FormatArg(bool v) : _kind(Kind::Bool), _b(v) {}
    FormatArg(char c) : _kind(Kind::Char), _c(c) {}
    FormatArg(std::string_view s) : _kind(Kind::Text), _text(s) {}
    FormatArg(const std::string& s) : _kind(Kind::Text), _text(s) {}
    FormatArg(const char* s) : _kind(Kind::Text), _text(s ? std::string_view(s) : std::string_view()) {}
    FormatArg(const BigInteger& v) : _kind(Kind::Big), _big(&v) {}

    Kind kind() const { return _kind; }
    int64_t AsInt64() const { return _i; }
    uint64_t AsUInt64() const { return _u; }
    float AsFloat() const { return _f; }
    double AsDouble() const { return _d; }
    bool AsBool() const { return _b; }
    char AsChar() const { return _c; }
    std::string_view AsText() const { return _text; }
    const BigInteger& AsBig() const { return *_big; }

private:
    Kind _kind;
    union {
        int64_t _i = 0;
        uint64_t _u;
        float _f;
        double _d;
        bool _b;
        char _c;
        const BigInteger* _big;
    };
    std::string_view _text;
};

std::string FormatComposite(std::string_view format, std::span<const FormatArg> args);
inline std::string FormatComposite(std::string_view format, std::initializer_list<FormatArg> args) {
    return FormatComposite(format, std::span<const FormatArg>(args.begin(), args.size()));
}
// Format("{0} of {1:0.0}", count, ratio)
template <class... Args> std::string Format(std::string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return FormatComposite(format, std::span<const FormatArg>());
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatComposite(format, std::span<const FormatArg>(list));
    }
}
// As FormatComposite, written into `out` (its old text replaced), so a line written again and
// again in play reuses the room of the last one. `out` may also be an argument: it is then read
// from a copy.
void FormatCompositeInto(std::string& out, std::string_view format, std::span<const FormatArg> args);
// FormatInto(line, "{0} of {1:0.0}", count, ratio)
template <class... Args> void FormatInto(std::string& out, std::string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        FormatCompositeInto(out, format, std::span<const FormatArg>());
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        FormatCompositeInto(out, format, std::span<const FormatArg>(list));
    }
}

// One value as "{0:spec}" would write it; an empty spec is the value's default text.
std::string FormatValue(const FormatArg& value, std::string_view spec = {});
// As FormatValue, without logging: false (and `out` untouched) for a spec the value cannot take.
bool TryFormatValue(const FormatArg& value, std::string_view spec, std::string& out);
