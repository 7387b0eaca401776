/*
 * Brings the SDKs up in steps and then cycles one rewarded ad through load, show and reload.
 * Settings read from disk feed the constructor, OnAwake uses them to start attribution, and
 * OnStart launches the routine that waits for the ad SDK. Its start-up report leads to
 * OnAdsInitialized, which registers the ad callbacks, requests the first ad and only then sets
 * ready. Each accepted show ends in FinishShow, reached from an ad callback or from the timeout
 * watch, and a new load follows.
 */
#include "core/services/tavrol_kit.h"

#include "core/experiments/abs_handler.h"
#include "platform/analytics.h"
#include "platform/assets.h"
#include "platform/attribution.h"
#include "platform/base/json_file.h"
#include "platform/routine.h"

#include <algorithm>
#include <cmath>

namespace {
struct BuildSettings {
    std::string rvAdUnitId;
    std::string attributionAppToken;
};

// The file is read once, on first use, and the result is kept for the life of the process. An
// unreadable file, a missing key or a value that is not a string leaves the setting empty instead
// of failing.
const BuildSettings& Settings() {
    static BuildSettings s = [] {
        BuildSettings out;
        nlohmann::json j;
        if (!JsonFile::Read(Assets::Root() / TavrolKit::kSettingsFile, j, "TavrolKit")) return out;
        if (j.is_object()) {
            if (j.contains("rvAdUnitId") && j["rvAdUnitId"].is_string()) out.rvAdUnitId = j["rvAdUnitId"];
            if (j.contains("attributionAppToken") && j["attributionAppToken"].is_string())
                out.attributionAppToken = j["attributionAppToken"];
        }
        if (out.rvAdUnitId.empty() || out.attributionAppToken.empty())
            Log::Warning("TavrolKit: {} lacks rvAdUnitId or attributionAppToken; those SDK calls go without.",
                         TavrolKit::kSettingsFile);
        return out;
    }();
    return s;
}
}  // namespace

// Clamping the exponent caps the wait at 64 s however long failures go on; an attempt of 0 or
// below gives 1 s.
float TavrolKit::RetryDelay(int attempt) { return std::pow(2.f, static_cast<float>(std::clamp(attempt, 0, 6))); }

TavrolKit::TavrolKit() {
    rvAdUnitId = Settings().rvAdUnitId;
    attributionAppToken = Settings().attributionAppToken;
}

void TavrolKit::Inspect(Fields& f) {
    SingletonOf<TavrolKit>::Inspect(f);
    f("attributionComponent", attributionComponent);
}

TavrolKit* TavrolKit::CreateService() {
    if (TavrolKit* existing = Instance()) return existing;
    GameObject* go = CreateGameObject("TavrolKit");
    // The object stays inactive until the flag is set, because OnCreate reads _persistent to
    // decide whether to keep the object across loads.
    go->SetActive(false);
    auto* kit = go->AddComponent<TavrolKit>();
    kit->_persistent = true;
    go->SetActive(true);
    return kit;
}

void TavrolKit::OnAwake() {
    ABsHandler::Setup();
    AttributionEnvironment environment = AttributionEnvironment::Sandbox;
    if (const AttributionComponent* c = attributionComponent.Get()) environment = c->environment;
    // Both SDKs are shared by the whole process and may already be running; VoskelSDK, for one,
    // also initializes analytics.
    if (!Attribution::Get().IsStarted()) Attribution::Get().Start({attributionAppToken, environment});
    if (!Analytics::Get().IsInitialized()) Analytics::Get().Initialize();
}

void TavrolKit::OnStart() { StartRoutine(StartSdk()); }

Routine TavrolKit::StartSdk() {
    sdkInitializationStatus = "Preparing services...";
    sdkInitializationProgress = 0.05f;
    ready = false;
    co_await wait::frames{1};

    sdkInitializationStatus = "Starting ads...";
    sdkInitializationProgress = 0.2f;
    // Subscribed before Initialize() is called, so a report made during that call is not missed.
    _initialized = Ads::Get().onInitialized.Subscribe([this] { OnAdsInitialized(); });
    sdkInitializationProgress = 0.35f;
    sdkInitializationStatus = "Waiting for ads...";
    co_await wait::frames{1};

    Ads& ads = Ads::Get();
    // Sampled before Initialize(), so it tells an earlier start from the one made here.
    const bool already = ads.IsInitialized();
    ads.Initialize();
    // An SDK started earlier in this process does not report its start-up again.
    if (already && !ready) OnAdsInitialized();
}

