// The round manager of an era scene, the finish trigger and the level-cleared panel pick.
#include "characters/body/character_fixture.h"
#include "core/flow/barrier_trigger.h"
#include "core/flow/game_events.h"
#include "core/flow/game_manager.h"
#include "core/flow/ui_manager.h"
#include "core/experiments/abs_handler.h"
#include "platform/analytics.h"
#include "platform/files.h"
#include "platform/local/local_analytics.h"
#include "platform/local/sdk_events.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "presentation/screens/level_complete_manager.h"
#include "progression/economy/coin_manager.h"
#include "progression/upgrades/upgrade.h"
#include "temp_dir.h"

#include <cmath>

namespace {

// Builds an era round by hand and wires it to a GameManager, then plays it by moving the follow
// point. The three counters record the game-wide events, and the analytics calls are read back
// from memory.
class RoundTest : public CharacterTest {
protected:
    // A temporary data folder. It outlives TearDown, which points the files away from it first.
    TempDir dir{"ragwalk-round"};
    GameObject* follow = nullptr;
    GameObject* finish = nullptr;
    GameObject* flag = nullptr;
    GameObject* barrier = nullptr;
    GameObject* canvas = nullptr;
    GameObject* bestTxt = nullptr;
    Label* percent = nullptr;
    Slider* slider = nullptr;
    Character* player = nullptr;
    // These listeners capture the fixture and count in its members, so they must not outlive it.
    std::vector<Subscription> subs;
    int starts = 0, completes = 0, deaths = 0;

    void SetUp() override {
        CharacterTest::SetUp();
        Prefs::UseMemory();
        Files::SetDataDir(dir.path());
        SdkEvents::UseMemory();
        // The local analytics record their calls in SdkEvents, where Progressions() finds them.
        Analytics::Use(MakeLocalAnalytics());
        subs.push_back(GameEvents::GameStart().Subscribe([this] { ++starts; }));
        subs.push_back(GameEvents::LevelComplete().Subscribe([this] { ++completes; }));
        subs.push_back(GameEvents::PlayerDied().Subscribe([this] { ++deaths; }));
    }
    void TearDown() override {
        // Cleared before the world goes, so that nothing raised during the teardown is counted.
        subs.clear();
        CharacterTest::TearDown();
        Files::SetDataDir({});
    }

