// The level-cleared panel's three sequences in both variants, its continue step, and the
// round-reward panel; both panels from their templates, with screenshots for a look.
#include "core/experiments/abs_handler.h"
#include "core/experiments/higher_reward_incentive_config.h"
#include "core/flow/game_manager.h"
#include "core/save/persistent_data_manager.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/ui/ui_test_fixture.h"
#include "presentation/screens/level_complete_manager.h"
#include "presentation/screens/round_reward_panel.h"
#include "progression/economy/coin_manager.h"
#include "progression/economy/gem_manager.h"
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>

namespace {
// Frame step in seconds for these tests: fifty frames make one second.
constexpr float kDt = 0.02f;

class ScreensTest : public UiTest {
protected:
    // Holds the save files of one test. As a member it is destroyed after TearDown has run, so the
    // data directory is already set back when the folder goes.
    TempDir dir{"ragwalk-screens"};
    void SetUp() override {
        UiTest::SetUp();
        RegisterGameTypes();
        Prefs::UseMemory();
        Files::SetDataDir(dir.path());
    }
    void TearDown() override {
        // Experiment switches are shared by the whole process, so one set by a test would
        // otherwise carry over into the next.
        ABsHandler::ResetForTests();
        UiTest::TearDown();
        Files::SetDataDir({});
    }
    static void Seconds(float s) {
        // Rounds up to whole frames: 0.14 s runs 7 and 3.75 s runs 188, which is 3.76 s. The small
        // slack keeps the rounding error of the repeated additions from adding a frame.
        for (float t = 0.f; t < s - 1e-4f; t += kDt) Frames(1, kDt);
    }
    static LevelCompleteManager* Panel(const char* name) {
        const Template* t = Assets::GetTemplate(name);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // A missing template gives null, which the callers check for themselves.
        EXPECT_NE(t, nullptr) << name;
        GameObject* go = t ? Assets::Instantiate(*t) : nullptr;
        return go ? go->GetComponent<LevelCompleteManager>() : nullptr;
    }
    // Where a test may leave its pictures (RAGWALK_SHOTS, else /tmp/ragwalk-shots).
    static std::string Shot(const std::string& name) {
        const char* env = std::getenv("RAGWALK_SHOTS");
        const std::filesystem::path folder = env ? env : "/tmp/ragwalk-shots";
        // Makes missing parents too and accepts a folder that already exists; a failure throws and
        // so fails the test.
        std::filesystem::create_directories(folder);
        return (folder / name).string();
    }
};

struct VariantCase {
    const char* tmpl;
    // True for the variant with separate labels for the previous and the upgraded multiplier,
    // joined by an arrow.
    bool impact;
    float interactiveAt;  // seconds after Show
};

// Runs the same test body for both templates, on the fixture that prepares the UI and the save
// folder.
class LevelCleared : public ScreensTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(LevelCleared, ShowsTheLevelAndEndsWithTheMultiplierDoubled) {
    const VariantCase c = GetParam();
    LevelCompleteManager* lc = Panel(c.tmpl);
    ASSERT_NE(lc, nullptr);
    EXPECT_EQ(lc->HasMultiplierImpact(), c.impact);
    EXPECT_FLOAT_EQ(lc->canvasGroup->alpha, 0.f) << "hidden until shown";
    // Multiplier 2 at level 3: shown as x2 now and as x4 once the sequence has doubled it.
    lc->Show(2.f, 3);
    EXPECT_EQ(lc->currentLevelNumberText->text(), "LEVEL 3");
    EXPECT_EQ(lc->currentIncomeMultiplierText->text(), "x2");
    Seconds(1.3f);
    EXPECT_NEAR(lc->clearedText->localScale().x, 1.f, 0.02f) << "the title words have sprung in";
    {
        auto* level = lc->levelText->gameObject().GetComponent<Label>();
        auto* cleared = lc->clearedText->gameObject().GetComponent<Label>();
        // Text bounds are local to a label, so both edges are taken to world space before they are
        // compared. The bounds of the text are used and not the box, because a box may be wider
        // than its word.
        const float levelRight = level->transform().TransformPoint({level->textBounds().xMax(), 0.f}).x;
        const float clearedLeft = cleared->transform().TransformPoint({cleared->textBounds().xMin(), 0.f}).x;
        EXPECT_GT(clearedLeft - levelRight, 10.f) << "the two title words stand apart";
        // Compares the width the text asks for with the box it has; a longer word or a bigger font
        // fails here.
        EXPECT_LE(level->preferredWidth(), UI::RectOf(level->gameObject())->rect().width) << "LEVEL fits its box";
        EXPECT_LE(cleared->preferredWidth(), UI::RectOf(cleared->gameObject())->rect().width) << "CLEARED! fits its box";
    }
    ASSERT_TRUE(Graphics::SaveScreenshot(Shot(std::string("level_cleared_title_") + (c.impact ? "impact" : "charge") + ".png")));
    // 1.3 s have passed, so this stops about 0.1 s before the button is due, and the 0.14 s below
    // steps past that moment. For the charge variant, due at 5.15 s, the two checks fall at 5.06 s
    // and 5.20 s after rounding to frames.
    Seconds(c.interactiveAt - 1.4f);
    EXPECT_FALSE(lc->continueButton->interactable()) << "not before the sequences end";
    Seconds(0.14f);
    EXPECT_TRUE(lc->continueButton->interactable()) << "interactive at " << c.interactiveAt << " s";
    EXPECT_TRUE(lc->canvasGroup->interactable);
    EXPECT_FLOAT_EQ(lc->mainElementsCanvasGroup->alpha, 1.f);
    // The charge variant rewrites its one label, while the impact variant leaves the old value and
    // fills a second label.
    const Label* shown = c.impact ? lc->nextIncomeMultiplierText.Get() : lc->currentIncomeMultiplierText.Get();
    EXPECT_EQ(shown->text(), "x4");
    EXPECT_NEAR(lc->continueButton->transform().localScale().x, 1.f, 1e-4f);
    if (c.impact) {
        EXPECT_NEAR(shown->transform().localScale().x, LevelCompleteManager::UpgradedMultiplierScale, 1e-3f);
        // The old multiplier stays on screen at its own scale beside the upgraded one.
        EXPECT_NEAR(lc->currentIncomeMultiplierText->transform().localScale().x,
                    LevelCompleteManager::PreviousMultiplierScale, 1e-3f);
        EXPECT_NEAR(lc->multiplierArrow->localRotation(), -360.f, 1e-2f) << "a full turn, not the shortest way";
    }
    // The title group has slid out past its parent's right edge.
    RectTransform* title = lc->levelClearedParent.Get();
    // Measured in the parent's own space and including the group's children, so that its left edge
    // can be compared directly with the parent's right edge.
    const Rect inParent = UI::CalculateRelativeRectTransformBounds(title->parentRect()->transform(), title->transform());
    EXPECT_NEAR(inParent.xMin(), title->parentRect()->rect().xMax() + LevelCompleteManager::TitleExitMargin, 0.5f);
    ASSERT_TRUE(Graphics::SaveScreenshot(Shot(std::string("level_cleared_") + (c.impact ? "impact" : "charge") + ".png")));
}

// Due times are the sums of the stages: 5.15 s for the charge template and 6.435 s for the impact
// one. When a stage changes its length, change its term here. The function at the end turns the
// flag into a readable test name.
INSTANTIATE_TEST_SUITE_P(Variants, LevelCleared,
                         ::testing::Values(VariantCase{"ui/level_complete", false, 1.35f + 0.7f + 3.1f},
                                           VariantCase{"ui/level_complete_impact", true, 1.35f + 0.7f + 0.8f + 3.585f}),
                         [](const auto& info) { return std::string(info.param.impact ? "Impact" : "Charge"); });

TEST_F(ScreensTest, DisablingThePanelMidwayStopsEverythingAndAShowStartsAfresh) {
    LevelCompleteManager* lc = Panel("ui/level_complete");
    ASSERT_NE(lc, nullptr);
    lc->Show(1.f, 1);
    // The slide lasts 0.7 s from 1.35 s on, so 1.6 s falls inside it.
    Seconds(1.6f);  // in the main group's slide
    lc->gameObject().SetActive(false);
    // Tweens are looked up by the panel as their owner, so none may be left to move it while it is
    // off.
    EXPECT_FALSE(Tweens::IsTweening(lc));
    // Called on the inactive object, where it has to set the alphas directly.
    lc->Hide();
    EXPECT_FLOAT_EQ(lc->canvasGroup->alpha, 0.f);
    EXPECT_FLOAT_EQ(lc->mainElementsCanvasGroup->alpha, 0.f);
    // Shown again straight from the interrupted state, so leftovers of the first run must be
    // cleared by Show itself.
    lc->Show(1.f, 2);
    EXPECT_NEAR(lc->levelClearedParent->transform().localScale().x, 1.f, 1e-4f);
    EXPECT_FLOAT_EQ(lc->levelText->localScale().x, 0.f) << "the reset puts the title words back to nothing";
    // Just over the 5.15 s of a full run, counted from the second Show.
    Seconds(5.2f);
    EXPECT_TRUE(lc->continueButton->interactable());
}

TEST_F(ScreensTest, ContinueWithoutARoundManagerLeavesThePanelUsable) {
    LevelCompleteManager* lc = Panel("ui/level_complete");
    ASSERT_NE(lc, nullptr);
    lc->Show(1.f, 1);
    // Past the end of the sequence at 5.15 s, so the button can be pressed.
    Seconds(5.3f);
    LogCapture log;
    lc->Continue();
    // A second press while the first is being handled has to be ignored.
    lc->Continue();
    EXPECT_FALSE(lc->continueButton->interactable()) << "off while leaving";
    // The step after the fade finds no manager to go on with. It logs that once and then gives the
    // panel back, so the player can press again.
    Seconds(lc->continueFadeDuration + 0.1f);
    EXPECT_EQ(log.Count(LogLevel::Warning, "LevelCompleteManager:"), 1) << "one press counted, one line logged";
    EXPECT_FALSE(lc->continuePressed());
    EXPECT_TRUE(lc->continueButton->interactable());
    EXPECT_FLOAT_EQ(lc->canvasGroup->alpha, 1.f) << "the panel is back, not faded to a dead screen";
    EXPECT_TRUE(lc->canvasGroup->interactable);
}

TEST_F(ScreensTest, ContinueWithoutAFadeLoadsAfterOneSecondWithThePanelStillShown) {
    LevelCompleteManager* lc = Panel("ui/level_complete");
    ASSERT_NE(lc, nullptr);
    // With no fade to wait for, a fixed delay of one second takes its place.
    lc->continueFadeDuration = 0.f;
    // Has to exist before Continue is called; without it the panel would take the way back tested
    // above and load nothing.
    GameManager* gm = CreateGameObject("Game Manager")->AddComponent<GameManager>();
    lc->Show(1.f, 1);
    Seconds(5.3f);
    LogCapture log;
    lc->Continue();
    Seconds(0.9f);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Timeline"), 0) << "not yet";
    EXPECT_FLOAT_EQ(lc->canvasGroup->alpha, 1.f);
    // Pressed during the wait. It may neither start a second load nor restart the delay, which
    // would push the load to 1.9 s.
    lc->Continue();
    // Brings the total to 1.1 s, just past the one-second delay.
    Seconds(0.2f);
    // The load is visible to the test through the warning that names the scene, so the number of
    // such lines is the number of attempts.
    EXPECT_EQ(log.Count(LogLevel::Warning, "loading \"Timeline\""), 1) << "the next map loads once";
    (void)gm;
}

// ---- the round-reward panel -------------------------------------------------------------------

class RewardPanel : public ScreensTest {
protected:
    CoinManager* coins = nullptr;
    RoundRewardPanel* treatment = nullptr;
    // Builds the reward panel from its template and finds the treatment panel through the coin
    // manager. It returns void because the ASSERT macros need that.
    void Make() {
        const Template* t = Assets::GetTemplate("ui/round_reward_panel");
        ASSERT_NE(t, nullptr);
        GameObject* go = Assets::Instantiate(*t);
        coins = go->GetComponent<CoinManager>();
        ASSERT_NE(coins, nullptr);
        treatment = coins->treatmentRewardPanel.Get();
        ASSERT_NE(treatment, nullptr);
        GameObject* p = CreateGameObject("Player");
        // Wired by hand, as the template alone has no player to refer to, and set before the first
        // frame runs.
        coins->player = &p->transform();
        Frames(1, kDt);
    }
};

TEST_F(RewardPanel, TheTitleFollowsTheNewBestIndicator) {
    Make();
    struct Case {
        bool set, active, record;
    };
    // No indicator at all, one that is hidden and one that is showing; only the last counts as a
    // new record.
    for (Case c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, true}}) {
        // Closed before each round, so that Show chooses the title again on an opening panel and
        // not on one already open.
        treatment->gameObject().SetActive(false);
        GameObject* indicator = CreateGameObject("New Best");
        indicator->SetActive(c.active);
        treatment->highScoreIndicator = c.set ? indicator : nullptr;
        treatment->Show("1.25K", "Double it");
        EXPECT_EQ(treatment->newRecordTitle->activeSelf(), c.record);
        EXPECT_EQ(treatment->bountyTitle->activeSelf(), !c.record);
        EXPECT_EQ(treatment->amountText->text(), "1.25K");
    }
}

