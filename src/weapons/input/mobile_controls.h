#pragma once
// The scene's on-screen touch controls and the question the aim code asks of them: is this
// finger holding a stick?
#include "core/util/singleton.h"
#include "platform/object.h"

#include <vector>

class CustomStickManager;

class MobileControls final : public Vrelk::Singleton<MobileControls> {
public:
    std::vector<Ref<CustomStickManager>> CustomSticks;

    // True when a live instance of a loaded scene has a stick held by the finger `id`; no error
    // line when there is none.
    static bool IsTouchClaimedByStick(int id);
    void Inspect(Fields& f) override;
};
