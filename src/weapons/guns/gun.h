#pragma once
// The firearm: a held trigger becomes firing cycles by trigger mode, each shot fires stepped
// hitscan rays with recoil and kickback, and the action is cycled and the gun reloaded by the
// Cycle and Reload step routines.
#include "core/util/dynamic_value.h"
#include "platform/fields.h"
#include "platform/routine.h"
#include "weapons/guns/gun_effect_config.h"
#include "weapons/guns/min_max_curve.h"
#include "weapons/guns/weapon.h"

#include <vector>

class Casing;
class GunEffectConfig;
class GunImpactConfig;
class ParticleSystem;
class Upgrade;

// Flags: a gun may offer several.
enum class GunTriggerMode : int { None = 0, Auto = 1, Semi = 2, Burst = 4 };
constexpr int operator|(GunTriggerMode a, GunTriggerMode b) { return static_cast<int>(a) | static_cast<int>(b); }
enum class GunCycleType { SelfCycle = 0, BoltAction = 1, PumpAction = 2 };
enum class GunReloadType { Magazine = 0, Shell = 1 };

struct SelfCycleConfig {
    int FiringModes = GunTriggerMode::Auto | GunTriggerMode::Semi;  // a set of GunTriggerMode flags
    bool IsBurstSemiAuto = false;
    int BurstLength = 3;
    float BurstInterval = 0.2f;
    void Inspect(Fields& f);
};

class GunStats final : public DataAsset {
public:
    GunCycleType CycleType = GunCycleType::SelfCycle;
    bool PushBolt = true;
    ::SelfCycleConfig SelfCycleConfig;
    int RoundsPerMinute = 600;
    int ProjectilesPerShot = 1;
    GunReloadType ReloadType = GunReloadType::Magazine;
    int MaxLoadedAmmo = 30;
    int MaxReserveAmmo = 120;
    int MaxPenetration = 2;  // characters one ray may damage
    float PenetrationDamageMultiplier = 0.7f;
    float PenetrationRangeReduction = 0.7f;
    DynamicFloat Range{DynamicValueMode::BetweenTwoConstants, 0.f, 45.f, 50.f};
    DynamicFloat ProjectileSpeed{DynamicValueMode::BetweenTwoConstants, 0.f, 175.f, 200.f};  // units per second
    MinMaxCurve _hitDamage = DefaultHitDamage();  // over the normalised distance 0..1
    uint32_t HitMask = 0xFFFFFFFFu;
    float Accuracy = 95.f;  // percent
    float RecoilForce = 1.f;
    float ShakeForce = 0.f;
    float BulletForce = 2.f;
    bool Bounce = false;
    AssetRef<Upgrade> gunUpgrade, fireRateUpgrade;

    bool HasFireMode(GunTriggerMode mode) const { return (static_cast<int>(mode) & SelfCycleConfig.FiringModes) != 0; }
    // The first allowed mode after `current` in the cycle Auto, Semi, Burst; `current` when none.
    GunTriggerMode NextFiringMode(GunTriggerMode current) const;
    int GetDamage(float distance) const;
    float GetBulletForce() const;
    float GetReloadSpeed() const;
    // Half the spread in degrees: (1 - Accuracy / 100) x 10.
    float SpreadDegrees() const;
    static MinMaxCurve DefaultHitDamage();
    void Inspect(Fields& f) override;
};

class Gun : public Weapon {
public:
    static constexpr float MAX_INACCURACY = 10.f;
    static constexpr float TIME_BETWEEN_SHOOTS_SEMI = 0.3f;
    static constexpr float BARREL_SMOKE_INCREMENT = 0.05f;
    static constexpr float CAMERA_SHAKE_DURATION = 0.1f;
    static constexpr float RECOIL_KICKBACK_DURATION = 0.025f;

    // ---- the model ----
    Ref<Transform> ShootingPoint, EjectionPoint, ReloadHandPoint, CycleHandPoint, Bolt, Forend;
    TemplateRef MagPrefab, ShellPrefab;  // the magazine and shell models copied by a reload
    Ref<GameObject> CurrentMag;
    AssetRef<GunStats> Stats;
    AssetRef<GunEffectConfig> EffectConfig;
    AssetRef<GunImpactConfig> ImpactConfig;

    // ---- hand and part motions ----
    int ReloadHandIdx = 6;
    int CycleHandIdx = 3;
    bool OpenBoltWhenEmpty = false;
    float CycleHandMoveDistance = -0.25f;
    float BoltMoveAmount = 0.1875f;
    float MagInsertDepth = 0.0625f;
    float ShellInsertDepth = 0.1875f;
    Vec2 ShellHandOffset{0.15625f, 0.09375f};
    Vec2 HandToBodyOffset{-0.125f, 0.f};

