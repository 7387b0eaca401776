/*
 * Checks what reaches the render backend: camera point conversion, sorting-layer lookup, culling,
 * sorting groups, sprite lookup and draw order. The frame tests reset the World, start Graphics
 * with a backend, build a camera and renderers, call RenderFrame and read the SpriteDraw list
 * back, matching entries to renderers by creation sequence. World, Graphics and the layer names
 * are shared by the whole program, so Graphics::Init has to come before sprites are added, and a
 * test puts back at its end what it changed. Many steps change one thing and render again, because
 * a remembered result that has gone stale is the failure looked for.
 */
#include "platform/log.h"
#include "platform/render.h"
#include "platform/sdl/sdl_render.h"
#include "platform/sprites.h"
#include "platform/world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// An orthographicSize of 7 is half the view's height in world units, so 592 pixels cover 14 units,
// about 42.3 pixels each. The camera's own position must land on the middle pixel, 1280 / 2 = 640
// and 592 / 2 = 296, and a point one unit higher at about y = 338.
TEST(CameraPoints, ScreenPointsCountUpFromTheBottomLeftAndRoundTrip) {
    World::Reset();
    Graphics::Init(MakeHeadlessRenderer(1280, 592));
    GameObject* cam = CreateGameObject("Main Camera");
    auto* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 7.f;
    cam->transform().SetPosition({2.f, 4.f});
    const Vec2 centre = camera->WorldToScreenPoint({2.f, 4.f});
    EXPECT_NEAR(centre.x, 640.f, 1e-3f);
    EXPECT_NEAR(centre.y, 296.f, 1e-3f);
    const Vec2 above = camera->WorldToScreenPoint({2.f, 5.f});
    EXPECT_GT(above.y, centre.y) << "higher in the world is higher on screen";
    // The point lies off both axes of the camera, so a swapped or flipped axis in one direction
    // only would show. The round trip alone would not catch the same flip made in both directions,
    // which is why the comparison above is needed too.
    const Vec2 back = camera->ScreenToWorldPoint(camera->WorldToScreenPoint({-3.f, 1.5f}));
    EXPECT_NEAR(back.x, -3.f, 1e-4f);
    EXPECT_NEAR(back.y, 1.5f, 1e-4f);
    Graphics::Shutdown();
    World::Reset();
}

// Lookups are remembered between calls; a new layer list must still be honoured at once.
TEST(SortingLayersLookup, FollowsTheCurrentListAcrossRepeatedLookupsAndChanges) {
    // The layer list is global, so the current one is kept and put back at the end. The checks in
    // between are EXPECT rather than ASSERT: a failure does not leave the test early and skip that
    // last step.
    const std::vector<std::string> saved = SortingLayers::Names();
    SortingLayers::Set({"Back", "Default", "Characters", "Front"});
    EXPECT_EQ(SortingLayers::IndexOf("Characters"), 2);
    EXPECT_EQ(SortingLayers::IndexOf("Characters"), 2);
    EXPECT_EQ(SortingLayers::IndexOf("Back"), 0);
    EXPECT_EQ(SortingLayers::IndexOf("Front"), 3);
    // "Front" goes from index 3 to 0, "Back" disappears and "Characters" stays at 2, so one new
    // list covers a moved, a removed and an unchanged name.
    SortingLayers::Set({"Front", "Default", "Characters"});
    EXPECT_EQ(SortingLayers::IndexOf("Front"), 0);  // the name looked up last, now elsewhere
    EXPECT_EQ(SortingLayers::IndexOf("Characters"), 2);
    {
        // A remembered answer for "Back" would be 0, its place in the first list. The fallback is
        // the index of "Default", 1 here, so the two outcomes cannot be confused. The warning must
        // carry the missing name.
        LogCapture cap;
        EXPECT_EQ(SortingLayers::IndexOf("Back"), 1);  // gone: drawn on Default
        EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Back"));
    }
    // Asked again after the failed lookup, to show that falling back for one name does not disturb
    // the answer for another.
    EXPECT_EQ(SortingLayers::IndexOf("Front"), 0);
    SortingLayers::Set(saved);
}

namespace {
// A sprite renderer on its own object, posed in world space.
SpriteRenderer* PlaceRenderer(const std::string& sprite, Vec2 position, float rotation, Vec2 scale) {
    GameObject* go = CreateGameObject(sprite);
    go->transform().SetPosition(position);
    go->transform().SetRotation(rotation);
    // The object is created without a parent, so its local scale is also its world scale. The
    // culling test relies on this when it compares the recorded scale with the one passed in here.
    go->transform().SetLocalScale(scale);
    auto* r = go->AddComponent<SpriteRenderer>();
    r->sprite = sprite;
    return r;
}

// Draw entries hold no pointer to their renderer. The creation sequence identifies it, cut to 32
// bits because that is the width kept in the entry.
bool InFrame(const std::vector<SpriteDraw>& frame, const SpriteRenderer* r) {
    for (const SpriteDraw& d : frame)
        if (d.sequence == static_cast<uint32_t>(r->creationSequence())) return true;
    return false;
}
}  // namespace

