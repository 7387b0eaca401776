/*
 * Turns typed values into text, either one value with a format spec or a whole template with
 * indexed placeholders. The template parser hands a non-text argument and its spec to a dispatcher
 * that picks a formatter by the value's kind. Plain decimal and hex integers are written directly;
 * other numeric forms are first reduced to a decimal digit string with a scale, rounded to what
 * the spec asks for, and only then written out. A spec that is not one of the standard letters is
 * read as a custom pattern, scanned once to learn its layout and walked again to emit. A spec that
 * does not apply comes back as false, and the public entry points log it and fall back.
 */
#include "platform/base/format.h"

#include "platform/base/bigint.h"
#include "platform/log.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

// A decimal 0.d1d2d3... x 10^scale. `digits` has no leading or trailing zeros; zero has no
// digits, scale 0 and no sign.
struct Number {
    bool negative = false;
    std::string digits;
    // Where the decimal point sits relative to the first digit: 12.5 is "125" with scale 2, and
    // 0.05 is "5" with scale -1. Multiplying by a power of ten only changes this field.
    int scale = 0;
    int precision = 0;  // significant digits the default "G" writes
};

// Rounds to `pos` digits, half away from zero on the digit string; a zero result loses its sign.
void RoundNumber(Number& n, int pos) {
    const int len = static_cast<int>(n.digits.size());
    // Ends at the smaller of `pos` and the digit count. A negative `pos` leaves it at 0 without
    // matching `pos`, so the number becomes zero with no rounding up.
    int i = 0;
    while (i < pos && i < len) ++i;
    // Only the first dropped digit decides. With `pos` 0 the whole number may still round up: 0.06
    // to one decimal is "6" with scale -1, and becomes "1" with scale 0, which is 0.1.
    if (i == pos && i < len && n.digits[static_cast<size_t>(i)] >= '5') {
        while (i > 0 && n.digits[static_cast<size_t>(i - 1)] == '9') --i;
        if (i > 0) {
            ++n.digits[static_cast<size_t>(i - 1)];
        } else {
            // Each kept digit was a 9, or none was kept, so the carry makes a new leading 1 one
            // place higher: "996" at two digits becomes "1" with the scale raised by one.
            ++n.scale;
            n.digits[0] = '1';
            i = 1;
        }
    } else {
        while (i > 0 && n.digits[static_cast<size_t>(i - 1)] == '0') --i;
    }
    // Zero has a single form, so the writers need no special case for a leftover scale, and a
    // small negative that rounds away prints without a minus.
    if (i == 0) {
        n.scale = 0;
        n.negative = false;
    }
    n.digits.resize(static_cast<size_t>(i));
}

void TrimTrailingZeros(Number& n) {
    while (!n.digits.empty() && n.digits.back() == '0') n.digits.pop_back();
    if (n.digits.empty()) {
        n.scale = 0;
        n.negative = false;
    }
}

