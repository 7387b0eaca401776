#include "platform/log.h"
#include "platform/render.h"
#include "weapon_fixture.h"

#include <nlohmann/json.hpp>

namespace {
class OutlineTest : public WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        Graphics::Init(MakeHeadlessRenderer(400, 200));
        GameObject* cam = CreateGameObject("Main Camera");
        cam->AddComponent<Camera>()->orthographicSize = 2.f;
    }
    void TearDown() override {
        Graphics::Shutdown();
        WeaponTest::TearDown();
    }
    static std::vector<SpriteDraw> Frame() {
        Graphics::RenderFrame();
        return Graphics::Backend()->LastFrame();
    }
};
}  // namespace

TEST_F(OutlineTest, TheCopySitsUnderItsTargetWithItsOwnMaterial) {
    Gun* a = Rifle({0.f, 0.f});
    Gun* b = Rifle({0.f, 1.f});
    Outline* oa = a->GetComponent<Outline>();
    Outline* ob = b->GetComponent<Outline>();
    ASSERT_EQ(oa->outlineCopies.size(), 1u);
    SpriteRenderer* copy = oa->CopyOf(&a->gameObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->gameObject().name, "Test Rifle Outline");
    EXPECT_EQ(copy->transform().parent(), &a->transform());
    EXPECT_EQ(copy->transform().localPosition(), (Vec2{0.f, 0.f}));
    EXPECT_EQ(copy->sprite, a->GetComponent<SpriteRenderer>()->sprite);
    EXPECT_LT(copy->sortingOrder, a->GetComponent<SpriteRenderer>()->sortingOrder) << "behind the sprite";
    ASSERT_TRUE(copy->material);
    EXPECT_EQ(copy->material->shader, "SpriteOutline");
    EXPECT_NE(copy->material.get(), ob->CopyOf(&b->gameObject())->material.get()) << "an instance per copy";
    a->ShowOutline();
    EXPECT_FLOAT_EQ(copy->material->GetFloat("_ShowOutline"), 1.f);
    EXPECT_FLOAT_EQ(ob->CopyOf(&b->gameObject())->material->GetFloat("_ShowOutline"), 0.f);
    EXPECT_FLOAT_EQ(Assets::Get<Material>("materials/outline")->GetFloat("_ShowOutline"), 0.f) << "the asset is untouched";
}

TEST_F(OutlineTest, ShownTheBandIsDrawnAroundTheSpriteAndHiddenNothingIs) {
    Gun* rifle = Rifle({0.f, 0.f});
    rifle->body()->SetType(BodyType::Static);
    const SpriteRenderer* sr = rifle->GetComponent<SpriteRenderer>();
    auto drawsOf = [&](const std::vector<SpriteDraw>& frame, bool silhouette) {
        int n = 0;
        for (const SpriteDraw& d : frame) n += (d.sprite->name.ends_with("#silhouette") == silhouette);
        return n;
    };
    std::vector<SpriteDraw> hidden = Frame();
    EXPECT_EQ(drawsOf(hidden, true), 0) << "hidden: no band";
    EXPECT_EQ(drawsOf(hidden, false), 1) << "the rifle itself";

    rifle->ShowOutline();
    std::vector<SpriteDraw> shown = Frame();
    ASSERT_EQ(drawsOf(shown, true), 8);
    const Material* m = rifle->GetComponent<Outline>()->CopyOf(&rifle->gameObject())->material.get();
    const float width = m->GetFloat("_OutlineWidth");
    const Color colour = m->GetColor("_OutlineColor");
    size_t rifleAt = 0, firstBand = shown.size();
    for (size_t i = 0; i < shown.size(); ++i) {
        const SpriteDraw& d = shown[i];
        if (!d.sprite->name.ends_with("#silhouette")) {
            rifleAt = i;
            continue;
        }
        firstBand = std::min(firstBand, i);
        EXPECT_NEAR((d.position - rifle->transform().position()).Magnitude(), width, 1e-4f);
        EXPECT_FLOAT_EQ(d.color.r, colour.r);
        EXPECT_FLOAT_EQ(d.color.b, colour.b);
        // The silhouette keeps the shape and paints it white.
        ASSERT_EQ(d.sprite->image.rgba.size(), sr->GetSprite()->image.rgba.size());
        for (size_t p = 0; p < d.sprite->image.rgba.size(); p += 4) {
            ASSERT_EQ(d.sprite->image.rgba[p + 3], sr->GetSprite()->image.rgba[p + 3]);
            if (d.sprite->image.rgba[p + 3] > 0) {
                ASSERT_EQ(d.sprite->image.rgba[p], 255);
            }
        }
    }
    EXPECT_LT(firstBand, rifleAt) << "the band is drawn before the sprite over it";

    rifle->HideOutline();
    EXPECT_EQ(drawsOf(Frame(), true), 0);
}

TEST_F(OutlineTest, TargetsAreOutlinedOnceAndCanBeRemoved) {
    Gun* rifle = Rifle({0.f, 0.f});
    Outline* o = rifle->GetComponent<Outline>();
    GameObject* extra = CreateGameObject("Scope", &rifle->transform());
    extra->AddComponent<SpriteRenderer>()->SetSprite("weapons/test_rifle");
    rifle->AddOutline(extra);
    EXPECT_EQ(o->outlineCopies.size(), 2u);
    {
        LogCapture log;
        rifle->AddOutline(extra);
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << "outlined twice is a data error";
        EXPECT_EQ(o->outlineCopies.size(), 2u);
        rifle->AddOutline(CreateGameObject("Bare"));
        EXPECT_EQ(log.Count(LogLevel::Warning), 1) << "nothing to outline";
    }
    rifle->ShowOutline();
    EXPECT_FLOAT_EQ(o->CopyOf(extra)->material->GetFloat("_ShowOutline"), 1.f);
    GameObject* copy = &o->CopyOf(extra)->gameObject();
    EXPECT_TRUE(rifle->TryRemoveOutline(extra));
    EXPECT_FALSE(copy->IsAlive());
    EXPECT_EQ(o->CopyOf(extra), nullptr);
    EXPECT_FALSE(rifle->TryRemoveOutline(extra));
    rifle->AddOutline(extra);
    EXPECT_FLOAT_EQ(o->CopyOf(extra)->material->GetFloat("_ShowOutline"), 1.f) << "a new copy joins the shown state";
}

TEST_F(OutlineTest, AMissingMaterialFallsBackToAPlainOutline) {
    GameObject* go = CreateGameObject("Crate");
    go->SetActive(false);
    go->AddComponent<SpriteRenderer>()->SetSprite("weapons/test_rifle");
    auto* o = go->AddComponent<Outline>();
    o->_outlineTargets = {go};
    o->_outlineMaterial.name = "materials/none";
    LogCapture log;
    go->SetActive(true);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    ASSERT_NE(o->CopyOf(go), nullptr);
    EXPECT_EQ(o->CopyOf(go)->material->shader, "SpriteOutline");
}