// Sprites wholly outside the camera's view are left out of the frame; every sprite the
// rasteriser would put a pixel of on the screen is still there, exactly as before.
TEST(RenderFrameCulling, LeavesOutOnlySpritesTheScreenCannotShow) {
    World::Reset();
    Graphics::Init(MakeHeadlessRenderer(400, 200));
    // 2 x 1 world units, pivot at the left end: it reaches far on one side only.
    Graphics::Sprites().Add("test/bar", nlohmann::json::parse(
                                            R"({"size": [20, 10], "pixelsPerUnit": 10, "pivot": [0, 0.5], "shapes": [{}]})"));
    GameObject* cam = CreateGameObject("Main Camera");
    cam->AddComponent<Camera>()->orthographicSize = 5.f;  // 20 x 10 world units on screen
    cam->transform().SetPosition({100.f, 50.f});
    // The same camera written out by hand for PlaceSprite below. Position and size have to match
    // the two lines above, or the expected visibility would be worked out for another view than
    // the one rendered.
    const CameraView view{{100.f, 50.f}, 5.f, {}};

    struct Case {
        Vec2 position;
        float rotation;
        Vec2 scale;
    };
    std::vector<Case> cases;
    // The view spans 10 units either side of the camera and 5 up and down, so the offsets crowd
    // around those edges, where a wrong bound shows. At dx = -12.1 an unrotated bar of length 2
    // ends at -10.1, just outside, while at scale 3 it ends at -6.1, well inside. Turning by 180
    // degrees or mirroring makes it reach the other way. In all 14 x 9 x 4 x 3 = 1512 cases.
    for (float dx : {-13.f, -12.1f, -11.f, -10.5f, -10.f, -9.f, 0.f, 9.f, 10.f, 10.5f, 11.f, 12.1f, 13.f, 40.f})
        for (float dy : {-8.f, -7.1f, -6.f, -5.5f, 0.f, 5.5f, 6.f, 7.1f, 8.f})
            for (float rot : {0.f, 90.f, 180.f, 225.f})
                for (Vec2 scale : {Vec2{1.f, 1.f}, Vec2{-1.f, 1.f}, Vec2{3.f, 0.5f}})
                    cases.push_back({{100.f + dx, 50.f + dy}, rot, scale});
    std::vector<SpriteRenderer*> renderers;
    for (const Case& c : cases) renderers.push_back(PlaceRenderer("test/bar", c.position, c.rotation, c.scale));
    renderers.back()->color = {0.2f, 0.4f, 0.6f, 0.8f};
    Graphics::RenderFrame();
    // A reference to the backend's own list, not a copy, so everything wanted from this frame is
    // read before RenderFrame is called again further down.
    const std::vector<SpriteDraw>& frame = Graphics::Backend()->LastFrame();

    size_t visible = 0, farAway = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Transform& t = renderers[i]->transform();
        // Rebuilds the entry the service would have made for this renderer and asks PlaceSprite,
        // with the same 400 x 200 screen, whether it is visible. That gives an answer independent
        // of the culling, also for renderers that have no entry in the frame.
        SpriteDraw d;
        d.sprite = renderers[i]->GetSprite();
        d.position = t.position();
        d.rotation = t.rotation();
        d.scale = t.lossyScale();
        const bool shown = PlaceSprite(view, d, 400, 200).visible;
        const bool kept = InFrame(frame, renderers[i]);
        // The check runs one way only: visible must mean kept. A sprite just off the edge may be
        // kept or dropped, since culling is allowed to be generous but never to lose something the
        // screen shows.
        if (shown) {
            ++visible;
            EXPECT_TRUE(kept) << "a sprite the screen shows at " << c.position.x << ", " << c.position.y << " rot "
                              << c.rotation << " scale " << c.scale.x;
        }
        // Farther than the sprite's longest reach (6 units at scale 3) beyond every edge.
        if (std::fabs(c.position.x - 100.f) > 16.5f || std::fabs(c.position.y - 50.f) > 11.5f) {
            ++farAway;
            EXPECT_FALSE(kept) << "far off screen at " << c.position.x << ", " << c.position.y;
        }
    }
    // These counts keep the loop from passing on nothing: if the offsets were changed so that
    // hardly any case were visible or far away, the conditional checks above would seldom run.
    EXPECT_GT(visible, 100u);
    EXPECT_GT(farAway, 100u);
    EXPECT_LT(frame.size(), cases.size()) << "some were left out";

    // A kept sprite is recorded exactly as it always was.
    SpriteRenderer* centre = PlaceRenderer("test/bar", {100.5f, 50.25f}, 30.f, {-2.f, 1.5f});
    centre->color = {0.2f, 0.4f, 0.6f, 0.8f};
    centre->flipY = true;
    centre->sortingLayerName = "Characters";
    centre->sortingOrder = 7;
    Graphics::RenderFrame();
    const SpriteDraw* found = nullptr;
    for (const SpriteDraw& d : Graphics::Backend()->LastFrame())
        if (d.sequence == static_cast<uint32_t>(centre->creationSequence())) found = &d;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->sprite, centre->GetSprite());
    EXPECT_EQ(found->position, centre->transform().position());
    EXPECT_EQ(found->rotation, centre->transform().rotation());
    EXPECT_EQ(found->scale, Vec2(-2.f, 1.5f));
    EXPECT_EQ(found->color.b, 0.6f);
    EXPECT_EQ(found->color.a, 0.8f);
    EXPECT_FALSE(found->flipX);
    EXPECT_TRUE(found->flipY);
    EXPECT_EQ(found->sortingLayer, SortingLayers::IndexOf("Characters"));
    // No sorting group stands above this object, so the order is recorded as set, without the
    // group term that the sorting group test works out.
    EXPECT_EQ(found->order, 7);

    // Moving the camera brings a left-out sprite back.
    SpriteRenderer* far = PlaceRenderer("test/bar", {140.f, 50.f}, 0.f, {1.f, 1.f});
    Graphics::RenderFrame();
    ASSERT_FALSE(InFrame(Graphics::Backend()->LastFrame(), far));
    cam->transform().SetPosition({138.f, 50.f});
    Graphics::RenderFrame();
    EXPECT_TRUE(InFrame(Graphics::Backend()->LastFrame(), far));
    Graphics::Shutdown();
    World::Reset();
}

