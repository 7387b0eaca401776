/*
 * Arms its character in two phases. Creation reads the map's era and picks the weapon, fire
 * scheduler, fire-rate upgrade, skin and maximum health from it; start then refreshes the weapon
 * tier, tops up ammunition and sets the aim line and idle facing. When tier weapons are in use,
 * start also subscribes to gun upgrades, which swap the held weapon until the game-start event
 * sets the combat flag. The active loadout and active weapon are the state these steps share.
 */
#include "weapons/combat/player_loadout_setup.h"

#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/body/character_skin.h"
#include "core/experiments/abs_handler.h"
#include "core/experiments/weapons_visual_upgrades_config.h"
#include "core/flow/animate_timeline.h"
#include "core/flow/game_events.h"
#include "platform/assets.h"
#include "platform/base/maths.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui/ui.h"
#include "progression/upgrades/upgrade.h"
#include "weapons/combat/aim_line.h"
#include "weapons/combat/auto_fire_controller.h"
#include "weapons/combat/machine_gun_auto_fire_controller.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"
#include "weapons/input/player_info.h"

#include <algorithm>

GameObject* WeaponLoadout::GetTierWeapon(int tier) const {
    if (tierWeapons.empty()) return weapon.Get();
    // The list is not empty here, so last is at least 0 and the clamp bounds are valid. With three
    // slots, tier 7 picks slot 2 and tier −2 picks slot 0.
    const int last = static_cast<int>(tierWeapons.size()) - 1;
    GameObject* w = tierWeapons[static_cast<size_t>(std::clamp(tier, 0, last))].Get();
    return w ? w : weapon.Get();
}

void WeaponLoadout::Inspect(Fields& f) {
    f("weapon", weapon);
    f("tierWeapons", tierWeapons);
    f("aimLineLength", aimLineLength);
    f("facing", facing);
}

void PlayerLoadoutSetup::Inspect(Fields& f) {
    f("weaponLoadouts", weaponLoadouts);
    f("aimLinePrefab", aimLinePrefab);
    f("skinConfigs", skinConfigs);
    f("machineGunMaps", machineGunMaps);
    f("thrownMaps", thrownMaps);
    f("defaultFirerate", defaultFirerate);
    f("thrownFirerate", thrownFirerate);
    f("gunUpgrade", gunUpgrade);
    f("minHealth", minHealth);
    f("maxHealth", maxHealth);
    f("healthCapUpgrades", healthCapUpgrades);
    f("roundReserveAmmo", roundReserveAmmo);
}

namespace {
bool Contains(const std::vector<int>& list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }
}  // namespace

bool PlayerLoadoutSetup::OwnerIsPlayer() const {
    const Character* c = _character.Get();
    return c && c->IsPlayer;
}

bool PlayerLoadoutSetup::OwnerIsConscious() const {
    const Character* c = _character.Get();
    return c && c->IsConscious;
}

const WeaponLoadout* PlayerLoadoutSetup::LoadoutAt(int index) const {
    if (index < 0 || index >= static_cast<int>(weaponLoadouts.size())) {
        Log::Error("PlayerLoadoutSetup: '{}' has no weapon loadout for era {} (it has {}).", name(), index,
                   weaponLoadouts.size());
        return nullptr;
    }
    const WeaponLoadout& l = weaponLoadouts[static_cast<size_t>(index)];
    if (!l.weapon || !l.weapon->GetComponent<Weapon>()) {
        Log::Error("PlayerLoadoutSetup: '{}': the loadout of era {} has no weapon.", name(), index);
        return nullptr;
    }
    // The pointer refers into weaponLoadouts, and _activeLoadout keeps it, so the vector must not
    // be resized or reassigned after creation.
    return &l;
}

