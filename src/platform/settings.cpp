#include "platform/settings.h"

#include "platform/base/clock.h"
#include "platform/files.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Written with floats kept as float inside the JSON value, so each is printed as the shortest text
// that reads back to the very same float: 0.1f is stored as 0.1, not 0.10000000149011612.
using OutJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                     std::uint64_t, float>;
using InJson = nlohmann::json;

// Reads into ordinary double-valued JSON, but rounds each fractional number from its own text
// straight to float. Going text -> double -> float could round twice and miss by one ulp; and
// parsing as float outright would turn one out-of-range number into an error for the whole file.
class FloatExactSax : public nlohmann::detail::json_sax_dom_parser<InJson> {
public:
    explicit FloatExactSax(InJson& root) : json_sax_dom_parser(root, /*allow_exceptions=*/false) {}

    bool number_float(double value, const std::string& text) {
        std::string digits = text;
        // The lexer hands over the text with the locale's decimal point; from_chars wants '.'.
        for (char& c : digits)
            if (c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E' && (c < '0' || c > '9')) c = '.';
        float f = 0.f;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), f);
        if (ec == std::errc() && end == digits.data() + digits.size()) value = f;
        // Out of float range: the double stays, and the floats section rejects it by itself.
        return json_sax_dom_parser::number_float(value, text);
    }
};

// Map nodes kept for keys stored for the first time in play (a reset upgrade, a first attempt at
// a level): made when a backend is chosen, and taken back from deleted keys, so storing a new key
// takes no new storage while spares last. Each key has room for kKeyRoom characters.
template <class Map> struct Spares {
    static constexpr size_t kKeyRoom = 48;
    std::vector<typename Map::node_type> nodes;

    void Fill(size_t count) {
        if (nodes.capacity() < count) nodes.reserve(count);
        Map made;
        for (size_t i = nodes.size(); i < count; ++i) {
            std::string key;
            key.reserve(kKeyRoom);
            key.assign(std::to_string(i));
            made.emplace(std::move(key), typename Map::mapped_type{});
        }
        while (!made.empty()) nodes.push_back(made.extract(made.begin()));
    }
    // Stores `key` with `value` in `map`, in a spare node when there is one.
    template <class V> void Insert(Map& map, std::string_view key, V&& value) {
        if (nodes.empty()) {
            map.emplace(std::string(key), std::forward<V>(value));
            return;
        }
        typename Map::node_type node = std::move(nodes.back());
        nodes.pop_back();
        node.key().assign(key);
        node.mapped() = std::forward<V>(value);
        map.insert(std::move(node));
    }
    // Removes the entry at `it`, keeping its node while there is room for it.
    void Erase(Map& map, typename Map::iterator it) {
        if (nodes.size() < nodes.capacity()) nodes.push_back(map.extract(it));
        else map.erase(it);
    }
};

struct State {
    bool chosen = false;  // a backend has been picked (explicitly or on first access)
    bool memory = false;
    fs::path file;
    bool dirty = false;
    // The file exists but cannot be opened (a folder in its place, no permission): the session
    // runs on defaults in memory and never writes over it.
    bool untouchable = false;
    std::string lastSaveError;  // said once until a save succeeds or the error changes
    Prefs::Values values;
    Spares<decltype(Prefs::Values::ints)> spareInts;
    Spares<decltype(Prefs::Values::floats)> spareFloats;
    Spares<decltype(Prefs::Values::strings)> spareStrings;

    void KeepSpares() {
        spareInts.Fill(16);
        spareFloats.Fill(4);
        spareStrings.Fill(4);
    }
    template <class Map> auto& SparesFor([[maybe_unused]] const Map& map) {
        if constexpr (std::is_same_v<Map, decltype(Prefs::Values::ints)>) {
            assert(&map == &values.ints);
            return spareInts;
        } else if constexpr (std::is_same_v<Map, decltype(Prefs::Values::floats)>) {
            assert(&map == &values.floats);
            return spareFloats;
        } else {
            assert(&map == &values.strings);
            return spareStrings;
        }
    }
};

State& Raw() {
    static State state;
    return state;
}

State& S() {
    State& s = Raw();
    if (!s.chosen) Prefs::UseFile();
    return s;
}