    // A round laid out like an era scene: the start at x = 0, the finish at x = finishX.
    GameManager* MakeRound(float finishX = -100.f) {
        // The player runs toward negative x, so the distance covered is minus x.
        player = Spawn("characters/player", {0.f, 0.3f});
        follow = CreateGameObject("Follow");
        finish = CreateGameObject("Finish");
        finish->transform().SetPosition({finishX, 0.f});
        flag = CreateGameObject("Flag");
        // Well away from the track, so a test can tell that the manager has moved the flag.
        flag->transform().SetPosition({7.f, 7.f});
        barrier = CreateGameObject("Start Barrier");
        barrier->transform().SetPosition({-2.5f, 2.f});
        barrier->AddComponent<BoxCollider2D>()->SetSize({1.f, 4.f});
        canvas = CreateGameObject("Game Canvas");
        canvas->AddComponent<RectTransform>();
        // Off at first, so that switching it on in Begin() can be seen.
        canvas->SetActive(false);
        bestTxt = CreateGameObject("New Best");
        bestTxt->SetActive(false);
        GameObject* ui = CreateGameObject("HUD");
        ui->AddComponent<Canvas>();
        GameObject* l = CreateGameObject("Percent");
        l->transform().SetParent(&ui->transform());
        percent = l->AddComponent<Label>();
        GameObject* s = CreateGameObject("Slider");
        s->transform().SetParent(&ui->transform());
        slider = s->AddComponent<Slider>();

        GameObject* go = CreateGameObject("Game Manager");
        auto* gm = go->AddComponent<GameManager>();
        // The references are set before the frame below, in which the manager starts and uses
        // them.
        gm->ch = player;
        gm->playerFollow = &follow->transform();
        gm->finishPoint = &finish->transform();
        gm->highScoreFlag = &flag->transform();
        gm->groundMask = LayerMask::GetMask({"Ground"});
        gm->startBarrier = &barrier->transform();
        gm->gameCanvas = canvas;
        gm->highScoreTxt = bestTxt;
        gm->percentageTxt = percent;
        gm->progressSlider = slider;
        gm->incomeUpgrade.name = "upgrades/income";
        // The income upgrade is in this list as well as in its own field. A win resets the listed
        // upgrades and has to leave this one out.
        gm->upgrades = {{"upgrades/firerate"}, {"upgrades/gun"}, {"upgrades/income"}};
        Frames(1);
        return gm;
    }
    // Moves just the follow point, which is where the score comes from. The character stays at the
    // start. The frame lets the label and slider catch up.
    void MoveTo(float x) {
        follow->transform().SetPosition({x, 0.f});
        Frames(1);
    }
    static std::vector<nlohmann::json> Progressions() { return SdkEvents::Calls("analytics", "addProgressionEvent"); }
};

TEST_F(RoundTest, ProgressLabelAndSliderFollowThePlayerTowardTheFinish) {
    GameManager* gm = MakeRound(-100.f);
    struct Case {
        float x;
        const char* label;
        float value;
    };
    // The label drops the fraction while the slider keeps it: 99.5 of 100 shows "99%" and 0.995.
    // Both are held between 0 and 1 of the way, but the score is not: at x = 5 it is -5, and at x
    // = -130 it is 130.
    for (Case c : {Case{0.f, "0%", 0.f}, Case{-25.f, "25%", 0.25f}, Case{-99.5f, "99%", 0.995f},
                   Case{5.f, "0%", 0.f}, Case{-130.f, "100%", 1.f}}) {
        MoveTo(c.x);
        EXPECT_EQ(percent->text(), c.label) << c.x;
        EXPECT_FLOAT_EQ(slider->value(), c.value) << c.x;
        EXPECT_FLOAT_EQ(gm->GetScore(), -c.x);
    }
}

TEST_F(RoundTest, FinishAtTheStartShowsZeroPercent) {
    // With the finish at the start the track has no length, so the share of it covered would be a
    // division by zero. Progress stays at zero instead.
    MakeRound(0.f);
    MoveTo(-10.f);
    EXPECT_EQ(percent->text(), "0%");
    EXPECT_FLOAT_EQ(slider->value(), 0.f);
}

TEST_F(RoundTest, BeginStartsTheRoundOnceAndDropsTheStartBarrier) {
    GameManager* gm = MakeRound();
    LogCapture log;
    gm->Begin();
    gm->Begin();  // a double tap
    EXPECT_EQ(starts, 1);
    auto events = Progressions();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["status"], "Start");
    EXPECT_EQ(events[0]["progression01"], "Level 0");
    // The score field carries the round number: no finished attempts are stored, so this is round
    // 1.
    EXPECT_EQ(events[0]["score"], 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[RoundDebug] Round started. GameTime="));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[RoundDebug] Player start. PlayerFollowX=0.00 CharacterX=0.00"));
    EXPECT_TRUE(canvas->activeSelf());
    // The collider goes at once, so the player is not held up while the barrier is still falling.
    EXPECT_FALSE(barrier->GetComponent<BoxCollider2D>()->enabled());
    Frames(15);
    EXPECT_TRUE(barrier->activeSelf()) << "still falling";
    EXPECT_LT(barrier->transform().position().y, 2.f);
    Frames(20);
    EXPECT_FALSE(barrier->activeSelf());
    // The barrier drops 10 units, from y = 2 to -8, before it is switched off.
    EXPECT_NEAR(barrier->transform().position().y, -8.f, 1e-4f);
}

