#include "platform/render.h"

#include "platform/assets.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/loop.h"
#include "platform/scene.h"
#include "platform/sprites_reachable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <typeinfo>

namespace {
struct GraphicsState {
    std::unique_ptr<RenderBackend> backend;
    std::vector<Camera*> cameras;  // enabled cameras, in enable order
    std::vector<Light2D*> lights;  // enabled lights, in enable order
    int sortingGroups = 0;         // enabled sorting groups; none means no lookups per renderer
    std::unique_ptr<SpriteLibrary> sprites;
    uint64_t library = 1;  // moves on whenever the sprite library is made or dropped
    // The enabled renderers, each with its transform's pose slot: the pass reads poses straight
    // from the pose table and never visits a renderer's object. Kept in the order they drew in
    // when last seen (by their layer, order and sequence as last drawn), so a frame lists its
    // draws sorted and the backend's sort finds them so. A renderer leaving the list leaves a hole
    // (no renderer) until the next frame closes the holes up, keeping the order.
    //
    // Each record also keeps the sprite its renderer showed when last looked at and that sprite's
    // measures, so a renderer off screen is found so from its record and its pose alone. The
    // sprite is forgotten when the renderer's name changes; the measures are taken again when any
    // sprite's image was made since (it may have replaced this one's) and all of it when the
    // library is replaced.
    struct Record {
        SpriteRenderer* renderer = nullptr;
        uint32_t pose = 0;
        uint32_t sequence = 0;
        int layer = 0;
        int order = 0;
        uint32_t id = 0;  // the renderer's entry in `recordOf`
        bool drawn = false;              // it was drawn last frame (and is likely to be again)
        const Sprite* sprite = nullptr;  // none: read the renderer to find it
        // The image in world units, unscaled (not a number for a sprite without a size, which
        // no test against the view leaves out), and the larger side of the pivot on each axis.
        Vec2 size;
        Vec2 reach;
    };
    std::vector<Record> renderers;
    uint64_t recordsLibrary = 0;  // the library the records' sprites came from
    uint64_t recordsStamps = 0;   // sprite images made when the records' measures were taken
    std::vector<uint32_t> recordOf;  // by renderer id: where its record is in `renderers`
    std::vector<uint32_t> freeIds;
    bool holes = false;
    bool reorder = false;  // the last frame drew out of order: sort the list again
    std::vector<SpriteDraw> draws;  // reused every frame
    FrameLighting lighting;         // reused every frame
    int hook = 0;
    std::vector<std::pair<int, std::function<void(std::vector<SpriteDraw>&)>>> drawSources;
    int nextDrawSource = 1;
    // Scenes loaded since the last frame was drawn, whose sprites are still to be painted.
    std::vector<std::string> scenesToPaint;
    Subscription sceneLoaded;
};
GraphicsState& G() {
    static GraphicsState g;
    return g;
}

// Moves on whenever a sorting group is made, which may give any renderer a nearer group.
uint64_t& GroupStamp() {
    static uint64_t stamp = 1;
    return stamp;
}

std::vector<std::string>& LayerNames() {
    // The project's own list comes from its settings; alone, the engine draws on one layer.
    static std::vector<std::string> names = {"Default"};
    return names;
}
}  // namespace

