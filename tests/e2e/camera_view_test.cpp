// The era scenes' camera rig through the game's own start-up: the player stays in view at every
// screen shape while the round is walked, the backdrop layers scroll at their depths, night falls
// when asked, and the settings and rating windows are in place.
#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "characters/world/camera_manager.h"
#include "characters/world/parallax.h"
#include "characters/world/world_time_manager.h"
#include "core/flow/game_manager.h"
#include "core/services/haptics_manager.h"
#include "core/services/rate_game_window_canvas.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/local/sdk_events.h"
#include "platform/loop.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui.h"
#include "presentation/menus/vrelk_settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
constexpr float kDt = 0.02f;

struct ViewCase {
    const char* scene;
    int width, height;
};

// Gives names such as Knight_1280x592. GoogleTest accepts only letters, digits and underscores in
// the names of parameterised tests, so scene names must keep to those.
std::string Name(const ::testing::TestParamInfo<ViewCase>& info) {
    return std::string(info.param.scene) + "_" + std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// Shifts each body by the same distance, so the character keeps its pose and the joints between
// its parts are not stretched.
void Carry(Character& c, float dx) {
    for (Rigidbody2D* rb : c.gameObject().GetComponentsInChildren<Rigidbody2D>()) rb->SetPosition(rb->position() + Vec2{dx, 0.f});
}

class EraView : public ::testing::TestWithParam<ViewCase> {
protected:
    TempDir dir{"ragwalk-view"};
    void SetUp() override {
        // SDK calls are recorded in memory, where the tests below can count them.
        SdkEvents::UseMemory();
        Pointer::Reset();
        // Settings are restored on both sides of a test, so one that changes them, such as the
        // haptics toggle, cannot affect the next.
        Vrelk::Settings::RestoreDefaults();
    }
    void TearDown() override {
        // The game stops before the data directory is taken away from it.
        StopGame();
        Files::SetDataDir({});
        Pointer::Reset();
        Vrelk::Settings::RestoreDefaults();
    }
    // Launches the case's scene in its window size and returns the player once the opening is
    // over. A failed start is only recorded here, as the function returns a value, so callers must
    // check the pointer for null.
    Character* Start(const ViewCase& c) {
        GameOptions o;
        o.headless = true;
        o.dataDir = dir.path().string();
        o.scene = c.scene;
        o.width = c.width;
        o.height = c.height;
        Scenes::ResetStartupForTests();  // each start is a fresh launch
        std::string error;
        EXPECT_TRUE(StartGame(o, error)) << error;
        Loop::RunSeconds(1.2f, kDt);  // the opening wipe
        return PlayerManager::Player();
    }

    // Head and lower torso well inside the view rectangle the summary reports.
    static void ExpectInView(Character& p, const char* when) {
        const nlohmann::json v = CameraSummary()["view"];
        const float xMin = v["xMin"], xMax = v["xMax"], yMin = v["yMin"], yMax = v["yMax"];
        // A tenth of the view's width is kept free at the left and right, and half that distance
        // above and below. For a view about 30.3 wide that is 3.03 and 1.5.
        const float margin = 0.1f * (xMax - xMin);
        for (Transform* t : {p.LowerTorso.transform(), p.Head.transform()}) {
            const Vec2 at = t->position();
            EXPECT_GT(at.x, xMin + margin) << when << " " << t->gameObject().name;
            EXPECT_LT(at.x, xMax - margin) << when << " " << t->gameObject().name;
            EXPECT_GT(at.y, yMin + margin * 0.5f) << when << " " << t->gameObject().name;
            EXPECT_LT(at.y, yMax - margin * 0.5f) << when << " " << t->gameObject().name;
        }
    }
};
}  // namespace

