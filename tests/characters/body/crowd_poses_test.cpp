// A walking, turning crowd of real humanoids, with their solvers and the physics write-back
// running: every transform's cached world pose, and every pose the sprite pass draws, must equal
// the plain recomputation from local values.
#include "character_fixture.h"
#include "characters/body/character_movement.h"
#include "platform/base/random.h"
#include "platform/render.h"
#include "platform/sdl/sdl_render.h"
#include "platform/world.h"
#include "platform/plain_pose.h"

#include <cmath>
#include <map>
#include <vector>

namespace {
void CollectTransforms(Transform& t, std::vector<Transform*>& out) {
    // A parent is stored before its children, and the starting transform is part of the result.
    out.push_back(&t);
    for (Transform* c : t.children()) CollectTransforms(*c, out);
}
}  // namespace

TEST_F(CharacterTest, ACrowdsCachedAndDrawnPosesEqualThePlainRecomputation) {
    Random::Seed(7);
    // The headless renderer keeps the draws of the last frame, which are compared below; it has to
    // be in place before the frames run.
    Graphics::Init(MakeHeadlessRenderer(1280, 592));
    GameObject* cam = CreateGameObject("Main Camera");
    cam->AddComponent<Camera>()->orthographicSize = 12.f;
    cam->transform().SetPosition({0.f, 3.f});
    std::vector<Character*> crowd;
    for (int i = 0; i < 20; ++i) {
        // Twenty enemies stand two units apart, from x = -20 to x = 18.
        Character* c = Spawn("characters/enemy", {-20.f + 2.f * static_cast<float>(i), 0.3f});
        ASSERT_NE(c, nullptr);
        crowd.push_back(c);
    }
    float dir = 1.f;
    int checkedDraws = 0;
    float walked = 0.f, lastX = crowd[1]->LowerTorso.transform()->position().x;
    for (int frame = 0; frame < 240; ++frame) {
        // Frame 0 counts as well, so the direction changes at frames 0, 60, 120 and 180.
        if (frame % 60 == 0) dir = -dir;  // turning round mirrors whole rigs
        for (size_t k = 0; k < crowd.size(); ++k) {
            Character* c = crowd[k];
            c->AimMode = AimMode::WorldPoint;
            const Vec2 p = c->LowerTorso.transform()->position();
            // Characters 0, 3, 6 and so on go against the rest, so the crowd holds rigs mirrored
            // both ways at the same time.
            const float side = k % 3 == 0 ? -dir : dir;
            // The aim height cycles from 0.5 to 1.1 above the hips over seven frames, so the aim
            // keeps changing even between turns.
            c->AimWorldPoint = {p.x + 5.f * side, p.y + 0.5f + 0.1f * static_cast<float>(frame % 7)};
            if (c->Movement) c->Movement->Move(side);
        }
        Loop::RunFrame(0.02f);
        const float x = crowd[1]->LowerTorso.transform()->position().x;
        // Distances are summed without sign, because walking back after a turn would cancel the
        // net movement.
        walked += std::fabs(x - lastX);
        lastX = x;
        // Checks run on frames 19, 39 and so on up to 239, twelve times in all.
        if (frame % 20 != 19) continue;
        // Draws first: they were made from the poses as the frame left them.
        std::map<uint32_t, const SpriteRenderer*> bySequence;
        // A draw carries only a 32-bit sequence number, so renderers are keyed by theirs cut to
        // the same width.
        for (SpriteRenderer* r : FindObjectsOfType<SpriteRenderer>())
            bySequence[static_cast<uint32_t>(r->creationSequence())] = r;
        for (const SpriteDraw& d : Graphics::Backend()->LastFrame()) {
            auto it = bySequence.find(d.sequence);
            if (it == bySequence.end()) continue;  // particles and other draw sources
            const PlainPose plain = PlainPoseOf(it->second->transform());
            // No tolerance: the cached path must give exactly the values of the plain one.
            ASSERT_EQ(d.position, plain.position) << it->second->name() << " at frame " << frame;
            ASSERT_EQ(d.rotation, plain.rotation) << it->second->name();
            ASSERT_EQ(d.scale, plain.scale) << it->second->name();
            ++checkedDraws;
        }
        std::vector<Transform*> all;
        // Starting from the root takes in the whole hierarchy, including anything above the
        // Character's own object.
        for (Character* c : crowd) CollectTransforms(*c->transform().root(), all);
        for (Transform* t : all)
            ASSERT_EQ(CachedPoseOf(*t), PlainPoseOf(*t)) << t->gameObject().name << " at frame " << frame;
    }
    // Twenty characters times twelve checks times five sprites is 1200. Without this floor the
    // test would pass if no draw ever matched a renderer.
    EXPECT_GT(checkedDraws, 20 * 12 * 5) << "the crowd was drawn";
    EXPECT_GT(walked, 5.f) << "the crowd walked";
    Graphics::Shutdown();
}
