/*
 * Tests outlines at two levels: the Outline component, which puts a second sprite renderer under
 * each target, and OutlineMaterials, the pool those renderers take their material instances from.
 * The fixture tests make guns or templates in a world with a headless renderer and read back
 * draws, material values and log counts. The plain tests drive the pool directly. The pool
 * outlives a single test, so tests either compare counts with a baseline taken at their start or
 * use a base material of their own. Destroyed objects are given a frame to run before the pool's
 * counts are read.
 */
#include "alloc_count.h"
#include "platform/log.h"
#include "platform/object_memory.h"
#include "platform/render.h"
#include "weapon_fixture.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace {
// Graphics starts after the base fixture is set up and stops before it is torn down, so rendering
// stays within the span of the world it draws. The camera is made last, once both exist.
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
    // Returns the draws by value, so a test can hold the list of one frame while it renders the
    // next.
    static std::vector<SpriteDraw> Frame() {
        Graphics::RenderFrame();
        return Graphics::Backend()->LastFrame();
    }
    // Uses EXPECT because ASSERT can only be used in a function returning void. When the asset is
    // absent, the failure is recorded and an empty material stands in, so the caller still gets a
    // valid reference.
    static const Material& ShippedOutline() {
        const Material* m = Assets::Get<Material>("materials/outline");
        EXPECT_NE(m, nullptr);
        static const Material none;
        return m ? *m : none;
    }
    // Instances held by copies.
    static size_t Held(const Material& base) { return OutlineMaterials::Made(base) - OutlineMaterials::Idle(base); }
    // Needs a gun that has an Outline; the component is used unchecked. The result is the copy
    // made for the gun's own object, not for any added target.
    static SpriteRenderer* CopyOn(Gun* g) { return g->GetComponent<Outline>()->CopyOf(&g->gameObject()); }
};

// A base of its own, so what a test counts is its own; never freed, as the pool keys on it.
Material* NewBase(const char* assetName) {
    auto* m = new Material();
    m->assetName = assetName;
    m->shader = "SpriteOutline";
    // The reuse test reads this 0.03 back from the base after writing 2 to an instance, so the two
    // must change together.
    m->SetFloat("_OutlineWidth", 0.03f);
    m->SetColor("_OutlineColor", Color{1.f, 0.9f, 0.2f, 1.f});
    return m;
}

// A round of keeping no other run of a test has used (the tests may be repeated in one process).
std::uint64_t FreshRound() {
    static std::uint64_t round = 0x0071e1000000;
    return ++round;
}

// Compares by index, so the order of the properties must match as well as their values. The size
// checks come first to keep the loops in range, and they also catch a property left over from an
// earlier use. A failed ASSERT leaves this helper only; the calling test goes on.
void ExpectSameValues(const Material& got, const Material& want) {
    EXPECT_EQ(got.assetName, want.assetName);
    EXPECT_EQ(got.shader, want.shader);
    ASSERT_EQ(got.floats.size(), want.floats.size());
    for (size_t i = 0; i < want.floats.size(); ++i) {
        EXPECT_EQ(got.floats[i].name, want.floats[i].name) << i;
        EXPECT_EQ(got.floats[i].value, want.floats[i].value) << want.floats[i].name;
    }
    ASSERT_EQ(got.colors.size(), want.colors.size());
    for (size_t i = 0; i < want.colors.size(); ++i) {
        EXPECT_EQ(got.colors[i].name, want.colors[i].name) << i;
        EXPECT_EQ(got.colors[i].value, want.colors[i].value) << want.colors[i].name;
    }
}
}  // namespace

