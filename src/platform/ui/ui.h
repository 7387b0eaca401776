#pragma once
// The UI toolkit: canvases over the screen scaled from a reference resolution, rectangle layout
// (anchors, pivot, size), canvas groups, graphics (image, raw image, rich-text label, custom
// meshes) with mesh effects, the event system (pointer callbacks, raycasts against graphics),
// buttons and sliders. Drawn over the world by the render backend's UI pass.
//
// Coordinates: screen points are pixels from the screen's bottom-left corner, y up. On a screen-
// space canvas a UI object's Transform lives in those pixels: the root canvas sits at the screen
// centre scaled by its scale factor, so transform().position() of any element is its pivot on the
// screen and Transform tweens move UI objects as expected. A world-space canvas lives in world
// units and reaches the screen through its camera.
//
// Layout: a RectTransform keeps its anchoredPosition relative to its anchors when the parent's
// rectangle changes. A move of the object's Transform (a tween, SetPosition, a re-parent that keeps
// the world pose) is taken as a new anchoredPosition. A RectTransform added to an object that
// still sits at its parent's origin places it at its anchors; otherwise it stays where it is.
//
//   GameObject* canvas = UI::CreateCanvas("HUD");
//   GameObject* go = UI::CreateObject("Fire", &canvas->transform());
//   auto* rt = go->GetComponent<RectTransform>();
//   rt->SetAnchors({1, 0}, {1, 0});  rt->SetSizeDelta({128, 128});  rt->SetAnchoredPosition({-100, 100});
//   go->AddComponent<Image>()->SetSprite("circle");
//   _onFire = go->AddComponent<Button>()->onClick.Subscribe([this] { Fire(); });
#include "platform/event.h"
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/persistent_call.h"
#include "platform/ui/pointer.h"
#include "platform/render_backend.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Camera;
class Canvas;
class Fields;
class Graphic;
class RectTransform;
struct Sprite;

// ---- the screen ---------------------------------------------------------------------------------

namespace Screen {
int width();   // pixels
int height();
// Dots per inch; 0 when the device does not say (the default; tests set it).
float dpi();
void SetDpi(float dpi);
// The part of the screen free of notches and rounded corners, in screen pixels. The whole screen
// unless set (tests, or a platform that reports one).
Rect safeArea();
void SetSafeArea(Rect area);
void ResetSafeArea();
}  // namespace Screen

// ---- meshes -------------------------------------------------------------------------------------

struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    static Color32 From(Color c);
    Color ToColor() const;
    constexpr bool operator==(const Color32&) const = default;
};

// A UI mesh vertex: position in the graphic's local space (pixels of the canvas, relative to the
// pivot), 8-bit colour, texture coordinate (0, 0) = the texture's top-left corner.
struct UIVertex {
    Vec2 position;
    Color32 color;
    Vec2 uv;
};

// What a glyph quad of a text mesh shows (sizes in canvas units).
struct UIGlyph {
    char32_t codepoint = 0;
    float size = 0.f;
    float outline = 0.f;  // > 0: the glyph's outline band, this wide
    bool bold = false;
};

// A graphic's geometry. In a text mesh (`glyphs` not empty) every glyph is a quad of four
// vertices (bottom-left, top-left, top-right, bottom-right): quad i is vertices 4i..4i+3 and shows
// glyphs[i]; mesh effects that add vertices to a text mesh add whole quads with their glyphs.
struct UIMesh {
    std::vector<UIVertex> vertices;
    std::vector<int> indices;  // triangles
    std::vector<UIGlyph> glyphs;
    void Clear();
    bool IsText() const { return !glyphs.empty(); }
    // Appends a quad over `r` with uv over `uv` (x, y = top-left in texture space).
    void AddQuad(Rect r, Color32 color, Rect uv = {0.f, 0.f, 1.f, 1.f});
};

// ---- layout -------------------------------------------------------------------------------------

// The rectangle of a UI object, relative to its parent's rectangle.
class RectTransform final : public Component {
public:
    enum class Axis : uint8_t { Horizontal, Vertical };

