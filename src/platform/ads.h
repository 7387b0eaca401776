#pragma once
// The ad mediation SDK as the game calls it: start-up with a completion notification, rewarded
// ads (load, readiness, show) and their notifications, and the impression revenue of every ad.
// The local backend shows no real ads: it simulates the SDK's answers (see LocalAdAnswer), logs
// every call and records it through SdkEvents.
#include "platform/event.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// One ad impression as the SDK reports it.
struct AdInfo {
    std::string adUnitId;
    std::string networkName;
    std::string placement;
    double revenue = 0.0;  // in USD
};

struct AdError {
    int code = 0;
    std::string message;
};

class Ads {
public:
    virtual ~Ads() = default;

    // Starts the SDK; onInitialized follows when it is ready (or never, if it never answers).
    virtual void Initialize() = 0;
    virtual bool IsInitialized() const = 0;
    // Requests a rewarded ad; onRewardedAdLoaded or onRewardedAdLoadFailed follows.
    virtual void LoadRewardedAd(std::string_view adUnitId) = 0;
    virtual bool IsRewardedAdReady(std::string_view adUnitId) const = 0;
    // Shows the loaded rewarded ad, with no placement and no custom data.
    virtual void ShowRewardedAd(std::string_view adUnitId) = 0;
    // The source name under which this SDK's revenue is reported to attribution.
    virtual std::string_view MediationSource() const = 0;

    Event<> onInitialized;
    Event<AdInfo> onRewardedAdLoaded;
    Event<std::string, AdError> onRewardedAdLoadFailed;  // ad unit, error
    Event<AdInfo> onRewardedAdDisplayed;
    Event<AdError, AdInfo> onRewardedAdDisplayFailed;
    Event<AdInfo> onRewardedAdClicked;
    Event<AdInfo> onRewardedAdHidden;
    Event<AdInfo> onRewardedAdReceivedReward;
    Event<AdInfo> onRewardedAdRevenuePaid;
    // The impression revenue of every ad the SDK shows, whatever its format.
    Event<AdInfo> onAdRevenuePaid;

    // The process-wide service (a local backend until one is installed).
    static Ads& Get();
    // Installs `backend` (nullptr: a fresh local backend).
    static void Use(std::unique_ptr<Ads> backend);
};

// How the local backend answers.
enum class LocalAdAnswer {
    Granted,   // loads fill; a shown ad pays its reward and closes
    Declined,  // loads fill; the player closes a shown ad before the reward
    Fail,      // loads fill; showing fails
    Unfilled,  // every load fails for want of an ad
    Silent,    // nothing ever answers: not the start-up, not a load, not a shown ad
};
std::string_view ToString(LocalAdAnswer answer);
std::optional<LocalAdAnswer> ParseLocalAdAnswer(std::string_view text);

struct LocalAdsOptions {
    // The answer for this process; unset: the stored string setting kAnswerKey, else Granted.
    std::optional<LocalAdAnswer> answer;
    // In a window a shown ad is a full-screen card with a countdown and a close control; without
    // one (headless) it answers after `answerDelay` seconds of unscaled game time.
    bool window = false;
    float answerDelay = 0.5f;
    float cardSeconds = 5.f;  // the card's countdown before the reward
    static constexpr const char* kAnswerKey = "LocalAdsAnswer";
};
std::unique_ptr<Ads> MakeLocalAds(LocalAdsOptions options = {});
