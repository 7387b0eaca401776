// The full-screen warp effect: its weight, and what it adds over the world through the camera.
#include "platform/volume.h"

#include "platform/render.h"
#include "platform/ui/ui_test_fixture.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

class VolumeTest : public UiTest {
protected:
    Camera* cam = nullptr;

    // The camera sits off the origin, so an effect that ignored its position would fail the
    // position checks. An orthographic size of 5 makes the view 10 units tall.
    void SetUp() override {
        UiTest::SetUp();
        GameObject* c = CreateGameObject("Main Camera");
        c->tag = "MainCamera";
        c->transform().SetPosition({3.f, 4.f});
        cam = c->AddComponent<Camera>();
        cam->orthographicSize = 5.f;
    }

    // The frame's draws that came from a volume (its sprites on the layer above every named one).
    static std::vector<SpriteDraw> VolumeDraws() {
        // Renders first, so the list always describes the current state. Frame order is kept,
        // which lets callers take the tint as the first entry and the vignette as the second.
        Graphics::RenderFrame();
        std::vector<SpriteDraw> out;
        // Named layers take the indices from 0 to size - 1, so the size itself is the first index
        // above them: with three names, layer 3.
        const int top = static_cast<int>(SortingLayers::Names().size());
        for (const SpriteDraw& d : Graphics::Backend()->LastFrame())
            if (d.sortingLayer == top) out.push_back(d);
        return out;
    }
};

TEST_F(VolumeTest, WeightStaysBetweenZeroAndOne) {
    struct Case {
        float in, out;
    };
    Volume* v = CreateGameObject("Volume")->AddComponent<Volume>();
    // NaN has its own case because it compares false with both bounds and would slip through a
    // clamp built on plain comparisons; here it must become 0.
    for (Case c : {Case{-1.f, 0.f}, Case{0.f, 0.f}, Case{0.35f, 0.35f}, Case{1.f, 1.f}, Case{7.f, 1.f},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0.f},
                   Case{std::numeric_limits<float>::infinity(), 1.f}}) {
        v->SetWeight(c.in);
        EXPECT_EQ(v->weight(), c.out) << c.in;
    }
}

TEST_F(VolumeTest, DrawsOverTheWholeViewAboveEverySpriteWithAlphaFollowingTheWeight) {
    GameObject* top = CreateGameObject("Top Sprite");
    auto* sr = top->AddComponent<SpriteRenderer>();
    sr->SetSprite("white");
    sr->sortingLayerName = "UI";
    // An order of 1,048,576 on a named layer must still lose to the volume, so the layer decides
    // before the order does.
    sr->sortingOrder = 1 << 20;

    Volume* v = CreateGameObject("Volume")->AddComponent<Volume>();
    v->tint = {0.1f, 0.f, 0.2f, 0.5f};
    v->SetWeight(0.6f);
    std::vector<SpriteDraw> draws = VolumeDraws();
    ASSERT_EQ(draws.size(), 2u) << "the tint and the vignette";
    const std::vector<SpriteDraw>& all = Graphics::Backend()->LastFrame();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.back().sprite->name, v->vignetteSprite) << "drawn last, over every sprite";

    // The height is twice the orthographic size, and the screen's shape makes the width about
    // 21.6. Draws may be larger than this but not smaller.
    const float viewH = 10.f, viewW = viewH * 1280.f / 592.f;
    for (const SpriteDraw& d : draws) {
        SCOPED_TRACE(d.sprite->name);
        const Vec2 size = d.sprite->WorldSize();
        EXPECT_GE(size.x * d.scale.x, viewW);
        EXPECT_GE(size.y * d.scale.y, viewH);
        EXPECT_NEAR(d.position.x, 3.f, 1e-4f);
        EXPECT_NEAR(d.position.y, 4.f, 1e-4f);
    }
    // The tint's own alpha of 0.5 is scaled by the weight to 0.3, while the vignette takes the
    // weight of 0.6 directly.
    EXPECT_FLOAT_EQ(draws[0].color.a, 0.5f * 0.6f);
    EXPECT_FLOAT_EQ(draws[1].color.a, 0.6f);

    cam->orthographicSize = 0.05f;  // zoomed into a point: the effect still covers the view
    draws = VolumeDraws();
    ASSERT_EQ(draws.size(), 2u);
    // The view is now 0.1 tall. The upper bound of 0.2 shows that the draw shrinks with the camera
    // and does not keep its earlier size of at least 10.
    EXPECT_GE(draws[1].sprite->WorldSize().y * draws[1].scale.y, 0.1f);
    EXPECT_LT(draws[1].sprite->WorldSize().y * draws[1].scale.y, 0.2f);
}

TEST_F(VolumeTest, NothingAtWeightZeroWhileDisabledOrOnceDestroyed) {
    Volume* v = CreateGameObject("Volume")->AddComponent<Volume>();
    v->SetWeight(0.f);
    EXPECT_TRUE(VolumeDraws().empty());
    v->SetWeight(1.f);
    EXPECT_EQ(VolumeDraws().size(), 2u);
    v->SetEnabled(false);
    EXPECT_TRUE(VolumeDraws().empty());
    v->SetEnabled(true);
    EXPECT_EQ(VolumeDraws().size(), 2u);
    Destroy(&v->gameObject());
    // A frame passes between Destroy and the check, so the removal is complete before the next
    // render.
    Frames(1);
    EXPECT_TRUE(VolumeDraws().empty()) << "its draw source leaves with it";
}

TEST_F(VolumeTest, NoCameraNoDraws) {
    Volume* v = CreateGameObject("Volume")->AddComponent<Volume>();
    // Full weight, so that the missing camera is the only reason left for an empty result.
    v->SetWeight(1.f);
    Destroy(&cam->gameObject());
    Frames(1);
    EXPECT_TRUE(VolumeDraws().empty());
}

}  // namespace