// A stored value as it appears in a warning, cut short so one bad entry cannot flood the log.
// Containers are only named: printing them recurses, and a hostile file can nest very deeply.
std::string Shown(const InJson& v) {
    if (v.is_structured()) return v.is_array() ? "an array" : "an object";
    std::string text = v.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return text;
}

// Why a whole file cannot be used, or nothing when it loads (possibly with skipped entries).
// A section of the wrong type is left out, and goes to `unread` so it can be kept aside; the
// other sections still load.
std::optional<std::string> Parse(const std::string& text, const fs::path& file, Prefs::Values& out,
                                 InJson& unread) {
    InJson root;
    try {
        FloatExactSax sax(root);
        if (!InJson::sax_parse(text, &sax) || sax.is_errored()) return std::string("not valid JSON");
    } catch (const std::exception& e) {
        return std::string("not valid JSON: ") + e.what();
    }
    if (!root.is_object()) return std::string("the top level is not an object");
    const std::string name = file.string();
    for (const char* section : {"ints", "floats", "strings"}) {
        auto it = root.find(section);
        if (it != root.end() && !it->is_object()) {
            Log::Warning("Settings: '{}': skipped section \"{}\": it is {}, not an object", name, section,
                         Shown(*it));
            unread[section] = std::move(*it);
            root.erase(it);
        }
    }

    auto taken = [&](const std::string& key) {
        if (out.ints.count(key) == 0 && out.floats.count(key) == 0) return false;
        Log::Warning("Settings: '{}': skipped \"{}\": the key already holds another type", name, key);
        return true;
    };
    for (auto& [section, body] : root.items()) {
        if (section != "ints" && section != "floats" && section != "strings")
            Log::Warning("Settings: '{}': ignored unknown section \"{}\"", name, section);
    }
    if (auto it = root.find("ints"); it != root.end()) {
        for (auto& [key, v] : it->items()) {
            bool ok = false;
            if (v.is_number_unsigned()) {
                ok = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int32_t>::max());
            } else if (v.is_number_integer()) {
                const std::int64_t n = v.get<std::int64_t>();
                ok = n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
            }
            if (!ok) {
                Log::Warning("Settings: '{}': skipped int \"{}\": {} is not a 32-bit integer", name, key,
                             Shown(v));
                continue;
            }
            out.ints[key] = static_cast<int32_t>(v.get<std::int64_t>());
        }
    }
    if (auto it = root.find("floats"); it != root.end()) {
        for (auto& [key, v] : it->items()) {
            // Whole numbers are numbers too; 1 in the floats section means 1.0.
            std::optional<float> f;
            if (v.is_number_float()) {
                const double d = v.get<double>();  // already rounded to float by the reader
                if (std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())) f = static_cast<float>(d);
            } else if (v.is_number()) {
                f = v.get<float>();
            }
            if (!f) {
                Log::Warning("Settings: '{}': skipped float \"{}\": {} is not a float", name, key,
                             Shown(v));
                continue;
            }
            if (!taken(key)) out.floats[key] = *f;
        }
    }
    if (auto it = root.find("strings"); it != root.end()) {
        for (auto& [key, v] : it->items()) {
            if (!v.is_string()) {
                Log::Warning("Settings: '{}': skipped string \"{}\": {} is not a string", name, key,
                             Shown(v));
                continue;
            }
            if (!taken(key)) out.strings[key] = v.get<std::string>();
        }
    }
    return std::nullopt;
}

