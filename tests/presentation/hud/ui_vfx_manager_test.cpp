/*
 * Checks how particle effects are played inside the UI: who owns the manager instance, when an
 * effect is copied, how it is drawn and what it allocates. Effects wait inactive under a pixel
 * canvas, and a manager holds one for charging and one for merging. Playing with a parent clones
 * the effect into that parent, scaled and faded; playing without one runs the scene's own object
 * untouched. The later tests leave the manager out and look at the UI particle component itself,
 * through the recorded UI draws and a count of heap allocations around short stretches of code.
 */
#include "alloc_count.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/log.h"
#include "platform/particles.h"
#include "platform/base/random.h"
#include "platform/ui/ui_test_fixture.h"
#include "presentation/hud/ui_vfx_manager.h"

#include <algorithm>
#include <string>
#include <vector>

class UiVfxTest : public UiTest {
protected:
    GameObject* canvas = nullptr;

    void SetUp() override {
        UiTest::SetUp();
        RegisterGameTypes();
        // A fixed seed makes the random particle ranges come out the same on every run.
        Random::Seed(11);
        canvas = PixelCanvas();
    }

    // A scene effect object under the canvas, inactive as it would wait in a scene.
    UIParticle* SceneEffect(const std::string& name, Vec2 at) {
        // The box gives the effect a RectTransform, so it is laid out in canvas units like other
        // UI.
        RectTransform* r = Box(name, &canvas->transform(), {0.f, 0.f}, at, {200.f, 200.f});
        GameObject& go = r->gameObject();
        go.SetActive(false);
        auto* ps = go.AddComponent<ParticleSystem>();
        // With this off, activating the object emits nothing by itself; a test has to call Play or
        // Emit.
        ps->playOnAwake = false;
        ps->looping = false;
        ps->sprite = "ui/vfx_sparkle";
        auto* up = go.AddComponent<UIParticle>();
        return up;
    }

    // Adds a manager to an object with its effects already set when it wakes. The object is
    // switched off for the assignment and then put back to the state it had, so this also works on
    // an object that is in use. For a second manager the returned pointer may already refer to a
    // removed component, so wrap it in a Ref before using it.
    static UIVFXManager* MakeManager(GameObject* on, UIParticle* charge, UIParticle* merge) {
        const bool was = on->activeSelf();
        on->SetActive(false);
        auto* m = on->AddComponent<UIVFXManager>();
        m->chargeVFX = charge;
        m->explosionVFX = merge;
        on->SetActive(was);
        return m;
    }
};

TEST_F(UiVfxTest, ASecondManagerRemovesOnlyItselfAndTheInstanceClearsWithItsOwner) {
    GameObject* a = CreateGameObject("VFX A");
    UIVFXManager* first = MakeManager(a, nullptr, nullptr);
    ASSERT_EQ(UIVFXManager::Instance(), first);

    GameObject* b = CreateGameObject("VFX B");
    auto* neighbour = b->AddComponent<CanvasGroup>();
    UIVFXManager* second = MakeManager(b, nullptr, nullptr);
    Ref<UIVFXManager> secondRef(second);
    EXPECT_FALSE(secondRef) << "the second manager is gone at once";
    // Destruction can finish at the end of a frame, so one frame passes before checking that the
    // object and its neighbour really survived.
    Frames(1);
    Ref<GameObject> bRef(b);
    Ref<CanvasGroup> neighbourRef(neighbour);
    EXPECT_TRUE(bRef) << "its object stays";
    EXPECT_TRUE(neighbourRef) << "and so do the object's other components";
    EXPECT_EQ(UIVFXManager::Instance(), first);

    Destroy(a);
    // No frame has run since Destroy, so the instance has to clear at once and not at the end of
    // the frame.
    EXPECT_EQ(UIVFXManager::Instance(), nullptr) << "never reaches a destroyed manager";
    Frames(1);
    // Object b can take a manager again because its earlier one was removed while the object
    // stayed.
    UIVFXManager* third = MakeManager(b, nullptr, nullptr);
    EXPECT_EQ(UIVFXManager::Instance(), third) << "a later manager takes over";
}

