#pragma once
// The on-screen tapping finger that the button tutorials drive: a frame animation on a canvas
// that runs on real time and fades on unscaled time, so it keeps going while the game is paused.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/ui/canvas.h"

#include <string>
#include <vector>

class Image;
class RectTransform;
class Routine;

class FingerTutorial final : public Component {
public:
    Ref<RectTransform> finger;
    Ref<Image> fingerImage;  // taken from `finger` when not set
    std::vector<std::string> tapFrames;  // sprite names of one tap, in order
    float framesPerSecond = 30.f;
    float fadeDuration = 0.4f;  // seconds, unscaled
    Ref<Transform> testClickPos;

    // The first finger created, or none once that one is destroyed.
    static FingerTutorial* Instance() { return _instance.Get(); }

    // Taps `loops` rounds (negative: until stopped) at a world position, then fades out.
    void Tap(int loops, Vec3 worldPosition);
    // Three taps on `testClickPos`.
    void PlayTap();
    // Ends the taps and fades out.
    void StopTap();
    // Fades out.
    void CancelTutorial();

    // How the finger is turned for a point on a screen of `width` x `height` pixels, so the hand
    // reaches in from the middle of the screen: lower left as drawn, lower right mirrored, the
    // upper half upside down and tilted. The exact middle counts as left and as lower.
    struct Orientation {
        Vec2 scale;
        float rotation = 0.f;  // degrees
    };
    static Orientation OrientationAt(Vec2 screenPoint, float width, float height);

    bool isTapping() const { return static_cast<bool>(playing); }
    CanvasGroup* fadeGroup() const { return group.Get(); }
    Canvas* enclosingCanvas() const { return canvas.Get(); }
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    Routine TapRoutine(int loops);
    void FadeOut();
    void Orient(RectTransform& f) const;

    static inline Ref<FingerTutorial> _instance;
    RoutineHandle playing;
    Ref<CanvasGroup> group;
    Ref<Canvas> canvas;
};

// A finger image that follows the pointer and presses down with it (for screen recordings).
class Finger final : public Component {
public:
    Ref<Transform> fingerImage;
    void Inspect(Fields& f) override;

protected:
    void OnFrame() override;
};
