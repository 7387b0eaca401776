// The circle wipe: opening on creation, closing before a load, one live handler, and the overlay
// template's geometry (dark everywhere when closed, clear everywhere when open).
#include "core/flow/transition_handler.h"
#include "alloc_count.h"

#include "game/game.h"
#include "platform/assets.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/sprites.h"
#include "platform/tween.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_test_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
constexpr float kQuarter = 0.25f;  // frame times that add up exactly

// The tests move time in kQuarter steps with Frames, so the circle's size at each check can be
// worked out by hand. Loads are seen through a sceneLoaded listener, not by asking the handler.
class TransitionTest : public UiTest {
protected:
    // Scene names in the order sceneLoaded reported them. A test that loads scenes to get started
    // clears this list before the wipe it measures.
    std::vector<std::string> loads;
    std::vector<std::string> savedBuildList;
    Subscription onLoaded;

    void SetUp() override {
        UiTest::SetUp();
        savedBuildList = Scenes::BuildList();
        RegisterGameTypes();
        Tweens::Reset();
        Tweens::SetDefaultEase(Ease::OutQuad);
        // The position in this list is the build index: WipeSecond is 1, and both the log text and
        // the reload by index are checked against that. Reordering the names breaks those tests.
        Scenes::SetBuildList({"WipeFirst", "WipeSecond", "WipeTarget"});
        // These two scenes bring a handler of their own, so loading either one starts a new
        // opening wipe. The builder reports failure when the template yields no handler.
        for (const char* name : {"WipeFirst", "WipeSecond"})
            Scenes::RegisterBuilder(name, [](Scene&) { return Spawn() != nullptr; });
        // No handler is made here, so instance() turns null once this scene replaces another, and
        // target-object shows that its builder ran.
        Scenes::RegisterBuilder("WipeTarget", [](Scene&) {
            CreateGameObject("target-object");
            return true;
        });
        onLoaded = Scenes::sceneLoaded().Subscribe([this](Scene* s, LoadSceneMode) { loads.push_back(s->name()); });
    }
    void TearDown() override {
        onLoaded = {};
        Tweens::Reset();
        World::Reset();
        Scenes::SetBuildList(savedBuildList);
        UiTest::TearDown();
    }

    // The shipped overlay template, as every era scene includes it.
    static TransitionHandler* Spawn() {
        const Template* t = Assets::GetTemplate("ui/transition");
        // gtest's ASSERT macros cannot be used in a function that returns a value, so this is an
        // EXPECT followed by a plain null return: a failure here reaches the caller as null.
        EXPECT_NE(t, nullptr);
        if (!t) return nullptr;
        GameObject* go = Assets::Instantiate(*t);
        return go ? go->GetComponentInChildren<TransitionHandler>(true) : nullptr;
    }

    static float CircleSize(const TransitionHandler& h) {
        EXPECT_TRUE(h.circle);
        return h.circle ? h.circle->sizeDelta().x : -1.f;
    }
    static bool OverlayShown(const TransitionHandler& h) {
        return h.transitionUi && h.transitionUi->activeInHierarchy();
    }

