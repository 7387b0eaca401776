/*
 * Keeps the coin balance and runs the show that follows a lost round. SpawnPhysicalCoins starts
 * the automatic collection timer, pops coins and opens the reward panel; from there the player
 * collects, watches an ad for a bonus, or lets the timer collect. These paths share one claim
 * flag, which the first to act sets and an unearned ad clears again. Collecting flies the tracked
 * coins to the counter and then replays. Balance changes and counter updates are separate events,
 * so the balance can rise before the counter shows it.
 */
#include "progression/economy/coin_manager.h"

#include "core/experiments/abs_handler.h"
#include "core/experiments/higher_reward_incentive_config.h"
#include "core/flow/game_manager.h"
#include "core/flow/transition_handler.h"
#include "core/save/persistent_data_manager.h"
#include "core/services/haptics_manager.h"
#include "core/util/utils.h"
#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui/ui.h"
#include "presentation/hud/ui_audio_manager.h"
#include "presentation/menus/setting_panel.h"
#include "presentation/screens/round_reward_panel.h"
#include "progression/economy/rewarded_ad.h"
#include "progression/upgrades/upgrade.h"

#include <algorithm>
#include <cmath>

namespace {
// Fetches the value anew on each call, after InitializeNullValues has had its chance to fill it
// in. Callers must handle null, which is returned when there is no data manager.
BigIntegerObservedValue* Balance() {
    PersistentDataManager* m = PersistentDataManager::EnsureInstance();
    if (!m) return nullptr;
    m->persistentData.InitializeNullValues();
    return m->persistentData.coinsAmountBigIntegerObservedValue.get();
}

void PlayUiSound(const std::string& clip) {
    if (UIAudioManager* audio = UIAudioManager::Instance()) audio->PlaySound(clip, 1.f);
}
}  // namespace

// ---- balance ----------------------------------------------------------------------------------

Event<const BigInteger&>& CoinManager::onBalanceChanged() {
    // A function-local static exists from its first use and belongs to no scene's manager, so the
    // balance can be observed without one.
    static Event<const BigInteger&> e;
    return e;
}

BigInteger CoinManager::GetCoins() {
    BigIntegerObservedValue* b = Balance();
    // Without save data the balance reads as 0, and SetCoins then does nothing.
    return b ? b->GetValue() : BigInteger(0);
}

void CoinManager::SetCoins(const BigInteger& coins) {
    BigIntegerObservedValue* b = Balance();
    if (!b) return;
    // Clamping comes before the comparison: adding -80 to a balance of 50 stores 0, and repeating
    // it changes nothing and raises no event.
    const BigInteger next = coins.Sign() < 0 ? BigInteger(0) : coins;
    if (next == b->GetValue()) return;
    b->SetValue(next);
    onBalanceChanged().InvokeEach(next);
}

void CoinManager::AddCoins(const BigInteger& amount) { SetCoins(GetCoins() + amount); }

bool CoinManager::TrySpendCoins(const BigInteger& cost) {
    // This check must come first, because AddCoins stops at zero: without it, 30 coins would pay
    // for something that costs 50.
    if (GetCoins() < cost) return false;
    AddCoins(-cost);
    // AddCoins raises only the balance event, so the counter needs its own notice here.
    if (CoinManager* m = instance()) m->onDisplayBalanceChanged.InvokeEach(GetCoins());
    return true;
}

float CoinManager::GetIncomeMultiplier(const Upgrade* incomeUpgrade) {
    const double value = incomeUpgrade ? static_cast<double>(incomeUpgrade->GetFloat()) : 1.0;
    // Map index 3 with an upgrade value of 1.5 gives 8 x 1.5 = 12. The power is computed in
    // double, so a high map index does not overflow float before the narrowing.
    return Utils::ToFiniteFloat(std::pow(2.0, GameManager::GetCurrentMapIndex()) * value);
}

BigInteger CoinManager::CalculateCoinsFromScore(float score, const Upgrade* incomeUpgrade) {
    const double product = static_cast<double>(score) * static_cast<double>(GetIncomeMultiplier(incomeUpgrade));
    // Written as a negated test so that NaN, which fails every comparison, also ends up here. A
    // score of 12.5 with multiplier 1.5 gives 18.75, which pays 18.
    if (!(product > 0.0)) return BigInteger(0);
    return BigInteger::FromDouble(std::trunc(product));
}

// ---- the counter ------------------------------------------------------------------------------

