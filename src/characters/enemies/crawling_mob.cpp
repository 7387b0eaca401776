/*
 * Walks a crawler by moving foot targets with tweens while a spring force holds its body above
 * them. OnStart records where each foot belongs relative to the rig and then frees feet and rig
 * from their parents, or, for a mob on a rope, puts that off until the landing event. From then on
 * each frame starts the steps that are due and moves the rig to the body, and each physics step
 * pushes the body toward its height over the feet. Steps and the spring need a conscious
 * character.
 */
#include "characters/enemies/crawling_mob.h"

#include "characters/body/character.h"
#include "characters/enemies/dropping_mob.h"
#include "platform/fields.h"
#include "platform/tween.h"

#include <cmath>

void CrawlingMob::Inspect(Fields& f) {
    f("frontTarget1", frontTarget1);
    f("frontTarget2", frontTarget2);
    f("backtarget1", backtarget1);
    f("backtarget2", backtarget2);
    f("bodyTarget", bodyTarget);
    f("minMoveDist", minMoveDist);
    f.Layers("groundLayer", groundLayer.bits);
    f("character", character);
    f("dropper", dropper);
    f("rb", rb);
    f("desiredHeight", desiredHeight);
    f("springStrength", springStrength);
    f("damping", damping);
}

bool CrawlingMob::Conscious() const {
    const Character* c = character.Get();
    return c && c->IsConscious;
}

// Tweens are looked up by their target transform, so a running tween is itself the record of a
// step and no separate flag is kept.
bool CrawlingMob::IsStepping(const Transform* target) { return target && Tweens::IsTweening(target); }

void CrawlingMob::OnStart() {
    _hadCharacter = static_cast<bool>(character);
    const Vec2 rig = transform().position();
    // These offsets are measured before the feet are tucked in below; taken afterwards they would
    // describe the tucked pose, and every step would aim there.
    if (Transform* b = bodyTarget.Get()) bodyOffset = Vec3(rig - b->position());
    if (frontTarget1) frontDesPos1 = frontTarget1->position().x - rig.x;
    if (frontTarget2) frontDesPos2 = frontTarget2->position().x - rig.x;
    if (backtarget1) backDesPos1 = backtarget1->position().x - rig.x;
    if (backtarget2) backDesPos2 = backtarget2->position().x - rig.x;

    if (DroppingMob* d = dropper.Get()) {
        for (Transform* t : {frontTarget1.Get(), frontTarget2.Get(), backtarget1.Get(), backtarget2.Get()})
            if (t) t->SetLocalPosition({-0.3f, -0.5f});
        // Disabled while it hangs, so no feet are placed until OnDropperLanded enables it again.
        SetEnabled(false);
        _onLanded = d->onLanded.Subscribe([this] { OnDropperLanded(); });
        return;
    }
    DetachFeet();
    transform().SetParent(nullptr, true);
}

void CrawlingMob::DetachFeet() {
    // The feet keep their world position when unparented, so they stay planted while the rig moves
    // on; as children they would be carried along and never lag.
    for (Transform* t : {frontTarget1.Get(), frontTarget2.Get(), backtarget1.Get(), backtarget2.Get()})
        if (t) t->SetParent(nullptr, true);
}

void CrawlingMob::OnDropperLanded() {
    if (!Conscious()) return;
    SetEnabled(true);
    DetachFeet();
    if (frontTarget1) CheckMove(frontDesPos1, *frontTarget1, minMoveDist);
    if (frontTarget2) CheckMove(frontDesPos2, *frontTarget2, minMoveDist);
    if (backtarget1) CheckMove(backDesPos1, *backtarget1, minMoveDist);
    if (backtarget2) CheckMove(backDesPos2, *backtarget2, minMoveDist);
    transform().SetParent(nullptr, true);
    // Raised at once and then eased back to the old value: from 2 the height jumps to 3.5 and
    // settles to 2 over 1.3 seconds, so the spring pushes the body up after landing.
    desiredHeight += kLandingRise;
    Tweens::To([this] { return desiredHeight; }, [this](float v) { desiredHeight = v; }, desiredHeight - kLandingRise,
               kLandingSettle)
        .SetTarget(this)
        .SetOwner(this);
}

void CrawlingMob::OnFrame() {
    // The rig and the feet left the crawler's hierarchy; when the crawler goes, they go with it.
    if (_hadCharacter && !character) {
        Destroy(&gameObject());
        return;
    }
    PlaceFeet();
    if (Transform* b = bodyTarget.Get()) transform().SetPosition(b->position() + Vec2{bodyOffset.x, bodyOffset.y});
}

