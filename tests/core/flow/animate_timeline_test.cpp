// The era table, the map-to-scene lookups and the "Timeline" scene's show, run on the real scene.
#include "core/flow/animate_timeline.h"

#include "game/game.h"
#include "platform/assets.h"
#include "platform/audio/audio.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "core/flow/transition_handler.h"
#include "platform/settings.h"
#include "platform/ui/text_reveal.h"
#include "platform/time.h"
#include "platform/tween.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_test_fixture.h"
#include "platform/volume.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// The era is the map index modulo nine, moved up by nine when the remainder is negative. For -10
// the remainder is -1, which gives era 8.
TEST(EraTable, MapIndexWrapsEveryNineMapsAndIsNeverNegative) {
    struct Case {
        int map, era;
    };
    // The extremes guard the arithmetic: INT_MAX leaves remainder 1, and INT_MIN leaves -2, which
    // becomes 7. Negating INT_MIN first would overflow.
    for (Case c : {Case{0, 0}, Case{3, 3}, Case{8, 8}, Case{9, 0}, Case{12, 3}, Case{17, 8}, Case{18, 0},
                   Case{-1, 8}, Case{-9, 0}, Case{-10, 8}, Case{INT_MAX, 1}, Case{INT_MIN, 7}}) {
        EXPECT_EQ(AnimateTimeline::GetMapIndex(c.map), c.era) << c.map;
    }
}

TEST(EraTable, ScenesYearsAndPlacesAreTheShippedTexts) {
    const std::vector<std::string> scenes{"Knight", "Cowboy", "Samurai",    "Farm", "Arctic",
                                          "Soldier", "DinoPark", "Apocalypse", "Alien"};
    // There are ten years for nine eras. Era i travels from entry i to entry i + 1, so the leading
    // empty text is the "previous year" of the first era. The mixed upper and lower case is part
    // of the expected text.
    const std::vector<std::string> years{"",        "1412 AD", "1588 AD", "1644 ad", "1869 ad",
                                         "1911 AD", "1941 AD", "2041 AD", "2082 ad", "3333 AD"};
    const std::vector<std::string> places{"essex england", "coahuila mexico", "kanagawa japan",
                                          "nebraska usa", "the south pole antarctica", "berlin germany",
                                          "isla del coco costa rica", "new york usa", "ae-92 the moon"};
    // The sizes are asserted first because the loops below index both lists together.
    ASSERT_EQ(AnimateTimeline::sceneNames.size(), scenes.size());
    ASSERT_EQ(AnimateTimeline::timelineTxts.size(), years.size());
    ASSERT_EQ(AnimateTimeline::locations.size(), places.size());
    for (size_t i = 0; i < scenes.size(); ++i) {
        EXPECT_EQ(AnimateTimeline::sceneNames[i], scenes[i]);
        EXPECT_EQ(AnimateTimeline::locations[i], places[i]);
        // Adding nine asks for the same era in the second round of maps.
        EXPECT_EQ(AnimateTimeline::GetSceneNameForMap(static_cast<int>(i) + 9), scenes[i]) << "eras repeat";
    }
    for (size_t i = 0; i < years.size(); ++i) EXPECT_EQ(AnimateTimeline::timelineTxts[i], years[i]);
    // The count includes the spaces: 3 + 5 + 4 + 10 letters and three spaces. The typing test
    // expects one sound for each of these 25 characters.
    EXPECT_EQ(AnimateTimeline::locations[4].size(), 25u) << "the 25-letter place";
}

// The memory store is renewed on both sides, so a stored map cannot leak into or out of a test.
class CurrentMapTest : public ::testing::Test {
protected:
    void SetUp() override { Prefs::UseMemory(); }
    void TearDown() override { Prefs::UseMemory(); }
};

TEST_F(CurrentMapTest, CurrentSceneAndYearFollowTheStoredMap) {
    struct Case {
        int stored;
        int era;
        const char* scene;
        const char* year;
    };
    // The stored map is held at zero before it is wrapped, so -4 gives era 0, whereas
    // GetMapIndex(-4) would wrap to 5. Map 16 is era 7, and its year is entry 8, "2082 ad".
    for (Case c : {Case{0, 0, "Knight", "1412 AD"}, Case{3, 3, "Farm", "1869 ad"}, Case{9, 0, "Knight", "1412 AD"},
                   Case{16, 7, "Apocalypse", "2082 ad"}, Case{-4, 0, "Knight", "1412 AD"}}) {
        SCOPED_TRACE(c.stored);
        Prefs::SetInt("Map", c.stored);
        EXPECT_EQ(AnimateTimeline::GetMapIndex(), c.era);
        EXPECT_EQ(AnimateTimeline::GetCurrentScene(), c.scene);
        EXPECT_EQ(AnimateTimeline::GetTimeTxt(), c.year);
    }
}

