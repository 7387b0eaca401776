/*
 * Runs one endless routine per object, chosen at start by the mode. The difference routine works
 * out each pose from the local start values taken at creation, so errors do not build up from one
 * cycle to the next; Move advances it once a frame through Pose or PoseBack. The speed routine
 * adds to the current transform instead and never reads the start values.
 */
#include "characters/world/transform_changer.h"

#include "platform/fields.h"
#include "platform/time.h"

#include <cmath>

namespace {
// Compares the squared length, so an offset shorter than about 0.00001 counts as none. That
// property is then never written, which leaves it free for other code to set.
bool Animated(Vec3 offset) { return offset.x * offset.x + offset.y * offset.y + offset.z * offset.z >= 1e-10f; }

// fmod keeps the sign of its input, so -450 gives -90 first and then 270.
float Wrap360(float degrees) {
    const float d = std::fmod(degrees, 360.f);
    return d < 0.f ? d + 360.f : d;
}

// The shortest signed turn from `from` to `to`, in degrees.
float ShortestTurn(float from, float to) {
    // From 90 to 360 the difference is 270, which becomes -90. A difference of exactly 180 or -180
    // keeps its sign.
    float d = std::fmod(to - from, 360.f);
    if (d > 180.f) d -= 360.f;
    if (d < -180.f) d += 360.f;
    return d;
}
}  // namespace

void TransformChanger::Inspect(Fields& f) {
    f.Enum("transformChangeMode", transformChangeMode,
           {{"Difference", TransformChangeMode::Difference}, {"Speed", TransformChangeMode::Speed}});
    f.Enum("easeMode", easeMode,
           {{"Linear", Ease::Linear}, {"InSine", Ease::InSine}, {"OutSine", Ease::OutSine}, {"InOutSine", Ease::InOutSine},
            {"InQuad", Ease::InQuad}, {"OutQuad", Ease::OutQuad}, {"InOutQuad", Ease::InOutQuad},
            {"InCubic", Ease::InCubic}, {"OutCubic", Ease::OutCubic}, {"InOutCubic", Ease::InOutCubic}});
    f("teleportBack", teleportBack);
    f("waitFirstTime", waitFirstTime);
    f("moveSeconds", moveSeconds);
    f("waitSeconds", waitSeconds);
    f("endPositionDifference", endPositionDifference);
    f("endEulerRotationDifference", endEulerRotationDifference);
    f("endLossyScaleDifference", endLossyScaleDifference);
    f("positionSpeed", positionSpeed);
    f("eulerRotationSpeed", eulerRotationSpeed);
    f("scaleSpeed", scaleSpeed);
}

void TransformChanger::OnCreate() {
    const Transform& t = transform();
    startLocalPosition = Vec3(t.localPosition());
    startLocalEulerAngles = Vec3(0.f, 0.f, Wrap360(t.localRotation()));
    startLocalScale = Vec3(t.localScale().x, t.localScale().y, 1.f);
}

void TransformChanger::OnStart() {
    StartRoutine(transformChangeMode == TransformChangeMode::Speed ? SpeedRoutine() : DifferenceRoutine());
}

void TransformChanger::Pose(float t) {
    Transform& tr = transform();
    if (Animated(endPositionDifference))
        tr.SetLocalPosition(Vec2{startLocalPosition.x + endPositionDifference.x * t,
                                 startLocalPosition.y + endPositionDifference.y * t});
    // The turn takes the short way round: from 90 with an offset of 270 the end is 360, the turn
    // is -90, and t = 0.5 gives 45 degrees. An offset of 360 comes out as no turn.
    if (Animated(endEulerRotationDifference)) {
        const float end = startLocalEulerAngles.z + endEulerRotationDifference.z;
        tr.SetLocalRotation(startLocalEulerAngles.z + ShortestTurn(startLocalEulerAngles.z, end) * t);
    }
    if (Animated(endLossyScaleDifference))
        tr.SetLocalScale(Vec2{startLocalScale.x + endLossyScaleDifference.x * t,
                              startLocalScale.y + endLossyScaleDifference.y * t});
}

// The easing is applied before the flip, so a return move starts at the end pose with the same
// curve: an eased 0.25 gives the pose at 0.75.
void TransformChanger::PoseBack(float t) { Pose(1.f - t); }

Routine TransformChanger::Move(bool out) {
    // Eased by hand so that one clock drives all three properties.
    float elapsed = 0.f;
    // With moveSeconds at zero or below the loop is skipped and the object jumps to the final pose
    // without waiting a frame.
    while (elapsed < moveSeconds) {
        const float t = Ease::Evaluate(easeMode, moveSeconds > 0.f ? elapsed / moveSeconds : 1.f);
        out ? Pose(t) : PoseBack(t);
        co_await wait::frames{1};
        elapsed += Time::deltaTime();
    }
    // The last frame step usually carries the clock past moveSeconds, so the exact final pose is
    // set here; otherwise the object would stop just short of it.
    out ? Pose(1.f) : PoseBack(1.f);
}

Routine TransformChanger::DifferenceRoutine() {
    for (;;) {
        // Without waitFirstTime only the very first outward move skips this wait; movedFirstTime
        // turns it on for later rounds.
        if (movedFirstTime || waitFirstTime) co_await wait::seconds{waitSeconds};
        co_await Move(true);
        movedFirstTime = true;
        co_await wait::seconds{waitSeconds};
        if (teleportBack) Pose(0.f);
        else co_await Move(false);
        // Nothing to move and nothing to wait for would spin within one frame.
        if (moveSeconds <= 0.f && waitSeconds <= 0.f) co_await wait::frames{1};
    }
}

Routine TransformChanger::SpeedRoutine() {
    for (;;) {
        const float dt = Time::deltaTime();
        Transform& tr = transform();
        // Position and rotation change in world space here, whereas Pose writes local values.
        // Rates are per second: 2 units at a frame time of 0.02 moves 0.04.
        if (Animated(positionSpeed)) tr.SetPosition(tr.position() + Vec2{positionSpeed.x, positionSpeed.y} * dt);
        if (Animated(eulerRotationSpeed)) tr.SetRotation(tr.rotation() + eulerRotationSpeed.z * dt);
        if (Animated(scaleSpeed)) tr.SetLocalScale(tr.localScale() + Vec2{scaleSpeed.x, scaleSpeed.y} * dt);
        co_await wait::frames{1};
    }
}