    // Anchors: fractions of the parent's rectangle; equal anchors pin a point, apart they stretch.
    Vec2 anchorMin() const { return _anchorMin; }
    Vec2 anchorMax() const { return _anchorMax; }
    void SetAnchorMin(Vec2 v);
    void SetAnchorMax(Vec2 v);
    void SetAnchors(Vec2 min, Vec2 max);
    // The point that the position refers to and that rotation and scale turn about (0..1).
    Vec2 pivot() const { return _pivot; }
    void SetPivot(Vec2 v);
    // Size beyond the span of the anchors (the plain size when the anchors meet).
    Vec2 sizeDelta() const { return _sizeDelta; }
    void SetSizeDelta(Vec2 v);
    // The pivot's offset from the anchors' reference point (the anchors' rectangle at the pivot).
    Vec2 anchoredPosition() const;
    void SetAnchoredPosition(Vec2 p);
    // Lower-left and upper-right corners relative to the lower-left and upper-right anchors.
    Vec2 offsetMin() const;
    Vec2 offsetMax() const;
    void SetOffsetMin(Vec2 v);
    void SetOffsetMax(Vec2 v);
    // Sets the size along one axis, keeping the anchors.
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    Vec2 size() const;
    // In local space: the pivot is at (0, 0).
    Rect rect() const;
    // Corners (bottom-left, top-left, top-right, bottom-right) in local space and in world space
    // (screen pixels on a screen-space canvas).
    std::array<Vec2, 4> GetLocalCorners() const;
    std::array<Vec2, 4> GetWorldCorners() const;

    RectTransform* parentRect() const;
    // The nearest canvas on this object or above it; nullptr outside any canvas.
    Canvas* canvas() const;
    // Brings this rectangle and everything below it up to date now.
    void ForceUpdateRectTransforms();

    // Fields: anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition ([x, y] each). A template
    // root's anchoredPosition, when given, wins over the position passed to Instantiate.
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override { ForceUpdateRectTransforms(); }

private:
    friend struct UiAccess;
    friend class Canvas;
    static void SyncBelow(const Transform& t);
    struct ParentInfo {
        const Transform* parent = nullptr;
        const RectTransform* rect = nullptr;
        Vec2 size, pivot;
    };
    ParentInfo Parent() const;
    Vec2 Reference(const ParentInfo& p) const;
    void Sync() const;
    void SyncChain() const;    // ancestors first, then this
    void SyncSubtree() const;  // this, then every descendant
    void Place(Vec2 anchored, bool children);
    void Write(Vec2 anchored, Vec2 reference, const ParentInfo& p) const;
    Canvas* DrivingCanvas() const;  // the root screen-space canvas on this object, if any
    void DriveRoot(Canvas& canvas) const;

    Vec2 _anchorMin{0.5f, 0.5f};
    Vec2 _anchorMax{0.5f, 0.5f};
    Vec2 _pivot{0.5f, 0.5f};
    Vec2 _sizeDelta{100.f, 100.f};
    // The placement last written to the Transform.
    mutable bool _synced = false;
    mutable Vec2 _anchored;
    mutable Vec2 _reference;  // the anchors' reference point in the parent's local space
    mutable Vec2 _seenLocal;
    mutable const Transform* _parent = nullptr;
    mutable const RectTransform* _parentRect = nullptr;
};

enum class CanvasRenderMode : uint8_t {
    ScreenSpaceOverlay,  // over everything, in screen pixels
    ScreenSpaceCamera,   // drawn and hit like an overlay in this 2D game
    WorldSpace,          // in world units, seen through `worldCamera` (else the main camera)
};

// The root of a UI tree. A root screen-space canvas covers the screen: its rectangle is the screen
// divided by its scale factor. A nested canvas is part of its parent's tree unless it overrides
// sorting; disabling a canvas hides everything below it and stops its raycaster.
class Canvas final : public Component {
public:
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera;
    // Among root canvases (and nested ones that override sorting) higher draws later, on top.
    int sortingOrder = 0;
    bool overrideSorting = false;

    // Canvas units to screen pixels: the scaler's when the canvas has an enabled CanvasScaler,
    // else the canvas's own (1 by default). A nested canvas uses its root's.
    float scaleFactor() const;
    void SetScaleFactor(float factor);
    bool isRootCanvas() const;
    Canvas* rootCanvas();
    bool isWorldSpace() const;
    RectTransform* rectTransform() const;
    // The camera that screen points go through: none for screen-space canvases.
    Camera* eventCamera() const;

    // Brings every canvas's layout up to date (the screen size, then every rectangle).
    static void ForceUpdateCanvases();

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    float _scaleFactor = 1.f;
};

