/*
 * Runs gun reloads as coroutines that carry the character's back hand between body and gun while
 * ammo moves from reserve to loaded. ReloadMagazine and ReloadShell are the outer routines: they
 * raise the reload flags, lower the balance weight, await the matching inner coroutine and restore
 * the weight after a short wait. The magazine path swaps one magazine; the shell path loops round
 * by round until the gun is full, the reserve is empty or an abort was asked for. Both share the
 * hand moves and HandSnap, where the ammo counts change. The duration functions predict the length
 * beforehand, so they have to follow any change to the waits.
 */
#include "weapons/guns/reload.h"

#include "characters/body/balance.h"
#include "characters/body/character.h"
#include "characters/body/character_rotation.h"
#include "characters/body/character_skin.h"
#include "characters/world/object_pool_manager.h"
#include "core/services/haptics_manager.h"
#include "platform/assets.h"
#include "platform/fields.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/time.h"
#include "presentation/menus/vrelk_settings.h"
#include "weapons/guns/cycle.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/gun_audio_config.h"
#include "weapons/guns/weapon_manager.h"
#include "weapons/guns/weapon_ui.h"

#include <algorithm>

namespace {
// Null when the gun has no character or the character no back-hand target; callers test for that
// before reparenting.
Transform* BackTarget(const Gun& g) {
    const Character* c = g.character.Get();
    Rigidbody2D* rb = c ? c->BackHandIKTarget.Get() : nullptr;
    return rb ? &rb->transform() : nullptr;
}
SortingGroup* BackTargetGroup(const Gun& g) {
    Transform* t = BackTarget(g);
    return t ? t->gameObject().GetComponent<SortingGroup>() : nullptr;
}
CharacterSkin* Skin(const Gun& g) {
    const Character* c = g.character.Get();
    return c ? c->CharacterSkin.Get() : nullptr;
}
void BackTargetLayer(const Gun& g, const char* layer) {
    if (CharacterSkin* skin = Skin(g))
        if (SpriteRenderer* r = skin->BackHandTargetSRenderer()) r->sortingLayerName = layer;
}
void SetBalance(const Gun& g, float weight) {
    const Character* c = g.character.Get();
    if (CharacterRotation* rotation = c ? c->CharacterRotation.Get() : nullptr)
        if (Balance* b = rotation->WeaponHolderBalance.Get()) b->CurrentWeight = weight;
}
// Writes the character's flag and the gun's own note of holding it together. The note is written
// even without a character, so change both through here.
void SetReloading(Gun& g, bool on) {
    if (Character* c = g.character.Get()) c->IsReloading = on;
    g._holdsReloadFlag = on;
}
WeaponManager* Slot(const Gun& g) {
    const Character* c = g.character.Get();
    return c ? c->WeaponManager.Get() : nullptr;
}
// False without a character, so no pose change is asked for then.
bool NeitherAimingNorRunning(const Gun& g) {
    const Character* c = g.character.Get();
    return c && !c->IsAiming && !c->IsRunning;
}
// A null point gives (0, 0), the gun's own origin.
Vec2 InGun(const Gun& g, const Transform* t) { return t ? g.transform().InverseTransformPoint(t->position()) : Vec2{}; }
void PlayClip(Gun& g, std::string GunAudioConfig::*clip) {
    if (const GunAudioConfig* a = g.AudioConfig.Get()) g.PlaySound(a->*clip);
}
void PlayReloadHaptic(Gun& g) {
    if (const GunAudioConfig* a = g.AudioConfig.Get())
        if (HapticsManager* haptics = HapticsManager::instance()) haptics->PlayHaptic(a->reloadHaptic);
}
// Back onto its point of the gun.
Routine HandBack(Gun& g, float r) {
    if (CharacterSkin* skin = Skin(g)) skin->ChangeHandSprite(false, g.BackHandIdx);
    Transform* t = BackTarget(g);
    // The parent changes first, so the local zero the move ends at is the gun's hand point.
    if (t && g.BackHandPoint) t->SetParent(g.BackHandPoint.Get(), true);
    co_await AnimationUtility::MoveTo(t, {}, 0.15f / r);
}
// The ammo count is not tested here; both callers pair this with their own test for an emptied
// gun.
bool EmptiedBoltWithoutAutoCycle(const Gun& g) {
    return g.cycleType() == GunCycleType::BoltAction && !Vrelk::Settings::AutoCycle;
}
}  // namespace

