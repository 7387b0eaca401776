/*
 * Implements an integer of unlimited size by keeping a GMP mpz_class in raw storage inside each
 * BigInteger. Constructors build that object in place, the destructor ends it by hand, and the
 * operations in between reach it through BigIntegerAccess. Division by zero, a negative exponent
 * and infinity are logged and give 0 instead of failing, while bad text given to Parse gives 0
 * silently. Two further conversions turn a value into a sign with optional 32-bit words and back,
 * accepting a single form per value.
 */
#include "platform/base/bigint.h"

#include "platform/log.h"

#include <gmpxx.h>

#include <climits>
#include <cmath>
#include <new>
#include <ostream>

// Where long has 32 bits, as on 64-bit Windows, those calls would cut values short, so the build
// stops here.
static_assert(sizeof(long) == sizeof(int64_t), "GMP's si/ui calls are used for 64-bit values");

// Gateway to the mpz_class in `_storage`. Construct must run once, before Z is used; running it
// over a live value would leak that value's memory.
struct BigIntegerAccess {
    static_assert(sizeof(mpz_class) <= BigInteger::kStorageSize, "BigInteger storage too small for mpz_class");
    static_assert(alignof(mpz_class) <= alignof(void*), "BigInteger storage under-aligned for mpz_class");
    // The storage is declared as something other than mpz_class, so std::launder is needed to get
    // a valid pointer to the object built in it.
    static mpz_class& Z(BigInteger& b) { return *std::launder(reinterpret_cast<mpz_class*>(b._storage)); }
    static const mpz_class& Z(const BigInteger& b) { return *std::launder(reinterpret_cast<const mpz_class*>(b._storage)); }
    static void Construct(BigInteger& b) { new (b._storage) mpz_class(); }
    static void Construct(BigInteger& b, const mpz_class& z) { new (b._storage) mpz_class(z); }
    static void Construct(BigInteger& b, mpz_class&& z) { new (b._storage) mpz_class(std::move(z)); }
};

namespace {
using A = BigIntegerAccess;
inline mpz_srcptr P(const BigInteger& b) { return A::Z(b).get_mpz_t(); }
inline mpz_ptr P(BigInteger& b) { return A::Z(b).get_mpz_t(); }

// Compares plain characters so that, unlike std::isspace, the result does not depend on the
// locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

// mpz_init does not allocate (GMP >= 6.2), so zero and moved-from values own no memory.
BigInteger::BigInteger() noexcept { A::Construct(*this); }
BigInteger::BigInteger(const BigInteger& other) { A::Construct(*this, A::Z(other)); }
BigInteger::BigInteger(BigInteger&& other) noexcept { A::Construct(*this, std::move(A::Z(other))); }
BigInteger& BigInteger::operator=(const BigInteger& other) {
    if (this != &other) A::Z(*this) = A::Z(other);
    return *this;
}
BigInteger& BigInteger::operator=(BigInteger&& other) noexcept {
    // Swapping frees nothing and survives self-assignment, but `other` is left with this object's
    // old value, not zero.
    A::Z(*this).swap(A::Z(other));
    return *this;
}
BigInteger::~BigInteger() { A::Z(*this).~mpz_class(); }

void BigInteger::SetSigned(int64_t value) noexcept { mpz_set_si(P(*this), value); }
void BigInteger::SetUnsigned(uint64_t value) noexcept { mpz_set_ui(P(*this), value); }

// Accepts decimal digits with one optional sign and outer whitespace: " +42 " gives 42, while "",
// "--5" and "- 5" fail. `out` changes only on success.
bool BigInteger::TryParse(std::string_view text, BigInteger& out) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin == end) return false;
    // GMP ignores whitespace inside a number, so without this check "1 000" would be read as 1000.
    for (size_t i = begin; i < end; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    // mpz_set_str needs a terminated string, which a string_view does not promise, and rejects a
    // leading '+', so only a minus is passed on.
    std::string digits;
    digits.reserve(end - begin + 1);
    if (negative) digits.push_back('-');
    digits.append(text.substr(begin, end - begin));
    mpz_class value;
    if (mpz_set_str(value.get_mpz_t(), digits.c_str(), 10) != 0) return false;
    A::Z(out) = std::move(value);
    return true;
}

