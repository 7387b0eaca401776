#pragma once
// Reading the fields of a JSON description (a sprite, a sound): checks of numbers, colours,
// points and flags that stop at the first error, with the place of each problem, and warnings for
// fields it skips.
#include "platform/base/maths.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class DescriptionReader {
public:
    explicit DescriptionReader(std::vector<std::string>& warnings) : _warnings(warnings) {}

    // Keeps the first error ("place: problem"); always false, to return straight away.
    bool Fail(const std::string& place, const std::string& problem);
    const std::string& Error() const { return _error; }
    void Warn(const std::string& place, const std::string& text);
    void Unknown(const std::string& place, const std::string& key);
    void NotApplicable(const std::string& place, const std::string& key, const std::string& type);

    // Any finite number within +-1e7.
    bool Number(const nlohmann::json& v, const std::string& place, float& out);
    bool Number(const nlohmann::json& v, const std::string& place, double lo, double hi, double& out);
    bool NonNegative(const nlohmann::json& v, const std::string& place, float& out);
    bool Pair(const nlohmann::json& v, const std::string& place, Vec2& out);
    // "#RRGGBB" or "#RRGGBBAA"; with allowNone also "none" (clear).
    bool Colour(const nlohmann::json& v, const std::string& place, Color& out, bool allowNone = false);
    bool Points(const nlohmann::json& v, const std::string& place, size_t minimum, std::vector<Vec2>& out);
    bool Object(const nlohmann::json& v, const std::string& place);
    bool Bool(const nlohmann::json& v, const std::string& place, bool& out);
    bool Seed(const nlohmann::json& v, const std::string& place, uint32_t& out);

private:
    std::vector<std::string>& _warnings;
    std::string _error;
};

namespace DescriptionLog {
// Logs what making something from a description said: each warning, then the error when it
// failed, as "tag: where: text". Returns ok.
bool Report(std::string_view tag, std::string_view where, bool ok, const std::string& error,
            const std::vector<std::string>& warnings);
}  // namespace DescriptionLog
