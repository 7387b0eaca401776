/*
 * Works a gun's action as timed routines: parts and hand targets are slid in local space, a spent
 * casing is let go at the end of the pull, and the gun's IsCycled flag is set when a round may be
 * fired again. The hand-worked cycles raise the owner's IsCycling flag first and drop it last,
 * which keeps CanShoot false in between. A hand follows a part by becoming its child for the
 * stroke and goes back under the gun afterwards. The duration functions must add up to the waits
 * in the routines, since recovery progress is computed from them.
 */
#include "weapons/guns/cycle.h"

#include "characters/body/character.h"
#include "characters/body/character_skin.h"
#include "characters/world/casing.h"
#include "characters/world/object_pool_manager.h"
#include "core/experiments/ab.h"
#include "core/experiments/abs_handler.h"
#include "core/services/haptics_manager.h"
#include "platform/assets.h"
#include "platform/physics/physics.h"
#include "platform/time.h"
#include "presentation/menus/vrelk_settings.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/gun_audio_config.h"
#include "weapons/guns/gun_effect_config.h"

// The start is read once, so the object's parent must not change during the move or the local path
// would mean another place. A duration of zero skips the loop, and with it the division, and lands
// on the target at once.
Routine AnimationUtility::MoveTo(Ref<Transform> obj, Vec2 targetPos, float duration) {
    const Vec2 start = obj ? obj->localPosition() : Vec2{};
    float elapsed = 0.f;
    while (elapsed < duration) {
        // The object is looked up anew each frame because it can be destroyed between two waits.
        if (Transform* t = obj.Get()) t->SetLocalPosition(start + (targetPos - start) * Mathf::Clamp01(elapsed / duration));
        co_await wait::frames{1};
        elapsed += Time::deltaTime();
    }
    if (Transform* t = obj.Get()) t->SetLocalPosition(targetPos);
}

namespace {
// Null without a character or hand target. MoveTo then merely waits and Reparent does nothing, so
// the cycle keeps its timing without hands.
Transform* FrontTarget(const Gun& g) {
    const Character* c = g.character.Get();
    Rigidbody2D* rb = c ? c->FrontHandIKTarget.Get() : nullptr;
    return rb ? &rb->transform() : nullptr;
}
Transform* BackTarget(const Gun& g) {
    const Character* c = g.character.Get();
    Rigidbody2D* rb = c ? c->BackHandIKTarget.Get() : nullptr;
    return rb ? &rb->transform() : nullptr;
}
void FrontHandSprite(const Gun& g, int idx) {
    if (const Character* c = g.character.Get())
        if (CharacterSkin* skin = c->CharacterSkin.Get()) skin->ChangeHandSprite(true, idx);
}
// The gun remembers that it raised the flag itself, so an abort in mid-cycle, which never reaches
// the closing SetCycling call, can still lower it on the owner.
void SetCycling(Gun& g, bool on) {
    if (Character* c = g.character.Get()) c->IsCycling = on;
    g._holdsCycleFlag = on;
}
// A hand point's place in the gun's own frame (hand points may sit anywhere below the gun).
Vec2 InGun(const Gun& g, const Ref<Transform>& point) {
    const Transform* p = point.Get();
    return p ? g.transform().InverseTransformPoint(p->position()) : Vec2{};
}
void Reparent(Transform* t, Transform* parent) {
    if (t && parent) t->SetParent(parent, true);
}
enum class Mech { PullBolt, PushBolt, PullForend, PushForend };
// Only the bolt has haptics. Without an audio config there is neither sound nor haptic.
void PlayMech(Gun& g, Mech m) {
    const GunAudioConfig* a = g.AudioConfig.Get();
    if (!a) return;
    const HapticPatternPair* haptic = nullptr;
    switch (m) {
        case Mech::PullBolt:
            g.PlaySound(a->PullBoltClip);
            haptic = &a->pullBoltHaptic;
            break;
        case Mech::PushBolt:
            g.PlaySound(a->PushBoltClip);
            haptic = &a->pushBoltHaptic;
            break;
        case Mech::PullForend: g.PlaySound(a->PullForendClip); break;
        case Mech::PushForend: g.PlaySound(a->PushForendClip); break;
    }
    if (haptic)
        if (HapticsManager* haptics = HapticsManager::instance()) haptics->PlayHaptic(*haptic);
}

// The spent case or shell comes out at the ejection port and rides on the gun until thrown.
// Without a casing template (or one that is no casing) the action cycles without ejecting.
Casing* EjectCasing(Gun& g) {
    const GunEffectConfig* fx = g.effects();
    if (!fx || fx->EjectEffect.name.empty()) return nullptr;
    const Template* t = fx->EjectEffect.Get();
    if (!t) return nullptr;
    const Transform* port = g.EjectionPoint.Get();
    const Vec2 at = port ? port->position() : g.transform().position();
    GameObject* go = ObjectPoolManager::SpawnObject(*t, at, g.transform().rotation(), PoolType::Unparented);
    if (!go) return nullptr;
    Casing* casing = go->GetComponent<Casing>();
    if (!casing) {
        ObjectPoolManager::ReturnObjectToPool(go);
        return nullptr;
    }
    // Under the gun with no turn of its own it shares the gun's mirror: a mirrored gun throws it
    // the other way.
    Transform& ct = go->transform();
    ct.SetParent(&g.transform(), false);
    ct.SetLocalPosition(g.transform().InverseTransformPoint(at));
    ct.SetLocalRotation(0.f);
    ct.SetLocalScale({1.f, 1.f});
    // Registered with the gun so that AbortAllActions can deal with it if the routine stops before
    // Throw.
    g.SetPendingCasing(casing);
    return casing;
}
void Throw(Gun& g, Casing* casing) {
    if (!casing || !casing->IsAlive()) return;
    // Cleared only if it is still this casing, so one registered later is not forgotten.
    if (g.pendingCasing() == casing) g.SetPendingCasing(nullptr);
    casing->Play();
}
}  // namespace