std::string ToDecimal(uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

int DecimalDigitCount(uint64_t v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Expects an unsigned decimal string. The scale is taken before the trailing zeros go, so "1500"
// becomes "15" with scale 4 and the writers put the zeros back. All zeros, or an empty string,
// give the default zero.
Number IntegerNumber(std::string magnitude, bool negative, int precision) {
    Number n;
    size_t first = magnitude.find_first_not_of('0');
    if (first == std::string::npos) return n;
    n.digits = magnitude.substr(first);
    n.scale = static_cast<int>(n.digits.size());
    n.negative = negative;
    n.precision = precision;
    while (n.digits.back() == '0') n.digits.pop_back();
    return n;
}

// When the exact binary value is a decimal of precision + 1 digits ending in 5 (a tie at
// `precision` digits), returns those digits as D with value = D x 10^exp10.
bool ExactTie(double a, int precision, uint64_t& D, int& exp10) {
    // Takes `a` apart into a 53-bit integer and a power of two, then strips factors of two until
    // the integer is odd. The loop ends only because `a` is not zero, which the caller has
    // checked.
    int e2 = 0;
    double f = std::frexp(a, &e2);
    auto m = static_cast<uint64_t>(std::ldexp(f, 53));
    int e = e2 - 53;
    while ((m & 1u) == 0) {
        m >>= 1;
        ++e;
    }
    // a = m x 2^e with m odd; a decimal D x 10^k with D odd equal to it needs k = e.
    constexpr uint64_t kLimit = 1000000000000000000ull;  // D has at most 18 digits here
    // A negative power of two becomes a power of ten by multiplying by fives: 0.125 is 1 x 2^-3,
    // so D is 1 x 5^3 = 125 and the exponent is -3. That is a tie at two digits.
    if (e < 0) {
        D = m;
        for (int i = 0; i < -e; ++i) {
            // Checked before multiplying: a D of at most 10^18 times 5 still fits in 64 bits.
            if (D > kLimit) return false;
            D *= 5;
        }
    } else {
        D = m;
        // For a positive power the fives must already be in the integer: 50 is 25 x 2, so one
        // division gives D = 5 with exponent 1. A remainder means the value is not an odd D times
        // that power of ten.
        for (int i = 0; i < e; ++i) {
            if (D % 5 != 0) return false;
            D /= 5;
        }
    }
    // D is odd, so being a multiple of 5 is the same as ending in 5. The digit count checked next
    // puts that 5 right after the last kept digit.
    if (D % 5 != 0 || D >= kLimit) return false;
    if (DecimalDigitCount(D) != precision + 1) return false;
    exp10 = e;
    return true;
}

// The value rounded to `precision` significant digits, an exact tie going away from zero.
Number DoubleToNumber(double v, int precision) {
    Number n;
    n.precision = precision;
    // Zero leaves here without a sign, so -0.0 prints like 0. It must also not reach ExactTie,
    // whose loop would never end on it.
    if (v == 0.0 || !std::isfinite(v)) return n;
    n.negative = std::signbit(v);
    double a = std::fabs(v);
    uint64_t D = 0;
    int exp10 = 0;
    // Ties are settled on the exact digits because to_chars may send them to the even neighbour:
    // at two digits 0.125 could come out as 0.12, where this path gives 0.13.
    if (ExactTie(a, precision, D, exp10)) {
        n.digits = ToDecimal(D);
        // D has precision + 1 digits and the value is D x 10^exp10, so reading it as 0.D moves the
        // point by that many digits: 125 x 10^-3 gets scale 3 - 3 = 0.
        n.scale = precision + 1 + exp10;
        bool negative = n.negative;
        RoundNumber(n, precision);
        n.negative = negative;
        return n;
    }
    char buf[64];
    // The precision of the scientific form counts the digits after the point, hence one less than
    // the significant digits wanted.
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, precision - 1);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    size_t epos = s.find('e');
    n.digits.push_back(s[0]);
    // With a single significant digit there is no point and the 'e' is at index 1, so there is
    // nothing more to copy.
    if (epos > 2) n.digits.append(s.substr(2, epos - 2));
    // The sign is read by hand because from_chars does not accept a leading '+'.
    bool expNegative = s[epos + 1] == '-';
    int exponent = 0;
    std::from_chars(s.data() + epos + 2, s.data() + s.size(), exponent);
    // Scientific form has one digit before the point and Number has none, so the scale is one more
    // than the exponent: 1.5e+03 is "15" with scale 4.
    n.scale = (expNegative ? -exponent : exponent) + 1;
    TrimTrailingZeros(n);
    return n;
}

// Reads the digits back through from_chars as "0.digits e scale". When the rounded digits pass the
// largest double, from_chars leaves `d` at 0, so the round-trip test in FormatFloating fails and
// the longer form is used.
double NumberToDouble(const Number& n) {
    if (n.digits.empty()) return 0.0;
    std::string text = "0." + n.digits + "e" + std::to_string(n.scale);
    double d = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return n.negative ? -d : d;
}

// `minDigits` pads the exponent without its sign: 5 with a minimum of 3 and `positiveSign` gives
// "E+005". A negative exponent gets its minus whatever `positiveSign` says.
void AppendExponent(std::string& out, int value, char expChar, int minDigits, bool positiveSign) {
    out += expChar;
    if (value < 0) {
        out += '-';
        value = -value;
    } else if (positiveSign) {
        out += '+';
    }
    std::string d = ToDecimal(static_cast<uint64_t>(value));
    if (static_cast<int>(d.size()) < minDigits) out.append(static_cast<size_t>(minDigits) - d.size(), '0');
    out += d;
}

// Hands out digits from the left and '0' once they run out, which restores the trailing zeros that
// Number drops. It holds a reference, so the string must outlive the reader and stay unchanged
// meanwhile.
class DigitReader {
public:
    explicit DigitReader(const std::string& d) : _d(d) {}
    bool More() const { return _i < _d.size(); }
    char Next() { return More() ? _d[_i++] : '0'; }

private:
    const std::string& _d;
    size_t _i = 0;
};

void FormatGeneral(std::string& out, const Number& n, int maxDigits, char expChar) {
    int digPos = n.scale;
    bool scientific = false;
    // Plain notation covers scales from -3 up to `maxDigits`: 0.0001 has scale -3 and prints in
    // full, while 0.00001 has scale -4 and prints as 1E-05. The scientific form keeps one digit
    // before the point.
    if (digPos > maxDigits || digPos < -3) {
        digPos = 1;
        scientific = true;
    }
    DigitReader dig(n.digits);
    if (digPos > 0) {
        do {
            out += dig.Next();
        } while (--digPos > 0);
    } else {
        out += '0';
    }
    // The point appears only when digits remain, so whole numbers end without one. A negative
    // position stands for the zeros between the point and the first digit.
    if (dig.More() || digPos < 0) {
        out += '.';
        while (digPos < 0) {
            out += '0';
            ++digPos;
        }
        while (dig.More()) out += dig.Next();
    }
    if (scientific) AppendExponent(out, n.scale - 1, expChar, 2, true);
}

// Expects a number already rounded to `maxDigits` decimals; digits beyond them would just be cut
// off.
void FormatFixed(std::string& out, const Number& n, int maxDigits, bool groups) {
    int digPos = n.scale;
    DigitReader dig(n.digits);
    if (digPos > 0) {
        std::string whole;
        for (int i = 0; i < digPos; ++i) whole += dig.Next();
        if (groups) {
            std::string grouped;
            for (size_t i = 0; i < whole.size(); ++i) {
                // A comma goes where the digits still to come are a multiple of three: in 1234567
                // before the 2 and before the 5.
                if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
                grouped += whole[i];
            }
            whole.swap(grouped);
        }
        out += whole;
        digPos = 0;
    } else {
        out += '0';
    }
    if (maxDigits > 0) {
        out += '.';
        if (digPos < 0) {
            // Zeros between the point and the first digit use up decimals: 0.05 with two decimals
            // has scale -1, so one zero is written and one digit is read.
            int zeros = std::min(-digPos, maxDigits);
            out.append(static_cast<size_t>(zeros), '0');
            maxDigits -= zeros;
        }
        for (; maxDigits > 0; --maxDigits) out += dig.Next();
    }
}

// `maxDigits` counts the digit before the point too, so 1 writes no point at all.
void FormatScientific(std::string& out, const Number& n, int maxDigits, char expChar) {
    DigitReader dig(n.digits);
    out += dig.Next();
    if (maxDigits != 1) out += '.';
    while (--maxDigits > 0) out += dig.Next();
    // Zero has scale 0, which would give an exponent of -1, so it is set to 0 here.
    AppendExponent(out, n.digits.empty() ? 0 : n.scale - 1, expChar, 3, true);
}

// The standard numeric formats; false for a letter that is not one of them.
bool NumberToString(std::string& out, Number& n, char fmt, int maxDigits) {
    switch (fmt) {
        case 'C':
        case 'c':
            if (maxDigits < 0) maxDigits = 2;
            // `scale` digits stand before the point, so keeping `scale + maxDigits` digits leaves
            // `maxDigits` decimals.
            RoundNumber(n, n.scale + maxDigits);
            if (n.negative) out += '(';
            out += "\xC2\xA4";  // the generic currency sign
            FormatFixed(out, n, maxDigits, true);
            if (n.negative) out += ')';
            return true;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            if (maxDigits < 0) maxDigits = 2;
            // Rounding comes before the sign test, since a number that rounds to zero loses its
            // sign: -0.001 with F2 prints 0.00 and not -0.00.
            RoundNumber(n, n.scale + maxDigits);
            if (n.negative) out += '-';
            FormatFixed(out, n, maxDigits, fmt == 'N' || fmt == 'n');
            return true;
        case 'E':
        case 'e':
            if (maxDigits < 0) maxDigits = 6;
            // The precision of E counts decimals; the digit before the point is one more.
            ++maxDigits;
            RoundNumber(n, maxDigits);
            if (n.negative) out += '-';
            FormatScientific(out, n, maxDigits, fmt);
            return true;
        case 'G':
        case 'g':
            // Both no precision and a precision of 0 mean the default of the value's type.
            if (maxDigits < 1) maxDigits = n.precision;
            RoundNumber(n, maxDigits);
            if (n.negative) out += '-';
            FormatGeneral(out, n, maxDigits, fmt == 'G' ? 'E' : 'e');
            return true;
        case 'P':
        case 'p':
            if (maxDigits < 0) maxDigits = 2;
            // Multiplies by 100 by moving the point: 0.125 goes from scale 0 to 2 and prints as
            // 12.50 %. Zero must keep its scale of 0.
            if (!n.digits.empty()) n.scale += 2;
            RoundNumber(n, n.scale + maxDigits);
            if (n.negative) out += '-';
            FormatFixed(out, n, maxDigits, true);
            out += " %";
            return true;
        default:
            return false;
    }
}

// Steps `src` past the quoted literal or the escaped character that `ch`, just read, opens; false
// when it opens neither.
bool SkipLiteral(std::string_view format, char ch, size_t& src) {
    const size_t len = format.size();
    if (ch == '\'' || ch == '"') {
        // Consumes the closing quote but stops on a NUL without passing it, so the caller's loop
        // still sees the end. An unclosed quote runs to the end of the pattern.
        while (src < len && format[src] != 0 && format[src++] != ch) {
        }
        return true;
    }
    if (ch == '\\') {
        if (src < len && format[src] != 0) ++src;
        return true;
    }
    return false;
}

// Returns the offset at which a section's text starts. A missing or empty section gives 0, the
// first section, so "0;;zero" formats negatives with "0". Semicolons inside quotes or after a
// backslash do not separate.
int FindSection(std::string_view format, int section) {
    if (section == 0) return 0;
    size_t src = 0;
    const size_t len = format.size();
    while (true) {
        if (src >= len) return 0;
        char ch = format[src++];
        if (SkipLiteral(format, ch, src)) continue;
        switch (ch) {
            case ';':
                if (--section != 0) break;
                if (src < len && format[src] != 0 && format[src] != ';') return static_cast<int>(src);
                return 0;
            case 0:
                return 0;
            default:
                break;
        }
    }
}

// What one section of a custom numeric pattern asks for, read from its placeholders.
struct PatternSection {
    size_t start = 0;     // where the section's text begins in the pattern
    int digitCount = 0;   // digit placeholders ('#' and '0')
    int decimalPos = -1;  // placeholders before the decimal point
    // `firstDigit` and `lastDigit` count placeholders from the left: "#0.0#" gives 1 and 3 with
    // the decimal position at 2. The large start value means no '0' was seen.
    int firstDigit = 0x7FFFFFFF, lastDigit = 0;  // around the '0' placeholders
    // `thousandPos` is the placeholder count at the latest comma and `thousandCount` the number of
    // commas at that same spot.
    int thousandPos = -1, thousandCount = 0;
    int scaleAdjust = 0;  // powers of ten from '%', per mille and scaling commas
    bool scientific = false, thousandSeps = false;
};

// Reads the placeholders of the section that starts at `start`.
PatternSection ScanSection(std::string_view format, size_t start) {
    const size_t len = format.size();
    auto at = [&](size_t i) { return i < len ? format[i] : '\0'; };
    PatternSection p;
    p.start = start;
    size_t src = start;
    char ch = 0;
    while (src < len && (ch = format[src++]) != 0 && ch != ';') {
        if (SkipLiteral(format, ch, src)) continue;
        switch (ch) {
            case '#':
                ++p.digitCount;
                break;
            case '0':
                if (p.firstDigit == 0x7FFFFFFF) p.firstDigit = p.digitCount;
                ++p.digitCount;
                p.lastDigit = p.digitCount;
                break;
            case '.':
                if (p.decimalPos < 0) p.decimalPos = p.digitCount;
                break;
            case ',':
                // Commas count only after a digit placeholder and before the decimal point;
                // elsewhere they have no effect.
                if (p.digitCount > 0 && p.decimalPos < 0) {
                    if (p.thousandPos >= 0) {
                        if (p.thousandPos == p.digitCount) {
                            ++p.thousandCount;
                            break;
                        }
                        // A comma at a new position shows that the earlier one stood between
                        // digits, so it asks for grouping. The new one may still turn out to be a
                        // scaling comma.
                        p.thousandSeps = true;
                    }
                    p.thousandPos = p.digitCount;
                    p.thousandCount = 1;
                }
                break;
            case '%':
                p.scaleAdjust += 2;
                break;
            case '\xE2':  // U+2030 per mille, in UTF-8
                if (at(src) == '\x80' && at(src + 1) == '\xB0') {
                    p.scaleAdjust += 3;
                    src += 2;
                }
                break;
            case 'E':
            case 'e':
                // An 'e' is an exponent only when a '0' follows, directly or after a sign;
                // otherwise it is literal text.
                if (at(src) == '0' || ((at(src) == '+' || at(src) == '-') && at(src + 1) == '0')) {
                    // The first step passes the sign or the first zero. The exponent's zeros are
                    // skipped here so that they are not counted as digit placeholders.
                    while (++src < len && format[src] == '0') {
                    }
                    p.scientific = true;
                }
                break;
            default:
                break;
        }
    }

    // Without a point, the decimal position is after the last placeholder, so this must be settled
    // before the commas are judged.
    if (p.decimalPos < 0) p.decimalPos = p.digitCount;
    if (p.thousandPos >= 0) {
        // Commas right before the decimal position divide by a thousand each; any other position
        // means grouping. "#,##0," does both: 1234567 is scaled to 1234.567 and prints as 1,235.
        if (p.thousandPos == p.decimalPos)
            p.scaleAdjust -= p.thousandCount * 3;
        else
            p.thousandSeps = true;
    }
    return p;
}

// Picks the section for the number (positive, negative, zero) and scales and rounds the number
// to it; a number that rounds to zero takes the zero section when there is one.
PatternSection ParsePattern(std::string_view format, Number& number) {
    size_t section = static_cast<size_t>(FindSection(format, number.digits.empty() ? 2 : number.negative ? 1 : 0));
    while (true) {
        PatternSection p = ScanSection(format, section);
        if (number.digits.empty()) {
            number.scale = 0;
            return p;
        }
        number.scale += p.scaleAdjust;
        // Keeps the whole digits plus the decimal placeholders: 3.14159 with "0.00" has scale 1,
        // so 1 + 3 - 1 = 3 digits remain. In scientific patterns the placeholders themselves are
        // the significant digits.
        const int pos = p.scientific ? p.digitCount : number.scale + p.digitCount - p.decimalPos;
        RoundNumber(number, pos);
        if (number.digits.empty()) {
            const size_t zeroSection = static_cast<size_t>(FindSection(format, 2));
            // Runs at most one more time, because an empty number returns at the top of the loop.
            // With "0.0;(0.0)", -0.01 rounds to zero in the second section and, for want of a
            // third, prints as 0.0 through the first.
            if (zeroSection != section) {
                section = zeroSection;
                continue;
            }
        }
        return p;
    }
}

// Writes the rounded number through the section's text: digits into the placeholders, group
// separators, the decimal point, the exponent and the literals.
void EmitPattern(std::string& out, const Number& number, std::string_view format, const PatternSection& p) {
    const size_t len = format.size();
    auto at = [&](size_t i) { return i < len ? format[i] : '\0'; };
    const size_t section = p.start;
    const int digitCount = p.digitCount, decimalPos = p.decimalPos;
    const bool thousandSeps = p.thousandSeps;
    // A copy, because it is cleared once the exponent is written.
    bool scientific = p.scientific;
    // The '0' placeholders as digit positions from the decimal point (left positive).
    const int firstDigit = p.firstDigit < decimalPos ? decimalPos - p.firstDigit : 0;
    const int lastDigit = p.lastDigit > decimalPos ? decimalPos - p.lastDigit : 0;
    size_t src = 0;
    char ch = 0;
    int digPos = 0, adjust = 0;
    if (scientific) {
        digPos = decimalPos;
        adjust = 0;
    } else {
        // `digPos` is the position of the next digit, counted from the point. `adjust` is how many
        // whole digits exceed the placeholders, or fall short if negative: 1234 in "00" gives 4
        // and 2, while 5 in "000" gives 3 and -2.
        digPos = number.scale > decimalPos ? number.scale : decimalPos;
        adjust = number.scale - decimalPos;
    }
    src = section;

    // Digit positions (counted from the decimal point) after which a group separator goes.
    std::vector<int> sepPos;
    int sepCtr = -1;
    if (thousandSeps) {
        int total = 3;
        int totalDigits = digPos + (adjust < 0 ? adjust : 0);
        // Forced zeros are grouped too, so the larger of the real whole digits and the '0'
        // placeholders sets the number of separators.
        int numDigits = firstDigit > totalDigits ? firstDigit : totalDigits;
        // Seven whole digits give positions 3 and 6. `sepCtr` ends on the highest one and is
        // counted down as the digits are written from left to right.
        while (numDigits > total) {
            sepPos.push_back(total);
            ++sepCtr;
            total += 3;
        }
    }
    auto separatorAfter = [&] {
        // Must run before `digPos` is lowered for the digit just written: the comma follows the
        // digit at position 7 or 4, one above the separator position.
        if (thousandSeps && digPos > 1 && sepCtr >= 0 && digPos == sepPos[static_cast<size_t>(sepCtr)] + 1) {
            out += ',';
            --sepCtr;
        }
    };

    // Only the first section gets an automatic minus; a separate negative section shows the sign
    // through its own text.
    if (number.negative && section == 0) out += '-';

    bool decimalWritten = false;
    DigitReader dig(number.digits);
    while (src < len && (ch = format[src++]) != 0 && ch != ';') {
        // Surplus whole digits go out just before the first placeholder or point, so leading
        // literals stay in front: 123 in "a0b" prints as a123b.
        if (adjust > 0 && (ch == '#' || ch == '0' || ch == '.')) {
            while (adjust > 0) {
                out += dig.Next();
                separatorAfter();
                --digPos;
                --adjust;
            }
        }
        switch (ch) {
            case '#':
            case '0': {
                char c = 0;
                if (adjust < 0) {
                    ++adjust;
                    // The number has no digit for this placeholder. It becomes '0' from the first
                    // '0' placeholder onward and nothing before it.
                    c = digPos <= firstDigit ? '0' : '\0';
                } else {
                    // Once the digits run out, zeros continue only up to the last '0' placeholder:
                    // with "0.0#", 2 prints as 2.0 and 1.5 as 1.5.
                    c = dig.More() ? dig.Next() : digPos > lastDigit ? '0' : '\0';
                }
                if (c != 0) {
                    out += c;
                    separatorAfter();
                }
                --digPos;
                break;
            }
            case '.':
                if (digPos != 0 || decimalWritten) break;  // repeated points are not echoed
                // The point is written when a '0' placeholder follows it or digits remain, so
                // "0.##" prints 3 as 3.
                if (lastDigit < 0 || (decimalPos < digitCount && dig.More())) {
                    out += '.';
                    decimalWritten = true;
                }
                break;
            // The effect of commas was worked out by ScanSection, so the characters themselves are
            // dropped.
            case ',':
                break;
            case '\'':
            case '"':
                while (src < len && format[src] != 0 && format[src] != ch) out += format[src++];
                if (src < len && format[src] != 0) ++src;
                break;
            case '\\':
                if (src < len && format[src] != 0) out += format[src++];
                break;
            case 'E':
            case 'e': {
                if (!scientific) {
                    out += ch;
                    if (src < len) {
                        // The sign and zeros are copied as text here, in step with ScanSection,
                        // which did not count those zeros as placeholders.
                        if (format[src] == '+' || format[src] == '-') out += format[src++];
                        while (src < len && format[src] == '0') out += format[src++];
                    }
                    break;
                }
                bool positiveSign = false;
                int minDigits = 0;
                // Must accept the same forms as ScanSection. With a '-' neither variable changes,
                // so the sign shows only for negative exponents.
                if (at(src) == '0') {
                    ++minDigits;
                } else if (at(src) == '+' && at(src + 1) == '0') {
                    positiveSign = true;
                } else if (at(src) == '-' && at(src + 1) == '0') {
                } else {
                    out += ch;
                    break;
                }
                while (++src < len && format[src] == '0') ++minDigits;
                if (minDigits > 10) minDigits = 10;
                // `decimalPos` digits stand before the point, and the exponent makes up the rest:
                // 1234 with "0.00E+00" has scale 4 and one leading digit, so it prints as
                // 1.23E+03.
                int exponent = number.digits.empty() ? 0 : number.scale - decimalPos;
                AppendExponent(out, exponent, ch, minDigits, positiveSign);
                scientific = false;
                break;
            }
            default:  // literals, '%' and the bytes of '‰' copy through
                out += ch;
                break;
        }
    }
}

// Custom numeric patterns (digit placeholders, grouping, scaling, exponents, literals, sections).
void NumberToStringFormat(std::string& out, Number& number, std::string_view format) {
    // Has to come first, since it scales and rounds the number that EmitPattern then writes.
    const PatternSection p = ParsePattern(format, number);
    EmitPattern(out, number, format, p);
}

// Standard spec letter with up to two precision digits ('\0' for a custom pattern);
// 'G' with no digits for an empty spec.
char ParseFormatSpecifier(std::string_view f, int& digits) {
    digits = -1;
    if (f.empty()) return 'G';
    char ch = f[0];
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
        size_t p = 1;
        int n = -1;
        if (p < f.size() && f[p] >= '0' && f[p] <= '9') {
            n = f[p++] - '0';
            while (p < f.size() && f[p] >= '0' && f[p] <= '9') {
                n = n * 10 + (f[p++] - '0');
                // Stops once the value has two digits. Text left over makes the spec a custom
                // pattern, so "F99" is a standard format and "F100" is not.
                if (n >= 10) break;
            }
        }
        if (p == f.size()) {
            digits = n;
            return ch;
        }
    }
    return 0;
}

