// The UI's registries of enabled parts, canvas-group state, and the draw pass.
#include "platform/ui/ui_access.h"

#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_find.h"
#include "platform/ui/ui_font.h"
#include "platform/ui/ui_helpers.h"

#include <algorithm>
#include <cmath>

std::vector<Canvas*>& UiAccess::Canvases() {
    static std::vector<Canvas*> list;
    return list;
}
std::vector<BaseRaycaster*>& UiAccess::Raycasters() {
    static std::vector<BaseRaycaster*> list;
    return list;
}
std::vector<EventSystem*>& UiAccess::EventSystems() {
    static std::vector<EventSystem*> list;
    return list;
}

// Folds one object's groups into the state gathered so far, so callers must go from the outermost
// object inwards. Under a group of alpha 0.5, another of 0.5 gives 0.25; with ignoreParentGroups
// it replaces the state and gives 0.5.
void UiAccess::ApplyGroups(const GameObject& go, UiGroupState& s) {
    for (const auto& c : go.components()) {
        auto* g = UiAs<CanvasGroup>(c.get());
        if (!g || !g->IsAlive() || !g->enabled()) continue;
        if (g->ignoreParentGroups) {
            s = {g->alpha, g->blocksRaycasts};
        } else {
            s.alpha *= g->alpha;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
        }
    }
}

std::vector<UiBatch> UiAccess::Batches() {
    std::vector<UiBatch> out;
    Batches(out);
    return out;
}

void UiAccess::Batches(std::vector<UiBatch>& out) {
    out.clear();
    static std::vector<Canvas*> canvases;
    // Sorting works on a copy, which leaves the registry's order alone; the static list keeps its
    // storage between calls.
    canvases = Canvases();
    // Creation order settles ties: the sort by sortingOrder at the end is stable, so two canvases
    // with equal order stay in the sequence they were created.
    StableSortSmall(canvases.begin(), canvases.end(),
                    [](const Canvas* a, const Canvas* b) { return a->creationSequence() < b->creationSequence(); });
    for (Canvas* c : canvases) {
        if (!c->IsAlive() || !c->isActiveAndEnabled() || !UiFind<RectTransform>(c->gameObject())) continue;
        const bool root = c->isRootCanvas();
        // A nested canvas gets a batch of its own only when it overrides sorting.
        if (!root && !c->overrideSorting) continue;
        UiBatch b{c, {}, c->sortingOrder, c->isWorldSpace()};
        if (!root) {
            // Hidden under a disabled canvas; otherwise the groups above it apply, outermost first.
            const GameObject* above[64];
            int n = 0;
            bool hidden = false;
            for (Transform* t = c->transform().parent(); t; t = t->parent()) {
                Canvas* pc = UiFind<Canvas>(t->gameObject());
                if (pc && !pc->enabled()) hidden = true;
                // Parents are gathered innermost first, so the loop below pops from the back to
                // apply the outermost groups first.
                if (n < 64) above[n++] = &t->gameObject();
            }
            if (hidden) continue;
            while (n > 0) ApplyGroups(*above[--n], b.start);
        }
        out.push_back(b);
    }
    // World-space batches come first, whatever their sortingOrder, so screen-space canvases are
    // drawn over them.
    StableSortSmall(out.begin(), out.end(), [](const UiBatch& a, const UiBatch& b) {
        if (a.worldSpace != b.worldSpace) return a.worldSpace;
        return a.sortingOrder < b.sortingOrder;
    });
}

namespace {

// The lead byte tells the length and each later byte carries six bits: U+00E9 becomes C3 A9, and
// U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The draws of the frame are rewritten in place: each keeps its strings' and lists' storage for
// the next frame, and draws left over when fewer are drawn wait in `Spare()` with theirs.
std::vector<UiDraw>& Spare() {
    static std::vector<UiDraw> spare;
    return spare;
}

// The room every draw keeps, as the graphics of the scenes loaded need it; applied to the draws of
// the next frame.
struct DrawRoom {
    size_t draws = 0, vertices = 0, indices = 0, glyphs = 0, text = 0, name = 0;
    bool pending = false;
    void Fit(UiDraw& d) const {
        if (d.vertices.capacity() < vertices) d.vertices.reserve(vertices);
        if (d.indices.capacity() < indices) d.indices.reserve(indices);
        if (d.glyphs.capacity() < glyphs) d.glyphs.reserve(glyphs);
        if (d.text.capacity() < text) d.text.reserve(text);
        if (d.name.capacity() < name) d.name.reserve(name);
    }
};
DrawRoom& Room() {
    static DrawRoom room;
    return room;
}

// Does work only on the first frame after ReserveForScene. Draws in use and spare ones count
// together towards room.draws, and both lists are fitted, since draws move between them.
void ApplyRoom(std::vector<UiDraw>& out) {
    DrawRoom& room = Room();
    if (!room.pending) return;
    room.pending = false;
    std::vector<UiDraw>& spare = Spare();
    while (out.size() + spare.size() < room.draws) spare.emplace_back();
    for (UiDraw& d : out) room.Fit(d);
    for (UiDraw& d : spare) room.Fit(d);
}

// Writes the frame's draws over those of the last one. Next hands out the slot at `used` without
// claiming it; Keep claims it, so a draw given up halfway is simply overwritten by the following
// Next. The reference from Next holds until the next call, which may grow the vector.
struct DrawWriter {
    std::vector<UiDraw>& out;
    size_t used = 0;

