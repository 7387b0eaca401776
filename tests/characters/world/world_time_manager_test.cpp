/*
 * Checks that switching between day and night changes the camera's background, the global light's
 * intensity and the lamp, using a small scene built in code. The time of day is held in the static
 * Vrelk::Settings::DayTime, which outlives a scene, so the fixture restores the defaults before
 * and after each test. A test that wants a night start sets that flag before calling Build. Sky
 * and light must change within the call itself, while the lamp is checked after a frame has run.
 */
#include "characters/world/world_time_manager.h"

#include "engine_fixture.h"
#include "game/game.h"
#include "platform/render.h"
#include "presentation/menus/vrelk_settings.h"

namespace {
class WorldTimeTest : public EngineTest {
protected:
    Camera* cam = nullptr;
    Light2D* global = nullptr;
    Light2D* lamp = nullptr;
    WorldTimeManager* time = nullptr;
    const Color day{0.7f, 0.8f, 0.9f, 1.f};
    const Color night{0.05f, 0.05f, 0.2f, 1.f};

    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        Vrelk::Settings::RestoreDefaults();
    }
    void TearDown() override {
        Vrelk::Settings::RestoreDefaults();
        EngineTest::TearDown();
    }

    void Build() {
        GameObject* c = CreateGameObject("Main Camera");
        cam = c->AddComponent<Camera>();
        cam->backgroundColor = day;
        GameObject* g = CreateGameObject("Global Light");
        global = g->AddComponent<Light2D>();
        global->lightType = Light2D::LightType::Global;
        global->intensity = 1.25f;
        GameObject* w = CreateGameObject("World Time");
        // Kept inactive while the fields are filled, so the manager first becomes active with its
        // camera, light and colours already set.
        w->SetActive(false);
        time = w->AddComponent<WorldTimeManager>();
        time->_cam = cam;
        time->_globalLight = global;
        time->_daySkyColor = day;
        time->_nightSkyColor = night;
        time->_dayLightIntensity = 1.25f;
        time->_nightLightIntensity = 0.4f;
        w->SetActive(true);
        GameObject* l = CreateGameObject("Lamp");
        // Inactive until both components are present, so NightLight first becomes active with the
        // Light2D beside it.
        l->SetActive(false);
        lamp = l->AddComponent<Light2D>();
        l->AddComponent<NightLight>();
        l->SetActive(true);
    }
};
}  // namespace

TEST_F(WorldTimeTest, NightDarkensTheSceneAndLightsTheLampsDayUndoesIt) {
    Build();
    Frames(1);
    EXPECT_TRUE(Vrelk::Settings::DayTime);
    EXPECT_FALSE(lamp->enabled()) << "lamps are off by day";
    EXPECT_EQ(cam->backgroundColor, day);

    time->SetNightTime();
    EXPECT_FALSE(Vrelk::Settings::DayTime);
    EXPECT_EQ(cam->backgroundColor, night);
    EXPECT_FLOAT_EQ(global->intensity, 0.4f);
    Frames(1);
    EXPECT_TRUE(lamp->enabled());

    time->SetDayTime();
    EXPECT_TRUE(Vrelk::Settings::DayTime);
    EXPECT_EQ(cam->backgroundColor, day);
    EXPECT_FLOAT_EQ(global->intensity, 1.25f);
    Frames(1);
    EXPECT_FALSE(lamp->enabled());
}

TEST_F(WorldTimeTest, ASceneLoadedAtNightStartsDark) {
    Vrelk::Settings::DayTime = false;
    Build();
    Frames(1);
    EXPECT_EQ(cam->backgroundColor, night);
    EXPECT_FLOAT_EQ(global->intensity, 0.4f);
    EXPECT_TRUE(lamp->enabled());
}

TEST_F(WorldTimeTest, MissingCameraOrLightIsSkipped) {
    GameObject* w = CreateGameObject("World Time");
    auto* lone = w->AddComponent<WorldTimeManager>();
    // Neither _cam nor _globalLight is assigned here, so the setting must still flip with nothing
    // to recolour.
    lone->SetNightTime();
    EXPECT_FALSE(Vrelk::Settings::DayTime);
    lone->SetDayTime();
    EXPECT_TRUE(Vrelk::Settings::DayTime);
    GameObject* l = CreateGameObject("Unlit Lamp");
    // There is no Light2D on this object, so the frame below runs NightLight without one.
    l->AddComponent<NightLight>();
    Frames(1);
}