// Looks at the view three times: standing at the start, after walking, and after a long jump along
// the map that the camera has to follow.
TEST_P(EraView, ThePlayerStaysInViewThroughTheRound) {
    const ViewCase& c = GetParam();
    Character* p = Start(c);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(CameraManager::TryInstance(), nullptr);
    EXPECT_EQ(CameraManager::TryInstance()->target(), p);
    const nlohmann::json cam = CameraSummary();
    const float width = cam["view"]["xMax"].get<float>() - cam["view"]["xMin"].get<float>();
    // The product is about 30.3 units, expected for a 480 pixel wide screen just as for a 1280
    // pixel one.
    EXPECT_NEAR(width, 2.f * 7.f * 2.1641026f, 0.01f) << "the same horizontal extent on every screen";
    ExpectInView(*p, "at the start");

    GameManager* gm = GameManager::instance();
    ASSERT_NE(gm, nullptr);
    // The round is begun directly, so the test does not depend on where the start control lies at
    // each screen size.
    gm->Begin();
    // A fixed aim direction replaces the pointer, and -1 on x is forward, the same way the player
    // is told to move.
    p->AimMode = AimMode::Direction;
    p->AimDirectionInput = {-1.f, 0.f};
    p->Movement->Move(-1.f);
    Loop::RunSeconds(3.f, kDt);
    ExpectInView(*p, "walking");
    // The offset is worked out so the lower torso lands at x = -60: from -12, say, everything
    // moves by -48. The run that follows gives the camera time to catch up.
    Carry(*p, -60.f - p->LowerTorso.transform()->position().x);
    Loop::RunSeconds(1.5f, kDt);
    ExpectInView(*p, "far along the map");
    // Pictures are saved only when this variable names a folder. The file gets the same name as
    // the test case.
    if (const char* shot = std::getenv("RAGWALK_E2E_VIEW_SHOTS"))
        Graphics::SaveScreenshot(std::string(shot) + "/" + Name({c, 0}) + ".png");
}

// Wide, square and upright shapes. Each of the nine scenes runs at 600 by 800, and the tall 480 by
// 1040 screen is the narrowest.
const ViewCase kViews[] = {
    {"Knight", 1280, 592},     {"Knight", 1024, 1024},   {"Knight", 800, 600},      {"Farm", 1280, 592},
    {"Farm", 1024, 1024},      {"Farm", 800, 600},       {"Alien", 1280, 592},      {"Alien", 1024, 1024},
    {"Alien", 800, 600},       {"Knight", 600, 800},     {"Cowboy", 600, 800},      {"Samurai", 600, 800},
    {"Farm", 600, 800},        {"Arctic", 600, 800},     {"Soldier", 600, 800},     {"DinoPark", 600, 800},
    {"Apocalypse", 600, 800},  {"Alien", 600, 800},      {"Knight", 480, 1040},
};
INSTANTIATE_TEST_SUITE_P(Screens, EraView, ::testing::ValuesIn(kViews), Name);

namespace {
// A suite of its own, so the tests below can run over a different list of cases while sharing the
// fixture.
class EraRig : public EraView {};
const ViewCase kEras[] = {{"Knight", 1280, 592},  {"Cowboy", 1280, 592},   {"Samurai", 1280, 592},
                          {"Farm", 1280, 592},    {"Arctic", 1280, 592},   {"Soldier", 1280, 592},
                          {"DinoPark", 1280, 592}, {"Apocalypse", 1280, 592}, {"Alien", 1280, 592}};
}  // namespace