// Call it before ammo moves, as the loaded count picks the branch. At speed 2 a gun with rounds
// left takes 1.4 / 2 = 0.7 s; an emptied one that chambers takes 0.7 + 0.15 = 0.85 s plus the
// chambering time.
float Reload::MagazineDuration(const Gun& g) {
    const float r = g.ReloadSpeed();
    const float base = 1.4f / r;
    if (g.CurrentLoadedAmmo > 0 || EmptiedBoltWithoutAutoCycle(g)) return base;
    float chamber = 0.f;
    // The same choice as at the end of ReloadMagazineCoroutine: cock a closed bolt, push an open
    // one if the stats ask for it, else add nothing.
    if (!g.OpenBoltWhenEmpty) chamber = Cycle::CockDuration;
    else if (g.stats().PushBolt) chamber = Cycle::PushDuration(g);
    return base + 0.3f / r + chamber;
}

float Reload::ShellDuration(const Gun& g) {
    const float r = g.ReloadSpeed();
    const GunStats& s = g.stats();
    // The shells that will go in: a gun holding 5 of 8 with 2 in reserve takes min(3, 2) = 2,
    // which at speed 1 gives 2 * 1.1 + 0.15 = 2.35 s. The outer max keeps an overfull gun at 0.
    const int n = std::max(0, std::min(s.MaxLoadedAmmo - g.CurrentLoadedAmmo, g.CurrentReserveAmmo));
    float d = (static_cast<float>(n) * 1.1f + 0.15f) / r;
    // Covers the forend cycle after the first shell into an empty gun; HandBack's 0.15 / r and the
    // wait of 0.15 / r make up the 0.3 / r.
    if (g.CurrentLoadedAmmo <= 0 && Vrelk::Settings::AutoCycle) d += 0.3f / r + Cycle::ForendDuration(g);
    return d;
}

// The hand is hung under the lower torso first, so the offset is measured from the body and the
// hand follows it rather than the gun. A `waitDuration` of 0 skips the pause.
Routine Reload::MoveHandToBody(Gun& g, float waitDuration) {
    const float r = g.ReloadSpeed();
    if (CharacterSkin* skin = Skin(g)) skin->DefaultBackHand();
    BackTargetLayer(g, "Default");
    Transform* t = BackTarget(g);
    const Character* c = g.character.Get();
    if (t && c)
        if (Transform* lower = c->LowerTorso.transform()) t->SetParent(lower, true);
    co_await AnimationUtility::MoveTo(t, g.HandToBodyOffset, HAND_TO_BODY_DURATION / r);
    if (waitDuration > 0.f) co_await wait::seconds{waitDuration};
}

Routine Reload::MoveHandToGun(Gun& g, bool playSnapSound, bool mag) {
    const float r = g.ReloadSpeed();
    // Held as a Ref because it is used across frames; should the target go away, the loop still
    // runs out its time without moving anything.
    Ref<Transform> target = BackTarget(g);
    if (Transform* t = target.Get()) {
        t->SetParent(&g.transform(), true);
        t->SetLocalRotation(0.f);
    }
    const Vec2 start = target ? target->localPosition() : Vec2{};
    Vec2 end = InGun(g, g.ReloadHandPoint.Get());
    // Stops short of the reload point, below it for a magazine and behind it along x for a shell;
    // HandSnap then closes that gap.
    if (mag) end.y -= g.MagInsertDepth;
    else end.x -= g.ShellInsertDepth;
    const Character* c = g.character.Get();
    const Transform* lower = c ? c->LowerTorso.transform() : nullptr;
    const Vec2 body = lower ? g.transform().InverseTransformPoint(lower->position()) : start;
    // Halfway between body and end, then 0.5 lower in the gun's space, so the path bows downward.
    // A body at (0, -1) and an end at (1, 0) give (0.5, -1).
    const Vec2 control = (body + end) * 0.5f - Vec2{0.f, 0.5f};
    const float duration = MAG_TO_GUN_DURATION / r;
    float elapsed = 0.f;
    while (elapsed < duration) {
        const float u = elapsed / duration, v = 1.f - u;
        // A quadratic Bezier curve: halfway through, start, control and end weigh 0.25, 0.5 and
        // 0.25.
        if (Transform* t = target.Get()) t->SetLocalPosition(start * (v * v) + control * (2.f * u * v) + end * (u * u));
        co_await wait::frames{1};
        elapsed += Time::deltaTime();
    }
    // The loop ends without drawing u = 1, so the end point is set outright.
    if (Transform* t = target.Get()) t->SetLocalPosition(end);
    if (playSnapSound) {
        PlayClip(g, &GunAudioConfig::SnapMagClip);
        PlayReloadHaptic(g);
    }
    co_await wait::seconds{HAND_TO_MAG_DURATION / r};
}