TEST_F(UiVfxTest, PlayingUnderAParentMakesAnOwnedScaledCopyBehindAnAlphaGroup) {
    UIParticle* source = SceneEffect("Charge VFX", {100.f, 100.f});
    // Three different axes show that the scale argument multiplies each one: {2, 1, 4} * 0.5 = {1,
    // 0.5, 2}.
    source->scale3D = {2.f, 1.f, 4.f};
    ParticleSystem* sps = source->particleSystem();
    // These settings are compared one by one with the copy below. A setting added to
    // ParticleSystem needs a line in both places, or a copy that drops it goes unnoticed.
    sps->duration = 0.7f;
    sps->startLifetime = MinMaxFloat::Range(0.4f, 0.9f);
    sps->startSpeed = MinMaxFloat::Range(-50.f, -20.f);
    sps->startSize = MinMaxFloat::Constant(0.4f);
    sps->startRotation = MinMaxFloat::Range(0.f, 90.f);
    sps->angularVelocity = MinMaxFloat::Constant(30.f);
    sps->startColor = {1.f, 0.8f, 0.2f, 1.f};
    sps->gravityModifier = 3.f;
    sps->rateOverTime = 40.f;
    sps->bursts = {{0.f, 7}};
    sps->shape = ParticleShape::Circle;
    sps->radius = 60.f;
    sps->colorOverLifetime = true;
    sps->colorEnd = Color::Clear();
    sps->sizeOverLifetime = true;
    sps->sizeEnd = 0.25f;
    sps->sortingOrder = 4;
    UIVFXManager* m = MakeManager(CreateGameObject("VFX"), source, nullptr);

    RectTransform* slot = Box("Slot", &canvas->transform(), {1.f, 1.f}, {-150.f, -120.f}, {80.f, 80.f});
    UIParticle* copy = m->PlayCharge(&slot->transform(), 0.5f, 0.3f);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, source) << "a copy, not the scene's object";
    EXPECT_EQ(copy->transform().parent(), &slot->transform());
    // The copy sits at the slot's own origin; the source's {100, 100} placement is not carried
    // over.
    EXPECT_EQ(copy->transform().localPosition(), Vec2(0.f, 0.f));
    EXPECT_EQ(copy->transform().position(), slot->transform().position()) << "no world position kept";
    EXPECT_EQ(copy->scale3D, Vec3(1.f, 0.5f, 2.f));
    EXPECT_FALSE(copy->raycastTarget);
    // Fetches the whole list, since a single GetComponent would hide a second group added by
    // mistake.
    std::vector<CanvasGroup*> groups = copy->gameObject().GetComponents<CanvasGroup>();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FLOAT_EQ(groups[0]->alpha, 0.3f);
    EXPECT_FALSE(groups[0]->interactable);
    EXPECT_FALSE(groups[0]->blocksRaycasts);
    EXPECT_TRUE(copy->gameObject().activeInHierarchy());
    EXPECT_TRUE(copy->isPlaying());

    ParticleSystem* cps = copy->particleSystem();
    ASSERT_NE(cps, nullptr);
    EXPECT_EQ(cps->duration, sps->duration);
    EXPECT_EQ(cps->looping, sps->looping);
    EXPECT_EQ(cps->playOnAwake, sps->playOnAwake);
    EXPECT_EQ(cps->startLifetime.max, 0.9f);
    EXPECT_TRUE(cps->startLifetime.twoConstants);
    EXPECT_EQ(cps->startSpeed.min, -50.f);
    // A Constant keeps its value in min, so min is enough to compare here and for angularVelocity;
    // for the ranges one end is checked.
    EXPECT_EQ(cps->startSize.min, 0.4f);
    EXPECT_EQ(cps->startRotation.max, 90.f);
    EXPECT_EQ(cps->angularVelocity.min, 30.f);
    EXPECT_EQ(cps->startColor, sps->startColor);
    EXPECT_EQ(cps->gravityModifier, 3.f);
    EXPECT_EQ(cps->rateOverTime, 40.f);
    ASSERT_EQ(cps->bursts.size(), 1u);
    EXPECT_EQ(cps->bursts[0].count, 7);
    EXPECT_EQ(cps->shape, ParticleShape::Circle);
    EXPECT_EQ(cps->radius, 60.f);
    EXPECT_TRUE(cps->colorOverLifetime);
    EXPECT_EQ(cps->colorEnd, Color::Clear());
    EXPECT_TRUE(cps->sizeOverLifetime);
    EXPECT_EQ(cps->sizeEnd, 0.25f);
    EXPECT_EQ(cps->sprite, "ui/vfx_sparkle");
    EXPECT_EQ(cps->sortingOrder, 4);

    // The scene's own object is left as it was.
    EXPECT_FALSE(source->gameObject().activeSelf());
    EXPECT_EQ(source->scale3D, Vec3(2.f, 1.f, 4.f));
    EXPECT_TRUE(source->raycastTarget);
    EXPECT_EQ(source->GetComponent<CanvasGroup>(), nullptr);
    // Playing the copy must not start the source, which stays ready as the pattern for the next
    // copy.
    EXPECT_FALSE(sps->isPlaying());

    // The copy shows in the UI pass, faded by its group; the caller removes it.
    Frames(3);
    // The burst of 7 at time 0 and the rate of 40 per second give particles within these few
    // frames.
    EXPECT_GT(cps->particleCount(), 0);
    const UiDraw* d = FindDraw("Charge VFX");
    ASSERT_NE(d, nullptr);
    ASSERT_FALSE(d->vertices.empty());
    // Vertex alpha is the particle's alpha times the group's. Particles start at 1 and fade
    // towards clear, so 1 * 0.3 is the ceiling and not the expected value; the small extra allows
    // for rounding.
    for (const UiDrawVertex& v : d->vertices) EXPECT_LE(v.color.a, 0.3f + 1e-4f);
    Destroy(&copy->gameObject());
    Frames(1);
    EXPECT_EQ(FindDraw("Charge VFX"), nullptr);
    // Destroying the copy leaves the source alive, so the manager can play it again.
    EXPECT_TRUE(Ref<UIParticle>(source));
}

