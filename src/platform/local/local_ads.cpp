/*
 * Plays the part of a rewarded-ad SDK on the frame loop, with outcomes picked by the answer in
 * force. Start-up, load and failure replies are queued as closures with a due time on the
 * backend's own clock; the input hook advances that clock, runs what is due, then updates the
 * card. Start-up has to finish before a load can succeed, and a show uses up the load. With a
 * window the show is driven by the card, without one by two queued steps, and both end in Finish.
 */
#include "platform/local/local_ads.h"

#include "platform/local/sdk_events.h"
#include "platform/log.h"
#include "platform/loop.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::string_view kSdk = "ads";
constexpr double kRevenue = 0.012;     // what one simulated impression earns, in USD
constexpr double kCardLinger = 2.0;    // seconds the card stays after its countdown, unless closed
constexpr int kNoFill = 204;
constexpr int kNotReady = -24;
constexpr int kDisplayFailed = -23;

nlohmann::json InfoJson(const AdInfo& i) {
    return {{"adUnitId", i.adUnitId}, {"networkName", i.networkName}, {"placement", i.placement}, {"revenue", i.revenue}};
}
}  // namespace

LocalAds::LocalAds(LocalAdsOptions options) : _options(std::move(options)) {
    _hook = Loop::AddHook(LoopHook::Input, [this] { Tick(); });
}

LocalAds::~LocalAds() {
    // The hook's closure holds this, so it must not outlive the object. Actions still queued are
    // dropped without running.
    Loop::RemoveHook(_hook);
}

// Looked up when a request is made, not when its reply falls due, so switching the answer leaves
// replies already queued as they were.
LocalAdAnswer LocalAds::Answer() const {
    if (_options.answer) return *_options.answer;
    const std::string stored = Prefs::GetString(LocalAdsOptions::kAnswerKey, "");
    if (stored.empty()) return LocalAdAnswer::Granted;
    if (auto parsed = ParseLocalAdAnswer(stored)) return *parsed;
    if (!_warned) {
        _warned = true;
        Log::Warning("Ads: Stored {} '{}' is not granted, declined, fail, unfilled or silent; ads are granted.",
                     LocalAdsOptions::kAnswerKey, stored);
    }
    return LocalAdAnswer::Granted;
}

void LocalAds::After(double seconds, std::function<void()> action) {
    // Negative delays count as zero. Even a zero delay waits for the next Tick, so a reply queued
    // here does not run inside the call that asked for it.
    _pending.push_back({_clock + std::max(0.0, seconds), std::move(action)});
}

void LocalAds::Tick() {
    _clock += Time::unscaledDeltaTime();
    // Answers due now, oldest first; an answer may queue further ones for later frames.
    std::vector<Pending> due;
    // Waiting entries move to the front and due ones to the back. The due ones leave _pending
    // before any of them runs, because an action may call After, and growing the vector while
    // walking it would invalidate the walk.
    auto split = std::stable_partition(_pending.begin(), _pending.end(), [this](const Pending& p) { return p.due > _clock; });
    std::move(split, _pending.end(), std::back_inserter(due));
    _pending.erase(split, _pending.end());
    // With the clock at 1.0 and entries due at 1.5, 0.9 and 0.8, the 0.8 one runs, then the 0.9
    // one, and 1.5 stays queued. Entries with equal due times keep the order they were queued in.
    std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
    for (Pending& p : due) p.action();
    TickCard();
}

AdInfo LocalAds::Impression(std::string_view adUnitId) const {
    return AdInfo{std::string(adUnitId), "LocalNetwork", "", kRevenue};
}

void LocalAds::Initialize() {
    SdkEvents::Record(kSdk, "initialize");
    // A silent answer leaves both flags unset, so a later call under another answer can still
    // start up. Repeated calls during or after start-up are recorded but queue nothing.
    if (_initialized || _initializing || Answer() == LocalAdAnswer::Silent) return;
    _initializing = true;
    After(_options.answerDelay, [this] {
        _initializing = false;
        _initialized = true;
        SdkEvents::Record(kSdk, "onInitialized");
        onInitialized.Invoke();
    });
}

void LocalAds::LoadRewardedAd(std::string_view adUnitId) {
    SdkEvents::Record(kSdk, "loadRewardedAd", {{"adUnitId", adUnitId}});
    const LocalAdAnswer answer = Answer();
    if (answer == LocalAdAnswer::Silent) return;
    // The closures run after the caller's view may have gone, so they capture an owned copy.
    std::string unit(adUnitId);
    // Missing start-up takes precedence: an unfilled answer gives kNotReady before it and kNoFill
    // after it. Declined and Fail load normally here and make their difference only at the show.
    if (!_initialized || answer == LocalAdAnswer::Unfilled) {
        AdError error = _initialized ? AdError{kNoFill, "No fill"} : AdError{kNotReady, "SDK not initialized"};
        After(_options.answerDelay, [this, unit, error] {
            SdkEvents::Record(kSdk, "onRewardedAdLoadFailed", {{"adUnitId", unit}, {"code", error.code}, {"message", error.message}});
            onRewardedAdLoadFailed.Invoke(unit, error);
        });
        return;
    }
    After(_options.answerDelay, [this, unit] {
        // A set holds the units, so loading one twice before showing it still gives a single show.
        _loaded.insert(unit);
        const AdInfo info = Impression(unit);
        SdkEvents::Record(kSdk, "onRewardedAdLoaded", InfoJson(info));
        onRewardedAdLoaded.Invoke(info);
    });
}

