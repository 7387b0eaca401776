/*
 * Draws sprites, lighting and UI with an SDL renderer, either in a window or on an off-screen
 * surface. DrawFrame sorts the sprites, collects the UI and keeps both; the sprite drawer then
 * clears the target, copies the sprites, multiplies the light map over them and puts the UI on
 * top, unlit. Textures are cached inside the drawer and belong to its renderer, so the drawer must
 * go before the renderer does. A screenshot replays the kept frame on a canvas that has a software
 * renderer and a drawer of its own.
 */
#include "platform/sdl/sdl_render.h"

#include "platform/log.h"
#include "platform/sdl/sdl_input.h"
#include "platform/ui/ui_font.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace {

// Values outside 0 to 1 are clamped before rounding; 0.5 becomes 128.
Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(Mathf::Clamp01(v) * 255.f)); }

SDL_Vertex ToSdl(const UiDrawVertex& v, int height) {
    // The UI's screen runs up from the bottom; SDL's runs down from the top.
    return {{v.position.x, static_cast<float>(height) - v.position.y},
            {ToByte(v.color.r), ToByte(v.color.g), ToByte(v.color.b), ToByte(v.color.a)},
            {v.uv.x, v.uv.y}};
}

// Packs the key into one number: codepoint in bits 0 to 20, pixel size from bit 21, outline from
// 37, weight at 45. That leaves 16 bits for the size and 8 for the outline; wider values would run
// into the next field and mix up glyphs.
uint64_t GlyphId(const UiGlyphKey& k) {
    return static_cast<uint64_t>(k.codepoint & 0x1FFFFFu) | (static_cast<uint64_t>(k.pixelSize) << 21) |
           (static_cast<uint64_t>(k.outline) << 37) | (static_cast<uint64_t>(k.bold ? 1 : 0) << 45);
}

// A function-local static, so the hook can be set before a window exists.
std::function<void(const SDL_Event&)>& EventHook() {
    static std::function<void(const SDL_Event&)> hook;
    return hook;
}

}  // namespace

// The caller keeps the canvas between calls. While the size stays the same it is reused together
// with its cached textures; another size makes a new one.
bool SaveFrameAsPng(std::unique_ptr<SdlCanvas>& canvas, int width, int height, const CameraView& camera,
                    const std::vector<SpriteDraw>& sorted, const std::vector<UiDraw>& ui,
                    const std::filesystem::path& file, const FrameLighting& lighting) {
    if (!canvas || canvas->Width() != width || canvas->Height() != height) {
        // The old surface is freed before the new one is made, so both are not in memory at once.
        canvas.reset();
        canvas = SdlCanvas::Create(width, height);
    }
    if (!canvas) {
        Log::Error("Render: cannot write screenshot {}: no off-screen canvas", file.string());
        return false;
    }
    canvas->Draw(camera, sorted, ui, lighting);
    return canvas->SavePng(file);
}

// Replaces the hook set before; an empty function turns it off, as PumpEvents tests it before
// calling.
void SetSdlEventHook(std::function<void(const SDL_Event&)> hook) { EventHook() = std::move(hook); }

void CropToScreen(SDL_FRect& dst, SDL_Rect& src, bool mirrorX, bool mirrorY, int width, int height) {
    // One axis at a time: the screen's span of the destination, back to whole image pixels
    // (rounded outward), and the destination shrunk to exactly those pixels.
    auto crop = [](float& d0, float& dw, int& s0, int& sw, float screen, bool mirrored) {
        const float lo = std::max(d0, 0.f), hi = std::min(d0 + dw, screen);
        // An axis with nothing on screen, or without source pixels, is left as it was.
        if (!(hi > lo) || sw <= 0) return;
        // Take a screen of 100 and 4 image pixels drawn from -50 over 400. One image pixel covers
        // 100, the screen shows 0.5 to 1.5 of them, and rounding outward keeps pixels 0 and 1,
        // drawn from -50 over 200.
        const float perPixel = dw / static_cast<float>(sw);
        float u0 = (lo - d0) / perPixel, u1 = (hi - d0) / perPixel;
        if (mirrored) {
            // A mirrored image shows its last pixels first, so the span is counted from the other
            // end: 0.5 to 1.5 of 4 becomes 2.5 to 3.5.
            const float m0 = static_cast<float>(sw) - u1, m1 = static_cast<float>(sw) - u0;
            u0 = m0;
            u1 = m1;
        }
        const int a = std::clamp(static_cast<int>(std::floor(u0)), 0, sw);
        // The lower bound keeps at least one pixel, even where the span rounds to nothing.
        const int b = std::clamp(static_cast<int>(std::ceil(u1)), std::min(a + 1, sw), sw);
        // Distance in image pixels from the destination's old start to the first pixel kept; when
        // mirrored, that start shows the image's far end.
        const float from = mirrored ? static_cast<float>(sw - b) : static_cast<float>(a);
        d0 += from * perPixel;
        dw = static_cast<float>(b - a) * perPixel;
        s0 += a;
        sw = b - a;
    };
    crop(dst.x, dst.w, src.x, src.w, static_cast<float>(width), mirrorX);
    crop(dst.y, dst.h, src.y, src.h, static_cast<float>(height), mirrorY);
}

