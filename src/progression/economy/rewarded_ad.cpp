/*
 * Holds one ad provider for the whole program and passes each request to it, or answers false at
 * once when none is set.
 */
#include "progression/economy/rewarded_ad.h"

#include <memory>

namespace {
RewardedAd::Provider& Current() {
    static RewardedAd::Provider provider;
    return provider;
}
}  // namespace

void RewardedAd::SetProvider(Provider provider) { Current() = std::move(provider); }
bool RewardedAd::HasProvider() { return static_cast<bool>(Current()); }
RewardedAd::Provider RewardedAd::CurrentProvider() { return Current(); }

void RewardedAd::Show(Answer onFinished) {
    // Copies of the callback share this flag, and it is set before fn runs, so even a nested
    // second answer is dropped.
    auto answered = std::make_shared<bool>(false);
    Answer once = [answered, fn = std::move(onFinished)](bool earned) {
        if (*answered) return;
        *answered = true;
        if (fn) fn(earned);
    };
    if (!Current()) {
        once(false);
        return;
    }
    Current()(once);
}