// Sets the scale factor of the canvas on its object.
class CanvasScaler final : public Component {
public:
    enum class ScaleMode : uint8_t { ConstantPixelSize, ScaleWithScreenSize };
    enum class ScreenMatchMode : uint8_t { MatchWidthOrHeight, Expand, Shrink };

    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    float scaleFactor = 1.f;  // ConstantPixelSize
    Vec2 referenceResolution{1280.f, 592.f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    // 0 follows the width, 1 the height; in between a blend in log space.
    float matchWidthOrHeight = 0.5f;

    float ComputeScaleFactor(float screenWidth, float screenHeight) const;
    void Inspect(Fields& f) override;
};

// Alpha, interactivity and raycast blocking for everything on its object and below. Groups
// multiply down the tree; `ignoreParentGroups` starts afresh.
class CanvasGroup final : public Component {
public:
    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
    void Inspect(Fields& f) override;
};

// ---- graphics -----------------------------------------------------------------------------------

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

protected:
    // Default: one quad over the rectangle in `color`.
    virtual void PopulateMesh(std::vector<UIVertex>& vertices, std::vector<int>& indices);
    // The whole mesh; text overrides it to add glyphs.
    virtual void BuildMesh(UIMesh& mesh);
    void OnCreate() override;
    void OnEnable() override { _dirty = true; }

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

enum class ImageType : uint8_t {
    Simple,  // stretched over the rectangle
    Sliced,  // nine-slice: `border` keeps its size, the middle stretches
    Filled,  // partly shown, by `fillMethod` and `fillAmount`
};
enum class FillMethod : uint8_t { Horizontal, Vertical, Radial90, Radial180, Radial360 };
// fillOrigin values: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; Radial90 the corner 0
// bottom-left, 1 top-left, 2 top-right, 3 bottom-right; Radial180 and Radial360 0 bottom, 1 left
// (Radial360: right), 2 top, 3 right (Radial360: left).

class Image : public Graphic {
public:
    const std::string& sprite() const { return _sprite; }
    void SetSprite(std::string name);
    // Drawn instead of `sprite` while set (buttons' pressed and disabled sprites).
    const std::string& overrideSprite() const { return _overrideSprite; }
    void SetOverrideSprite(std::string name);
    const Sprite* activeSprite() const;

    ImageType type() const { return _type; }
    void SetType(ImageType t);
    FillMethod fillMethod() const { return _fillMethod; }
    void SetFillMethod(FillMethod m);
    int fillOrigin() const { return _fillOrigin; }
    void SetFillOrigin(int origin);
    float fillAmount() const { return _fillAmount; }
    void SetFillAmount(float amount);  // clamped to 0..1
    bool fillClockwise() const { return _fillClockwise; }
    void SetFillClockwise(bool clockwise);
    bool preserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool keep);
    bool fillCenter() const { return _fillCenter; }
    void SetFillCenter(bool fill);
    // Nine-slice borders in sprite pixels: left, bottom, right, top.
    std::array<float, 4> border() const { return _border; }
    void SetBorder(std::array<float, 4> border);
    // Sprite pixels per canvas unit of the borders, on top of the sprite's own pixelsPerUnit.
    float pixelsPerUnitMultiplier() const { return _pixelsPerUnitMultiplier; }
    void SetPixelsPerUnitMultiplier(float m);

    // Sizes the rectangle to the sprite's own size (100 canvas units per world unit of sprite).
    void SetNativeSize();

    const Sprite* mainTexture() const override { return activeSprite(); }
    // Fields: those of Graphic, sprite, imageType ("Simple", "Sliced", "Filled"), fillMethod
    // ("Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"), fillOrigin, fillAmount,
    // fillClockwise, preserveAspect, fillCenter, border [l, b, r, t], pixelsPerUnitMultiplier.
    void Inspect(Fields& f) override;

protected:
    void BuildMesh(UIMesh& mesh) override;

private:
    std::string _sprite, _overrideSprite;
    ImageType _type = ImageType::Simple;
    FillMethod _fillMethod = FillMethod::Radial360;
    int _fillOrigin = 0;
    float _fillAmount = 1.f;
    bool _fillClockwise = true;
    bool _preserveAspect = false;
    bool _fillCenter = true;
    std::array<float, 4> _border{0.f, 0.f, 0.f, 0.f};
    float _pixelsPerUnitMultiplier = 1.f;
};