TEST_F(UiVfxTest, ACopyReusesTheSourcesCanvasGroupAndCopiesChildEffects) {
    UIParticle* source = SceneEffect("Merge VFX", {300.f, 200.f});
    auto* ownGroup = source->gameObject().AddComponent<CanvasGroup>();
    // Set to true on purpose: the false found on the copy can then only come from PlayMerge, not
    // from the copying.
    ownGroup->interactable = true;
    GameObject* child = UI::CreateObject("Sparks", &source->transform());
    child->transform().SetLocalPosition({12.f, -8.f});
    child->AddComponent<ParticleSystem>()->playOnAwake = false;
    // Disabled on the source, so that the copy can be seen to keep the flag.
    child->AddComponent<UIParticle>()->SetEnabled(false);
    UIVFXManager* m = MakeManager(CreateGameObject("VFX"), nullptr, source);

    RectTransform* slot = Box("Slot", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {50.f, 50.f});
    UIParticle* copy = m->PlayMerge(&slot->transform(), 2.f, 0.6f);
    ASSERT_NE(copy, nullptr);
    std::vector<CanvasGroup*> groups = copy->gameObject().GetComponents<CanvasGroup>();
    ASSERT_EQ(groups.size(), 1u) << "the copied group is used, not a second one";
    EXPECT_FLOAT_EQ(groups[0]->alpha, 0.6f);
    EXPECT_FALSE(groups[0]->interactable);
    EXPECT_FALSE(groups[0]->blocksRaycasts);

    ASSERT_EQ(copy->transform().childCount(), 1);
    GameObject& copiedChild = copy->transform().GetChild(0)->gameObject();
    EXPECT_EQ(copiedChild.name, "Sparks");
    EXPECT_EQ(copiedChild.transform().localPosition(), Vec2(12.f, -8.f));
    ASSERT_NE(copiedChild.GetComponent<ParticleSystem>(), nullptr);
    // The child has playOnAwake off and its UIParticle disabled, so it runs only because playing
    // the effect reaches the particle systems below it.
    EXPECT_TRUE(copiedChild.GetComponent<ParticleSystem>()->isPlaying()) << "playing the effect plays all of it";
    ASSERT_NE(copiedChild.GetComponent<UIParticle>(), nullptr);
    EXPECT_FALSE(copiedChild.GetComponent<UIParticle>()->enabled()) << "enabled flags are copied";
    EXPECT_EQ(copiedChild.GetComponent<UIParticle>()->scale3D, Vec3(2.f, 2.f, 2.f)) << "a layer scales with the effect";
    EXPECT_FALSE(copiedChild.GetComponent<UIParticle>()->raycastTarget);
    EXPECT_EQ(source->transform().childCount(), 1) << "the source keeps its own child";
    EXPECT_FALSE(child->GetComponent<ParticleSystem>()->isPlaying());
}