void CoinManager::Inspect(Fields& f) {
    f("coinUI", coinUI);
    f("coinIcon", coinIcon);
    f("fightButton", fightButton);
    f("coinsThisRoundtxt", coinsThisRoundtxt);
    f("rewardMultiplierText", rewardMultiplierText);
    f("player", player);
    f("coinPrefab", coinPrefab);
    f("spawnRange", spawnRange);
    f("endUi", endUi);
    f("gop", gop);
    f("treatmentRewardPanel", treatmentRewardPanel);
    f("coinCollectSound", coinCollectSound);
    f("coinJingleSound", coinJingleSound);
}

void CoinManager::OnCreate() { _instance = this; }

void CoinManager::OnDestroy() {
    if (_instance.Get() == this) _instance = nullptr;
}

void CoinManager::OnStart() {
    SetCoinUiVisible(true);
    UpdateUi();
}

void CoinManager::OnEnable() {
    // The shop hides the counter while it is open; both subscriptions are held only while this
    // component is enabled.
    _onShopShown = ShopSettingPanel::onShown().Subscribe([this] { SetCoinUiVisible(false); });
    _onShopClosed = ShopSettingPanel::onClosed().Subscribe([this] { SetCoinUiVisible(true); });
}

void CoinManager::OnDisable() {
    _onShopShown = {};
    _onShopClosed = {};
    _rewardPanelFade.Kill();
}

void CoinManager::UpdateUi() { StartRoutine(RaiseDisplayNextFrame(GetCoins())); }

Routine CoinManager::RaiseDisplayNextFrame(BigInteger balance) {
    co_await wait::frames{1};
    onDisplayBalanceChanged.InvokeEach(balance);
}

Routine CoinManager::UpdateUi(BigInteger currentCoins, float delay) {
    co_await wait::seconds{delay};
    onDisplayBalanceChanged.InvokeEach(currentCoins);
}

void CoinManager::ApplyCoinUiOpacity() {
    CanvasGroup* g = coinUI.Get();
    if (!g) return;
    // A fade still running would overwrite the alpha set below.
    _coinUiFade.Kill();
    g->gameObject().SetActive(true);
    // Both flags must be true for the counter to show. Hiding works through alpha alone; the
    // object stays active.
    g->alpha = coinUiVisible && tutorialUiVisible ? 1.f : 0.f;
}

void CoinManager::SetCoinUiVisible(bool visible) {
    coinUiVisible = visible;
    ApplyCoinUiOpacity();
}

void CoinManager::SetTutorialUiVisible(bool visible) {
    if (!ABsHandler::upgradePresentationAB().on) return;
    tutorialUiVisible = visible;
    // Passes the current flag back in, just to apply the opacity again with the new tutorial
    // state.
    SetCoinUiVisible(coinUiVisible);
}

void CoinManager::RegisterCoinFlightDestination(RectTransform* destination) { coinIcon = destination; }
void CoinManager::RegisterCoinSpawnOrigin(Transform* origin) { fightButton = origin; }

// ---- the reward show --------------------------------------------------------------------------

void CoinManager::BeginRound() {
    _rewardFlowClaimed = false;
    StopAutoCollectAfterDeath();
    SetCoinUiVisible(false);
}

void CoinManager::StopAutoCollectAfterDeath() {
    if (_autoCollectAfterDeathCoroutine) StopRoutine(_autoCollectAfterDeathCoroutine);
    _autoCollectAfterDeathCoroutine = {};
}

// Opens the choice again and starts the full 10 seconds afresh. It runs at the start of the show
// and again when an ad ends without a reward.
void CoinManager::BeginDeathRewardFlow() {
    _rewardFlowClaimed = false;
    StopAutoCollectAfterDeath();
    _autoCollectAfterDeathCoroutine = StartRoutine(AutoCollectAfterDeath());
}

Routine CoinManager::AutoCollectAfterDeath() {
    co_await wait::seconds{AutoCollectAfterDeathDelaySeconds};
    // Cleared before collecting, because CollectCoins stops the pending timer through this handle
    // and would otherwise stop the very routine that is calling it.
    _autoCollectAfterDeathCoroutine = {};
    if (!_rewardFlowClaimed) CollectCoins();
}

Routine CoinManager::SpawnPhysicalCoins(BigInteger coins) {
    // The timer runs from here, not from the panel's opening. With 25 coins the waits add up to
    // 1.5 + 25 x 0.08 + 0.7 = 4.2 s, leaving about 5.8 of the 10 seconds for the choice.
    BeginDeathRewardFlow();
    _lastRoundCoins = coins;
    if (Label* l = coinsThisRoundtxt.Get()) l->SetText(Utils::ToStringWithLetter(coins, 4));
    co_await wait::seconds{1.5f};
    // Limited to 0..25 before the conversion, so even a huge payout fits in an int: 1,000,000 pops
    // 25 coins. The full amount stays in _lastRoundCoins for the text and the bonus.
    const BigInteger capped = BigInteger::Min(BigInteger::Max(coins, BigInteger(0)), MaxPhysicalCoinRewardCountBigInteger);
    const int n = static_cast<int>(capped.ToInt64());
    if (HapticsManager* h = HapticsManager::instance()) h->CoinsSpawn();
    co_await SpawnCoinObjects(n);
    co_await wait::seconds{0.7f};
    ShowRewardPanel();
}