void CrawlingMob::PlaceFeet() {
    Transform* f1 = frontTarget1.Get();
    Transform* f2 = frontTarget2.Get();
    Transform* b1 = backtarget1.Get();
    Transform* b2 = backtarget2.Get();
    // Evaluated anew before each foot, so a step begun by the first foot of a pair holds back the
    // second within the same frame.
    auto frontStepping = [&] { return IsStepping(f1) || IsStepping(f2); };
    auto backStepping = [&] { return IsStepping(b1) || IsStepping(b2); };
    if (f1 && !frontStepping()) CheckMove(frontDesPos1, *f1, minMoveDist);
    if (b1 && !backStepping()) CheckMove(backDesPos1, *b1, minMoveDist);
    if (f2 && !frontStepping()) CheckMove(frontDesPos2, *f2, minMoveDist);
    if (b2 && !backStepping()) CheckMove(backDesPos2, *b2, minMoveDist);
    // The second pass ignores the partner but needs a larger lag: 0.85 with a minMoveDist of 0.5.
    // This keeps a fast crawler from dragging a foot that waits its turn.
    const float far = kFarBehind * minMoveDist;
    if (f1) CheckMove(frontDesPos1, *f1, far);
    if (b1) CheckMove(backDesPos1, *b1, far);
    if (f2) CheckMove(frontDesPos2, *f2, far);
    if (b2) CheckMove(backDesPos2, *b2, far);
}

void CrawlingMob::CheckMove(float desPos, Transform& target, float maxDist) {
    if (!Conscious()) return;
    const float rigX = transform().position().x;
    // With the rig at x = 10, a place of +1 and a foot at 10.3, the lag is 0.7, which exceeds 0.5,
    // so the foot steps to 11. A foot already in motion finishes its step first.
    if (std::fabs(target.position().x - rigX - desPos) <= maxDist || IsStepping(&target)) return;
    Tweens::Kill(&target);
    const float x = rigX + desPos;
    MoveFootTo(Vec3(x, GetGroundHeight(x), 0.f), target, kStepHeight, kStepDuration);
}

void CrawlingMob::MoveFootTo(Vec3 targetPosition, Transform& ikTarget, float stepHeight, float stepDuration) {
    Tweens::Kill(&ikTarget);
    const Vec2 p = ikTarget.position();
    const Vec2 q{targetPosition.x, targetPosition.y};
    // The curve passes through the midpoint raised by stepHeight: from (10, 0.5) to (11, 0.5) with
    // a height of 1 it goes over (10.5, 1.5).
    const Vec2 mid = (p + q) * 0.5f + Vec2::Up() * stepHeight;
    Tweens::Path(ikTarget, {mid, q}, stepDuration, 10).SetEase(Ease::InOutSine);
}

float CrawlingMob::GetGroundHeight(float pos) const {
    // Looks for ground from y = 50 down to -50; with none found the ground counts as y = 0, and
    // the foot stands 0.5 above it either way.
    const RaycastHit2D hit = Physics2D::Raycast({pos, 50.f}, Vec2::Down(), 100.f, groundLayer);
    return (hit ? hit.point.y : 0.f) + 0.5f;
}

void CrawlingMob::OnFixedStep() {
    Rigidbody2D* body = rb.Get();
    if (!body || !Conscious()) return;
    float feet = 0.f;
    int n = 0;
    // One front and one back foot stand for the whole ground height. Without either, desiredHeight
    // is taken as a world height.
    for (Transform* t : {frontTarget1.Get(), backtarget1.Get()})
        if (t) {
            feet += t->position().y;
            ++n;
        }
    const float targetHeight = desiredHeight + (n ? feet / static_cast<float>(n) : 0.f);
    // A damped spring. With feet at 0.5 and a height of 2 the target is 2.5; a body at rest at 2
    // gets 0.5 * 80 = 40 upward, and one already rising at 1 gets 12 less.
    const float force = (targetHeight - body->position().y) * springStrength - body->velocity().y * damping;
    body->AddForce({0.f, force});
}

void CrawlingMob::OnDestroy() {
    // Detached feet would otherwise stay behind in the scene.
    for (Transform* t : {frontTarget1.Get(), frontTarget2.Get(), backtarget1.Get(), backtarget2.Get()})
        if (t && !t->IsChildOf(&transform())) Destroy(&t->gameObject());
}
