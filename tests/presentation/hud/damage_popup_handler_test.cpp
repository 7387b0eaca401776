/*
 * Checks the popups for damage and headshots: how their text is made, how they are pooled and how
 * a headshot streak is counted. The text test calls static functions and needs no world, while the
 * others share a fixture that fills the handler's fields on an inactive object and then activates
 * it. From there the tests show popups, advance the loop by chosen times and read back the active
 * children or the streak.
 */
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/log.h"
#include "platform/base/random.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "presentation/hud/damage_popup_handler.h"

TEST(DamagePopupText, RoundsHalvesToEvenAndCountsTheStreak) {
    struct Case {
        float dmg;
        const char* text;
    };
    // Halves go to the even neighbour, so 12.5 falls to 12 while 13.5 climbs to 14. The last case
    // rounds up into a sixth digit and must still print as plain digits.
    const Case cases[] = {{12.5f, "12"}, {13.5f, "14"}, {-2.5f, "-2"}, {7.4f, "7"}, {0.f, "0"}, {99999.6f, "100000"}};
    for (auto c : cases) EXPECT_EQ(DamagePopupHandler::DamageText(c.dmg), c.text) << c.dmg;
    EXPECT_EQ(DamagePopupHandler::HeadshotText(1), "headshot");
    EXPECT_EQ(DamagePopupHandler::HeadshotText(2), "headshot x2");
    EXPECT_EQ(DamagePopupHandler::HeadshotText(3), "headshot x3");
}

class DamagePopupTest : public EngineTest {
protected:
    DamagePopupHandler* handler = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        Prefs::UseMemory();
        Random::Seed(5);
        GameObject* go = CreateGameObject("Damage Popups");
        go->SetActive(false);
        handler = go->AddComponent<DamagePopupHandler>();
        handler->popupPrefab.name = "ui/damage_number";
        handler->headshotPrefab.name = "ui/headshot_text";
        // The size applies to each prefab, so the two pools together hold six objects.
        handler->poolSize = 3;
        handler->firerateUpgrade.name = "upgrades/firerate";
        go->SetActive(true);
    }
    // Pooled popups stay children of the handler and are merely inactive, so a match needs both
    // the name and the active flag.
    static int Active(const char* name) {
        int n = 0;
        for (Transform* t : DamagePopupHandler::instance()->transform().children())
            n += t->gameObject().name == name && t->gameObject().activeSelf();
        return n;
    }
};

TEST_F(DamagePopupTest, NumbersRiseAndGoBackToTheirPool) {
    LogCapture log;
    ASSERT_EQ(DamagePopupHandler::instance(), handler);
    EXPECT_EQ(handler->transform().childCount(), 6) << "both pools filled at creation";
    // With these settings the formula gives (0.6 + 2) * 1.5 = 3.9 seconds.
    EXPECT_FLOAT_EQ(handler->timeBetweenShots(), (0.6f + 2.f / 1.f) * 1.5f);
    handler->ShowPopup(12.5f, {2.f, 3.f}, false);
    EXPECT_EQ(Active("Damage Number"), 1);
    GameObject* shown = nullptr;
    for (Transform* t : handler->transform().children())
        if (t->gameObject().activeSelf()) shown = &t->gameObject();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetComponentInChildren<Label>()->text(), "12");
    // At 0.4 seconds the popup is still up and above its starting height of 3; the next run brings
    // the total to 0.9, past its duration.
    Loop::RunSeconds(0.4f, 0.02f);
    EXPECT_GT(shown->transform().position().y, 3.f);
    Loop::RunSeconds(0.5f, 0.02f);
    EXPECT_EQ(Active("Damage Number"), 0) << "back in the pool after its duration";
    // Five at once from a pool of three, so two more have to be created.
    for (int i = 0; i < 5; ++i) handler->ShowPopup(1.f, {0.f, 0.f}, false);
    EXPECT_EQ(Active("Damage Number"), 5) << "an empty pool grows";
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(DamagePopupTest, HeadshotsInARowCountUpAndABodyHitResetsThem) {
    handler->ShowPopup(10.f, {}, true);
    handler->ShowPopup(10.f, {}, true);
    EXPECT_EQ(handler->headshotsInARow(), 2);
    handler->ShowPopup(10.f, {}, true);
    EXPECT_EQ(handler->headshotsInARow(), 3);
    handler->ShowPopup(10.f, {}, false);
    EXPECT_EQ(handler->headshotsInARow(), 0);
    // Counting restarts at 1 after the body hit and does not resume from 3.
    handler->ShowPopup(10.f, {}, true);
    EXPECT_EQ(handler->headshotsInARow(), 1);
    // The extra 0.1 carries the loop clearly past the limit despite its 0.02 steps.
    Loop::RunSeconds(handler->timeBetweenShots() + 0.1f, 0.02f);
    EXPECT_EQ(handler->headshotsInARow(), 0) << "the streak times out";
}