    // How opaque the overlay is at a screen point: the most opaque of its graphics there (a
    // textured one by its sprite's alpha), 0 while the overlay is hidden.
    static float CoverAt(const TransitionHandler& h, Vec2 p) {
        if (!OverlayShown(h)) return 0.f;
        float alpha = 0.f;
        for (Image* img : h.transitionUi->GetComponentsInChildren<Image>()) {
            const Rect r = img->rectTransform()->rect();
            // The point is moved into the image's own space because rect() and the sprite lookup
            // below work in local units.
            const Vec2 local = img->transform().InverseTransformPoint(p);
            if (!r.Contains(local)) continue;
            float a = img->color().a;
            if (const Sprite* s = img->activeSprite()) {
                const int w = s->image.width, hgt = s->image.height;
                // Turns the distance from the left edge into a sprite column: with r.x = -50,
                // width 100 and a sprite 64 pixels wide, local.x = 0 gives 50 / 100 * 64 = 32. The
                // right edge itself would give 64, one past the last column, so the clamp brings
                // it to 63.
                const int px = std::clamp(static_cast<int>((local.x - r.x) / r.width * static_cast<float>(w)), 0, w - 1);
                // Rows are counted from the top of the image while local y grows upwards, so the
                // distance is taken from yMax: the top edge is row 0.
                const int py = std::clamp(static_cast<int>((r.yMax() - local.y) / r.height * static_cast<float>(hgt)), 0, hgt - 1);
                // Four bytes per pixel, alpha last: column 2 of row 1 in a sprite 8 pixels wide is
                // byte (1 * 8 + 2) * 4 + 3 = 43. It scales the image's own colour alpha.
                a *= static_cast<float>(s->image.rgba[(static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)) * 4 + 3]) / 255.f;
            }
            alpha = std::max(alpha, a);
        }
        return alpha;
    }

    // A grid of points over the whole screen, its corners included.
    static std::vector<Vec2> ScreenGrid(int w, int h) {
        std::vector<Vec2> out;
        // 33 columns by 17 rows, 561 points. The last column and row would fall on the far edge of
        // the screen, so they are pulled half a pixel inwards: for a width of 1280 the last x is
        // 1279.5.
        for (int i = 0; i <= 32; ++i)
            for (int j = 0; j <= 16; ++j)
                out.push_back({std::min(static_cast<float>(w) * static_cast<float>(i) / 32.f, static_cast<float>(w) - 0.5f),
                               std::min(static_cast<float>(h) * static_cast<float>(j) / 16.f, static_cast<float>(h) - 0.5f)});
        return out;
    }
};

// ---- the opening wipe ---------------------------------------------------------------------------

TEST_F(TransitionTest, OpeningWipeWaitsHalfASecondThenGrowsAndHides) {
    TransitionHandler* h = Spawn();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TransitionHandler::instance(), h);
    EXPECT_TRUE(OverlayShown(*h));
    EXPECT_FLOAT_EQ(CircleSize(*h), 0.f);

    Frames(2, kQuarter);  // 0.5 s: the delay has just passed
    EXPECT_NEAR(CircleSize(*h), 0.f, 1.f);
    EXPECT_TRUE(OverlayShown(*h));
    // The growth takes 0.5 s after the delay. Half-way through, the ease gives 1 - (1 - 0.5)^2 =
    // 0.75, and 0.75 * 3000 = 2250.
    Frames(1, kQuarter);  // half-way through an ease-out quad: 3/4 of the way
    EXPECT_NEAR(CircleSize(*h), 2250.f, 1.f);
    EXPECT_FLOAT_EQ(h->circle->sizeDelta().y, h->circle->sizeDelta().x) << "the opening stays round";
    EXPECT_TRUE(OverlayShown(*h));
    Frames(1, kQuarter);
    EXPECT_FLOAT_EQ(CircleSize(*h), 3000.f);
    EXPECT_FALSE(OverlayShown(*h)) << "hidden once open";
    EXPECT_FALSE(h->IsTransitioning());
}