void Load(State& s) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(s.file, ec);
    if (!fs::exists(status)) return;  // first run: an empty store

    // A file that cannot even be opened may still hold the player's progress: leave it alone.
    std::string text;
    std::string reason;
    if (fs::is_directory(status)) {
        reason = "it is a folder";
    } else if (!Files::ReadFile(s.file, text, &reason)) {
        // ReadFile's reason already names the file.
    }
    if (!reason.empty()) {
        s.untouchable = true;
        Log::Warning("Settings: cannot open '{}' ({}); this session runs on defaults and leaves the file as it is",
                     s.file.string(), reason);
        return;
    }

    Prefs::Values loaded;
    InJson unread = InJson::object();
    if (auto bad = Parse(text, s.file, loaded, unread)) {
        const fs::path aside = Files::KeepAside(s.file, fmt::format(".bad-{}", Clock::UtcNowTicks()));
        Log::Warning("Settings: cannot use '{}' ({}); {}; starting from defaults", s.file.string(), *bad,
                     aside.empty() ? std::string("it could not be kept aside")
                                   : "kept aside as '" + aside.string() + "'");
        // What is on disk no longer matches the store, so the next Flush writes a fresh file.
        s.dirty = true;
        return;
    }
    s.values = std::move(loaded);
    if (unread.empty()) return;

    // Only what could not be read is kept aside; the file is rewritten with the rest.
    fs::path aside = s.file;
    aside += fmt::format(".bad-{}", Clock::UtcNowTicks());
    for (int n = 1; Files::Exists(aside); ++n) {
        aside = s.file;
        aside += fmt::format(".bad-{}-{}", Clock::UtcNowTicks(), n);
    }
    std::string error;
    if (Files::AtomicWrite(aside, unread.dump(1, ' ', false, nlohmann::detail::error_handler_t::replace) + "\n",
                           &error)) {
        Log::Warning("Settings: '{}': the parts that could not be read are kept aside as '{}'", s.file.string(),
                     aside.string());
        s.dirty = true;
    } else {
        // Without the copy, rewriting the file would lose those parts: keep it as it is.
        Log::Warning("Settings: '{}': cannot keep the unreadable parts aside ({}); the file is left as it is",
                     s.file.string(), error);
    }
}

// Kept between flushes: the text the store is written into, one string value that each key and
// text is spelled into for the writer, and the writer itself, so a save during play takes no new
// storage once the store has been written at its size.
struct Written {
    std::string text;
    OutJson scratch = OutJson(std::string());
    std::unique_ptr<nlohmann::detail::serializer<OutJson>> writer;
};
Written& W() {
    static Written w;
    return w;
}

// The store as one JSON object {"ints", "floats", "strings"}, laid out as the library's own
// two-space pretty print lays it out; only the single keys and values go through its writer.
// The writer and room for a store of a few hundred keys, taken when the file backend is chosen.
void KeepWriterRoom() {
    Written& w = W();
    if (!w.writer)
        w.writer = std::make_unique<nlohmann::detail::serializer<OutJson>>(
            std::make_shared<nlohmann::detail::output_string_adapter<char, std::string>>(w.text), ' ',
            nlohmann::detail::error_handler_t::replace);
    if (w.text.capacity() < 8192) w.text.reserve(8192);
    if (std::string& scratch = w.scratch.get_ref<std::string&>(); scratch.capacity() < 256) scratch.reserve(256);
}

const std::string& Serialize(const Prefs::Values& v) {
    Written& w = W();
    KeepWriterRoom();
    w.text.clear();
    const auto quoted = [&w](std::string_view text) {
        w.scratch.get_ref<std::string&>().assign(text);
        w.writer->dump(w.scratch, true, false, 2);
    };
    const auto section = [&](const char* name, const auto& map, bool last) {
        w.text += "  \"";
        w.text += name;
        w.text += "\": ";
        if (map.empty()) {
            w.text += "{}";
        } else {
            w.text += "{\n";
            size_t left = map.size();
            for (const auto& [key, value] : map) {
                w.text += "    ";
                quoted(key);
                w.text += ": ";
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) quoted(value);
                else w.writer->dump(OutJson(value), true, false, 2);
                w.text += --left > 0 ? ",\n" : "\n";
            }
            w.text += "  }";
        }
        w.text += last ? "\n" : ",\n";
    };
    w.text += "{\n";
    section("ints", v.ints, false);
    section("floats", v.floats, false);
    section("strings", v.strings, true);
    w.text += "}\n";
    return w.text;
}

template <class Map> bool EraseKey(Map& map, std::string_view key) {
    auto it = map.find(key);
    if (it == map.end()) return false;
    Raw().SparesFor(map).Erase(map, it);
    return true;
}

