/*
 * Checks JSON values one field at a time and copies the good ones into plain variables. Each check
 * returns false through Fail, so a caller can chain checks and stop at the first bad value. The
 * error text lives in the reader, while warnings go to a list the caller owns and never make a
 * check fail. Compound checks build on the simple ones and extend the place text as they descend,
 * so a message names the exact element. DescriptionLog::Report then writes both kinds of message
 * to the log.
 */
#include "platform/base/description_reader.h"

#include "platform/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

using nlohmann::json;

bool DescriptionReader::Fail(const std::string& place, const std::string& problem) {
    // Later failures do not overwrite the first one, so the innermost and earliest cause is kept.
    // Nothing here clears it, so Error() stays set even if later checks succeed.
    if (_error.empty()) _error = place.empty() ? problem : place + ": " + problem;
    return false;
}

void DescriptionReader::Warn(const std::string& place, const std::string& text) {
    _warnings.push_back(place.empty() ? text : place + ": " + text);
}

void DescriptionReader::Unknown(const std::string& place, const std::string& key) {
    Warn(place, fmt::format("unknown field '{}', skipped", key));
}

void DescriptionReader::NotApplicable(const std::string& place, const std::string& key, const std::string& type) {
    _warnings.push_back(fmt::format("{}: field '{}' does not apply to a {}, skipped", place, key, type));
}

bool DescriptionReader::Number(const json& v, const std::string& place, float& out) {
    if (!v.is_number()) return Fail(place, "expected a number");
    double d = v.get<double>();
    // The range is tested as a double, before narrowing to float, and `out` is written only after
    // it passes.
    if (!std::isfinite(d) || std::fabs(d) > 1e7) return Fail(place, "number out of range");
    out = static_cast<float>(d);
    return true;
}

bool DescriptionReader::Number(const json& v, const std::string& place, double lo, double hi, double& out) {
    if (!v.is_number()) return Fail(place, "expected a number");
    double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi) return Fail(place, fmt::format("must be between {} and {}", lo, hi));
    out = d;
    return true;
}

bool DescriptionReader::NonNegative(const json& v, const std::string& place, float& out) {
    if (!Number(v, place, out)) return false;
    // By now Number has already stored the value, so `out` holds the negative number when this
    // fails.
    if (out < 0.f) return Fail(place, "must not be negative");
    return true;
}

bool DescriptionReader::Pair(const json& v, const std::string& place, Vec2& out) {
    if (!v.is_array() || v.size() != 2) return Fail(place, "expected [x, y]");
    // The y value is read only if x was good, so a bad y leaves out.x already changed. The index
    // joins the place: a bad y in the fourth point of "points" is reported at "points[3][1]".
    return Number(v[0], place + "[0]", out.x) && Number(v[1], place + "[1]", out.y);
}

bool DescriptionReader::Colour(const json& v, const std::string& place, Color& out, bool allowNone) {
    static const char* kExpect = "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"";
    if (!v.is_string()) return Fail(place, kExpect);
    // Taking a reference avoids a copy, but get_ref throws on a type mismatch, so the string check
    // above must come first.
    const std::string& s = v.get_ref<const std::string&>();
    if (allowNone && s == "none") {
        out = Color::Clear();
        return true;
    }
    // Seven characters are '#' with six digits, nine are '#' with eight. The length is tested
    // before the digits because begin() + 1 is not valid on an empty string. The cast to unsigned
    // char is needed since isxdigit is undefined for negative values.
    bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
              std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    if (!ok) return Fail(place, allowNone ? std::string(kExpect) + " or \"none\"" : kExpect);
    out = Color::FromHex(s.c_str());
    return true;
}

bool DescriptionReader::Points(const json& v, const std::string& place, size_t minimum, std::vector<Vec2>& out) {
    if (!v.is_array()) return Fail(place, "expected a list of [x, y] points");
    if (v.size() < minimum) return Fail(place, fmt::format("needs at least {} points", minimum));
    if (v.size() > 4096) return Fail(place, "too many points");
    // Cleared only once the list's shape and size are accepted. If a point fails after this, `out`
    // keeps the points read before it.
    out.clear();
    for (size_t i = 0; i < v.size(); ++i) {
        Vec2 p;
        if (!Pair(v[i], fmt::format("{}[{}]", place, i), p)) return false;
        out.push_back(p);
    }
    return true;
}

bool DescriptionReader::Object(const json& v, const std::string& place) {
    if (!v.is_object()) return Fail(place, "expected an object");
    return true;
}

bool DescriptionReader::Bool(const json& v, const std::string& place, bool& out) {
    if (!v.is_boolean()) return Fail(place, "expected true or false");
    out = v.get<bool>();
    return true;
}

bool DescriptionReader::Seed(const json& v, const std::string& place, uint32_t& out) {
    // A value written as 1.0 is refused, since JSON stores it as a float. Unsigned values above
    // the int64_t range wrap to negative in the conversion and are caught by the first comparison.
    if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 0xFFFFFFFFll)
        return Fail(place, "expected a whole number 0..4294967295");
    out = static_cast<uint32_t>(v.get<int64_t>());
    return true;
}

namespace DescriptionLog {
// Warnings are logged even on success. Passing `ok` through lets a caller log and return in one
// statement.
bool Report(std::string_view tag, std::string_view where, bool ok, const std::string& error,
            const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) Log::Warning("{}: {}: {}", tag, where, w);
    if (!ok) Log::Error("{}: {}: {}", tag, where, error);
    return ok;
}
}  // namespace DescriptionLog