float Cycle::GetCycleSpeed(const Gun& g) {
    // With the experiment on, the owner's ReloadScale also speeds up the cycling; otherwise only
    // the gun's stats do. The result is a divisor below, so it must not be zero.
    return ABsHandler::machineGunFireFixAB().on ? g.ReloadSpeed() : g.stats().GetReloadSpeed();
}
// 1.05 is the sum of CycleBolt's scaled steps: 0.2 + 0.1 + 0.25 + 0.1 + 0.25 + 0.15. The grab
// delay is not scaled, so speed 1 gives 1.15 s and speed 2 gives 0.625 s.
float Cycle::BoltDuration(const Gun& g) { return 1.05f / GetCycleSpeed(g) + GRAB_DELAY; }
// Two strokes of 0.08 and the 0.15 pause make 0.31; the automatic cycle's 0.3 delay brings it to
// 0.61. A change to those constants must be made here too.
float Cycle::ForendDuration(const Gun& g) { return (Vrelk::Settings::AutoCycle ? 0.61f : 0.31f) / GetCycleSpeed(g); }
float Cycle::PushDuration(const Gun& g) { return BOLT_MOVE_DURATION / GetCycleSpeed(g); }

Routine Cycle::PullBolt(Gun& g, bool playSound) {
    Casing* casing = EjectCasing(g);
    // Held as a Ref across the wait, since the casing may be gone by the time the bolt is back.
    Ref<Casing> held = casing;
    if (playSound) PlayMech(g, Mech::PullBolt);
    co_await AnimationUtility::MoveTo(g.Bolt, {g.BoltInitialPos.x - g.BoltMoveAmount, g.BoltInitialPos.y}, PushDuration(g));
    Throw(g, held.Get());
}

Routine Cycle::PushBolt(Gun& g, bool playSound) {
    if (playSound) {
        const GunAudioConfig* a = g.AudioConfig.Get();
        // An empty clip skips the haptic as well as the sound.
        if (a && !a->PushBoltClip.empty()) PlayMech(g, Mech::PushBolt);
    }
    co_await AnimationUtility::MoveTo(g.Bolt, g.BoltInitialPos, PushDuration(g));
    // Set only once the bolt is home, and whatever the ammo; CanShoot checks the count separately.
    g.IsCycled = true;
}

Routine Cycle::MoveBolt(Gun& g) {
    const bool push = g.stats().PushBolt;
    // One stroke, or two when the bolt is also pushed home. Without PushBolt the bolt stays back
    // and IsCycled is not touched.
    g.TrackCycleRecovery(PushDuration(g) * (push ? 2.f : 1.f));
    co_await PullBolt(g, false);
    if (push) co_await PushBolt(g, false);
}