TEST_F(UiVfxTest, WithoutAParentTheScenesOwnEffectPlaysUnchanged) {
    UIParticle* source = SceneEffect("Merge VFX", {300.f, 200.f});
    source->scale3D = {1.5f, 1.5f, 1.5f};
    const Vec2 where = source->transform().position();
    UIVFXManager* m = MakeManager(CreateGameObject("VFX"), nullptr, source);
    // Counted after the manager exists, so that only PlayMerge can change the number.
    const int objects = static_cast<int>(World::Get().ObjectCount());

    // Arguments that would show if they were used: a scale of 0.25 would turn 1.5 into 0.375.
    UIParticle* played = m->PlayMerge(nullptr, 0.25f, 0.1f);
    EXPECT_EQ(played, source);
    EXPECT_EQ(static_cast<int>(World::Get().ObjectCount()), objects) << "no copy is made";
    EXPECT_TRUE(source->gameObject().activeSelf());
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->scale3D, Vec3(1.5f, 1.5f, 1.5f)) << "scale is not applied";
    EXPECT_EQ(source->GetComponent<CanvasGroup>(), nullptr) << "alpha is not applied";
    EXPECT_TRUE(source->raycastTarget);
    EXPECT_EQ(source->transform().position(), where);
}

TEST_F(UiVfxTest, AMissingOrDestroyedEffectPlaysNothing) {
    UIParticle* source = SceneEffect("Charge VFX", {10.f, 10.f});
    UIVFXManager* m = MakeManager(CreateGameObject("VFX"), nullptr, nullptr);
    RectTransform* slot = Box("Slot", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {50.f, 50.f});
    // Counted once the source, the manager and the slot exist; any copy made below would raise it.
    const size_t objects = World::Get().ObjectCount();
    EXPECT_EQ(m->PlayCharge(nullptr, 1.f, 1.f), nullptr);
    EXPECT_EQ(m->PlayMerge(&slot->transform(), 1.f, 1.f), nullptr);
    EXPECT_EQ(UIVFXManager::PlayEffect(nullptr, &slot->transform(), 1.f, 1.f), nullptr);
    m->chargeVFX = source;
    // The manager's field still refers to the effect, but a destroyed target has to be treated
    // like an empty field.
    Destroy(&source->gameObject());
    EXPECT_EQ(m->PlayCharge(&slot->transform(), 1.f, 1.f), nullptr);
    EXPECT_EQ(slot->transform().childCount(), 0);
    // No frame has run since Destroy, so the source is still in the count and an equal number
    // means that nothing was created.
    EXPECT_EQ(World::Get().ObjectCount(), objects);
}

