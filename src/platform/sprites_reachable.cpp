/*
 * Walks the json files a scene refers to and gathers their strings as candidate sprite names.
 * FromScene keeps a stack of files to visit; Read turns each file into a flat list of entries
 * through Collect and keeps that list in a process-wide cache, so a later scene reuses it without
 * parsing again. Which files an entry names is settled when its file is first read, while whether
 * an alternative is loaded is asked anew on each call.
 */
#include "platform/sprites_reachable.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>

namespace {
namespace fs = std::filesystem;

struct Entry {
    std::string text;
    bool alternative = false;  // in a list of several data assets
    bool isTemplate = false;   // names a template file
    bool isData = false;       // names a data-asset file
};

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

fs::path DataFile(const fs::path& root, std::string_view name) { return root / "data" / (std::string(name) + ".json"); }
fs::path TemplateFile(const fs::path& root, std::string_view name) {
    return root / "templates" / (std::string(name) + ".json");
}

// Asset names are paths without spaces; anything else is a label, a tag or a comment.
bool MayNameFile(std::string_view s) { return !s.empty() && s.size() < 200 && s.find_first_of(" \n<>:") == std::string_view::npos; }

// Gathers values, not object keys. An array counts the strings directly in it that name data
// files: two or more make them alternatives, a single one is a plain reference. Nested arrays
// count again for themselves, and object values start over with false.
void Collect(const fs::path& root, const nlohmann::json& j, bool alternative, std::vector<Entry>& out) {
    if (j.is_string()) {
        Entry e;
        e.text = j.get<std::string>();
        e.alternative = alternative;
        if (MayNameFile(e.text)) {
            e.isTemplate = IsFile(TemplateFile(root, e.text));
            e.isData = IsFile(DataFile(root, e.text));
        }
        out.push_back(std::move(e));
    } else if (j.is_array()) {
        int assets = 0;
        for (const auto& v : j)
            if (v.is_string() && MayNameFile(v.get_ref<const std::string&>()) &&
                IsFile(DataFile(root, v.get_ref<const std::string&>())))
                ++assets;
        for (const auto& v : j) Collect(root, v, assets >= 2, out);
    } else if (j.is_object()) {
        for (const auto& [key, v] : j.items()) Collect(root, v, false, out);
    }
}

// Files are read once per process: scenes come back, and most files are shared by many scenes.
using Cache = std::map<fs::path, std::unique_ptr<std::vector<Entry>>>;
Cache& Files() {
    static Cache cache;
    return cache;
}

// A broken file adds nothing here; its loader reports it.
const std::vector<Entry>& Read(const fs::path& file, const fs::path& root) {
    // The slot is filled before the file is opened, so a missing or broken file is remembered as
    // an empty list until ForgetFiles.
    auto& slot = Files()[file];
    if (slot) return *slot;
    slot = std::make_unique<std::vector<Entry>>();
    std::ifstream in(file, std::ios::binary);
    if (!in) return *slot;
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (!doc.is_discarded()) Collect(root, doc, false, *slot);
    return *slot;
}
}  // namespace

namespace SpritesReachable {
std::vector<std::string> FromScene(const fs::path& root, std::string_view scene,
                                   const std::function<bool(std::string_view)>& loaded) {
    std::vector<std::string> out;
    std::set<std::string, std::less<>> seen;
    std::set<fs::path> visited;
    std::vector<fs::path> todo{root / "scenes" / (std::string(scene) + ".json")};
    while (!todo.empty()) {
        const fs::path file = std::move(todo.back());
        todo.pop_back();
        // Files may name each other in a circle; this is what ends the walk.
        if (!visited.insert(file).second) continue;
        for (const Entry& e : Read(file, root)) {
            if (e.text.empty()) continue;
            if (seen.insert(e.text).second) out.push_back(e.text);
            if (e.isTemplate) todo.push_back(TemplateFile(root, e.text));
            // Tested apart from `seen`: a name first met as an unloaded alternative is still
            // followed when a plain reference names it later.
            if (e.isData && (!e.alternative || (loaded && loaded(e.text)))) todo.push_back(DataFile(root, e.text));
        }
    }
    return out;
}

void ForgetFiles() { Files().clear(); }
}  // namespace SpritesReachable
