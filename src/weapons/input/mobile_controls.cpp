#include "weapons/input/mobile_controls.h"

#include "platform/fields.h"
#include "platform/scene.h"
#include "weapons/input/custom_stick_manager.h"

void MobileControls::Inspect(Fields& f) { f("CustomSticks", CustomSticks); }

bool MobileControls::IsTouchClaimedByStick(int id) {
    MobileControls* mc = TryInstance();
    if (!mc || !mc->IsAlive()) return false;
    // An instance whose scene has gone is no instance, whatever still points at it.
    const Scene* scene = mc->gameObject().scene();
    if (!scene || !scene->isLoaded()) return false;
    for (const Ref<CustomStickManager>& s : mc->CustomSticks)
        if (const CustomStickManager* stick = s.Get(); stick && stick->MoveFingerId() == id) return true;
    return false;
}