TEST_F(RoundTest, AWinEndsTheRoundOnceAdvancesTheMapAndResetsTheNonIncomeUpgrades) {
    Prefs::SetInt("Current Level Rounds", 2);
    GameManager* gm = MakeRound();
    Upgrade* fire = gm->upgrades[0].Get();
    Upgrade* income = gm->IncomeUpgrade();
    ASSERT_NE(fire, nullptr);
    ASSERT_NE(income, nullptr);
    // Reset first, so that the increment is sure to end at index 1.
    fire->ResetUpgrade();
    fire->IncrementUpgrade(false);
    income->IncrementUpgrade(false);
    ASSERT_EQ(fire->GetIndex(), 1);
    // Read after the increment and before the win, since this is the value the payout uses.
    const float incomeValue = income->GetFloat();

    gm->Begin();
    MoveTo(-100.f);
    LogCapture log;
    gm->GameOver(true);
    // The second call must do nothing: a repeat would pay the coins and count the attempt twice.
    gm->GameOver(true);
    player->Die(false);  // dying on the finish line changes nothing
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(percent->text(), "100%");
    // The finished attempt is counted right away, 2 + 1 = 3. The reset to zero comes later, with
    // the map change.
    EXPECT_EQ(Prefs::GetInt("Current Level Rounds"), 3);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("High Score"), 100.f);
    EXPECT_TRUE(bestTxt->activeSelf());
    // On map 0 the map's factor is 1, so the payout is the distance times the income value, with
    // the fraction cut off.
    EXPECT_EQ(CoinManager::GetCoins(), BigInteger(static_cast<int64_t>(std::trunc(100.0 * incomeValue))));
    auto events = Progressions();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["status"], "Complete");
    // The event names the map that was just played, because it is sent before the map advances.
    EXPECT_EQ(events[1]["progression01"], "Level 0");
    EXPECT_EQ(events[1]["score"], 3);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[RoundDebug] Round ended. Success=True"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Score=100.00"));

    Frames(3);  // the map advances after the shard steps' two frames
    EXPECT_EQ(GameManager::GetCurrentMapIndex(), 1);
    // The default of -1 tells a stored zero from a missing key.
    EXPECT_EQ(Prefs::GetInt("Current Level Rounds", -1), 0);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("High Score", -1.f), 0.f);
    EXPECT_EQ(fire->GetIndex(), 0);
    EXPECT_EQ(income->GetIndex(), 1) << "the income upgrade is kept";
    Frames(80);
    // This round has no UIManager, so the delayed panel step can do no more than log an error.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Persistence level complete UI is missing."));
}

TEST_F(RoundTest, TheLevelClearedPanelGetsTheMultiplierFromBeforeTheWin) {
    Prefs::SetInt("Map", 3);
    GameManager* gm = MakeRound();
    GameObject* panelGo = CreateGameObject("Level Complete");
    panelGo->AddComponent<RectTransform>();
    auto* group = panelGo->AddComponent<CanvasGroup>();
    auto* panel = panelGo->AddComponent<LevelCompleteManager>();
    panel->canvasGroup = group;
    GameObject* levelGo = CreateGameObject("Level");
    levelGo->transform().SetParent(&panelGo->transform());
    panel->currentLevelNumberText = levelGo->AddComponent<Label>();
    auto* ui = CreateGameObject("UI")->AddComponent<UIManager>();
    ui->levelCompleteManager = panel;
    // The multiplier doubles with the map index, so map 3 gives 2^3 = 8 times the income value. It
    // is kept here for comparison after the win.
    const float before = CoinManager::GetIncomeMultiplier(gm->IncomeUpgrade());
    EXPECT_FLOAT_EQ(before, 8.f * gm->IncomeUpgrade()->GetFloat());

    gm->Begin();
    MoveTo(-100.f);
    gm->GameOver(true);
    Frames(3);
    // The map has advanced before the panel opens. A multiplier worked out at that moment would be
    // 16 times the income value, so the manager has to keep the earlier one for the panel.
    EXPECT_EQ(GameManager::GetCurrentMapIndex(), 4);
    Frames(80);  // 1.25 s later
    EXPECT_FLOAT_EQ(panel->beforeMultiplier(), before);
    EXPECT_EQ(panel->currentLevelNumberText->text(), "LEVEL 4");
    Frames(30);
    EXPECT_FLOAT_EQ(group->alpha, 1.f);
    EXPECT_TRUE(group->blocksRaycasts);
}

