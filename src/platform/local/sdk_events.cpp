#include "platform/local/sdk_events.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/time.h"

#include <cerrno>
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

const std::vector<nlohmann::json>& Recorded() { return g_recorded; }

std::vector<nlohmann::json> Calls(std::string_view sdk, std::string_view call) {
    std::vector<nlohmann::json> out;
    for (const auto& j : g_recorded)
        if (j.value("sdk", "") == sdk && (call.empty() || j.value("call", "") == call)) out.push_back(j);
    return out;
}
}  // namespace SdkEvents