// Follows one launch through three checks that share its state: layer movement, then day to night
// and back, then the windows that must start hidden.
TEST_P(EraRig, BackdropScrollsAtItsDepthsAndNightFallsWithLampsLit) {
    Character* p = Start(GetParam());
    ASSERT_NE(p, nullptr);
    GameObject* camera = &Camera::main()->gameObject();
    struct Layer {
        const char* name;
        float factor;
        Vec2 start;
        GameObject* go;
    };
    // The factor is the share of the camera's movement a layer takes over. When the camera moves
    // by -30, the far layer moves by -24 and so drifts only 6 across the view, while the near one
    // moves by -7.5 and slides past faster.
    Layer layers[] = {{"Far Layer", 0.8f, {}, nullptr}, {"Middle Layer", 0.5f, {}, nullptr}, {"Near Layer", 0.25f, {}, nullptr}};
    for (Layer& l : layers) {
        l.go = FindGameObject(l.name);
        ASSERT_NE(l.go, nullptr) << l.name;
        auto* parallax = l.go->GetComponent<Parallax>();
        ASSERT_NE(parallax, nullptr) << l.name;
        EXPECT_FLOAT_EQ(parallax->factor, l.factor);
        // With a vertical factor of zero the layers must keep their height, which is checked after
        // the move.
        EXPECT_FLOAT_EQ(parallax->yFacotr, 0.f);
        l.start = l.go->transform().position();
    }
    // Camera and layers are noted before the move, so only distances are compared and their
    // starting places do not matter.
    const Vec2 camStart = camera->transform().position();
    Carry(*p, -30.f);
    Loop::RunSeconds(2.f, kDt);
    const Vec2 moved = camera->transform().position() - camStart;
    // The camera only has to cover more than 20 of the 30 units; the layers are then measured
    // against the distance it really moved.
    EXPECT_LT(moved.x, -20.f);
    for (const Layer& l : layers) {
        EXPECT_NEAR(l.go->transform().position().x - l.start.x, moved.x * l.factor, 1e-3f) << l.name;
        EXPECT_NEAR(l.go->transform().position().y, l.start.y, 1e-4f) << l.name;
    }

    // Day: a neutral global light; night: darker, with the era's lamps lit.
    WorldTimeManager* time = WorldTimeManager::Instance();
    ASSERT_NE(time, nullptr);
    // The lighting read next is that of the last frame drawn, so a frame has to run after each
    // change of time.
    Loop::RunFrame(kDt);
    EXPECT_TRUE(Graphics::Backend()->LastLighting().IsNeutral());
    // Kept as a copy, so it still holds the day colour when the camera's own has changed.
    const Color daySky = Camera::main()->backgroundColor;
    time->SetNightTime();
    Loop::RunFrame(kDt);
    const FrameLighting& night = Graphics::Backend()->LastLighting();
    EXPECT_FALSE(night.IsNeutral());
    // Night needs at least one point light, which is a lamp, and a global light dimmed below full
    // strength.
    int lamps = 0;
    bool global = false;
    for (const LightDraw& l : night.lights) {
        lamps += l.kind == LightDraw::Kind::Point ? 1 : 0;
        global = global || (l.kind == LightDraw::Kind::Global && l.intensity < 1.f);
    }
    EXPECT_TRUE(global);
    EXPECT_GT(lamps, 0);
    EXPECT_NE(Camera::main()->backgroundColor, daySky);
    if (const char* shot = std::getenv("RAGWALK_E2E_VIEW_SHOTS"))
        Graphics::SaveScreenshot(std::string(shot) + "/" + GetParam().scene + "_night.png");
    // Going back to day must make the light neutral again, so nothing of the night may linger.
    time->SetDayTime();
    Loop::RunFrame(kDt);
    EXPECT_TRUE(Graphics::Backend()->LastLighting().IsNeutral());

    // The settings panel with the haptics toggle, and the rating window, hidden.
    ASSERT_NE(HapticsManager::instance(), nullptr);
    EXPECT_NE(HapticsManager::instance()->img.Get(), nullptr);
    EXPECT_NE(FindGameObject("Haptics Toggle"), nullptr);
    auto* rate = FindObjectOfType<RateGameWindowCanvas>();
    ASSERT_NE(rate, nullptr);
    ASSERT_NE(rate->canvasGroup.Get(), nullptr);
    EXPECT_FLOAT_EQ(rate->canvasGroup->alpha, 0.f);
}
INSTANTIATE_TEST_SUITE_P(AllEras, EraRig, ::testing::ValuesIn(kEras), Name);

namespace {
// Press and release each get a frame of their own, so the game sees the pointer go down before it
// comes up. Positions are in pixels with y counted from the bottom: 474 of 592 is near the top.
void Tap(Vec2 screen) {
    Pointer::ScriptDown(screen);
    Loop::RunFrame(kDt);
    Pointer::ScriptUp();
    Loop::RunFrame(kDt);
}
}  // namespace