TEST_F(RoundTest, ADeathCountsTheAttemptAndReportsTheFailure) {
    GameManager* gm = MakeRound();
    gm->Begin();
    MoveTo(-30.f);
    player->Die(false);
    // A second death in the same round must not be counted or reported.
    player->Die(false);
    EXPECT_TRUE(gm->gameOver());
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(completes, 0);
    // The stored count is 1 after the first attempt, which makes the next round number 2.
    EXPECT_EQ(Prefs::GetInt("Current Level Rounds"), 1);
    EXPECT_EQ(GameManager::GetCurrentRoundNumber(), 2);
    EXPECT_EQ(GameManager::GetCurrentMapIndex(), 0);
    auto events = Progressions();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["status"], "Fail");
    EXPECT_EQ(events[1]["score"], 1);
    // A lost round still pays for the distance covered.
    EXPECT_EQ(CoinManager::GetCoins(), CoinManager::CalculateCoinsFromScore(30.f, gm->IncomeUpgrade()));
}

TEST_F(RoundTest, TheBestDistanceMovesTheFlagOnlyWhenBeaten) {
    Prefs::SetFloat("High Score", 40.f);
    GameManager* gm = MakeRound();
    // -1 stands for "not called", since a reported distance is not negative here.
    int reported = -1;
    // The subscription is kept in a variable because dropping it would end the listening.
    auto sub = gm->onHighScoreDistanceChanged.Subscribe([&](int m) { reported = m; });
    // The best is stored as a positive distance and placed at minus x. The height comes from the
    // ground below, so the flag leaves its initial y = 7.
    EXPECT_NEAR(flag->transform().position().x, -40.f, 1e-4f) << "placed at the stored best on start";
    EXPECT_NEAR(flag->transform().position().y, 0.f, 1e-4f) << "on the ground";
    gm->Begin();
    MoveTo(-20.f);
    // 20 does not beat the stored 40, so the flag, the label, the listener and the stored value
    // stay as they were.
    gm->GameOver(false);
    EXPECT_NEAR(flag->transform().position().x, -40.f, 1e-4f);
    EXPECT_FALSE(bestTxt->activeSelf());
    EXPECT_EQ(reported, -1);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("High Score"), 40.f);
}

TEST_F(RoundTest, ANewBestMovesTheFlagAndShowsTheLabel) {
    Prefs::SetFloat("High Score", 10.f);
    GameManager* gm = MakeRound();
    int reported = -1;
    auto sub = gm->onHighScoreDistanceChanged.Subscribe([&](int m) { reported = m; });
    gm->Begin();
    MoveTo(-55.7f);
    gm->GameOver(false);
    EXPECT_NEAR(flag->transform().position().x, -55.7f, 1e-3f);
    EXPECT_TRUE(bestTxt->activeSelf());
    // Listeners get whole metres with the fraction cut off, so 55.7 is reported as 55, while the
    // flag stands at the exact spot.
    EXPECT_EQ(reported, 55);
}

TEST_F(RoundTest, TheRatingTriggerFiresOneFrameAfterStartOnMapOneOnly) {
    int raised = 0;
    auto sub = GameManager::onTriggeredShowRateGameWindowCanvas().Subscribe([&] { ++raised; });
    Prefs::SetInt("Map", 0);
    MakeRound();
    Frames(5);
    EXPECT_EQ(raised, 0);
    World::Reset();
    // Calls the base SetUp directly. The fixture's own SetUp would add its counting listeners a
    // second time.
    CharacterTest::SetUp();
    Prefs::SetInt("Map", 1);
    MakeRound();  // starts in this frame
    EXPECT_EQ(raised, 0);
    Frames(1);
    EXPECT_EQ(raised, 1);
    Frames(5);
    // Further frames on map 1 must not raise it again.
    EXPECT_EQ(raised, 1);
}