// Works out where and how a sprite is copied, without drawing. The sprite pointer must be set,
// which Draw checks first. A camera or sprite without a usable size gets the default placement
// back.
SdlPlacement PlaceSprite(const CameraView& camera, const SpriteDraw& draw, int width, int height) {
    SdlPlacement out;
    const Sprite& sprite = *draw.sprite;
    if (!(camera.orthographicSize > 0.f) || !(sprite.pixelsPerUnit > 0.f) || height <= 0) return out;
    // The orthographic size is half the view's height: size 5 on 720 pixels makes 72 pixels per
    // world unit. An image 64 pixels wide at 32 per unit is then 144 pixels wide.
    const float screenPerWorld = static_cast<float>(height) / (2.f * camera.orthographicSize);
    const float w = static_cast<float>(sprite.image.width) / sprite.pixelsPerUnit * std::fabs(draw.scale.x) * screenPerWorld;
    const float h = static_cast<float>(sprite.image.height) / sprite.pixelsPerUnit * std::fabs(draw.scale.y) * screenPerWorld;
    if (!(w > 0.f) || !(h > 0.f)) return out;

    // Mirroring happens in the sprite's own space, before rotation, so the pivot stays put and
    // the image swings to the other side of it.
    const bool mirrorX = draw.flipX != (draw.scale.x < 0.f);
    // A flip and a negative scale cancel each other out, as on the other axis.
    const bool mirrorY = draw.flipY != (draw.scale.y < 0.f);
    // The pivot's distance from the left edge: at 0.25 of a width of 100 it is 25, or 75 when
    // mirrored.
    const float cx = (mirrorX ? 1.f - sprite.pivot.x : sprite.pivot.x) * w;
    const float cy = (mirrorY ? sprite.pivot.y : 1.f - sprite.pivot.y) * h;  // image rows run down
    const Vec2 at = WorldToScreen(camera, draw.position, width, height);

    out.dst = {at.x - cx, at.y - cy, w, h};
    out.center = {cx, cy};
    out.angle = -static_cast<double>(draw.rotation);  // SDL turns clockwise on a y-down screen
    out.flip = static_cast<SDL_RendererFlip>((mirrorX ? SDL_FLIP_HORIZONTAL : 0) | (mirrorY ? SDL_FLIP_VERTICAL : 0));
    if (std::fmod(draw.rotation, 360.f) == 0.f) {
        // Unrotated: snap the edges to whole pixels so tiles laid side by side leave no seam.
        float x0 = std::round(out.dst.x), y0 = std::round(out.dst.y);
        // The far edge is rounded by itself instead of adding a rounded width. From 10.4 with
        // width 20.3 the edges become 10 and 31, and a neighbour starting at 30.7 starts at 31
        // too. A thin sprite keeps at least one pixel.
        float x1 = std::max(std::round(out.dst.x + w), x0 + 1.f), y1 = std::max(std::round(out.dst.y + h), y0 + 1.f);
        out.dst = {x0, y0, x1 - x0, y1 - y0};
        // Measured again from the snapped corner, so the pivot stays at the same screen point.
        out.center = {at.x - x0, at.y - y0};
        out.angle = 0.0;
    }

    // The farthest corner from the pivot bounds the image under any rotation.
    float rx = std::max(cx, w - cx), ry = std::max(cy, h - cy);
    // For an image of 30 by 40 with its pivot in the middle this is 25. The test below may let
    // through a sprite just outside the screen, but drops none that shows.
    float reach = std::sqrt(rx * rx + ry * ry);
    out.visible = at.x + reach >= 0.f && at.x - reach <= static_cast<float>(width) && at.y + reach >= 0.f &&
                  at.y - reach <= static_cast<float>(height);
    out.src = {0, 0, sprite.image.width, sprite.image.height};
    // Cropping works along the screen's axes, so only unrotated images qualify, and only those
    // more than twice the screen's size on one axis.
    if (out.visible && out.angle == 0.0 &&
        (out.dst.w > 2.f * static_cast<float>(width) || out.dst.h > 2.f * static_cast<float>(height))) {
        CropToScreen(out.dst, out.src, mirrorX, mirrorY, width, height);
        // Without rotation the centre has no effect, and the old one no longer fits the cropped
        // rectangle.
        out.center = {0.f, 0.f};
        out.cropped = true;
    }
    return out;
}

