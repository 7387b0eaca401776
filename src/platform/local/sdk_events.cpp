#include "platform/local/sdk_events.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/time.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace SdkEvents {
namespace {

// The SDK's name as a log tag: "analytics" -> "Analytics".
std::string LogTag(std::string_view sdk) {
    std::string tag(sdk);
    if (!tag.empty() && tag[0] >= 'a' && tag[0] <= 'z') tag[0] = static_cast<char>(tag[0] - 'a' + 'A');
    return tag;
}
bool g_memory = false;
std::filesystem::path g_file;  // empty: the data folder's file
std::vector<nlohmann::json> g_recorded;
std::set<std::string> g_reported;  // paths whose write failure was already logged

std::filesystem::path Target() { return g_file.empty() ? Files::DataDir() / "sdk-events.jsonl" : g_file; }

// The data folder's file, worked out again only when the folder changes.
const std::filesystem::path& CachedTarget() {
    static std::filesystem::path cached;
    static uint64_t version = 0;
    if (!g_file.empty()) return g_file;
    const uint64_t now = Files::DataDirVersion();
    if (now == 0 || now != version || cached.empty()) {
        cached = Target();
        version = now;
    }
    return cached;
}

// Text the JSON writer would copy as it is (no quote, backslash, control byte or non-ASCII byte).
bool Plain(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
    }
    return true;
}

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    out += text;
    out += '"';
}

void Append(const std::filesystem::path& file, const std::string& line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                err = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    if (err != 0 && g_reported.insert(file.string()).second)
        Log::Warning("SdkEvents: cannot append to '{}': {}", file.string(),
                     std::error_code(err, std::generic_category()).message());
}
}  // namespace

void UseFile(std::filesystem::path file) {
    g_memory = false;
    g_file = std::move(file);
    g_recorded.clear();
}

void UseMemory() {
    g_memory = true;
    g_recorded.clear();
}

std::filesystem::path FilePath() { return g_memory ? std::filesystem::path() : Target(); }

void Record(std::string_view sdk, std::string_view call, nlohmann::json arguments) {
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["t"] = Time::realtimeSinceStartup();
    line["sdk"] = sdk;
    line["call"] = call;
    if (arguments.is_object())
        for (auto& [key, value] : arguments.items())
            if (key != "t" && key != "sdk" && key != "call") line[key] = value;
    // Text from the game may hold bytes that are not UTF-8; they are written as U+FFFD.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // The file is the record; the log keeps a copy at debug level, out of the player's terminal.
    Log::Debug("{}: {}", LogTag(sdk), text);
    if (g_memory) {
        g_recorded.push_back(nlohmann::json::parse(text));
        return;
    }
    text += '\n';
    Append(Target(), text);
}

void RecordText(std::string_view sdk, std::string_view call, std::initializer_list<TextArgument> arguments) {
    // The fast line holds the same bytes as Record's: its keys in the order a JSON object keeps
    // them (sorted, each once, none of the three fixed ones) and nothing escaped.
    bool fast = !g_memory && Plain(sdk) && Plain(call);
    std::string_view previous;
    bool first = true;
    for (const TextArgument& a : arguments) {
        if (!fast) break;
        fast = Plain(a.key) && (a.isNumber || Plain(a.value)) && (first || previous < a.key) && a.key != "t" && a.key != "sdk" &&
               a.key != "call";
        previous = a.key;
        first = false;
    }
    if (!fast) {
        nlohmann::json object = nlohmann::json::object();
        for (const TextArgument& a : arguments) {
            if (a.isNumber) object[std::string(a.key)] = a.number;
            else object[std::string(a.key)] = a.value;
        }
        Record(sdk, call, std::move(object));
        return;
    }
    static std::string line;
    line.clear();
    line += "{\"t\":";
    const double t = Time::realtimeSinceStartup();
    if (std::isfinite(t)) {
        std::array<char, 64> number;
        const char* end = nlohmann::detail::to_chars(number.data(), number.data() + number.size(), t);
        line.append(number.data(), static_cast<size_t>(end - number.data()));
    } else {
        line += "null";
    }
    line += ",\"sdk\":";
    AppendQuoted(line, sdk);
    line += ",\"call\":";
    AppendQuoted(line, call);
    for (const TextArgument& a : arguments) {
        line += ',';
        AppendQuoted(line, a.key);
        line += ':';
        if (a.isNumber) {
            std::array<char, 24> digits;
            const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), a.number);
            line.append(digits.data(), static_cast<size_t>(written.ptr - digits.data()));
        } else {
            AppendQuoted(line, a.value);
        }
    }
    line += '}';
    if (Log::Wanted(LogLevel::Debug)) Log::Debug("{}: {}", LogTag(sdk), line);
    line += '\n';
    Append(CachedTarget(), line);
}

const std::vector<nlohmann::json>& Recorded() { return g_recorded; }

std::vector<nlohmann::json> Calls(std::string_view sdk, std::string_view call) {
    std::vector<nlohmann::json> out;
    for (const auto& j : g_recorded)
        if (j.value("sdk", "") == sdk && (call.empty() || j.value("call", "") == call)) out.push_back(j);
    return out;
}
}  // namespace SdkEvents