std::string PadLeft(std::string s, int width, char pad) {
    // The size is compared as an int so that a width of -1, meaning no precision given, adds no
    // padding.
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), pad);
    return s;
}

std::string Hex(uint64_t v, bool lower) {
    char buf[20];
    auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string s(buf, r.ptr);
    if (!lower)
        for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return s;
}

bool FormatIntegral(const FormatArg& a, std::string_view spec, std::string& out) {
    bool negative = false;
    uint64_t magnitude = 0, raw = 0;
    int precision = 10;
    switch (a.kind()) {
        case FormatArg::Kind::Int32:
        case FormatArg::Kind::Int64: {
            int64_t v = a.AsInt64();
            negative = v < 0;
            // Negates in unsigned arithmetic, so the smallest 64-bit value gets its magnitude
            // without overflow.
            magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            bool is32 = a.kind() == FormatArg::Kind::Int32;
            // Hex shows the two's complement at the type's own width: a 32-bit -1 gives eight F
            // digits and not sixteen.
            raw = is32 ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
            precision = is32 ? 10 : 19;
            break;
        }
        default:
            magnitude = raw = a.AsUInt64();
            precision = a.kind() == FormatArg::Kind::UInt32 ? 10 : 20;
            break;
    }
    int digits = -1;
    char fmt = ParseFormatSpecifier(spec, digits);
    switch (fmt) {
        case 'G':
        case 'g':
            // With a precision, G has to round and may turn scientific, so it goes through Number:
            // 12345 with G2 prints as 1.2E+04. Without one it is the same as D.
            if (digits > 0) break;
            [[fallthrough]];
        case 'D':
        case 'd':
            // The zeros are added before the sign, so -5 with D3 is -005.
            out = (negative ? "-" : "") + PadLeft(ToDecimal(magnitude), digits, '0');
            return true;
        case 'X':
        case 'x':
            out = PadLeft(Hex(raw, fmt == 'x'), digits, '0');
            return true;
        default:
            break;
    }
    Number n = IntegerNumber(ToDecimal(magnitude), negative, precision);
    if (fmt != 0) return NumberToString(out, n, fmt, digits);
    NumberToStringFormat(out, n, spec);
    return true;
}