struct GraphicsAccess {
    static void Add(SpriteRenderer* r) {
        WatchReparenting();
        GraphicsState& g = G();
        uint32_t id;
        if (!g.freeIds.empty()) {
            id = g.freeIds.back();
            g.freeIds.pop_back();
        } else {
            id = static_cast<uint32_t>(g.recordOf.size());
            g.recordOf.push_back(0);
            // Every id can be free at once: the free list grows with the ids, so a removal never does.
            if (g.freeIds.capacity() < g.recordOf.capacity()) g.freeIds.reserve(g.recordOf.capacity());
        }
        r->sprite._record = id;
        g.recordOf[id] = static_cast<uint32_t>(g.renderers.size());
        // Its place is found once it has drawn.
        GraphicsState::Record record;
        record.renderer = r;
        record.pose = r->transform().poseSlot();
        record.sequence = static_cast<uint32_t>(r->creationSequence());
        record.id = id;
        g.renderers.push_back(record);
    }
    static GraphicsState::Record* RecordOf(uint32_t id) {
        GraphicsState& g = G();
        if (id >= g.recordOf.size() || g.recordOf[id] >= g.renderers.size()) return nullptr;
        return &g.renderers[g.recordOf[id]];
    }
    static void ForgetSprite(uint32_t id) {
        if (GraphicsState::Record* record = RecordOf(id)) record->sprite = nullptr;
    }
    // Takes the sprite's measures into the record, as OutsideView reads them.
    static void Measure(GraphicsState::Record& record, const Sprite& s) {
        record.sprite = &s;
        record.reach = {std::max(s.pivot.x, 1.f - s.pivot.x), std::max(s.pivot.y, 1.f - s.pivot.y)};
        if (!(s.pixelsPerUnit > 0.f)) {
            record.size = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
            return;
        }
        record.size = {static_cast<float>(s.image.width) / s.pixelsPerUnit, static_cast<float>(s.image.height) / s.pixelsPerUnit};
    }
    static void Remove(SpriteRenderer* r) {
        GraphicsState& g = G();
        const uint32_t id = r->sprite._record;
        GraphicsState::Record* found = RecordOf(id);
        if (!found || found->renderer != r) return;
        GraphicsState::Record& record = *found;
        record.renderer = nullptr;
        record.sprite = nullptr;
        r->sprite._record = RendererSpriteName::kNoRecord;
        g.freeIds.push_back(id);
        g.holes = true;
    }
    static void CloseHoles() {
        GraphicsState& g = G();
        auto& list = g.renderers;
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i].renderer) continue;
            if (kept != i) {
                list[kept] = list[i];
                g.recordOf[list[kept].id] = static_cast<uint32_t>(kept);
            }
            ++kept;
        }
        list.resize(kept);
        g.holes = false;
    }
    // Sorts the list by the keys it holds (as last drawn). Only a few records are out of place
    // (new ones, and those whose key changed), so they are moved in by insertion while that stays
    // cheap; past that budget the list is sorted outright.
    static void Reorder() {
        GraphicsState& g = G();
        auto& list = g.renderers;
        auto before = [](const GraphicsState::Record& a, const GraphicsState::Record& b) {
            if (a.layer != b.layer) return a.layer < b.layer;
            if (a.order != b.order) return a.order < b.order;
            return a.sequence < b.sequence;
        };
        const size_t n = list.size();
        size_t budget = 8 * n + 64;
        bool sorted = true;
        // Only records between these moved: only their places are written back.
        size_t movedFrom = n, movedTo = 0;
        for (size_t i = 1; i < n && sorted; ++i) {
            if (!before(list[i], list[i - 1])) continue;
            const GraphicsState::Record moving = list[i];
            size_t j = i;
            for (; j > 0 && before(moving, list[j - 1]); --j) {
                if (budget-- == 0) {
                    sorted = false;
                    break;
                }
                list[j] = list[j - 1];
            }
            list[j] = moving;
            movedFrom = std::min(movedFrom, j);
            movedTo = i + 1;
        }
        if (!sorted) {
            std::sort(list.begin(), list.end(), before);
            movedFrom = 0;
            movedTo = n;
        }
        for (size_t i = movedFrom; i < movedTo; ++i) g.recordOf[list[i].id] = static_cast<uint32_t>(i);
        g.reorder = false;
    }
    // Listed renderers are enabled on active objects (they leave the list when either changes),
    // so only a destruction queued this frame needs a look, and that is on the component itself.
    static bool Drawable(const SpriteRenderer& r) { return r.enabled() && !r.IsQueuedForDestruction(); }
    // The sprite as last looked up while the renderer still names it and the library it came
    // from is loaded, else the lookup.
    static const Sprite* KnownSpriteOf(const SpriteRenderer& r, uint64_t library) {
        const Sprite* s = r._resolved;
        return s && r._resolvedFor == r.sprite && r._resolvedLibrary == library ? s : nullptr;
    }
    // The sorting group the renderer draws in: the nearest one above it, as the object's parents
    // would give it, looked up again only after a group was made, the remembered one was
    // destroyed or something above the renderer was re-parented.
    static SortingGroup* GroupOf(SpriteRenderer& r) {
        if (r._groupStamp == GroupStamp()) {
            if (!r._hasGroup) return nullptr;
            if (SortingGroup* group = r._group.Get()) return group;
        }
        SortingGroup* group = r.gameObject().GetComponentInParent<SortingGroup>();
        r._group = group;
        r._hasGroup = group != nullptr;
        r._groupStamp = GroupStamp();
        return group;
    }
    // A switched-off group groups nothing: the next one up that is on takes the renderer. Groups
    // are switched on and off without being made or destroyed, so this is asked every frame.
    static SortingGroup* EnabledGroupOf(SpriteRenderer& r) {
        SortingGroup* group = GroupOf(r);
        while (group && !group->enabled()) {
            const Transform* above = group->gameObject().transform().parent();
            group = above ? above->gameObject().GetComponentInParent<SortingGroup>() : nullptr;
        }
        return group;
    }
    static void ForgetGroups(GameObject& object) {
        for (const auto& c : object.components())
            if (typeid(*c) == typeid(SpriteRenderer)) static_cast<SpriteRenderer&>(*c)._groupStamp = 0;
        for (Transform* child : object.transform().children()) ForgetGroups(child->gameObject());
    }
    static void WatchReparenting() {
        static Subscription watch =
            ObjectEvents::ParentChanged().Subscribe([](GameObject& object, Transform*) { ForgetGroups(object); });
    }
    // Asks, some turns ahead, for what the pass will read of a renderer: nothing while its record
    // knows the sprite and it was off screen last frame (most of a crowd); the name and the
    // looked-up sprite beside it while the record does not know the sprite; the fields a draw
    // takes when it was drawn last frame.
    static void PrefetchRenderer(const GraphicsState::Record& record) {
        const SpriteRenderer& r = *record.renderer;
        if (!record.sprite) {
            __builtin_prefetch(&r.sprite);
            __builtin_prefetch(reinterpret_cast<const char*>(&r._resolvedLibrary) + sizeof r._resolvedLibrary - 1);
        }
        if (record.drawn) {
            __builtin_prefetch(&r);
            __builtin_prefetch(&r.color);
            __builtin_prefetch(&r.material);
        }
    }
};

