/*
 * Loads templates, data assets, scenes and project settings from JSON below a root folder and
 * builds game objects from them. Registrations and caches live in one Store, reached through S().
 * Building takes two passes while the lifecycle is held: Create makes objects and components and
 * queues their JSON values, then ApplyFields reads those values once the ids are known. A
 * component type must be registered before a file that lists it is built, since an unknown type is
 * skipped with a warning.
 */
#include "platform/assets.h"

#include "platform/log.h"
#include "platform/object_memory.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/world.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <sys/stat.h>

#ifndef RAGWALK_ASSETS_DIR
// Used when the build names no folder. The path is relative, so it is resolved against the working
// directory.
#define RAGWALK_ASSETS_DIR "assets"
#endif

using nlohmann::json;

namespace {
// The std::less<> comparators let the maps and sets be searched with a string_view without making
// a std::string. Names whose load failed go into the broken sets, so that asking again neither
// reads the file nor logs the error a second time.
struct Store {
    std::filesystem::path root = RAGWALK_ASSETS_DIR;
    std::map<std::string, Assets::ComponentFactory, std::less<>> components;
    // Recorded so that KeepRoomForObjects can set memory aside for a component without
    // constructing one.
    struct ComponentType {
        std::type_index type;
        size_t size;
    };
    std::map<std::string, ComponentType, std::less<>> componentTypes;
    std::map<std::string, Assets::AssetFactory, std::less<>> assetTypes;
    std::map<std::string, Assets::KeepRoomHook, std::less<>> keepRoom;
    std::map<std::string, std::unique_ptr<Template>, std::less<>> templates;
    std::set<std::string, std::less<>> brokenTemplates;
    // Names whose files are being read right now. Meeting one of them again means that a chain of
    // "extends" has come back to itself.
    std::set<std::string, std::less<>> loadingTemplates;
    std::map<std::string, std::unique_ptr<DataAsset>, std::less<>> assets;
    std::set<std::string, std::less<>> brokenAssets;
    // Scenes added from code. SceneExists and LoadSceneFile look here before the file system, so
    // they hide a file of the same name.
    std::map<std::string, json, std::less<>> scenes;
    std::vector<std::string> layers;
};
Store& S() {
    static Store s;
    // The defaults go in only while the table is empty, so names given to SetLayerNames stay. A
    // slot without a name holds an empty string, which LayerFromName passes over.
    if (s.layers.empty()) {
        s.layers.assign(32, "");
        s.layers[0] = "Default";
        s.layers[1] = "TransparentFX";
        s.layers[2] = "Ignore Raycast";
        s.layers[4] = "Water";
        s.layers[5] = "UI";
    }
    return s;
}

// A file that cannot be opened and one that does not parse both give false with `error` filled in.
// `out` is assigned only after a successful parse.
bool ReadJson(const std::filesystem::path& file, json& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot be opened";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        out = json::parse(ss.str());
    } catch (const json::parse_error& e) {
        error = e.what();
        return false;
    }
    return true;
}

// "Upgrades::GemManager" and "Upgrades.GemManager" both give "GemManager", so a type name in code
// can be compared with one in a file. Types that differ only in their prefix compare equal.
std::string_view ShortName(std::string_view name) {
    size_t colon = name.rfind("::");
    if (colon != std::string_view::npos) name = name.substr(colon + 2);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(dot + 1);
    return name;
}

// ---- template inheritance ------------------------------------------------------------------

void MergeComponents(json& base, const json& derived) {
    // A derived entry is matched by its type and its place among the derived entries of that type,
    // counted in the base list as it stands: the second "Gun" here changes the second "Gun" there.
    // An entry with no match is appended, so base components keep their order and additions come
    // last.
    if (!derived.is_array()) return;
    if (!base.is_array()) base = json::array();
    std::map<std::string, int> seen;  // occurrences of a type in the derived list
    for (const json& dc : derived) {
        if (!dc.is_object() || !dc.contains("type") || !dc["type"].is_string()) {
            base.push_back(dc);
            continue;
        }
        const std::string type = dc["type"];
        const int nth = seen[type]++;
        int count = 0;
        json* match = nullptr;
        size_t matchIndex = 0;
        for (size_t i = 0; i < base.size(); ++i)
            if (base[i].is_object() && base[i].value("type", std::string()) == type && count++ == nth) {
                match = &base[i];
                matchIndex = i;
                break;
            }
        // A "remove" entry ends here either way. Without a match it does nothing, and it is not
        // appended as a component.
        if (dc.value("remove", false)) {
            if (match) base.erase(matchIndex);
            continue;
        }
        if (!match) {
            base.push_back(dc);
            continue;
        }
        // Keys are replaced whole: a list or object in the derived entry takes the place of the
        // base value and is not merged into it. Keys the derived entry leaves out keep the base
        // value.
        for (auto it = dc.begin(); it != dc.end(); ++it) (*match)[it.key()] = it.value();
    }
}