namespace {
// Gives the entry itself where InFrame only says whether there is one, and null when the renderer
// was left out. The pointer goes into the backend's list, so it is used before the next
// RenderFrame and looked up afresh after it.
const SpriteDraw* DrawOf(const SpriteRenderer* r) {
    for (const SpriteDraw& d : Graphics::Backend()->LastFrame())
        if (d.sequence == static_cast<uint32_t>(r->creationSequence())) return &d;
    return nullptr;
}
}  // namespace

// The group a renderer sorts in is remembered between frames; every change that gives it another
// group (a group made or destroyed above it, a re-parenting anywhere above it, also while the
// renderer is switched off) must show in the very next frame.
TEST(RenderFrameSortingGroups, FollowTheNearestGroupThroughEveryChangeAboveTheRenderer) {
    World::Reset();
    const std::vector<std::string> savedLayers = SortingLayers::Names();
    SortingLayers::Set({"Default", "Back", "Front"});
    Graphics::Init(MakeHeadlessRenderer(400, 200));
    Graphics::Sprites().Add("test/dot", nlohmann::json::parse(R"({"size": [4, 4], "pixelsPerUnit": 10, "shapes": [{}]})"));
    CreateGameObject("Main Camera")->AddComponent<Camera>()->orthographicSize = 5.f;

    GameObject* front = CreateGameObject("front");
    auto* frontGroup = front->AddComponent<SortingGroup>();
    frontGroup->sortingLayerName = "Front";
    frontGroup->sortingOrder = 3;
    GameObject* plain = CreateGameObject("plain");
    // The chain is holder, parent, leaf, with the renderer on the leaf. Two levels above it let a
    // change happen at the grandparent, where neither the renderer's object nor its direct parent
    // is touched.
    GameObject* holder = CreateGameObject("holder");
    GameObject* parent = CreateGameObject("parent", &holder->transform());
    GameObject* leaf = CreateGameObject("leaf", &parent->transform());
    auto* r = leaf->AddComponent<SpriteRenderer>();
    r->sprite = "test/dot";
    r->sortingOrder = 5;

    struct Expect {
        const char* after;
        const char* layer;
        int order;
    };
    // Renders one frame and compares the layer and order recorded in it. The ASSERT leaves only
    // this lambda when there is no entry, so the steps after it still run, and the text in `after`
    // tells which step failed.
    auto check = [&](const Expect& e) {
        Graphics::RenderFrame();
        const SpriteDraw* d = DrawOf(r);
        ASSERT_NE(d, nullptr) << e.after;
        EXPECT_EQ(d->sortingLayer, SortingLayers::IndexOf(e.layer)) << e.after;
        EXPECT_EQ(d->order, e.order) << e.after;
    };

    check({"no group above", "Default", 5});
    check({"a second frame with nothing changed", "Default", 5});
    holder->transform().SetParent(&front->transform());
    // Under a group the layer is the group's own, and the order is the group's order times 4096
    // plus the renderer's: 3 * 4096 + 5 = 12293. Whole groups thus stay apart as long as the
    // orders inside them are small against 4096.
    check({"a grandparent moved under a group", "Front", 3 * 4096 + 5});
    auto* backGroup = parent->AddComponent<SortingGroup>();
    backGroup->sortingLayerName = "Back";
    backGroup->sortingOrder = 1;
    check({"a nearer group made", "Back", 1 * 4096 + 5});
    // The test does not call World::EndOfFrame before the next check, so the group must stop
    // counting by the very next frame and not only once the world has cleared it away.
    Destroy(backGroup);
    check({"the nearer group destroyed", "Front", 3 * 4096 + 5});
    parent->transform().SetParent(&plain->transform());
    check({"the parent moved out from under the group", "Default", 5});
    // The move happens while the renderer is off and takes no part in drawing. Switching it on
    // again must not bring back the "Default" answer from the frame before.
    r->SetEnabled(false);
    parent->transform().SetParent(&front->transform());
    r->SetEnabled(true);
    check({"moved under the group while switched off", "Front", 3 * 4096 + 5});
    leaf->transform().SetParent(nullptr);
    check({"the renderer's own object made a root", "Default", 5});
    leaf->transform().SetParent(&front->transform());
    auto* own = leaf->AddComponent<SortingGroup>();
    own->sortingLayerName = "Back";
    own->sortingOrder = -2;
    // A group on the same object counts as the nearest one, ahead of "front" above it. A negative
    // group order works the same way: -2 * 4096 + 5 = -8187.
    check({"a group on the renderer's own object", "Back", -2 * 4096 + 5});
    Destroy(leaf->GetComponent<SortingGroup>());
    check({"its own group destroyed", "Front", 3 * 4096 + 5});
    auto* near = parent->AddComponent<SortingGroup>();
    near->sortingLayerName = "Back";
    near->sortingOrder = 2;
    leaf->transform().SetParent(&parent->transform());
    parent->transform().SetParent(&front->transform());
    check({"under a nearer group again", "Back", 2 * 4096 + 5});
    // Unlike Destroy, switching off leaves the component in place, so the search has to step over
    // it and go on upward, to "front" first and then, with that off as well, to no group at all.
    near->SetEnabled(false);
    check({"the nearer group switched off", "Front", 3 * 4096 + 5});
    frontGroup->SetEnabled(false);
    check({"every group above switched off", "Default", 5});
    near->SetEnabled(true);
    check({"the nearer group switched on again", "Back", 2 * 4096 + 5});

    Graphics::Shutdown();
    SortingLayers::Set(savedLayers);
    World::Reset();
}