SdlSpriteDrawer::~SdlSpriteDrawer() { ReleaseTextures(); }

// Empties the caches; later draws build again what they need. The renderer must still exist here.
void SdlSpriteDrawer::ReleaseTextures() {
    for (auto& [sprite, cached] : _textures)
        if (cached.texture) SDL_DestroyTexture(cached.texture);
    _textures.clear();
    for (auto& [id, glyph] : _glyphs)
        if (glyph.texture) SDL_DestroyTexture(glyph.texture);
    _glyphs.clear();
    _glyphUse.clear();
    if (_lightMap) SDL_DestroyTexture(_lightMap);
    _lightMap = nullptr;
    _lightMapWidth = _lightMapHeight = 0;
}

// Returns the glyph's texture, which the cache owns, or null when there is nothing to draw. Null
// results are cached too, so a blank or unavailable glyph isn't rendered again in each frame.
SDL_Texture* SdlSpriteDrawer::GlyphTexture(const UiGlyphKey& key) {
    const uint64_t id = GlyphId(key);
    if (auto it = _glyphs.find(id); it != _glyphs.end()) {
        // Moving the list node to the front leaves the iterator stored with the glyph valid.
        _glyphUse.splice(_glyphUse.begin(), _glyphUse, it->second.use);
        return it->second.texture;
    }
    // The back of the list holds the glyph unused for longest. Map entry and list node go
    // together, so the two stay in step.
    while (_glyphs.size() >= kGlyphCacheCapacity && !_glyphUse.empty()) {
        auto old = _glyphs.find(_glyphUse.back());
        if (old != _glyphs.end()) {
            if (old->second.texture) SDL_DestroyTexture(old->second.texture);
            _glyphs.erase(old);
        }
        _glyphUse.pop_back();
    }
    SDL_Texture* texture = nullptr;
    UiGlyphBitmap bitmap;
    if (UiFont::Render(key, bitmap)) {
        texture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, bitmap.width, bitmap.height);
        if (texture && SDL_UpdateTexture(texture, nullptr, bitmap.rgba.data(), bitmap.width * 4) == 0) {
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        } else {
            // Logged once per drawer; the flag is shared with the sprite textures and the light
            // map, so a failure in each frame doesn't fill the log.
            if (!_reportedFailure) Log::Error("Render: cannot make a glyph texture: {}", SDL_GetError());
            _reportedFailure = true;
            if (texture) SDL_DestroyTexture(texture);
            texture = nullptr;
        }
    }
    _glyphUse.push_front(id);
    // The glyph keeps its place in the use list, so a later hit moves it without a search.
    _glyphs[id] = {texture, _glyphUse.begin()};
    return texture;
}

