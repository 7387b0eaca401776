#pragma once
// The one way the economy asks for a rewarded ad. The ad service installs itself as the provider;
// until one is installed (menus, tests, a scene without the service) every request is answered
// "not earned" at once, so a reward choice always reopens instead of waiting for ever.
#include <functional>

namespace RewardedAd {
using Answer = std::function<void(bool earned)>;
using Provider = std::function<void(Answer)>;

// Replaces the provider; an empty one goes back to declining at once.
void SetProvider(Provider provider);
bool HasProvider();
// The installed provider, so a caller that swaps in its own can put the previous one back.
Provider CurrentProvider();
// Shows an ad through the provider, or answers false at once without one. The answer is called
// exactly once even when a provider calls it again.
void Show(Answer onFinished);
}  // namespace RewardedAd