// A texture shown through a rectangle of it.
class RawImage : public Graphic {
public:
    const std::string& texture() const { return _texture; }
    void SetTexture(std::string spriteName);
    // A texture made at run time; it must outlive its use here (nullptr: back to the name).
    void SetTexture(const Sprite* texture);
    // The part of the texture shown: 0..1, (0, 0) = bottom-left.
    Rect uvRect() const { return _uvRect; }
    void SetUvRect(Rect r);

    const Sprite* mainTexture() const override;
    // Fields: those of Graphic, texture (a sprite name), uvRect [x, y, w, h].
    void Inspect(Fields& f) override;

protected:
    void BuildMesh(UIMesh& mesh) override;

private:
    std::string _texture;
    const Sprite* _direct = nullptr;
    Rect _uvRect{0.f, 0.f, 1.f, 1.f};
};

// ---- text ---------------------------------------------------------------------------------------

enum class TextAnchor : uint8_t {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// One character of a label's text as laid out (rich-text tags are not characters).
struct LabelCharacter {
    char32_t character = 0;
    int line = 0;
    Vec2 origin;           // the pen on the baseline, local space
    float advance = 0.f;
    Rect box;              // the glyph's box (empty for spaces and line breaks)
    bool hasInk = false;   // drawn as a glyph
    int firstVertex = -1;  // its face quad (four vertices) in the label's own mesh, before mesh
                           // effects add theirs; -1 when not drawn
};

// Text in DejaVu Sans (bold: DejaVu Sans Bold) with a small rich-text subset:
//   <b>…</b>  <color=#RRGGBB>, <color=#RRGGBBAA> or a name (white, black, red, green, blue,
//   yellow, orange, cyan, magenta, grey) …</color>  <size=N> or <size=N%>…</size>  <br>
// A tag it does not know is shown as it is written. Text wraps at the rectangle's width when
// `wordWrap` is on and overflows the rectangle otherwise.
class Label : public Graphic {
public:
    const std::string& text() const { return _text; }
    void SetText(std::string text);

    float fontSize() const { return _fontSize; }
    void SetFontSize(float size);  // canvas units
    bool bold() const { return _bold; }
    void SetBold(bool bold);
    TextAnchor alignment() const { return _alignment; }
    void SetAlignment(TextAnchor a);
    bool wordWrap() const { return _wordWrap; }
    void SetWordWrap(bool wrap);
    bool richText() const { return _richText; }
    void SetRichText(bool rich);
    // Line distance as a multiple of the font's.
    float lineSpacing() const { return _lineSpacing; }
    void SetLineSpacing(float spacing);
    // A dark band around the glyphs (canvas units; 0 for none).
    float outlineWidth() const { return _outlineWidth; }
    Color outlineColor() const { return _outlineColor; }
    void SetOutline(float width, Color color);
    // Characters drawn, from the start (tags not counted); -1 draws all. The layout stays that
    // of the whole text.
    int maxVisibleCharacters() const { return _maxVisible; }
    void SetMaxVisibleCharacters(int count);

    // The text without its tags, and its number of characters.
    const std::u32string& parsedText() const;
    int characterCount() const;
    // Laid-out size: the widest line without wrapping, and the height at the current width.
    float preferredWidth() const;
    float preferredHeight() const;
    // The size `text` (with this label's style) takes when wrapped at `width`.
    Vec2 GetPreferredValues(std::string_view text, float width = Mathf::Infinity) const;
    // The lines' extent in local space (a zero-size rectangle at the alignment point when empty).
    Rect textBounds() const;
    int lineCount() const;
    const std::vector<LabelCharacter>& characters() const;

    // Fields: those of Graphic, text, fontSize, bold, alignment (the TextAnchor names), wordWrap,
    // richText, lineSpacing, outlineWidth, outlineColor, maxVisibleCharacters.
    void Inspect(Fields& f) override;

    struct Layout;  // internal

protected:
    void BuildMesh(UIMesh& mesh) override;
    void OnCreate() override;

private:
    const Layout& CurrentLayout() const;
    void Changed();

