#include "core/services/bootstrap_manager.h"
#include "core/services/startup_loading_screen.h"
#include "core/services/tavrol_kit.h"
#include "core/services/voskel_sdk.h"
#include "game/game.h"
#include "platform/assets.h"
#include "progression/economy/rewarded_ad.h"

void RegisterServiceTypes() {
    Assets::RegisterComponent<TavrolKit>("TavrolKit");
    Assets::RegisterComponent<BootstrapManager>("BootstrapManager");
    Assets::RegisterComponent<StartupLoadingScreen>("StartupLoadingScreen");
    Assets::RegisterComponent<VoskelSDK>("VoskelSDK");
    // The reward offers (coins after a lost round, gems) show their ads through the SDK service;
    // without one the answer is "not earned" at once.
    RewardedAd::SetProvider([](RewardedAd::Answer answer) {
        if (TavrolKit* kit = TavrolKit::Instance())
            kit->ShowRewardedAd(std::move(answer));
        else if (answer)
            answer(false);
    });
}
