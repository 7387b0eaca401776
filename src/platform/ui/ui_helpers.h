#pragma once
// Helpers over the UI: making UI objects and canvases, screen <-> rectangle mapping, and the
// installation of the UI's input step and draw pass.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/render_backend.h"

#include <string>

class Camera;
class RectTransform;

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