Routine Cycle::CycleBolt(Gun& g, bool ejectCasing) {
    const float s = GetCycleSpeed(g);
    g.TrackCycleRecovery(BoltDuration(g));
    SetCycling(g, true);
    FrontHandSprite(g, g.CycleHandIdx);
    co_await AnimationUtility::MoveTo(FrontTarget(g), InGun(g, g.CycleHandPoint), HAND_TO_BOLT_DURATION / s);
    // From here the hand rides on the bolt, so moving the bolt alone moves both.
    Reparent(FrontTarget(g), g.Bolt.Get());
    co_await wait::seconds{GRAB_DELAY};
    Ref<Casing> casing = ejectCasing ? EjectCasing(g) : nullptr;
    PlayMech(g, Mech::PullBolt);
    // The distance is added as it stands, so its sign gives the direction, unlike BoltMoveAmount,
    // which is subtracted.
    co_await AnimationUtility::MoveTo(g.Bolt, {g.BoltInitialPos.x + g.CycleHandMoveDistance, g.BoltInitialPos.y},
                                      BOLT_CYCLE_MOVE_DURATION / s);
    Throw(g, casing.Get());
    co_await wait::seconds{BOLT_PAUSE_DURATION / s};
    PlayMech(g, Mech::PushBolt);
    // Without PushBolt the hand lets go first and the bolt runs forward alone; with it, the hand
    // stays on until the bolt is home.
    if (!g.stats().PushBolt) Reparent(FrontTarget(g), &g.transform());
    co_await AnimationUtility::MoveTo(g.Bolt, g.BoltInitialPos, BOLT_CYCLE_MOVE_DURATION / s);
    Reparent(FrontTarget(g), &g.transform());
    co_await wait::seconds{BOLT_PAUSE_DURATION / s};
    FrontHandSprite(g, g.FrontHandIdx);
    co_await AnimationUtility::MoveTo(FrontTarget(g), InGun(g, g.FrontHandPoint), HAND_TO_GUN_DURATION / s);
    // Working the action on an empty gun chambers nothing, so it stays uncycled.
    g.IsCycled = g.CurrentLoadedAmmo > 0;
    g.CycleCoroutine = {};
    SetCycling(g, false);
}

Routine Cycle::CycleForend(Gun& g, bool ejectShell) {
    const float s = GetCycleSpeed(g);
    g.TrackCycleRecovery(ForendDuration(g));
    SetCycling(g, true);
    if (Vrelk::Settings::AutoCycle) co_await wait::seconds{AUTO_CYCLE_DELAY / s};
    // The bolt rides with the forend from now on.
    Reparent(g.Bolt.Get(), g.Forend.Get());
    Reparent(BackTarget(g), g.Forend.Get());
    Ref<Casing> shell = ejectShell ? EjectCasing(g) : nullptr;
    PlayMech(g, Mech::PullForend);
    {
        const Transform* fe = g.Forend.Get();
        const Vec2 from = fe ? fe->localPosition() : Vec2{};
        // Both strokes start from where the forend is and use the same amount, so they cancel out:
        // from 0.4 with an amount of 0.1 it goes to 0.3 and back to 0.4.
        co_await AnimationUtility::MoveTo(g.Forend, {from.x - g.BoltMoveAmount, from.y}, FOREND_MOVE_DURATION / s);
    }
    Throw(g, shell.Get());
    co_await wait::seconds{FOREND_PAUSE_DURATION / s};
    PlayMech(g, Mech::PushForend);
    {
        const Transform* fe = g.Forend.Get();
        const Vec2 from = fe ? fe->localPosition() : Vec2{};
        co_await AnimationUtility::MoveTo(g.Forend, {from.x + g.BoltMoveAmount, from.y}, FOREND_MOVE_DURATION / s);
    }
    Reparent(BackTarget(g), &g.transform());
    g.IsCycled = g.CurrentLoadedAmmo > 0;
    g.CycleCoroutine = {};
    SetCycling(g, false);
}

// The steps here are not divided by the cycle speed, and 0.2 + 0.1 + 0.15 + 0.25 + 0.15 makes up
// the fixed CockDuration of 0.85.
Routine Cycle::CockGun(Gun& g) {
    g.TrackCycleRecovery(CockDuration);
    SetCycling(g, true);
    FrontHandSprite(g, g.CycleHandIdx);
    co_await AnimationUtility::MoveTo(FrontTarget(g), InGun(g, g.CycleHandPoint), HAND_TO_BOLT_DURATION);
    Reparent(FrontTarget(g), g.Bolt.Get());
    co_await wait::seconds{GRAB_DELAY};
    PlayMech(g, Mech::PullBolt);
    co_await AnimationUtility::MoveTo(g.Bolt, {g.BoltInitialPos.x + g.CycleHandMoveDistance, g.BoltInitialPos.y},
                                      COCK_PULL_DURATION);
    co_await wait::seconds{BOLT_PAUSE_DURATION};
    Reparent(FrontTarget(g), &g.transform());
    // The bolt runs home as a routine of its own while the hand returns, and that routine, not
    // this one, sets IsCycled. The hand has to be off the bolt before this.
    if (!g.BoltCoroutine && g.stats().PushBolt) g.BoltCoroutine = g.StartRoutine(PushBolt(g, true));
    FrontHandSprite(g, g.FrontHandIdx);
    co_await AnimationUtility::MoveTo(FrontTarget(g), InGun(g, g.FrontHandPoint), HAND_TO_GUN_DURATION);
    SetCycling(g, false);
}