Routine CoinManager::SpawnCoinObjects(int count) {
    const Vec2 origin = (player ? player->position() : transform().position()) + Vec2{0.f, CoinPopHeight};
    // A negative lifetime means no timed destruction; these coins stay tracked until FlyCoinsHome
    // collects them.
    co_await SpawnCoinObjects(count, origin, spawnRange, true, -1.f, DefaultCoinPopImpulse, 0.f, false, 1.f);
}

Routine CoinManager::SpawnCoinObjects(int count, Vec2 origin, float range, bool shouldTrackCoins,
                                      float destroyAfterSeconds, float upwardImpulse, float horizontalImpulse,
                                      bool disableCollisions, float scaleMultiplier) {
    for (int i = 0; i < count; ++i) {
        Transform* coin = SpawnCoinObject(origin, range, upwardImpulse, horizontalImpulse, disableCollisions, scaleMultiplier);
        if (coin && shouldTrackCoins) _coins.emplace_back(coin);
        if (coin && destroyAfterSeconds >= 0.f) {
            Ref<GameObject> keep = &coin->gameObject();
            // The coin may be collected before the delay ends, so the callback checks that it
            // still exists.
            Tweens::DelayedCall(destroyAfterSeconds, [keep] {
                if (GameObject* g = keep.Get()) Destroy(g);
            }).SetOwner(&coin->gameObject());
        }
        co_await wait::seconds{CoinSpawnInterval};
    }
}

Transform* CoinManager::SpawnCoinObject(Vec2 origin, float range, float upwardImpulse, float horizontalImpulse,
                                        bool disableCollisions, float scaleMultiplier) {
    const float dx = Random::Range(-range, range);
    const float dy = Random::Range(-range, range);
    const Template* tmpl = coinPrefab.Get();
    if (!tmpl) {
        Log::Error("CoinManager: The coin template '{}' is missing; no coin pops.", coinPrefab.name);
        return nullptr;
    }
    GameObject* coin = Assets::Instantiate(*tmpl, origin + Vec2{dx, dy}, 0.f);
    if (!coin) return nullptr;
    Transform& t = coin->transform();
    // Multiplies the template's own scale, so 1 leaves its size unchanged.
    t.SetLocalScale(t.localScale() * scaleMultiplier);
    if (disableCollisions)
        for (Collider2D* c : coin->GetComponentsInChildren<Collider2D>(true)) c->SetEnabled(false);
    const float sideways = Random::Range(-horizontalImpulse, horizontalImpulse);
    if (auto* rb = coin->GetComponent<Rigidbody2D>()) rb->AddForce({sideways, upwardImpulse}, ForceMode::Impulse);
    PlayUiSound(coinJingleSound);
    return &t;
}

void CoinManager::ShowRewardPanel() {
    // A collection or an ad started while the coins were still popping has already used up the
    // choice, so the panel stays closed.
    if (_rewardFlowClaimed) return;
    const std::string buttonText = HigherRewardIncentiveConfig::ButtonText();
    if (Label* l = rewardMultiplierText.Get()) l->SetText(buttonText);
    RoundRewardPanel* treatment = treatmentRewardPanel.Get();
    // The treatment panel needs both the test and an assigned reference; otherwise the plain panel
    // opens.
    if (ABsHandler::upgradePresentationAB().on && treatment) {
        treatment->Show(Utils::ToStringWithLetter(_lastRoundCoins, 4), buttonText);
    } else if (GameObject* plain = gop.Get()) {
        plain->SetActive(true);
    }
    // Set directly because SetCoinUiVisible would change the alpha at once, while here the counter
    // fades in over a second.
    coinUiVisible = true;
    if (CanvasGroup* g = coinUI.Get()) {
        g->gameObject().SetActive(true);
        _coinUiFade.Kill();
        _coinUiFade = Tweens::To([g] { return g->alpha; }, [g](float a) { g->alpha = a; },
                                 tutorialUiVisible ? 1.f : 0.f, 1.f)
                          .SetTarget(g)
                          .SetOwner(this);
    }
    FadeRewardPanel(true);
}