    std::string _text;
    float _fontSize = 32.f;
    bool _bold = false;
    TextAnchor _alignment = TextAnchor::UpperLeft;
    bool _wordWrap = true;
    bool _richText = true;
    float _lineSpacing = 1.f;
    float _outlineWidth = 0.f;
    Color _outlineColor{0.1f, 0.1f, 0.14f, 1.f};
    int _maxVisible = -1;
    mutable std::shared_ptr<Layout> _layout;
};

// ---- events -------------------------------------------------------------------------------------

class BaseRaycaster;

struct RaycastResult {
    Ref<GameObject> gameObject;
    Ref<BaseRaycaster> module;
    int depth = 0;         // draw order within its canvas, higher on top
    int sortingOrder = 0;  // of its canvas
    Vec2 screenPosition;
    bool isValid() const { return static_cast<bool>(gameObject); }
};

// Pointer ids: the mouse buttons; touches use their finger ids (0 and up).
inline constexpr int kMouseLeftPointerId = -1;
inline constexpr int kMouseRightPointerId = -2;
inline constexpr int kMouseMiddlePointerId = -3;

class PointerEventData {
public:
    int pointerId = kMouseLeftPointerId;
    PointerButton button = PointerButton::Left;
    Vec2 position;       // screen
    Vec2 delta;          // since the last frame
    Vec2 pressPosition;  // where the press began
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    Ref<GameObject> pointerEnter;     // the object under the pointer that handles enter/exit
    Ref<GameObject> pointerPress;     // the object that took the press
    Ref<GameObject> rawPointerPress;  // the object hit by the press
    Ref<GameObject> pointerDrag;      // the object that will receive drags
    Ref<GameObject> lastPress;        // the object of the previous press (click counting)
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    float clickTime = 0.f;  // unscaled
    bool IsPointerMoving() const { return delta.SqrMagnitude() > 0.f; }
};

// Handler interfaces: a component implements the ones it wants; events go to the components of
// the nearest object (itself or up the tree) that has an active handler of that kind.
class IPointerEnterHandler { public: virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData& e) = 0; };
class IPointerExitHandler { public: virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData& e) = 0; };
class IPointerDownHandler { public: virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData& e) = 0; };
class IPointerUpHandler { public: virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData& e) = 0; };
class IPointerClickHandler { public: virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData& e) = 0; };
class IInitializePotentialDragHandler { public: virtual ~IInitializePotentialDragHandler() = default; virtual void OnInitializePotentialDrag(PointerEventData& e) = 0; };
class IBeginDragHandler { public: virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData& e) = 0; };
class IDragHandler { public: virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData& e) = 0; };
class IEndDragHandler { public: virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData& e) = 0; };
class ISelectHandler { public: virtual ~ISelectHandler() = default; virtual void OnSelect() = 0; };
class IDeselectHandler { public: virtual ~IDeselectHandler() = default; virtual void OnDeselect() = 0; };

namespace UI {
// The object, itself or its nearest ancestor, that has an active and enabled H; nullptr if none.
template <class H>
GameObject* GetEventHandler(GameObject* go);
// Calls H's method on every active H component of `go`; true when there was one.
template <class H, class F>
bool Execute(GameObject* go, F&& call);
}  // namespace UI

// A pointer hit tester; switching one off (SetEnabled(false)) takes its canvas out of raycasts.
class BaseRaycaster : public Component {
public:
    // Appends the hits at `e.position`, in no particular order.
    virtual void Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) = 0;
    virtual Camera* eventCamera() const { return nullptr; }
    // Enabled raycasters in creation order.
    static std::vector<BaseRaycaster*> All();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Hits the raycast-target graphics of the canvas on its object.
class GraphicRaycaster final : public BaseRaycaster {
public:
    void Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) override;
    Camera* eventCamera() const override;
    Canvas* canvas() const { return GetComponent<Canvas>(); }
};

// Turns the frame's pointer input into pointer events on UI objects (run at the start of each
// frame, after the pointer is updated) and keeps the selected object.
class EventSystem final : public Component {
public:
    // The enabled event system (the most recently enabled one); nullptr when there is none.
    static EventSystem* current();

    // Whether navigation input (keys, pad) may move the selection.
    bool sendNavigationEvents = true;
    // Screen pixels the pointer must move from the press before a drag begins.
    int pixelDragThreshold = 10;

    GameObject* currentSelectedGameObject() const { return _selected.Get(); }
    void SetSelectedGameObject(GameObject* go);