// `ammo` is the loaded total wanted, not the number to add. Holding 3 with 10 wanted and 4 in
// reserve, k goes from 7 to 4, leaving 7 loaded and none in reserve.
Routine Reload::HandSnap(Gun& g, int ammo) {
    const float r = g.ReloadSpeed();
    co_await AnimationUtility::MoveTo(BackTarget(g), InGun(g, g.ReloadHandPoint.Get()), HAND_SNAP_DURATION / r);
    // Counted after the hand has arrived, so a reload stopped during the move leaves both counts
    // alone. A total at or below the current load changes nothing.
    int k = ammo - g.CurrentLoadedAmmo;
    if (k > 0) {
        k = std::min(k, g.CurrentReserveAmmo);
        g.CurrentLoadedAmmo += k;
        g.CurrentReserveAmmo -= k;
    }
    if (g.IsEquippedByPlayer())
        if (WeaponUI* ui = WeaponUI::TryInstance()) ui->UpdateAmmoUI();
    co_await wait::seconds{DELAY_DURATION / r};
}

void Reload::ReleaseLooseMagazine(Gun& g, GameObject& mag) {
    Transform& t = mag.transform();
    t.SetParent(nullptr, true);
    if (Rigidbody2D* rb = mag.GetComponent<Rigidbody2D>()) {
        // Made dynamic before the push, since a kinematic body doesn't respond to forces. The
        // gun's velocity is set first and the impulse adds to it.
        rb->SetType(BodyType::Dynamic);
        if (Rigidbody2D* gunBody = g.body()) rb->SetVelocity(gunBody->velocity());
        rb->AddForce(t.up() * -MAG_EJECT_IMPULSE, ForceMode::Impulse);
    }
    // A new magazine's sprite is off until the hand has reached the body, so it is switched on
    // here for whichever magazine is let go.
    if (SpriteRenderer* sr = mag.GetComponent<SpriteRenderer>()) sr->SetEnabled(true);
    // One timer is enough; a second would start its own countdown.
    if (!mag.GetComponent<DespawnAfter>()) mag.AddComponent<DespawnAfter>();
}

Routine Reload::MoveMagToPosition(Gun& g, Ref<GameObject> mag, float duration) {
    // Slides along the gun's own -y, linearly.
    const Vec2 from = mag ? mag->transform().localPosition() : Vec2{};
    // In the parent's local space, so the slide follows a moving gun: from (0.2, 0.1) with a depth
    // of 0.3 it ends at (0.2, -0.2).
    const Vec2 to = from - Vec2{0.f, g.MagInsertDepth};
    float elapsed = 0.f;
    while (elapsed < duration) {
        if (GameObject* m = mag.Get()) m->transform().SetLocalPosition(from + (to - from) * (elapsed / duration));
        co_await wait::frames{1};
        elapsed += Time::deltaTime();
    }
    if (GameObject* m = mag.Get()) m->transform().SetLocalPosition(to);
}

Routine Reload::EjectMag(Gun& g, Ref<GameObject> mag) {
    PlayClip(g, &GunAudioConfig::ReleaseMagClip);
    // Marks the magazine that is sliding out, as CurrentMag moves on to the new one meanwhile.
    g._ejectingMag = mag;
    // The constant works as time per unit of depth, so raising it makes the slide slower.
    co_await MoveMagToPosition(g, mag, g.MagInsertDepth * MAG_EJECT_SPEED / g.ReloadSpeed());
    if (GameObject* m = mag.Get()) ReleaseLooseMagazine(g, *m);
    // Cleared only if it still names this magazine; a later ejection may have put its own here.
    if (g._ejectingMag == mag.Get()) g._ejectingMag.Reset();
}

Routine Reload::ReloadMagazine(Gun& g) {
    g.TrackReloadRecovery(MagazineDuration(g));
    g._reloadRunning = true;
    SetReloading(g, true);
    if (SortingGroup* group = BackTargetGroup(g)) group->SetEnabled(true);
    SetBalance(g, 0.1f);
    if (NeitherAimingNorRunning(g))
        if (WeaponManager* slot = Slot(g)) slot->HandleWeaponReloadState();
    co_await ReloadMagazineCoroutine(g);
    // The character's reload flag is already down here, while `_reloadRunning` stays up for this
    // tail.
    co_await wait::seconds{0.3f / g.ReloadSpeed()};
    SetBalance(g, 0.25f);
    g._reloadRunning = false;
}

