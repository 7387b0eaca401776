/*
 * Plays a tapping finger at a world position by stepping through sprites in a routine, then fades
 * the canvas group and hides the finger. A new tap first stops the previous routine and its fade,
 * so two taps never drive the same image. Orientation is chosen from the finger's screen position
 * once per tap. A second component moves its own object to the pointer each frame and animates its
 * image on press and release.
 */
#include "presentation/tutorials/finger_tutorial.h"

#include "platform/fields.h"
#include "platform/log.h"
#include "platform/ui/pointer.h"
#include "platform/render.h"
#include "platform/routine.h"
#include "platform/tween.h"
#include "platform/ui/ui.h"

#include <algorithm>

// ---- FingerTutorial ---------------------------------------------------------------------------

void FingerTutorial::Inspect(Fields& f) {
    f("finger", finger);
    f("fingerImage", fingerImage);
    f("tapFrames", tapFrames);
    f("framesPerSecond", framesPerSecond);
    f("fadeDuration", fadeDuration);
    f("testClickPos", testClickPos);
}

void FingerTutorial::OnCreate() {
    if (!_instance) _instance = this;
    group = GetComponent<CanvasGroup>();
    canvas = gameObject().GetComponentInParent<Canvas>();
    if (!fingerImage && finger) fingerImage = finger->GetComponent<Image>();
    if (RectTransform* f = finger.Get()) f->gameObject().SetActive(false);
}

void FingerTutorial::OnDestroy() {
    // The fade is registered with the group as its target, so this ends it along with the
    // component.
    if (CanvasGroup* g = group.Get()) Tweens::Kill(g);
    if (!_instance || _instance.Get() == this) _instance = nullptr;
}

// On a 1000 x 2000 screen, (800, 1500) is right and upper, giving scale (1, -1) and -40 degrees;
// (200, 300) is left and lower, giving scale (1, 1) and no turn.
FingerTutorial::Orientation FingerTutorial::OrientationAt(Vec2 screenPoint, float width, float height) {
    const bool left = screenPoint.x <= width * 0.5f;
    const bool upper = screenPoint.y > height * 0.5f;
    if (!upper) return {{left ? 1.f : -1.f, 1.f}, 0.f};
    return left ? Orientation{{-1.f, -1.f}, 40.f} : Orientation{{1.f, -1.f}, -40.f};
}

void FingerTutorial::Orient(RectTransform& f) const {
    // A screen-space canvas's world is the screen; a world-space one goes through its camera.
    const Canvas* c = canvas.Get();
    const Camera* camera = c ? c->eventCamera() : nullptr;
    const Vec2 screen = UI::WorldToScreenPoint(camera, f.transform().position());
    const Orientation o = OrientationAt(screen, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    f.transform().SetLocalScale(o.scale);
    f.transform().SetLocalRotation(o.rotation);
}

void FingerTutorial::Tap(int loops, Vec3 worldPosition) {
    RectTransform* f = finger.Get();
    // Checked before anything is stopped, so a call that cannot play leaves a running tap as it
    // was.
    if (!f || !fingerImage || tapFrames.empty()) {
        Log::Warning("FingerTutorial: finger, image or tap frames not set");
        return;
    }
    if (playing) StopRoutine(playing);
    playing = {};
    if (CanvasGroup* g = group.Get()) {
        // A fade left from the last tap would keep lowering the alpha and hide the finger when it
        // completes, so it ends before the alpha returns to full.
        Tweens::Kill(g);
        g->alpha = 1.f;
    }
    f->transform().SetPosition({worldPosition.x, worldPosition.y});
    // Needs the new position, because the screen quadrant is worked out from it.
    Orient(*f);
    f->gameObject().SetActive(true);
    playing = StartRoutine(TapRoutine(loops));
}

void FingerTutorial::PlayTap() {
    if (Transform* t = testClickPos.Get()) Tap(3, t->position());
}

void FingerTutorial::StopTap() {
    if (playing) StopRoutine(playing);
    playing = {};
    FadeOut();
}

void FingerTutorial::CancelTutorial() { FadeOut(); }

Routine FingerTutorial::TapRoutine(int loops) {
    // The floor of 1 keeps a zero or negative rate from giving an infinite or negative wait: 30
    // gives about 0.033 s a frame, 0 gives 1 s.
    const float frameTime = 1.f / std::max(framesPerSecond, 1.f);
    for (int round = 0; loops < 0 || round < loops; ++round) {
        if (tapFrames.empty()) break;  // frames removed meanwhile: an endless tap must not spin
        // The size is read again after each wait, so a list that shrinks in between is not read
        // past its end.
        for (size_t i = 0; i < tapFrames.size(); ++i) {
            if (Image* image = fingerImage.Get()) image->SetSprite(tapFrames[i]);
            co_await wait::real_seconds{frameTime};
        }
    }
    // Cleared before the fade, so isTapping is already false while the finger fades.
    playing = {};
    FadeOut();
}

void FingerTutorial::FadeOut() {
    RectTransform* f = finger.Get();
    if (!f) return;
    CanvasGroup* g = group.Get();
    // With no group there is no alpha to fade, so the finger disappears at once.
    if (!g) {
        f->gameObject().SetActive(false);
        return;
    }
    Tweens::Kill(g);
    // The tween can outlive both objects, so its callbacks test these references instead of using
    // the raw pointers.
    Ref<CanvasGroup> groupRef = g;
    Ref<RectTransform> fingerRef = f;
    Tweens::To([groupRef] { return groupRef ? groupRef->alpha : 0.f; },
               [groupRef](float a) {
                   if (groupRef) groupRef->alpha = a;
               },
               0.f, fadeDuration)
        .SetUpdate(UpdateMode::Unscaled)
        .SetTarget(g)
        .OnComplete([fingerRef] {
            if (fingerRef) fingerRef->gameObject().SetActive(false);
        });
}

// ---- Finger -----------------------------------------------------------------------------------

void Finger::Inspect(Fields& f) { f("fingerImage", fingerImage); }

void Finger::OnFrame() {
    const Vec2 screen = Pointer::position();
    const Canvas* c = gameObject().GetComponentInParent<Canvas>();
    const Camera* camera = c ? c->eventCamera() : nullptr;
    // With no event camera the pointer's screen position serves directly as the world position.
    transform().SetPosition(camera ? camera->ScreenToWorldPoint(screen) : screen);
    Transform* image = fingerImage.Get();
    if (!image) return;
    if (Pointer::wasPressedThisFrame()) {
        Tweens::Scale(*image, 0.75f, 0.1f);
        Tweens::LocalRotate(*image, 45.f, 0.1f);
    }
    // Both in one frame: the release tweens are newer and win.
    if (Pointer::wasReleasedThisFrame()) {
        Tweens::Scale(*image, 1.f, 0.2f);
        Tweens::LocalRotate(*image, 0.f, 0.1f);
    }
}
