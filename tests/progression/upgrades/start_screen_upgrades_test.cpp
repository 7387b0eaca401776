// The start screen's upgrade template: a row of four upgrade cards with prices, the coin and gem
// counters, the fight button and the gate panels, laid out for a wide and a tall screen.
#include "start_screen_fixture.h"

#include "core/util/utils.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "progression/economy/gem_manager.h"
#include "progression/upgrades/upgrade_gate.h"
#include "progression/upgrades/upgrade_general_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {
const char* const kItems[] = {"Income", "Fire Rate", "Gun", "Rockets"};

struct ScreenSize {
    int width, height;
};

bool Inside(const Rect& inner, const Rect& outer, float slack = 0.5f) {
    return inner.xMin() >= outer.xMin() - slack && inner.yMin() >= outer.yMin() - slack && inner.xMax() <= outer.xMax() + slack &&
           inner.yMax() <= outer.yMax() + slack;
}
bool Overlap(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}
std::string Describe(const Rect& r) { return fmt::format("[{:.0f},{:.0f} {:.0f}x{:.0f}]", r.x, r.y, r.width, r.height); }

// The ink of a text draw: the bounds of its glyph quads.
Rect Ink(const UiDraw& d) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const UiDrawVertex& v : d.vertices) {
        x0 = std::min(x0, v.position.x);
        y0 = std::min(y0, v.position.y);
        x1 = std::max(x1, v.position.x);
        y1 = std::max(y1, v.position.y);
    }
    return Rect::MinMax(x0, y0, x1, y1);
}
}  // namespace

class StartScreenLayout : public StartScreenTest, public ::testing::WithParamInterface<ScreenSize> {
protected:
    // What the HUD bindings show: balances, prices and levels.
    void ShowValues() {
        root->transform().Find("Coin Counter/Coin Amount")->gameObject().GetComponent<Label>()->SetText(CoinManager::GetCoins().ToString());
        root->transform().Find("Gem Counter/Gem Amount")->gameObject().GetComponent<Label>()->SetText("12");
        for (const char* name : kItems) {
            Child(name, "Buy Button/Price")->GetComponent<Label>()->SetText(UpgradeOf(name)->GetCost().ToString());
            Child(name, "Level")->GetComponent<Label>()->SetText("LV " + std::to_string(UpgradeOf(name)->GetIndex()));
        }
    }
};

