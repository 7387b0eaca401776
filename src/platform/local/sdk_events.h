#pragma once
// Where the local SDK backends (analytics, attribution, ads, haptics, rating)
// put what the game asked of them: one JSON object per call, appended as a line to
// "sdk-events.jsonl" in the data folder, {"t": <real seconds>, "sdk": ..., "call": ..., ...arguments},
// and one engine log line at debug level. Tests switch to memory and read the calls back. Main thread only.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace SdkEvents {
// Appends to `file` from now on (empty: "sdk-events.jsonl" in the data folder, looked up at each call).
void UseFile(std::filesystem::path file = {});
// Keeps the calls in memory only (and forgets the ones kept so far).
void UseMemory();
// The file calls go to; empty while in memory.
std::filesystem::path FilePath();

// Records one call. `arguments` must be a JSON object (or null for none); its keys follow
// "t", "sdk" and "call". A file that cannot be written is logged once per path and skipped.
void Record(std::string_view sdk, std::string_view call, nlohmann::json arguments = nullptr);
// The same record for a call whose arguments are all text: written straight into a kept buffer
// when nothing in it needs escaping (a call made many times a second builds no JSON tree).
// An argument with `isNumber` set is the whole number `number` instead of the text `value`.
struct TextArgument {
    std::string_view key, value;
    bool isNumber = false;
    long long number = 0;
};
void RecordText(std::string_view sdk, std::string_view call, std::initializer_list<TextArgument> arguments);

// Every call recorded in memory since UseMemory, oldest first.
const std::vector<nlohmann::json>& Recorded();
// The recorded calls of one SDK (and one operation, when given).
std::vector<nlohmann::json> Calls(std::string_view sdk, std::string_view call = {});
}  // namespace SdkEvents