float PlayerLoadoutSetup::HealthFor(int gunPurchases, int fireRatePurchases) const {
    // The divisor is kept at 1 or more, so a cap of 0 cannot divide by zero. With the defaults, 10
    // gun and 10 rate purchases give t = 20 / 40 = 0.5 and 400 + 800 × 0.5 = 800; from 40
    // purchases on the result stays at 1200.
    const float t = Mathf::Clamp01(static_cast<float>(gunPurchases + fireRatePurchases) /
                                   static_cast<float>(std::max(1, healthCapUpgrades)));
    return minHealth + (maxHealth - minHealth) * t;
}

AimLine* PlayerLoadoutSetup::aimLine() const { return _aimLine.Get(); }

Upgrade* PlayerLoadoutSetup::ReloadSpeedUpgrade() const { return defaultFirerate.Get(); }

void PlayerLoadoutSetup::OnCreate() {
    _character = GetComponent<Character>();
    _health = GetComponent<CharacterHealth>();
    _weaponManager = GetComponent<WeaponManager>();
    _singleShot = GetComponent<AutoFireController>();
    _machineGun = GetComponent<MachineGunAutoFireController>();
    _eraIndex = AnimateTimeline::GetMapIndex();
    // The component references above must be filled first, and ConfigureHealth must come after
    // ConfigureActiveFirerateUpgrade, because it counts the purchases of the upgrade chosen there.
    ConfigureWeapon(_eraIndex);
    ConfigureAutoFire(_eraIndex);
    ConfigureActiveFirerateUpgrade(_eraIndex);
    ConfigureSkin(_eraIndex);
    ConfigureHealth();
}

void PlayerLoadoutSetup::ConfigureWeapon(int i) {
    _activeLoadout = LoadoutAt(i);
    if (!_activeLoadout) {
        // The table is bounds-checked: an era without an entry is armed like the first era that has one.
        for (size_t k = 0; k < weaponLoadouts.size() && !_activeLoadout; ++k)
            if (weaponLoadouts[k].weapon && weaponLoadouts[k].weapon->GetComponent<Weapon>()) _activeLoadout = &weaponLoadouts[k];
        if (!_activeLoadout) {
            Log::Error("PlayerLoadoutSetup: '{}' has no usable weapon loadout; the slot keeps what it holds.", name());
            // With no loadout, _activeWeapon stays unset too, so the later ammunition top-up and
            // tier refresh return without doing anything.
            return;
        }
    }
    GameObject* chosen = _activeLoadout->weapon.Get();
    _usesWeaponTiers = false;
    if (WeaponsVisualUpgradesConfig::HasWeaponUpgrades() && OwnerIsPlayer() && !_activeLoadout->tierWeapons.empty()) {
        const Scene* scene = gameObject().scene();
        const std::string sceneName = scene ? scene->name() : "";
        // The era index is range-checked before it indexes sceneNames, since a fallback loadout
        // can be in use with an index outside the table. In a scene that is neither the era's own
        // nor one of the two dungeons, the base weapon stays chosen.
        _usesWeaponTiers = (i >= 0 && i < AnimateTimeline::kEraCount && sceneName == AnimateTimeline::sceneNames[static_cast<size_t>(i)]) ||
                           sceneName == "Coin Dungeon" || sceneName == "Skills Dungeon";
        if (_usesWeaponTiers) chosen = _activeLoadout->GetTierWeapon(gunUpgrade ? gunUpgrade->GetSpecialIndex() : 0);
    }
    _activeWeapon = chosen;
    // Goes over the weapons of all loadouts, not just the active one, so that only the chosen
    // object is left active. An object listed both as base and as tier weapon gets the same answer
    // each time.
    for (const WeaponLoadout& l : weaponLoadouts) {
        if (GameObject* w = l.weapon.Get()) w->SetActive(w == chosen);
        for (const Ref<GameObject>& t : l.tierWeapons)
            if (GameObject* w = t.Get()) w->SetActive(w == chosen);
    }
    // The weapon slot takes the first child of its holder when it is created.
    if (chosen) chosen->transform().SetAsFirstSibling();
}