// Objects are matched by "id". A derived object with no id, or with one the base lacks, is added
// at the end; a matched one has its components merged and its other keys replaced.
void MergeObjects(json& base, const json& derived) {
    if (!derived.is_array()) return;
    for (const json& d : derived) {
        json* target = nullptr;
        if (d.is_object() && d.contains("id"))
            for (json& b : base)
                if (b.is_object() && b.contains("id") && b["id"] == d["id"]) target = &b;
        if (!target) {
            base.push_back(d);
            continue;
        }
        for (auto it = d.begin(); it != d.end(); ++it) {
            // operator[] adds a null "components" when the base object has none, and
            // MergeComponents turns that null into a list if the derived value is one.
            if (it.key() == "components") MergeComponents((*target)["components"], it.value());
            else (*target)[it.key()] = it.value();
        }
    }
}

// ---- building objects from a file ------------------------------------------------------------

class Instance : public FieldContext {
public:
    // The objects of this file by id, sorted by id.
    std::vector<std::pair<int64_t, GameObject*>> ids;

    // Clears and appends instead of assigning a new string, so that a reused Instance can keep its
    // buffers.
    void Reset(std::string_view folder, std::string_view name, std::string_view extension) {
        file.clear();
        file += folder;
        file += name;
        file += extension;
        ids.clear();
    }
    // The binary search depends on `ids` being sorted, which Set ensures by inserting at the lower
    // bound.
    GameObject* Find(int64_t id) const {
        auto it = std::lower_bound(ids.begin(), ids.end(), id, [](const auto& e, int64_t v) { return e.first < v; });
        return it != ids.end() && it->first == id ? it->second : nullptr;
    }
    // False when the id was already taken (the later object wins).
    bool Set(int64_t id, GameObject* go) {
        auto it = std::lower_bound(ids.begin(), ids.end(), id, [](const auto& e, int64_t v) { return e.first < v; });
        if (it != ids.end() && it->first == id) {
            it->second = go;
            return false;
        }
        ids.insert(it, {id, go});
        return true;
    }

    // Accepts 3, {"ref": 3} or {"ref": 3, "path": "Arm/Hand"}, where the path starts at object 3.
    // Ids are looked up in this file alone, so the children of a placed template are reached by a
    // path from its root's id. Every failure logs a warning and gives nullptr.
    GameObject* ResolveObject(const json& value, const FieldPlace& where) override {
        int64_t id = 0;
        std::string_view path;
        if (value.is_number_integer()) id = value.get<int64_t>();
        else if (value.is_object() && value.contains("ref") && value["ref"].is_number_integer()) {
            id = value["ref"].get<int64_t>();
            if (auto p = value.find("path"); p != value.end() && p->is_string()) path = p->get_ref<const std::string&>();
        } else {
            Log::Warning("Assets: {}: {}: a reference is {{\"ref\": id}} or {{\"ref\": id, \"path\": \"child/path\"}}.", file,
                         where.ToString());
            return nullptr;
        }
        GameObject* go = Find(id);
        if (!go) {
            Log::Warning("Assets: {}: {}: no object with id {} in this file.", file, where.ToString(), id);
            return nullptr;
        }
        if (path.empty()) return go;
        Transform* t = go->transform().Find(path);
        if (!t) {
            Log::Warning("Assets: {}: {}: object {} has no child '{}'.", file, where.ToString(), id, path);
            return nullptr;
        }
        return &t->gameObject();
    }
};

// Fields read once every object exists (so references resolve): a component's own values from its
// file, or a template's override values from the file that placed the template. The place in the
// file is kept as numbers and spelled out only for a message.
struct PendingFields {
    Component* component;
    // Not owned. This and `type` point into the JSON of a template or scene, which must stay alive
    // and unchanged until ApplyFields has run.
    const json* values;
    Instance* context;
    size_t object;           // objects[object]
    size_t entry;            // .components[entry] or .overrides[entry]
    bool isOverride;
    std::string_view type;   // the type as the file names it
};

// A made object's component list has room for a few components added in play (a weapon slot
// adding its holder, an outline its copies), so they join without moving the list.
constexpr size_t kComponentsToGrow = 2;

std::string ObjectWhere(size_t i) { return "objects[" + std::to_string(i) + "]"; }

