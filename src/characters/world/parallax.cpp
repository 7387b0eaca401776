/*
 * Records where the layer and the camera start, then works out every late frame's position from
 * those two points, so rounding never accumulates.
 */
#include "characters/world/parallax.h"

#include "platform/fields.h"
#include "platform/render.h"

void Parallax::Inspect(Fields& f) {
    f("cam", cam);
    f("factor", factor);
    f("yFacotr", yFacotr);
}

void Parallax::OnStart() {
    if (!cam)
        if (Camera* main = Camera::main()) cam = &main->transform();
    startPos = transform().position();
    if (Transform* c = cam.Get()) {
        camStart = c->position();
        // With no camera at start this stays false, and one assigned later moves nothing.
        _started = true;
    }
}

void Parallax::OnLateFrame() {
    Transform* c = cam.Get();
    if (!c || !_started) return;
    const Vec2 at = c->position();
    transform().SetPosition({startPos.x + (at.x - camStart.x) * factor, startPos.y + (at.y - camStart.y) * yFacotr});
}