// The sprite a renderer draws is remembered between frames, yet a name written straight into the
// field, through SetSprite, or one the library lacks (drawn as the placeholder) shows at once.
TEST(RenderFrameSprites, DrawTheSpriteTheRendererNamesThisFrame) {
    World::Reset();
    Graphics::Init(MakeHeadlessRenderer(400, 200));
    const char* desc = R"({"size": [4, 4], "pixelsPerUnit": 10, "shapes": [{}]})";
    Graphics::Sprites().Add("test/a-long-name-kept-on-the-heap", nlohmann::json::parse(desc));
    Graphics::Sprites().Add("test/b-long-name-kept-on-the-heap", nlohmann::json::parse(desc));
    Graphics::Sprites().Add("test/c", nlohmann::json::parse(desc));
    CreateGameObject("Main Camera")->AddComponent<Camera>()->orthographicSize = 5.f;
    auto* r = CreateGameObject("r")->AddComponent<SpriteRenderer>();
    struct Step {
        const char* name;
        bool throughSetter;
    };
    // The steps cover a name repeated, one long name replaced by another of equal length that
    // differs in a single letter, a change through the setter, and names never added. Comparing
    // lengths alone would miss the second. The last step returns to the first name after several
    // lookups that found nothing.
    const Step steps[] = {{"test/a-long-name-kept-on-the-heap", false}, {"test/a-long-name-kept-on-the-heap", false},
                          {"test/b-long-name-kept-on-the-heap", false}, {"test/c", true},
                          {"test/none", false},                        {"missing", false},
                          {"test/none", true},                         {"test/a-long-name-kept-on-the-heap", false}};
    LogCapture quiet;
    for (const Step& s : steps) {
        if (s.throughSetter) r->SetSprite(s.name);
        else r->sprite = s.name;
        Graphics::RenderFrame();
        const SpriteDraw* d = DrawOf(r);
        ASSERT_NE(d, nullptr) << s.name;
        // Compares addresses: the entry must point at the very object the library returns for the
        // name at this moment, not at an equal one.
        EXPECT_EQ(d->sprite, &Graphics::Sprites().Get(s.name)) << s.name;
    }
    r->sprite.clear();
    Graphics::RenderFrame();
    EXPECT_EQ(DrawOf(r), nullptr) << "no name, nothing drawn";
    Graphics::Shutdown();
    World::Reset();
}

