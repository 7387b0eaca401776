#include "core/services/bootstrap_manager.h"
#include "core/services/startup_loading_screen.h"
#include "core/services/tavrol_kit.h"
#include "core/services/voskel_sdk.h"
#include "game/game.h"
#include "platform/assets.h"

void RegisterServiceTypes() {
    Assets::RegisterComponent<TavrolKit>("TavrolKit");
    Assets::RegisterComponent<BootstrapManager>("BootstrapManager");
    Assets::RegisterComponent<StartupLoadingScreen>("StartupLoadingScreen");
    Assets::RegisterComponent<VoskelSDK>("VoskelSDK");
}