bool SdlSpriteDrawer::DrawQuads(const UiDraw& d, SDL_Texture* texture, int width, int height) {
    // Images and sliced images are axis-aligned quads of one colour over whole texture pixels:
    // those go through the scaled copy, which samples exactly, where the triangle path of the
    // software renderer shifts magnified textures by half a texel and breaks past a few thousand
    // pixels. Plain-colour quads (no texture) are filled as rectangles with the same whole-pixel
    // edges, so they meet textured neighbours exactly. Anything else (turned, tinted per corner,
    // between texels) keeps the triangles.
    const int tw = texture ? d.sprite->image.width : 1, th = texture ? d.sprite->image.height : 1;
    // A quad is six indices, two triangles. This loop only checks and collects: it returns false
    // before anything has been drawn, so the caller can draw the whole mesh as triangles without
    // doubling a part of it.
    if (d.indices.size() % 6 != 0 || d.vertices.size() < 4) return false;
    _quads.clear();
    for (size_t q = 0; q < d.indices.size(); q += 6) {
        int corner[4];
        int n = 0;
        for (size_t k = q; k < q + 6; ++k) {
            const int i = d.indices[k];
            if (i < 0 || static_cast<size_t>(i) >= d.vertices.size()) return false;
            // Gathers the distinct corners: 0, 1, 2, 2, 3, 0 gives 0, 1, 2, 3. More or fewer than
            // four means the six indices are no plain quad.
            if (std::find(corner, corner + n, i) == corner + n) {
                if (n == 4) return false;
                corner[n++] = i;
            }
        }
        if (n != 4) return false;
        const UiDrawVertex& first = d.vertices[static_cast<size_t>(corner[0])];
        float x0 = first.position.x, x1 = x0, y0 = first.position.y, y1 = y0;
        for (int c : corner) {
            const Vec2 p = d.vertices[static_cast<size_t>(c)].position;
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        if (!(x1 > x0) || !(y1 > y0)) continue;  // nothing to see
        // Each corner must sit on the box's corners, its uv following the box.
        float uLeft = 0, uRight = 0, vTop = 0, vBottom = 0;
        for (int c : corner) {
            const UiDrawVertex& v = d.vertices[static_cast<size_t>(c)];
            // Exact comparison works here, as the box's edges were copied from these same
            // positions.
            const bool left = v.position.x == x0, right = v.position.x == x1;
            const bool bottom = v.position.y == y0, top = v.position.y == y1;
            if (!(left || right) || !(bottom || top)) return false;
            if (!(v.color.r == first.color.r && v.color.g == first.color.g && v.color.b == first.color.b &&
                  v.color.a == first.color.a))
                return false;
            (left ? uLeft : uRight) = v.uv.x;
            (top ? vTop : vBottom) = v.uv.y;
        }
        // The loop above kept the last uv seen for each edge. This one checks that both corners of
        // an edge agree, which fails for a turned or skewed image.
        for (int c : corner) {
            const UiDrawVertex& v = d.vertices[static_cast<size_t>(c)];
            if (v.uv.x != (v.position.x == x0 ? uLeft : uRight) || v.uv.y != (v.position.y == y1 ? vTop : vBottom))
                return false;
        }
        // True when the coordinate lands on a texel edge within a thousandth: 0.25 of 64 is 16 and
        // passes, 0.3 of 64 is 19.2 and doesn't.
        auto texel = [](float uv, int size, int& out) {
            const float t = uv * static_cast<float>(size);
            out = static_cast<int>(std::lround(t));
            return std::fabs(t - static_cast<float>(out)) < 1e-3f;
        };
        // A plain colour has no image, so it gets a source of one pixel, enough for the crop below
        // to work with.
        int sx0 = 0, sx1 = 1, sy0 = 0, sy1 = 1;
        if (texture && (!texel(std::min(uLeft, uRight), tw, sx0) || !texel(std::max(uLeft, uRight), tw, sx1) ||
                        !texel(std::min(vTop, vBottom), th, sy0) || !texel(std::max(vTop, vBottom), th, sy1) ||
                        sx1 <= sx0 || sy1 <= sy0))
            return false;
        // Snap the edges (not the origin and size) to whole pixels: the renderer rounds each
        // quad on its own, and the slices of a panel must meet edge to edge at any scale, or a
        // translucent panel shows a seam where two of them overlap or leave a gap.
        const float left = std::round(x0), right = std::round(x1);
        // Quads that share an edge compute it from the same y, so they round alike: 600 - 100.4 is
        // 499.6 and becomes 500 for both.
        const float top = std::round(static_cast<float>(height) - y1), bottom = std::round(static_cast<float>(height) - y0);
        if (!(right > left) || !(bottom > top)) continue;  // thinner than a pixel once snapped
        Quad quad;
        quad.dst = {left, top, right - left, bottom - top};
        quad.src = {sx0, sy0, sx1 - sx0, sy1 - sy0};
        // The source rectangle runs from the smaller to the larger coordinate, so a reversed order
        // is given to SDL as a flip. Image rows run down, so v is normally smaller at the top.
        quad.flip = static_cast<SDL_RendererFlip>((uLeft > uRight ? SDL_FLIP_HORIZONTAL : 0) |
                                                  (vTop > vBottom ? SDL_FLIP_VERTICAL : 0));
        quad.color = first.color;
        _quads.push_back(quad);
    }
    for (Quad& quad : _quads) {
        if (quad.dst.x >= static_cast<float>(width) || quad.dst.y >= static_cast<float>(height) ||
            quad.dst.x + quad.dst.w <= 0.f || quad.dst.y + quad.dst.h <= 0.f)
            continue;
        if (quad.dst.w > 2.f * static_cast<float>(width) || quad.dst.h > 2.f * static_cast<float>(height))
            CropToScreen(quad.dst, quad.src, quad.flip & SDL_FLIP_HORIZONTAL, quad.flip & SDL_FLIP_VERTICAL, width,
                         height);
        if (!texture) {
            // Whole pixels already; clipped to the screen so a huge cover stays in int range.
            const float x0 = std::max(quad.dst.x, -1.f), y0 = std::max(quad.dst.y, -1.f);
            const float x1 = std::min(quad.dst.x + quad.dst.w, static_cast<float>(width) + 1.f);
            const float y1 = std::min(quad.dst.y + quad.dst.h, static_cast<float>(height) + 1.f);
            const SDL_Rect r{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
            // The fill blends only because DrawUi set the renderer's blend mode beforehand; this
            // method doesn't set it.
            SDL_SetRenderDrawColor(_renderer, ToByte(quad.color.r), ToByte(quad.color.g), ToByte(quad.color.b),
                                   ToByte(quad.color.a));
            SDL_RenderFillRect(_renderer, &r);
            continue;
        }
        SDL_SetTextureColorMod(texture, ToByte(quad.color.r), ToByte(quad.color.g), ToByte(quad.color.b));
        SDL_SetTextureAlphaMod(texture, ToByte(quad.color.a));
        SDL_RenderCopyExF(_renderer, texture, &quad.src, &quad.dst, 0.0, nullptr, quad.flip);
    }
    if (texture) {
        // The cache shares this texture with other draws, so the tint is taken off again.
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }
    return true;
}

// Draws in list order, later entries over earlier ones. A mesh takes the quad path when it can and
// triangles otherwise; text is drawn glyph by glyph, each with its own texture.
void SdlSpriteDrawer::DrawUi(const std::vector<UiDraw>& ui, int width, int height) {
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    static const int kQuad[6] = {0, 1, 2, 2, 3, 0};
    for (const UiDraw& d : ui) {
        if (d.kind == UiDraw::Kind::Mesh) {
            if (d.vertices.empty() || d.indices.size() < 3) continue;
            SDL_Texture* texture = d.sprite ? TextureFor(*d.sprite) : nullptr;
            // An image whose texture can't be made is left out, as without one it would show as a
            // plain block of colour.
            if (d.sprite && !texture) continue;
            if ((texture || !d.sprite) && DrawQuads(d, texture, width, height)) continue;
            _vertices.clear();
            for (const UiDrawVertex& v : d.vertices) _vertices.push_back(ToSdl(v, height));
            // The count is cut to whole triangles: 8 indices draw as 6.
            SDL_RenderGeometry(_renderer, texture, _vertices.data(), static_cast<int>(_vertices.size()), d.indices.data(),
                               static_cast<int>(d.indices.size() / 3 * 3));
            continue;
        }
        // A glyph takes four vertices, so the shorter list decides: 10 glyphs with 36 vertices
        // draw 9.
        const size_t quads = std::min(d.glyphs.size(), d.vertices.size() / 4);
        for (size_t q = 0; q < quads; ++q) {
            SDL_Texture* texture = GlyphTexture(d.glyphs[q]);
            if (!texture) continue;
            SDL_Vertex quad[4];
            for (size_t k = 0; k < 4; ++k) quad[k] = ToSdl(d.vertices[q * 4 + k], height);
            SDL_RenderGeometry(_renderer, texture, quad, 4, kQuad, 6);
        }
    }
}

// Returns the cached texture for a sprite, made again when its stamp, pixel address or size has
// changed. The cache owns it. Null comes back when the image has no size or too few bytes for it.
SDL_Texture* SdlSpriteDrawer::TextureFor(const Sprite& sprite) {
    const SpriteImage& image = sprite.image;
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return nullptr;
    Cached& cached = _textures[&sprite];
    // The same address may hold a different sprite later (a library reloaded or rebuilt).
    if (cached.texture && cached.stamp == sprite.stamp && cached.pixels == image.rgba.data() &&
        cached.width == image.width && cached.height == image.height)
        return cached.texture;
    if (cached.texture) SDL_DestroyTexture(cached.texture);
    cached = {};

    SDL_Texture* texture =
        SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, image.width, image.height);
    if (!texture || SDL_UpdateTexture(texture, nullptr, image.rgba.data(), image.width * 4) != 0) {
        if (!_reportedFailure) Log::Error("Render: cannot make a texture for sprite '{}': {}", sprite.name, SDL_GetError());
        _reportedFailure = true;
        if (texture) SDL_DestroyTexture(texture);
        // Removing the entry means the next draw tries again, unlike glyphs, whose failures stay
        // cached.
        _textures.erase(&sprite);
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    cached = {texture, sprite.stamp, image.rgba.data(), image.width, image.height};
    return texture;
}

// Computes the light on a coarse grid and stretches it over the screen, letting the renderer's
// linear filter fill in between. This asks for far fewer light values than one per pixel.
void SdlSpriteDrawer::DrawLighting(const CameraView& camera, const FrameLighting& lighting, int width, int height) {
    if (lighting.IsNeutral() || !(camera.orthographicSize > 0.f) || width <= 0 || height <= 0) return;
    // Rounded up, plus one for the far edge: with cells of 16 pixels, say, a width of 100 needs 7
    // cells and so 8 columns.
    const int mw = (width + kLightCell - 1) / kLightCell + 1, mh = (height + kLightCell - 1) / kLightCell + 1;
    if (!_lightMap || mw != _lightMapWidth || mh != _lightMapHeight) {
        if (_lightMap) SDL_DestroyTexture(_lightMap);
        _lightMap = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, mw, mh);
        _lightMapWidth = mw;
        _lightMapHeight = mh;
        if (!_lightMap) {
            if (!_reportedFailure) Log::Error("render: cannot make the light map: {}", SDL_GetError());
            _reportedFailure = true;
            return;
        }
        // Multiplies what is already drawn: white leaves a pixel as it is and black hides it. The
        // pass must therefore follow the sprites and come before the UI.
        SDL_SetTextureBlendMode(_lightMap, SDL_BLENDMODE_MOD);
        SDL_SetTextureScaleMode(_lightMap, SDL_ScaleModeLinear);
    }
    // Texel (i, j) holds the light at screen pixel (i, j) x kLightCell; the map reaches one cell
    // past the screen so the last column and row are covered.
    const float worldPerPixel = 2.f * camera.orthographicSize / static_cast<float>(height);
    _lightPixels.resize(static_cast<size_t>(mw) * static_cast<size_t>(mh) * 4);
    for (int j = 0; j < mh; ++j) {
        // Row 0 is the top of the screen and so the highest world y. With size 5 it lies 5 units
        // above the camera's centre, and y falls as j grows.
        const float wy = camera.center.y + (static_cast<float>(height) * 0.5f - static_cast<float>(j * kLightCell)) * worldPerPixel;
        for (int i = 0; i < mw; ++i) {
            const float wx = camera.center.x + (static_cast<float>(i * kLightCell) - static_cast<float>(width) * 0.5f) * worldPerPixel;
            const Color c = lighting.At({wx, wy});
            uint8_t* p = &_lightPixels[(static_cast<size_t>(j) * static_cast<size_t>(mw) + static_cast<size_t>(i)) * 4];
            p[0] = ToByte(c.r);
            p[1] = ToByte(c.g);
            p[2] = ToByte(c.b);
            p[3] = 255;
        }
    }
    SDL_UpdateTexture(_lightMap, nullptr, _lightPixels.data(), mw * 4);
    // Larger than the screen by design, so that a cell keeps its exact size; the overhang is
    // clipped.
    const SDL_FRect dst{0.f, 0.f, static_cast<float>(mw * kLightCell), static_cast<float>(mh * kLightCell)};
    SDL_RenderCopyF(_renderer, _lightMap, nullptr, &dst);
}

// Clears the target and draws the sprites in the order given, so the list must already be sorted
// from back to front.
void SdlSpriteDrawer::Draw(const CameraView& camera, const std::vector<SpriteDraw>& sorted, int width, int height,
                           const FrameLighting& lighting) {
    const Color& bg = camera.background;
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, ToByte(bg.r), ToByte(bg.g), ToByte(bg.b), ToByte(bg.a));
    SDL_RenderClear(_renderer);
    for (const SpriteDraw& draw : sorted) {
        // This test comes first because PlaceSprite reads the sprite without checking it.
        if (!draw.sprite || draw.color.a <= 0.f) continue;
        SdlPlacement place = PlaceSprite(camera, draw, width, height);
        if (!place.visible) continue;
        SDL_Texture* texture = TextureFor(*draw.sprite);
        if (!texture) continue;
        // Draws of the same sprite share a texture, so the tint is set anew for each one.
        SDL_SetTextureColorMod(texture, ToByte(draw.color.r), ToByte(draw.color.g), ToByte(draw.color.b));
        SDL_SetTextureAlphaMod(texture, ToByte(draw.color.a));
        SDL_RenderCopyExF(_renderer, texture, place.cropped ? &place.src : nullptr, &place.dst, place.angle,
                          &place.center, place.flip);
    }
    if (!lighting.empty()) DrawLighting(camera, lighting, width, height);
}

