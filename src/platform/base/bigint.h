#pragma once
// Arbitrary-precision signed integer (coin balances, prices). A value type over GMP that keeps
// gmp.h out of its includers: the GMP integer lives in an opaque in-place buffer, so a move
// never allocates and a copy costs one small allocation (none for zero).
//
// Division truncates toward zero and the remainder takes the dividend's sign. Bad input
// (division by zero, a negative exponent, non-finite doubles) logs one error and gives 0.
#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class BigInteger {
public:
    BigInteger() noexcept;
    // Any integer type converts implicitly, as it would for the stored coin type.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    BigInteger(T value) noexcept : BigInteger() {
        if constexpr (std::is_signed_v<T>)
            SetSigned(static_cast<int64_t>(value));
        else
            SetUnsigned(static_cast<uint64_t>(value));
    }
    // Floating values must go through FromDouble, never silently.
    template <std::floating_point T> BigInteger(T) = delete;
    BigInteger(bool) = delete;

    BigInteger(const BigInteger& other);
    BigInteger(BigInteger&& other) noexcept;
    BigInteger& operator=(const BigInteger& other);
    BigInteger& operator=(BigInteger&& other) noexcept;
    ~BigInteger();

    // Decimal text: optional surrounding ASCII whitespace, an optional '+' or '-', then at least
    // one digit 0-9 and nothing else. On failure `out` is left unchanged.
    static bool TryParse(std::string_view text, BigInteger& out);
    // As TryParse; 0 for bad text (no log: callers that care use TryParse).
    static BigInteger Parse(std::string_view text);
    // Truncates toward zero. NaN gives 0 silently; +/-infinity log an error and give 0
    // (callers clamp to a finite range first).
    static BigInteger FromDouble(double value);

    // base^exponent for exponent >= 0 (0^0 is 1); a negative exponent logs an error and gives 0.
    static BigInteger Pow(const BigInteger& base, int exponent);
    static BigInteger Abs(const BigInteger& value);
    static BigInteger Min(const BigInteger& a, const BigInteger& b) { return b < a ? b : a; }
    static BigInteger Max(const BigInteger& a, const BigInteger& b) { return a < b ? b : a; }

    int Sign() const;  // -1, 0 or 1
    bool IsZero() const { return Sign() == 0; }
    // Decimal text with '-' for negatives, no '+', no grouping.
    std::string ToString() const;
    // Text in `base` (2..36, lowercase digits), '-' for negatives; other bases give decimal.
    std::string ToString(int base) const;
    // Nearest double (ties to even); magnitudes beyond the double range give +/-infinity.
    double ToDouble() const;
    bool FitsInt64() const;
    // Saturates at INT64_MIN / INT64_MAX.
    int64_t ToInt64() const;

    BigInteger operator-() const;
    BigInteger& operator+=(const BigInteger& rhs);
    BigInteger& operator-=(const BigInteger& rhs);
    BigInteger& operator*=(const BigInteger& rhs);
    BigInteger& operator/=(const BigInteger& rhs);  // truncated; by zero: logs, becomes 0
    BigInteger& operator%=(const BigInteger& rhs);  // dividend's sign; by zero: logs, becomes 0
    BigInteger& operator++() { return *this += 1; }
    BigInteger& operator--() { return *this -= 1; }

    friend BigInteger operator+(BigInteger lhs, const BigInteger& rhs) { return lhs += rhs; }
    friend BigInteger operator-(BigInteger lhs, const BigInteger& rhs) { return lhs -= rhs; }
    friend BigInteger operator*(BigInteger lhs, const BigInteger& rhs) { return lhs *= rhs; }
    friend BigInteger operator/(BigInteger lhs, const BigInteger& rhs) { return lhs /= rhs; }
    friend BigInteger operator%(BigInteger lhs, const BigInteger& rhs) { return lhs %= rhs; }

    friend bool operator==(const BigInteger& a, const BigInteger& b) { return a.Compare(b) == 0; }
    friend std::strong_ordering operator<=>(const BigInteger& a, const BigInteger& b) { return a.Compare(b) <=> 0; }
    // Integer comparisons without building a temporary.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    friend bool operator==(const BigInteger& a, T b) { return a.CompareTo(b) == 0; }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    friend std::strong_ordering operator<=>(const BigInteger& a, T b) { return a.CompareTo(b) <=> 0; }

    // The save file's form of a big integer: `sign` holds the value itself when it fits a
    // 32-bit int other than INT32_MIN (then `bits` is null); otherwise `sign` is +1 or -1 and
    // `bits` the magnitude as 32-bit words, least significant first, no high zero words.
    struct NetLayout {
        int32_t sign = 0;
        std::optional<std::vector<uint32_t>> bits;
        bool operator==(const NetLayout&) const = default;
    };
    NetLayout ToNetLayout() const;
    // Accepts exactly the layouts ToNetLayout can produce. On rejection `out` is unchanged and,
    // when `error` is given, it receives the reason.
    static bool FromNetLayout(const NetLayout& layout, BigInteger& out, std::string* error = nullptr);

private:
    void SetSigned(int64_t value) noexcept;
    void SetUnsigned(uint64_t value) noexcept;
    int Compare(const BigInteger& other) const;
    template <std::integral T> int CompareTo(T value) const {
        if constexpr (std::is_signed_v<T>)
            return CompareSigned(static_cast<int64_t>(value));
        else
            return CompareUnsigned(static_cast<uint64_t>(value));
    }
    int CompareSigned(int64_t value) const;
    int CompareUnsigned(uint64_t value) const;

    friend struct BigIntegerAccess;
    // Holds a GMP integer (two ints and a limb pointer); checked against GMP in bigint.cpp.
    static constexpr std::size_t kStorageSize = 16;
    alignas(void*) unsigned char _storage[kStorageSize];
};

// Decimal text, for logs and test output.
std::ostream& operator<<(std::ostream& os, const BigInteger& value);
