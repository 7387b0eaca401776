/*
 * Checks what the ammunition labels and the fire mode image show once a weapon is handed to the
 * display. The fixture builds a small HUD by hand and keeps pointers to its parts; a test then
 * drives it directly through SetWeapon or through a character's WeaponManager, which reaches the
 * display by itself. The upgrades bucket is static state that changes how non-guns and the image
 * are treated, so each HUD test picks one before handing over a weapon. The last test runs with no
 * display at all.
 */
#include "core/experiments/abs_handler.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "weapon_fixture.h"
#include "weapons/guns/weapon_ui.h"

namespace {
// Derives straight from Weapon, so handing it to the display takes the path for a weapon that is
// not a Gun.
class NotAGun final : public Weapon {};

class WeaponUITest : public WeaponTest {
protected:
    WeaponUI* ui = nullptr;
    Label *loaded = nullptr, *reserve = nullptr;
    Image* icon = nullptr;

    void SetUp() override {
        WeaponTest::SetUp();
        Prefs::UseMemory();
        ABsHandler::ResetForTests();
        GameObject* hud = CreateGameObject("HUD");
        // The HUD stays inactive while its component is added and wired, so the component first
        // becomes active with its labels, image and icon paths already set.
        hud->SetActive(false);
        loaded = CreateGameObject("Loaded", &hud->transform())->AddComponent<Label>();
        reserve = CreateGameObject("Reserve", &hud->transform())->AddComponent<Label>();
        icon = CreateGameObject("FireMode", &hud->transform())->AddComponent<Image>();
        ui = hud->AddComponent<WeaponUI>();
        ui->_loadedAmmoText = loaded;
        ui->_reserveAmmoText = reserve;
        ui->_fireModeImage = icon;
        ui->_fullAutoIcon = "ui/auto";
        ui->_semiAutoIcon = "ui/semi";
        ui->_burstIcon = "ui/burst";
        hud->SetActive(true);
    }
    void TearDown() override {
        WeaponTest::TearDown();
        // A bucket forced by Upgrades would otherwise carry over into the next test of the same
        // process.
        ABsHandler::ResetForTests();
    }
    static void Upgrades(bool on) { ABsHandler::weaponsVisualUpgradesAB().SetBucket(on ? "WeaponUpgrades" : "Off"); }
};
}  // namespace

TEST_F(WeaponUITest, EquippingAGunShowsItsAmmunitionAndFireMode) {
    Upgrades(true);
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Gun* rifle = Rifle({2.f, 2.f});
    ASSERT_TRUE(c && rifle);
    rifle->CurrentLoadedAmmo = 17;
    rifle->CurrentReserveAmmo = 90;
    c->WeaponManager->EquipWeapon(rifle);
    EXPECT_EQ(ui->Gun.Get(), rifle);
    EXPECT_EQ(loaded->text(), "17");
    EXPECT_EQ(reserve->text(), "90");
    EXPECT_TRUE(icon->enabled());
    EXPECT_EQ(icon->sprite(), "ui/auto") << "the rifle starts in its first mode, full auto";
}

TEST_F(WeaponUITest, TheIconFollowsTheCycleTypeAndTheMode) {
    Upgrades(true);
    Gun* rifle = Rifle({2.f, 2.f});
    struct Case {
        GunTriggerMode mode;
        bool boltAction;
        const char* icon;
    };
    const Case cases[] = {{GunTriggerMode::Auto, false, "ui/auto"},  {GunTriggerMode::Burst, false, "ui/burst"},
                          {GunTriggerMode::Semi, false, "ui/semi"},  {GunTriggerMode::None, false, "ui/semi"},
                          {GunTriggerMode::Auto, true, "ui/semi"},   {GunTriggerMode::Burst, true, "ui/semi"}};
    for (const Case& k : cases) {
        // The cycle type comes from the stats asset named here, so changing the name turns the
        // same rifle into a bolt action. Those two rows expect the semi icon even in Auto and
        // Burst: the cycle type outranks the mode.
        rifle->Stats.name = k.boltAction ? "test/bolt" : "weapons/test_rifle_stats";
        // Both bolt rows share this asset, so the first registers it and the second finds it.
        if (k.boltAction && !Assets::GetAsset("test/bolt"))
            Assets::AddAsset("test/bolt", nlohmann::json{{"type", "GunStats"}, {"CycleType", "BoltAction"}});
        rifle->CurrentFireMode = k.mode;
        ui->SetWeapon(rifle);
        EXPECT_EQ(icon->sprite(), k.icon) << static_cast<int>(k.mode) << " " << k.boltAction;
    }
}

TEST_F(WeaponUITest, ANonGunEmptiesTheLabelsAndHidesTheIconOnlyWithUpgrades) {
    Gun* rifle = Rifle({2.f, 2.f});
    GameObject* other = CreateGameObject("Club");
    Weapon* club = other->AddComponent<NotAGun>();
    Upgrades(true);
    ui->SetWeapon(rifle);
    ui->SetWeapon(club);
    EXPECT_EQ(ui->Gun.Get(), nullptr);
    EXPECT_EQ(loaded->text(), "");
    EXPECT_EQ(reserve->text(), "");
    EXPECT_FALSE(icon->enabled());
    ui->SetWeapon(nullptr);
    EXPECT_FALSE(icon->enabled()) << "no weapon at all reads the same";

    Upgrades(false);
    ui->SetWeapon(rifle);
    EXPECT_EQ(loaded->text(), "30");
    // The club left the image hidden, so finding it still hidden after the rifle is set shows that
    // SetWeapon did not touch it.
    EXPECT_FALSE(icon->enabled()) << "without upgrades the icon's visibility is left alone";
    ui->SetWeapon(club);
    EXPECT_EQ(loaded->text(), "30") << "without upgrades the labels keep what they showed";
    EXPECT_EQ(reserve->text(), "120");
}

TEST_F(WeaponUITest, SwitchingFireModeRefreshesThePlayersIcon) {
    Upgrades(true);
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Gun* rifle = Rifle({2.f, 2.f});
    c->WeaponManager->EquipWeapon(rifle);
    // Set directly on the gun so that the switch starts from its second mode and has to wrap round
    // to Auto.
    rifle->CurrentFireMode = GunTriggerMode::Semi;
    c->WeaponManager->SwitchWeaponFireMode();  // the rifle offers automatic and single shots
    EXPECT_EQ(rifle->CurrentFireMode, GunTriggerMode::Auto);
    EXPECT_EQ(icon->sprite(), "ui/auto");
}

// Built on WeaponTest rather than WeaponUITest, so no HUD is created and both the equip and the
// mode switch run without a display instance.
TEST_F(WeaponTest, APlayerEquipsInASceneWithoutTheAmmunitionDisplay) {
    ASSERT_EQ(WeaponUI::TryInstance(), nullptr);
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Gun* rifle = Rifle({2.f, 2.f});
    LogCapture log;
    c->WeaponManager->EquipWeapon(rifle);
    c->WeaponManager->SwitchWeaponFireMode();
    EXPECT_TRUE(c->WeaponManager->IsHoldingWeapon());
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << "the missing display is skipped quietly";
    Seconds(0.5f);
    EXPECT_FALSE(rifle->IsDropped);
}