// Sizes below one are raised to one. On failure the half-built canvas is destroyed on return, and
// its destructor skips the parts that were not made.
std::unique_ptr<SdlCanvas> SdlCanvas::Create(int width, int height) {
    std::unique_ptr<SdlCanvas> canvas(new SdlCanvas());
    canvas->_width = std::max(1, width);
    canvas->_height = std::max(1, height);
    canvas->_surface = SDL_CreateRGBSurfaceWithFormat(0, canvas->_width, canvas->_height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!canvas->_surface) {
        Log::Error("Render: cannot make a {}x{} off-screen surface: {}", canvas->_width, canvas->_height, SDL_GetError());
        return nullptr;
    }
    canvas->_renderer = SDL_CreateSoftwareRenderer(canvas->_surface);
    if (!canvas->_renderer) {
        Log::Error("Render: cannot make a software renderer: {}", SDL_GetError());
        return nullptr;
    }
    canvas->_drawer = std::make_unique<SdlSpriteDrawer>(canvas->_renderer);
    return canvas;
}

// The drawer's textures need the renderer and the renderer draws into the surface, so they go in
// that order.
SdlCanvas::~SdlCanvas() {
    _drawer.reset();
    if (_renderer) SDL_DestroyRenderer(_renderer);
    if (_surface) SDL_FreeSurface(_surface);
}