// ---- the scene --------------------------------------------------------------------------------

constexpr float kDt = 1.f / 60.f;

// Plays the real "Timeline" scene against a silent audio backend that records its plays. The tests
// watch two logs, the recorded plays and the names of loaded scenes, while RunUntil steps
// simulated time.
class TimelineSceneTest : public UiTest {
protected:
    // Not owned: the audio service takes the backend in SetUp, and the pointer is good until
    // Shutdown.
    HeadlessAudio* audio = nullptr;
    std::vector<std::string> savedBuildList;
    std::vector<std::string> loads;
    // Holds the scene listener, which captures this fixture.
    Subscription onLoaded;

    void SetUp() override {
        UiTest::SetUp();
        Prefs::UseMemory();
        RegisterGameTypes();
        Tweens::Reset();
        auto a = MakeHeadlessAudio();
        // The raw pointer is taken before the move, which leaves `a` empty.
        audio = a.get();
        AudioService::Init(std::move(a));
        savedBuildList = Scenes::BuildList();
        Assets::InstallSceneSource();
        // Stand-ins for the era scenes, in memory only: ClearCaches drops them again.
        for (std::string_view era : AnimateTimeline::sceneNames)
            Assets::AddScene(std::string(era), nlohmann::json::parse(R"({"objects": [{"id": 1, "name": "era )" +
                                                                     std::string(era) + R"("}]})"));
        onLoaded = Scenes::sceneLoaded().Subscribe([this](Scene* s, LoadSceneMode) { loads.push_back(s->name()); });
    }
    void TearDown() override {
        // The listener goes first, so that nothing during the teardown calls back into the
        // fixture.
        onLoaded = {};
        Tweens::Reset();
        // Objects that may use sounds are removed while the audio service still exists.
        World::Reset();
        AudioService::Shutdown();
        Prefs::UseMemory();
        Assets::ClearCaches();
        Scenes::SetBuildList(savedBuildList);
        UiTest::TearDown();
    }

    AnimateTimeline* LoadTimeline() {
        loads.clear();
        Scene* s = Scenes::LoadSceneNow("Timeline");
        // ASSERT_NE cannot be used in a function that returns a value, so callers assert on the
        // returned pointer.
        EXPECT_NE(s, nullptr);
        AnimateTimeline* t = FindObjectOfType<AnimateTimeline>();
        EXPECT_NE(t, nullptr);
        // Forgets the load of "Timeline" itself. From here a non-empty `loads` means that the show
        // has moved on to an era scene.
        loads.clear();
        return t;
    }

    std::vector<PlayRecord> PlaysOf(const std::string& clip) const {
        std::vector<PlayRecord> out;
        for (const PlayRecord& p : audio->Plays())
            if (p.clip == clip) out.push_back(p);
        return out;
    }

    // Runs frames until `done` holds (or the limit passes); the seconds that took.
    template <class F>
    static float RunUntil(F&& done, float limit = 15.f) {
        // The condition is tested before a frame is run, so one that already holds costs no time.
        // The limit is in simulated seconds and turns a stuck show into a failed expectation, not
        // an endless loop.
        float t = 0.f;
        while (!done() && t < limit) {
            Frames(1, kDt);
            t += kDt;
        }
        return t;
    }
};

TEST_F(TimelineSceneTest, SceneIsWiredToEverythingTheShowNeeds) {
    AnimateTimeline* t = LoadTimeline();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->volume);
    EXPECT_TRUE(t->cam);
    EXPECT_TRUE(t->text1);
    EXPECT_TRUE(t->text2);
    EXPECT_TRUE(t->locationTxt);
    EXPECT_TRUE(t->warpSfx);
    EXPECT_TRUE(t->typeSfx);
    // Two fields wired to the same object would pass the checks above, so the pairs are compared
    // as well.
    EXPECT_NE(t->text1.Get(), t->text2.Get());
    EXPECT_NE(t->warpSfx.Get(), t->typeSfx.Get());
    EXPECT_EQ(t->warpSfx->clip, "warp");
    EXPECT_EQ(t->typeSfx->clip, "type");
    // A sound that played on awake would upset the play counts and times in the tests below.
    EXPECT_FALSE(t->warpSfx->playOnAwake);
    EXPECT_FALSE(t->typeSfx->playOnAwake);
    EXPECT_FALSE(t->locationTxt->activeSelf()) << "the place shows only when typed";
    // `true` includes inactive objects, which is needed because the place starts switched off.
    EXPECT_NE(t->locationTxt->GetComponentInChildren<TextReveal>(true), nullptr);
    EXPECT_EQ(t->cam.Get(), Camera::main());
    EXPECT_NE(FindObjectOfType<TransitionHandler>(true), nullptr) << "the wipe opens on arrival";
}