// No frames are run: the circle is closed as soon as the handler is created and the later sizes
// are set by hand, so this measures the layout and not the tween.
TEST_F(TransitionTest, ClosedCoversEveryPointAndOpenClearsEveryPoint) {
    struct Case {
        int w, h;
    };
    for (Case c : {Case{1280, 592}, Case{2400, 1080}, Case{800, 600}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Each size starts with an empty world and no tweens, so the overlay measured is the one
        // spawned after the resize.
        World::Reset();
        Tweens::Reset();
        Resize(c.w, c.h);
        TransitionHandler* h = Spawn();
        ASSERT_NE(h, nullptr);
        Canvas::ForceUpdateCanvases();
        for (Vec2 p : ScreenGrid(c.w, c.h)) EXPECT_GE(CoverAt(*h, p), 0.99f) << "closed, at " << p.x << "," << p.y;

        // Mid-way: still dark outside the opening, clear at its centre.
        h->circle->SetSizeDelta({300.f, 300.f});
        Canvas::ForceUpdateCanvases();
        const Vec2 centre{static_cast<float>(c.w) * 0.5f, static_cast<float>(c.h) * 0.5f};
        EXPECT_EQ(CoverAt(*h, centre), 0.f);
        EXPECT_GE(CoverAt(*h, {1.f, 1.f}), 0.99f);
        EXPECT_GE(CoverAt(*h, {static_cast<float>(c.w) - 1.f, static_cast<float>(c.h) - 1.f}), 0.99f);

        h->circle->SetSizeDelta({3000.f, 3000.f});
        Canvas::ForceUpdateCanvases();
        for (Vec2 p : ScreenGrid(c.w, c.h)) EXPECT_EQ(CoverAt(*h, p), 0.f) << "open, at " << p.x << "," << p.y;
    }
    // Back to 1280x592, the size for which the pointer test's (640, 296) is the centre.
    Resize(1280, 592);
}

TEST_F(TransitionTest, HiddenOverlayLetsPointersThroughButARunningWipeBlocksThem) {
    GameObject* esObject = CreateGameObject("EventSystem");
    EventSystem* es = esObject->AddComponent<EventSystem>();
    TransitionHandler* h = Spawn();
    ASSERT_NE(h, nullptr);
    PointerEventData e;
    e.position = {640.f, 296.f};
    std::vector<RaycastResult> hits;

    es->RaycastAll(e, hits);
    EXPECT_FALSE(hits.empty()) << "taps are swallowed while the scene opens";

    // 1.25 s is more than the 0.5 s delay plus the 0.5 s growth, so the opening is over. Other
    // tests use the same five frames to begin from an open, idle handler.
    Frames(5, kQuarter);
    ASSERT_FALSE(OverlayShown(*h));
    hits.clear();
    es->RaycastAll(e, hits);
    EXPECT_TRUE(hits.empty()) << "a hidden overlay must not eat input";
    EXPECT_FALSE(es->IsPointerOverGameObject());
}

// ---- the instance -------------------------------------------------------------------------------

TEST_F(TransitionTest, InstanceIsEmptyOnceTheHandlerOrItsObjectIsDestroyed) {
    TransitionHandler* h = Spawn();
    ASSERT_EQ(TransitionHandler::instance(), h);
    Destroy(&h->gameObject());
    EXPECT_EQ(TransitionHandler::instance(), nullptr) << "empty from the moment of the Destroy call";
    Frames(1);
    EXPECT_EQ(TransitionHandler::instance(), nullptr);

    TransitionHandler* h2 = Spawn();
    ASSERT_EQ(TransitionHandler::instance(), h2);
    Destroy(h2);  // the component alone
    EXPECT_EQ(TransitionHandler::instance(), nullptr);
    Frames(1);
    EXPECT_EQ(TransitionHandler::instance(), nullptr);
}

TEST_F(TransitionTest, AdditiveLoadLeavesOnlyTheNewerHandlerAndTransitionsRunOnIt) {
    Scenes::LoadSceneNow("WipeFirst");
    TransitionHandler* older = TransitionHandler::instance();
    ASSERT_NE(older, nullptr);
    // A Ref turns false when its object is destroyed, so both are taken while the older handler
    // lives. After the second load the raw pointer is only compared, not followed.
    Ref<GameObject> olderObject(&older->gameObject());
    Ref<GameObject> olderOverlay = older->transitionUi;

    Scenes::LoadSceneNow("WipeSecond", LoadSceneMode::Additive);
    TransitionHandler* newer = TransitionHandler::instance();
    ASSERT_NE(newer, nullptr);
    EXPECT_NE(newer, older);
    EXPECT_FALSE(olderObject) << "the older handler's object is destroyed";
    EXPECT_FALSE(olderOverlay) << "and its overlay with it";
    Frames(1);
    EXPECT_EQ(FindObjectsOfType<TransitionHandler>(true).size(), 1u);

    // Together with the single frame above this covers the 1 s opening. The two setup loads are
    // then cleared, so only the wipe's own load counts.
    Frames(4, kQuarter);
    loads.clear();
    newer->PlayTransition("WipeTarget");
    EXPECT_TRUE(OverlayShown(*newer));
    EXPECT_TRUE(newer->IsTransitioning());
    // Closing has no delay and takes 0.5 s, so the load happens within the second frame.
    Frames(2, kQuarter);
    ASSERT_EQ(loads, std::vector<std::string>{"WipeTarget"});
    EXPECT_EQ(Scenes::GetActiveScene()->name(), "WipeTarget");
}

// ---- closing and loading ------------------------------------------------------------------------

TEST_F(TransitionTest, ClosingWipeShrinksTheCircleThenLoadsTheScene) {
    TransitionHandler* h = Spawn();
    Frames(1, kQuarter);  // still inside the opening's delay
    ASSERT_TRUE(OverlayShown(*h));

    h->PlayTransition("WipeTarget");
    EXPECT_TRUE(OverlayShown(*h));
    // The circle jumps to fully open at once, although the opening was still waiting at size 0.
    EXPECT_FLOAT_EQ(CircleSize(*h), 3000.f);
    Frames(1, kQuarter);
    // Half-way through the closing, 0.75 of the way is done: 3000 - 0.75 * 3000 = 750.
    EXPECT_NEAR(CircleSize(*h), 750.f, 1.f);
    EXPECT_TRUE(loads.empty());
    EXPECT_TRUE(OverlayShown(*h)) << "the cancelled opening must not hide the overlay";
    Frames(1, kQuarter);
    EXPECT_EQ(loads, std::vector<std::string>{"WipeTarget"});
    EXPECT_NE(FindGameObject("target-object"), nullptr);
    EXPECT_EQ(TransitionHandler::instance(), nullptr) << "the old scene's handler is gone with it";
}

TEST_F(TransitionTest, SecondRequestDuringAWipeIsIgnoredSoOnlyOneLoadHappens) {
    TransitionHandler* h = Spawn();
    Frames(5, kQuarter);
    LogCapture log;
    h->PlayTransition("WipeTarget");
    h->PlayTransition("WipeTarget");
    Frames(1, kQuarter);
    EXPECT_NEAR(CircleSize(*h), 750.f, 1.f) << "the second call did not restart the wipe";
    h->PlayTransition("WipeFirst");
    ASSERT_NE(Scenes::GetActiveScene(), nullptr);
    h->PlayTransition(*Scenes::GetActiveScene());
    // One line for each refused call: the repeat of WipeTarget, the name WipeFirst, and the
    // overload that takes a Scene.
    EXPECT_EQ(log.Count(LogLevel::Info, "already under way"), 3);
    // 1 s is well past the 0.25 s the first wipe has left, so a queued second load would show up
    // in loads.
    Frames(4, kQuarter);
    EXPECT_EQ(loads, std::vector<std::string>{"WipeTarget"});
}

TEST_F(TransitionTest, ClosingTowardASceneKeepsItsTargetWithoutTheHeap) {
    TransitionHandler* h = Spawn();
    Frames(5, kQuarter);
    // A first wipe toward a missing scene gives the tweens and the load path their room.
    h->PlayTransition("NoSuchScene");
    // 0.5 s to close and fail, then 0.5 s to open again, which leaves the handler idle for the
    // measured wipe.
    Frames(4, kQuarter);
    ASSERT_FALSE(h->IsTransitioning());
    // The measured span covers the request and one tween frame. It stops short of the frame that
    // loads, because building a scene allocates.
    const long before = TestAllocations();
    h->PlayTransition("WipeTarget");
    Frames(1, kQuarter);
    EXPECT_EQ(TestAllocations() - before, 0) << "the wipe's completion holds no copy of the scene name";
    EXPECT_TRUE(loads.empty());
    Frames(1, kQuarter);
    EXPECT_EQ(loads, std::vector<std::string>{"WipeTarget"});
}

TEST_F(TransitionTest, IgnoredRequestsNameTheSceneTheyAskedFor) {
    Scene* first = Scenes::LoadSceneNow("WipeSecond");
    ASSERT_NE(first, nullptr);
    TransitionHandler* h = TransitionHandler::instance();
    ASSERT_NE(h, nullptr);
    Frames(5, kQuarter);
    loads.clear();
    LogCapture log;
    h->PlayTransition("WipeTarget");
    h->PlayTransition("WipeFirst");
    h->PlayTransition(*first);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "ignoring the one to \"WipeFirst\""));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "ignoring the one to \"WipeSecond\" (build index 1)"));
    Frames(2, kQuarter);
    EXPECT_EQ(loads, std::vector<std::string>{"WipeTarget"}) << "the first request's target stays";
}

