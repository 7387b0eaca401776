// The engine by itself: every engine object is linked in without the game, so the build fails if
// the engine ever calls into game code. Running it drops a box onto a floor headless.
#include "platform/loop.h"
#include "platform/object.h"
#include "platform/physics/physics.h"
#include "platform/register_platform_types.h"
#include "platform/render.h"
#include "platform/render_backend.h"
#include "platform/world.h"

#include <cstdio>

int main() {
    Graphics::Init(MakeHeadlessRenderer(320, 240));
    RegisterPlatformTypes();
    GameObject* floor = CreateGameObject("Floor");
    floor->AddComponent<BoxCollider2D>()->size = {20.f, 1.f};
    GameObject* box = CreateGameObject("Box");
    box->transform().SetPosition({0.f, 5.f});
    box->AddComponent<Rigidbody2D>();
    box->AddComponent<BoxCollider2D>();
    Loop::RunFrames(120, 1.f / 60.f);
    const float y = box->transform().position().y;
    World::Reset();
    Graphics::Shutdown();
    std::printf("engine alone: the box came to rest at y = %.2f\n", y);
    return y > 0.4f && y < 1.2f ? 0 : 1;
}
