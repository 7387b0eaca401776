/*
 * Fires the held weapon on a timer from a coroutine. Start computes the base interval and
 * subscribes to the round's events: game start launches the loop, while level completion, the
 * player's death or disabling the component stops it. Each pass waits for a conscious holder with
 * a weapon, then either handles a reload and starts over, or waits for the aimer, pulses the
 * trigger and sits out the interval. Subclasses shape the timing through the virtual hooks, which
 * the loop calls at fixed points.
 */
#include "weapons/combat/scheduled_fire_controller.h"

#include "characters/body/character.h"
#include "characters/enemies/ai_aimer.h"
#include "core/experiments/fast_fire_config.h"
#include "core/flow/game_events.h"
#include "platform/log.h"
#include "progression/upgrades/upgrade.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon.h"
#include "weapons/guns/weapon_manager.h"
#include "weapons/input/player_input_handler.h"

namespace {
Weapon* HeldWeapon(const Character* c) {
    const WeaponManager* slot = c ? c->WeaponManager.Get() : nullptr;
    return slot ? slot->Weapon.Get() : nullptr;
}
bool ReadyToAct(const Character* c) {
    const WeaponManager* slot = c ? c->WeaponManager.Get() : nullptr;
    return c && c->IsConscious && slot && slot->IsHoldingWeapon();
}
// A gun that is empty with nothing left to load: a reload cannot start.
bool OutOfAmmunition(const Weapon& w) {
    // A weapon that is not a Gun fails the cast and never counts as out of ammunition.
    const Gun* gun = dynamic_cast<const Gun*>(&w);
    return gun && gun->CurrentLoadedAmmo <= 0 && gun->CurrentReserveAmmo <= 0;
}
}  // namespace

Upgrade* ScheduledFireController::CurrentUpgrade() const { return upgrade.Get(); }

// Only replaces the reference. BaseInterval is not recomputed and the change subscription stays
// with the upgrade OnStart found, so call this before start for both to follow the new value.
void ScheduledFireController::SetUpgrade(const AssetRef<Upgrade>& value) { upgrade = value; }

void ScheduledFireController::UpdateFireRate() {
    const Character* c = character.Get();
    // Zero is a valid override, and a negative value means there is none. Without an override or
    // an upgrade, BaseInterval keeps its current value.
    if (c && c->FireIntervalOverride >= 0.f) {
        BaseInterval = c->FireIntervalOverride;
        return;
    }
    if (const Upgrade* u = CurrentUpgrade()) BaseInterval = u->GetFloat();
}

void ScheduledFireController::OnCreate() { character = GetComponent<Character>(); }

void ScheduledFireController::OnStart() {
    UpdateFireRate();
    if (Upgrade* u = CurrentUpgrade()) {
        // The callbacks hold a Ref and test it when called, so an event that arrives after this
        // controller is gone does nothing.
        Ref<ScheduledFireController> self(this);
        _onUpgradeChanged = u->onUpgradeChanged.Subscribe([self] {
            if (ScheduledFireController* s = self.Get()) s->UpdateFireRate();
        });
    } else {
        Log::Warning("ScheduledFireController: '{}' has no fire-rate upgrade; it fires at {} s", name(), BaseInterval);
    }
    if (AimCharacterHead()) {
        if (Character* c = character.Get())
            if (WeaponManager* slot = c->WeaponManager.Get()) slot->Aim();
    }
    if (PlayerInputHandler* input = GetComponent<PlayerInputHandler>()) input->OverrideAttackInput = true;
    Ref<ScheduledFireController> self(this);
    _onGameStart = GameEvents::GameStart().Subscribe([self] {
        if (ScheduledFireController* s = self.Get()) s->Begin();
    });
    _onLevelComplete = GameEvents::LevelComplete().Subscribe([self] {
        if (ScheduledFireController* s = self.Get()) s->StopFiring();
    });
    _onPlayerDied = GameEvents::PlayerDied().Subscribe([self] {
        if (ScheduledFireController* s = self.Get()) s->StopFiring();
    });
}

