#pragma once
// The coin balance (an arbitrary-precision integer held in the save file and saved on each
// change), the round's coin counter, and the show after a lost round: coins pop out of the
// player, the reward panel offers to multiply the payout by an ad, and collecting flies the coins
// into the counter and replays the map.
#include "platform/base/bigint.h"
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/tween.h"

#include <string>
#include <vector>

class CanvasGroup;
class GameObject;
class Label;
class RectTransform;
class RoundRewardPanel;
class Upgrade;

class CoinManager final : public Component {
public:
    static constexpr const char* COINS = "Coins";
    static constexpr int MaxPhysicalCoinRewardCount = 25;
    static inline const BigInteger MaxPhysicalCoinRewardCountBigInteger{MaxPhysicalCoinRewardCount};
    static constexpr float DefaultCoinPopImpulse = 5.f;
    static constexpr float CoinSpawnInterval = 0.08f;
    static constexpr float AutoCollectAfterDeathDelaySeconds = 10.f;
    // Coins pop this far above the player.
    static constexpr float CoinPopHeight = 1.5f;

    // The scene's coin manager: the last one created, none once it is destroyed.
    static CoinManager* instance() { return _instance.Get(); }

    static BigInteger GetCoins();
    // Stores max(coins, 0); raises onBalanceChanged when the value changed.
    static void SetCoins(const BigInteger& coins);
    static void AddCoins(const BigInteger& amount);
    // False (and nothing changes) when the balance is below the cost; on success the scene's
    // counter is told the new balance.
    static bool TrySpendCoins(const BigInteger& cost);
    static Event<const BigInteger&>& onBalanceChanged();

    // 2^map x the income upgrade's value (1 without an upgrade), narrowed to a finite float.
    static float GetIncomeMultiplier(const Upgrade* incomeUpgrade);
    // A round's payout: score x the income multiplier, truncated; 0 for a product <= 0 or NaN.
    static BigInteger CalculateCoinsFromScore(float score, const Upgrade* incomeUpgrade);

    // Editor data: the counter.
    Ref<CanvasGroup> coinUI;
    Ref<RectTransform> coinIcon;
    Ref<Transform> fightButton;
    // Editor data: the reward show.
    Ref<Label> coinsThisRoundtxt;
    Ref<Label> rewardMultiplierText;
    Ref<Transform> player;
    TemplateRef coinPrefab;
    float spawnRange = 0.5f;
    Ref<CanvasGroup> endUi;
    Ref<GameObject> gop;
    Ref<RoundRewardPanel> treatmentRewardPanel;
    std::string coinCollectSound;
    std::string coinJingleSound;

    // The value the coin counter shows.
    Event<const BigInteger&> onDisplayBalanceChanged;
    bool coinUiVisible = true;
    bool tutorialUiVisible = true;

    // Reads the balance now and shows it on the counter one frame later.
    void UpdateUi();
    // Waits `delay` seconds, then shows `currentCoins` on the counter.
    Routine UpdateUi(BigInteger currentCoins, float delay);
    void SetCoinUiVisible(bool visible);
    // Only while the upgrade presentation test is on.
    void SetTutorialUiVisible(bool visible);
    void RegisterCoinFlightDestination(RectTransform* destination);
    void RegisterCoinSpawnOrigin(Transform* origin);

    // A round starts: the choice opens again, no collection is pending and the counter hides.
    void BeginRound();
    // The show after a lost round for its payout (already in the balance); ends in the replay.
    Routine SpawnPhysicalCoins(BigInteger coins);
    // Pops `count` tracked coins from above the player.
    Routine SpawnCoinObjects(int count);
    Routine SpawnCoinObjects(int count, Vec2 origin, float range, bool shouldTrackCoins, float destroyAfterSeconds,
                             float upwardImpulse, float horizontalImpulse, bool disableCollisions,
                             float scaleMultiplier);
    // nullptr when the coin template is missing.
    Transform* SpawnCoinObject(Vec2 origin, float range, float upwardImpulse, float horizontalImpulse,
                               bool disableCollisions, float scaleMultiplier);
    void ShowRewardPanel();
    void FadeRewardPanel(bool visible);
    // The reward panel's two buttons; only the first press (or the automatic collection) counts.
    void CollectCoins();
    void DoubleReward();
    void BeginDeathRewardFlow();
    void StopAutoCollectAfterDeath();

    const std::vector<Ref<Transform>>& coins() const { return _coins; }
    const BigInteger& lastRoundCoins() const { return _lastRoundCoins; }
    bool rewardFlowClaimed() const { return _rewardFlowClaimed; }
    bool autoCollectPending() const { return static_cast<bool>(_autoCollectAfterDeathCoroutine); }

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Routine RaiseDisplayNextFrame(BigInteger balance);
    Routine AutoCollectAfterDeath();
    Routine CollectSequence();
    Routine DoubleRewardBonus();
    void ApplyCoinUiOpacity();
    void FlyCoinsHome();

    static inline Ref<CoinManager> _instance;

    std::vector<Ref<Transform>> _coins;
    BigInteger _lastRoundCoins;
    RoutineHandle _autoCollectAfterDeathCoroutine;
    bool _rewardFlowClaimed = false;
    Tween _rewardPanelFade;
    Tween _coinUiFade;
    Subscription _onShopShown, _onShopClosed;
};