// Gives a pointer into the JSON, without a copy, valid as long as that JSON. A missing key and a
// value that is not a string both give nullptr, so a caller that must tell them apart also asks
// contains().
const std::string* StringAt(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Builders are kept with their lists and files once used, so creating a template again allocates
// nothing for its bookkeeping. One per nesting level: a component that creates a template while
// another is being built gets its own.
struct Builder {
    // Held by pointer so that an Instance stays in place when this list grows: PendingFields
    // entries keep its address until ApplyFields.
    std::vector<std::unique_ptr<Instance>> instances;
    size_t instancesInUse = 0;
    std::vector<PendingFields> pending;
    int depth = 0;
    bool keptRoom = false;  // the objects take the room kept for the template's instances

    // Each placed template gets an Instance of its own, so that a template placed twice in a scene
    // does not mix up the ids of its two copies.
    Instance* NewInstance(std::string_view folder, std::string_view name, std::string_view extension) {
        if (instancesInUse == instances.size()) instances.push_back(std::make_unique<Instance>());
        Instance* ctx = instances[instancesInUse++].get();
        ctx->Reset(folder, name, extension);
        return ctx;
    }

    void Reset() {
        instancesInUse = 0;
        pending.clear();
        depth = 0;
        keptRoom = false;
    }

    // Starts from the pose the object already has, so that for a placed template the keys missing
    // from the placing entry can keep the template's values. These are local values, relative to
    // the parent.
    static void ApplyPose(GameObject* go, const json& o, const FieldPlace& where) {
        Fields f(o, nullptr, where);
        Vec2 position = go->transform().localPosition();
        float rotation = go->transform().localRotation();
        Vec2 scale = go->transform().localScale();
        f("position", position);
        f("rotation", rotation);
        f("scale", scale);
        go->transform().SetLocalPosition(position);
        go->transform().SetLocalRotation(rotation);
        go->transform().SetLocalScale(scale);
    }

    static void ApplyHeader(GameObject* go, const json& o, const std::string& file, const FieldPlace& where) {
        // Assigned from the file's own strings, into the buffers the object already has.
        if (const std::string* name = StringAt(o, "name")) {
            go->FitName(name->size());
            go->name = *name;
        }
        if (const std::string* tag = StringAt(o, "tag")) go->tag = *tag;
        // A layer is a number or a name. Any other kind of value, an unknown name and a number
        // outside 0 to 31 all end in the warning, and SetLayer is not called.
        if (o.contains("layer")) {
            const json& l = o["layer"];
            int layer = l.is_number_integer() ? l.get<int>()
                        : l.is_string()       ? Assets::LayerFromName(l.get_ref<const std::string&>())
                                              : -1;
            if (layer < 0 || layer > 31)
                Log::Warning("Assets: {}: {}: unknown layer {}; Default is used.", file, where.ToString(), l.dump());
            else go->SetLayer(layer);
        }
        ApplyPose(go, o, where);
        // Only an explicit false acts here. A missing key, true or a value of another type leaves
        // the object as it is.
        if (o.contains("active") && o["active"].is_boolean() && !o["active"].get<bool>()) go->SetActive(false);
    }

    // Creates every object of `objects`; the first object without a parent is returned as root.
    GameObject* Create(const json& objects, Instance* ctx, Transform* parent) {
        GameObject* root = nullptr;
        if (!objects.is_array()) {
            Log::Error("Assets: {}: \"objects\" must be a list.", ctx->file);
            return nullptr;
        }
        // Create and CreateFromTemplate call each other for nested templates, so a template that
        // places itself would never end. The file being built counts as the first level: depth 16
        // is still built and depth 17 is refused.
        if (++depth > 16) {
            Log::Error("Assets: {}: templates nest more than 16 deep; the rest is skipped.", ctx->file);
            --depth;
            return nullptr;
        }
        const FieldPlace list("objects");
        for (size_t i = 0; i < objects.size(); ++i) {
            const json& o = objects[i];
            const FieldPlace where = FieldPlace::Index(list, i);
            if (!o.is_object()) {
                Log::Error("Assets: {}: {}: an object entry must be a JSON object; skipped.", ctx->file, ObjectWhere(i));
                continue;
            }
            Transform* p = parent;
            // No parent, null and 0 all mean directly under `parent`. Any other id must belong to
            // an object listed earlier, because ids are entered as the objects are made; if it is
            // not found, the object is still created, under `parent`.
            if (o.contains("parent") && !o["parent"].is_null() && !(o["parent"].is_number_integer() && o["parent"].get<int64_t>() == 0)) {
                GameObject* pg = o["parent"].is_number_integer() ? ctx->Find(o["parent"].get<int64_t>()) : nullptr;
                if (!pg) Log::Warning("Assets: {}: {}: parent {} is not listed before it; placed at the top.", ctx->file, ObjectWhere(i), o["parent"].dump());
                else p = &pg->transform();
            }
            GameObject* go = nullptr;
            if (o.contains("template")) {
                go = CreateFromTemplate(o, ctx, p, i);
                // Only this entry is dropped when its template cannot be built; the rest of the
                // list goes on.
                if (!go) continue;
            } else {
                go = World::Get().NewObject("GameObject", nullptr, p);
                if (keptRoom) go->UseKeptRoom();
                ApplyHeader(go, o, ctx->file, where);
                AddComponents(go, o, ctx, i);
            }
            // Entered after the object is made, so that entries further down can name it as their
            // parent. For a placed template the id stands for the root of that template.
            if (o.contains("id") && o["id"].is_number_integer()) {
                int64_t id = o["id"].get<int64_t>();
                if (!ctx->Set(id, go)) Log::Warning("Assets: {}: {}: id {} is used twice.", ctx->file, ObjectWhere(i), id);
            }
            // The root is the first object placed directly under `parent`. Further objects at that
            // level are created too, but the caller gets no pointer to them.
            if (!root && p == parent) root = go;
        }
        --depth;
        return root;
    }

    void AddComponents(GameObject* go, const json& o, Instance* ctx, size_t object) {
        if (!o.contains("components")) return;
        const json& list = o["components"];
        if (!list.is_array()) {
            Log::Error("Assets: {}: {}.components must be a list.", ctx->file, ObjectWhere(object));
            return;
        }
        go->ReserveComponents(list.size() + kComponentsToGrow);
        for (size_t k = 0; k < list.size(); ++k) {
            const json& c = list[k];
            const std::string* type = c.is_object() ? StringAt(c, "type") : nullptr;
            if (!type) {
                Log::Error("Assets: {}: {}.components[{}]: a component needs a \"type\".", ctx->file, ObjectWhere(object), k);
                continue;
            }
            // The name must match the registered string exactly, unlike in overrides, which
            // compare short names: a type registered as "Upgrades.GemManager" is not found here as
            // "GemManager".
            auto it = S().components.find(*type);
            if (it == S().components.end()) {
                Log::Warning("Assets: {}: {}.components[{}]: unknown component type '{}' skipped.", ctx->file,
                             ObjectWhere(object), k, *type);
                continue;
            }
            // The lifecycle is held while a file is built: the component joins the held batch
            // either way, and this way builds no batch of one.
            Component* comp = go->AddComponent(it->second(), false);
            if (c.contains("enabled") && c["enabled"].is_boolean() && !c["enabled"].get<bool>()) comp->SetEnabled(false);
            pending.push_back({comp, &c, ctx, object, k, false, *type});
        }
    }

    GameObject* CreateFromTemplate(const json& o, Instance* outer, Transform* parent, size_t object) {
        const std::string* name = StringAt(o, "template");
        if (!name) {
            Log::Error("Assets: {}: {}: \"template\" must be a template name.", outer->file, ObjectWhere(object));
            return nullptr;
        }
        const Template* t = Assets::GetTemplate(*name);
        if (!t) return nullptr;
        // The template's own references resolve among its own ids through `inner`. Override values
        // are queued with `outer`, so a reference in them names an object of the file that placed
        // the template.
        Instance* inner = NewInstance("templates/", t->name, ".json");
        GameObject* root = Create(t->objects, inner, parent);
        if (!root) return nullptr;
        // Create has already applied what the template file says about its root, so the name, tag,
        // pose and active state of the placing entry come later and win.
        if (const std::string* n = StringAt(o, "name")) {
            root->FitName(n->size());
            root->name = *n;
        }
        if (const std::string* tag = StringAt(o, "tag")) root->tag = *tag;
        const FieldPlace list("objects");
        ApplyPose(root, o, FieldPlace::Index(list, object));
        if (o.contains("active") && o["active"].is_boolean() && !o["active"].get<bool>()) root->SetActive(false);
        if (o.contains("overrides")) {
            const json& overrides = o["overrides"];
            for (size_t i = 0; overrides.is_array() && i < overrides.size(); ++i) {
                const json& ov = overrides[i];
                // A lambda, so that the text is built only when a warning is written.
                auto ow = [&] { return ObjectWhere(object) + ".overrides[" + std::to_string(i) + "]"; };
                if (!ov.is_object()) {
                    Log::Warning("Assets: {}: {}: an override must be a JSON object; skipped.", outer->file, ow());
                    continue;
                }
                const std::string* pathText = StringAt(ov, "path");
                if (!pathText && ov.contains("path")) {
                    Log::Warning("Assets: {}: {}: \"path\" must be a child path; the override is skipped.", outer->file, ow());
                    continue;
                }
                // An override without a path is meant for the template's root.
                const std::string_view path = pathText ? std::string_view(*pathText) : std::string_view();
                Transform* target = path.empty() ? &root->transform() : root->transform().Find(path);
                if (!target) {
                    Log::Warning("Assets: {}: {}: no child '{}' in template '{}'.", outer->file, ow(), path, t->name);
                    continue;
                }
                // A scene may switch a template's child on or off, with or without component values.
                if (ov.contains("active") && ov["active"].is_boolean()) {
                    target->gameObject().SetActive(ov["active"].get<bool>());
                    // An override that only switches the child on or off is done. Going on would
                    // search for a component with an empty name and log a warning.
                    if (!ov.contains("component")) continue;
                }
                const std::string* typeText = StringAt(ov, "component");
                if (!typeText && ov.contains("component")) {
                    Log::Warning("Assets: {}: {}: \"component\" must be a type name; the override is skipped.", outer->file, ow());
                    continue;
                }
                const std::string_view type = typeText ? std::string_view(*typeText) : std::string_view();
                Component* comp = nullptr;
                // Takes the first component with that short name, so where a child has two of one
                // type the override reaches the first.
                for (auto& c : target->gameObject().components())
                    if (ShortName(c->typeName()) == ShortName(type)) {
                        comp = c.get();
                        break;
                    }
                if (!comp) {
                    Log::Warning("Assets: {}: {}: '{}' has no component '{}'.", outer->file, ow(), path, type);
                    continue;
                }
                // The template's own values were queued during Create above, so these come later
                // in `pending` and are read on top of them. In nested templates the outermost file
                // has the last word in the same way.
                if (ov.contains("values")) pending.push_back({comp, &ov["values"], outer, object, i, true, type});
            }
        }
        return root;
    }

    void ApplyFields() {
        // A rectangle places its object as soon as its fields are read, asking the canvas on the
        // same object how: so that canvas reads its fields (its render mode) first, whatever the
        // order the file lists them in.
        for (size_t i = 0; i < pending.size(); ++i) {
            if (ShortName(pending[i].component->typeName()) != "RectTransform") continue;
            const GameObject* go = &pending[i].component->gameObject();
            // AddComponents queues the whole list of an object in one run, so the search can stop
            // at the first entry that belongs to another object.
            for (size_t j = i + 1; j < pending.size() && &pending[j].component->gameObject() == go; ++j)
                if (ShortName(pending[j].component->typeName()) == "Canvas") {
                    // Moves the rectangle to just behind the canvas and keeps the order of the
                    // rest: RectTransform, Image, Canvas becomes Image, Canvas, RectTransform.
                    std::rotate(pending.begin() + static_cast<std::ptrdiff_t>(i),
                                pending.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                pending.begin() + static_cast<std::ptrdiff_t>(j) + 1);
                    break;
                }
        }
        const FieldPlace objects("objects");
        for (auto& p : pending) {
            // A component that is gone by the time its turn comes is passed over.
            if (!p.component->IsAlive()) continue;
            const FieldPlace object = FieldPlace::Index(objects, p.object);
            const FieldPlace list = FieldPlace::Key(object, p.isOverride ? "overrides" : "components");
            const FieldPlace entry = FieldPlace::Index(list, p.entry);
            const FieldPlace where = FieldPlace::Note(entry, p.type);
            Fields f(*p.values, p.context, where);
            p.component->Inspect(f);
            // AddComponents has already used these two keys, so they are not reported as unknown.
            f.WarnUnknown({"type", "enabled"});
        }
        pending.clear();
    }
};

// Lends a kept builder for one file; nested files (a template created while another is built)
// each get their own.
class BuilderLease {
public:
    // Takes the current level and raises it for the next lease: the outermost lease gets builder
    // 0, and one opened while it lives gets builder 1. Levels open one at a time, so one new
    // builder is enough to fill the list.
    BuilderLease() : _depth(Depth()++) {
        auto& kept = Kept();
        if (kept.size() <= _depth) kept.push_back(std::make_unique<Builder>());
        // Stays valid when a nested lease makes the list grow, because the list holds pointers to
        // the builders.
        _builder = kept[_depth].get();
        _builder->Reset();
    }
    ~BuilderLease() {
        // Drops the pointers into JSON before the builder is kept for later. Leases must end in
        // the reverse order of their start, as scoped objects do, for the level to match the
        // builders in use.
        _builder->Reset();
        --Depth();
    }
    // A copy would lower the level a second time on destruction and share a builder still in use.
    BuilderLease(const BuilderLease&) = delete;
    BuilderLease& operator=(const BuilderLease&) = delete;
    Builder* operator->() const { return _builder; }

private:
    static std::vector<std::unique_ptr<Builder>>& Kept() {
        static std::vector<std::unique_ptr<Builder>> kept;
        return kept;
    }
    static size_t& Depth() {
        static size_t depth = 0;
        return depth;
    }
    size_t _depth;
    Builder* _builder;
};

std::unique_ptr<Template> LoadTemplateFile(std::string_view name) {
    Store& s = S();
    const std::filesystem::path file = s.root / "templates" / (std::string(name) + ".json");
    json doc;
    std::string error;
    if (!ReadJson(file, doc, error)) {
        Log::Error("Assets: Template '{}' ({}): {}", name, file.string(), error);
        return nullptr;
    }
    auto t = std::make_unique<Template>();
    t->name = std::string(name);
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        Log::Error("Assets: Template '{}' ({}): the root must be an object with an \"objects\" list.", name, file.string());
        return nullptr;
    }
    if (doc.contains("extends")) {
        if (!doc["extends"].is_string()) {
            Log::Error("Assets: Template '{}': \"extends\" must be a template name.", name);
            return nullptr;
        }
        // Going through GetTemplate loads and caches the base first, so a chain of "extends" is
        // merged from its deepest base upwards.
        const Template* base = Assets::GetTemplate(doc["extends"].get<std::string>());
        if (!base) {
            Log::Error("Assets: Template '{}': its base '{}' could not be loaded.", name, doc["extends"].get<std::string>());
            return nullptr;
        }
        // The base is copied, since the cached base must stay unchanged for its own instances and
        // for other templates that extend it.
        t->objects = base->objects;
        MergeObjects(t->objects, doc["objects"]);
    } else {
        t->objects = doc["objects"];
    }
    PoolTemplateNames(t->objects);
    return t;
}
}  // namespace

