/*
 * Gives each test a clean start screen and helpers to reach its cards and tap them. SetUp clears
 * the stored state and fixes the time; a test then writes its levels and bucket, and calls Build()
 * to bring up the template. The lookups by card name and the taps work on that built screen, so
 * they need Build() to have succeeded first.
 */
#pragma once
// The start screen's upgrade template in a scene of its own: a headless screen, memory settings,
// a temporary data folder for the save file, a fake UTC clock and a chosen upgrade-gate bucket.
#include "core/experiments/abs_handler.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/base/clock.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui_test_fixture.h"
#include "progression/economy/coin_manager.h"
#include "progression/upgrades/upgrade.h"
#include "progression/upgrades/upgrade_gate_ui.h"
#include "progression/upgrades/upgrade_purchase_item.h"
#include "temp_dir.h"

#include <optional>
#include <string>

class StartScreenTest : public UiTest {
protected:
    TempDir dir{"ragwalk-start-screen"};
    Clock::FakeClock clock;
    // Declared after the clock it refers to, so it is also destroyed before it.
    std::optional<Clock::ScopedClock> scoped;
    GameObject* root = nullptr;

    void SetUp() override {
        UiTest::SetUp();
        Files::SetDataDir(dir.path());
        Prefs::UseMemory();
        ABsHandler::ResetForTests();
        RegisterGameTypes();
        clock.SetDate(2026, 3, 1, 12);
        scoped.emplace(clock);
        for (const char* u : {"Income Upgrade", "Firerate Upgrade", "Gun Upgrade", "Rockets Upgrade"}) Prefs::DeleteKey(u);
    }
    void TearDown() override {
        scoped.reset();
        ABsHandler::ResetForTests();
        UiTest::TearDown();
        Prefs::UseMemory();
        // Clears the data folder setting before the temporary folder goes away with the fixture.
        Files::SetDataDir({});
    }

    static void Bucket(const char* bucket) {
        // The reset comes first so that the bucket stored below is read afresh.
        ABsHandler::ResetForTests();
        Prefs::SetInt("absInitialized", 1);
        Prefs::SetString("UpgradeGateV1", bucket);
    }

    // The scene: an event system and the template, one frame on.
    GameObject* Build() {
        CreateGameObject("EventSystem")->AddComponent<EventSystem>();
        const Template* t = Assets::GetTemplate("ui/start_screen_upgrades");
        if (!t) return nullptr;
        root = Assets::Instantiate(*t);
        Frames(1);
        return root;
    }

    // Takes the card's name, not its settings key: "Fire Rate" finds "Upgrade Row/Fire Rate
    // Upgrade", while its level is stored under "Firerate Upgrade". Returns null for an unknown
    // card, which the helpers below do not accept.
    GameObject* Item(const std::string& name) const {
        Transform* t = root->transform().Find("Upgrade Row/" + name + " Upgrade");
        return t ? &t->gameObject() : nullptr;
    }
    UpgradeGateUI* Gate(const std::string& name) const { return Item(name)->GetComponent<UpgradeGateUI>(); }
    Upgrade* UpgradeOf(const std::string& name) const { return Item(name)->GetComponent<UpgradePurchaseItem>()->GetUpgrade(); }
    GameObject* Child(const std::string& item, const std::string& path) const {
        Transform* t = Item(item)->transform().Find(path);
        return t ? &t->gameObject() : nullptr;
    }

    // The screen rectangle of a UI object.
    static Rect ScreenRect(const GameObject& go) {
        const auto c = go.GetComponent<RectTransform>()->GetWorldCorners();
        float x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
        // Taking the minimum and maximum over the corners makes the result independent of their
        // order.
        for (const Vec2& p : c) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        return Rect::MinMax(x0, y0, x1, y1);
    }

    void Tap(const GameObject& go) {
        const Vec2 at = ScreenRect(go).center();
        Pointer::ScriptDown(at);
        // The press needs a frame of its own before the release, so that the event system sees
        // both.
        Frames(1);
        Pointer::ScriptUp();
        Frames(1);
    }
};