TEST_F(TimelineSceneTest, CaptionsPlaceTypingAndTheEraSceneFollowTheCurrentMap) {
    struct Case {
        int map;
        const char* previous;
        const char* next;
        const char* place;
        // Counts characters with spaces: "nebraska usa" is 8 + 1 + 3 = 12.
        int letters;
        const char* scene;
    };
    // Map 9 wraps to the first era, so its previous year is the empty text.
    for (Case c : {Case{3, "1644 ad", "1869 ad", "nebraska usa", 12, "Farm"},
                   Case{9, "", "1412 AD", "essex england", 13, "Knight"},
                   Case{4, "1869 ad", "1911 AD", "the south pole antarctica", 25, "Arctic"}}) {
        SCOPED_TRACE(c.map);
        // The backend keeps its records across scene loads, so the previous case's plays are
        // dropped.
        audio->ClearPlays();
        Prefs::SetInt("Map", c.map);
        AnimateTimeline* t = LoadTimeline();
        ASSERT_NE(t, nullptr);
        Frames(1, kDt);
        EXPECT_EQ(t->text1->text(), c.previous);
        EXPECT_EQ(t->text2->text(), c.next);

        // Held as a Ref because the show ends by loading another scene, which destroys this
        // object. The Ref then reads as empty, and the wait below can test it.
        Ref<GameObject> location = t->locationTxt;
        Ref<Label> placeLabel = location->GetComponentInChildren<Label>(true);
        RunUntil([&] { return location && location->activeSelf(); });
        ASSERT_TRUE(location);
        EXPECT_EQ(placeLabel->text(), c.place);

        RunUntil([&] { return !loads.empty(); });
        // Comparing the whole list also proves that the era scene was loaded exactly once.
        ASSERT_EQ(loads, std::vector<std::string>{c.scene});
        EXPECT_NE(FindGameObject(std::string("era ") + c.scene), nullptr);

        const std::vector<PlayRecord> types = PlaysOf("type");
        ASSERT_EQ(static_cast<int>(types.size()), c.letters);
        // Letters are 0.1 s apart. A wait can end only on a frame, so a gap may be off by one
        // frame.
        for (size_t i = 1; i < types.size(); ++i)
            EXPECT_NEAR(types[i].time - types[i - 1].time, 0.1f, kDt + 1e-4f) << "letter " << i;
        EXPECT_EQ(PlaysOf("warp").size(), 2u);
    }
}