namespace {
// Keeps each frame's list as it was handed over, before the backend sorts it.
class ListingBackend final : public RenderBackend {
public:
    void SetScreenSize(int, int) override {}
    // Fixed at the size the other frame tests use, so an orthographicSize of 5 again shows 20 x 10
    // units.
    void ScreenSize(int& width, int& height) const override {
        width = 400;
        height = 200;
    }
    void DrawFrame(const CameraView&, std::vector<SpriteDraw>& draws) override {
        // The copy has to be taken before SortDraws, which reorders `draws` in place. `handed`
        // then shows the order the service delivered and `_last` the order drawn, and the tests
        // check the two separately.
        handed = draws;
        std::vector<SpriteDraw> scratch;
        SortDraws(draws, scratch);
        _last = draws;
    }
    bool SaveScreenshot(const std::filesystem::path&) override { return false; }
    const std::vector<SpriteDraw>& LastFrame() const override { return _last; }
    const std::vector<UiDraw>& LastUiFrame() const override { return _ui; }
    std::vector<SpriteDraw> handed;

private:
    std::vector<SpriteDraw> _last;
    std::vector<UiDraw> _ui;
};

// Comparing neighbours is enough for a sorted list. Only a pair that is strictly the wrong way
// round fails, so ties pass, and so does a list with no or one entry.
bool InDrawOrder(const std::vector<SpriteDraw>& list) {
    for (size_t i = 1; i < list.size(); ++i)
        if (DrawsBefore(list[i], list[i - 1])) return false;
    return true;
}
}  // namespace

// The service keeps its renderers in the order they last drew in: whatever changed (orders,
// layers, renderers switched off, on, made or destroyed), the frame after it is handed over
// already sorted, and every frame draws exactly the renderers on, in draw order.
TEST(RenderFrameOrder, HandsTheFrameOverSortedOnceItHasSettled) {
    World::Reset();
    const std::vector<std::string> savedLayers = SortingLayers::Names();
    SortingLayers::Set({"Back", "Default", "Front"});
    auto backend = std::make_unique<ListingBackend>();
    // Graphics takes over the backend, so this plain pointer is the only way left to reach
    // `handed`. It is used no later than Graphics::Shutdown.
    ListingBackend* listing = backend.get();
    Graphics::Init(std::move(backend));
    Graphics::Sprites().Add("test/dot", nlohmann::json::parse(R"({"size": [4, 4], "pixelsPerUnit": 10, "shapes": [{}]})"));
    CreateGameObject("Main Camera")->AddComponent<Camera>()->orthographicSize = 5.f;
    std::vector<SpriteRenderer*> all;
    uint32_t seed = 7;
    // A fixed seed and wrapping unsigned arithmetic give the same sequence on every run, so a
    // failure can be repeated. The lowest 8 bits are dropped because they repeat after few steps
    // in a generator of this kind. The first call gives 1025555898, shifted 4006077, and modulo 5
    // that is 2, so the first renderer stands at x = 0. `n` must not be zero.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const char* layers[] = {"Back", "Default", "Front"};
    auto make = [&] {
        // Positions run from -2 to 2, well inside the view, so culling removes nothing and the
        // expected list depends only on which renderers are on. Three layers and seven orders make
        // 21 combinations for 40 renderers, so ties are certain to occur.
        SpriteRenderer* r = PlaceRenderer("test/dot", {static_cast<float>(next(5)) - 2.f, 0.f}, 0.f, {1.f, 1.f});
        r->sortingLayerName = layers[next(3)];
        r->sortingOrder = static_cast<int>(next(7)) - 3;
        all.push_back(r);
    };
    for (int i = 0; i < 40; ++i) make();
    // Each change, then two frames: the first may find the list out of order, the second may not.
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes build on each other and their order matters: index 41 exists only because five
    // objects were made in the step before. The frames hold 40 entries for the first three steps,
    // then 36, 38, 43, 40 and 41.
    const Change changes[] = {
        {"nothing", [] {}},
        {"orders changed", [&] { for (int i = 0; i < 6; ++i) all[next(40)]->sortingOrder = static_cast<int>(next(9)) - 4; }},
        {"a layer changed", [&] { all[3]->sortingLayerName = "Back"; all[17]->sortingLayerName = "Front"; }},
        {"renderers switched off", [&] { for (int i : {0, 5, 6, 30}) all[i]->SetEnabled(false); }},
        {"switched on again", [&] { for (int i : {5, 30}) all[i]->SetEnabled(true); }},
        {"objects made", [&] { for (int i = 0; i < 5; ++i) make(); }},
        {"objects destroyed", [&] {
             for (int i : {2, 11, 41}) {
                 Destroy(&all[i]->gameObject());
                 // The slot is emptied rather than erased, so the fixed indices used by later
                 // steps still mean the same renderers, and the loop that builds the expected list
                 // skips it.
                 all[i] = nullptr;
             }
         }},
        {"made and destroyed together", [&] {
             make();
             DestroyImmediate(&all[20]->gameObject());
             all[20] = nullptr;
             make();
         }},
    };
    for (const Change& c : changes) {
        c.apply();
        // Lets the world finish the objects handed to Destroy before the frames are drawn and
        // compared.
        World::Get().EndOfFrame();
        for (int frame = 0; frame < 2; ++frame) {
            Graphics::RenderFrame();
            std::vector<SpriteDraw> expected;
            for (SpriteRenderer* r : all) {
                if (!r || !r->isActiveAndEnabled()) continue;
                SpriteDraw d;
                d.sortingLayer = SortingLayers::IndexOf(r->sortingLayerName);
                d.order = r->sortingOrder;
                d.sequence = static_cast<uint32_t>(r->creationSequence());
                expected.push_back(d);
            }
            // The list was filled in creation order and the sort is stable, so entries that
            // DrawsBefore holds equal stay in that order. The drawn frame must break its ties the
            // same way, since sequences are compared one by one.
            std::stable_sort(expected.begin(), expected.end(), DrawsBefore);
            const std::vector<SpriteDraw>& drawn = listing->LastFrame();
            // Has to stop the test when the sizes differ, because the loop below indexes both
            // lists by the same `i`.
            ASSERT_EQ(drawn.size(), expected.size()) << c.what;
            for (size_t i = 0; i < drawn.size(); ++i) {
                EXPECT_EQ(drawn[i].sequence, expected[i].sequence) << c.what << " at " << i;
                EXPECT_EQ(drawn[i].sortingLayer, expected[i].sortingLayer) << c.what << " at " << i;
                EXPECT_EQ(drawn[i].order, expected[i].order) << c.what << " at " << i;
            }
            if (frame == 1) {
                EXPECT_TRUE(InDrawOrder(listing->handed)) << c.what << ": handed over out of order";
            }
        }
    }
    Graphics::Shutdown();
    SortingLayers::Set(savedLayers);
    World::Reset();
}

