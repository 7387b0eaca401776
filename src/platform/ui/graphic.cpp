// Graphics and their meshes, and mesh effects.
#include "platform/ui/graphic.h"

#include "platform/fields.h"
#include "platform/render.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_find.h"
#include "platform/ui/ui_helpers.h"

#include <algorithm>
#include <cmath>

// Keeps one mesh per graphic and rebuilds it only when asked for. Setters just raise `_dirty`;
// `mesh()` and `ForceMeshUpdate` go through `RebuildIfNeeded`, which clears the mesh, lets
// `BuildMesh` fill it and then hands it to each enabled effect. The default `BuildMesh` takes its
// geometry from `PopulateMesh` and filters the indices. `Shadow` is one such effect, and marks its
// graphic dirty when its own fields change.
void Graphic::SetColor(Color c) {
    if (c == _color) return;
    _color = c;
    _dirty = true;
}

RectTransform* Graphic::rectTransform() const {
    if (RectTransform* r = UiFind<RectTransform>(gameObject())) return r;
    return gameObject().AddComponent<RectTransform>();
}

Canvas* Graphic::canvas() const { return UiFindInParent<Canvas>(gameObject()); }

void Graphic::OnCreate() {
    UI::Install();
    rectTransform();
    _dirty = true;
    ReserveStorage();
}

void Graphic::ReserveStorage() { ReserveMesh(4, 6); }

void Graphic::ReserveMesh(size_t vertices, size_t indices, size_t glyphs) {
    if (_mesh.vertices.capacity() < vertices) _mesh.vertices.reserve(vertices);
    if (_mesh.indices.capacity() < indices) _mesh.indices.reserve(indices);
    if (_mesh.glyphs.capacity() < glyphs) _mesh.glyphs.reserve(glyphs);
}

void Graphic::RebuildIfNeeded() {
    const Rect r = rectTransform()->rect();
    // The rectangle is compared here because a resize does not raise `_dirty`; without this the
    // mesh would keep its old extent.
    if (!_dirty && r == _builtRect) return;
    _mesh.Clear();
    BuildMesh(_mesh);
    for (const auto& c : gameObject().components())
        if (auto* effect = UiCast<MeshEffect>(c.get()); effect && effect->isActiveAndEnabled()) effect->ModifyMesh(_mesh);
    _builtRect = r;
    _dirty = false;
}

void Graphic::ForceMeshUpdate() {
    _dirty = true;
    RebuildIfNeeded();
}

UIMesh& Graphic::mesh() {
    RebuildIfNeeded();
    return _mesh;
}

// The swaps at both ends must stay paired, as the caller's vectors are empty in between and the
// finished quad reaches them only by the second pair.
void Graphic::PopulateMesh(std::vector<UIVertex>& vertices, std::vector<int>& indices) {
    // Written through a mesh that borrows the caller's storage, which then keeps its capacity.
    UIMesh quad;
    quad.vertices.swap(vertices);
    quad.indices.swap(indices);
    quad.Clear();
    quad.AddQuad(rectTransform()->rect(), Color32::From(_color));
    vertices.swap(quad.vertices);
    indices.swap(quad.indices);
}

void Graphic::BuildMesh(UIMesh& mesh) {
    PopulateMesh(mesh.vertices, mesh.indices);
    // Custom geometry may be sloppy; a triangle pointing past the vertices is dropped.
    // Compacted in place: the kept triangles never run ahead of the ones read.
    const int n = static_cast<int>(mesh.vertices.size());
    std::vector<int>& idx = mesh.indices;
    size_t kept = 0;
    // One or two indices left over at the end form no triangle and are cut by the `resize` below:
    // 7 indices give two triangles at most.
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        const int a = idx[i], b = idx[i + 1], c = idx[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
        idx[kept++] = a;
        idx[kept++] = b;
        idx[kept++] = c;
    }
    idx.resize(kept);
}

bool Graphic::Raycast(Vec2 screenPoint, const Camera* eventCamera) const {
    // Looked up without `rectTransform()`, which would add a missing component; an object without
    // a rectangle is simply not hit.
    const RectTransform* rt = UiFind<RectTransform>(gameObject());
    if (!rt || !UI::RectangleContainsScreenPoint(*rt, screenPoint, eventCamera)) return false;
    for (const Transform* t = &transform(); t; t = t->parent())
        for (const auto& c : t->gameObject().components()) {
            // Dead or disabled components have no veto. The walk goes up to the root, so a filter
            // on a parent also blocks its children.
            if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
            if (auto* filter = UiCast<IRaycastFilter>(c.get()))
                if (!filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
        }
    return true;
}

void Graphic::Inspect(Fields& f) {
    f("color", _color);
    f("raycastTarget", raycastTarget);
    // `f` may have written the colour directly, past `SetColor`.
    _dirty = true;
}

void Shadow::ModifyMesh(UIMesh& mesh) {
    const size_t n = mesh.vertices.size();
    if (n == 0) return;
    // Rewritten in the mesh's own storage: the shadow copies first, then the originals after them.
    std::vector<UIVertex>& vertices = mesh.vertices;
    vertices.resize(n * 2);
    // Copied from the back, and into the new upper half, so that the lower half can then be
    // overwritten with the shadows.
    std::copy_backward(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(n), vertices.end());
    const Color32 shade = Color32::From(effectColor);
    for (size_t k = 0; k < n; ++k) {
        const UIVertex& v = vertices[n + k];
        UIVertex s = v;
        s.position += effectDistance;
        s.color = shade;
        // Product of both alphas, rounded to nearest: 128 and 128 give (16384 + 127) / 255 = 64.
        if (useGraphicAlpha) s.color.a = static_cast<uint8_t>((static_cast<int>(shade.a) * v.color.a + 127) / 255);
        vertices[k] = s;
    }
    std::vector<int>& indices = mesh.indices;
    const size_t ni = indices.size();
    indices.reserve(ni * 2);
    // The existing indices now point at the shadow copies and are drawn first; those appended,
    // shifted by `n`, draw the originals on top. `ni` is fixed beforehand because the vector grows
    // in the loop.
    for (size_t k = 0; k < ni; ++k) indices.push_back(indices[k] + static_cast<int>(n));
    std::vector<UIGlyph>& glyphs = mesh.glyphs;
    const size_t ng = glyphs.size();
    glyphs.reserve(ng * 2);
    // Repeated in the same order, so glyphs still line up with the doubled quads.
    for (size_t k = 0; k < ng; ++k) glyphs.push_back(glyphs[k]);
}

void Shadow::Inspect(Fields& f) {
    f("effectColor", effectColor);
    f("effectDistance", effectDistance);
    f("useGraphicAlpha", useGraphicAlpha);
    Touch();
}