// Two's complement in the fewest hex digits that keep the sign ("0FF" for 255, "F00" for -256).
std::string BigHex(const BigInteger& v, bool lower, int digits) {
    std::string s;
    if (v.Sign() >= 0) {
        s = v.ToString(16);
        // A top digit of 8 or more would read as negative, so a zero is put in front.
        if (s[0] >= '8') s.insert(0, 1, '0');
    } else {
        BigInteger magnitude = BigInteger::Abs(v);
        int k = static_cast<int>(magnitude.ToString(16).size());
        // `k` digits reach down to -(16^k / 2). -128 fits in two digits as 80, while -200 needs a
        // third and becomes F38.
        if (magnitude > BigInteger::Pow(16, k - 1) * 8) ++k;
        s = PadLeft((BigInteger::Pow(16, k) - magnitude).ToString(16), k, '0');
    }
    // Repeats the sign when widening: -1 with X4 becomes FFFF. It runs before the case change so
    // that the added digits are converted too.
    s = PadLeft(std::move(s), digits, v.Sign() < 0 ? 'f' : '0');
    if (!lower)
        for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return s;
}

bool FormatBig(const BigInteger& v, std::string_view spec, std::string& out) {
    int digits = -1;
    char fmt = ParseFormatSpecifier(spec, digits);
    switch (fmt) {
        case 'X':
        case 'x':
            out = BigHex(v, fmt == 'x', digits);
            return true;
        case 'G':
        case 'g':
        case 'D':
        case 'd':
        case 'R':
        case 'r':
            // The digit count is a minimum width for these letters, G and R included.
            out = (v.Sign() < 0 ? "-" : "") + PadLeft(BigInteger::Abs(v).ToString(), digits, '0');
            return true;
        default:
            break;
    }
    std::string magnitude = BigInteger::Abs(v).ToString();
    int precision = static_cast<int>(magnitude.size());
    Number n = IntegerNumber(std::move(magnitude), v.Sign() < 0, precision);
    if (fmt != 0) return NumberToString(out, n, fmt, digits);
    NumberToStringFormat(out, n, spec);
    return true;
}

