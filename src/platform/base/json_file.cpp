/*
 * Turns JSON files on disk into parsed documents and lists a folder's JSON files by name; failures
 * are logged and show as false or as a shorter list.
 */
#include "platform/base/json_file.h"

#include "platform/log.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace JsonFile {
bool Read(const std::filesystem::path& file, nlohmann::json& out, std::string_view tag) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Log::Error("{}: {}: cannot open the file", tag, file.string());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        // Parsing throws before the assignment, so `out` keeps its old value when the text is bad.
        // An empty file counts as bad too.
        out = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/true);
    } catch (const nlohmann::json::exception& e) {
        Log::Error("{}: {}: not valid JSON ({})", tag, file.string(), e.what());
        return false;
    }
    return true;
}

std::vector<std::pair<std::filesystem::path, std::string>> ListFolder(const std::filesystem::path& folder,
                                                                      std::string_view tag) {
    namespace fs = std::filesystem;
    std::vector<std::pair<fs::path, std::string>> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        Log::Error("{}: folder {} not found", tag, folder.string());
        return out;
    }
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".json") files.push_back(it->path());
    }
    // Files found before the error are still returned.
    if (ec) Log::Error("{}: cannot list {}: {}", tag, folder.string(), ec.message());
    // Directory iteration has no fixed order; sorting gives the same list on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        fs::path rel = file.lexically_relative(folder);
        // Drops the last extension only: enemies/bat.v2.json below the folder is named
        // "enemies/bat.v2".
        rel.replace_extension();
        out.emplace_back(file, rel.generic_string());
    }
    return out;
}
}  // namespace JsonFile