void SdlCanvas::Draw(const CameraView& camera, const std::vector<SpriteDraw>& sorted, const std::vector<UiDraw>& ui,
                     const FrameLighting& lighting) {
    _drawer->Draw(camera, sorted, _width, _height, lighting);
    _drawer->DrawUi(ui, _width, _height);
    // SDL may hold draw calls back in a batch; flushing makes sure the surface has the finished
    // picture before SavePng reads it.
    SDL_RenderFlush(_renderer);
}

bool SdlCanvas::SavePng(const std::filesystem::path& file) {
    if (IMG_SavePNG(_surface, file.string().c_str()) != 0) {
        Log::Error("Render: cannot write screenshot {}: {}", file.string(), IMG_GetError());
        return false;
    }
    return true;
}

namespace {

// A resizable window with an SDL_Renderer (accelerated when there is one, else software) and vsync.
class SdlWindowRenderer final : public RenderBackend {
public:
    // Also runs after an Open that failed halfway, so each part is tested. The drawer goes before
    // its renderer, the renderer before its window, and the video subsystem last.
    ~SdlWindowRenderer() override {
        _canvas.reset();
        _drawer.reset();
        if (_renderer) SDL_DestroyRenderer(_renderer);
        if (_window) SDL_DestroyWindow(_window);
        StopSdlInput();
        if (_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // On false the error text is set and what had been started stays until the destructor. The
    // other methods need an Open that succeeded.
    bool Open(const std::string& title, int width, int height, std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = fmt::format("cannot start SDL video: {}", SDL_GetError());
            return false;
        }
        _videoStarted = true;
        // The result is ignored on purpose: without controllers the window still works.
        StartSdlInput();
        _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(1, width),
                                   std::max(1, height), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!_window) {
            error = fmt::format("cannot open a window: {}", SDL_GetError());
            return false;
        }
        _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!_renderer) _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
        if (!_renderer) {
            error = fmt::format("cannot make a renderer: {}", SDL_GetError());
            return false;
        }
        _drawer = std::make_unique<SdlSpriteDrawer>(_renderer);
        UpdateSize();
        return true;
    }