bool FormatFloating(double v, bool isFloat, std::string_view spec, std::string& out) {
    // NaN and the infinities are answered before the spec is parsed, so the spec has no effect on
    // them.
    if (std::isnan(v)) {
        out = "NaN";
        return true;
    }
    if (std::isinf(v)) {
        out = v > 0 ? "Infinity" : "-Infinity";
        return true;
    }
    int digits = -1;
    char fmt = ParseFormatSpecifier(spec, digits);
    char upper = fmt >= 'a' && fmt <= 'z' ? static_cast<char>(fmt - 'a' + 'A') : fmt;
    const int shortDigits = isFloat ? 7 : 15;
    const int longDigits = isFloat ? 9 : 17;
    if (upper == 'R') {
        // The short form when it reads back as the same value, else the long one.
        Number n = DoubleToNumber(v, shortDigits);
        double back = NumberToDouble(n);
        // A float is compared after narrowing. 0.1f widened to double differs from 0.1, but both
        // narrow to the same float, so the short form "0.1" is accepted.
        bool same = isFloat ? static_cast<float>(back) == static_cast<float>(v) : back == v;
        int maxDigits = same ? shortDigits : longDigits;
        if (!same) n = DoubleToNumber(v, longDigits);
        return NumberToString(out, n, 'G', maxDigits);
    }
    // Later steps see only these digits, which hides binary noise: a double sum of 0.1 and 0.2
    // prints as 0.3. E and G switch to the longer form when they ask for more digits than the
    // short one holds; E counts one digit less because of the digit before the point.
    int precision = shortDigits;
    if (upper == 'E' && digits > shortDigits - 1) precision = longDigits;
    if (upper == 'G' && digits > shortDigits) precision = longDigits;
    Number n = DoubleToNumber(v, precision);
    if (fmt != 0) return NumberToString(out, n, fmt, digits);
    NumberToStringFormat(out, n, spec);
    return true;
}

