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
}

void Graphic::RebuildIfNeeded() {
    const Rect r = rectTransform()->rect();
    if (!_dirty && r == _builtRect) return;
    _mesh.Clear();
    BuildMesh(_mesh);
    for (const auto& c : gameObject().components())
        if (auto* effect = dynamic_cast<MeshEffect*>(c.get()); effect && effect->isActiveAndEnabled()) effect->ModifyMesh(_mesh);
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

void Graphic::PopulateMesh(std::vector<UIVertex>& vertices, std::vector<int>& indices) {
    UIMesh quad;
    quad.AddQuad(rectTransform()->rect(), Color32::From(_color));
    vertices = std::move(quad.vertices);
    indices = std::move(quad.indices);
}

void Graphic::BuildMesh(UIMesh& mesh) {
    PopulateMesh(mesh.vertices, mesh.indices);
    // Custom geometry may be sloppy; a triangle pointing past the vertices is dropped.
    const int n = static_cast<int>(mesh.vertices.size());
    std::vector<int> kept;
    kept.reserve(mesh.indices.size());
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const int a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
        kept.insert(kept.end(), {a, b, c});
    }
    mesh.indices = std::move(kept);
}

bool Graphic::Raycast(Vec2 screenPoint, const Camera* eventCamera) const {
    const RectTransform* rt = UiFind<RectTransform>(gameObject());
    if (!rt || !UI::RectangleContainsScreenPoint(*rt, screenPoint, eventCamera)) return false;
    for (const Transform* t = &transform(); t; t = t->parent())
        for (const auto& c : t->gameObject().components()) {
            if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
            if (auto* filter = dynamic_cast<IRaycastFilter*>(c.get()))
                if (!filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
        }
    return true;
}

void Graphic::Inspect(Fields& f) {
    f("color", _color);
    f("raycastTarget", raycastTarget);
    _dirty = true;
}

void Shadow::ModifyMesh(UIMesh& mesh) {
    const size_t n = mesh.vertices.size();
    if (n == 0) return;
    std::vector<UIVertex> vertices;
    vertices.reserve(n * 2);
    const Color32 shade = Color32::From(effectColor);
    for (const UIVertex& v : mesh.vertices) {
        UIVertex s = v;
        s.position += effectDistance;
        s.color = shade;
        if (useGraphicAlpha) s.color.a = static_cast<uint8_t>((static_cast<int>(shade.a) * v.color.a + 127) / 255);
        vertices.push_back(s);
    }
    vertices.insert(vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
    std::vector<int> indices = mesh.indices;
    for (int i : mesh.indices) indices.push_back(i + static_cast<int>(n));
    std::vector<UIGlyph> glyphs = mesh.glyphs;
    glyphs.insert(glyphs.end(), mesh.glyphs.begin(), mesh.glyphs.end());
    mesh.vertices = std::move(vertices);
    mesh.indices = std::move(indices);
    mesh.glyphs = std::move(glyphs);
}

void Shadow::Inspect(Fields& f) {
    f("effectColor", effectColor);
    f("effectDistance", effectDistance);
    f("useGraphicAlpha", useGraphicAlpha);
    Touch();
}
