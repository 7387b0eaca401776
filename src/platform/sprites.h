#pragma once
// Sprites generated at load from small JSON descriptions: there is no bitmap art.
//
// A description (one *.json file under assets/sprites/, or a json value given to Add):
//   {
//     "name": "props/crate",      optional; a file's default is its path under the folder, without .json
//     "size": [96, 96],           image size in whole pixels, 1..4096 each side (default [64, 64])
//     "worldSize": [0.96, 0.96],  instead of "size": world units, converted with pixelsPerUnit and rounded
//     "pixelsPerUnit": 100,       pixels per world unit, > 0 (default 100)
//     "pivot": [0.5, 0.0],        fraction of the image, (0,0) = bottom-left (default [0.5, 0.5])
//     "shapes": [ ... ]           layers, each composited over the ones before (default none: transparent)
//   }
// Shape coordinates are pixels from the image's top-left corner, y down. A shape:
//   "type":      "rect" (default), "roundrect", "ellipse", "circle", "capsule", "polygon" or "line"
//   "rect":      [x, y, w, h] box of a rect, roundrect, ellipse or capsule (default the whole image);
//                a capsule's round ends sit on the box's short sides
//   "radius":    roundrect corner radius (default 8); circle radius (default half the image's shorter side)
//   "center":    [x, y] of a circle (default the image centre)
//   "points":    [[x, y], ...] polygon corners (3 or more) or line points (2 or more)
//   "width":     line thickness in px (default 2); lines have round caps and joins
//   "fill":      "#RRGGBB", "#RRGGBBAA" or "none" (default "#FFFFFF")
//   "gradient":  {"top": colour, "bottom": colour} or {"left": colour, "right": colour}: replaces the
//                fill, linear across the shape's bounding box
//   "outline":   {"color": colour, "width": px}: a band inside the shape's edge; width defaults to 2,
//                colour to a darker shade of the fill
//   "highlight": {"color": colour, "top": f, "bottom": f} (a horizontal band) or {"left": f, "right": f}
//                (a vertical band), fractions 0..1 of the shape's bounding box; "inset": px kept clear
//                of the shape's edge (default 0); "softness": px of the band's fade (default 2); colour
//                defaults to "#FFFFFF55". Painted over the fill, under the outline.
//   "softness":  width in px of the anti-aliased edge (default 1; larger for soft shadows, 0 for hard)
// "comment" is accepted and ignored anywhere; // comments are allowed in files. Edges come from signed
// distances, so every shape is anti-aliased; layers are composited with straight alpha.
// A missing field takes its default; an unknown field is logged as a warning and skipped; a wrong
// type or value fails the whole sprite with one error line naming the file and the field.
#include "platform/base/maths.h"
#include "platform/base/pooled_name.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct SpriteImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, width * height * 4 bytes, row 0 = top
};

struct Sprite {
    std::string name;
    SpriteImage image;
    Vec2 pivot{0.5f, 0.5f};       // 0..1 of the image, (0,0) = bottom-left
    float pixelsPerUnit = 100.f;  // world size = pixels / pixelsPerUnit
    Vec2 WorldSize() const;
    uint32_t id = 0;     // stable index in its library, for backends' texture caches
    uint64_t stamp = 0;  // unique per generated image in this process (0 = made by hand); a change means re-upload
};

// How many sprite images were made in this process so far (each gets the next stamp): while it
// stands still, no sprite's image was replaced.
uint64_t SpriteStampsIssued();

// Renderers are made and renamed all round: their sprite names come from the pool.
using SpriteName = PooledName<struct SpriteNameTag>;

// Owns sprites by name. Pointers and references it hands out stay valid while the library lives;
// re-adding a name replaces that sprite's contents in place (same id, new stamp).
class SpriteLibrary {
public:
    SpriteLibrary();
    ~SpriteLibrary();
    SpriteLibrary(const SpriteLibrary&) = delete;
    SpriteLibrary& operator=(const SpriteLibrary&) = delete;

    // Loads every *.json under `folder`, subfolders too, in path order. The sprite name is the path
    // relative to the folder without .json, with '/' separators, unless the file sets "name".
    // Broken files are logged and skipped.
    // With `lazy`, each file is only read and indexed here and painted the first time its sprite is
    // looked up (a scene pays for the sprites it uses); a broken description is then logged at that
    // first lookup, which finds nothing.
    void LoadFolder(const std::filesystem::path& folder, bool lazy = false);
    // Loads one file (named by its stem unless it sets "name"). False + one error line naming the
    // file and the problem.
    bool LoadFile(const std::filesystem::path& file);
    const Sprite* Find(std::string_view name) const;  // nullptr when missing
    // Missing: logs a warning once per name and returns a visible magenta placeholder.
    const Sprite& Get(std::string_view name) const;
    // Generates a sprite from `desc` under `name` (a "name" field in `desc` is ignored). A broken
    // description logs one error and returns the placeholder, adding nothing.
    const Sprite& Add(std::string name, const nlohmann::json& desc);
    size_t Count() const;
    // Whether the named sprite is painted (false for one indexed lazily and not yet looked up).
    bool IsPainted(std::string_view name) const;
    const Sprite& Placeholder() const { return *_placeholder; }
    // The sprite's shape in plain white (its alpha kept), for tinted effects such as outlines.
    // Made on first use and again after the source changed; named "<source>#silhouette".
    const Sprite& Silhouette(const Sprite& source);

private:
    bool LoadFileAs(const std::filesystem::path& file, const std::string& defaultName, bool lazy = false);
    const Sprite& Store(Sprite sprite);
    // Paints a sprite indexed lazily; false (logged, and the name dropped) when its description is broken.
    bool Realize(size_t index) const;

    struct Pending {
        std::filesystem::path file;
        nlohmann::json desc;
    };
    mutable std::unordered_map<size_t, Pending> _pending;

    std::vector<std::unique_ptr<Sprite>> _sprites;
    // Looked up by any string form without building a key string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    mutable std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> _byName;
    std::unique_ptr<Sprite> _placeholder;
    mutable std::unordered_set<std::string> _warnedMissing;
    struct SilhouetteOf {
        const Sprite* sprite = nullptr;
        uint64_t sourceStamp = 0;
    };
    std::unordered_map<const Sprite*, SilhouetteOf> _silhouettes;  // by source
};

// Generates an image from a description without a library (the grammar above). False and a message
// naming the place ("shapes[2].fill: ...") in `error` when the description is broken; unknown fields
// are reported through `warnings`, one text each.
bool GenerateSprite(const nlohmann::json& desc, Sprite& out, std::string& error, std::vector<std::string>& warnings);