void PlayerLoadoutSetup::ConfigureAutoFire(int i) {
    const bool machineGun = Contains(machineGunMaps, i);
    // The two schedulers are switched as opposites; with both enabled, each would run its own loop
    // on the same weapon.
    if (MachineGunAutoFireController* m = _machineGun.Get()) m->SetEnabled(machineGun);
    if (AutoFireController* s = _singleShot.Get()) s->SetEnabled(!machineGun);
}

void PlayerLoadoutSetup::ConfigureActiveFirerateUpgrade(int i) {
    // A thrown-weapon era without its own upgrade assigned falls through to the default one.
    if (Contains(thrownMaps, i) && thrownFirerate) {
        _activeFirerate = thrownFirerate.Get();
        if (AutoFireController* s = _singleShot.Get()) s->SetUpgrade(thrownFirerate);
    } else {
        _activeFirerate = defaultFirerate.Get();
    }
}

void PlayerLoadoutSetup::ConfigureSkin(int i) {
    Character* c = _character.Get();
    if (!c) return;
    if (i < 0 || i >= static_cast<int>(skinConfigs.size()) || !skinConfigs[static_cast<size_t>(i)]) {
        Log::Error("PlayerLoadoutSetup: '{}' has no skin for era {}; the character keeps its own.", name(), i);
        return;
    }
    c->Skin = skinConfigs[static_cast<size_t>(i)];
}

void PlayerLoadoutSetup::ConfigureHealth() {
    CharacterHealth* h = _health.Get();
    if (!h) return;
    // A missing upgrade counts as zero purchases; with both missing, the maximum is minHealth.
    const int gun = gunUpgrade ? gunUpgrade->GetIndex() : 0;
    const int rate = _activeFirerate ? _activeFirerate->GetIndex() : 0;
    h->SetMaxHealth(HealthFor(gun, rate));
}

void PlayerLoadoutSetup::OnStart() {
    if (_usesWeaponTiers && gunUpgrade) {
        // Creation already chose a tier, so this changes something only if the tier has moved
        // since then. It runs before the top-up and the aim line so that they see the final
        // weapon.
        RefreshWeaponTier(gunUpgrade->GetSpecialIndex());
        _onTier = gunUpgrade->onSpecialUpgrade.Subscribe([this](int tier) { OnWeaponTierUpgraded(tier); });
        _onGameStart = GameEvents::GameStart().Subscribe([this] { OnCombatStarted(); });
    }
    TopUpReserve();
    ConfigureAimLine();
    ConfigureFacing();
}

void PlayerLoadoutSetup::TopUpReserve() {
    if (roundReserveAmmo <= 0) return;
    GameObject* w = _activeWeapon.Get();
    // The reserve is only ever raised: with roundReserveAmmo at 200, a reserve of 50 becomes 200
    // and one of 300 stays. A weapon without a Gun component is left alone.
    if (Gun* g = w ? w->GetComponent<Gun>() : nullptr) g->CurrentReserveAmmo = std::max(g->CurrentReserveAmmo, roundReserveAmmo);
}

void PlayerLoadoutSetup::ConfigureAimLine() {
    if (!OwnerIsPlayer() || !ABsHandler::aimLineAB().on || !aimLinePrefab) return;
    WeaponManager* wm = _weaponManager.Get();
    // Lines already under the weapon holder are hidden before the thrown-map check, so those eras
    // return with them hidden and the others do not show a second line beside the one made below.
    if (Transform* holder = wm ? wm->WeaponHolder.Get() : nullptr)
        for (AimLine* line : holder->gameObject().GetComponentsInChildren<AimLine>(true)) line->gameObject().SetActive(false);
    if (Contains(thrownMaps, _eraIndex)) return;
    GameObject* go = Assets::Instantiate(*aimLinePrefab.Get(), &transform());
    AimLine* line = go ? go->GetComponent<AimLine>() : nullptr;
    if (!line) {
        Log::Error("PlayerLoadoutSetup: the aim line template '{}' carries no AimLine.", aimLinePrefab.name);
        return;
    }
    line->SetRange(_activeLoadout ? _activeLoadout->aimLineLength : 2.f);
    _aimLine = line;
}

