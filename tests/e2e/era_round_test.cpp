// A whole round in the shipped first era, through the game's own start-up: the start control,
// the walk past the start barrier, the finish, the map advance and the timeline into the next era.
#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "core/experiments/abs_handler.h"
#include "core/flow/game_events.h"
#include "core/flow/game_manager.h"
#include "core/flow/ui_manager.h"
#include "core/util/utils.h"
#include "game/game.h"
#include "platform/analytics.h"
#include "platform/assets.h"
#include "platform/files.h"
#include "platform/local/local_analytics.h"
#include "platform/local/sdk_events.h"
#include "platform/loop.h"
#include "platform/physics/physics.h"
#include "platform/ui/pointer.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "presentation/screens/level_complete_manager.h"
#include "progression/economy/coin_manager.h"
#include "progression/upgrades/upgrade.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace {

constexpr float kDt = 0.02f;

std::vector<nlohmann::json> ProgressionLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("call", "") == "addProgressionEvent") out.push_back(j);
    }
    return out;
}

// Runs frames until `done` holds or `seconds` of game time pass; true when it held.
template <class F>
bool RunUntil(F done, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
        if (done()) return true;
        Loop::RunFrame(kDt);
    }
    return done();
}

std::string ActiveScene() {
    Scene* s = Scenes::GetActiveScene();
    return s ? s->name() : "";
}

void Tap(Vec2 screen) {
    Pointer::ScriptDown(screen);
    Loop::RunFrame(kDt);
    Pointer::ScriptUp();
    Loop::RunFrame(kDt);
}

// The centre of a UI object's rectangle on the screen (a screen-space canvas's world is the screen).
Vec2 ScreenCentre(const GameObject& go) {
    const auto c = go.GetComponent<RectTransform>()->GetWorldCorners();
    return (c[0] + c[2]) * 0.5f;
}

// Taps the start screen's fight button where the scene lays it out.
void TapFight() {
    GameObject* row = FindGameObject("Start Screen Upgrades");
    ASSERT_NE(row, nullptr);
    Transform* fight = row->transform().Find("Fight Button");
    ASSERT_NE(fight, nullptr);
    Tap(ScreenCentre(fight->gameObject()));
    EXPECT_FALSE(row->activeSelf()) << "the fight button put the upgrade row away";
    GameObject* begin = FindGameObject("Begin Control");
    EXPECT_TRUE(begin == nullptr || !begin->activeSelf()) << "and the start control";
}

// Carries the whole ragdoll sideways, as if it had walked there.
void Carry(Character& c, float dx) {
    for (Rigidbody2D* rb : c.gameObject().GetComponentsInChildren<Rigidbody2D>()) rb->SetPosition(rb->position() + Vec2{dx, 0.f});
}

class EraRound : public ::testing::Test {
protected:
    TempDir dir{"ragwalk-era"};
    void SetUp() override {
        Analytics::Use(MakeLocalAnalytics());
        SdkEvents::UseFile();
        Pointer::Reset();
    }
    void TearDown() override {
        StopGame();
        Files::SetDataDir({});
        Pointer::Reset();
    }
    Character* StartKnight() {
        GameOptions o;
        o.headless = true;
        o.dataDir = dir.path().string();
        o.scene = "Knight";
        std::string error;
        EXPECT_TRUE(StartGame(o, error)) << error;
        Loop::RunSeconds(1.2f, kDt);  // the opening wipe
        Character* p = PlayerManager::Player();
        if (p) {
            p->AimMode = AimMode::Direction;
            p->AimDirectionInput = {-1.f, 0.f};
        }
        return p;
    }
};

// Both level-cleared panels: the plain one (the multiplier charges and doubles in place) and the
// upgrade-presentation test's one (the doubled multiplier knocks the old one aside).
class EraWin : public EraRound, public ::testing::WithParamInterface<bool> {};