    void SetScreenSize(int width, int height) override {
        // The size is asked for in window points and may not be granted exactly, so the real pixel
        // size is read back afterwards.
        SDL_SetWindowSize(_window, std::max(1, width), std::max(1, height));
        UpdateSize();
    }
    void ScreenSize(int& width, int& height) const override {
        width = _width;
        height = _height;
    }

    void DrawFrame(const CameraView& camera, std::vector<SpriteDraw>& draws) override {
        // Sorts the caller's list in place. The copy kept below still points at the sprites, so
        // they must outlive it if a screenshot is taken later.
        SortDraws(draws, _sortScratch);
        _camera = camera;
        // With room to spare, so a few more sprites in view than ever before cost no allocation.
        if (_last.capacity() < draws.size()) _last.reserve(2 * draws.size());
        _last.assign(draws.begin(), draws.end());
        UiPass::Collect(_lastUi);
        _drawer->Draw(camera, draws, _width, _height, _lighting);
        _drawer->DrawUi(_lastUi, _width, _height);
        SDL_RenderPresent(_renderer);
    }

    // Redraws the last frame off-screen at the window's size: the same pixels, no read-back.
    bool SaveScreenshot(const std::filesystem::path& file) override {
        return SaveFrameAsPng(_canvas, _width, _height, _camera, _last, _lastUi, file, _lighting);
    }