void PlayerLoadoutSetup::ConfigureFacing() {
    Character* c = _character.Get();
    if (!c || !c->IsPlayer) return;
    // Reduced to a pure sign because it is multiplied into the aim point below; 0 or a missing
    // loadout counts as left.
    _facing = _activeLoadout && _activeLoadout->facing > 0.f ? 1.f : -1.f;
    // The pointer of the scene before (or none at a cold start) must not turn the idle player: until
    // real aim input arrives, it rests at the screen's edge ahead of the player.
    const float w = static_cast<float>(Screen::width());
    PlayerInfo::aimMode = AimMode::WorldPoint;
    // On a 1920 × 1080 screen this is (1919, 540) facing right and (0, 540) facing left.
    PlayerInfo::mouseScreenPos = {_facing > 0.f ? std::max(0.f, w - 1.f) : 0.f, static_cast<float>(Screen::height()) * 0.5f};
    const Transform* torso = c->LowerTorso.transform();
    const Vec2 at = torso ? torso->position() : transform().position();
    c->AimMode = AimMode::WorldPoint;
    // The character and PlayerInfo get the same world point, so both sources agree before any
    // input. With the torso at (2, 1) and facing left, it is (−6, 1.5).
    c->AimWorldPoint = at + Vec2{_facing * 8.f, 0.5f};
    PlayerInfo::mousePos = c->AimWorldPoint;
}

// Swaps in the tier's weapon: activate the new one, hand it to the manager, then put the old one
// away. Does nothing once combat has started, for an unconscious owner, or when the tier resolves
// to the weapon already active.
void PlayerLoadoutSetup::RefreshWeaponTier(int tier) {
    if (_combatStarted || !OwnerIsConscious() || !_activeLoadout) return;
    GameObject* w = _activeLoadout->GetTierWeapon(tier);
    if (!w || w == _activeWeapon.Get()) return;
    Weapon* weapon = w->GetComponent<Weapon>();
    if (!weapon) {
        Log::Error("Weapon tier {} has no Weapon component on '{}'.", tier, w->name);
        return;
    }
    w->SetActive(true);
    if (WeaponManager* wm = _weaponManager.Get()) {
        Weapon* held = wm->Weapon.Get();
        // An empty slot or a dropped weapon has nothing to interrupt, so the reference is simply
        // set. A weapon still in hand has its attack and actions ended first, so that they do not
        // run on while it is put away.
        if (!held || held->IsDropped) {
            wm->Weapon = weapon;
        } else {
            held->StopAttack();
            held->AbortAllActions();
            wm->EquipWeapon(weapon);
        }
    }
    if (GameObject* previous = _activeWeapon.Get()) {
        previous->SetActive(false);
        WeaponManager* wm = _weaponManager.Get();
        if (Transform* holder = wm ? wm->WeaponHolder.Get() : nullptr) previous->transform().SetParent(holder, false);
    }
    // Keeps the active weapon as the holder's first child, the same rule ConfigureWeapon applies.
    w->transform().SetAsFirstSibling();
    _activeWeapon = w;
    // Must follow the assignment above, because the top-up works on _activeWeapon; otherwise the
    // old gun would get the ammunition.
    TopUpReserve();
}

void PlayerLoadoutSetup::OnWeaponTierUpgraded(int tier) {
    // Stricter than RefreshWeaponTier, which OnStart calls directly: an upgrade event also needs
    // tier mode and an enabled component.
    if (!_usesWeaponTiers || !isActiveAndEnabled() || _combatStarted || !OwnerIsConscious() || !_activeLoadout) return;
    if (_activeLoadout->GetTierWeapon(tier) == _activeWeapon.Get()) return;
    RefreshWeaponTier(tier);
}

// Nothing in this class clears the flag again, so a tier gained after this point does not change
// the weapon in hand.
void PlayerLoadoutSetup::OnCombatStarted() { _combatStarted = true; }

void PlayerLoadoutSetup::OnDestroy() {
    // The callbacks capture a raw this, so they are dropped before the object goes away.
    _onTier = {};
    _onGameStart = {};
}