    // Every hit at the event's position over every enabled raycaster, topmost first: higher canvas
    // sorting order first (screen-space canvases over world-space ones), then later drawn first.
    void RaycastAll(const PointerEventData& e, std::vector<RaycastResult>& out) const;
    // Whether the pointer (the mouse when -1, else a finger id) is over a UI object that a
    // raycast hits.
    bool IsPointerOverGameObject(int pointerId = kMouseLeftPointerId) const;
    // The state of a pointer this frame; nullptr when it is not tracked.
    const PointerEventData* GetPointerData(int pointerId) const;

    // Processes this frame's pointer input (the input step calls it).
    void Process();

    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    RaycastResult FirstHit(PointerEventData& e) const;
    void ProcessPointer(PointerEventData& e, const RaycastResult& hit, bool pressed, bool released, bool held,
                        bool trackHover);
    void Press(PointerEventData& e, const Ref<GameObject>& hit);
    void Release(PointerEventData& e, const Ref<GameObject>& hit);
    void Drag(PointerEventData& e);
    void Hover(PointerEventData& e, const Ref<GameObject>& hit);
    void Forget(PointerEventData& e);

    Ref<GameObject> _selected;
    std::map<int, PointerEventData> _pointers;
    mutable std::vector<RaycastResult> _hits;
    uint64_t _enabledOrder = 0;
    bool _selecting = false;
};

// Pointer callbacks as events, for code that would rather subscribe than implement handlers.
class PointerEvents final : public Component,
                            public IPointerDownHandler,
                            public IPointerUpHandler,
                            public IPointerClickHandler,
                            public IBeginDragHandler,
                            public IDragHandler,
                            public IEndDragHandler {
public:
    Event<PointerEventData&> onPointerDown, onPointerUp, onPointerClick, onBeginDrag, onDrag, onEndDrag;
    void OnPointerDown(PointerEventData& e) override { onPointerDown.Invoke(e); }
    void OnPointerUp(PointerEventData& e) override { onPointerUp.Invoke(e); }
    void OnPointerClick(PointerEventData& e) override { onPointerClick.Invoke(e); }
    void OnBeginDrag(PointerEventData& e) override { onBeginDrag.Invoke(e); }
    void OnDrag(PointerEventData& e) override { onDrag.Invoke(e); }
    void OnEndDrag(PointerEventData& e) override { onEndDrag.Invoke(e); }
};

// ---- controls -----------------------------------------------------------------------------------

struct ColorBlock {
    Color normalColor = Color::White();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1.f};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.f};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1.f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.f;
    void Inspect(Fields& f);
};

// Base of the controls: interactable state, pressed / highlighted / selected / disabled looks.
class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    enum class Transition : uint8_t { None, ColorTint, SpriteSwap };
    enum class State : uint8_t { Normal, Highlighted, Pressed, Selected, Disabled };

    bool interactable() const { return _interactable; }
    void SetInteractable(bool on);
    // Its own flag and every canvas group above it.
    bool IsInteractable() const;
    bool IsPressed() const { return _pointerDown && isActiveAndEnabled(); }
    State currentState() const;

    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    // The graphic whose look follows the state; the graphic on the same object when unset.
    Ref<Graphic> targetGraphic;
    std::string highlightedSprite, pressedSprite, selectedSprite, disabledSprite;  // SpriteSwap

    void Select();
    Graphic* target() const;
    // Fields: interactable, transition ("None", "ColorTint", "SpriteSwap"), colors, targetGraphic,
    // highlightedSprite, pressedSprite, selectedSprite, disabledSprite.
    void Inspect(Fields& f) override;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect() override { UpdateLook(); }
    void OnDeselect() override { UpdateLook(); }

protected:
    void OnEnable() override { UpdateLook(); }
    void OnDisable() override;
    void OnLateFrame() override { UpdateLook(); }
    void UpdateLook();

private:
    bool _interactable = true;
    bool _pointerDown = false;
    bool _pointerInside = false;
};

// Raises onClick when pressed and released over it with the left button while interactable.
class Button : public Selectable, public IPointerClickHandler {
public:
    Event<> onClick;
    // Calls bound in the scene file; they run before the code subscribers of onClick.
    std::vector<PersistentCall> persistentOnClick;
    // Fields: those of Selectable, and "onClick" (a list of bound calls).
    void Inspect(Fields& f) override;
    void OnPointerClick(PointerEventData& e) override;
};

