#pragma once
// The one drawing path over SDL_Renderer, shared by the window and the off-screen canvas (headless
// screenshots), so what a screenshot shows is what the window shows: the world's sprites, then
// the UI pass (meshes with SDL_RenderGeometry, text as glyph quads).
#include "platform/render_backend.h"

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

// Where a draw lands on a screen of pixels (y down): the rectangle before rotation, the rotation
// centre inside it (the pivot), SDL's clockwise angle and the mirroring.
struct SdlPlacement {
    SDL_FRect dst{};
    SDL_FPoint center{};
    double angle = 0.0;
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    bool visible = false;  // false when empty or wholly off-screen
    // The part of the image to draw (all of it unless `cropped`): an unrotated sprite far larger
    // than the screen draws only what the screen shows, since the software renderer would
    // otherwise scale the whole image into a buffer of the destination's size.
    SDL_Rect src{};
    bool cropped = false;
};
SdlPlacement PlaceSprite(const CameraView& camera, const SpriteDraw& draw, int width, int height);
// Shrinks an unrotated copy of `src` onto `dst` to the part a width x height screen shows,
// keeping whole texture pixels (the mirrored flags say which way the image runs).
void CropToScreen(SDL_FRect& dst, SDL_Rect& src, bool mirrorX, bool mirrorY, int width, int height);

// Draws sorted lists onto one SDL_Renderer, keeping one texture per sprite for that renderer and
// the most recently used glyph images. Must be destroyed before its renderer.
class SdlSpriteDrawer {
public:
    // Glyph textures kept; the least recently used one goes first, so text that changes every
    // frame cannot pile textures up.
    static constexpr size_t kGlyphCacheCapacity = 768;

    explicit SdlSpriteDrawer(SDL_Renderer* renderer) : _renderer(renderer) {}
    ~SdlSpriteDrawer();
    SdlSpriteDrawer(const SdlSpriteDrawer&) = delete;
    SdlSpriteDrawer& operator=(const SdlSpriteDrawer&) = delete;

    // Clears to the camera's background and draws `sorted` in order, tinted by `lighting` (no
    // present).
    void Draw(const CameraView& camera, const std::vector<SpriteDraw>& sorted, int width, int height,
              const FrameLighting& lighting = {});
    // Draws the UI pass over what is there, in order.
    void DrawUi(const std::vector<UiDraw>& ui, int width, int height);
    void ReleaseTextures();
    size_t GlyphTextureCount() const { return _glyphs.size(); }

private:
    struct Glyph {
        SDL_Texture* texture = nullptr;  // nullptr: nothing to draw (cached too)
        std::list<uint64_t>::iterator use;
    };
    SDL_Texture* GlyphTexture(const UiGlyphKey& key);
    // Draws a mesh that is all axis-aligned, single-colour quads over whole texels with scaled
    // copies; false (nothing drawn) for any other mesh.
    bool DrawQuads(const UiDraw& d, SDL_Texture* texture, int width, int height);
    struct Quad {
        SDL_FRect dst;
        SDL_Rect src;
        SDL_RendererFlip flip;
        Color color;
    };
    std::vector<Quad> _quads;

    struct Cached {
        SDL_Texture* texture = nullptr;
        uint64_t stamp = 0;
        const uint8_t* pixels = nullptr;
        int width = 0, height = 0;
    };
    SDL_Texture* TextureFor(const Sprite& sprite);
    // Multiplies what is drawn by a coarse light map (one texel per kLightCell pixels, filtered).
    void DrawLighting(const CameraView& camera, const FrameLighting& lighting, int width, int height);
    static constexpr int kLightCell = 4;
    SDL_Texture* _lightMap = nullptr;
    int _lightMapWidth = 0, _lightMapHeight = 0;
    std::vector<uint8_t> _lightPixels;

    SDL_Renderer* _renderer;
    std::unordered_map<const Sprite*, Cached> _textures;
    std::unordered_map<uint64_t, Glyph> _glyphs;
    std::list<uint64_t> _glyphUse;  // most recent first
    std::vector<SDL_Vertex> _vertices;
    bool _reportedFailure = false;
};

// An off-screen RGBA surface with a software renderer: no video subsystem or display needed.
class SdlCanvas {
public:
    // nullptr (and an error log) when the surface or renderer cannot be made.
    static std::unique_ptr<SdlCanvas> Create(int width, int height);
    ~SdlCanvas();
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    int Width() const { return _width; }
    int Height() const { return _height; }
    void Draw(const CameraView& camera, const std::vector<SpriteDraw>& sorted, const std::vector<UiDraw>& ui = {},
              const FrameLighting& lighting = {});
    bool SavePng(const std::filesystem::path& file);
    const SdlSpriteDrawer& drawer() const { return *_drawer; }

private:
    SdlCanvas() = default;
    int _width = 0, _height = 0;
    SDL_Surface* _surface = nullptr;
    SDL_Renderer* _renderer = nullptr;
    std::unique_ptr<SdlSpriteDrawer> _drawer;
};

// Redraws a recorded frame into `canvas` (made again when the size changed) and writes it as PNG.
// Both backends take their screenshots this way. False, with an error log, on failure.
bool SaveFrameAsPng(std::unique_ptr<SdlCanvas>& canvas, int width, int height, const CameraView& camera,
                    const std::vector<SpriteDraw>& sorted, const std::vector<UiDraw>& ui,
                    const std::filesystem::path& file, const FrameLighting& lighting = {});

// Every event the window backend's PumpEvents sees is passed on here first; an empty function
// removes the hook. The window backend itself feeds the input system, and through it the UI
// pointer, from every event (platform/sdl/sdl_input.h).
void SetSdlEventHook(std::function<void(const SDL_Event&)> hook);
