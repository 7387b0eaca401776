/*
 * A lone foot is placed over flat ground, over a slope or in the air, and its rotation is compared
 * with an exponential ease toward the angle it should take. MakeFoot builds the foot and Eased
 * works out the expected angle for one frame. Over ground the target is the angle of the surface,
 * and without ground it is a local rotation of zero.
 */
#include "characters/body/foot_alignment.h"
#include "character_fixture.h"

#include <cmath>

// A foot on its own (no character: it always aligns) over the fixture's flat ground, whose top is
// at y = 0, or over a slope.
class FootAlignmentTest : public CharacterTest {
protected:
    FootAlignment* MakeFoot(Vec2 at, float rotation, Transform* parent = nullptr) {
        GameObject* go = CreateGameObject("Foot", parent);
        // Position and rotation are set in world space after parenting, so a tilted parent does
        // not shift the foot.
        go->transform().SetPosition(at);
        go->transform().SetRotation(rotation);
        return go->AddComponent<FootAlignment>();
    }
    static float Eased(float from, float to, float speed, float dt) {
        // The share covered depends on speed times time: at speed 20 and 0.02 s it is 1 -
        // exp(-0.4), about 0.33, so 30 degrees become about 20.1. Two frames of 0.01 s reach the
        // same angle as one of 0.02 s.
        return Mathf::LerpAngle(from, to, 1.f - std::exp(-speed * dt));
    }
};

TEST_F(FootAlignmentTest, TurnsTowardTheGroundAtItsSpeedForEachFrameTime) {
    FootAlignment* foot = MakeFoot({0.f, 0.1f}, 30.f);
    Transform& t = foot->transform();
    // Speed and frame time change between frames: each frame eases by what they are then.
    struct Frame {
        float speed, dt;
    };
    for (const Frame f : {Frame{20.f, 0.02f}, Frame{20.f, 0.02f}, Frame{5.f, 0.02f}, Frame{5.f, 0.01f},
                          Frame{40.f, 0.01f}, Frame{20.f, 0.02f}}) {
        foot->_rotationSpeed = f.speed;
        // Each frame is judged from the angle it began with, so small errors do not add up.
        const float before = t.rotation();
        Loop::RunFrame(f.dt);
        EXPECT_NEAR(t.rotation(), Eased(before, 0.f, f.speed, f.dt), 1e-4f) << "speed " << f.speed << " dt " << f.dt;
    }
    // The six exponents add up to 1.75, which leaves about 5.2 of the 30 degrees.
    EXPECT_LT(std::fabs(t.rotation()), 15.f) << "the foot came down flat";
}

TEST_F(FootAlignmentTest, FollowsASlopeUnderIt) {
    GameObject* slope = CreateGameObject("Slope");
    slope->transform().SetPosition({20.f, 5.f});
    slope->transform().SetRotation(25.f);
    auto* box = slope->AddComponent<BoxCollider2D>();
    box->SetSize({10.f, 1.f});
    // Just above the slope's top face at its centre.
    const Vec2 up = Vec2::FromAngle(25.f + 90.f);
    // The box reaches 0.5 from its centre to its top face, so 0.6 along the face's normal puts the
    // foot 0.1 above it.
    FootAlignment* foot = MakeFoot(Vec2{20.f, 5.f} + up * 0.6f, 0.f);
    for (int i = 0; i < 60; ++i) Loop::RunFrame(0.02f);
    EXPECT_NEAR(foot->transform().rotation(), 25.f, 0.01f);
}

TEST_F(FootAlignmentTest, WithNothingUnderItEasesBackToItsRestPose) {
    GameObject* leg = CreateGameObject("Leg");
    leg->transform().SetPosition({0.f, 5.f});
    leg->transform().SetRotation(-20.f);
    FootAlignment* foot = MakeFoot({0.f, 4.5f}, 0.f, &leg->transform());
    Transform& t = foot->transform();
    // With the leg at -20, local 40 is world 20. The rest pose is local zero, which is world -20,
    // so easing toward level in world space would fail here.
    t.SetLocalRotation(40.f);
    for (const float dt : {0.02f, 0.01f}) {
        const float before = t.localRotation();
        Loop::RunFrame(dt);
        EXPECT_NEAR(t.localRotation(), Eased(before, 0.f, foot->_rotationSpeed, dt), 1e-4f) << dt;
    }
    EXPECT_FLOAT_EQ(leg->transform().rotation(), -20.f) << "only the foot turns";
}