namespace {
// Nearly every renderer names the same few layers: the last answer is checked before the list.
struct LayerLookup {
    std::string name;
    int index = -1;
};
LayerLookup& LastLayerLookup() {
    static LayerLookup last;
    return last;
}
}  // namespace

namespace SortingLayers {
void Set(std::vector<std::string> names) {
    LayerNames() = std::move(names);
    LastLayerLookup().index = -1;
}
const std::vector<std::string>& Names() { return LayerNames(); }
int IndexOf(std::string_view name) {
    LayerLookup& last = LastLayerLookup();
    if (last.index >= 0 && last.name == name) return last.index;
    auto& names = LayerNames();
    auto it = std::find(names.begin(), names.end(), name);
    if (it != names.end()) {
        last.name.assign(name);
        last.index = static_cast<int>(it - names.begin());
        return last.index;
    }
    static std::set<std::string, std::less<>> warned;
    if (!warned.count(name)) {
        warned.insert(std::string(name));
        Log::Warning("Render: Unknown sorting layer '{}'; drawn on Default.", name);
    }
    auto d = std::find(names.begin(), names.end(), "Default");
    return d == names.end() ? 0 : static_cast<int>(d - names.begin());
}
}  // namespace SortingLayers

// ---- components -------------------------------------------------------------------------------

void Material::FloatProperty::Inspect(Fields& f) {
    f("name", name);
    f("value", value);
}
void Material::ColorProperty::Inspect(Fields& f) {
    f("name", name);
    f("value", value);
}

void Material::Inspect(Fields& f) {
    f("shader", shader);
    f("floats", floats);
    f("colors", colors);
}

float Material::GetFloat(std::string_view name, float fallback) const {
    for (const FloatProperty& p : floats)
        if (p.name == name) return p.value;
    return fallback;
}

