#include "game/game.h"
#include "platform/assets.h"
#include "presentation/hud/damage_popup_handler.h"
#include "presentation/hud/ui_audio_manager.h"
#include "presentation/menus/setting_panel.h"

void RegisterPresentationTypes() {
    Assets::RegisterComponent<UIAudioManager>("UIAudioManager");
    Assets::RegisterComponent<DamagePopupHandler>("DamagePopupHandler");
    Assets::RegisterComponent<SettingPanel>("SettingPanel");
    Assets::RegisterComponent<ShopSettingPanel>("ShopSettingPanel");
}