namespace Assets {
// What has been loaded from the old root stays cached until ClearCaches.
void SetRoot(std::filesystem::path root) { S().root = std::move(root); }
const std::filesystem::path& Root() { return S().root; }

// Registering a name again replaces the earlier factory.
void RegisterComponent(std::string typeName, ComponentFactory factory) { S().components[std::move(typeName)] = std::move(factory); }
void NoteComponentType(std::string_view typeName, std::type_index type, size_t size) {
    auto& types = S().componentTypes;
    if (auto it = types.find(typeName); it != types.end()) it->second = {type, size};
    else types.emplace(std::string(typeName), Store::ComponentType{type, size});
}
bool IsComponentRegistered(std::string_view typeName) { return S().components.count(typeName) > 0; }
void RegisterAssetType(std::string typeName, AssetFactory factory) { S().assetTypes[std::move(typeName)] = std::move(factory); }

const Template* GetTemplate(std::string_view name) {
    Store& s = S();
    if (auto it = s.templates.find(name); it != s.templates.end()) return it->second.get();
    if (s.brokenTemplates.count(name)) return nullptr;
    if (s.loadingTemplates.count(name)) {
        Log::Error("Assets: Template '{}' extends itself.", name);
        return nullptr;
    }
    // The mark covers exactly the time of the load. If A extends B and B extends A, the second
    // request for A finds the mark and gives nullptr; B then fails, A fails with it, and both are
    // remembered as broken.
    s.loadingTemplates.insert(std::string(name));
    auto t = LoadTemplateFile(name);
    s.loadingTemplates.erase(s.loadingTemplates.find(name));
    if (!t) {
        s.brokenTemplates.insert(std::string(name));
        return nullptr;
    }
    // The store owns the template through a unique_ptr, so this address survives growth of the
    // map. It ends when AddTemplate replaces the name or ClearCaches runs.
    const Template* raw = t.get();
    s.templates[std::string(name)] = std::move(t);
    return raw;
}

// Looks in the cache only and reads no file, so nullptr may just mean that the template has not
// been asked for yet.
const Template* LoadedTemplate(std::string_view name) {
    auto it = S().templates.find(name);
    return it == S().templates.end() ? nullptr : it->second.get();
}

const Template* AddTemplate(std::string name, const json& file) {
    auto t = std::make_unique<Template>();
    t->name = name;
    if (file.contains("extends") && file["extends"].is_string()) {
        const Template* base = GetTemplate(file["extends"].get<std::string>());
        // With a base that cannot be loaded, the template is still added and holds only its own
        // objects, whereas LoadTemplateFile gives up in that case.
        if (base) t->objects = base->objects;
        else t->objects = json::array();
        MergeObjects(t->objects, file.value("objects", json::array()));
    } else {
        t->objects = file.value("objects", json::array());
    }
    PoolTemplateNames(t->objects);
    const Template* raw = t.get();
    // Uses the name before the next statement moves it away.
    S().brokenTemplates.erase(name);
    S().templates[std::move(name)] = std::move(t);
    return raw;
}

GameObject* Instantiate(const Template& tmpl, Vec2 position, float rotation, Transform* parent) {
    World& w = World::Get();
    // Held until the objects exist and their fields are read, so that lifecycle code does not meet
    // a half-built template. Each Hold needs its Release, also when no root was made.
    w.HoldLifecycle();
    GameObject* root = nullptr;
    {
        // The inner block gives the builder back before the lifecycle is released, so a component
        // that creates a template at that point can use the same builder again.
        BuilderLease b;
        b->keptRoom = tmpl.roomKept;
        Instance* ctx = b->NewInstance("templates/", tmpl.name, ".json");
        root = b->Create(tmpl.objects, ctx, parent);
        if (root) {
            // Overrides the root pose from the file, and does so before ApplyFields, so that
            // components read their fields with the object already in place.
            root->transform().SetPosition(position);
            root->transform().SetRotation(rotation);
        } else {
            Log::Error("Assets: Template '{}' has no root object.", tmpl.name);
        }
        b->ApplyFields();
    }
    w.ReleaseLifecycle();
    return root;
}

// Sets no pose of its own: the root keeps the position and rotation from its file, relative to
// `parent`.
GameObject* Instantiate(const Template& tmpl, Transform* parent) {
    World& w = World::Get();
    w.HoldLifecycle();
    GameObject* root = nullptr;
    {
        BuilderLease b;
        b->keptRoom = tmpl.roomKept;
        Instance* ctx = b->NewInstance("templates/", tmpl.name, ".json");
        root = b->Create(tmpl.objects, ctx, parent);
        if (!root) Log::Error("Assets: Template '{}' has no root object.", tmpl.name);
        b->ApplyFields();
    }
    w.ReleaseLifecycle();
    return root;
}

namespace {
// Returns how many components one instance of `objects` adds.
size_t KeepRoomForObjects(const json& objects, size_t copies, int depth) {
    // The depth limit ends the recursion for a template that places itself.
    if (!objects.is_array() || depth > 16) return 0;
    size_t components = 0;
    for (const json& o : objects) {
        if (!o.is_object()) continue;
        const std::string* name = StringAt(o, "name");
        if (const std::string* nested = StringAt(o, "template")) {
            // Only the name given by the placing entry is counted here; the objects of the nested
            // template are counted by the recursion.
            if (name) GameObject::KeepRoom(0, name->size(), copies);
            if (const Template* t = Assets::GetTemplate(*nested)) components += KeepRoomForObjects(t->objects, copies, depth + 1);
            continue;
        }
        const json* list = nullptr;
        if (auto it = o.find("components"); it != o.end() && it->is_array()) list = &*it;
        // Matches what AddComponents reserves: an object that lists 3 components needs room for 3
        // + 2 = 5.
        GameObject::KeepRoom(list ? list->size() + kComponentsToGrow : 0, name ? name->size() : 0, copies);
        ObjectMemory::KeepBlocks(sizeof(GameObject), copies);  // its transform is part of it
        if (!list) continue;
        components += list->size();
        for (const json& c : *list) {
            const std::string* type = c.is_object() ? StringAt(c, "type") : nullptr;
            if (!type) continue;
            // Types without a recorded size get no memory blocks, but they are still part of the
            // component total.
            if (auto known = S().componentTypes.find(*type); known != S().componentTypes.end()) {
                World::Get().KeepCountFor(known->second.type);
                ObjectMemory::KeepBlocks(known->second.size, copies);
            }
            if (auto hook = S().keepRoom.find(*type); hook != S().keepRoom.end()) hook->second(c, copies);
        }
    }
    return components;
}
}  // namespace

void SetKeepRoom(std::string typeName, KeepRoomHook hook) { S().keepRoom[std::move(typeName)] = hook; }

void KeepRoomFor(const Template& tmpl, size_t copies) {
    if (copies == 0) return;
    // Instantiate passes this flag to the builder, whose objects then take the kept room, those of
    // nested templates included. The nested templates are not marked themselves, so creating one
    // on its own does not use this room.
    tmpl.roomKept = true;
    // The total is for one instance, not multiplied by `copies`, since each Instantiate call
    // builds one.
    World::Get().KeepBatchRoom(KeepRoomForObjects(tmpl.objects, copies, 0));
}

DataAsset* GetAsset(std::string_view name) {
    Store& s = S();
    if (auto it = s.assets.find(name); it != s.assets.end()) return it->second.get();
    if (s.brokenAssets.count(name)) return nullptr;
    const std::filesystem::path file = s.root / "data" / (std::string(name) + ".json");
    json doc;
    std::string error;
    if (!ReadJson(file, doc, error)) {
        Log::Error("Assets: Data asset '{}' ({}): {}", name, file.string(), error);
        s.brokenAssets.insert(std::string(name));
        return nullptr;
    }
    // AddAsset also stores the result, so the next request is answered from the cache.
    DataAsset* a = AddAsset(std::string(name), doc);
    if (!a) s.brokenAssets.insert(std::string(name));
    return a;
}

bool IsAssetLoaded(std::string_view name) { return S().assets.count(name) > 0; }

DataAsset* AddAsset(std::string name, const json& file) {
    Store& s = S();
    if (!file.is_object() || !file.contains("type") || !file["type"].is_string()) {
        Log::Error("Assets: Data asset '{}': needs a \"type\".", name);
        return nullptr;
    }
    auto it = s.assetTypes.find(file["type"].get<std::string>());
    if (it == s.assetTypes.end()) {
        Log::Error("Assets: Data asset '{}': unknown type '{}'.", name, file["type"].get<std::string>());
        return nullptr;
    }
    std::unique_ptr<DataAsset> a = it->second();
    a->assetName = name;
    // A data asset has no objects, so this context stays empty and an object reference in the file
    // gives a warning and nullptr. It also supplies the file name for messages.
    Instance ctx;
    ctx.file = "data/" + name + ".json";
    Fields f(file, &ctx, name);
    a->Inspect(f);
    f.WarnUnknown({"type"});
    // Runs once the fields are read but before the asset is stored, so a new asset cannot yet be
    // found by its own name from there.
    a->OnLoaded();
    DataAsset* raw = a.get();
    // Replacing an asset of the same name destroys the old one, and with it the validity of
    // pointers to it.
    s.assets[std::move(name)] = std::move(a);
    return raw;
}

bool SceneExists(std::string_view name) {
    Store& s = S();
    if (s.scenes.count(name)) return true;
    // The file name is built in kept room and asked of the file system directly (the same answer as
    // std::filesystem::exists), so a scene change in play checks its scene without the heap.
    static std::string file;
    // With root "assets", the name "Map1" becomes "assets/scenes/Map1.json". A name that begins
    // with a slash is taken as a full path, so "/tmp/Map1" becomes "/tmp/Map1.json".
    if (!name.empty() && name.front() == '/') {
        file.assign(name);
    } else {
        file.assign(s.root.native());
        if (!file.empty() && file.back() != '/') file += '/';
        file += "scenes/";
        file += name;
    }
    file += ".json";
    struct stat info;
    return ::stat(file.c_str(), &info) == 0;
}

void AddScene(std::string name, json file) { S().scenes[std::move(name)] = std::move(file); }

bool LoadSceneFile(Scene& scene, std::string_view name) {
    Store& s = S();
    json doc;
    std::string file = "scenes/" + std::string(name) + ".json";
    if (auto it = s.scenes.find(name); it != s.scenes.end()) {
        // A copy, so that the JSON being built from does not depend on the stored scene staying in
        // place.
        doc = it->second;
    } else {
        std::string error;
        if (!ReadJson(s.root / file, doc, error)) {
            Log::Error("Assets: Scene '{}' ({}): {}", name, file, error);
            return false;
        }
    }
    if (!doc.is_object() || !doc.contains("objects")) {
        Log::Error("Assets: Scene '{}' ({}): the root must be an object with an \"objects\" list.", name, file);
        return false;
    }
    (void)scene;
    World& w = World::Get();
    w.HoldLifecycle();
    {
        BuilderLease b;
        // `file` already holds folder, name and extension, so the other two parts are empty.
        Instance* ctx = b->NewInstance(file, {}, {});
        // Every top-level object of the scene is a root: create them all at the top.
        const json& objects = doc["objects"];
        b->Create(objects, ctx, nullptr);
        // The queued values point into the local `doc`, so they have to be read before this
        // function returns.
        b->ApplyFields();
    }
    w.ReleaseLifecycle();
    return true;
}

void InstallSceneSource() {
    Store& s = S();
    json build;
    std::string error;
    std::vector<std::string> names;
    if (ReadJson(s.root / "scenes" / "build.json", build, error)) {
        if (build.is_object() && build.contains("scenes") && build["scenes"].is_array())
            for (auto& n : build["scenes"])
                if (n.is_string()) names.push_back(n);
    } else {
        // A missing list is not fatal: the build list is then set empty and scenes can still be
        // loaded by name.
        Log::Warning("Assets: No build list (scenes/build.json: {}); scenes load by name only.", error);
    }
    Scenes::SetBuildList(std::move(names));
    // Both hooks capture nothing and go through the Store, so a later SetRoot or AddScene takes
    // effect without installing them again.
    Scenes::SetAssetSource([](Scene& scene, std::string_view name) { return LoadSceneFile(scene, name); });
    Scenes::SetAssetExists([](std::string_view name) { return SceneExists(name); });
}

void LoadProjectSettings() {
    const std::filesystem::path file = S().root / "data" / "project.json";
    json doc;
    std::string error;
    if (!ReadJson(file, doc, error) || !doc.is_object()) {
        // When the file parses but its root is not an object, `error` is still empty and the other
        // text is used.
        Log::Error("Assets: Project settings ({}): {}; the engine's default layers stay.", file.string(),
                   error.empty() ? "the root must be an object" : error);
        return;
    }
    // Returns false for a missing key and for a value that is not a list, and the caller then
    // leaves the current names alone.
    auto names = [&](const char* key, std::vector<std::string>& out) {
        const json* list = doc.contains(key) ? &doc[key] : nullptr;
        if (!list) return false;
        if (!list->is_array()) {
            Log::Error("Assets: Project settings: \"{}\" must be a list of names; left as it was.", key);
            return false;
        }
        // An entry that is not a string becomes an empty name instead of being dropped, because
        // the position is the layer number: in ["Default", null, "Water"], Water stays layer 2.
        for (const json& n : *list) out.push_back(n.is_string() ? n.get<std::string>() : std::string());
        return true;
    };
    std::vector<std::string> layers, sorting;
    if (names("layers", layers)) {
        if (layers.size() > 32) Log::Warning("Assets: Project settings: only 32 layers exist; the rest are left out.");
        SetLayerNames(std::move(layers));
    }
    if (names("sortingLayers", sorting)) SortingLayers::Set(std::move(sorting));
    // Has to come after the layer names are set, since the pairs are looked up by name in that
    // table. A missing or non-string name counts as unknown, and that pair alone is skipped.
    if (doc.contains("ignoreLayerCollisions") && doc["ignoreLayerCollisions"].is_array()) {
        for (const json& pair : doc["ignoreLayerCollisions"]) {
            const int a = pair.is_object() && pair.contains("a") && pair["a"].is_string()
                              ? LayerFromName(pair["a"].get<std::string>())
                              : -1;
            const int b = pair.is_object() && pair.contains("b") && pair["b"].is_string()
                              ? LayerFromName(pair["b"].get<std::string>())
                              : -1;
            if (a < 0 || b < 0) {
                Log::Error("Assets: Project settings: a layer pair that never collides must name two known layers: {}",
                           pair.dump());
                continue;
            }
            Physics2D::IgnoreLayerCollision(a, b);
        }
    }
}

void SetLayerNames(std::vector<std::string> names) {
    // Cuts a longer list and fills a shorter one with empty names, so that the table keeps 32
    // slots. A table that is never empty also keeps S() from putting the defaults back.
    names.resize(32);
    S().layers = std::move(names);
}

int LayerFromName(std::string_view name) {
    auto& l = S().layers;
    // The lowest index wins when a name occurs twice. Unnamed slots are skipped, so an empty
    // `name` gives -1 and not the first free layer.
    for (size_t i = 0; i < l.size(); ++i)
        if (!l[i].empty() && l[i] == name) return static_cast<int>(i);
    return -1;
}

const std::string& LayerName(int layer) {
    // A static string, so that a reference can be returned for a layer out of range.
    static const std::string empty;
    auto& l = S().layers;
    if (layer < 0 || layer >= static_cast<int>(l.size())) return empty;
    return l[static_cast<size_t>(layer)];
}

void ClearCaches() {
    // Destroys the loaded templates and assets, so pointers from GetTemplate, GetAsset and the Add
    // functions end here. Registered types, hooks, layer names and the root stay. Files are read
    // again on the next request, but templates, assets and scenes added from code have to be added
    // again.
    Store& s = S();
    s.templates.clear();
    s.brokenTemplates.clear();
    s.assets.clear();
    s.brokenAssets.clear();
    s.scenes.clear();
}
}  // namespace Assets