Routine Reload::ReloadMagazineCoroutine(Gun& g) {
    // Read before HandSnap fills the gun, because it decides at the end whether a round has to be
    // chambered.
    const bool emptied = g.CurrentLoadedAmmo <= 0;
    const float r = g.ReloadSpeed();
    GameObject* old = g.CurrentMag.Get();
    // Remembered so the highlight passes from the old magazine to the new one.
    const bool outlined = old && g.TryRemoveOutline(old);
    // Started, not awaited, so the old magazine slides out while the hand is on its way to the
    // body.
    if (old) g.StartRoutine(EjectMag(g, old));

    const Template* magTemplate = g.MagPrefab.name.empty() ? nullptr : g.MagPrefab.Get();
    Transform* hand = BackTarget(g);
    GameObject* mag = nullptr;
    if (magTemplate) mag = Assets::Instantiate(*magTemplate, hand ? hand : &g.transform());
    if (mag) {
        Transform& mt = mag->transform();
        mt.SetRotation(g.transform().rotation());
        // Offset from the hand such that the magazine sits in its place when the hand is on the
        // reload point. A seat at (0.5, -0.2) and a point at (0.5, -0.6) give (0, 0.4).
        mt.SetLocalPosition(g.magInitialPos() - InGun(g, g.ReloadHandPoint.Get()));
        mt.SetLocalScale({1.f, 1.f});
        if (SpriteRenderer* sr = mag->GetComponent<SpriteRenderer>()) sr->SetEnabled(false);
        g.CurrentMag = mag;
        g.MagRB = mag->GetComponent<Rigidbody2D>();
        if (Rigidbody2D* rb = g.MagRB.Get()) rb->SetType(BodyType::Kinematic);
        if (outlined) g.AddOutline(mag);
    } else {
        // Without a new magazine the gun forgets the ejected one, and the reload goes on with the
        // hand alone.
        g.CurrentMag.Reset();
        g.MagRB.Reset();
    }

    co_await MoveHandToBody(g, WAIT_AT_BODY_DURATION / r);
    if (CharacterSkin* skin = Skin(g)) skin->ChangeHandSprite(false, g.ReloadHandIdx);
    if (GameObject* m = g.CurrentMag.Get())
        if (SpriteRenderer* sr = m->GetComponent<SpriteRenderer>()) {
            sr->sortingLayerName = "Default";
            sr->SetEnabled(true);
        }
    co_await MoveHandToGun(g, true, true);
    BackTargetLayer(g, "Outer Limb");
    if (GameObject* m = g.CurrentMag.Get())
        if (SpriteRenderer* sr = m->GetComponent<SpriteRenderer>()) sr->sortingLayerName = "Gun";
    if (SortingGroup* group = BackTargetGroup(g)) group->SetEnabled(false);
    co_await HandSnap(g, g.stats().MaxLoadedAmmo);
    // Passed from hand to gun before the hand leaves, or the magazine would travel off with it.
    if (GameObject* m = g.CurrentMag.Get()) m->transform().SetParent(&g.transform(), true);
    if (CharacterSkin* skin = Skin(g)) skin->ChangeHandSprite(false, g.BackHandIdx);
    Transform* t = BackTarget(g);
    if (t && g.BackHandPoint) t->SetParent(g.BackHandPoint.Get(), true);

    // With nothing to chamber, the character's flag drops before the hand is back; the chambering
    // path below holds it to the very end.
    if (!emptied || EmptiedBoltWithoutAutoCycle(g)) {
        if (NeitherAimingNorRunning(g))
            if (WeaponManager* slot = Slot(g)) slot->HandleWeaponIdleState(WeaponManager::DEFAULT_CORRECTION);
        SetReloading(g, false);
        co_await AnimationUtility::MoveTo(BackTarget(g), {}, 0.15f / r);
        co_return;
    }
    co_await AnimationUtility::MoveTo(BackTarget(g), {}, 0.15f / r);
    co_await wait::seconds{0.15f / r};
    if (g.OpenBoltWhenEmpty) {
        if (g.stats().PushBolt) co_await Cycle::PushBolt(g, true);
    } else {
        co_await Cycle::CockGun(g);
    }
    if (NeitherAimingNorRunning(g))
        if (WeaponManager* slot = Slot(g)) slot->HandleWeaponIdleState(WeaponManager::DEFAULT_CORRECTION);
    SetReloading(g, false);
}

