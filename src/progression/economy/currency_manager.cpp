/*
 * Pays currency rewards and shows them as icons flying to a target icon. Coins go through the coin
 * manager, while other currencies are stored as ints in the preferences under their own id.
 * AddCurrency changes the balance first and then starts the animation, whose end plays the sound
 * and refreshes the label. CollectReward takes its amount from the run supplied by a registered
 * source and pays at most once per component.
 */
#include "progression/economy/currency_manager.h"

#include "core/util/utils.h"
#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/tween.h"
#include "platform/ui/ui.h"
#include "presentation/hud/ui_audio_manager.h"
#include "progression/economy/coin_manager.h"

#include <algorithm>
#include <limits>

namespace {
CurrencyManager::RunRewardSource& Source() {
    // Created on first use, so a source can be registered before any component exists.
    static CurrencyManager::RunRewardSource source;
    return source;
}
std::optional<CurrencyManager::RunReward> CurrentRun() {
    // No registered source is treated the same as a source with no run: callers get an empty
    // optional.
    return Source() ? Source()() : std::nullopt;
}
}  // namespace

void CurrencyManager::SetRunRewardSource(RunRewardSource source) { Source() = std::move(source); }

BigInteger CurrencyManager::GetBalance(const std::string& currency) {
    if (currency == CoinManager::COINS) return CoinManager::GetCoins();
    // A currency that was never stored reads as 0.
    return BigInteger(Prefs::GetInt(currency, 0));
}

void CurrencyManager::AddToBalance(const std::string& currency, const BigInteger& amount) {
    if (currency == CoinManager::COINS) {
        CoinManager::AddCoins(amount);
        if (CoinManager* m = CoinManager::instance()) m->UpdateUi();
        return;
    }
    const BigInteger hi(std::numeric_limits<int>::max()), lo(std::numeric_limits<int>::min());
    // Summed as big integers so the addition cannot overflow before the limits apply:
    // 2,147,483,000 + 1,000 is stored as 2,147,483,647.
    const BigInteger sum = BigInteger(Prefs::GetInt(currency, 0)) + amount;
    if (sum > hi || sum < lo)
        Log::Warning("CurrencyManager: '{}' + {} leaves the int range; the balance stops at the limit", currency,
                     amount.ToString());
    Prefs::SetInt(currency, static_cast<int>(BigInteger::Min(BigInteger::Max(sum, lo), hi).ToInt64()));
}

void CurrencyManager::Inspect(Fields& f) {
    f("currencyTxt", currencyTxt);
    f("canvas", canvas);
    f("spawnRange", spawnRange);
    f("spawnCentre", spawnCentre);
    f("icon", icon);
    f("currencyPrefab", currencyPrefab);
    f("clip", clip);
    f("currency", currency);
    f("currencySprite", currencySprite);
    f("collectButton", collectButton);
}

void CurrencyManager::OnStart() {
    if (std::optional<RunReward> run = CurrentRun()) {
        // The run's sprite and currency replace the values set in the editor. This must precede
        // UpdateUi, which reads the balance of the current currency.
        currencySprite = run->currencySprite;
        if (Image* i = icon.Get()) i->SetSprite(currencySprite);
        currency = run->currency;
    }
    UpdateUi();
}

void CurrencyManager::AddCurrency(int amount, const std::string& currencyId, const std::string& sprite) {
    // Paid before any icon flies, so the reward does not depend on the animation finishing.
    AddToBalance(currencyId, BigInteger(amount));
    currency = currencyId;
    // An empty sprite name keeps the current one, which CollectReward relies on.
    if (!sprite.empty()) currencySprite = sprite;
    StartRoutine(FlyIcons(amount));
    onCurreencyUpdated.InvokeEach();
}

void CurrencyManager::CollectReward() {
    // A second press (a double tap, or a tap while the panel fades) must not pay again.
    if (_rewardCollected) return;
    std::optional<RunReward> run = CurrentRun();
    if (!run) {
        Log::Warning("CurrencyManager: no dungeon run record; there is no reward to collect");
        return;
    }
    // Set only once a run is found, so a press without one does not use up the reward.
    _rewardCollected = true;
    if (Button* b = collectButton.Get()) b->SetInteractable(false);
    // A currency already set on the component takes precedence over the run's.
    AddCurrency(run->rewardAmount, currency.empty() ? run->currency : currency, {});
}

void CurrencyManager::UpdateUi() {
    Label* l = currencyTxt.Get();
    if (!l || currency.empty()) return;
    l->SetText(Utils::ToStringWithLetter(GetBalance(currency), 4));
}

Routine CurrencyManager::FlyIcons(int count) {
    // Only the number of icons is limited, not the amount paid. A count of zero or less skips the
    // loop but still plays the sound and refreshes the label.
    const int n = std::min(count, MaxFlyingIcons);
    for (int i = 0; i < n; ++i) {
        co_await wait::seconds{0.03f};
        const float dx = Random::Range(-spawnRange, spawnRange);
        const float dy = Random::Range(-spawnRange, spawnRange);
        const Template* tmpl = currencyPrefab.Get();
        RectTransform* parent = canvas.Get();
        Image* target = icon.Get();
        // Checked on each pass because any of these may be destroyed during a wait; that icon is
        // then skipped and the loop goes on.
        if (!tmpl || !parent || !target || !spawnCentre) continue;
        GameObject* item = Assets::Instantiate(*tmpl, &parent->transform());
        if (!item) continue;
        if (Image* img = item->GetComponent<Image>(); img && !currencySprite.empty()) img->SetSprite(currencySprite);
        item->transform().SetPosition(spawnCentre->transform().position() + Vec2{dx, dy});
        // The icon may be gone before its tween completes, so the callback checks it first.
        Ref<GameObject> keep = item;
        Tweens::Move(item->transform(), target->transform().position(), 0.5f)
            .SetEase(Ease::InCirc)
            .SetDelay(Random::Range(0.05f, 0.3f))
            .OnComplete([keep] {
                if (GameObject* g = keep.Get()) Destroy(g);
            });
    }
    co_await wait::seconds{0.5f};
    if (UIAudioManager* audio = UIAudioManager::Instance()) audio->PlaySound(clip, 1.f);
    // The label shows the raised balance only now, after the icons have been sent off.
    UpdateUi();
}
