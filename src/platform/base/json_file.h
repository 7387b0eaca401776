#pragma once
// Reading the JSON descriptions generated content is made from (sprites, sounds).
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace JsonFile {
// Parses a file (// comments allowed). False, with one error line tagged `tag`, when it cannot.
bool Read(const std::filesystem::path& file, nlohmann::json& out, std::string_view tag);
// Every *.json below `folder` in path order, each with its name: the relative path without the
// extension, '/'-separated. Logs (tagged) a missing or unreadable folder.
std::vector<std::pair<std::filesystem::path, std::string>> ListFolder(const std::filesystem::path& folder,
                                                                      std::string_view tag);
}  // namespace JsonFile