// Width in UTF-16 units, as alignment counts it: one per code point, two above U+FFFF.
int TextWidth(std::string_view s) {
    int w = 0;
    for (unsigned char c : s) {
        // Bytes of the form 10xxxxxx continue a code point and add no width. A lead byte of 0xF0
        // or more starts a four-byte sequence, above U+FFFF.
        if ((c & 0xC0) == 0x80) continue;
        w += c >= 0xF0 ? 2 : 1;
    }
    return w;
}

}  // namespace

bool TryFormatValue(const FormatArg& value, std::string_view spec, std::string& out) {
    // Built apart from `out`, so a failed call leaves the caller's string as it was.
    std::string text;
    bool ok = true;
    switch (value.kind()) {
        case FormatArg::Kind::Int32:
        case FormatArg::Kind::Int64:
        case FormatArg::Kind::UInt32:
        case FormatArg::Kind::UInt64:
            ok = FormatIntegral(value, spec, text);
            break;
        case FormatArg::Kind::Float:
            ok = FormatFloating(static_cast<double>(value.AsFloat()), true, spec, text);
            break;
        case FormatArg::Kind::Double:
            ok = FormatFloating(value.AsDouble(), false, spec, text);
            break;
        case FormatArg::Kind::Big:
            ok = FormatBig(value.AsBig(), spec, text);
            break;
        case FormatArg::Kind::Bool:
            text = value.AsBool() ? "True" : "False";
            break;
        case FormatArg::Kind::Char:
            text.assign(1, value.AsChar());
            break;
        case FormatArg::Kind::Text:
            text.assign(value.AsText());
            break;
    }
    if (!ok) return false;
    out = std::move(text);
    return true;
}