// Removes `key` from the two maps other than the one it is about to be set in.
template <class Keep> bool EraseOtherTypes(Prefs::Values& v, std::string_view key) {
    bool erased = false;
    if constexpr (!std::is_same_v<Keep, int32_t>) erased |= EraseKey(v.ints, key);
    if constexpr (!std::is_same_v<Keep, float>) erased |= EraseKey(v.floats, key);
    if constexpr (!std::is_same_v<Keep, std::string>) erased |= EraseKey(v.strings, key);
    return erased;
}

template <class T, class Map, class Same> void Store(Map& map, std::string_view key, T value, Same same) {
    State& s = S();
    bool changed = EraseOtherTypes<typename Map::mapped_type>(s.values, key);
    auto it = map.find(key);
    if (it == map.end()) {
        s.SparesFor(map).Insert(map, key, std::move(value));
        changed = true;
    } else if (!same(it->second, value)) {
        it->second = std::move(value);
        changed = true;
    }
    if (changed) s.dirty = true;
}
}  // namespace

int Prefs::GetInt(std::string_view key, int def) {
    const auto& m = S().values.ints;
    auto it = m.find(key);
    return it == m.end() ? def : it->second;
}

void Prefs::SetInt(std::string_view key, int value) {
    Store(S().values.ints, key, static_cast<int32_t>(value), [](int32_t a, int32_t b) { return a == b; });
}

float Prefs::GetFloat(std::string_view key, float def) {
    const auto& m = S().values.floats;
    auto it = m.find(key);
    return it == m.end() ? def : it->second;
}

void Prefs::SetFloat(std::string_view key, float value) {
    if (!std::isfinite(value)) {
        Log::Warning("Settings: refused to store {} in float \"{}\"", value, key);
        return;
    }
    // Compared by bits so that 0.0 and -0.0 count as different values.
    Store(S().values.floats, key, value,
          [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); });
}

std::string Prefs::GetString(std::string_view key, std::string def) {
    const auto& m = S().values.strings;
    auto it = m.find(key);
    return it == m.end() ? std::move(def) : it->second;
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    Store(S().values.strings, key, std::string(value), [](const std::string& a, const std::string& b) { return a == b; });
}

bool Prefs::HasKey(std::string_view key) {
    const Values& v = S().values;
    return v.ints.find(key) != v.ints.end() || v.floats.find(key) != v.floats.end() ||
           v.strings.find(key) != v.strings.end();
}

void Prefs::DeleteKey(std::string_view key) {
    State& s = S();
    const bool erased = EraseKey(s.values.ints, key) | EraseKey(s.values.floats, key) | EraseKey(s.values.strings, key);
    if (erased) s.dirty = true;
}

void Prefs::DeleteAll() {
    State& s = S();
    if (s.values.ints.empty() && s.values.floats.empty() && s.values.strings.empty()) return;
    s.values = {};
    s.dirty = true;
}

bool Prefs::Flush() {
    State& s = S();
    if (!s.dirty) return true;
    if (s.memory) {
        s.dirty = false;
        return true;
    }
    if (s.untouchable) return false;  // said once at load
    std::string error;
    bool ok = false;
    try {
        ok = Files::AtomicWrite(s.file, Serialize(s.values), &error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!ok) {
        if (error != s.lastSaveError)
            Log::Error("Settings: cannot save '{}': {}; the values stay in memory", s.file.string(), error);
        s.lastSaveError = error;
        return false;
    }
    s.lastSaveError.clear();
    s.dirty = false;
    return true;
}

bool Prefs::IsDirty() { return S().dirty; }

void Prefs::UseFile(fs::path file) {
    State& s = Raw();
    s.chosen = true;
    s.memory = false;
    s.file = file.empty() ? Files::DataDir() / "settings.json" : std::move(file);
    s.values = {};
    s.dirty = false;
    s.untouchable = false;
    s.lastSaveError.clear();
    s.KeepSpares();
    KeepWriterRoom();
    Load(s);
}

void Prefs::UseMemory() {
    State& s = Raw();
    s.chosen = true;
    s.memory = true;
    s.file.clear();
    s.values = {};
    s.dirty = false;
    s.untouchable = false;
    s.lastSaveError.clear();
    s.KeepSpares();
}

fs::path Prefs::FilePath() { return S().file; }

const Prefs::Values& Prefs::Snapshot() { return S().values; }
