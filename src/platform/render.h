#pragma once
// Scene-side rendering: sprite renderers, sorting layers and groups, orthographic cameras, and
// the graphics service that turns them into a draw list for the backend each frame.
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/render_backend.h"
#include "platform/sprites.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace SortingLayers {
// Names in draw order (first is drawn first); the project's settings give the list.
void Set(std::vector<std::string> names);
const std::vector<std::string>& Names();
// Index of a layer name; the "Default" layer for an unknown name (logged once).
int IndexOf(std::string_view name);
}  // namespace SortingLayers

// How a renderer draws its sprite: a shader by name and its named properties. A renderer holds its
// own instance (copy the asset), so changing one renderer's properties leaves the others alone.
// Shaders: "Sprite" (the default) draws the sprite as it is; "SpriteOutline" draws only a band of
// "_OutlineColor", "_OutlineWidth" world units wide, around the sprite's visible pixels, and only
// while "_ShowOutline" is above 0 (put it behind the sprite it outlines).
class Material : public DataAsset {
public:
    struct FloatProperty {
        std::string name;
        float value = 0.f;
        void Inspect(Fields& f);
    };
    struct ColorProperty {
        std::string name;
        Color value = Color::White();
        void Inspect(Fields& f);
    };
    std::string shader = "Sprite";
    std::vector<FloatProperty> floats;
    std::vector<ColorProperty> colors;

    float GetFloat(std::string_view name, float fallback = 0.f) const;
    void SetFloat(std::string_view name, float value);
    Color GetColor(std::string_view name, Color fallback = Color::White()) const;
    void SetColor(std::string_view name, Color value);
    bool HasProperty(std::string_view name) const;
    void Inspect(Fields& f) override;
};

class SortingGroup;

// A renderer's sprite name: a pooled name that, whenever it changes, has the sprite pass look the
// renderer's sprite up again (the pass keeps what it looked up and otherwise leaves the renderer
// unread while it is off screen). Copies carry the name only.
class RendererSpriteName : public SpriteName {
public:
    RendererSpriteName() = default;
    RendererSpriteName(const RendererSpriteName& other) : SpriteName(other) {}
    RendererSpriteName& operator=(const RendererSpriteName& other) { return *this = static_cast<const SpriteName&>(other); }
    RendererSpriteName& operator=(const SpriteName& name) {
        if (static_cast<const SpriteName&>(*this) == name) return *this;
        SpriteName::operator=(name);
        Changed();
        return *this;
    }
    RendererSpriteName& operator=(std::string_view name) {
        if (str() == name) return *this;
        SpriteName::operator=(name);
        Changed();
        return *this;
    }
    RendererSpriteName& operator=(const char* name) { return *this = std::string_view(name); }
    RendererSpriteName& operator=(const std::string& name) { return *this = std::string_view(name); }
    void assign(std::string_view name) { *this = name; }
    void clear() {
        // An empty name has no sprite to forget.
        const bool had = !empty();
        SpriteName::clear();
        if (had) Changed();
    }

private:
    friend struct GraphicsAccess;
    void Changed();
    static constexpr uint32_t kNoRecord = ~uint32_t{0};
    uint32_t _record = kNoRecord;  // its renderer's entry in the graphics service's list while enabled
};

class SpriteRenderer final : public Component {
public:
    RendererSpriteName sprite;  // name in the sprite library

private:
    // Beside the name: the sprite pass reads these for every renderer, in view or not, so they
    // share the name's cache lines (the fields the pass reads only for sprites in view follow).
    // Names are pooled, so telling whether the looked-up sprite is still the named one compares
    // two pointers.
    mutable const Sprite* _resolved = nullptr;
    mutable SpriteName _resolvedFor;         // the name `_resolved` was looked up for
    mutable uint64_t _resolvedLibrary = 0;   // the sprite library it was looked up in

public:
    Color color = Color::White();
    bool flipX = false;
    bool flipY = false;
    std::string sortingLayerName = "Default";
    int sortingOrder = 0;
    // None: the plain sprite shader.
    std::shared_ptr<Material> material;

    // Setting the name it already shows keeps the looked-up sprite (and copies nothing).
    void SetSprite(std::string_view name) {
        if (sprite == name) return;
        sprite = name;
        _resolved = nullptr;
    }
    const Sprite* GetSprite() const;
    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct GraphicsAccess;
    // The sorting group above it as last looked up, good while no group was made since and no
    // ancestor was re-parented.
    Ref<SortingGroup> _group;
    uint64_t _groupStamp = 0;
    bool _hasGroup = false;
};

// Draws every renderer below it as one unit at its own layer and order (children keep their
// relative order inside the group).
class SortingGroup final : public Component {
public:
    SortingGroup();
    std::string sortingLayerName = "Default";
    int sortingOrder = 0;
    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

class Camera final : public Component {
public:
    float orthographicSize = 7.f;  // half the view height in world units
    Color backgroundColor{0.55f, 0.7f, 0.85f, 1.f};

    // The first enabled camera tagged "MainCamera", else the first enabled camera.
    static Camera* main();
    // Screen points in pixels from the bottom-left corner, y up (as the pointer reports them).
    Vec2 WorldToScreenPoint(Vec2 world) const;
    Vec2 ScreenToWorldPoint(Vec2 screen) const;
    CameraView View() const;
    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// A 2D light: a global light tints the whole world pass, a point light brightens a disc of
// `pointLightOuterRadius` around its object (see LightDraw). Only enabled lights count.
class Light2D final : public Component {
public:
    enum class LightType : uint8_t { Global = 0, Point = 1 };
    LightType lightType = LightType::Point;
    Color color = Color::White();
    float intensity = 1.f;
    float pointLightOuterRadius = 3.f;

    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

namespace Graphics {
// Installs the backend and loads the sprite library from assets/sprites.
void Init(std::unique_ptr<RenderBackend> backend);
void Shutdown();
bool Ready();
RenderBackend* Backend();
SpriteLibrary& Sprites();
void ScreenSize(int& width, int& height);
// Builds this frame's draw list and draws it (run by the frame loop's render hook).
void RenderFrame();
// Paints every sprite the scene's files can name (see SpritesReachable), so none is painted on
// first use in play. Run after the first frame of each scene loaded; tests call it directly.
void PaintSceneSprites(std::string_view scene);
bool SaveScreenshot(const std::filesystem::path& file);
// Extra world drawables (particles): each source appends its draws after the sprite renderers'
// every frame. Returns an id for RemoveDrawSource (never 0).
int AddDrawSource(std::function<void(std::vector<SpriteDraw>&)> source);
// The enabled lights as this frame hands them to the backend (rewritten by the next call).
const FrameLighting& CollectLighting();
void RemoveDrawSource(int id);
}  // namespace Graphics