bool LocalAds::IsRewardedAdReady(std::string_view adUnitId) const {
    // One ad on screen makes every unit unready, including those already loaded.
    return !_showing && _loaded.find(adUnitId) != _loaded.end();
}

void LocalAds::ShowRewardedAd(std::string_view adUnitId) {
    SdkEvents::Record(kSdk, "showRewardedAd", {{"adUnitId", adUnitId}});
    const LocalAdAnswer answer = Answer();
    const AdInfo info = Impression(adUnitId);
    const bool ready = IsRewardedAdReady(adUnitId);
    if (answer == LocalAdAnswer::Silent) {
        // Shown and never heard of again.
        if (ready) {
            _loaded.erase(std::string(adUnitId));
            // No step is queued to clear this flag, so from here on IsRewardedAdReady answers
            // false for every unit.
            _showing = true;
        }
        return;
    }
    if (!ready || answer == LocalAdAnswer::Fail) {
        if (ready) _loaded.erase(std::string(adUnitId));
        // A unit that was not ready gets kNotReady even under the Fail answer. kDisplayFailed is
        // for a loaded unit, whose load the failed attempt has used up.
        const AdError error = ready ? AdError{kDisplayFailed, "Ad failed to display"} : AdError{kNotReady, "Ad not ready"};
        After(_options.answerDelay, [this, info, error] {
            SdkEvents::Record(kSdk, "onRewardedAdDisplayFailed", {{"adUnitId", info.adUnitId}, {"code", error.code}, {"message", error.message}});
            onRewardedAdDisplayFailed.Invoke(error, info);
        });
        return;
    }
    _loaded.erase(std::string(adUnitId));
    // Set now rather than when the displayed reply arrives, so a second show in between fails as
    // not ready.
    _showing = true;
    const bool rewarded = answer == LocalAdAnswer::Granted;
    if (_options.window) {
        OpenCard(info, rewarded);
        return;
    }
    After(_options.answerDelay, [this, info] {
        SdkEvents::Record(kSdk, "onRewardedAdDisplayed", InfoJson(info));
        onRewardedAdDisplayed.Invoke(info);
        SdkEvents::Record(kSdk, "onRewardedAdRevenuePaid", InfoJson(info));
        onRewardedAdRevenuePaid.Invoke(info);
        onAdRevenuePaid.Invoke(info);
    });
    // With an answerDelay of 0.5 the ad is displayed and paid for at 0.5 seconds and finished at
    // 1.0. If both steps fall due in one tick, Tick's ordering still runs the display first.
    After(2.0 * _options.answerDelay, [this, info, rewarded] { Finish(info, rewarded); });
}

void LocalAds::Finish(const AdInfo& info, bool rewarded) {
    if (rewarded) {
        SdkEvents::Record(kSdk, "onRewardedAdReceivedReward", InfoJson(info));
        onRewardedAdReceivedReward.Invoke(info);
    }
    // Cleared before the hidden event, so a listener can show another loaded unit straight from
    // its callback.
    _showing = false;
    SdkEvents::Record(kSdk, "onRewardedAdHidden", InfoJson(info));
    onRewardedAdHidden.Invoke(info);
}

// ---- the card shown in a window ------------------------------------------------------------------