TEST_F(TimelineSceneTest, ShowRunsInItsOrderAndTiming) {
    Prefs::SetInt("Map", 3);
    AnimateTimeline* t = LoadTimeline();
    ASSERT_NE(t, nullptr);
    Ref<Camera> cam = t->cam;
    Ref<Volume> volume = t->volume;
    Ref<GameObject> location = t->locationTxt;
    Ref<Label> placeLabel = location->GetComponentInChildren<Label>(true);
    // Taken after the load and before the first frame. The times below count from here.
    const float start = Time::realtimeSinceStartup();

    // Zooming out of a point to the normal view.
    Frames(1, kDt);
    // One frame in, the zoom must lie strictly between its ends, 0.05 and 5, which shows that it
    // moves gradually and does not jump.
    EXPECT_GT(cam->orthographicSize, 0.05f);
    EXPECT_LT(cam->orthographicSize, 5.f);
    EXPECT_GT(volume->weight(), 0.3f);
    EXPECT_LT(volume->weight(), 1.f);
    RunUntil([&] { return Time::realtimeSinceStartup() - start >= 0.5f; });
    EXPECT_FLOAT_EQ(cam->orthographicSize, 5.f);
    EXPECT_FLOAT_EQ(volume->weight(), 0.3f);
    EXPECT_FLOAT_EQ(cam->transform().position().x, 0.f) << "the sweep waits a second";

    // The sweep to x = 50 and the two warps.
    RunUntil([&] { return Time::realtimeSinceStartup() - start >= 2.f; });
    EXPECT_GT(cam->transform().position().x, 0.f);
    EXPECT_LT(cam->transform().position().x, 50.f);
    // By 3.5 s the sweep is over and both warps have sounded, the second at about 1.1 + 2.1 = 3.2
    // s.
    RunUntil([&] { return Time::realtimeSinceStartup() - start >= 3.5f; });
    EXPECT_FLOAT_EQ(cam->transform().position().x, 50.f);
    const std::vector<PlayRecord> warps = PlaysOf("warp");
    ASSERT_EQ(warps.size(), 2u);
    // Two frames of tolerance, because successive waits each run on to a frame boundary.
    EXPECT_NEAR(warps[0].time - start, 1.1f, 2 * kDt);
    EXPECT_NEAR(warps[1].time - warps[0].time, 2.1f, 2 * kDt);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 5.f) << "still the normal view before the last half second";

    // Back into a point, then the place half a second later.
    RunUntil([&] { return location->activeSelf(); });
    EXPECT_NEAR(cam->orthographicSize, 0.05f, 1e-5f);
    EXPECT_FLOAT_EQ(volume->weight(), 1.f);
    const std::vector<PlayRecord> firstType = PlaysOf("type");
    ASSERT_EQ(firstType.size(), 1u) << "the first letter sounds as the place shows";
    // After the second warp come 0.5 s, a 0.45 s zoom and another 0.5 s. The first letter
    // therefore sounds 1.45 s later, about 4.65 s into the show.
    EXPECT_NEAR(firstType[0].time - warps[1].time, 0.5f + 0.45f + 0.5f, 2 * kDt);
    EXPECT_EQ(placeLabel->maxVisibleCharacters(), 1) << "typed letter by letter";

    // All letters, then half a second, then a one-second fade before the load.
    RunUntil([&] { return PlaysOf("type").size() == 12u; });
    // The first drop of the alpha below 1 marks the start of the fade.
    RunUntil([&] { return placeLabel->color().a < 1.f; });
    const float fadeStart = Time::realtimeSinceStartup();
    // -1 means no limit, so the label no longer depends on the letter count.
    EXPECT_EQ(placeLabel->maxVisibleCharacters(), -1) << "the whole name stands";
    // The last letter has its own 0.1 s wait before the half-second pause.
    EXPECT_NEAR(fadeStart - PlaysOf("type").back().time, 0.1f + 0.5f, 2 * kDt);
    EXPECT_TRUE(loads.empty());
    RunUntil([&] { return !loads.empty(); });
    EXPECT_NEAR(Time::realtimeSinceStartup() - fadeStart, 1.f, 2 * kDt);
    EXPECT_EQ(loads, std::vector<std::string>{"Farm"});
}

TEST_F(TimelineSceneTest, MasterVolumeScalesBothSounds) {
    Prefs::SetFloat("Master Volume", 0.5f);
    Prefs::SetInt("Map", 1);
    AnimateTimeline* t = LoadTimeline();
    ASSERT_NE(t, nullptr);
    // The base volumes must be read before the first frame, which scales them in place. Read
    // later, they would already be halved.
    const float warpBase = t->warpSfx->volume, typeBase = t->typeSfx->volume;
    Frames(1, kDt);
    EXPECT_FLOAT_EQ(t->masterVolume, 0.5f);
    EXPECT_FLOAT_EQ(t->warpSfx->volume, warpBase * 0.5f);
    EXPECT_FLOAT_EQ(t->typeSfx->volume, typeBase * 0.5f);
    RunUntil([&] { return PlaysOf("type").size() > 0; });
    ASSERT_FALSE(PlaysOf("warp").empty());
    // The recorded plays are checked too, so the scaling has to be in force before the first sound
    // starts.
    EXPECT_FLOAT_EQ(PlaysOf("warp")[0].volume, warpBase * 0.5f);
    EXPECT_FLOAT_EQ(PlaysOf("type")[0].volume, typeBase * 0.5f);
}

TEST_F(TimelineSceneTest, WithoutItsPartsTheTimelineStillEndsInTheEraScene) {
    Prefs::SetInt("Map", 6);
    LogCapture log;
    // No scene is loaded and no field is wired. The component has to warn, skip what it cannot
    // show and still reach the load, or the player would be stuck here.
    CreateGameObject("Bare Timeline")->AddComponent<AnimateTimeline>();
    Frames(1, kDt);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "AnimateTimeline: Bare Timeline is missing"));
    RunUntil([&] { return !loads.empty(); });
    EXPECT_EQ(loads, std::vector<std::string>{"DinoPark"});
}

TEST_F(TimelineSceneTest, LoadLevelReplacesEverythingWithTheCurrentEraScene) {
    Prefs::SetInt("Map", 7);
    CreateGameObject("left behind");
    // LoadLevel is static, so it works without a timeline object. The load is complete after the
    // next frame.
    AnimateTimeline::LoadLevel();
    Frames(1, kDt);
    EXPECT_EQ(loads, std::vector<std::string>{"Apocalypse"});
    EXPECT_EQ(FindGameObject("left behind"), nullptr) << "a single load";
    EXPECT_EQ(Scenes::LoadedScenes().size(), 1u);
}

}  // namespace