    const std::vector<SpriteDraw>& LastFrame() const override { return _last; }
    const std::vector<UiDraw>& LastUiFrame() const override { return _lastUi; }

    // Handles the waiting events and returns false once the window has been asked to close; it
    // stays false from then on.
    bool PumpEvents() override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // The hook sees an event before the input system does, and can't hold it back.
            if (EventHook()) EventHook()(e);
            FeedSdlInputEvent(e, _window, _width, _height);
            if (e.type == SDL_QUIT) _closed = true;
            // Closing or resizing counts only for this window, not for another one in the same
            // process.
            if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(_window)) {
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) _closed = true;
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateSize();
            }
        }
        return !_closed;
    }

private:
    // Asks the renderer first, as on a high-density display its size in pixels exceeds the
    // window's size in points. The window's size is the fallback, and at least 1 keeps later
    // divisions by the height valid.
    void UpdateSize() {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(_renderer, &w, &h) != 0 || w <= 0 || h <= 0) SDL_GetWindowSize(_window, &w, &h);
        _width = std::max(1, w);
        _height = std::max(1, h);
    }

    bool _videoStarted = false;
    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    std::unique_ptr<SdlSpriteDrawer> _drawer;
    std::unique_ptr<SdlCanvas> _canvas;
    int _width = 1, _height = 1;
    bool _closed = false;
    CameraView _camera;
    std::vector<SpriteDraw> _last;
    std::vector<SpriteDraw> _sortScratch;  // the sort's merge buffer, kept between frames
    std::vector<UiDraw> _lastUi;
};

}  // namespace

// Returns null with the reason in error when the window can't be opened; destroying the backend
// then releases whatever had been started.
std::unique_ptr<RenderBackend> MakeSdlRenderer(const std::string& title, int width, int height, std::string& error) {
    auto backend = std::make_unique<SdlWindowRenderer>();
    if (!backend->Open(title, width, height, error)) return nullptr;
    return backend;
}