// A value between two ends, set by pressing or dragging along it. The fill rectangle's anchors
// cover the value's share; the handle's anchors sit at the value.
class Slider : public Selectable, public IInitializePotentialDragHandler, public IDragHandler {
public:
    enum class Direction : uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    Direction direction() const { return _direction; }
    void SetDirection(Direction d);

    float minValue() const { return _minValue; }
    float maxValue() const { return _maxValue; }
    void SetMinValue(float v);
    void SetMaxValue(float v);
    bool wholeNumbers() const { return _wholeNumbers; }
    void SetWholeNumbers(bool whole);

    float value() const;
    // Clamped (and rounded for whole numbers); onValueChanged only when the value changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    Event<float> onValueChanged;

    // Fields: those of Selectable, fillRect, handleRect, direction ("LeftToRight", "RightToLeft",
    // "BottomToTop", "TopToBottom"), minValue, maxValue, wholeNumbers, value.
    void Inspect(Fields& f) override;

    void OnPointerDown(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
    void OnDrag(PointerEventData& e) override;

protected:
    void OnEnable() override;

private:
    void Set(float v, bool notify);
    float Clamp(float v) const;
    void UpdateVisuals();
    bool ValueFromPointer(const PointerEventData& e);
    bool Reversed() const { return _direction == Direction::RightToLeft || _direction == Direction::TopToBottom; }
    int AxisIndex() const { return _direction == Direction::LeftToRight || _direction == Direction::RightToLeft ? 0 : 1; }

    Direction _direction = Direction::LeftToRight;
    float _minValue = 0.f;
    float _maxValue = 1.f;
    bool _wholeNumbers = false;
    float _value = 0.f;
    Vec2 _grabOffset;
};

// ---- helpers ------------------------------------------------------------------------------------

namespace UI {
// A new object with a RectTransform, under `parent` (keeping local values).
GameObject* CreateObject(std::string name, Transform* parent = nullptr);
// A root screen-space canvas with a scaler and a raycaster.
GameObject* CreateCanvas(std::string name, int sortingOrder = 0);
RectTransform* RectOf(GameObject& go);  // nullptr when it has none

// Screen point -> a point in the rectangle's local space (relative to its pivot). `camera` is used
// for world-space canvases (the rectangle's canvas camera, else the main camera, when nullptr).
// False when the point cannot be mapped.
bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 screenPoint, const Camera* camera, Vec2& local);
bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vec2 screenPoint, const Camera* camera, Vec2& world);
bool RectangleContainsScreenPoint(const RectTransform& rect, Vec2 screenPoint, const Camera* camera = nullptr);
// A world point through a camera to the screen, y up (Camera::WorldToScreenPoint counts y down
// from the top); without a camera the point itself (the world of a screen-space canvas is the
// screen).
Vec2 WorldToScreenPoint(const Camera* camera, Vec2 world);
// The bounds of every rectangle at or below `child`, in `root`'s local space.
Rect CalculateRelativeRectTransformBounds(const Transform& root, const Transform& child);
// Whether every canvas group above `go` (and on it) lets it be interacted with.
bool GroupsAllowInteraction(const GameObject& go);

// Installs the UI's input step and draw pass (done on first use of a canvas or event system).
void Install();
// The plain round sprite for dots and knobs.
inline constexpr const char* kKnobSprite = "circle";
}  // namespace UI

// ---- templates ----------------------------------------------------------------------------------

template <class H>
GameObject* UI::GetEventHandler(GameObject* go) {
    for (GameObject* o = go; o; o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr) {
        if (!o->IsAlive()) return nullptr;
        for (const auto& c : o->components())
            if (c->IsAlive() && c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return o;
    }
    return nullptr;
}

template <class H, class F>
bool UI::Execute(GameObject* go, F&& call) {
    if (!go || !go->IsAlive()) return false;
    std::vector<std::pair<H*, Ref<Component>>> handlers;
    for (const auto& c : go->components())
        if (c->IsAlive() && c->isActiveAndEnabled())
            if (auto* h = dynamic_cast<H*>(c.get())) handlers.emplace_back(h, Ref<Component>(c.get()));
    // A handler may destroy the others; each is checked before its call.
    for (auto& [h, alive] : handlers)
        if (alive) call(*h);
    return !handlers.empty();
}