TEST_F(RoundTest, TheInstanceIsTheFirstManagerAndReadsEmptyOnceDestroyed) {
    GameManager* gm = MakeRound();
    EXPECT_EQ(GameManager::instance(), gm);
    auto* second = CreateGameObject("Second")->AddComponent<GameManager>();
    // A later manager does not take over while the first one is alive.
    EXPECT_EQ(GameManager::instance(), gm);
    Destroy(&gm->gameObject());
    // The instance reads empty straight after Destroy, before a frame has passed.
    EXPECT_EQ(GameManager::instance(), nullptr);
    Frames(1);
    auto* third = CreateGameObject("Third")->AddComponent<GameManager>();
    // The place is taken by the next manager to be added. The second one is still alive, but it is
    // not moved up when the first goes.
    EXPECT_EQ(GameManager::instance(), third);
    EXPECT_NE(second, third);
}

TEST_F(RoundTest, TheMapIndexIsNeverStoredBelowZero) {
    GameManager::SetCurrentMapIndex(-3);
    EXPECT_EQ(Prefs::GetInt("Map", -1), 0);
    // Written past the setter, so this shows that reading has its own lower limit and does not
    // rely on the stored value being valid.
    Prefs::SetInt("Map", -7);  // a bad stored value
    EXPECT_EQ(GameManager::GetCurrentMapIndex(), 0);
}

TEST_F(RoundTest, CoinsFromScoreFollowTheIncomeMultiplier) {
    Upgrade* income = AssetRef<Upgrade>{"upgrades/income"}.Get();
    ASSERT_NE(income, nullptr);
    struct Case {
        int map;
        float score;
        int64_t coins;
    };
    const float v = income->GetFloat();
    // On map 2 the factor is 2^2 = 4, so 10.5 becomes 42 times the income value. A negative, zero
    // or NaN score pays nothing; NaN needs its own care because its comparisons are false and it
    // has no integer value.
    for (Case c : {Case{0, 10.f, static_cast<int64_t>(10.0 * v)}, Case{2, 10.5f, static_cast<int64_t>(42.0 * v)},
                   Case{0, -5.f, 0}, Case{0, 0.f, 0}, Case{0, std::nanf(""), 0}}) {
        Prefs::SetInt("Map", c.map);
        EXPECT_EQ(CoinManager::CalculateCoinsFromScore(c.score, income), BigInteger(c.coins)) << c.map << " " << c.score;
    }
    Prefs::SetInt("Map", 400);  // 2^400 overflows a float: capped, still a finite payout
    EXPECT_TRUE(std::isfinite(CoinManager::GetIncomeMultiplier(income)));
    EXPECT_GT(CoinManager::CalculateCoinsFromScore(1.f, income), BigInteger(0));
}

// ---- finish trigger -------------------------------------------------------------------------------

class FinishTest : public RoundTest {
protected:
    // Makes a trigger 2 wide and 20 high. The gate decides what happens on a win: with one the
    // gate comes down, without one the player shrinks away.
    GameObject* MakeTrigger(Vec2 at, GameObject* gate) {
        GameObject* t = CreateGameObject("Finish Trigger");
        t->transform().SetPosition(at);
        auto* box = t->AddComponent<BoxCollider2D>();
        box->isTrigger = true;
        box->SetSize({2.f, 20.f});
        auto* bt = t->AddComponent<BarrierTrigger>();
        if (gate) bt->barrier = &gate->transform();
        return t;
    }
    // A small falling body that overlaps the trigger from the start. Its tag decides whether it
    // counts as the player.
    GameObject* MakeBall(Vec2 at, const char* tag) {
        GameObject* b = CreateGameObject("Ball");
        b->tag = tag;
        b->transform().SetPosition(at);
        b->AddComponent<Rigidbody2D>();
        b->AddComponent<CircleCollider2D>()->SetRadius(0.3f);
        return b;
    }
};

