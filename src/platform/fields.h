#pragma once
// Editor fields: a component or data asset lists its fields once in Inspect(Fields&), and the
// asset loader fills them from JSON. A missing field keeps the default; a field of the wrong
// shape is logged (file and place) and keeps the default; an unknown field is logged and skipped.
//
//   void Mover::Inspect(Fields& f) {
//       f("speed", speed);
//       f("target", target);   // Ref<Transform>: {"ref": 3} or {"ref": 3, "path": "Arm/Hand"}
//   }
#include "platform/base/maths.h"
#include "platform/base/pooled_name.h"
#include "platform/field_lists.h"
#include "platform/object.h"

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class DataAsset;
class Template;
namespace Assets {
DataAsset* GetAsset(std::string_view name);
}

// Asset and template names: a component made from a template, or a copy of one, names its assets
// without a copy of its own (effects and enemies are made all round, their guns naming several).
using AssetName = PooledName<struct AssetNameTag>;

// A data asset referenced by name ("upgrades/income"), loaded on first use and kept.
template <class T>
struct AssetRef {
    AssetName name;
    T* Get() const;
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
};

// An object template referenced by name ("characters/player").
struct TemplateRef {
    AssetName name;
    const Template* Get() const;
    explicit operator bool() const { return !name.empty() && Get() != nullptr; }
};

// Adds the names a template's components hold (their short string values, types aside) to the name
// pool as the template loads, so the first object made from it in play pools no name of its own.
void PoolTemplateNames(const nlohmann::json& objects);

template <class T>
concept Inspectable = requires(T& t, Fields& f) { t.Inspect(f); };

// Where a value sits in its file ("objects[3].components[1](Gun).ammo[2]"), as a chain of parts
// that live on the reader's stack: the text is spelled out only when a message needs it, so reading
// a file that is fine builds no strings.
class FieldPlace {
public:
    explicit FieldPlace(std::string_view text) : _text(text) {}
    // `parent` then ".name".
    static FieldPlace Key(const FieldPlace& parent, std::string_view name) { return {&parent, Kind::Key, name, 0}; }
    // `parent` then "[index]".
    static FieldPlace Index(const FieldPlace& parent, size_t index) { return {&parent, Kind::Index, {}, index}; }
    // `parent` then "(note)".
    static FieldPlace Note(const FieldPlace& parent, std::string_view note) { return {&parent, Kind::Note, note, 0}; }

    void AppendTo(std::string& out) const;
    std::string ToString() const;

private:
    enum class Kind : uint8_t { Text, Key, Index, Note };
    FieldPlace(const FieldPlace* parent, Kind kind, std::string_view text, size_t index)
        : _parent(parent), _kind(kind), _text(text), _index(index) {}
    const FieldPlace* _parent = nullptr;
    Kind _kind = Kind::Text;
    std::string_view _text;
    size_t _index = 0;
};

// Resolves in-file references while one file is read.
class FieldContext {
public:
    virtual ~FieldContext() = default;
    // The object a reference value points at, or nullptr (after logging) when it cannot be found.
    virtual GameObject* ResolveObject(const nlohmann::json& value, const FieldPlace& where) = 0;
    std::string file;
};

class Fields {
public:
    Fields(const nlohmann::json& object, FieldContext* context, std::string where);
    // `where` must outlive the Fields (it is spelled out only for a message).
    Fields(const nlohmann::json& object, FieldContext* context, const FieldPlace& where);
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

    template <class T>
    void operator()(const char* name, T& value) {
        if (const nlohmann::json* j = Take(name)) Read(*j, value, FieldPlace::Key(Here(), name));
    }
    // An enumeration stored as its integer value or as one of the given names.
    template <class E>
    void Enum(const char* name, E& value, std::initializer_list<std::pair<const char*, E>> names = {}) {
        const nlohmann::json* j = Take(name);
        if (!j) return;
        if (j->is_number_integer()) {
            value = static_cast<E>(j->get<int64_t>());
            return;
        }
        if (j->is_string()) {
            const std::string& text = j->get_ref<const std::string&>();
            for (auto& [n, v] : names)
                if (text == n) {
                    value = v;
                    return;
                }
        }
        Mismatch(FieldPlace::Key(Here(), name), "an enumeration value");
    }