TEST_F(UiVfxTest, ParticlesDrawOverTheUiWhereTheyAreScaledAboutTheEffect) {
    // Added to the canvas before the effect, so it is drawn earlier and the effect should cover
    // it.
    Box("Panel", &canvas->transform(), {0.f, 0.f}, {0.f, 0.f}, {1280.f, 592.f})->gameObject().AddComponent<Image>();
    UIParticle* effect = SceneEffect("Spark", {400.f, 300.f});
    ParticleSystem* ps = effect->particleSystem();
    ps->shape = ParticleShape::Point;
    // With no speed and a point shape the particle stays exactly where it was emitted, which makes
    // its position predictable.
    ps->startSpeed = MinMaxFloat::Constant(0.f);
    ps->startSize = MinMaxFloat::Constant(0.5f);
    ps->startColor = {1.f, 0.5f, 0.25f, 1.f};
    // Leaves the single particle from Emit(1) as the only one, hence exactly four vertices below.
    ps->rateOverTime = 0.f;
    // The graphic's colour multiplies the particle's: alpha 1 * 0.5 = 0.5, while red and green
    // keep the particle's values.
    effect->SetColor({1.f, 1.f, 1.f, 0.5f});
    effect->scale3D = {2.f, 2.f, 2.f};
    effect->gameObject().SetActive(true);
    const Vec2 emitted = effect->transform().position();
    ps->Emit(1);
    // Particles live in world space: moving the effect leaves the particle behind, and the
    // effect's scale doubles its offset.
    effect->transform().SetPosition(emitted + Vec2{50.f, 0.f});
    Frames(1);
    const UiDraw* d = FindDraw("Spark");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->vertices.size(), 4u);
    EXPECT_EQ(d->sprite, Graphics::Sprites().Find("ui/vfx_sparkle"));
    // Starts inside out, so that the first vertex replaces both corners.
    Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
    for (const UiDrawVertex& v : d->vertices) {
        lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y)};
        hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y)};
        EXPECT_NEAR(v.color.r, 1.f, 0.01f);
        EXPECT_NEAR(v.color.g, 0.5f, 0.01f);
        EXPECT_NEAR(v.color.a, 0.5f, 0.01f);
    }
    const Vec2 centre = (lo + hi) * 0.5f;
    // The effect moved 50 to the right, so the particle lies at -50 from it. Doubled, that is
    // -100, and measured from the effect's new place it gives emitted.x + 50 - 100 = emitted.x -
    // 50.
    EXPECT_NEAR(centre.x, emitted.x - 50.f, 0.01f) << "the 50-pixel offset, doubled";
    EXPECT_NEAR(centre.y, emitted.y, 0.01f);
    // The sparkle's native size is 64 canvas units; size 0.5, doubled.
    EXPECT_NEAR(hi.x - lo.x, 64.f, 0.01f);
    EXPECT_NEAR(hi.y - lo.y, 64.f, 0.01f);
    const auto& ui = Graphics::Backend()->LastUiFrame();
    const UiDraw* panel = FindDraw("Panel");
    ASSERT_NE(panel, nullptr);
    // Both pointers lie in the same frame's draw list, so subtracting its start gives their
    // drawing order.
    EXPECT_GT(d - ui.data(), panel - ui.data()) << "drawn in the UI pass, over the panel before it";
    for (const SpriteDraw& w : Graphics::Backend()->LastFrame())
        EXPECT_NE(w.sprite, d->sprite) << "and not again in the world pass, at pixel coordinates";
}

