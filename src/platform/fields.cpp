/*
 * Finds named members of one JSON object for a component's fields and notes which were asked for,
 * so the leftovers can be reported. Take records the address of each value it hands out, and
 * Visited compares those addresses later. The JSON must therefore stay alive and unchanged while a
 * Fields reads it, and asking for unknown keys makes sense only after the last field was read.
 * Apart from that, the string values of a template can be put in the name pool ahead of use.
 */
#include "platform/fields.h"

#include "platform/assets.h"
#include "platform/log.h"

#include <algorithm>

// The parent writes first, so the text runs from the root down: Text "objects", Index 3, Key
// "name" gives "objects[3].name". Parents are held by pointer and must still be alive here.
void FieldPlace::AppendTo(std::string& out) const {
    if (_parent) _parent->AppendTo(out);
    switch (_kind) {
    case Kind::Text: out += _text; break;
    case Kind::Key:
        out += '.';
        out += _text;
        break;
    case Kind::Index:
        out += '[';
        out += std::to_string(_index);
        out += ']';
        break;
    case Kind::Note:
        out += '(';
        out += _text;
        out += ')';
        break;
    }
}

std::string FieldPlace::ToString() const {
    std::string out;
    AppendTo(out);
    return out;
}

// Here _here views _where, so the text counts as spelled from the start: where() would otherwise
// clear the very string it is about to read.
Fields::Fields(const nlohmann::json& object, FieldContext* context, std::string where)
    : _object(object), _context(context), _where(std::move(where)), _here(_where), _whereSpelled(true) {}

Fields::Fields(const nlohmann::json& object, FieldContext* context, const FieldPlace& where)
    : _object(object), _context(context), _here(where), _whereSpelled(false) {}

const std::string& Fields::where() const {
    if (!_whereSpelled) {
        _where.clear();
        _here.AppendTo(_where);
        _whereSpelled = true;
    }
    return _where;
}

// A value is noted before its type is looked at, so a field of the wrong shape is not reported
// again as unknown. A JSON null is a found value; nullptr means no such key, or no object at all.
const nlohmann::json* Fields::Take(const char* name) {
    if (!_object.is_object()) return nullptr;
    auto it = _object.find(name);
    if (it == _object.end()) return nullptr;
    const nlohmann::json* value = &*it;
    if (_visitCount < kInlineVisits) _visits[_visitCount++] = value;
    else _moreVisits.push_back(value);
    return value;
}

bool Fields::Visited(const nlohmann::json* value) const {
    // Slots past _visitCount were never set, so the search has to stop there.
    const auto end = _visits.begin() + static_cast<std::ptrdiff_t>(_visitCount);
    return std::find(_visits.begin(), end, value) != end ||
           std::find(_moreVisits.begin(), _moreVisits.end(), value) != _moreVisits.end();
}

void Fields::Mismatch(const FieldPlace& place, const char* expected) const {
    Log::Warning("Assets: {}: {}: expected {}; the default is kept.", _context ? _context->file : std::string("?"),
                 place.ToString(), expected);
}

// Cleared first, so null tells the caller that nothing was resolved.
void Fields::ReadObjectRef(const nlohmann::json& j, GameObject*& out, const FieldPlace& place) {
    out = nullptr;
    if (!_context) {
        Mismatch(place, "a reference inside a scene or template");
        return;
    }
    out = _context->ResolveObject(j, place);
}

// A number is taken as the mask itself: 9 means layers 0 and 3, and -1 sets all 32 bits. In a
// list, an integer is a layer index instead, so [0, 3] also gives 9.
void Fields::Layers(const char* name, uint32_t& bits) {
    const nlohmann::json* j = Take(name);
    if (!j) return;
    if (j->is_number_integer()) {
        bits = static_cast<uint32_t>(j->get<int64_t>());
        return;
    }
    if (!j->is_array()) {
        Mismatch(FieldPlace::Key(Here(), name), "a layer mask (a number or a list of layer names)");
        return;
    }
    // Built aside and stored at the end. An empty list, or one with only unknown layers, gives 0
    // and replaces the default.
    uint32_t mask = 0;
    for (const auto& e : *j) {
        int layer = e.is_string() ? Assets::LayerFromName(e.get_ref<const std::string&>()) : e.is_number_integer() ? e.get<int>() : -1;
        // Also catches the -1 given to entries of other types, and keeps the shift below within 32
        // bits.
        if (layer < 0 || layer > 31) {
            Log::Warning("Assets: {}: {}: unknown layer {} left out of the mask.", _context ? _context->file : std::string("?"),
                         FieldPlace::Key(Here(), name).ToString(), e.dump());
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
        if (!Visited(&it.value())) out.push_back(it.key());
    return out;
}

void Fields::WarnUnknown(std::initializer_list<const char*> ignore) const {
    if (!_object.is_object()) return;
    for (auto it = _object.begin(); it != _object.end(); ++it) {
        if (Visited(&it.value())) continue;
        const std::string& key = it.key();
        bool skip = false;
        for (const char* i : ignore) skip |= key == i;
        if (!skip)
            Log::Warning("Assets: {}: {}: unknown field '{}' skipped.", _context ? _context->file : std::string("?"), where(),
                         key);
    }
}

namespace {
// Longer strings are texts, not names.
constexpr size_t kLongestPooledName = 128;

void PoolNamesIn(const nlohmann::json& value, int depth) {
    // Bounds the recursion; strings nested deeper are just not pooled here.
    if (depth > 32) return;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.size() <= kLongestPooledName) InternPooledName(text);
    } else if (value.is_array()) {
        for (const nlohmann::json& e : value) PoolNamesIn(e, depth + 1);
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key() != "type") PoolNamesIn(it.value(), depth + 1);
    }
}
}  // namespace

void PoolTemplateNames(const nlohmann::json& objects) {
    if (!objects.is_array()) return;
    for (const nlohmann::json& o : objects) {
        if (!o.is_object()) continue;
        if (auto c = o.find("components"); c != o.end()) PoolNamesIn(*c, 0);
        if (auto ov = o.find("overrides"); ov != o.end() && ov->is_array())
            for (const nlohmann::json& entry : *ov)
                if (entry.is_object())
                    if (auto values = entry.find("values"); values != entry.end()) PoolNamesIn(*values, 0);
    }
}

const Template* TemplateRef::Get() const { return name.empty() ? nullptr : Assets::GetTemplate(name); }