Routine Reload::ReloadShell(Gun& g) {
    // Taken before the first shell goes in, as the shell count and the forend part both depend on
    // the current load.
    g.TrackReloadRecovery(ShellDuration(g));
    g._reloadRunning = true;
    SetReloading(g, true);
    SetBalance(g, 0.1f);
    if (NeitherAimingNorRunning(g))
        if (WeaponManager* slot = Slot(g)) slot->HandleWeaponReloadState();
    co_await ReloadShellCoroutine(g);
    co_await wait::seconds{0.3f / g.ReloadSpeed()};
    SetBalance(g, 0.25f);
    g._reloadRunning = false;
}

Routine Reload::ReloadShellCoroutine(Gun& g) {
    const GunStats& s = g.stats();
    for (;;) {
        // Read anew for each shell, so a change of reload speed takes hold from the next one.
        const float r = g.ReloadSpeed();
        if (SortingGroup* group = BackTargetGroup(g)) group->SetEnabled(true);
        co_await MoveHandToBody(g, 0.f);
        if (CharacterSkin* skin = Skin(g)) skin->ChangeHandSprite(false, g.ReloadHandIdx);
        Transform* hand = BackTarget(g);
        const Template* shellTemplate = g.ShellPrefab.name.empty() ? nullptr : g.ShellPrefab.Get();
        if (shellTemplate && hand) {
            GameObject* shell = ObjectPoolManager::SpawnAsNew(*shellTemplate, hand);
            if (shell) {
                Transform& st = shell->transform();
                st.SetLocalRotation(0.f);
                st.SetLocalPosition(g.ShellHandOffset);
                // Flipped when just one of gun and hand is mirrored, so the shell faces the way
                // the gun does.
                st.SetLocalScale({g.transform().IsMirrored() != hand->IsMirrored() ? -1.f : 1.f, 1.f});
                if (SpriteRenderer* sr = shell->GetComponent<SpriteRenderer>()) sr->sortingLayerName = "Default";
                // Kept on the gun so that PutAwayShell can find the shell after the waits.
                g.NewShell = shell;
            }
        }
        co_await MoveHandToGun(g, false, false);
        PlayClip(g, &GunAudioConfig::InsertShellClip);
        PlayReloadHaptic(g);
        if (SortingGroup* group = BackTargetGroup(g)) group->SetEnabled(false);
        co_await HandSnap(g, g.CurrentLoadedAmmo + 1);
        PutAwayShell(g);
        // A load of 1 after the snap means the gun was empty, so the first round is chambered
        // before the loop goes on.
        if (g.CurrentLoadedAmmo == 1 && Vrelk::Settings::AutoCycle) {
            co_await HandBack(g, r);
            co_await Cycle::CycleForend(g, false);
            co_await wait::seconds{0.15f / r};
        }
        // Never past a full load.
        if (g.CurrentLoadedAmmo < s.MaxLoadedAmmo && !g.AbortReload && g.CurrentReserveAmmo > 0) continue;
        // An abort takes effect here, between shells, so the one already in hand still counts.
        break;
    }
    const float r = g.ReloadSpeed();
    if (CharacterSkin* skin = Skin(g)) skin->ChangeHandSprite(false, g.BackHandIdx);
    BackTargetLayer(g, "Outer Limb");
    Transform* t = BackTarget(g);
    if (t && g.BackHandPoint) t->SetParent(g.BackHandPoint.Get(), true);
    if (const Character* c = g.character.Get(); c && !c->IsRunning)
        if (WeaponManager* slot = Slot(g)) slot->ChangeWeaponRotation(0.f);
    co_await AnimationUtility::MoveTo(t, {}, 0.15f / r);
    SetReloading(g, false);
    // Cleared at the end, or an abort meant for this reload would stop the next one after a single
    // shell.
    g.AbortReload = false;
}

// With no shell in hand this only resets the reference, so calling it again does no harm.
void Reload::PutAwayShell(Gun& g) {
    if (GameObject* shell = g.NewShell.Get()) {
        // Off the hand before it idles, so it neither dies with the character nor rides along.
        shell->transform().SetParent(ObjectPoolManager::GetPoolParent(PoolType::Casing), false);
        ObjectPoolManager::ReturnObjectToPool(shell);
    }
    g.NewShell.Reset();
}

void DespawnAfter::Inspect(Fields& f) { f("_lifetime", _lifetime); }

// The countdown starts on enabling, which for a loose magazine without this component is the
// moment of its release.
void DespawnAfter::OnEnable() { StartRoutine(Later()); }

Routine DespawnAfter::Later() {
    co_await wait::seconds{_lifetime};
    Destroy(&gameObject());
}
