#include "platform/fields.h"

#include "platform/assets.h"
#include "platform/log.h"

Fields::Fields(const nlohmann::json& object, FieldContext* context, std::string where)
    : _object(object), _context(context), _where(std::move(where)) {}

const nlohmann::json* Fields::Take(const char* name) {
    if (!_object.is_object()) return nullptr;
    auto it = _object.find(name);
    if (it == _object.end()) return nullptr;
    _visited.insert(name);
    return &*it;
}

void Fields::Mismatch(const std::string& place, const char* expected) const {
    Log::Warning("Assets: {}: {}: expected {}; the default is kept.", _context ? _context->file : std::string("?"), place, expected);
}

void Fields::ReadObjectRef(const nlohmann::json& j, GameObject*& out, const std::string& place) {
    out = nullptr;
    if (!_context) {
        Mismatch(place, "a reference inside a scene or template");
        return;
    }
    out = _context->ResolveObject(j, place);
}

void Fields::Layers(const char* name, uint32_t& bits) {
    const nlohmann::json* j = Take(name);
    if (!j) return;
    if (j->is_number_integer()) {
        bits = static_cast<uint32_t>(j->get<int64_t>());
        return;
    }
    if (!j->is_array()) {
        Mismatch(Place(name), "a layer mask (a number or a list of layer names)");
        return;
    }
    uint32_t mask = 0;
    for (const auto& e : *j) {
        int layer = e.is_string() ? Assets::LayerFromName(e.get<std::string>()) : e.is_number_integer() ? e.get<int>() : -1;
        if (layer < 0 || layer > 31) {
            Log::Warning("Assets: {}: {}: unknown layer {} left out of the mask.", _context ? _context->file : std::string("?"),
                         Place(name), e.dump());
            continue;
        }
        mask |= 1u << layer;
    }
    bits = mask;
}

std::vector<std::string> Fields::UnvisitedKeys() const {
    std::vector<std::string> out;
    if (!_object.is_object()) return out;
    for (auto it = _object.begin(); it != _object.end(); ++it)
        if (!_visited.count(it.key())) out.push_back(it.key());
    return out;
}

void Fields::WarnUnknown(std::initializer_list<const char*> ignore) const {
    for (const std::string& key : UnvisitedKeys()) {
        bool skip = false;
        for (const char* i : ignore) skip |= key == i;
        if (!skip)
            Log::Warning("Assets: {}: {}: unknown field '{}' skipped.", _context ? _context->file : std::string("?"), _where, key);
    }
}

const Template* TemplateRef::Get() const { return name.empty() ? nullptr : Assets::GetTemplate(name); }