    // ---- ammunition and mode ----
    int CurrentLoadedAmmo = 0;
    int CurrentReserveAmmo = 0;
    GunTriggerMode CurrentFireMode = GunTriggerMode::None;

    // ---- action state ----
    Vec2 BoltInitialPos;
    bool IsCycled = true;
    bool AbortReload = false;
    RoutineHandle BoltCoroutine, CycleCoroutine;
    Ref<Rigidbody2D> MagRB;
    Ref<GameObject> NewShell;

    // ---- Weapon ----
    Transform* AimPoint() const override { return ShootingPoint.Get(); }
    bool NeedsReload() const override { return CurrentLoadedAmmo == 0; }
    bool NeedsScheduledRecovery() const override;
    bool CanAcceptAttack() const override;
    float AttackRecoveryProgress() const override;
    float AttackRecoveryEndTime() const override;
    void StartAttack() override;
    void StopAttack() override;
    void Reload() override;
    void SwitchFireMode() override;
    void AbortAllActions() override;
    void Drop() override;

    float ReloadSpeed() const;
    void SetSpread(float maxDegrees);
    bool CanShoot() const;
    void TrackReloadRecovery(float duration);
    void TrackCycleRecovery(float duration);
    void Shoot();
    GunCycleType cycleType() const;
    // The stats, or the defaults while the gun names none.
    const GunStats& stats() const;
    // What a shot, a hit and a reload of a gun naming these look up, read in ahead: as the gun is
    // set up, or as a scene loads for the guns its spawners' enemies will hold.
    static void ReadAhead(const AssetRef<GunStats>& stats, const AssetRef<GunEffectConfig>& effects,
                          const AssetRef<GunImpactConfig>& impacts, const AssetRef<GunAudioConfig>& audio,
                          const TemplateRef& mag, const TemplateRef& shell);
    const GunEffectConfig* effects() const { return EffectConfig.Get(); }
    Vec2 GetRandomBulletDir() const;
    bool isChamberEmpty() const { return _isChamberEmpty; }
    bool attackRunning() const { return static_cast<bool>(_attackCoroutine); }
    float barrelSmoke() const { return _barrelSmokeMult; }
    float timeBetweenShots() const { return _timeBetweenShots; }
    Vec2 magInitialPos() const { return _magInitialPos; }
    Vec2 forendInitialPos() const { return _forendInitialPos; }
    int groundLayer() const { return _groundLayer; }
    uint32_t hitMask() const { return _hitMask; }
    // Tracers of this gun's rays in flight (returned to the pool when the rays are stopped).
    std::vector<Ref<GameObject>>& rayVisuals() { return _rayVisuals; }
    // A casing the action ejected and has not thrown yet.
    void SetPendingCasing(Casing* casing);
    Casing* pendingCasing() const;
    // The old magazine while it slides out of the gun.
    Ref<GameObject> _ejectingMag;
    // Set while one of the Reload or Cycle routines holds the owner's reload or cycle flag.
    bool _holdsReloadFlag = false, _holdsCycleFlag = false;
    // Set from the start of a reload until its last step (which restores the holder's balance).
    bool _reloadRunning = false;
    void Inspect(Fields& f) override;

protected:
    void SetUp() override;
    void OnFrame() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Routine AttackCoroutine();
    Routine ProcessFiringCycle();
    Routine WaitBetweenShots();
    Routine MoveGunBackwards(float distance);
    void ApplyRecoil();
    void HandleCycle();
    bool HoldDownSemi() const;
    void ReleaseRayVisuals();
    void RestoreOwnerAfterAbort(bool reloadRan);
    void PutPartsAtRest();

    uint32_t _hitMask = 0xFFFFFFFFu;
    float _timeBetweenShots = 0.1f;
    float _minShotAngle = -0.5f, _maxShotAngle = 0.5f;
    float _barrelSmokeDissipation = 0.1f;
    float _barrelSmokeMult = 0.f;
    float _nextFireTime = 0.f;
    Ref<ParticleSystem> _barrelSmoke;
    bool _isChamberEmpty = false;
    Vec2 _magInitialPos, _forendInitialPos;
    int _groundLayer = -1;
    RoutineHandle _attackCoroutine, _kickbackCoroutine;
    float _attackRecoveryStart = 0.f, _attackRecoveryEnd = 0.f;
    float _reloadStart = 0.f, _reloadEnd = 0.f;
    float _cycleStart = 0.f, _cycleEnd = 0.f;
    float _barrelSmokeRate = 0.f;
    std::vector<Ref<GameObject>> _rayVisuals;
    Ref<Casing> _pendingCasing;
};
