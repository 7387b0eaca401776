/*
 * Fades a panel's alpha over 0.2 s while switching its input at once; the shop panel also raises
 * its events right away, before the fade ends.
 */
#include "presentation/menus/setting_panel.h"

#include "platform/fields.h"
#include "platform/ui/ui.h"

void SettingPanel::Inspect(Fields& f) { f("group", group); }

void SettingPanel::Toggle(float value) {
    // A fade still running would fight the new one over alpha.
    fade.Kill();
    CanvasGroup* g = group.Get();
    if (!g) return;
    // The fade checks this reference at each step, as the group can be destroyed meanwhile.
    Ref<CanvasGroup> ref = g;
    fade = Tweens::To([ref] { return ref ? ref->alpha : 0.f; }, [ref](float a) { if (ref) ref->alpha = a; }, value, 0.2f)
               .SetOwner(&gameObject());
    g->blocksRaycasts = value > 0.5f;
    if (g->blocksRaycasts) gameObject().SetActive(true);
}

Event<>& ShopSettingPanel::onShown() {
    static Event<> e;
    return e;
}
Event<>& ShopSettingPanel::onClosed() {
    static Event<> e;
    return e;
}

void ShopSettingPanel::Toggle(float value) {
    SettingPanel::Toggle(value);
    if (value > 0.5f) onShown().Invoke();
    else onClosed().Invoke();
}
