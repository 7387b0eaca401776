/*
 * Registers the presentation components: interface sound and effects, damage popups, setting
 * panels, icon rows and the finger tutorial. Asset files refer to them by exactly these strings,
 * so renaming a string here means renaming it in the templates and scenes that list it.
 */
#include "game/game.h"
#include "platform/assets.h"
#include "presentation/hud/damage_popup_handler.h"
#include "presentation/hud/icon_label_row.h"
#include "presentation/hud/ui_audio_manager.h"
#include "presentation/hud/ui_vfx_manager.h"
#include "presentation/menus/setting_panel.h"
#include "presentation/tutorials/finger_tutorial.h"

void RegisterPresentationTypes() {
    Assets::RegisterComponent<UIAudioManager>("UIAudioManager");
    Assets::RegisterComponent<DamagePopupHandler>("DamagePopupHandler");
    Assets::RegisterComponent<SettingPanel>("SettingPanel");
    Assets::RegisterComponent<ShopSettingPanel>("ShopSettingPanel");
    Assets::RegisterComponent<UIParticle>("UIParticle");
    Assets::RegisterComponent<IconLabelRow>("IconLabelRow");
    Assets::RegisterComponent<UIVFXManager>("UIVFXManager");
    Assets::RegisterComponent<FingerTutorial>("FingerTutorial");
    Assets::RegisterComponent<Finger>("Finger");
}