TEST_P(EraWin, AWonRoundAdvancesTheMapShowsTheDoubledIncomeAndGoesThroughTheTimelineToTheNextEra) {
    Character* p = StartKnight();
    ASSERT_NE(p, nullptr);
    ABsHandler::upgradePresentationAB().on = GetParam();
    GameManager* gm = GameManager::instance();
    ASSERT_NE(gm, nullptr);
    Prefs::SetInt("Firerate Upgrade", 3);
    Prefs::SetInt("Income Upgrade", 2);
    int wins = 0;
    auto sub = GameEvents::LevelComplete().Subscribe([&] { ++wins; });

    const nlohmann::json before = GameSummary()["round"];
    const float incomeBefore = CoinManager::GetIncomeMultiplier(Assets::Get<Upgrade>("upgrades/income"));
    TapFight();
    ASSERT_TRUE(gm->started()) << "the fight button began the round";

    p->Movement->Move(-1.f);
    Loop::RunSeconds(3.f, kDt);
    EXPECT_LT(p->LowerTorso.transform()->position().x, -3.f) << "walked past the dropped start barrier";
    Carry(*p, -105.f - p->LowerTorso.transform()->position().x);
    ASSERT_TRUE(RunUntil([&] { return gm->gameOver(); }, 20.f)) << "reached the finish";
    EXPECT_TRUE(p->IsConscious);
    Loop::RunSeconds(0.5f, kDt);
    EXPECT_EQ(wins, 1);
    EXPECT_EQ(GameManager::GetCurrentMapIndex(), 1);
    EXPECT_EQ(Prefs::GetInt("Current Level Rounds", -1), 0);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("High Score", -1.f), 0.f);
    EXPECT_EQ(Prefs::GetInt("Firerate Upgrade", -1), 0);
    EXPECT_EQ(Prefs::GetInt("Income Upgrade", -1), 2);

    // The round's pick of the panel shows the map just cleared and the income doubling; its
    // continue goes to the timeline, and the timeline to the new era.
    UIManager* ui = UIManager::Instance();
    ASSERT_NE(ui, nullptr);
    LevelCompleteManager* panel = ui->ActiveLevelCompleteManager();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->HasMultiplierImpact(), GetParam()) << "the test's panel knocks the multiplier aside";
    Button* button = panel->continueButton.Get();
    ASSERT_NE(button, nullptr);
    // The title, the main group and the multiplier play first (about 5 s).
    ASSERT_TRUE(RunUntil([&] { return button->IsInteractable(); }, 10.f)) << "the panel came up";
    EXPECT_EQ(panel->currentLevelNumberText->text(), "LEVEL 1");
    Label* doubled = GetParam() ? panel->nextIncomeMultiplierText.Get() : panel->currentIncomeMultiplierText.Get();
    ASSERT_NE(doubled, nullptr);
    EXPECT_EQ(doubled->text(), Utils::FormatMultiplier(2.f * incomeBefore, 0.001f, false));
    EXPECT_EQ(panel->canvasGroup->alpha, 1.f);
    if (const char* shot = std::getenv("RAGWALK_E2E_SHOT")) Graphics::SaveScreenshot(shot);
    Tap(ScreenCentre(button->gameObject()));
    EXPECT_TRUE(panel->continuePressed()) << "the tap reached the continue button";
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == "Timeline"; }, 5.f));
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == "Cowboy"; }, 20.f));

    const nlohmann::json after = GameSummary()["round"];
    EXPECT_EQ(after["map"], 1);
    EXPECT_EQ(after["attempt"], 1);
    EXPECT_EQ(after["wins"].get<int>(), before["wins"].get<int>() + 1);
    EXPECT_EQ(after["rounds"].get<int>(), before["rounds"].get<int>() + 1);
    EXPECT_EQ(after["deaths"], before["deaths"]);
    EXPECT_NE(after["coins"], "0") << "the distance paid";

    auto events = ProgressionLines(dir.path() / "sdk-events.jsonl");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["status"], "Start");
    EXPECT_EQ(events[0]["progression01"], "Level 0");
    EXPECT_EQ(events[0]["score"], 1);
    EXPECT_EQ(events[1]["status"], "Complete");
    EXPECT_EQ(events[1]["progression01"], "Level 0");
    EXPECT_EQ(events[1]["score"], 1);
}

INSTANTIATE_TEST_SUITE_P(Panels, EraWin, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Impact" : "Charge"; });

TEST_F(EraRound, ADeathStoresTheAttemptReportsTheFailureAndReplaysTheEra) {
    Character* p = StartKnight();
    ASSERT_NE(p, nullptr);
    GameManager* gm = GameManager::instance();
    ASSERT_NE(gm, nullptr);
    TapFight();
    ASSERT_TRUE(gm->started());
    Loop::RunSeconds(0.5f, kDt);
    p->Die(false);
    EXPECT_TRUE(gm->gameOver());
    EXPECT_EQ(Prefs::GetInt("Current Level Rounds", -1), 1);
    EXPECT_EQ(GameManager::GetCurrentMapIndex(), 0);
    auto events = ProgressionLines(dir.path() / "sdk-events.jsonl");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["status"], "Fail");
    EXPECT_EQ(events[1]["progression01"], "Level 0");
    EXPECT_EQ(events[1]["score"], 1);
    // The coins pop, the reward panel waits for a choice and collects by itself at 10 s; then the
    // same era again, with a new round manager, on the second attempt.
    const uint64_t round1 = Scenes::GetActiveScene()->handle();
    ASSERT_TRUE(RunUntil([&] { return Scenes::GetActiveScene()->handle() != round1; }, 25.f));
    EXPECT_EQ(ActiveScene(), "Knight");
    ASSERT_NE(GameManager::instance(), nullptr);
    EXPECT_FALSE(GameManager::instance()->started()) << "a fresh round waits for its start control";
    EXPECT_EQ(GameManager::GetCurrentRoundNumber(), 2);
}

}  // namespace