    // A set of layers stored as a bit mask or as a list of layer names.
    void Layers(const char* name, uint32_t& bits);

    // Keys present in the JSON that no field asked for.
    std::vector<std::string> UnvisitedKeys() const;
    // Logs one warning per unvisited key (minus `ignore`).
    void WarnUnknown(std::initializer_list<const char*> ignore = {}) const;
    // The place of these fields in their file, spelled out.
    const std::string& where() const;
    FieldContext* context() const { return _context; }

private:
    const nlohmann::json* Take(const char* name);
    bool Visited(const nlohmann::json* value) const;
    const FieldPlace& Here() const { return _here; }
    void Mismatch(const FieldPlace& place, const char* expected) const;

    template <class T>
    void Read(const nlohmann::json& j, T& value, const FieldPlace& place);
    void ReadObjectRef(const nlohmann::json& j, GameObject*& out, const FieldPlace& place);

    const nlohmann::json& _object;
    FieldContext* _context;
    mutable std::string _where;  // declared before _here, which may view it
    FieldPlace _here;
    mutable bool _whereSpelled;
    // The values a field asked for (usually few: kept in place, the rest on the heap).
    static constexpr size_t kInlineVisits = 128;
    std::array<const nlohmann::json*, kInlineVisits> _visits;  // the first _visitCount are set
    size_t _visitCount = 0;
    std::vector<const nlohmann::json*> _moreVisits;
};

// ---- reading one value ------------------------------------------------------------------------

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsInlineList : std::false_type {};
template <class T, size_t N>
struct IsInlineList<InlineList<T, N>> : std::true_type {};
template <class T>
struct IsSharedList : std::false_type {};
template <class T>
struct IsSharedList<SharedList<T>> : std::true_type {};
template <class T>
struct IsPooledName : std::false_type {};
template <class Tag>
struct IsPooledName<PooledName<Tag>> : std::true_type {};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
template <class T>
struct IsAssetRef : std::false_type {};
template <class T>
struct IsAssetRef<AssetRef<T>> : std::true_type {};

