#pragma once
// Graphics: what is drawn on a canvas, raycast filters and mesh effects.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/render_backend.h"
#include "platform/ui/ui_types.h"

#include <vector>

class Camera;
class Canvas;
class Fields;
class RectTransform;
struct Sprite;

// A component that can veto raycast hits on its object's graphics and those below it.
class IRaycastFilter {
public:
    virtual ~IRaycastFilter() = default;
    virtual bool IsRaycastLocationValid(Vec2 screenPoint, const Camera* eventCamera) = 0;
};

// Base of everything drawn on a canvas. The mesh is built when needed: after a change that marks
// it dirty, or when the rectangle's size changed. Custom graphics override PopulateMesh (and
// mainTexture); mesh effects on the same object then rewrite it, in component order.
class Graphic : public Component {
public:
    Color color() const { return _color; }
    void SetColor(Color c);
    // Whether pointer raycasts can hit it (also through fully transparent pixels).
    bool raycastTarget = true;

    RectTransform* rectTransform() const;  // added to the object when missing
    Canvas* canvas() const;

    void SetVerticesDirty() { _dirty = true; }
    // Rebuilds the mesh now.
    void ForceMeshUpdate();
    // The current mesh (rebuilt first when dirty). Edits show until the next rebuild.
    UIMesh& mesh();
    // The texture the mesh samples; nullptr draws vertex colours alone.
    virtual const Sprite* mainTexture() const { return nullptr; }

    // A colour multiplied in at draw time, outside the mesh (buttons' state tints).
    Color tintColor() const { return _tint; }
    void SetTintColor(Color c) { _tint = c; }

    // Inside the rectangle and accepted by every raycast filter on the object and above.
    virtual bool Raycast(Vec2 screenPoint, const Camera* eventCamera) const;

    // Fields: color, raycastTarget.
    void Inspect(Fields& f) override;

    // Makes room for the mesh it is likely to build (a label also for its layout), so that showing
    // it later, such as a panel that opens at the end of a round, takes nothing from the heap. Runs
    // when it is created and, for graphics on inactive objects, when their scene loads.
    virtual void ReserveStorage();

protected:
    // Default: one quad over the rectangle in `color`.
    virtual void PopulateMesh(std::vector<UIVertex>& vertices, std::vector<int>& indices);
    // The whole mesh; text overrides it to add glyphs.
    virtual void BuildMesh(UIMesh& mesh);
    void OnCreate() override;
    void OnEnable() override { _dirty = true; }
    // Room in the kept mesh for at least this much.
    void ReserveMesh(size_t vertices, size_t indices, size_t glyphs = 0);

    Color _color = Color::White();

private:
    friend struct UiAccess;
    void RebuildIfNeeded();
    UIMesh _mesh;
    Rect _builtRect;
    bool _dirty = true;
    Color _tint = Color::White();
};

// Rewrites the mesh of the graphic on its object after every rebuild (vertex colours, extra quads).
class MeshEffect : public Component {
public:
    virtual void ModifyMesh(UIMesh& mesh) = 0;
    Graphic* graphic() const { return GetComponent<Graphic>(); }

protected:
    void OnEnable() override { Touch(); }
    void OnDisable() override { Touch(); }
    void Touch() const {
        if (Graphic* g = graphic()) g->SetVerticesDirty();
    }
};

// A copy of the mesh drawn behind it, offset and in one colour.
class Shadow final : public MeshEffect {
public:
    Color effectColor{0.f, 0.f, 0.f, 0.5f};
    Vec2 effectDistance{1.f, -1.f};
    bool useGraphicAlpha = true;
    void ModifyMesh(UIMesh& mesh) override;
    void Inspect(Fields& f) override;
};