// A renderer that outlives the sprite library (the service shut down and started again) looks its
// sprite up in the new library rather than keeping the old one's.
TEST(RenderFrameSprites, LookTheSpriteUpAgainInANewLibrary) {
    World::Reset();
    const char* desc = R"({"size": [4, 4], "pixelsPerUnit": 10, "shapes": [{}]})";
    Graphics::Init(MakeHeadlessRenderer(400, 200));
    Graphics::Sprites().Add("test/dot", nlohmann::json::parse(desc));
    CreateGameObject("Main Camera")->AddComponent<Camera>()->orthographicSize = 5.f;
    auto* r = CreateGameObject("r")->AddComponent<SpriteRenderer>();
    r->sprite = "test/dot";
    Graphics::RenderFrame();
    ASSERT_NE(DrawOf(r), nullptr);
    // Only the service is restarted. The World is not reset, so the camera, the renderer and
    // whatever the renderer remembers of its sprite live on into the new library.
    Graphics::Shutdown();
    Graphics::Init(MakeHeadlessRenderer(400, 200));
    const Sprite& fresh = Graphics::Sprites().Add("test/dot", nlohmann::json::parse(desc));
    // Asked before any frame is drawn, so the renderer itself must notice the new library and not
    // wait for RenderFrame to refresh it. The name is the same in both libraries, so only the
    // address tells the new sprite from the old.
    EXPECT_EQ(r->GetSprite(), &fresh);
    r->SetEnabled(false);  // listed again with the new service
    r->SetEnabled(true);
    Graphics::RenderFrame();
    const SpriteDraw* d = DrawOf(r);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->sprite, &fresh);
    Graphics::Shutdown();
    World::Reset();
}