template <class T>
void Fields::Read(const nlohmann::json& j, T& value, const FieldPlace& place) {
    if constexpr (std::is_same_v<T, bool>) {
        if (j.is_boolean()) value = j.get<bool>();
        else if (j.is_number_integer()) value = j.get<int64_t>() != 0;
        else Mismatch(place, "a bool");
    } else if constexpr (std::is_enum_v<T>) {
        if (j.is_number_integer()) value = static_cast<T>(j.get<int64_t>());
        else Mismatch(place, "an enumeration value");
    } else if constexpr (std::is_integral_v<T>) {
        if (j.is_number_integer()) value = static_cast<T>(j.get<int64_t>());
        else if (j.is_number_float() && j.get<double>() == static_cast<double>(static_cast<int64_t>(j.get<double>())))
            value = static_cast<T>(j.get<double>());
        else Mismatch(place, "an integer");
    } else if constexpr (std::is_floating_point_v<T>) {
        if (j.is_number()) value = static_cast<T>(j.get<double>());
        else Mismatch(place, "a number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (j.is_string()) value = j.get_ref<const std::string&>();
        else Mismatch(place, "a string");
    } else if constexpr (IsPooledName<T>::value) {
        // Read as a string is; naming what the pool holds copies nothing.
        if (j.is_string()) value = j.get_ref<const std::string&>();
        else Mismatch(place, "a string");
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        value = j;
    } else if constexpr (std::is_same_v<T, Vec2>) {
        if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number())
            value = {j[0].get<float>(), j[1].get<float>()};
        else if (j.is_object() && j.contains("x") && j.contains("y") && j["x"].is_number() && j["y"].is_number())
            value = {j["x"].get<float>(), j["y"].get<float>()};
        else Mismatch(place, "a 2-vector [x, y]");
    } else if constexpr (std::is_same_v<T, Vec3>) {
        if (j.is_array() && (j.size() == 2 || j.size() == 3) && j[0].is_number() && j[1].is_number() &&
            (j.size() == 2 || j[2].is_number()))
            value = {j[0].get<float>(), j[1].get<float>(), j.size() == 3 ? j[2].get<float>() : 0.f};
        else Mismatch(place, "a 3-vector [x, y, z]");
    } else if constexpr (std::is_same_v<T, Color>) {
        if (j.is_string()) {
            Color c = Color::FromHex(j.get_ref<const std::string&>().c_str(), Color{-1.f, 0.f, 0.f, 0.f});
            if (c.r < 0.f) Mismatch(place, "a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
            else value = c;
        } else if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
            bool ok = true;
            for (auto& e : j) ok &= e.is_number();
            if (ok) value = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.f};
            else Mismatch(place, "a colour");
        } else Mismatch(place, "a colour");
    } else if constexpr (IsSharedList<T>::value) {
        // Read as a vector would be, through one kept for the purpose, then pooled: a component
        // made from a template again takes the pool's copy.
        using Item = std::remove_cvref_t<decltype(value[0])>;
        static thread_local std::vector<Item> read;
        read.assign(value.begin(), value.end());
        Read(j, read, place);
        value = T(read);
    } else if constexpr (IsVector<T>::value || IsArray<T>::value || IsInlineList<T>::value) {
        if (!j.is_array()) {
            Mismatch(place, "a list");
            return;
        }
        if constexpr (IsVector<T>::value || IsInlineList<T>::value) value.resize(j.size());
        size_t n = std::min(value.size(), j.size());
        for (size_t i = 0; i < n; ++i) Read(j[i], value[i], FieldPlace::Index(place, i));
    } else if constexpr (IsRef<T>::value) {
        using Target = std::remove_pointer_t<decltype(value.Get())>;
        if (j.is_null()) {
            value = nullptr;
            return;
        }
        GameObject* go = nullptr;
        ReadObjectRef(j, go, place);
        if (!go) return;
        if constexpr (std::is_same_v<Target, GameObject>) value = go;
        else if constexpr (std::is_same_v<Target, Transform>) value = &go->transform();
        else {
            // {"ref": id, "index": n} picks the n-th component of the type on that object.
            size_t index = 0;
            if (j.is_object() && j.contains("index") && j["index"].is_number_unsigned()) index = j["index"].get<size_t>();
            Target* c = nullptr;
            size_t seen = 0;
            for (const auto& component : go->components()) {
                if (!component->IsAlive()) continue;
                auto* match = dynamic_cast<Target*>(component.get());
                if (match && seen++ == index) {
                    c = match;
                    break;
                }
            }
            if (!c) Mismatch(place, "a reference to an object with the referenced component");
            value = c;
        }
    } else if constexpr (IsAssetRef<T>::value) {
        if (j.is_null()) value.name.clear();
        else if (j.is_string()) value.name = j.get_ref<const std::string&>();
        else Mismatch(place, "an asset name");
    } else if constexpr (std::is_same_v<T, TemplateRef>) {
        if (j.is_null()) value.name.clear();
        else if (j.is_string()) value.name = j.get_ref<const std::string&>();
        else Mismatch(place, "a template name");
    } else if constexpr (Inspectable<T>) {
        if (!j.is_object()) {
            Mismatch(place, "an object");
            return;
        }
        Fields nested(j, _context, place);
        value.Inspect(nested);
        nested.WarnUnknown();
    } else {
        static_assert(sizeof(T) == 0, "this field type cannot be read from an asset");
    }
}

// ---- data assets ------------------------------------------------------------------------------

template <class T>
T* AssetRef<T>::Get() const {
    if (name.empty()) return nullptr;
    return dynamic_cast<T*>(Assets::GetAsset(name));
}

// Base of data assets (tuning tables authored as JSON under assets/data/).
class DataAsset {
public:
    virtual ~DataAsset() = default;
    virtual void Inspect(Fields&) {}
    // Called once after the fields were read.
    virtual void OnLoaded() {}
    std::string assetName;  // the name it is referenced by ("upgrades/income")
};
