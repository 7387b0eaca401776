#pragma once
// The one place the game starts and talks to its three outside SDKs: it sets up the A/B tests,
// starts attribution and analytics when created, starts the ad mediation SDK in a short routine,
// keeps one rewarded ad loaded (retrying with growing delays), shows it on request and reports
// whether the player earned the reward. Lives in the first scene and is kept across loads.
#include "core/util/singleton.h"
#include "platform/ads.h"
#include "platform/event.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AttributionComponent;
class Routine;

class TavrolKit final : public SingletonOf<TavrolKit> {
public:
    // Seconds of game time before the next load after `attempt` consecutive failures (1-based):
    // 2, 4, 8, 16, 32, then 64 for every later failure.
    static float RetryDelay(int attempt);
    // A shown ad that neither closes nor fails within this many unscaled seconds counts as closed.
    static constexpr float kShowTimeout = 90.f;
    // Where the build's SDK settings live, under the assets folder.
    static constexpr const char* kSettingsFile = "data/sdk.json";

    // Settings of the build, read when the component is constructed.
    std::string rvAdUnitId;
    std::string attributionAppToken;
    Ref<AttributionComponent> attributionComponent;

    bool ready = false;
    float sdkInitializationProgress = 0.f;
    std::string sdkInitializationStatus;
    int retryAttempt = 0;
    bool rewardGranted = false;
    std::function<void(bool)> rewardedAdFinishedCallback;
    bool adCallbacksRegistered = false;

    TavrolKit();

    // `onFinished(true)` exactly when the player earned the reward; false at once when no ad can
    // be shown (not ready, none loaded, or one already on screen).
    void ShowRewardedAd(std::function<void(bool)> onFinished = {});
    void LoadRewardedAd();
    bool IsRewardedAdReady() const;
    // Whether an ad is on screen now (shown, not yet closed or failed).
    bool IsShowingAd() const { return _showing; }

    // A kept object holding the service, for a start that skips the first scene (none when one
    // exists already).
    static TavrolKit* CreateService();

    // Fields: _persistent, attributionComponent.
    void Inspect(Fields& f) override;

protected:
    void OnAwake() override;
    void OnStart() override;

private:
    Routine StartSdk();
    Routine LoadAfter(float seconds);
    Routine ShowWatch(uint64_t show);
    void OnAdsInitialized();
    void RegisterAdCallbacks();
    void FinishShow(bool rewarded);

    Subscription _initialized;
    std::vector<Subscription> _adCallbacks;
    bool _showing = false;
    uint64_t _show = 0;  // which show the watch belongs to
};