TEST_F(OutlineTest, TheCopySitsUnderItsTargetWithItsOwnMaterial) {
    Gun* a = Rifle({0.f, 0.f});
    // The second gun is there to show that showing the first one's outline leaves other copies
    // alone.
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
    // A lower sorting order is drawn earlier, so the sprite covers the middle of its outline.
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
    // A static body stays where it is put, so the band's offsets can be measured from the rifle's
    // transform.
    rifle->body()->SetType(BodyType::Static);
    const SpriteRenderer* sr = rifle->GetComponent<SpriteRenderer>();
    // Adds 1 for each draw whose silhouette suffix agrees with the flag. A frame of eight band
    // draws and the rifle gives 8 for true and 1 for false.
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
    // firstBand starts past the last index so that min can only lower it. If no rifle draw is
    // found, rifleAt stays 0 and the order check after the loop fails, as no index is below 0.
    size_t rifleAt = 0, firstBand = shown.size();
    for (size_t i = 0; i < shown.size(); ++i) {
        const SpriteDraw& d = shown[i];
        if (!d.sprite->name.ends_with("#silhouette")) {
            rifleAt = i;
            continue;
        }
        firstBand = std::min(firstBand, i);
        // Each band draw is the silhouette shifted from the rifle by the outline width, whatever
        // its direction. The tolerance allows for float rounding.
        EXPECT_NEAR((d.position - rifle->transform().position()).Magnitude(), width, 1e-4f);
        EXPECT_FLOAT_EQ(d.color.r, colour.r);
        EXPECT_FLOAT_EQ(d.color.b, colour.b);
        // The silhouette keeps the shape and paints it white.
        ASSERT_EQ(d.sprite->image.rgba.size(), sr->GetSprite()->image.rgba.size());
        // Four bytes make a pixel, with red at p and alpha at p + 3. Alpha must match everywhere,
        // while the colour matters only where the pixel shows.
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
    // The rifle's own object is already a target, so adding the scope makes two copies.
    rifle->AddOutline(extra);
    EXPECT_EQ(o->outlineCopies.size(), 2u);
    {
        LogCapture log;
        rifle->AddOutline(extra);
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << "outlined twice is a data error";
        EXPECT_EQ(o->outlineCopies.size(), 2u);
        // This object has no SpriteRenderer to copy. That is only a warning, while the duplicate
        // above is an error.
        rifle->AddOutline(CreateGameObject("Bare"));
        EXPECT_EQ(log.Count(LogLevel::Warning), 1) << "nothing to outline";
    }
    rifle->ShowOutline();
    EXPECT_FLOAT_EQ(o->CopyOf(extra)->material->GetFloat("_ShowOutline"), 1.f);
    // Fetched before the removal, since CopyOf returns null for the target afterwards. No frame
    // runs before the next check, so the copy must stop being alive at once.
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
    // Kept inactive while the targets and material name are set, so that both are in place when
    // activation builds the copies. The log capture also starts before that moment and so sees the
    // warning.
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

TEST(OutlineMaterials, AnInstanceTakenAgainHoldsJustTheBaseValues) {
    Material* base = NewBase("materials/reused outline");
    std::shared_ptr<Material> first = OutlineMaterials::Take(*base);
    ExpectSameValues(*first, *base);
    // What a copy does to its own instance while it has it.
    first->SetFloat("_ShowOutline", 1.f);
    first->SetFloat("_OutlineWidth", 0.5f);
    first->SetColor("_OutlineColor", Color{1.f, 0.f, 0.f, 1.f});
    // The base has no such colour, so taking the instance again must drop added properties as well
    // as restore changed ones.
    first->SetColor("_Tint", Color{0.f, 1.f, 0.f, 1.f});
    first->shader = "Sprite";
    first->assetName = "changed";
    // Kept only to compare addresses once the holder has let go.
    const Material* raw = first.get();
    EXPECT_EQ(OutlineMaterials::Idle(*base), 0u);
    first.reset();
    EXPECT_EQ(OutlineMaterials::Idle(*base), 1u) << "given back with its holder";

    std::shared_ptr<Material> again = OutlineMaterials::Take(*base);
    EXPECT_EQ(again.get(), raw) << "the idle one is taken";
    ExpectSameValues(*again, *base);
    EXPECT_EQ(OutlineMaterials::Made(*base), 1u);

    // The first instance is still held by `again`, so nothing is idle and a second has to be made.
    std::shared_ptr<Material> other = OutlineMaterials::Take(*base);
    EXPECT_NE(other.get(), again.get()) << "one held is never handed out";
    EXPECT_EQ(OutlineMaterials::Made(*base), 2u);
    // The base itself is not touched by its instances.
    other->SetFloat("_OutlineWidth", 2.f);
    EXPECT_FLOAT_EQ(base->GetFloat("_OutlineWidth"), 0.03f);
}

TEST(OutlineMaterials, EachBaseHasItsOwnInstances) {
    Material* plain = NewBase("materials/plain outline");
    Material* wide = NewBase("materials/wide outline");
    wide->SetFloat("_OutlineWidth", 0.2f);
    // An extra float gives this base two against the one of `plain`, so a mix-up of instances
    // would show in the size check.
    wide->SetFloat("_Glow", 3.f);
    OutlineMaterials::Take(*plain).reset();  // one of `plain` idle
    std::shared_ptr<Material> w = OutlineMaterials::Take(*wide);
    ExpectSameValues(*w, *wide);
    EXPECT_EQ(OutlineMaterials::Made(*plain), 1u);
    EXPECT_EQ(OutlineMaterials::Idle(*plain), 1u) << "an idle instance of another base is not taken";
    EXPECT_EQ(OutlineMaterials::Made(*wide), 1u);
    w.reset();
    // Both bases have an idle instance by now, and the one taken must still be that of `plain`.
    ExpectSameValues(*OutlineMaterials::Take(*plain), *plain);
}

TEST(OutlineMaterials, RoomKeptIsCountedPerRoundOfKeeping) {
    Material* base = NewBase("materials/kept outline");
    ObjectMemory::BeginKeeping(FreshRound());
    OutlineMaterials::KeepRoom(*base, 3);
    EXPECT_EQ(OutlineMaterials::Made(*base), 3u);
    EXPECT_EQ(OutlineMaterials::Idle(*base), 3u);
    OutlineMaterials::KeepRoom(*base, 2);
    EXPECT_EQ(OutlineMaterials::Idle(*base), 5u) << "asks of one round add up";
    // A kept instance has the base's values when taken, whatever room it was given.
    std::shared_ptr<Material> held = OutlineMaterials::Take(*base);
    ExpectSameValues(*held, *base);
    // One of the five instances is held, so four are idle as the new round begins.
    ObjectMemory::BeginKeeping(FreshRound());
    OutlineMaterials::KeepRoom(*base, 4);
    EXPECT_EQ(OutlineMaterials::Made(*base), 5u) << "a later round counts what is idle";
    // The round now asks for 4 + 1 = 5 with four idle, so one more is made: six in all, five idle
    // and one held.
    OutlineMaterials::KeepRoom(*base, 1);
    EXPECT_EQ(OutlineMaterials::Made(*base), 6u);
    EXPECT_EQ(OutlineMaterials::Idle(*base), 5u);
}

TEST_F(OutlineTest, ACopysInstanceGoesBackWhenItsObjectIsDestroyed) {
    const Material& base = ShippedOutline();
    // Other holders may exist already, so the checks below count from this baseline.
    const size_t held = Held(base);
    Gun* a = Rifle({0.f, 0.f});
    Gun* b = Rifle({0.f, 1.f});
    EXPECT_EQ(Held(base), held + 2);
    const Material* fromA = CopyOn(a)->material.get();
    a->ShowOutline();
    Destroy(&a->gameObject());
    // The count is read after a frame has run, which lets the destruction finish and the instance
    // return.
    Frames(1);
    EXPECT_EQ(Held(base), held + 1);
    // The next copy takes it back (or another idle one) with the base's values, hidden.
    Gun* c = Rifle({0.f, 2.f});
    const Material* fromC = CopyOn(c)->material.get();
    EXPECT_EQ(Held(base), held + 2);
    EXPECT_NE(fromC, CopyOn(b)->material.get());
    // The -1 default tells a property that is absent from one stored as 0.
    EXPECT_FLOAT_EQ(fromC->GetFloat("_ShowOutline", -1.f), 0.f);
    ExpectSameValues(*fromC, base);
    if (OutlineMaterials::Idle(base) == 0) {
        EXPECT_EQ(fromC, fromA) << "the only idle one was A's";
    }
    Destroy(&b->gameObject());
    Destroy(&c->gameObject());
    Frames(1);
    EXPECT_EQ(Held(base), held);
}

TEST_F(OutlineTest, OutlinesMadeOneAfterAnotherDoNotGrowThePool) {
    const Material& base = ShippedOutline();
    std::vector<std::pair<Gun*, bool>> alive;  // with whether it was shown
    size_t highWater = 0;
    for (int i = 0; i < 24; ++i) {
        // Two or three alive at a time, the oldest going as a new one comes.
        Gun* g = Rifle({static_cast<float>(i % 3), 0.f});
        ASSERT_NE(g, nullptr);
        ASSERT_FLOAT_EQ(CopyOn(g)->material->GetFloat("_ShowOutline", -1.f), 0.f) << "made hidden, " << i;
        // Every second gun is shown, so instances come back to the pool with the flag set. The gun
        // made at i = 4 may get the one gun 1 had shown, and must still start hidden.
        if (i % 2) g->ShowOutline();
        alive.emplace_back(g, i % 2 == 1);
        if (alive.size() == 3) {
            Destroy(&alive.front().first->gameObject());
            alive.erase(alive.begin());
        }
        Frames(1);
        // Three guns are first alive together at i = 2, and the oldest then goes, so i = 3 can
        // already reuse its instance. The twenty guns after that must not raise the count.
        if (i == 3) highWater = OutlineMaterials::Made(base);
    }
    EXPECT_EQ(OutlineMaterials::Made(base), highWater);
    for (const auto& [g, shown] : alive)
        EXPECT_FLOAT_EQ(CopyOn(g)->material->GetFloat("_ShowOutline", -1.f), shown ? 1.f : 0.f) << "each its own";
}

TEST_F(OutlineTest, RoomIsKeptForTheOutlinesATemplateAndItsNestedOnesMake) {
    Assets::AddAsset("materials/test_kept_outline",
                     nlohmann::json::parse(R"({"type": "Material", "shader": "SpriteOutline",
                                               "floats": [{"name": "_OutlineWidth", "value": 0.05}]})"));
    Assets::AddTemplate("test/kept_outline_crate", nlohmann::json::parse(R"({"objects": [
        {"id": 1, "name": "Crate", "components": [
            {"type": "SpriteRenderer", "sprite": "weapons/test_rifle"},
            {"type": "Outline", "_outlineTargets": [{"ref": 1}, {"ref": 2}], "_outlineMaterial": "materials/test_kept_outline"}]},
        {"id": 2, "name": "A Lid Of Some Length", "parent": 1, "components": [
            {"type": "SpriteRenderer", "sprite": "weapons/test_rifle"}]}]})"));
    // The nested entry renames the crate, and its copy must take the new name. With the suffix
    // added, both copy names are too long for the usual small-string buffer, so the allocation
    // check at the end covers their text too.
    const Template* stack = Assets::AddTemplate("test/kept_outline_stack", nlohmann::json::parse(R"({"objects": [
        {"id": 1, "name": "Stack"},
        {"id": 2, "template": "test/kept_outline_crate", "parent": 1, "name": "A Crate Named At Length"}]})"));
    ASSERT_NE(stack, nullptr);
    const Material* base = Assets::Get<Material>("materials/test_kept_outline");
    ASSERT_NE(base, nullptr);
    // The round has to begin before either call, since room asked for is counted within the
    // current round.
    ObjectMemory::BeginKeeping(FreshRound());
    Assets::KeepRoomFor(*stack, 3);
    Outline::KeepRoomFor(*stack, 3);
    // Three stacks, each with one nested crate of two targets, need 3 x 1 x 2 = 6 instances.
    EXPECT_EQ(OutlineMaterials::Idle(*base), 6u) << "an instance per copy";

    std::vector<GameObject*> made;
    for (int i = 0; i < 3; ++i) made.push_back(Assets::Instantiate(*stack, {static_cast<float>(i), 3.f}));
    EXPECT_EQ(OutlineMaterials::Made(*base), 6u);
    EXPECT_EQ(OutlineMaterials::Idle(*base), 0u);
    // This material has no _ShowOutline of its own, but a copy sets it to 0 on its instance when
    // made, so the expected values need it added.
    Material want(*base);
    want.SetFloat("_ShowOutline", 0.f);
    for (GameObject* s : made) {
        ASSERT_NE(s, nullptr);
        // The component sits on the nested crate, not on the stack's root, so the children are
        // searched.
        Outline* o = s->GetComponentInChildren<Outline>();
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->outlineCopies.size(), 2u);
        // Copies follow the order of _outlineTargets: the crate first, then its lid.
        EXPECT_EQ(o->outlineCopies[0].second->gameObject().name, "A Crate Named At Length Outline");
        EXPECT_EQ(o->outlineCopies[1].second->gameObject().name, "A Lid Of Some Length Outline");
        for (const auto& [target, copy] : o->outlineCopies) {
            EXPECT_EQ(copy->transform().parent(), &target->transform());
            ExpectSameValues(*copy->material, want);
        }
    }
    for (GameObject* s : made) Destroy(s);
    Frames(1);
    EXPECT_EQ(OutlineMaterials::Idle(*base), 6u);

    // Made again from the room the first ones gave back, the outlines allocate nothing (neither
    // does the rest, once the world's own lists have grown to a round of three).
    long during = -1;
    for (int round = 0; round < 2; ++round) {
        const long before = TestAllocations();
        // Writes into existing slots, as a push_back could allocate and be counted. Destroying and
        // running the frame stay outside the measured span.
        for (size_t i = 0; i < made.size(); ++i) made[i] = Assets::Instantiate(*stack, {static_cast<float>(i), 3.f});
        during = TestAllocations() - before;
        for (GameObject* s : made) Destroy(s);
        Frames(1);
    }
    // Each round overwrites `during`, so only the second is judged and the first serves as
    // warm-up.
    EXPECT_EQ(during, 0);
    // Nine stacks have been made by now, eighteen copies in all, from the same six instances.
    EXPECT_EQ(OutlineMaterials::Made(*base), 6u);
}