void ScheduledFireController::OnDisable() { StopFiring(); }

void ScheduledFireController::OnDestroy() {
    _onUpgradeChanged.Reset();
    _onGameStart.Reset();
    _onLevelComplete.Reset();
    _onPlayerDied.Reset();
}

void ScheduledFireController::Begin() {
    // The handle doubles as the running flag: a repeated start event must not launch a second
    // loop, which would add its own pulses.
    if (!isActiveAndEnabled() || _firing) return;
    _firing = StartRoutine(FireLoop());
}

void ScheduledFireController::StopFiring() {
    if (!_firing) return;
    StopRoutine(_firing);
    _firing = {};
    // The loop may have been stopped between StartAttack and StopAttack, which would leave the
    // trigger held.
    if (Weapon* w = HeldWeapon(character.Get())) w->StopAttack();
}

Routine ScheduledFireController::FireLoop() {
    for (;;) {
        // Every pass below reaches at least one wait, so a satisfied condition here costs no frame.
        if (!ReadyToAct(character.Get()))
            co_await wait::until{[this] { return ReadyToAct(character.Get()); }};
        // Kept as a Ref because the weapon can disappear during any wait below; that is why it is
        // fetched again after each one.
        Ref<Weapon> weapon = HeldWeapon(character.Get());
        if (!weapon) continue;  // cannot happen after the wait; keeps the pass honest
        weapon->UsesScheduledTrigger = true;

        if (weapon->NeedsReload()) {
            if (OutOfAmmunition(*weapon)) {
                // Nothing to load: calling Reload every frame would do nothing for ever. Say so
                // once and wait for ammunition, another weapon or a loaded round.
                if (_warnedEmpty != weapon.Get()) {
                    _warnedEmpty = weapon.Get();
                    Log::Warning("ScheduledFireController: '{}' is out of ammunition; firing waits for more",
                                 weapon->WeaponName);
                }
                co_await wait::until{[this, weapon] {
                    Weapon* w = weapon.Get();
                    return !w || w != HeldWeapon(character.Get()) || !OutOfAmmunition(*w);
                }};
                continue;
            }
            // Ammunition is available again, so the next time this weapon runs dry it is reported
            // anew.
            _warnedEmpty = nullptr;
            // The hook runs before the reload and does not depend on one actually starting.
            OnReload();
            weapon->Reload();
            // Yields at least one frame even when no reload started.
            co_await wait::until{[this] {
                const Character* c = character.Get();
                return !c || !c->IsReloading;
            }};
            continue;
        }
        _warnedEmpty = nullptr;

        // No combat controls: the scheduler always fires.
        const bool wantsAttack = true;

        if (AIAimer* aimer = Aimer()) {
            Ref<AIAimer> a(aimer);
            if (!aimer->ReadyToFire())
                co_await wait::until{[this, a] {
                    const Character* c = character.Get();
                    // The wait also ends when the character is gone or unconscious or the aimer
                    // has vanished, since ReadyToFire might then never come true.
                    return !c || !c->IsConscious || !a || a->ReadyToFire();
                }};
        }

        // Read before the pulse, so the time reported at the end of this pass affects the next
        // interval, not this one.
        const float interval = FastFireConfig::AdjustDuration(FireInterval());
        if (Weapon* w = weapon.Get()) {
            if (wantsAttack || w->NeedsScheduledRecovery()) {
                ++_pulseCount;
                w->StartAttack();
            }
        }
        co_await wait::seconds{TriggerHoldSeconds};
        if (Weapon* w = weapon.Get()) w->StopAttack();
        co_await wait::seconds{interval};
        // The full cycle is the trigger hold plus the interval: an interval of 0.5 s reports 0.55
        // s. Passes that end in a reload or are stopped midway report nothing.
        OnIntervalElapsed(interval + TriggerHoldSeconds);
    }
}

void ScheduledFireController::Inspect(Fields& f) { f("upgrade", upgrade); }