void LocalAds::OpenCard(const AdInfo& info, bool rewarded) {
    GameObject* root = CreateGameObject("Local Ad Card");
    DontDestroyOnLoad(root);
    auto* canvas = root->AddComponent<Canvas>();
    canvas->renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    canvas->sortingOrder = 30000;  // above every screen of the game
    root->AddComponent<CanvasScaler>();

    auto stretch = [](GameObject* go) {
        RectTransform* r = go->AddComponent<RectTransform>();
        r->SetAnchors({0.f, 0.f}, {1.f, 1.f});
        r->SetSizeDelta({0.f, 0.f});
        return r;
    };
    GameObject* back = CreateGameObject("Backdrop", &root->transform());
    stretch(back);
    back->AddComponent<Image>()->SetColor(Color{0.06f, 0.07f, 0.1f, 1.f});

    GameObject* text = CreateGameObject("Countdown", &root->transform());
    stretch(text);
    auto* label = text->AddComponent<Label>();
    label->SetFontSize(40.f);
    label->SetAlignment(TextAnchor::MiddleCenter);
    label->raycastTarget = false;

    GameObject* close = CreateGameObject("Close", &root->transform());
    RectTransform* cr = close->AddComponent<RectTransform>();
    // Anchors and pivot share one corner, so the button keeps its fixed size and the negative
    // offset pulls it 16 units inward on each axis.
    cr->SetAnchors({1.f, 1.f}, {1.f, 1.f});
    cr->SetPivot({1.f, 1.f});
    cr->SetSizeDelta({140.f, 56.f});
    cr->SetAnchoredPosition({-16.f, -16.f});
    close->AddComponent<Image>()->SetColor(Color{0.25f, 0.27f, 0.32f, 1.f});
    auto* button = close->AddComponent<Button>();
    GameObject* closeText = CreateGameObject("Text", &close->transform());
    stretch(closeText);
    auto* closeLabel = closeText->AddComponent<Label>();
    closeLabel->SetText("Close");
    closeLabel->SetFontSize(28.f);
    closeLabel->SetAlignment(TextAnchor::MiddleCenter);
    closeLabel->raycastTarget = false;
    // Replacing the whole struct resets paid and starts the countdown at the current clock. It is
    // filled before the events below, so a listener that calls CloseCard finds a card to close.
    _card = Card{Ref<GameObject>(root), Ref<Label>(label), info, rewarded, false, _clock, {}};
    _card.clicked = button->onClick.Subscribe([this] { CloseCard(); });
    SdkEvents::Record(kSdk, "onRewardedAdDisplayed", InfoJson(info));
    onRewardedAdDisplayed.Invoke(info);
    SdkEvents::Record(kSdk, "onRewardedAdRevenuePaid", InfoJson(info));
    onRewardedAdRevenuePaid.Invoke(info);
    onAdRevenuePaid.Invoke(info);
    // Writes the first countdown text without waiting for a tick; it returns early if a listener
    // has already closed the card.
    TickCard();
}

void LocalAds::TickCard() {
    if (!_card.root.Get()) {
        // The card went with the world (a reset): the ad counts as closed.
        if (_options.window && _showing && !_card.info.adUnitId.empty()) {
            AdInfo info = std::exchange(_card.info, {});
            Finish(info, false);
        }
        return;
    }
    const double shown = _clock - _card.opened;
    // With cardSeconds at 5 and the card opened at 10.0, a clock of 12.4 leaves 2.6 and shows 3.
    // The reward is paid at 15.0, and the card closes itself at 17.0.
    const double left = _options.cardSeconds - shown;
    if (left <= 0.0 && !_card.paid) {
        // Set before the listeners run, so the reward goes out once. It is also set for an ad that
        // pays nothing, as it marks the end of the countdown.
        _card.paid = true;
        if (_card.rewarded) {
            SdkEvents::Record(kSdk, "onRewardedAdReceivedReward", InfoJson(_card.info));
            onRewardedAdReceivedReward.Invoke(_card.info);
        }
    }
    if (Label* l = _card.countdown.Get()) {
        l->SetText(left > 0.0 ? fmt::format("Ad\nReward in {}", static_cast<int>(std::ceil(left)))
                              : (_card.rewarded ? std::string("Ad\nReward earned") : std::string("Ad\nNo reward")));
    }
    if (left <= -kCardLinger) CloseCard();
}

void LocalAds::CloseCard() {
    GameObject* root = _card.root.Get();
    if (!root) return;
    // Root and info are cleared before Finish, so TickCard does not take this for a lost card and
    // report it hidden twice, and a listener may open a new card.
    _card.root = nullptr;
    Destroy(root);
    AdInfo info = std::exchange(_card.info, {});
    // The reward, if any, was paid when the countdown ended; closing early forfeits it.
    Finish(info, false);
}

// ---- names ---------------------------------------------------------------------------------------

std::string_view ToString(LocalAdAnswer answer) {
    switch (answer) {
        case LocalAdAnswer::Granted: return "granted";
        case LocalAdAnswer::Declined: return "declined";
        case LocalAdAnswer::Fail: return "fail";
        case LocalAdAnswer::Unfilled: return "unfilled";
        case LocalAdAnswer::Silent: return "silent";
    }
    return "granted";
}

std::optional<LocalAdAnswer> ParseLocalAdAnswer(std::string_view text) {
    // A new answer must be added to this list as well, or its text will not parse and Answer falls
    // back to granted. The match is exact, so "Granted" with a capital gives nullopt.
    for (LocalAdAnswer a : {LocalAdAnswer::Granted, LocalAdAnswer::Declined, LocalAdAnswer::Fail,
                            LocalAdAnswer::Unfilled, LocalAdAnswer::Silent})
        if (ToString(a) == text) return a;
    return std::nullopt;
}
