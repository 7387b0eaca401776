// The reward show after a lost round in a real era scene, with the stand-in ad service answering:
// the round's coins are banked before the show, a watched ad adds payout x (m - 1), a declined one
// leaves the choice open until the coins are collected by themselves.
#include "characters/body/character.h"
#include "core/experiments/abs_handler.h"
#include "core/flow/game_manager.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/scene.h"
#include "progression/economy/coin_manager.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {
constexpr float kDt = 0.02f;

struct AdCase {
    const char* answer;
    int extraTimes;  // how many payouts the ad adds with a 3x multiplier
};

class EraReward : public ::testing::TestWithParam<AdCase> {
protected:
    TempDir dir{"ragwalk-era-reward"};
    void TearDown() override {
        StopGame();
        Files::SetDataDir({});
    }
};

TEST_P(EraReward, ALostRoundBanksItsCoinsAndTheAdAnswerDecidesTheExtra) {
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.path().string();
    o.scene = "Knight";
    o.ads = GetParam().answer;
    std::string error;
    ASSERT_TRUE(StartGame(o, error)) << error;
    Loop::RunSeconds(1.2f, kDt);
    ABsHandler::higherRewardIncentiveAB().SetBucket("3x");
    GameManager* gm = GameManager::instance();
    Character* p = PlayerManager::Player();
    ASSERT_TRUE(gm && p);
    gm->Begin();
    Loop::RunSeconds(6.f, kDt);  // the player walks on and earns some distance
    const BigInteger before = CoinManager::GetCoins();
    p->Die(false);
    const BigInteger payout = CoinManager::GetCoins() - before;
    EXPECT_GT(payout, BigInteger(0)) << "the round's coins are banked before the show";

    Loop::RunSeconds(4.5f, kDt);  // coins pop, the panel opens
    CoinManager* coins = CoinManager::instance();
    ASSERT_NE(coins, nullptr);
    EXPECT_FALSE(coins->rewardFlowClaimed());
    coins->DoubleReward();
    Loop::RunSeconds(2.f, kDt);  // the stand-in ad answers after half a second
    EXPECT_EQ(CoinManager::GetCoins(), before + payout + payout * BigInteger(GetParam().extraTimes));
    const bool granted = GetParam().extraTimes > 0;
    EXPECT_EQ(coins->rewardFlowClaimed(), granted) << "a declined ad leaves the choice open";

    // Either way the era comes back for the next attempt, the coins collected by then.
    const uint64_t round1 = Scenes::GetActiveScene()->handle();
    for (int i = 0; i < static_cast<int>(20.f / kDt) && Scenes::GetActiveScene()->handle() == round1; ++i)
        Loop::RunFrame(kDt);
    EXPECT_NE(Scenes::GetActiveScene()->handle(), round1);
    EXPECT_EQ(Scenes::GetActiveScene()->name(), "Knight");
    EXPECT_EQ(CoinManager::GetCoins(), before + payout + payout * BigInteger(GetParam().extraTimes));
}

INSTANTIATE_TEST_SUITE_P(Ads, EraReward, ::testing::Values(AdCase{"granted", 2}, AdCase{"declined", 0}),
                         [](const auto& info) { return std::string(info.param.answer); });
}  // namespace
