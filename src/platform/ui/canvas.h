#pragma once
// Canvases (the roots of UI trees), their scalers and canvas groups.
#include "platform/base/maths.h"
#include "platform/object.h"

#include <cstdint>

class Camera;
class Fields;
class RectTransform;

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