TEST_F(RewardPanel, ReopeningReplaysTheCoinRevealFromTheLaunchPositions) {
    Make();
    ASSERT_GE(treatment->flyingCoins.size(), 2u);
    const RoundRewardPanel::FlyingCoin& second = treatment->flyingCoins[1];
    RectTransform* r = second.target.Get();
    // Resting place of the second coin in the template; it has to be updated when the layout there
    // moves.
    const Vec2 home{-75.f, 8.f};
    treatment->Show("10", "Double it");
    Frames(1, kDt);
    // Long enough for the second coin to set off and land.
    Seconds(1.3f);
    EXPECT_NEAR((r->anchoredPosition() - home).Magnitude(), 0.f, 0.01f) << "landed home";
    // Closing leaves the coin at home, so the next Show has to put it back at the launch point
    // before its turn comes.
    treatment->gameObject().SetActive(false);
    treatment->Show("10", "Double it");
    Frames(1, kDt);
    // Its 0.12 s slot has not come yet: still at the launch point.
    EXPECT_NEAR((r->anchoredPosition() - (home + second.launchOffset)).Magnitude(), 0.f, 0.5f);
}

TEST_F(RewardPanel, ScreenshotsOfBothRewardPanels) {
    for (bool presentation : {false, true}) {
        Make();
        // Set after the panel is built and before the coins are spawned, so the choice between the
        // two panels has to be made while the routine runs.
        ABsHandler::upgradePresentationAB().on = presentation;
        coins->StartRoutine(coins->SpawnPhysicalCoins(BigInteger(1250)));
        // Lets the coin routine finish and the end screen fade in, 5.3 s in all.
        Seconds(4.2f + 1.1f);
        CanvasGroup* end = coins->endUi.Get();
        EXPECT_FLOAT_EQ(end->alpha, 1.f);
        EXPECT_TRUE(end->interactable);
        EXPECT_EQ(coins->rewardMultiplierText->text(), HigherRewardIncentiveConfig::ButtonText());
        // The two panels exclude each other: the plain one shows with the switch off, the
        // treatment one with it on.
        EXPECT_EQ(coins->gop->activeSelf(), !presentation);
        EXPECT_EQ(treatment->gameObject().activeSelf(), presentation);
        ASSERT_TRUE(Graphics::SaveScreenshot(Shot(presentation ? "reward_panel_treatment.png" : "reward_panel_plain.png")));
        // Removes the first coin manager and its panel, so that the second pass builds its own
        // from nothing.
        World::Reset();
    }
}
}  // namespace

