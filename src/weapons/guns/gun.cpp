/*
 * Runs a gun from trigger to recovery. StartAttack raises IsAttacking and starts one
 * AttackCoroutine, which fires through ProcessFiringCycle and Shoot and works the action through
 * Cycle until the trigger or the gun's state ends it. IsCycled, the loaded count and _nextFireTime
 * together decide whether a shot may go, while separate start and end times feed the recovery
 * progress. SetUp must run first, as it fills the ammo and records where the moving parts rest.
 * Routines can be cut off at any wait, so AbortAllActions undoes by hand what they would have
 * undone at their end.
 */
#include "weapons/guns/gun.h"

#include "characters/body/balance.h"
#include "characters/body/character.h"
#include "characters/body/character_rotation.h"
#include "characters/body/character_skin.h"
#include "characters/world/camera_manager.h"
#include "characters/world/casing.h"
#include "characters/world/object_pool_manager.h"
#include "core/experiments/abs_handler.h"
#include "core/experiments/ab.h"
#include "core/experiments/fast_fire_config.h"
#include "core/util/utils.h"
#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/time.h"
#include "presentation/menus/vrelk_settings.h"
#include "progression/upgrades/upgrade.h"
#include "weapons/guns/cycle.h"
#include "weapons/guns/gun_audio_config.h"
#include "weapons/guns/gun_effect_config.h"
#include "weapons/guns/hitscan.h"
#include "weapons/guns/combat_tally.h"
#include "weapons/guns/reload.h"
#include "weapons/guns/weapon_manager.h"
#include "weapons/guns/weapon_ui.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// Game-time comparisons against times computed from float sums.
constexpr float kTimeSlack = 1e-4f;
// Barrel smoke at full heat emits this many times its resting rate.
constexpr float kBarrelSmokeFullRate = 40.f;

bool MachineGunFireFix() { return ABsHandler::machineGunFireFixAB().on; }

// Ray-visual lists for guns made in play (a spawner arming its enemies): some made when the
// program starts, and those of guns gone, so a new gun takes no new room for its shots.
constexpr size_t kRayVisualRoom = 16;
std::vector<std::vector<Ref<GameObject>>> MakeSpareRayLists() {
    std::vector<std::vector<Ref<GameObject>>> lists(32);
    for (auto& list : lists) list.reserve(kRayVisualRoom);
    // Room for more lists than are made, so that OnDestroy can add to them without an allocation.
    lists.reserve(64);
    return lists;
}
std::vector<std::vector<Ref<GameObject>>> g_spareRayLists = MakeSpareRayLists();
}  // namespace

// ---- stats ------------------------------------------------------------------------------------

void SelfCycleConfig::Inspect(Fields& f) {
    f("FiringModes", FiringModes);
    f("IsBurstSemiAuto", IsBurstSemiAuto);
    f("BurstLength", BurstLength);
    f("BurstInterval", BurstInterval);
}

// Damage falls from 30 at the muzzle to 15 at full range; the curve's input is the share of the
// range covered.
MinMaxCurve GunStats::DefaultHitDamage() {
    MinMaxCurve c;
    c.mode = MinMaxCurveMode::Curve;
    c.curveMultiplier = 1.f;
    c.curveMax.keys = {{0.f, 30.f, 0.f, 0.f}, {1.f, 15.f, 0.f, 0.f}};
    return c;
}

void GunStats::Inspect(Fields& f) {
    f.Enum("CycleType", CycleType,
           {{"SelfCycle", GunCycleType::SelfCycle}, {"BoltAction", GunCycleType::BoltAction}, {"PumpAction", GunCycleType::PumpAction}});
    f("PushBolt", PushBolt);
    f("SelfCycleConfig", SelfCycleConfig);
    f("RoundsPerMinute", RoundsPerMinute);
    f("ProjectilesPerShot", ProjectilesPerShot);
    f.Enum("ReloadType", ReloadType, {{"Magazine", GunReloadType::Magazine}, {"Shell", GunReloadType::Shell}});
    f("MaxLoadedAmmo", MaxLoadedAmmo);
    f("MaxReserveAmmo", MaxReserveAmmo);
    f("MaxPenetration", MaxPenetration);
    f("PenetrationDamageMultiplier", PenetrationDamageMultiplier);
    f("PenetrationRangeReduction", PenetrationRangeReduction);
    f("Range", Range);
    f("ProjectileSpeed", ProjectileSpeed);
    f("_hitDamage", _hitDamage);
    f.Layers("HitMask", HitMask);
    f("Accuracy", Accuracy);
    f("RecoilForce", RecoilForce);
    f("ShakeForce", ShakeForce);
    f("BulletForce", BulletForce);
    f("Bounce", Bounce);
    f("gunUpgrade", gunUpgrade);
    f("fireRateUpgrade", fireRateUpgrade);
}