    UiDraw& Next() {
        if (used == out.size()) {
            std::vector<UiDraw>& spare = Spare();
            if (!spare.empty()) {
                out.push_back(std::move(spare.back()));
                spare.pop_back();
            } else {
                out.emplace_back();
            }
        }
        UiDraw& d = out[used];
        // Clearing empties the lists but keeps their capacity. The name is not reset here, so the
        // caller must assign it.
        d.kind = UiDraw::Kind::Mesh;
        d.rect = {};
        d.sprite = nullptr;
        d.vertices.clear();
        d.indices.clear();
        d.glyphs.clear();
        d.text.clear();
        return d;
    }
    void Keep() { ++used; }
    void Finish() {
        std::vector<UiDraw>& spare = Spare();
        // Moves the surplus out with its storage: after 12 draws last frame and 9 now, three go to
        // Spare. Without this call they would still be in the list and show up again.
        while (out.size() > used) {
            spare.push_back(std::move(out.back()));
            out.pop_back();
        }
    }
};

// Turns one graphic into one draw in screen pixels. Graphics with no rectangle, no visible alpha
// or no vertices leave before a slot is taken.
void Emit(Graphic& g, const UiGroupState& groups, const Camera* camera, DrawWriter& out) {
    const RectTransform* rt = UiFind<RectTransform>(g.gameObject());
    if (!rt) return;
    const Color tint = g.tintColor();
    const float alpha = groups.alpha * tint.a;
    if (!(alpha > 0.f)) return;
    UIMesh& mesh = g.mesh();
    if (mesh.vertices.empty()) return;
    const Transform& t = g.transform();
    const float screenHeight = static_cast<float>(Screen::height());
    // Transform::TransformPoint's arithmetic, with the pose read and its turn worked out once
    // for all the points of the graphic rather than once a point.
    const Vec2 origin = t.position(), scale = t.lossyScale();
    const float turn = t.rotation() * Mathf::Deg2Rad;
    const float cosTurn = std::cos(turn), sinTurn = std::sin(turn);
    auto toScreen = [&](Vec2 local) {
        const Vec2 v = Vec2::Scale(scale, local);
        // The order is scale, turn, then move: local (10, 0) at scale 2 and a turn of 90 degrees
        // becomes (20, 0), then (0, 20), then is added to the origin.
        const Vec2 w = origin + Vec2{v.x * cosTurn - v.y * sinTurn, v.x * sinTurn + v.y * cosTurn};
        return camera ? UI::WorldToScreenPoint(camera, w) : w;
    };
    const Color multiply{tint.r, tint.g, tint.b, alpha};

    UiDraw& d = out.Next();
    d.name = g.gameObject().name;
    // Starting from inverted infinities lets the first corner set both bounds. The result is the
    // upright box around the turned rectangle: a 100 by 100 square at 45 degrees gives about 141
    // by 141.
    Vec2 lo{Mathf::Infinity, Mathf::Infinity}, hi{-Mathf::Infinity, -Mathf::Infinity};
    for (Vec2 c : rt->GetLocalCorners()) {
        const Vec2 p = toScreen(c);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    d.rect = Rect::MinMax(lo.x, lo.y, hi.x, hi.y);
    auto vertex = [&](const UIVertex& v) { return UiDrawVertex{toScreen(v.position), v.color.ToColor() * multiply, v.uv}; };

    if (mesh.IsText()) {
        d.kind = UiDraw::Kind::Text;
        // Glyph images are made at the size they appear on the screen.
        float pixels = std::fabs(t.lossyScale().y);
        // The view is twice orthographicSize high, so a 1080-pixel screen with size 5 has 108
        // pixels to a world unit.
        if (camera && camera->orthographicSize > 0.f) pixels *= screenHeight / (2.f * camera->orthographicSize);
        // Each glyph owns four consecutive vertices; the smaller count keeps the reads inside both
        // lists.
        const size_t quads = std::min(mesh.glyphs.size(), mesh.vertices.size() / 4);
        for (size_t q = 0; q < quads; ++q) {
            const UIGlyph& glyph = mesh.glyphs[q];
            float size = glyph.size * pixels;
            float outline = glyph.outline * pixels;
            if (size > static_cast<float>(UiFont::kMaxPixelSize)) {
                // The outline shrinks by the same ratio, and must do so before size is
                // overwritten: at twice the largest size, an outline of 4 becomes 2. The quad's
                // corners are untouched, so the glyph still covers its full area.
                outline *= static_cast<float>(UiFont::kMaxPixelSize) / size;
                size = static_cast<float>(UiFont::kMaxPixelSize);
            }
            const long px = std::lround(size);
            const long ox = std::lround(outline);
            // A glyph that rounds to no pixels, or whose outline does, is dropped together with
            // its vertices, which keeps four vertices to every glyph in the draw.
            if (px < 1 || (glyph.outline > 0.f && ox < 1)) continue;
            d.glyphs.push_back({static_cast<uint32_t>(glyph.codepoint), static_cast<uint16_t>(px),
                                static_cast<uint8_t>(std::min<long>(ox, 255)), glyph.bold});
            for (size_t k = 0; k < 4; ++k) d.vertices.push_back(vertex(mesh.vertices[q * 4 + k]));
        }
        if (auto* label = dynamic_cast<Label*>(&g)) {
            const std::u32string& text = label->parsedText();
            const size_t shown = label->maxVisibleCharacters() < 0
                                     ? text.size()
                                     : std::min(text.size(), static_cast<size_t>(label->maxVisibleCharacters()));
            for (size_t i = 0; i < shown; ++i) AppendUtf8(d.text, text[i]);
        }
        // Leaving before Keep gives the slot back. A label whose glyphs were all dropped is still
        // kept if it has text to report.
        if (d.glyphs.empty() && d.text.empty()) return;
    } else {
        d.kind = UiDraw::Kind::Mesh;
        d.sprite = g.mainTexture();
        d.vertices.reserve(mesh.vertices.size());
        for (const UIVertex& v : mesh.vertices) d.vertices.push_back(vertex(v));
        d.indices = mesh.indices;
    }
    out.Keep();
}

}  // namespace

// Raises the room to what this scene's graphics need. The figures are maxima and never shrink:
// scenes with 40 and 60 graphics leave room for 60 draws, not 100.
void UiAccess::ReserveForScene(const Scene& scene) {
    DrawRoom& room = Room();
    size_t graphics = 0;
    auto visit = [&](auto& self, GameObject& go) -> void {
        for (const auto& c : go.components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            if (!g) continue;
            // Must come before the capacities are read below, as they are what the room is
            // measured from.
            g->ReserveStorage();
            if (const auto* label = dynamic_cast<const Label*>(g)) label->MeasureGlyphsAhead();
            ++graphics;
            const UIMesh& m = g->_mesh;
            // Every draw keeps the room: a large mesh (a burst of particles) grows its own once.
            constexpr size_t kMostQuads = 128;
            // A quad has 4 vertices and 6 indices, so the room stops at 512 vertices and 768
            // indices per draw.
            room.vertices = std::max(room.vertices, std::min(m.vertices.capacity(), kMostQuads * 4));
            room.indices = std::max(room.indices, std::min(m.indices.capacity(), kMostQuads * 6));
            room.glyphs = std::max(room.glyphs, std::min(m.glyphs.capacity(), kMostQuads));
            room.name = std::max(room.name, go.name.size());
            // Text as UTF-8: most glyphs are one byte, a few more.
            room.text = std::max(room.text, m.glyphs.capacity() * 2);
        }
        for (Transform* child : go.transform().children()) self(self, child->gameObject());
    };
    for (GameObject* root : scene.GetRootGameObjects()) visit(visit, *root);
    room.draws = std::max(room.draws, graphics);
    room.pending = true;
}

// Expects the same list every frame, since the old draws in it supply the storage for the new
// ones. Canvases are brought up to date before the read pass begins, because a layout change
// during the pass would end its reuse of sizes.
void UiAccess::CollectDraws(std::vector<UiDraw>& out) {
    ApplyRoom(out);
    Canvas::ForceUpdateCanvases();
    const RectTransform::ReadPass pass;  // building meshes and lists reads the layout only
    DrawWriter writer{out};
    static std::vector<UiBatch> batches;
    Batches(batches);
    for (const UiBatch& b : batches) {
        const Camera* camera = nullptr;
        if (b.worldSpace) {
            camera = b.canvas->eventCamera();
            // Without a camera, the points of a world-space canvas cannot be mapped to screen
            // pixels, so the whole batch is left out.
            if (!camera) continue;
        }
        Walk(b, [&](Graphic& g, const UiGroupState& s, int) { Emit(g, s, camera, writer); });
    }
    writer.Finish();
}
