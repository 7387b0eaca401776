#pragma once
// A background layer that follows a share of the camera's movement: factor of the horizontal
// movement, yFacotr of the vertical one (0 stays put, 1 moves with the camera).
#include "platform/object.h"

class Parallax final : public Component {
public:
    Ref<Transform> cam;  // the main camera's transform when none is set
    float factor = 0.5f;
    float yFacotr = 1.f;
    void Inspect(Fields& f) override;

protected:
    void OnStart() override;
    void OnLateFrame() override;

private:
    Vec2 startPos, camStart;
    bool _started = false;
};