std::string FormatValue(const FormatArg& value, std::string_view spec) {
    std::string out;
    if (TryFormatValue(value, spec, out)) return out;
    Log::Error("Format: the format string \"{}\" does not apply to this value", spec);
    // An empty spec means G, which the numeric formatters here accept, so this second try gives
    // the default text.
    TryFormatValue(value, {}, out);
    return out;
}

std::string FormatComposite(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    FormatCompositeInto(out, format, args);
    return out;
}

namespace {
bool Overlaps(const std::string& out, std::string_view text) {
    const char* begin = out.data();
    // Measures to the capacity and not the size, because writing the result can reach into the
    // unused part of the buffer.
    const char* end = begin + out.capacity();
    return !text.empty() && text.data() < end && begin < text.data() + text.size();
}
}  // namespace

void FormatCompositeInto(std::string& out, std::string_view format, std::span<const FormatArg> args) {
    // Formatting into the text being read (the kept buffer passed back in) goes by a copy.
    bool aliased = Overlaps(out, format);
    for (const FormatArg& a : args) aliased = aliased || (a.kind() == FormatArg::Kind::Text && Overlaps(out, a.AsText()));
    if (aliased) {
        std::string fresh;
        // The new string shares no storage with the inputs, so the inner call does not come back
        // to this branch.
        FormatCompositeInto(fresh, format, args);
        out = std::move(fresh);
        return;
    }
    // Only after the overlap check, since clearing would destroy text still to be read.
    out.clear();
    const size_t len = format.size();
    size_t pos = 0;
    char ch = 0;
    // Replaces whatever was built so far with the raw format string, so a bad template shows up as
    // written and not half filled.
    auto fail = [&](std::string_view reason) {
        Log::Error("Format: {} in \"{}\"", reason, format);
        out.assign(format);
    };
    while (true) {
        while (pos < len) {
            ch = format[pos++];
            if (ch == '}') {
                if (pos < len && format[pos] == '}')
                    ++pos;
                else
                    return fail("unmatched '}'");
            } else if (ch == '{') {
                if (pos < len && format[pos] == '{') {
                    ++pos;
                } else {
                    // Steps back onto the brace so that the end test below is true only when the
                    // text ran out. A template ending in a lone '{' thus reaches the placeholder
                    // checks and fails.
                    --pos;
                    break;
                }
            }
            out += ch;
        }
        if (pos == len) break;
        ++pos;  // past '{'
        if (pos == len || (ch = format[pos]) < '0' || ch > '9') return fail("a placeholder without an index");
        size_t index = 0;
        // The limit on the index stops the loop before the number can overflow; the range check
        // below then rejects it unless there are that many arguments.
        do {
            index = index * 10 + static_cast<size_t>(ch - '0');
            if (++pos == len) return fail("an unclosed placeholder");
            ch = format[pos];
        } while (ch >= '0' && ch <= '9' && index < 1000000);
        if (index >= args.size())
            return fail(fmt::format("placeholder index {} with {} argument(s)", index, args.size()));
        while (pos < len && (ch = format[pos]) == ' ') ++pos;
        bool leftJustify = false;
        int width = 0;
        if (ch == ',') {
            ++pos;
            while (pos < len && format[pos] == ' ') ++pos;
            if (pos == len) return fail("an unclosed placeholder");
            ch = format[pos];
            if (ch == '-') {
                leftJustify = true;
                if (++pos == len) return fail("an unclosed placeholder");
                ch = format[pos];
            }
            if (ch < '0' || ch > '9') return fail("a bad alignment");
            // The limit keeps the width within an int. Digits left over after it fail the check
            // for the closing brace.
            do {
                width = width * 10 + (ch - '0');
                if (++pos == len) return fail("an unclosed placeholder");
                ch = format[pos];
            } while (ch >= '0' && ch <= '9' && width < 1000000);
        }
        while (pos < len && (ch = format[pos]) == ' ') ++pos;
        std::string spec;
        if (ch == ':') {
            ++pos;
            while (true) {
                if (pos == len) return fail("an unclosed placeholder");
                ch = format[pos++];
                // Doubled braces inside a spec stand for single ones; a lone '}' ends the spec and
                // is left in place for the check below.
                if (ch == '{') {
                    if (pos < len && format[pos] == '{')
                        ++pos;
                    else
                        return fail("a '{' inside a format spec");
                } else if (ch == '}') {
                    if (pos < len && format[pos] == '}') {
                        ++pos;
                    } else {
                        --pos;
                        break;
                    }
                }
                spec += ch;
            }
        }
        // The one check for the closing brace, which also catches stray characters after the index
        // or alignment, as in "{0x}".
        if (pos >= len || (ch = format[pos]) != '}') return fail("a malformed placeholder");
        ++pos;
        // Text takes no format string: it goes in as it stands, with no copy on the way.
        std::string formatted;
        // May point into `formatted`, so that string has to live until the text is appended.
        std::string_view text;
        if (args[index].kind() == FormatArg::Kind::Text) {
            text = args[index].AsText();
        } else {
            if (!TryFormatValue(args[index], spec, formatted))
                return fail(fmt::format("the format string \"{}\" does not apply to argument {}", spec, index));
            text = formatted;
        }
        // The alignment is a minimum: 42 with "{0,5}" gets three spaces in front and with "{0,-5}"
        // three behind. Longer text gives a negative pad and goes in uncut.
        int pad = width - TextWidth(text);
        if (!leftJustify && pad > 0) out.append(static_cast<size_t>(pad), ' ');
        out += text;
        if (leftJustify && pad > 0) out.append(static_cast<size_t>(pad), ' ');
    }
}