void Material::SetFloat(std::string_view name, float value) {
    for (FloatProperty& p : floats)
        if (p.name == name) {
            p.value = value;
            return;
        }
    floats.push_back({std::string(name), value});
}

Color Material::GetColor(std::string_view name, Color fallback) const {
    for (const ColorProperty& p : colors)
        if (p.name == name) return p.value;
    return fallback;
}

void Material::SetColor(std::string_view name, Color value) {
    for (ColorProperty& p : colors)
        if (p.name == name) {
            p.value = value;
            return;
        }
    colors.push_back({std::string(name), value});
}

bool Material::HasProperty(std::string_view name) const {
    for (const FloatProperty& p : floats)
        if (p.name == name) return true;
    for (const ColorProperty& p : colors)
        if (p.name == name) return true;
    return false;
}

const Sprite* SpriteRenderer::GetSprite() const {
    if (sprite.empty() || !Graphics::Ready()) return nullptr;
    if (_resolved && _resolvedFor == sprite && _resolvedLibrary == G().library) return _resolved;
    _resolved = &Graphics::Sprites().Get(sprite);
    _resolvedFor = sprite;
    _resolvedLibrary = G().library;
    return _resolved;
}

void SpriteRenderer::Inspect(Fields& f) {
    {
        // Read as a pooled name, so a renderer made from a template copies no name.
        SpriteName read = sprite;
        f("sprite", read);
        SetSprite(read);
    }
    f("color", color);
    f("flipX", flipX);
    f("flipY", flipY);
    f("sortingLayer", sortingLayerName);
    f("sortingOrder", sortingOrder);
}

void RendererSpriteName::Changed() {
    if (_record != kNoRecord) GraphicsAccess::ForgetSprite(_record);
}

void SpriteRenderer::OnEnable() { GraphicsAccess::Add(this); }
void SpriteRenderer::OnDisable() { GraphicsAccess::Remove(this); }

SortingGroup::SortingGroup() { ++GroupStamp(); }

void SortingGroup::Inspect(Fields& f) {
    f("sortingLayer", sortingLayerName);
    f("sortingOrder", sortingOrder);
}