// Written with TEST_F, so there is no parameter here: GetParam must not be called, and scene and
// size go straight to Start.
TEST_F(EraView, TheSettingsPanelsHapticsToggleSilencesHapticsAndDimsItsIcon) {
    Character* p = Start({"Knight", 1280, 592});
    ASSERT_NE(p, nullptr);
    HapticsManager* haptics = HapticsManager::instance();
    ASSERT_NE(haptics, nullptr);
    // The test counts on haptics being on at launch; otherwise the first tap would switch them on.
    ASSERT_TRUE(haptics->useHaptics);
    GameObject* panel = FindGameObject("Settings Panel");
    ASSERT_NE(panel, nullptr);
    auto* group = panel->GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_FLOAT_EQ(group->alpha, 0.f);

    Tap({1222.f, 474.f});  // the gear, top right
    // Gives the panel time to fade in fully before its alpha is compared.
    Loop::RunSeconds(0.3f, kDt);
    EXPECT_FLOAT_EQ(group->alpha, 1.f);
    EXPECT_FALSE(GameManager::instance()->started()) << "the tap opened the panel, not the round";

    Tap({640.f, 310.f});  // the haptics toggle
    if (const char* shot = std::getenv("RAGWALK_E2E_VIEW_SHOTS"))
        Graphics::SaveScreenshot(std::string(shot) + "/settings_panel.png");
    EXPECT_FALSE(haptics->useHaptics);
    // The fallback is 1, so reading 0 proves that the tap stored the choice.
    EXPECT_EQ(Prefs::GetInt("Haptics", 1), 0);
    EXPECT_FLOAT_EQ(haptics->img->color().a, 0.3f);
    // Requested while haptics are off, so it must leave no record; the count at the end would
    // otherwise be two.
    haptics->PlayHardHaptic();
    Tap({640.f, 310.f});
    EXPECT_TRUE(haptics->useHaptics);
    EXPECT_FLOAT_EQ(haptics->img->color().a, 1.f);
    // The toggle taps once it is on again: the only vibration of this test.
    EXPECT_EQ(SdkEvents::Calls("haptics", "play").size(), 1u);

    Tap({640.f, 192.f});  // close
    Loop::RunSeconds(0.3f, kDt);
    EXPECT_FLOAT_EQ(group->alpha, 0.f);
    // A closed panel must also let input through, or it would go on catching taps while invisible.
    EXPECT_FALSE(group->blocksRaycasts);
}

// The second map asks once per install: the answer is not needed, opening it is what counts.
TEST_F(EraView, TheRatingWindowOpensOnTheSecondMapOncePerInstall) {
    // Preferences are written where the game will look for them, since Start uses the same
    // directory, and they must be flushed before it launches.
    Files::SetDataDir(dir.path());
    Prefs::UseFile();
    // Map indices start at zero, so 1 is the second map.
    Prefs::SetInt("Map", 1);
    Prefs::Flush();
    ASSERT_NE(Start({"Cowboy", 1280, 592}), nullptr);
    ASSERT_EQ(GameManager::GetCurrentMapIndex(), 1);
    auto* rate = FindObjectOfType<RateGameWindowCanvas>();
    ASSERT_NE(rate, nullptr);
    CanvasGroup* group = rate->canvasGroup.Get();
    ASSERT_NE(group, nullptr);
    // The 1.2 seconds run inside Start already cover the fade.
    EXPECT_FLOAT_EQ(group->alpha, 1.f) << "shown at the round's start and faded in";
    EXPECT_TRUE(group->blocksRaycasts);
    if (const char* shot = std::getenv("RAGWALK_E2E_VIEW_SHOTS"))
        Graphics::SaveScreenshot(std::string(shot) + "/rate_window.png");
    EXPECT_TRUE(SdkEvents::Calls("rating").empty()) << "the platform dialog waits for a yes";

    // Closed without an answer; the next launch on the same map does not ask again.
    StopGame();
    // The same directory is used again, so whatever the first launch saved about the prompt is
    // still there, while the startup reset makes this a new launch.
    ASSERT_NE(Start({"Cowboy", 1280, 592}), nullptr);
    // Searched for again because the earlier pointer belongs to the game that was stopped.
    rate = FindObjectOfType<RateGameWindowCanvas>();
    ASSERT_NE(rate, nullptr);
    EXPECT_FLOAT_EQ(rate->canvasGroup->alpha, 0.f);
    EXPECT_FALSE(rate->canvasGroup->blocksRaycasts);
}

TEST_F(EraView, TheRatingWindowsYesOpensThePlatformDialog) {
    Files::SetDataDir(dir.path());
    Prefs::UseFile();
    Prefs::SetInt("Map", 1);
    Prefs::Flush();
    ASSERT_NE(Start({"Cowboy", 1280, 592}), nullptr);
    // The offset is taken from the middle of the 1280 by 592 screen, so the tap lands at (768,
    // 200).
    Tap({640.f + 128.f, 296.f - 96.f});  // "rate it"
    // The request must be recorded by the tap itself, before the window has faded out.
    EXPECT_EQ(SdkEvents::Calls("rating", "requestReview").size(), 1u);
    // Leaves time for the fade, so the alpha below is the final one.
    Loop::RunSeconds(0.6f, kDt);
    auto* rate = FindObjectOfType<RateGameWindowCanvas>();
    EXPECT_FLOAT_EQ(rate->canvasGroup->alpha, 0.f);
    EXPECT_FALSE(GameManager::instance()->started()) << "the tap was the window's, not the round's";
}