// A renderer left out of the frame is judged from what the service kept of it; anything that
// gives it reach into the view (another sprite however named, its sprite's image replaced, a
// move, a larger scale) brings it back in the very next frame, and undoing it leaves it out again.
TEST(RenderFrameCulling, BringsALeftOutSpriteBackOnceAnythingGivesItReach) {
    World::Reset();
    Graphics::Init(MakeHeadlessRenderer(400, 200));
    const char* dot = R"({"size": [4, 4], "pixelsPerUnit": 10, "shapes": [{}]})";
    // 800 pixels at 10 per unit are 80 units, four times the width of the view, against 0.4 units
    // for the dot. From x = 30 the wide image reaches into the view, which ends at 10, and the dot
    // does not.
    const char* wide = R"({"size": [800, 4], "pixelsPerUnit": 10, "shapes": [{}]})";
    Graphics::Sprites().Add("test/dot", nlohmann::json::parse(dot));
    Graphics::Sprites().Add("test/wide", nlohmann::json::parse(wide));
    CreateGameObject("Main Camera")->AddComponent<Camera>()->orthographicSize = 5.f;  // 20 x 10 units
    SpriteRenderer* named = PlaceRenderer("test/wide", {0.f, 0.f}, 0.f, {1.f, 1.f});

    // `own` is passed in because each case gets a sprite name made only when it runs, after this
    // table is built. `undo` has to restore the starting state fully, since `apply` is run a
    // second time after it.
    struct Case {
        const char* what;
        std::function<void(SpriteRenderer&, const std::string& own)> apply;
        std::function<void(SpriteRenderer&, const std::string& own)> undo;
    };
    // The cases take different routes to the same result. Assigning, the setter, `assign` and
    // copying another renderer's name all change the name; replacing the image changes what an
    // unchanged name stands for; moving the parent from x = 0 to -21 brings the child from 30 to 9
    // without touching it; and a scale of 200 stretches 0.4 units to 80.
    const Case cases[] = {
        {"named straight", [](SpriteRenderer& r, const std::string&) { r.sprite = "test/wide"; },
         [](SpriteRenderer& r, const std::string& own) { r.sprite = own; }},
        {"named through the setter", [](SpriteRenderer& r, const std::string&) { r.SetSprite("test/wide"); },
         [](SpriteRenderer& r, const std::string& own) { r.SetSprite(own); }},
        {"named by assign", [](SpriteRenderer& r, const std::string&) { r.sprite.assign("test/wide"); },
         [](SpriteRenderer& r, const std::string& own) { r.sprite.assign(own); }},
        {"given another renderer's name", [named](SpriteRenderer& r, const std::string&) { r.sprite = named->sprite; },
         [](SpriteRenderer& r, const std::string& own) { r.sprite = SpriteName(own); }},
        {"cleared, drawn without, then named",
         [](SpriteRenderer& r, const std::string&) {
             r.sprite.clear();
             // This frame sits between clearing and naming so that the service sees the renderer
             // once without a sprite before the new name arrives.
             Graphics::RenderFrame();
             r.sprite = "test/wide";
         },
         [](SpriteRenderer& r, const std::string& own) { r.sprite = own; }},
        {"named while switched off",
         [](SpriteRenderer& r, const std::string&) {
             r.SetEnabled(false);
             r.sprite = "test/wide";
             r.SetEnabled(true);
         },
         [](SpriteRenderer& r, const std::string& own) { r.sprite = own; }},
        {"its image replaced",
         [wide](SpriteRenderer&, const std::string& own) { Graphics::Sprites().Add(own, nlohmann::json::parse(wide)); },
         [dot](SpriteRenderer&, const std::string& own) { Graphics::Sprites().Add(own, nlohmann::json::parse(dot)); }},
        {"moved", [](SpriteRenderer& r, const std::string&) { r.transform().SetPosition({9.f, 4.f}); },
         [](SpriteRenderer& r, const std::string&) { r.transform().SetPosition({30.f, 0.f}); }},
        {"its parent moved",
         [](SpriteRenderer& r, const std::string&) { r.transform().parent()->SetPosition({-21.f, -30.f}); },
         [](SpriteRenderer& r, const std::string&) { r.transform().parent()->SetPosition({0.f, -30.f}); }},
        {"scaled up", [](SpriteRenderer& r, const std::string&) { r.transform().SetLocalScale({200.f, 1.f}); },
         [](SpriteRenderer& r, const std::string&) { r.transform().SetLocalScale({1.f, 1.f}); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each its own dot (one case replaces its image), 30 units right of the view's centre.
        const std::string own = "test/dot" + std::to_string(index++);
        Graphics::Sprites().Add(own, nlohmann::json::parse(dot));
        GameObject* holder = CreateGameObject("holder");
        holder->transform().SetPosition({0.f, -30.f});
        GameObject* go = CreateGameObject(own, &holder->transform());
        go->transform().SetPosition({30.f, 0.f});
        auto* r = go->AddComponent<SpriteRenderer>();
        r->sprite = own;
        // Two frames, so that the second is judged from what was kept after the first. The change
        // is then applied to a renderer already left out on remembered data.
        for (int frame = 0; frame < 2; ++frame) {
            Graphics::RenderFrame();
            ASSERT_EQ(DrawOf(r), nullptr) << c.what << ": off screen at first";
        }
        c.apply(*r, own);
        Graphics::RenderFrame();
        const SpriteDraw* d = DrawOf(r);
        ASSERT_NE(d, nullptr) << c.what << ": reaches into the view";
        EXPECT_EQ(d->sprite, r->GetSprite()) << c.what;
        EXPECT_EQ(d->position, r->transform().position()) << c.what;
        c.undo(*r, own);
        Graphics::RenderFrame();
        EXPECT_EQ(DrawOf(r), nullptr) << c.what << ": out again";
        c.apply(*r, own);
        Graphics::RenderFrame();
        EXPECT_NE(DrawOf(r), nullptr) << c.what << ": and back";
        // Removes the holder and the child with it before the next case. The wide renderer at the
        // origin stays, since one case copies its name.
        Destroy(holder);
        World::Get().EndOfFrame();
    }
    Graphics::Shutdown();
    World::Reset();
}

// Renderers on and off screen change their orders and move in and out of view, frame after frame;
// every frame still lists exactly the renderers in view, sorted, and each renderer can still be
// switched off and on (the service still finds its entry however often the list was re-sorted).
TEST(RenderFrameOrder, KeepsEveryRendererFoundAcrossReSortsOnAndOffScreen) {
    World::Reset();
    auto backend = std::make_unique<ListingBackend>();
    ListingBackend* listing = backend.get();
    Graphics::Init(std::move(backend));
    Graphics::Sprites().Add("test/dot", nlohmann::json::parse(R"({"size": [4, 4], "pixelsPerUnit": 10, "shapes": [{}]})"));
    CreateGameObject("Main Camera")->AddComponent<Camera>()->orthographicSize = 5.f;  // 20 x 10 units
    uint32_t seed = 11;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto placeAt = [&](SpriteRenderer& r) {
        const bool inView = next(2) == 0;
        // Positions are either -7 to 7, inside the view's half width of 10, or 40 to 48, far
        // outside. Nothing lies near an edge, so the check below can tell the two apart by x
        // alone, with any limit in the gap such as 20.
        r.transform().SetPosition({inView ? static_cast<float>(next(15)) - 7.f : 40.f + static_cast<float>(next(9)), 0.f});
    };
    std::vector<SpriteRenderer*> all;
    for (int i = 0; i < 300; ++i) {
        SpriteRenderer* r = PlaceRenderer("test/dot", {}, 0.f, {1.f, 1.f});
        r->sortingOrder = static_cast<int>(next(5));
        placeAt(*r);
        all.push_back(r);
    }
    for (int round = 0; round < 12; ++round) {
        // Many orders change (some rounds enough to sort the whole list again), some renderers move.
        const int changed = round % 4 == 3 ? 250 : 12;
        for (int i = 0; i < changed; ++i) all[next(300)]->sortingOrder = static_cast<int>(next(9)) - 4;
        for (int i = 0; i < 40; ++i) placeAt(*all[next(300)]);
        std::vector<int> off;
        // The same index may be picked twice, which only switches that renderer off again. All of
        // them are switched on at the end of the round, so each round starts with every renderer
        // on.
        for (int i = 0; i < 6; ++i) off.push_back(static_cast<int>(next(300)));
        for (int i : off) all[i]->SetEnabled(false);
        for (int frame = 0; frame < 2; ++frame) {
            Graphics::RenderFrame();
            std::vector<SpriteDraw> expected;
            for (SpriteRenderer* r : all) {
                if (!r->enabled() || std::fabs(r->transform().position().x) > 20.f) continue;
                SpriteDraw d;
                // The layer is left at its default because no renderer here sets one. With a
                // single layer, order and then the tie rule decide the result.
                d.order = r->sortingOrder;
                d.sequence = static_cast<uint32_t>(r->creationSequence());
                expected.push_back(d);
            }
            std::stable_sort(expected.begin(), expected.end(), DrawsBefore);
            const std::vector<SpriteDraw>& drawn = listing->LastFrame();
            ASSERT_EQ(drawn.size(), expected.size()) << "round " << round;
            for (size_t i = 0; i < drawn.size(); ++i) {
                ASSERT_EQ(drawn[i].sequence, expected[i].sequence) << "round " << round << " at " << i;
                ASSERT_EQ(drawn[i].order, expected[i].order) << "round " << round << " at " << i;
            }
        }
        // Checked once after both frames, so `handed` holds the second one. The first frame after
        // a change may arrive unsorted; the second may not.
        EXPECT_TRUE(InDrawOrder(listing->handed)) << "round " << round << ": handed over out of order";
        for (int i : off) all[i]->SetEnabled(true);
    }
    Graphics::Shutdown();
    World::Reset();
}