TEST_F(TransitionTest, ReplayOfALoadedSceneLogsAndReloadsItByBuildIndex) {
    Scene* first = Scenes::LoadSceneNow("WipeSecond");
    ASSERT_NE(first, nullptr);
    const uint64_t oldHandle = first->handle();
    TransitionHandler* h = TransitionHandler::instance();
    ASSERT_NE(h, nullptr);
    Frames(5, kQuarter);
    loads.clear();

    LogCapture log;
    h->PlayTransition(*first);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "playing transition"));
    Frames(2, kQuarter);
    ASSERT_EQ(loads, std::vector<std::string>{"WipeSecond"});
    Scene* now = Scenes::GetActiveScene();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->buildIndex(), 1);
    EXPECT_NE(now->handle(), oldHandle) << "a fresh copy of the scene";
    TransitionHandler* fresh = TransitionHandler::instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(OverlayShown(*fresh)) << "the new scene's handler opens its own wipe";
    EXPECT_FLOAT_EQ(CircleSize(*fresh), 0.f);
}

TEST_F(TransitionTest, DestroyingTheHandlerMidWipeCancelsTheLoad) {
    TransitionHandler* h = Spawn();
    Frames(5, kQuarter);
    h->PlayTransition("WipeTarget");
    Frames(1, kQuarter);
    // Half of the closing is done here; the four frames below run past the moment at which the
    // load would have come.
    Destroy(&h->gameObject());
    Frames(4, kQuarter);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(FindGameObject("target-object"), nullptr);
}