Camera* Camera::main() {
    // Cameras register while enabled, so this is no search over every component.
    Camera* first = nullptr;
    for (Camera* c : G().cameras) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->gameObject().CompareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

void Camera::OnEnable() { G().cameras.push_back(this); }
void Camera::OnDisable() { std::erase(G().cameras, this); }
void SortingGroup::OnEnable() { ++G().sortingGroups; }
void SortingGroup::OnDisable() { --G().sortingGroups; }

CameraView Camera::View() const { return {transform().position(), orthographicSize, backgroundColor}; }

Vec2 Camera::WorldToScreenPoint(Vec2 world) const {
    int w = 0, h = 0;
    Graphics::ScreenSize(w, h);
    const Vec2 down = WorldToScreen(View(), world, w, h);
    return {down.x, static_cast<float>(h) - down.y};
}

Vec2 Camera::ScreenToWorldPoint(Vec2 screen) const {
    int w = 0, h = 0;
    Graphics::ScreenSize(w, h);
    float ppu = static_cast<float>(h) / (2.f * orthographicSize);
    Vec2 c = transform().position();
    return {c.x + (screen.x - static_cast<float>(w) * 0.5f) / ppu, c.y + (screen.y - static_cast<float>(h) * 0.5f) / ppu};
}

void Camera::Inspect(Fields& f) {
    f("orthographicSize", orthographicSize);
    f("backgroundColor", backgroundColor);
}

void Light2D::Inspect(Fields& f) {
    f.Enum("lightType", lightType, {{"Global", LightType::Global}, {"Point", LightType::Point}});
    if (lightType != LightType::Global && lightType != LightType::Point) {
        Log::Warning("{}: lightType {} is neither Global nor Point; the light is a point light.", f.where(),
                     static_cast<int>(lightType));
        lightType = LightType::Point;
    }
    f("color", color);
    f("intensity", intensity);
    f("pointLightOuterRadius", pointLightOuterRadius);
}

void Light2D::OnEnable() { G().lights.push_back(this); }
void Light2D::OnDisable() { std::erase(G().lights, this); }

Color FrameLighting::At(Vec2 world) const {
    float r = 0.f, g = 0.f, b = 0.f;
    bool global = false;
    for (const LightDraw& l : lights) {
        float k = 0.f;
        if (l.kind == LightDraw::Kind::Global) {
            global = true;
            k = l.intensity;
        } else if (l.radius > 0.f) {
            const float d = (world - l.position).Magnitude() / l.radius;
            if (d >= 1.f) continue;
            const float fade = 1.f - d * d;
            k = l.intensity * fade * fade;
        }
        if (!(k > 0.f) || !std::isfinite(k)) continue;
        r += l.color.r * k;
        g += l.color.g * k;
        b += l.color.b * k;
    }
    if (!global) {
        // Without a global light the world is lit as if unlit; point lights cannot brighten it.
        r += 1.f;
        g += 1.f;
        b += 1.f;
    }
    return {Mathf::Clamp01(r), Mathf::Clamp01(g), Mathf::Clamp01(b), 1.f};
}

bool FrameLighting::IsNeutral() const {
    float r = 0.f, g = 0.f, b = 0.f;
    bool global = false;
    for (const LightDraw& l : lights) {
        if (l.kind == LightDraw::Kind::Point) {
            if (l.radius > 0.f && l.intensity > 0.f) return false;
            continue;
        }
        global = true;
        if (!(l.intensity > 0.f)) continue;
        r += l.color.r * l.intensity;
        g += l.color.g * l.intensity;
        b += l.color.b * l.intensity;
    }
    return !global || (r >= 1.f && g >= 1.f && b >= 1.f);
}

// ---- service ----------------------------------------------------------------------------------

namespace Graphics {
void Init(std::unique_ptr<RenderBackend> backend) {
    GraphicsState& g = G();
    g.backend = std::move(backend);
    g.sprites = std::make_unique<SpriteLibrary>();
    ++g.library;
    g.sprites->LoadFolder(Assets::Root() / "sprites", /*lazy=*/true);
    if (!g.hook) g.hook = Loop::AddHook(LoopHook::Render, [] { RenderFrame(); });
    g.sceneLoaded = Scenes::sceneLoaded().Subscribe(
        [](Scene* scene, LoadSceneMode) { if (scene) G().scenesToPaint.push_back(scene->name()); });
}

void PaintSceneSprites(std::string_view scene) {
    GraphicsState& g = G();
    if (!g.sprites) return;
    for (const std::string& name :
         SpritesReachable::FromScene(Assets::Root(), scene, [](std::string_view asset) { return Assets::IsAssetLoaded(asset); }))
        g.sprites->Find(name);
}

void Shutdown() {
    GraphicsState& g = G();
    if (g.hook) Loop::RemoveHook(g.hook);
    g.hook = 0;
    g.sceneLoaded = {};
    g.scenesToPaint.clear();
    g.renderers.clear();
    g.recordOf.clear();
    g.freeIds.clear();
    g.holes = false;
    g.backend.reset();
    g.sprites.reset();
    ++g.library;
}

bool Ready() { return G().sprites != nullptr; }
RenderBackend* Backend() { return G().backend.get(); }

SpriteLibrary& Sprites() {
    GraphicsState& g = G();
    if (!g.sprites) {
        g.sprites = std::make_unique<SpriteLibrary>();
        ++g.library;
    }
    return *g.sprites;
}

void ScreenSize(int& width, int& height) {
    if (G().backend) G().backend->ScreenSize(width, height);
    else {
        width = 1280;
        height = 592;
    }
}

namespace {
// The world rectangle a sprite must touch to be drawn: the view grown by a few pixels, so edge
// snapping and filtering can never show a sprite that was left out. Without a view it is endless
// (nothing is left out).
struct ViewBounds {
    Vec2 center;
    Vec2 half{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
};

ViewBounds BoundsOf(const CameraView& view) {
    int w = 0, h = 0;
    Graphics::ScreenSize(w, h);
    ViewBounds b;
    if (!(view.orthographicSize > 0.f) || !std::isfinite(view.orthographicSize) || w <= 0 || h <= 0) return b;
    const float worldPerPixel = 2.f * view.orthographicSize / static_cast<float>(h);
    const float margin = 4.f * worldPerPixel;
    b.center = view.center;
    b.half = {view.orthographicSize * static_cast<float>(w) / static_cast<float>(h) + margin, view.orthographicSize + margin};
    return b;
}

// True only when the record's sprite lies wholly outside the bounds under any rotation and flip;
// anything not finite (a sprite without a size, endless bounds) is kept: every compare with it
// fails.
bool OutsideView(const ViewBounds& b, const GraphicsState::Record& record, Vec2 position, Vec2 scale) {
    const float w = record.size.x * std::fabs(scale.x);
    const float h = record.size.y * std::fabs(scale.y);
    const float rx = record.reach.x * w, ry = record.reach.y * h;
    const float reach = std::sqrt(rx * rx + ry * ry);
    return std::fabs(position.x - b.center.x) > b.half.x + reach || std::fabs(position.y - b.center.y) > b.half.y + reach;
}

// The band around a sprite: its silhouette in the outline colour, drawn once per compass point
// at the band's width, so what shows past the sprite drawn over it is the band.
void AppendOutline(GraphicsState& g, const Material& m, SpriteDraw d) {
    if (!(m.GetFloat("_ShowOutline") > 0.f)) return;
    const float width = m.GetFloat("_OutlineWidth", 0.04f);
    if (!(width > 0.f) || !std::isfinite(width)) return;
    d.sprite = &g.sprites->Silhouette(*d.sprite);
    d.color = d.color * m.GetColor("_OutlineColor");
    const Vec2 centre = d.position;
    constexpr float kDiagonal = 0.70710678f;
    static constexpr Vec2 kDirections[] = {{1.f, 0.f},         {-1.f, 0.f},         {0.f, 1.f},
                                           {0.f, -1.f},        {kDiagonal, kDiagonal}, {-kDiagonal, kDiagonal},
                                           {kDiagonal, -kDiagonal}, {-kDiagonal, -kDiagonal}};
    for (Vec2 dir : kDirections) {
        d.position = centre + dir * width;
        g.draws.push_back(d);
    }
}
}  // namespace

void RenderFrame() {
    GraphicsState& g = G();
    if (!g.backend) return;
    Camera* cam = Camera::main();
    CameraView view = cam ? cam->View() : CameraView{};
    const ViewBounds bounds = BoundsOf(view);
    g.draws.clear();
    if (g.holes) GraphicsAccess::CloseHoles();
    if (g.reorder) GraphicsAccess::Reorder();
    const uint64_t library = g.library;
    if (g.recordsLibrary != library) {
        for (GraphicsState::Record& record : g.renderers) record.sprite = nullptr;
        g.recordsLibrary = library;
    }
    if (const uint64_t stamps = SpriteStampsIssued(); g.recordsStamps != stamps) {
        for (GraphicsState::Record& record : g.renderers)
            if (record.sprite) GraphicsAccess::Measure(record, *record.sprite);
        g.recordsStamps = stamps;
    }
    const LayerLookup& lastLayer = LastLayerLookup();
    const size_t count = g.renderers.size();
    // The key of the last renderer drawn, to tell whether this frame drew in order.
    SpriteDraw lastDrawn;
    lastDrawn.sortingLayer = std::numeric_limits<int>::min();
    // Most renderers of a crowd are off screen and cost only the reads that find so: the loop is
    // bound by fetching them, so each is asked for well before its turn.
    constexpr size_t kRendererAhead = 16;
    for (size_t i = 0; i < count; ++i) {
        if (i + kRendererAhead < count) {
            GraphicsAccess::PrefetchRenderer(g.renderers[i + kRendererAhead]);
            Poses::Prefetch(g.renderers[i + kRendererAhead].pose);
        }
        GraphicsState::Record& record = g.renderers[i];
        SpriteRenderer* r = record.renderer;
        if (!r) continue;
        // A renderer whose sprite the record knows and that is off screen is left out before
        // anything of the renderer is read; one still to look its sprite up does so only if it is
        // to be drawn.
        const Sprite* s = record.sprite;
        if (!s) {
            s = GraphicsAccess::KnownSpriteOf(*r, library);
            if (!s) {
                if (!GraphicsAccess::Drawable(*r)) continue;
                s = r->GetSprite();
                if (!s) continue;
            }
            GraphicsAccess::Measure(record, *s);
        }
        const detail::Pose& pose = detail::ResolvePose(record.pose);
        const Vec2 position = pose.worldPosition;
        const Vec2 scale = pose.worldScale;
        // Off-screen sprites are left out of the frame: a crowd far from the camera costs no sort.
        // (The flag is written only on a change: a crowd's records stay clean in the cache.)
        if (OutsideView(bounds, record, position, scale) || !GraphicsAccess::Drawable(*r)) {
            if (record.drawn) record.drawn = false;
            continue;
        }
        record.drawn = true;
        SpriteDraw d;
        d.sprite = s;
        d.position = position;
        d.rotation = pose.worldRotation;
        d.scale = scale;
        d.color = r->color;
        d.flipX = r->flipX;
        d.flipY = r->flipY;
        // The layer lookup's remembered answer, checked here rather than through a call for each.
        d.sortingLayer = lastLayer.index >= 0 && lastLayer.name == r->sortingLayerName
                             ? lastLayer.index
                             : SortingLayers::IndexOf(r->sortingLayerName);
        d.order = r->sortingOrder;
        d.sequence = static_cast<uint32_t>(r->creationSequence());
        SortingGroup* group = g.sortingGroups > 0 ? GraphicsAccess::EnabledGroupOf(*r) : nullptr;
        if (group) {
            // The whole group sorts as one: its layer and order, then the member's own order.
            d.sortingLayer = SortingLayers::IndexOf(group->sortingLayerName);
            d.order = group->sortingOrder * 4096 + std::clamp(r->sortingOrder, -2048, 2047);
        }
        record.layer = d.sortingLayer;
        record.order = d.order;
        record.sequence = d.sequence;
        if (DrawsBefore(d, lastDrawn)) g.reorder = true;
        lastDrawn.sortingLayer = d.sortingLayer;
        lastDrawn.order = d.order;
        lastDrawn.sequence = d.sequence;
        if (const Material* m = r->material.get(); m && m->shader == "SpriteOutline") {
            AppendOutline(g, *m, d);
            continue;
        }
        g.draws.push_back(d);
    }
    for (auto& [id, source] : g.drawSources) source(g.draws);
    g.backend->SetLighting(CollectLighting());
    g.backend->DrawFrame(view, g.draws);
    // A new scene's sprites are painted once its first frame is drawn: by then its objects have
    // started and picked the data (skins) they use, and play does not wait on the paint later.
    if (!g.scenesToPaint.empty()) {
        std::vector<std::string> scenes;
        scenes.swap(g.scenesToPaint);
        for (const std::string& scene : scenes) PaintSceneSprites(scene);
    }
}

const FrameLighting& CollectLighting() {
    FrameLighting& out = G().lighting;
    out.lights.clear();
    for (Light2D* l : G().lights) {
        if (!l->isActiveAndEnabled()) continue;
        LightDraw d;
        d.kind = l->lightType == Light2D::LightType::Global ? LightDraw::Kind::Global : LightDraw::Kind::Point;
        d.position = l->transform().position();
        d.color = l->color;
        d.intensity = l->intensity;
        d.radius = l->pointLightOuterRadius;
        out.lights.push_back(d);
    }
    return out;
}

int AddDrawSource(std::function<void(std::vector<SpriteDraw>&)> source) {
    GraphicsState& g = G();
    int id = g.nextDrawSource++;
    g.drawSources.emplace_back(id, std::move(source));
    return id;
}

void RemoveDrawSource(int id) {
    auto& sources = G().drawSources;
    std::erase_if(sources, [id](const auto& s) { return s.first == id; });
}

bool SaveScreenshot(const std::filesystem::path& file) {
    if (!G().backend) {
        Log::Error("Render: No renderer, cannot write the screenshot {}.", file.string());
        return false;
    }
    return G().backend->SaveScreenshot(file);
}
}  // namespace Graphics