TEST_F(UiVfxTest, TheEffectTemplatesPlayAsUiParticles) {
    // Opened before the templates are loaded, so warnings from loading count as well as those from
    // playing.
    LogCapture log;
    for (const char* name : {"ui/vfx_charge", "ui/vfx_merge"}) {
        const Template* t = Assets::GetTemplate(name);
        ASSERT_NE(t, nullptr) << name;
        GameObject* go = Assets::Instantiate(*t, &canvas->transform());
        ASSERT_NE(go, nullptr) << name;
        UIParticle* up = go->GetComponent<UIParticle>();
        ASSERT_NE(up, nullptr) << name;
        ASSERT_NE(up->particleSystem(), nullptr) << name;
        EXPECT_FALSE(up->raycastTarget) << name;
        EXPECT_NE(Graphics::Sprites().Find(up->particleSystem()->sprite), nullptr) << name;
        EXPECT_FALSE(up->isPlaying()) << name << " waits to be played";
        up->Play();
        // The templates set their own emission, so a few frames are allowed for the first
        // particles to appear.
        Frames(6);
        EXPECT_GT(up->particleSystem()->particleCount(), 0) << name;
        // Removed before the next template is built, so the two effects never run together.
        Destroy(go);
        Frames(1);
    }
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(UiVfxTest, AnEffectKeepsRoomForEveryParticleItsSettingsCanShowAtOnce) {
    struct Case {
        int burst;
        float rate;
    };
    Graphics::Sprites().Get("ui/vfx_sparkle");  // painted once, before anything is counted
    // Burst only, rate only and both: 40 + 0 = 40, 0 + 30 = 30 and 12 + 8 = 20 particles.
    for (const Case c : {Case{40, 0.f}, Case{0, 30.f}, Case{12, 8.f}}) {
        UIParticle* effect = SceneEffect("Burst", {400.f, 300.f});
        ParticleSystem* ps = effect->particleSystem();
        ps->rateOverTime = c.rate;
        ps->duration = 1.f;
        // One second of life at a given rate means that as many particles are alive as are emitted
        // in a second, so the rate can be added to the burst as a plain count.
        ps->startLifetime = MinMaxFloat::Constant(1.f);
        if (c.burst > 0) ps->bursts.push_back({0.f, c.burst});
        // Activated after the settings are in place, because the room kept depends on them.
        effect->gameObject().SetActive(true);
        const int most = c.burst + static_cast<int>(c.rate);
        ps->Emit(most);
        // Read after Emit, so that the count covers nothing but building the mesh.
        const long before = TestAllocations();
        // A particle is one quad of four vertices.
        const size_t quads = effect->mesh().vertices.size() / 4;
        EXPECT_EQ(TestAllocations() - before, 0) << c.burst << " " << c.rate;
        EXPECT_EQ(quads, static_cast<size_t>(most)) << c.burst << " " << c.rate;
        Destroy(&effect->gameObject());
        Frames(1);
    }
}

TEST_F(UiVfxTest, AnEffectWithManySystemsPlaysAndStopsWithoutTheHeap) {
    // Its systems are added after the effect, as a copied effect's children come after it.
    UIParticle* effect = SceneEffect("Burst", {100.f, 100.f});
    // The effect's own system plus the eleven added below, twelve in all.
    std::vector<ParticleSystem*> systems{effect->particleSystem()};
    for (int i = 0; i < 11; ++i) {
        RectTransform* r = Box("Spark " + std::to_string(i), &effect->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {20.f, 20.f});
        auto* ps = r->gameObject().AddComponent<ParticleSystem>();
        ps->playOnAwake = false;
        ps->looping = false;
        systems.push_back(ps);
    }
    // Has to follow the loop: the room must fit the systems that exist by now, not just the first
    // one.
    effect->ReserveStorage();  // as the scene's load does for every graphic
    effect->gameObject().SetActive(true);
    const long before = TestAllocations();
    effect->Stop();
    // Kept in a variable so that the test macros, which may allocate, stay outside the counted
    // stretch.
    const bool playingAfterStop = effect->isPlaying();
    EXPECT_EQ(TestAllocations() - before, 0) << "the systems list had its room made at load";
    EXPECT_FALSE(playingAfterStop);
    effect->Play();
    EXPECT_TRUE(effect->isPlaying());
    // One playing system could be enough for isPlaying, so the systems are checked one by one.
    EXPECT_TRUE(std::all_of(systems.begin(), systems.end(), [](const ParticleSystem* ps) { return ps->isPlaying(); }));
}