void TavrolKit::OnAdsInitialized() {
    sdkInitializationStatus = "Preparing ads...";
    sdkInitializationProgress = 0.55f;
    // The callbacks must be in place before the first load, or its result would go unheard. The
    // flag keeps a repeated report from registering them twice.
    if (!adCallbacksRegistered) RegisterAdCallbacks();
    LoadRewardedAd();
    sdkInitializationProgress = 0.9f;
    sdkInitializationStatus = "Starting analytics...";
    Analytics::Get().SubscribeToAdImpressions(Ads::Get());
    ready = true;
    sdkInitializationProgress = 1.f;
    sdkInitializationStatus = "Ready";
}

void TavrolKit::RegisterAdCallbacks() {
    adCallbacksRegistered = true;
    Ads& ads = Ads::Get();
    _adCallbacks.push_back(ads.onRewardedAdLoaded.Subscribe([this](const AdInfo&) { retryAttempt = 0; }));
    _adCallbacks.push_back(ads.onRewardedAdLoadFailed.Subscribe([this](const std::string&, const AdError&) {
        // Counted before the delay is computed, so the first failure waits 2 s and the second 4 s;
        // a successful load sets the count back to 0.
        ++retryAttempt;
        StartRoutine(LoadAfter(RetryDelay(retryAttempt)));
    }));
    _adCallbacks.push_back(ads.onRewardedAdDisplayFailed.Subscribe([this](const AdError&, const AdInfo&) {
        FinishShow(false);
        LoadRewardedAd();
    }));
    // The reward is only noted here; the caller is told when the ad closes.
    _adCallbacks.push_back(ads.onRewardedAdReceivedReward.Subscribe([this](const AdInfo&) { rewardGranted = true; }));
    _adCallbacks.push_back(ads.onRewardedAdHidden.Subscribe([this](const AdInfo&) {
        FinishShow(rewardGranted);
        LoadRewardedAd();
    }));
    _adCallbacks.push_back(ads.onRewardedAdRevenuePaid.Subscribe([](const AdInfo& info) {
        Attribution::Get().TrackAdRevenue(
            {std::string(Ads::Get().MediationSource()), info.revenue, "USD", info.networkName, info.adUnitId,
             info.placement});
    }));
}

Routine TavrolKit::LoadAfter(float seconds) {
    co_await wait::seconds{seconds};
    LoadRewardedAd();
}

void TavrolKit::LoadRewardedAd() { Ads::Get().LoadRewardedAd(rvAdUnitId); }

bool TavrolKit::IsRewardedAdReady() const { return Ads::Get().IsRewardedAdReady(rvAdUnitId); }

void TavrolKit::ShowRewardedAd(std::function<void(bool)> onFinished) {
    // One ad at a time: a second caller must not take over the first one's callback.
    if (!_showing && ready && IsRewardedAdReady()) {
        rewardedAdFinishedCallback = std::move(onFinished);
        // Cleared for each show, so a reward from the previous ad cannot count for this one. All
        // show state is set before the SDK call, which may report back at once.
        rewardGranted = false;
        _showing = true;
        StartRoutine(ShowWatch(++_show));
        Ads::Get().ShowRewardedAd(rvAdUnitId);
        return;
    }
    if (onFinished) onFinished(false);
}

Routine TavrolKit::ShowWatch(uint64_t show) {
    co_await wait::unscaled_seconds{kShowTimeout};
    // A watch outlives an ad that closes early, so it acts only on its own show. If show 1 closes
    // after 10 s and show 2 is up when watch 1 wakes, 1 differs from 2 and the watch ends.
    if (!_showing || show != _show) co_return;
    Log::Warning("TavrolKit: The rewarded ad did not close within {} s; it counts as closed.", kShowTimeout);
    // A reward that arrived before the timeout is still honoured.
    FinishShow(rewardGranted);
    LoadRewardedAd();
}

void TavrolKit::FinishShow(bool rewarded) {
    // Reset before the callback runs, since ShowRewardedAd refuses while it is set.
    _showing = false;
    // Cleared before it runs, so it runs once even if it shows another ad.
    auto callback = std::exchange(rewardedAdFinishedCallback, nullptr);
    if (callback) callback(rewarded);
}
