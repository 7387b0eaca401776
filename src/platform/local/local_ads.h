#pragma once
// Local ad backend: simulates the mediation SDK's start-up, rewarded loads (fill or no fill), the
// show with its reward, close and revenue, as LocalAdsOptions' answer says. Answers arrive on the
// frame loop after a short delay of unscaled game time; in a window a shown ad is a plain
// full-screen card with a countdown and a close control. Every call and every answer is an "ads"
// line through SdkEvents.
#include "platform/ads.h"
#include "platform/object.h"

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class Label;

class LocalAds final : public Ads {
public:
    explicit LocalAds(LocalAdsOptions options);
    ~LocalAds() override;

    void Initialize() override;
    bool IsInitialized() const override { return _initialized; }
    void LoadRewardedAd(std::string_view adUnitId) override;
    bool IsRewardedAdReady(std::string_view adUnitId) const override;
    void ShowRewardedAd(std::string_view adUnitId) override;
    std::string_view MediationSource() const override { return "local_mediation"; }

    // The answer in force now (the process's, else the stored setting, else Granted).
    LocalAdAnswer Answer() const;
    // Changes the process's answer (tests switch it between calls).
    void SetAnswer(std::optional<LocalAdAnswer> answer) { _options.answer = answer; }
    // Whether an ad is on screen (shown and not yet closed or failed).
    bool IsShowing() const { return _showing; }
    // The player's close control on the card (window only); closing before the countdown's end
    // forfeits the reward.
    void CloseCard();

private:
    struct Pending {
        double due = 0.0;
        std::function<void()> action;
    };
    void After(double seconds, std::function<void()> action);
    void Tick();
    AdInfo Impression(std::string_view adUnitId) const;
    void Finish(const AdInfo& info, bool rewarded);
    void OpenCard(const AdInfo& info, bool rewarded);
    void TickCard();

    LocalAdsOptions _options;
    int _hook = 0;
    double _clock = 0.0;  // unscaled seconds this backend has seen pass
    std::vector<Pending> _pending;
    bool _initialized = false;
    bool _initializing = false;
    std::set<std::string, std::less<>> _loaded;
    bool _showing = false;
    mutable bool _warned = false;  // a bad stored answer is reported once

    struct Card {
        Ref<GameObject> root;
        Ref<Label> countdown;
        AdInfo info;
        bool rewarded = false;  // whether this ad pays when its countdown ends
        bool paid = false;
        double opened = 0.0;
        Subscription clicked;
    } _card;
};