// Bad text and "0" give the same result; callers who must tell them apart need TryParse.
BigInteger BigInteger::Parse(std::string_view text) {
    BigInteger result;
    if (!TryParse(text, result)) return BigInteger();
    return result;
}

BigInteger BigInteger::FromDouble(double value) {
    BigInteger result;
    // mpz_set_d cannot take NaN or infinity, so both are turned away first, NaN without a log
    // entry.
    if (std::isnan(value)) return result;
    if (std::isinf(value)) {
        Log::Error("BigInteger::FromDouble: {} has no integer value; using 0", value > 0 ? "Infinity" : "-Infinity");
        return result;
    }
    mpz_set_d(P(result), value);  // truncates toward zero
    return result;
}

BigInteger BigInteger::Pow(const BigInteger& base, int exponent) {
    BigInteger result;
    if (exponent < 0) {
        Log::Error("BigInteger::Pow: negative exponent {}; using 0", exponent);
        return result;
    }
    // An exponent of 0 gives 1, for base 0 too.
    mpz_pow_ui(P(result), P(base), static_cast<unsigned long>(exponent));
    return result;
}

BigInteger BigInteger::Abs(const BigInteger& value) {
    BigInteger result;
    mpz_abs(P(result), P(value));
    return result;
}

int BigInteger::Sign() const { return mpz_sgn(P(*this)); }

std::string BigInteger::ToString() const { return A::Z(*this).get_str(10); }
// GMP itself also knows bases up to 62; here anything outside 2 to 36 prints as decimal.
std::string BigInteger::ToString(int base) const { return A::Z(*this).get_str(base >= 2 && base <= 36 ? base : 10); }

// Rounds to the nearest double, ties to even, where GMP's own mpz_get_d would truncate.
double BigInteger::ToDouble() const {
    mpz_srcptr z = P(*this);
    int sign = mpz_sgn(z);
    if (sign == 0) return 0.0;
    size_t bits = mpz_sizeinbase(z, 2);
    // Doubles end just below 2^1024, so such a value is infinite anyway. Sizes from 1025 to 1100
    // bits overflow to infinity in ldexp below.
    if (bits > 1100) return sign > 0 ? HUGE_VAL : -HUGE_VAL;
    double magnitude;
    if (bits <= 64) {
        // A 64-bit integer converts with one correct rounding.
        mpz_class m;
        mpz_abs(m.get_mpz_t(), z);
        magnitude = static_cast<double>(mpz_get_ui(m.get_mpz_t()));
    } else {
        // Keep the top 64 bits and fold every dropped bit into the lowest one, so the single
        // rounding of the 64-bit value to 53 bits sees "below", "exactly half" or "above" right.
        mp_bitcnt_t shift = bits - 64;
        mpz_class m;
        mpz_abs(m.get_mpz_t(), z);
        // Must look before the shift discards the bits. For 2^64 + 2^11 + 1 the top 64 bits alone
        // are an exact tie and would round down to 2^64; the sticky bit makes it round up to 2^64
        // + 2^12.
        bool sticky = mpz_scan1(m.get_mpz_t(), 0) < shift;
        mpz_tdiv_q_2exp(m.get_mpz_t(), m.get_mpz_t(), shift);
        uint64_t top = mpz_get_ui(m.get_mpz_t());
        if (sticky) top |= 1u;
        // ldexp changes only the exponent, so no second rounding occurs.
        magnitude = std::ldexp(static_cast<double>(top), static_cast<int>(shift));
    }
    return sign > 0 ? magnitude : -magnitude;
}

bool BigInteger::FitsInt64() const { return mpz_fits_slong_p(P(*this)) != 0; }

// Saturates when the value does not fit: 2^70 gives INT64_MAX.
int64_t BigInteger::ToInt64() const {
    if (FitsInt64()) return mpz_get_si(P(*this));
    return Sign() > 0 ? INT64_MAX : INT64_MIN;
}

BigInteger BigInteger::operator-() const {
    BigInteger result;
    mpz_neg(P(result), P(*this));
    return result;
}