TEST_P(StartScreenLayout, TheUpgradeRowIsAlignedLegibleAndUnclipped) {
    const ScreenSize s = GetParam();
    Resize(s.width, s.height);
    Bucket("cooldown");
    // Fire rate waits behind a paid second-tier gate, so its panel is on the picture.
    Prefs::SetInt("Firerate Upgrade", 10);
    Prefs::SetInt("Gun Upgrade", 3);
    Prefs::SetInt("Income Upgrade", 12);
    LogCapture log;
    ASSERT_NE(Build(), nullptr);
    UpgradeGate::StartGate(*UpgradeOf("Fire Rate"), 2);
    clock.Advance(75);
    CoinManager::SetCoins(BigInteger(48'250));
    ShowValues();
    Frames(60);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0) << "the template reads cleanly";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    for (Image* i : root->GetComponentsInChildren<Image>(true))
        EXPECT_NE(Graphics::Sprites().Find(i->sprite()), nullptr) << i->name() << " shows \"" << i->sprite() << "\"";

    const Rect screen(0.f, 0.f, static_cast<float>(s.width), static_cast<float>(s.height));
    // Cards: one size, one baseline, evenly spaced, apart from each other.
    std::vector<Rect> cards;
    for (const char* name : kItems) cards.push_back(ScreenRect(*Item(name)));
    for (size_t i = 0; i < cards.size(); ++i) {
        EXPECT_TRUE(Inside(cards[i], screen)) << kItems[i] << " " << Describe(cards[i]);
        EXPECT_NEAR(cards[i].width, cards[0].width, 0.5f);
        EXPECT_NEAR(cards[i].height, cards[0].height, 0.5f);
        EXPECT_NEAR(cards[i].y, cards[0].y, 0.5f) << "one baseline";
        if (i > 0) {
            EXPECT_NEAR(cards[i].x - cards[i - 1].xMax(), cards[1].x - cards[0].xMax(), 0.5f) << "even gaps";
            EXPECT_GT(cards[i].x, cards[i - 1].xMax()) << "cards apart";
        }
    }
    EXPECT_NEAR(cards[0].x, screen.width - cards[3].xMax(), 1.f) << "the row is centred";
    const Rect row = Rect::MinMax(cards[0].x, cards[0].y, cards[3].xMax(), cards[0].yMax());
    for (const char* other : {"Coin Counter", "Gem Counter", "Fight Button"}) {
        const Rect r = ScreenRect(root->transform().Find(other)->gameObject());
        EXPECT_TRUE(Inside(r, screen)) << other << " " << Describe(r);
        EXPECT_FALSE(Overlap(r, row)) << other << " " << Describe(r) << " covers the row " << Describe(row);
    }
    EXPECT_FALSE(Overlap(ScreenRect(root->transform().Find("Coin Counter")->gameObject()),
                         ScreenRect(root->transform().Find("Gem Counter")->gameObject())));

    // Every element drawn stays on the screen; every text stays in its own box, in its card,
    // and is drawn at a legible size.
    const auto& draws = Graphics::Backend()->LastUiFrame();
    int texts = 0;
    for (const UiDraw& d : draws) {
        EXPECT_TRUE(Inside(d.rect, screen)) << d.name << " " << Describe(d.rect);
        if (d.kind != UiDraw::Kind::Text || d.vertices.empty()) continue;
        ++texts;
        const Rect ink = Ink(d);
        EXPECT_TRUE(Inside(ink, d.rect, 2.f)) << d.name << " \"" << d.text << "\" ink " << Describe(ink) << " leaves its box "
                                             << Describe(d.rect);
        for (const UiGlyphKey& g : d.glyphs) EXPECT_GE(g.pixelSize, 11) << d.name << " \"" << d.text << "\"";
    }
    EXPECT_GE(texts, 4 * 3 + 2 + 1 + 3) << "titles, levels, prices, counters, the fight label and the gate's texts";
    for (const char* name : kItems) {
        for (Label* l : Item(name)->GetComponentsInChildren<Label>()) {
            const Rect r = ScreenRect(l->gameObject());
            EXPECT_TRUE(Inside(r, ScreenRect(*Item(name)))) << name << "/" << l->name() << " " << Describe(r);
        }
    }
    // No text needs more room than its box gives it (a cut-off line or word).
    for (Label* l : root->GetComponentsInChildren<Label>()) {
        if (!l->isActiveAndEnabled()) continue;
        const Rect box = l->GetComponent<RectTransform>()->rect();
        const Vec2 need = l->GetPreferredValues(l->text());
        EXPECT_LE(need.x, box.width + 0.5f) << l->name() << " \"" << l->text() << "\" is wider than its box";
        EXPECT_LE(need.y, box.height + 0.5f) << l->name() << " \"" << l->text() << "\" is taller than its box";
    }
    // The gate panel is up on the fire-rate card with its timer and price.
    EXPECT_TRUE(Child("Fire Rate", "Gate Panel")->activeInHierarchy());
    EXPECT_EQ(Child("Fire Rate", "Gate Panel/Gate Timer")->GetComponent<Label>()->text(), "03:45");
    EXPECT_EQ(Child("Fire Rate", "Gate Panel/Skip Button/Skip Paid/Skip Cost")->GetComponent<Label>()->text(), "2");

    const std::filesystem::path shot =
        std::filesystem::temp_directory_path() / fmt::format("ragwalk_start_screen_upgrades_{}x{}.png", s.width, s.height);
    ASSERT_TRUE(Graphics::SaveScreenshot(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Screens, StartScreenLayout, ::testing::Values(ScreenSize{1280, 592}, ScreenSize{600, 800}),
                         [](const ::testing::TestParamInfo<ScreenSize>& i) {
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

TEST_F(StartScreenTest, TappingABuyButtonSpendsCoinsAndRaisesItsUpgrade) {
    ASSERT_NE(Build(), nullptr);
    CoinManager::SetCoins(BigInteger(10'000));
    for (const char* name : kItems) {
        Upgrade* u = UpgradeOf(name);
        ASSERT_NE(u, nullptr) << name;
        const BigInteger before = CoinManager::GetCoins();
        const BigInteger price = u->GetCost();
        const int count = u->GetIndex();
        Tap(*Child(name, "Buy Button"));
        EXPECT_EQ(u->GetIndex(), count + 1) << name;
        EXPECT_EQ(CoinManager::GetCoins(), before - price) << name;
    }
}

// Era scenes start the round with a full-screen tap control on their own canvas: the upgrade
// screen sits above it, so its buttons take their taps and the open ground still starts the round.
TEST_F(StartScreenTest, TheUpgradeScreenTakesItsTapsBeforeAFullScreenStartControl) {
    GameObject* sceneCanvas = UI::CreateCanvas("Canvas", 0);
    GameObject* begin = UI::CreateObject("Begin Control", &sceneCanvas->transform());
    auto* r = begin->GetComponent<RectTransform>();
    r->SetAnchors({0.f, 0.f}, {1.f, 1.f});
    r->SetSizeDelta({0.f, 0.f});
    begin->AddComponent<Image>()->SetColor({0.f, 0.f, 0.f, 0.f});
    int starts = 0;
    auto sub = begin->AddComponent<Button>()->onClick.Subscribe([&] { ++starts; });
    ASSERT_NE(Build(), nullptr);
    CoinManager::SetCoins(BigInteger(1000));
    Tap(*Child("Gun", "Buy Button"));
    EXPECT_EQ(UpgradeOf("Gun")->GetIndex(), 1);
    Tap(*Child("Gun", "Card"));
    EXPECT_EQ(starts, 0) << "taps on the upgrade screen stay there";
    Pointer::ScriptDown({640.f, 400.f});
    Frames(1);
    Pointer::ScriptUp();
    Frames(1);
    EXPECT_EQ(starts, 1) << "the open screen still starts the round";
}

// The cards show their own upgrade: the level, the price (MAX once it cannot be bought), the buy
// button dimmed while the balance falls short; each follows purchases and balance changes.
TEST_F(StartScreenTest, TheCardsShowLevelsAndPricesAndFollowPurchasesAndTheBalance) {
    Prefs::SetInt("Gun Upgrade", 3);
    Prefs::SetInt("Rockets Upgrade", 15);
    CoinManager::SetCoins(BigInteger(0));
    ASSERT_NE(Build(), nullptr);
    auto text = [&](const char* item, const char* path) { return Child(item, path)->GetComponent<Label>()->text(); };
    auto alpha = [&](const char* item) { return Child(item, "Buy Button")->GetComponent<Image>()->color().a; };
    for (const char* name : {"Income", "Fire Rate", "Gun"}) {
        EXPECT_EQ(text(name, "Buy Button/Price"), Utils::FormatNumber(UpgradeOf(name)->GetCost())) << name;
        EXPECT_FLOAT_EQ(alpha(name), 0.4f) << name << ": no coins to pay with";
    }
    EXPECT_EQ(text("Gun", "Level"), "LV 3");
    EXPECT_EQ(text("Income", "Level"), "LV 0");
    EXPECT_EQ(text("Rockets", "Buy Button/Price"), "MAX");
    EXPECT_EQ(text("Rockets", "Level"), "LV 15");
    EXPECT_FLOAT_EQ(alpha("Rockets"), 0.4f);

    const BigInteger gunPrice = UpgradeOf("Gun")->GetCost();
    CoinManager::SetCoins(gunPrice);
    EXPECT_FLOAT_EQ(alpha("Gun"), 1.f) << "a balance that covers the price lights the button at once";
    EXPECT_FLOAT_EQ(alpha("Rockets"), 0.4f) << "a maxed upgrade stays dim";
    Tap(*Child("Gun", "Buy Button"));
    ASSERT_EQ(UpgradeOf("Gun")->GetIndex(), 4);
    EXPECT_EQ(text("Gun", "Level"), "LV 4");
    EXPECT_EQ(text("Gun", "Buy Button/Price"), Utils::FormatNumber(UpgradeOf("Gun")->GetCost()));
    EXPECT_NE(UpgradeOf("Gun")->GetCost(), gunPrice);
    EXPECT_FLOAT_EQ(alpha("Gun"), 0.4f) << "the balance is spent";
}

// Once the balance falls short, the card holding the scene's gem offer swaps its coin button for
// a gem button showing the offer's price; it pays in gems, and coins bring the coin button back.
TEST_F(StartScreenTest, TheGemOfferShowsOnItsCardWhileTheCoinsFallShort) {
    Prefs::SetInt(Upgrades::GemManager::GemsKey, 3);
    auto* gems = CreateGameObject("Gems")->AddComponent<Upgrades::GemManager>();
    ASSERT_NE(Build(), nullptr);
    GameObject* coinButton = Child("Gun", "Buy Button");
    GameObject* gemButton = Child("Gun", "Gem Button");
    ASSERT_TRUE(coinButton && gemButton);
    EXPECT_TRUE(coinButton->activeSelf());
    EXPECT_FALSE(gemButton->activeSelf()) << "no offer yet";
    CoinManager::SetCoins(UpgradeOf("Gun")->GetCost());
    Tap(*coinButton);  // the balance is spent: the gun card takes the offer
    ASSERT_EQ(UpgradeOf("Gun")->GetIndex(), 1);
    ASSERT_EQ(gems->GemOfferOwner(), UpgradeOf("Gun"));
    EXPECT_FALSE(coinButton->activeSelf());
    EXPECT_TRUE(gemButton->activeSelf());
    EXPECT_EQ(Child("Gun", "Gem Button/Gem Price")->GetComponent<Label>()->text(), "1");
    EXPECT_FALSE(Child("Income", "Gem Button")->activeSelf()) << "one card holds the offer";

    Tap(*gemButton);
    EXPECT_EQ(UpgradeOf("Gun")->GetIndex(), 2);
    EXPECT_EQ(Upgrades::GemManager::GetGems(), 2);
    EXPECT_EQ(Child("Gun", "Gem Button/Gem Price")->GetComponent<Label>()->text(), "2") << "the offer's price rose";

    CoinManager::SetCoins(UpgradeOf("Gun")->GetCost());
    EXPECT_TRUE(coinButton->activeSelf()) << "coins enough again: the coin button is back";
    EXPECT_FALSE(gemButton->activeSelf());
}

TEST_F(StartScreenTest, TheFightButtonPutsTheUpgradeScreenAway) {
    ASSERT_NE(Build(), nullptr);
    Tap(root->transform().Find("Fight Button")->gameObject());
    EXPECT_FALSE(root->activeSelf());
}

// The way an era scene carries the screen: one template instance whose fight button the scene
// binds to its own start (here stood in for by hiding the start control) and whose feedback
// follows the scene's player.
TEST_F(StartScreenTest, ASceneInstancesTheTemplateAndBindsItsFightButtonAndPlayer) {
    Assets::AddScene("UpgradeScreenScene", nlohmann::json::parse(R"({"objects": [
        {"id": 1, "name": "EventSystem", "components": [{"type": "EventSystem"}]},
        {"id": 2, "name": "Player", "position": [3, -1]},
        {"id": 3, "name": "Begin Control"},
        {"id": 4, "template": "ui/start_screen_upgrades", "overrides": [
            {"path": "Fight Button", "component": "Button", "values": {"onClick": [
                {"target": {"ref": 3}, "component": "GameObject", "method": "SetActive", "arg": false},
                {"target": {"ref": 4}, "component": "GameObject", "method": "SetActive", "arg": false}]}},
            {"path": "Upgrade Feedback", "component": "UpgradeGeneralUi", "values": {"player": {"ref": 2}}}]}]})"));
    Assets::InstallSceneSource();
    LogCapture log;
    ASSERT_NE(Scenes::LoadSceneNow("UpgradeScreenScene"), nullptr);
    Frames(1);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    root = FindGameObject("Start Screen Upgrades");
    ASSERT_NE(root, nullptr);
    GameObject* begin = FindGameObject("Begin Control");
    auto* feedback = root->transform().Find("Upgrade Feedback")->gameObject().GetComponent<UpgradeGeneralUi>();
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->player.Get(), &FindGameObject("Player")->transform());
    EXPECT_EQ(UpgradeGeneralUi::instance(), feedback);
    Tap(root->transform().Find("Fight Button")->gameObject());
    EXPECT_FALSE(root->activeSelf());
    EXPECT_FALSE(begin->activeSelf());
}