namespace {
// The wiring an era scene gives the economy templates: the reward panel's coin manager reaches
// the counter of another instance through overrides.
TEST_F(ScreensTest, TheEconomyTemplatesWireUpInAScene) {
    // Starts before the template is added, so complaints about unknown fields while it is read are
    // caught too.
    LogCapture log;
    // A ref names an object by its id in this list, and a path leads to a child below it. Object 2
    // refers to object 5, which comes later, so references can only be resolved once the whole
    // list is built.
    const nlohmann::json scene = nlohmann::json::parse(R"({"objects": [
        {"id": 1, "template": "ui/coin_counter"},
        {"id": 2, "template": "ui/round_reward_panel", "overrides": [{"path": "", "component": "CoinManager",
            "values": {"coinUI": {"ref": 1, "path": "Coin Counter"}, "coinIcon": {"ref": 1, "path": "Coin Counter/Coin Icon"},
                       "player": {"ref": 5}}}]},
        {"id": 3, "template": "ui/gem_counter"},
        {"id": 4, "template": "ui/level_complete_impact"},
        {"id": 5, "name": "Player"}]})");
    const Template* t = Assets::AddTemplate("test/economy_scene", scene);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(Assets::Instantiate(*t), nullptr);
    // One frame, so that start-up code which looks for the wired objects has run before they are
    // checked.
    Frames(1, kDt);
    CoinManager* coins = CoinManager::instance();
    ASSERT_NE(coins, nullptr);
    EXPECT_NE(coins->coinUI.Get(), nullptr);
    EXPECT_NE(coins->coinIcon.Get(), nullptr);
    EXPECT_NE(coins->player.Get(), nullptr);
    // Not set by the overrides above, so this has to come from the template itself, as do the
    // treatment panel and its coins.
    EXPECT_NE(coins->coinPrefab.Get(), nullptr);
    EXPECT_NE(coins->treatmentRewardPanel.Get(), nullptr);
    EXPECT_EQ(coins->treatmentRewardPanel->flyingCoins.size(), 5u);
    EXPECT_NE(Upgrades::GemManager::instance(), nullptr);
    EXPECT_NE(Upgrades::GemManager::instance()->gemPrefab.Get(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0) << "every field of every template is known and resolves";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}
}  // namespace