// GMP lets the result share storage with its operands, so `a += a` works, as it does for the
// operators below.
BigInteger& BigInteger::operator+=(const BigInteger& rhs) {
    mpz_add(P(*this), P(*this), P(rhs));
    return *this;
}
BigInteger& BigInteger::operator-=(const BigInteger& rhs) {
    mpz_sub(P(*this), P(*this), P(rhs));
    return *this;
}
BigInteger& BigInteger::operator*=(const BigInteger& rhs) {
    mpz_mul(P(*this), P(*this), P(rhs));
    return *this;
}
BigInteger& BigInteger::operator/=(const BigInteger& rhs) {
    if (rhs.IsZero()) {
        Log::Error("BigInteger: division of {} by zero; using 0", ToString());
        mpz_set_ui(P(*this), 0);
        return *this;
    }
    // Truncates toward zero like built-in integers: -7 / 2 is -3, and the matching remainder below
    // is -1, with the dividend's sign.
    mpz_tdiv_q(P(*this), P(*this), P(rhs));
    return *this;
}
BigInteger& BigInteger::operator%=(const BigInteger& rhs) {
    if (rhs.IsZero()) {
        Log::Error("BigInteger: remainder of {} by zero; using 0", ToString());
        mpz_set_ui(P(*this), 0);
        return *this;
    }
    mpz_tdiv_r(P(*this), P(*this), P(rhs));
    return *this;
}

int BigInteger::Compare(const BigInteger& other) const {
    int c = mpz_cmp(P(*this), P(other));
    // GMP promises only the sign of its result, so it is reduced to -1, 0 or 1.
    return (c > 0) - (c < 0);
}
int BigInteger::CompareSigned(int64_t value) const {
    int c = mpz_cmp_si(P(*this), value);
    return (c > 0) - (c < 0);
}
int BigInteger::CompareUnsigned(uint64_t value) const {
    int c = mpz_cmp_ui(P(*this), value);
    return (c > 0) - (c < 0);
}

// A value that fits int32 goes into `sign` alone, with `bits` unset. INT32_MIN is the exception
// and takes the long form: sign -1 with bits {0x80000000}. 2^32 becomes sign 1 with bits {0, 1},
// lowest word first.
BigInteger::NetLayout BigInteger::ToNetLayout() const {
    NetLayout layout;
    mpz_srcptr z = P(*this);
    if (mpz_fits_sint_p(z) && mpz_cmp_si(z, INT32_MIN) != 0) {
        layout.sign = static_cast<int32_t>(mpz_get_si(z));
        return layout;
    }
    layout.sign = mpz_sgn(z);
    // Rounds up to whole words: 33 bits need (33 + 31) / 32 = 2.
    size_t words = (mpz_sizeinbase(z, 2) + 31) / 32;
    std::vector<uint32_t> bits(words);
    size_t written = 0;
    mpz_export(bits.data(), &written, -1, sizeof(uint32_t), 0, 0, z);  // magnitude only
    bits.resize(written);
    layout.bits = std::move(bits);
    return layout;
}

// Accepts only layouts ToNetLayout would produce, so equal values have equal layouts. `error` may
// be null, and `out` is untouched on failure.
bool BigInteger::FromNetLayout(const NetLayout& layout, BigInteger& out, std::string* error) {
    auto fail = [error](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (!layout.bits) {
        if (layout.sign == INT32_MIN) return fail("big integer: sign -2147483648 needs a bits array");
        out = BigInteger(layout.sign);
        return true;
    }
    const std::vector<uint32_t>& bits = *layout.bits;
    if (bits.empty()) return fail("big integer: bits array is empty");
    if (layout.sign != 1 && layout.sign != -1)
        return fail(fmt::format("big integer: sign {} with a bits array (must be 1 or -1)", layout.sign));
    // Otherwise {5, 0} would be a second spelling of a smaller number.
    if (bits.back() == 0) return fail("big integer: bits array has a high zero word");
    // One word from 0x80000000 up is legitimate: it means 2^31 with sign 1 and INT32_MIN with sign
    // -1.
    if (bits.size() == 1 && bits[0] < 0x80000000u)
        return fail(fmt::format("big integer: magnitude {} fits the sign field but is stored in bits", bits[0]));
    mpz_class value;
    mpz_import(value.get_mpz_t(), bits.size(), -1, sizeof(uint32_t), 0, 0, bits.data());
    // The import yields a magnitude only, so the sign is applied afterwards.
    if (layout.sign < 0) mpz_neg(value.get_mpz_t(), value.get_mpz_t());
    A::Z(out) = std::move(value);
    return true;
}

std::ostream& operator<<(std::ostream& os, const BigInteger& value) { return os << value.ToString(); }