// Tries the two modes after the current one in the order Auto, Semi, Burst, wrapping round. From
// Semi (index 1) it tries Burst, then Auto (3 % 3 = 0). If the gun has neither, the mode stays as
// it is.
GunTriggerMode GunStats::NextFiringMode(GunTriggerMode current) const {
    static constexpr GunTriggerMode order[] = {GunTriggerMode::Auto, GunTriggerMode::Semi, GunTriggerMode::Burst};
    int at = -1;
    for (int i = 0; i < 3; ++i)
        if (order[i] == current) at = i;
    // From no mode the candidates are the first two of the cycle.
    const int first = at < 0 ? 0 : at + 1;
    for (int k = 0; k < 2; ++k) {
        const GunTriggerMode candidate = order[(first + k) % 3];
        if (HasFireMode(candidate)) return candidate;
    }
    return current;
}

// Distance becomes a share of the range, clamped to 1 beyond it. A range of zero or less counts as
// full distance, which avoids the division.
int GunStats::GetDamage(float distance) const {
    const float range = Range.GetValue();
    const float t = range > 0.f ? Mathf::Clamp01(distance / range) : 1.f;
    const float upgrade = gunUpgrade ? gunUpgrade->GetFloat() : 1.f;
    // Rounded up, so a fraction is never lost: 15 with an upgrade of 1.1 is 16.5 and becomes 17 if
    // AdjustDamage leaves it alone.
    const double v = std::ceil(static_cast<double>(FastFireConfig::AdjustDamage(_hitDamage.Evaluate(t) * upgrade)));
    // Converting NaN or an out-of-range value to int is undefined, so those are settled first. The
    // comparison is in double because float cannot hold INT_MAX exactly.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

float GunStats::GetBulletForce() const { return BulletForce * (gunUpgrade ? gunUpgrade->GetFloat2() : 1.f); }

// Taken from the second value of the fire rate upgrade, not from the gun upgrade. Cycle divides
// its durations by it, so it must stay above zero.
float GunStats::GetReloadSpeed() const {
    return FastFireConfig::AdjustSpeed(fireRateUpgrade ? fireRateUpgrade->GetFloat2() : 1.f);
}

// The largest angle to either side: accuracy 100 gives 0, and 75 gives a quarter of
// MAX_INACCURACY. Above 100 it turns negative, which SetSpread raises to 0.
float GunStats::SpreadDegrees() const { return (1.f - Accuracy / 100.f) * Gun::MAX_INACCURACY; }

// ---- gun --------------------------------------------------------------------------------------

void Gun::Inspect(Fields& f) {
    Weapon::Inspect(f);
    f("ShootingPoint", ShootingPoint);
    f("EjectionPoint", EjectionPoint);
    f("ReloadHandPoint", ReloadHandPoint);
    f("CycleHandPoint", CycleHandPoint);
    f("Bolt", Bolt);
    f("Forend", Forend);
    f("MagPrefab", MagPrefab);
    f("ShellPrefab", ShellPrefab);
    f("CurrentMag", CurrentMag);
    f("Stats", Stats);
    f("EffectConfig", EffectConfig);
    f("ImpactConfig", ImpactConfig);
    f("ReloadHandIdx", ReloadHandIdx);
    f("CycleHandIdx", CycleHandIdx);
    f("OpenBoltWhenEmpty", OpenBoltWhenEmpty);
    f("CycleHandMoveDistance", CycleHandMoveDistance);
    f("BoltMoveAmount", BoltMoveAmount);
    f("MagInsertDepth", MagInsertDepth);
    f("ShellInsertDepth", ShellInsertDepth);
    f("ShellHandOffset", ShellHandOffset);
    f("HandToBodyOffset", HandToBodyOffset);
}

// Falls back to one shared default set, so callers need no null check. Ammo, range and the rest
// then come from the defaults.
const GunStats& Gun::stats() const {
    static const GunStats defaults;
    const GunStats* s = Stats.Get();
    return s ? *s : defaults;
}

GunCycleType Gun::cycleType() const { return stats().CycleType; }

void Gun::SetUp() {
    Weapon::SetUp();
    const GunStats& s = stats();
    // 600 rounds a minute give 60 / 600 = 0.1 s between shots. The lower limit of 1 keeps a zero
    // or negative rate from dividing by zero or giving a negative time.
    _timeBetweenShots = 60.f / static_cast<float>(std::max(1, s.RoundsPerMinute));
    if (MachineGunFireFix()) _timeBetweenShots = FastFireConfig::AdjustDuration(_timeBetweenShots);
    CurrentLoadedAmmo = s.MaxLoadedAmmo;
    CurrentReserveAmmo = s.MaxReserveAmmo;
    _hitMask = s.HitMask;
    // The parts must be at rest when these positions are read: the bolt's strokes are measured
    // from here, and PutPartsAtRest brings the parts back here.
    if (Transform* b = Bolt.Get()) BoltInitialPos = b->localPosition();
    if (GameObject* m = CurrentMag.Get()) _magInitialPos = m->transform().localPosition();
    if (Transform* fe = Forend.Get()) _forendInitialPos = fe->localPosition();
    // Bolt and pump guns keep None, so ProcessFiringCycle treats them as single shots. A
    // self-cycling gun takes the first mode it has, in the order Auto, Semi, Burst.
    CurrentFireMode = GunTriggerMode::None;
    if (s.CycleType == GunCycleType::SelfCycle)
        for (GunTriggerMode mode : {GunTriggerMode::Auto, GunTriggerMode::Semi, GunTriggerMode::Burst})
            if (s.HasFireMode(mode)) {
                CurrentFireMode = mode;
                break;
            }
    if (Transform* sp = ShootingPoint.Get()) _barrelSmoke = sp->gameObject().GetComponent<ParticleSystem>();
    if (ParticleSystem* smoke = _barrelSmoke.Get()) {
        // Kept as the base for OnFrame, which overwrites the particle system's own rate from then
        // on.
        _barrelSmokeRate = smoke->rateOverTime;
        // Sustained fire drives the smoke up to its full rate: room for that from the start.
        smoke->ReserveForRate(_barrelSmokeRate * kBarrelSmokeFullRate);
    }
    _barrelSmokeMult = 0.f;
    _groundLayer = Assets::LayerFromName("Ground");
    SetSpread(s.SpreadDegrees());
    if (GameObject* m = CurrentMag.Get()) MagRB = m->GetComponent<Rigidbody2D>();
    if (_rayVisuals.capacity() < kRayVisualRoom && !g_spareRayLists.empty()) {
        // The swap hands over a spare list's memory and leaves this gun's smaller one in the pool,
        // where the next line drops it. With no spares left, the reserve below allocates.
        _rayVisuals.swap(g_spareRayLists.back());
        g_spareRayLists.pop_back();
    }
    _rayVisuals.reserve(kRayVisualRoom);
    // What a shot, a hit and a reload look up is read in now at the latest, not mid-fight.
    ReadAhead(Stats, EffectConfig, ImpactConfig, AudioConfig, MagPrefab, ShellPrefab);
}

// Configs are read before templates because they name some of them. Empty names are skipped, and
// each template found is announced to the object pool.
void Gun::ReadAhead(const AssetRef<GunStats>& stats, const AssetRef<GunEffectConfig>& effects,
                    const AssetRef<GunImpactConfig>& impacts, const AssetRef<GunAudioConfig>& audio,
                    const TemplateRef& mag, const TemplateRef& shell) {
    auto load = [](const TemplateRef& t) {
        if (const Template* made = t.name.empty() ? nullptr : t.Get()) ObjectPoolManager::Expect(*made);
    };
    // The result is dropped on purpose; the lookup itself is what is wanted.
    if (!stats.name.empty()) (void)stats.Get();
    if (!audio.name.empty()) (void)audio.Get();
    if (const GunEffectConfig* fx = effects.name.empty() ? nullptr : effects.Get())
        for (const TemplateRef* t : {&fx->EjectEffect, &fx->MuzzleFlash, &fx->MuzzleSmoke, &fx->BulletPrefab}) load(*t);
    if (const GunImpactConfig* hits = impacts.name.empty() ? nullptr : impacts.Get())
        for (const TemplateRef* t : {&hits->GroundImpact, &hits->BloodWallSplash, &hits->Wound, &hits->BloodDrops,
                                     &hits->BloodMush, &hits->BloodMushFinisher, &hits->BloodCascade})
            load(*t);
    load(mag);
    load(shell);
}

// Each shot adds heat and this takes it away at a steady rate per second. With locked actions the
// heat stands still.
void Gun::OnFrame() {
    if (Vrelk::Settings::LockActions) return;
    ParticleSystem* smoke = _barrelSmoke.Get();
    if (!smoke) return;
    _barrelSmokeMult = Mathf::Clamp01(_barrelSmokeMult - _barrelSmokeDissipation * Time::deltaTime());
    if (!smoke->isEmitting()) smoke->Play();
    // Half heat gives 20 times the resting rate, full heat 40 times. Cold gives no smoke at all
    // rather than the resting rate, though the system keeps playing.
    smoke->rateOverTime = _barrelSmokeRate * _barrelSmokeMult * kBarrelSmokeFullRate;
}

void Gun::OnDestroy() {
    // Whatever the list still names has been dealt with on disable; only its room is kept.
    if (_rayVisuals.capacity() < kRayVisualRoom || g_spareRayLists.size() == g_spareRayLists.capacity()) return;
    _rayVisuals.clear();
    g_spareRayLists.push_back(std::move(_rayVisuals));
}

void Gun::OnDisable() {
    // A deactivated gun stops its routines; what they held must not stay frozen.
    if (_reloadRunning || _holdsReloadFlag || _holdsCycleFlag || !_rayVisuals.empty() || _pendingCasing) AbortAllActions();
}

float Gun::ReloadSpeed() const {
    const Character* owner = character.Get();
    return stats().GetReloadSpeed() * (owner ? owner->ReloadScale : 1.f);
}

// The spread is the same to both sides, and a negative limit counts as none.
void Gun::SetSpread(float maxDegrees) {
    const float s = std::max(0.f, maxDegrees);
    _minShotAngle = -s;
    _maxShotAngle = s;
}

// The owner's state blocks a shot, but a missing owner does not. Otherwise it takes a worked
// action, a loaded round and the fire interval gone by.
bool Gun::CanShoot() const {
    const Character* owner = character.Get();
    if (owner && (owner->IsRunning || owner->IsReloading || owner->IsCycling)) return false;
    // Without the slack, a rounding error in the summed times could put off a shot due in this
    // frame to the next.
    return IsCycled && CurrentLoadedAmmo > 0 && Time::time() + kTimeSlack >= _nextFireTime;
}

// True for a bolt or pump gun whose action still has to be worked and which needs no reload.
// Self-cycling guns are left out because Shoot sets their bolt going itself.
bool Gun::NeedsScheduledRecovery() const {
    return !IsCycled && !NeedsReload() && cycleType() != GunCycleType::SelfCycle;
}

// While an attack routine runs, even between the shots of a burst, no new attack is taken.
bool Gun::CanAcceptAttack() const { return Weapon::CanAcceptAttack() && !_attackCoroutine && CanShoot(); }

float Gun::AttackRecoveryEndTime() const { return std::max({_nextFireTime, _cycleEnd, _attackRecoveryEnd}); }

// The order of the checks matters: a running reload shows its own progress before the need for one
// gives 0, and only a gun ready to attack gives exactly 1 from here. Unfinished progress is capped
// at MaximumIncompleteRecovery.
float Gun::AttackRecoveryProgress() const {
    const Character* owner = character.Get();
    if (!owner) return 0.f;
    if (owner->IsReloading) return std::min(Utils::GetTimeProgress(_reloadStart, _reloadEnd), MaximumIncompleteRecovery);
    if (NeedsReload()) return 0.f;
    if (CanAcceptAttack()) return 1.f;
    // A shot sets the cycle's end to its own start time, so this holds until the action is first
    // worked. After a shot at 10.0 the value stays 0; a pump begun at 10.4 that lasts 0.31 s moves
    // the end to 10.71 and lets progress rise.
    if (!IsCycled && _cycleEnd <= _attackRecoveryStart) return 0.f;
    float p = Utils::GetTimeProgress(_attackRecoveryStart, std::max(_attackRecoveryEnd, _nextFireTime));
    // Fire interval and cycle run side by side, so the one further behind decides.
    if (!IsCycled || owner->IsCycling) p = std::min(p, Utils::GetTimeProgress(_cycleStart, _cycleEnd));
    return std::min(p, MaximumIncompleteRecovery);
}

void Gun::TrackReloadRecovery(float duration) {
    _reloadStart = Time::time();
    _reloadEnd = _reloadStart + duration;
}

void Gun::TrackCycleRecovery(float duration) {
    _cycleStart = Time::time();
    _cycleEnd = _cycleStart + duration;
}

// Only a conscious owner can pull the trigger. If the routine is already running, setting the flag
// is enough to keep it going.
void Gun::StartAttack() {
    const Character* owner = character.Get();
    if (!owner || !owner->IsConscious) return;
    IsAttacking = true;
    if (!_attackCoroutine && isActiveAndEnabled()) _attackCoroutine = StartRoutine(AttackCoroutine());
}

// Only lowers the flag. The attack routine reads it at the top of its loop, so a burst already
// under way is still fired to its end.
void Gun::StopAttack() { IsAttacking = false; }

// With direction aiming and no scheduled trigger, holding the trigger repeats even single-shot
// guns, and AttackCoroutine works the action in between.
bool Gun::HoldDownSemi() const {
    const Character* owner = character.Get();
    return !UsesScheduledTrigger && owner && owner->AimMode == AimMode::Direction;
}

// One pass of the loop either fires or works the action. The hold mode is read once, so a change
// of aim mode takes effect at the next press. Every way out of the loop leads to the last line,
// which clears the handle.
Routine Gun::AttackCoroutine() {
    const bool holdDownSemi = HoldDownSemi();
    {
        const Character* owner = character.Get();
        const bool loaded = CurrentLoadedAmmo > 0;
        // The click sounds when a shot can follow, and also on an empty gun unless the owner is
        // running.
        if ((loaded && CanShoot()) || (!loaded && owner && !owner->IsRunning))
            if (const GunAudioConfig* audio = AudioConfig.Get()) PlaySound(audio->PullTriggerClip);
    }
    const GunStats& s = stats();
    for (;;) {
        Character* owner = character.Get();
        if (!IsAttacking || !owner || !owner->IsConscious || owner->IsCycling) break;
        if (owner->IsReloading) {
            // Firing during a reload asks it to stop. When the hold mode is on, the loop waits for
            // that; otherwise this press is used up.
            AbortReload = true;
            if (!holdDownSemi) break;
            co_await wait::frames{1};
            continue;
        }
        // Both are needed: after the last shot the count is 0, but the spent case is still in the
        // chamber, and the action must be worked once more to throw it out.
        if (_isChamberEmpty && CurrentLoadedAmmo <= 0) break;
        if (IsCycled) {
            co_await ProcessFiringCycle();
            if (holdDownSemi) {
                co_await WaitBetweenShots();
                co_await wait::frames{1};
                continue;
            }
            const bool burst = CurrentFireMode == GunTriggerMode::Burst;
            // A press ends here after one shot or burst, unless the gun is a loaded, self-cycling
            // one in a repeating mode.
            if (CurrentLoadedAmmo <= 0 || CurrentFireMode == GunTriggerMode::Semi ||
                (burst && s.SelfCycleConfig.IsBurstSemiAuto) || s.CycleType != GunCycleType::SelfCycle)
                break;
            co_await WaitBetweenShots();
            co_await wait::frames{1};
            continue;
        }
        if (s.CycleType != GunCycleType::SelfCycle) {
            // A chamber already emptied has no case to throw, so the first cycle after loading
            // ejects nothing.
            const bool eject = !_isChamberEmpty;
            CycleCoroutine = s.CycleType == GunCycleType::PumpAction ? StartRoutine(Cycle::CycleForend(*this, eject))
                                                                      : StartRoutine(Cycle::CycleBolt(*this, eject));
            if (CycleCoroutine) co_await wait::routine{CycleCoroutine};
        }
        _isChamberEmpty = CurrentLoadedAmmo <= 0;
        // A self-cycling gun waits here, frame by frame, for its bolt to set IsCycled. A
        // hand-worked one outside the hold mode ends instead, so without automatic cycling one
        // press fires and the next works the action.
        if (holdDownSemi || s.CycleType == GunCycleType::SelfCycle) {
            co_await wait::frames{1};
            continue;
        }
        break;
    }
    _attackCoroutine = {};
}

// Repeating guns wait only a frame, as _nextFireTime already holds their rate. The others wait a
// fixed pause in real time, which does not follow the game's time scale.
Routine Gun::WaitBetweenShots() {
    const GunStats& s = stats();
    const bool repeating = s.CycleType == GunCycleType::SelfCycle &&
                           (CurrentFireMode == GunTriggerMode::Auto ||
                            (CurrentFireMode == GunTriggerMode::Burst && !s.SelfCycleConfig.IsBurstSemiAuto));
    if (repeating) co_await wait::frames{1};
    else co_await wait::real_seconds{TIME_BETWEEN_SHOOTS_SEMI};
}

Routine Gun::ProcessFiringCycle() {
    if (!CanShoot()) co_return;
    const GunStats& s = stats();
    const bool burst = CurrentFireMode == GunTriggerMode::Burst;
    const float now = Time::time();
    // A burst cannot use more than is loaded: with 2 rounds left and a length of 3 it fires 2. The
    // loop below relies on this, as Shoot does not check the ammo.
    const int n = std::min(CurrentLoadedAmmo, s.SelfCycleConfig.BurstLength);
    _attackRecoveryStart = now;
    // Three shots at 0.1 s with an interval of 0.2 s give 0.5 s, the same waits the burst makes
    // below.
    _attackRecoveryEnd = burst ? now + s.SelfCycleConfig.BurstInterval + _timeBetweenShots * static_cast<float>(n)
                               : now + _timeBetweenShots;
    // Marks that no cycle has begun for this shot. It must come before Shoot, which may start a
    // cycle that writes its own times; set later, it could wipe them.
    _cycleStart = _cycleEnd = now;
    NotifyAttackStarted();
    if (!burst) {
        Shoot();
        _nextFireTime = Time::time() + _timeBetweenShots;
        co_return;
    }
    for (int i = 0; i < n; ++i) {
        const Character* owner = character.Get();
        // A reload begun in mid-burst ends the shots, but the burst interval is still waited out.
        if (owner && owner->IsReloading) break;
        Shoot();
        co_await wait::seconds{_timeBetweenShots};
    }
    co_await wait::seconds{s.SelfCycleConfig.BurstInterval};
    _nextFireTime = Time::time();
}

// Turns the muzzle direction by a random angle and keeps its length: (1, 0) turned by 10 degrees
// is about (0.98, 0.17).
Vec2 Gun::GetRandomBulletDir() const {
    const Transform* sp = ShootingPoint.Get();
    const Vec2 muzzle = sp ? sp->right() : transform().right();
    // The muzzle's own direction already carries the rig's mirror: a spread angle turns it.
    const float spread = Random::Range(_minShotAngle, _maxShotAngle) * Mathf::Deg2Rad;
    const float c = std::cos(spread), sn = std::sin(spread);
    return {muzzle.x * c - muzzle.y * sn, muzzle.x * sn + muzzle.y * c};
}

// Fires without asking whether it may; callers must have made sure of a loaded round. It counts as
// one shot in the tally however many projectiles leave.
void Gun::Shoot() {
    CombatTally::NoteShot(character.Get());
    const GunEffectConfig* fx0 = EffectConfig.Get();
    _barrelSmokeMult = std::min(1.f, _barrelSmokeMult + BARREL_SMOKE_INCREMENT);
    CameraManager::ShakeIfPresent(fx0 ? fx0->CameraShakeAmount : 0.02f, CAMERA_SHAKE_DURATION);
    if (const GunAudioConfig* audio = AudioConfig.Get()) PlaySound(audio->GunMechClip);
    PlayFireAudio();

    const GunStats& s = stats();
    const GunEffectConfig* fx = EffectConfig.Get();
    const GunImpactConfig* impacts = ImpactConfig.Get();
    Transform* sp = ShootingPoint.Get();
    const Vec2 origin = sp ? sp->position() : transform().position();
    for (int i = 0; i < s.ProjectilesPerShot; ++i) {
        const Vec2 dir = GetRandomBulletDir();
        // Every projectile draws its own direction from the same origin. The rays run on the gun
        // and note their visuals in _rayVisuals, so an abort can return those still out.
        StartRoutine(Hitscan::FireRay(character, origin, dir, s, fx, impacts, _hitMask, _groundLayer, nullptr,
                                      &_rayVisuals));
    }
    if (fx) {
        const Vec2 muzzle = sp ? sp->right() : transform().right();
        // The 90 degrees taken off line up an effect's upward axis with the muzzle: a muzzle
        // pointing right has angle 0 and gives -90.
        const float angle = std::atan2(muzzle.y, muzzle.x) * Mathf::Rad2Deg - 90.f;
        for (const TemplateRef* t : {&fx->MuzzleSmoke, &fx->MuzzleFlash})
            if (const Template* tmpl = t->name.empty() ? nullptr : t->Get())
                ObjectPoolManager::SpawnObject(*tmpl, origin, angle, PoolType::Effect);
    }
    // Lowered before the display and HandleCycle, as the latter decides by the new count whether
    // the bolt stays open.
    CurrentLoadedAmmo -= 1;
    if (IsEquippedByPlayer())
        if (WeaponUI* ui = WeaponUI::TryInstance()) ui->UpdateAmmoUI();
    ApplyRecoil();
    // Must come before HandleCycle, which starts the routines that set it back to true.
    IsCycled = false;
    HandleCycle();
}

void Gun::ApplyRecoil() {
    const GunStats& s = stats();
    Character* owner = character.Get();
    Transform* sp = ShootingPoint.Get();
    const Vec2 muzzle = sp ? sp->right() : transform().right();
    // Pushed back against the muzzle (the muzzle direction already points the way the rig faces).
    if (owner)
        if (Rigidbody2D* torso = owner->UpperTorso.Rb.Get()) torso->AddForce(muzzle * -s.RecoilForce, ForceMode::Impulse);
    // A push up or down at the muzzle, with equal chance, applied off the body's centre so that it
    // can also twist the gun.
    if (s.ShakeForce > 0.f)
        if (Rigidbody2D* rb = body()) {
            const Vec2 up = sp ? sp->up() : transform().up();
            const float sign = Random::Fraction() < 0.5f ? -1.f : 1.f;
            rb->AddForceAtPosition(up * (s.ShakeForce * sign), sp ? sp->position() : transform().position(), ForceMode::Impulse);
        }
    const GunEffectConfig* fx = EffectConfig.Get();
    const float k = fx ? fx->KickBackDistance : 0.15f;
    if (owner && owner->WeaponManager && k != 0.f) {
        // The earlier kick is stopped first, or its end would clear the new one too soon.
        StopRoutine(_kickbackCoroutine);
        _kickbackCoroutine = StartRoutine(MoveGunBackwards(k));
    }
}

Routine Gun::MoveGunBackwards(float distance) {
    // Its own term of the holder offset: a pose change or a turn during the kick keeps it apart,
    // and ending the kick sets it to nothing rather than undoing a step that may be gone.
    if (Character* owner = character.Get())
        if (WeaponManager* slot = owner->WeaponManager.Get()) slot->SetKickback({-distance, 0.f});
    co_await wait::seconds{RECOIL_KICKBACK_DURATION};
    // The owner is looked up again, as the gun may have changed hands during the wait.
    if (Character* owner = character.Get())
        if (WeaponManager* slot = owner->WeaponManager.Get()) slot->SetKickback({});
    _kickbackCoroutine = {};
}

void Gun::HandleCycle() {
    if (BoltCoroutine) return;
    const GunStats& s = stats();
    if (s.CycleType == GunCycleType::SelfCycle) {
        // The last round can leave the bolt open: it is pulled back with its sound and not
        // returned, so IsCycled stays false until something pushes it home.
        BoltCoroutine = (OpenBoltWhenEmpty && CurrentLoadedAmmo <= 0) ? StartRoutine(Cycle::PullBolt(*this, true))
                                                                       : StartRoutine(Cycle::MoveBolt(*this));
        return;
    }
    // In hold mode AttackCoroutine works the action itself, and starting it here as well would run
    // two cycles on the same parts.
    if (!Vrelk::Settings::AutoCycle || HoldDownSemi()) return;
    CycleCoroutine = s.CycleType == GunCycleType::PumpAction ? StartRoutine(Cycle::CycleForend(*this, true))
                                                              : StartRoutine(Cycle::CycleBolt(*this, true));
}

void Gun::Reload() {
    const Character* owner = character.Get();
    // Refused while the hands are busy, without any reserve, or with a full gun.
    if (owner && (owner->IsReloading || owner->IsCycling)) return;
    const GunStats& s = stats();
    if (CurrentReserveAmmo <= 0 || CurrentLoadedAmmo >= s.MaxLoadedAmmo) return;
    if (!owner || !isActiveAndEnabled()) return;  // the hands do the work
    if (s.ReloadType == GunReloadType::Shell) StartRoutine(Reload::ReloadShell(*this));
    else StartRoutine(Reload::ReloadMagazine(*this));
}

void Gun::SwitchFireMode() { CurrentFireMode = stats().NextFiringMode(CurrentFireMode); }

void Gun::SetPendingCasing(Casing* casing) { _pendingCasing = casing; }
Casing* Gun::pendingCasing() const { return _pendingCasing.Get(); }

// Visuals already gone are skipped. Clearing keeps the list's room for the next shots.
void Gun::ReleaseRayVisuals() {
    for (Ref<GameObject>& v : _rayVisuals)
        if (GameObject* go = v.Get()) ObjectPoolManager::ReturnObjectToPool(go);
    _rayVisuals.clear();
}

// Lowers only the flags this gun raised, so a state set by something else survives. The caller
// passes reloadRan because it has already cleared _reloadRunning by then.
void Gun::RestoreOwnerAfterAbort(bool reloadRan) {
    Character* owner = character.Get();
    const bool reloading = _holdsReloadFlag, cycling = _holdsCycleFlag;
    _holdsReloadFlag = _holdsCycleFlag = false;
    if (!owner) return;
    if (reloading) owner->IsReloading = false;
    if (cycling) owner->IsCycling = false;
    // If neither reload nor cycle was under way, the hands and the pose were not disturbed and are
    // left alone.
    if (!reloading && !cycling && !reloadRan) return;
    if (CharacterRotation* rotation = owner->CharacterRotation.Get())
        if (Balance* b = rotation->WeaponHolderBalance.Get()) b->CurrentWeight = 0.25f;
    if (Rigidbody2D* back = owner->BackHandIKTarget.Get())
        if (SortingGroup* g = back->GetComponent<SortingGroup>()) g->SetEnabled(false);
    if (CharacterSkin* skin = owner->CharacterSkin.Get()) {
        if (SpriteRenderer* r = skin->BackHandTargetSRenderer()) r->sortingLayerName = "Outer Limb";
        // Once the gun is dropped, the hands are no longer its business: neither sprites nor
        // targets are set.
        if (!IsDropped) {
            skin->ChangeHandSprite(true, FrontHandIdx);
            skin->ChangeHandSprite(false, BackHandIdx);
        }
    }
    // Still held: the hands go back onto their points of the gun.
    if (!IsDropped) {
        auto reattach = [this](Rigidbody2D* target, Transform* point) {
            if (!target) return;
            Transform& t = target->transform();
            t.SetParent(&transform(), true);
            t.SetLocalPosition(point ? transform().InverseTransformPoint(point->position()) : Vec2{});
            t.SetLocalRotation(0.f);
            t.SetLocalScale({1.f, 1.f});
        };
        reattach(owner->FrontHandIKTarget.Get(), FrontHandPoint.Get());
        reattach(owner->BackHandIKTarget.Get(), BackHandPoint.Get());
    }
}

// Stops the routines first, so none moves a part or sets a flag during the clean-up. IsCycled, the
// ammo and _nextFireTime are kept, so an abort neither readies the gun nor shortens the wait for
// its next shot.
void Gun::AbortAllActions() {
    const bool reloadRan = _reloadRunning;
    _reloadRunning = false;
    StopAllRoutines();
    IsAttacking = false;
    AbortReload = false;
    // The stopped routines never reach the lines that clear these handles. Left set, they could
    // keep StartAttack and HandleCycle from starting new ones.
    _attackCoroutine = {};
    BoltCoroutine = {};
    CycleCoroutine = {};
    _kickbackCoroutine = {};
    _attackRecoveryStart = _attackRecoveryEnd = 0.f;
    _reloadStart = _reloadEnd = 0.f;
    _cycleStart = _cycleEnd = 0.f;
    if (Character* owner = character.Get())
        if (WeaponManager* slot = owner->WeaponManager.Get())
            if (slot->Weapon.Get() == this) slot->SetKickback({});
    ReleaseRayVisuals();
    // A casing the action had out but not thrown yet is thrown now rather than left on the gun.
    if (Casing* c = _pendingCasing.Get()) {
        // An inactive casing cannot be thrown and goes back to the pool.
        if (c->isActiveAndEnabled()) c->Play();
        else ObjectPoolManager::ReturnObjectToPool(&c->gameObject());
    }
    _pendingCasing.Reset();
    // An old magazine still sliding out falls loose.
    if (GameObject* old = _ejectingMag.Get())
        if (old != CurrentMag.Get()) Reload::ReleaseLooseMagazine(*this, *old);
    _ejectingMag.Reset();
    Reload::PutAwayShell(*this);
    RestoreOwnerAfterAbort(reloadRan);
}

// Call only with the routines stopped, or a running move would carry the part off again. A pump
// gun needs just its forend set, as the bolt rides under it once it has been cycled.
void Gun::PutPartsAtRest() {
    const GunCycleType type = cycleType();
    if (type == GunCycleType::PumpAction) {
        if (Transform* fe = Forend.Get()) fe->SetLocalPosition(_forendInitialPos);
    } else if (type == GunCycleType::BoltAction) {
        if (Transform* b = Bolt.Get()) b->SetLocalPosition(BoltInitialPos);
    } else if (Transform* b = Bolt.Get()) {
        const bool lockedOpen = OpenBoltWhenEmpty && CurrentLoadedAmmo <= 0;
        // An empty gun that locks open gets the same bolt position that PullBolt ends on.
        b->SetLocalPosition(lockedOpen ? Vec2{BoltInitialPos.x - BoltMoveAmount, BoltInitialPos.y} : BoltInitialPos);
    }
    if (stats().ReloadType == GunReloadType::Magazine) {
        if (GameObject* mag = CurrentMag.Get()) {
            Transform& t = mag->transform();
            // A magazine caught in mid-reload may hang elsewhere, be hidden or be moved by
            // physics, so parent, place, visibility and body type are all set again.
            t.SetParent(&transform(), false);
            t.SetLocalPosition(_magInitialPos);
            t.SetLocalRotation(0.f);
            t.SetLocalScale({1.f, 1.f});
            if (SpriteRenderer* sr = mag->GetComponent<SpriteRenderer>()) {
                sr->SetEnabled(true);
                sr->sortingLayerName = "Gun";
            }
            if (Rigidbody2D* rb = MagRB.Get()) rb->SetType(BodyType::Kinematic);
        }
    }
}

void Gun::Drop() {
    Weapon::Drop();
    // The abort follows the base drop and comes before the parts are placed, so that no routine is
    // left to move them.
    AbortAllActions();
    PutPartsAtRest();
}