TEST_F(TransitionTest, FailedLoadOpensTheWipeAgainAndAllowsAnotherTry) {
    TransitionHandler* h = Spawn();
    Frames(5, kQuarter);
    LogCapture log;
    h->PlayTransition("NoSuchScene");
    Frames(2, kQuarter);
    EXPECT_TRUE(loads.empty());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "could not load \"NoSuchScene\""));
    EXPECT_FALSE(h->IsTransitioning());
    EXPECT_TRUE(OverlayShown(*h));
    // Reopening after a failure skips the half-second delay, so 0.5 s is enough to reach 3000 and
    // hide the overlay. It does not count as a transition under way, which is why IsTransitioning
    // is already false above.
    Frames(2, kQuarter);
    EXPECT_FLOAT_EQ(CircleSize(*h), 3000.f);
    EXPECT_FALSE(OverlayShown(*h)) << "open again, nobody left in the dark";

    h->PlayTransition("WipeTarget");
    Frames(2, kQuarter);
    EXPECT_EQ(loads, std::vector<std::string>{"WipeTarget"});
}

TEST_F(TransitionTest, HandlerWithoutItsOverlayLoadsWithoutTheWipe) {
    LogCapture log;
    TransitionHandler* h = CreateGameObject("Bare")->AddComponent<TransitionHandler>();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "missing its overlay or circle"));
    EXPECT_EQ(TransitionHandler::instance(), h);
    h->PlayTransition("WipeTarget");
    EXPECT_TRUE(h->IsTransitioning());
    // With no circle to shrink there is no half second to wait for: one frame brings the load.
    Frames(1);
    EXPECT_EQ(loads, std::vector<std::string>{"WipeTarget"});
}

TEST_F(TransitionTest, EditorFieldsAreReadFromTheTemplate) {
    TransitionHandler* h = Spawn();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(h->transitionUi);
    ASSERT_TRUE(h->circle);
    EXPECT_EQ(h->transitionUi->name, "Transition UI");
    EXPECT_TRUE(h->circle->transform().IsChildOf(&h->transitionUi->transform()));
    EXPECT_FALSE(h->transitionUi.Get() == &h->gameObject()) << "hiding the overlay must not switch the handler off";
    Canvas* canvas = h->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->renderMode, CanvasRenderMode::ScreenSpaceOverlay);
    EXPECT_GE(canvas->sortingOrder, 1000) << "drawn over every other UI";
}
}  // namespace