void CoinManager::FadeRewardPanel(bool visible) {
    _rewardPanelFade.Kill();
    CanvasGroup* g = endUi.Get();
    if (!g) return;
    // Input switches at once rather than when the fade ends, so a closing panel takes no more
    // clicks.
    g->blocksRaycasts = visible;
    g->interactable = visible;
    _rewardPanelFade = Tweens::To([g] { return g->alpha; }, [g](float a) { g->alpha = a; }, visible ? 1.f : 0.f,
                                  visible ? 1.f : 0.5f)
                           .SetTarget(g)
                           .SetOwner(this);
}

void CoinManager::CollectCoins() {
    if (_rewardFlowClaimed) return;
    // Claimed before anything else starts, so a second press, the ad button or the timer cannot
    // start another collection.
    _rewardFlowClaimed = true;
    StopAutoCollectAfterDeath();
    StartRoutine(CollectSequence());
    FadeRewardPanel(false);
}

void CoinManager::FlyCoinsHome() {
    bool any = false;
    // Coins already destroyed do not count. With none left there is nothing to animate, so a
    // missing camera or icon is not reported.
    for (const Ref<Transform>& c : _coins) any = any || static_cast<bool>(c);
    if (!any) return;
    Camera* camera = Camera::main();
    RectTransform* icon = coinIcon.Get();
    if (!camera || !icon) {
        Log::Error("Coin collection animation requires a camera and coin icon; continuing to respawn.");
        return;
    }
    // The counter sits on a screen-space canvas, whose world is the screen.
    const Vec2 target = camera->ScreenToWorldPoint(icon->transform().position());
    for (const Ref<Transform>& ref : _coins) {
        Transform* coin = ref.Get();
        if (!coin) continue;
        GameObject* go = &coin->gameObject();
        // Without its body the coin is moved by the tween alone, not by gravity or collisions as
        // well.
        if (auto* rb = go->GetComponent<Rigidbody2D>()) Destroy(rb);
        Ref<GameObject> keep = go;
        Tweens::Move(*coin, target, 0.5f).SetOwner(go).OnComplete([keep] {
            if (GameObject* g = keep.Get()) {
                Tweens::Kill(g);
                Destroy(g);
            }
        });
    }
}

Routine CoinManager::CollectSequence() {
    FlyCoinsHome();
    // As long as the coins' flight, so the sound and the new counter value come as they arrive.
    co_await wait::seconds{0.5f};
    PlayUiSound(coinCollectSound);
    // The payout is already in the balance; only the displayed value changes here.
    onDisplayBalanceChanged.InvokeEach(GetCoins());
    co_await wait::seconds{1.f};
    // The game manager handles the replay when there is one. Otherwise the active scene is loaded
    // again, through the transition if available.
    if (GameManager* gm = GameManager::instance()) {
        gm->Replay();
        co_return;
    }
    Scene* active = Scenes::GetActiveScene();
    if (!active) co_return;
    if (TransitionHandler* t = TransitionHandler::instance()) t->PlayTransition(*active);
    else {
        Log::Warning("CoinManager: no transition handler in the scene; replaying without the wipe");
        // A negative build index cannot be loaded, so the index is then looked up by scene name.
        Scenes::LoadScene(active->buildIndex() >= 0 ? active->buildIndex() : Scenes::BuildIndexOf(active->name()));
    }
}

void CoinManager::DoubleReward() {
    if (_rewardFlowClaimed) return;
    // Claimed before the ad opens, so neither the collect button nor the timer can start the
    // replay behind it.
    _rewardFlowClaimed = true;
    StopAutoCollectAfterDeath();
    // The ad can finish after this manager is destroyed or disabled, so the callback checks for
    // both before using it.
    Ref<CoinManager> self = this;
    RewardedAd::Show([self](bool earned) {
        CoinManager* m = self.Get();
        if (!m || !m->isActiveAndEnabled()) return;
        if (!earned) {
            // Nothing was earned and the panel is still open, so the player may choose again.
            m->BeginDeathRewardFlow();
            return;
        }
        if (CanvasGroup* g = m->endUi.Get()) g->interactable = false;
        m->FadeRewardPanel(false);
        m->StartRoutine(m->DoubleRewardBonus());
    });
}

Routine CoinManager::DoubleRewardBonus() {
    const int m = HigherRewardIncentiveConfig::Multiplier();
    // The base payout is already in the balance, so only the remainder is added: 200 coins at
    // multiplier 3 add 400, for 600 in total.
    AddCoins(_lastRoundCoins * BigInteger(m - 1));
    const int tracked = static_cast<int>(_coins.size());
    if (tracked > 0) {
        // Ten tracked coins at multiplier 3 pop 20 more; twenty would ask for 40 and get 25. The
        // new coins are tracked too, so the collection below flies them home with the first ones.
        co_await SpawnCoinObjects(std::min(tracked * (m - 1), MaxPhysicalCoinRewardCount));
        co_await wait::seconds{0.5f};
    }
    co_await CollectSequence();
}