TEST_F(FinishTest, OnlyThePlayersBodyWinsAndTheGateComesDown) {
    GameManager* gm = MakeRound();
    gm->Begin();
    GameObject* gate = CreateGameObject("Gate");
    gate->transform().SetPosition({-52.f, 6.f});
    // The trigger covers x from -51 to -49, far from the character at x = 0, so the balls are what
    // sets it off.
    GameObject* trigger = MakeTrigger({-50.f, 5.f}, gate);
    MakeBall({-50.f, 3.f}, "Untagged");
    Frames(10);
    EXPECT_FALSE(gm->gameOver()) << "an untagged body does not count";
    MakeBall({-50.f, 3.f}, "Player");
    Frames(3);
    EXPECT_TRUE(gm->gameOver());
    EXPECT_EQ(completes, 1);
    // The trigger is already switched off, so the same finish cannot fire again.
    EXPECT_FALSE(trigger->activeSelf());
    Frames(25);
    // The gate slides from y = 6 down to 0.
    EXPECT_NEAR(gate->transform().position().y, 0.f, 1e-4f);
}

TEST_F(FinishTest, WithoutAGateThePlayerShrinksAwayInsideTheTrigger) {
    GameManager* gm = MakeRound();
    gm->Begin();
    GameObject* trigger = MakeTrigger({0.f, 5.f}, nullptr);  // over the standing player
    Frames(3);
    ASSERT_TRUE(gm->gameOver());
    // The collider is off at once, but the object has to stay active while it shrinks.
    EXPECT_FALSE(trigger->GetComponent<BoxCollider2D>()->enabled());
    // The player becomes a child of the trigger, so scaling the trigger down to zero shrinks the
    // player with it.
    EXPECT_EQ(player->transform().parent(), &trigger->transform());
    Frames(40);
    EXPECT_FALSE(trigger->activeSelf());
    EXPECT_NEAR(trigger->transform().localScale().x, 0.f, 1e-4f);
}

// ---- level-cleared panel pick -------------------------------------------------------------------

TEST_F(RoundTest, TheTreatmentPanelIsPickedOnlyInTheTestBucketWhenSet) {
    auto* control = CreateGameObject("Control")->AddComponent<LevelCompleteManager>();
    auto* treatment = CreateGameObject("Treatment")->AddComponent<LevelCompleteManager>();
    auto* ui = CreateGameObject("UI")->AddComponent<UIManager>();
    EXPECT_FALSE(ui->HasLevelCompleteManager());
    ui->levelCompleteManager = control;
    ui->treatmentLevelCompleteManager = treatment;
    BinaryAB& test = ABsHandler::upgradePresentationAB();
    // The experiment is shared by the whole process, so its state is saved here and put back at
    // the end.
    const bool was = test.on;
    test.on = false;
    EXPECT_EQ(ui->ActiveLevelCompleteManager(), control);
    test.on = true;
    EXPECT_EQ(ui->ActiveLevelCompleteManager(), treatment);
    // Without a treatment panel the treatment bucket falls back to the control panel, so a level
    // can still be finished.
    ui->treatmentLevelCompleteManager = nullptr;
    EXPECT_EQ(ui->ActiveLevelCompleteManager(), control);
    test.on = was;
}

TEST_F(RoundTest, ContinueLoadsTheNextMapOnceAfterItsDelay) {
    GameManager* gm = MakeRound();
    auto* panel = CreateGameObject("Panel")->AddComponent<LevelCompleteManager>();
    LogCapture log;
    panel->Show(2.f, 1);
    panel->Continue();
    // The second press must not start another load.
    panel->Continue();
    // 55 frames at 60 per second are about 0.92 s, just short of the delay. The ten below bring it
    // to about 1.08 s.
    Frames(55);
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "loading \"Timeline\""));
    Frames(10);  // 1 s of game time after the press
    // This warning is how the test sees the load, because the round has no transition to play the
    // wipe.
    EXPECT_EQ(log.Count(LogLevel::Warning, "loading \"Timeline\" without the wipe"), 1);
    // A load asked for through the manager is ignored too once the panel has started one.
    gm->LoadLevel();
    EXPECT_EQ(log.Count(LogLevel::Warning, "loading \"Timeline\" without the wipe"), 1) << "only the first load counts";
}

}  // namespace
