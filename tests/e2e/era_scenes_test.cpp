// The nine era scenes load cleanly through the game's own start-up and hold what a round needs.
#include "characters/body/character.h"
#include "core/flow/barrier_trigger.h"
#include "core/flow/game_manager.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/loop.h"
#include "platform/object.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/ui/ui.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// One row per era. The scene name is used three ways: as the start option, in the file name looked
// for in the log, and as the test's suffix, so it must be unique and hold only letters, digits or
// underscores. The skin must equal the name on every non-player character in that scene.
struct EraCase {
    const char* scene;
    const char* skin;  // the era's enemy look
};

// Each row runs through all four tests below, so nine rows make 36 tests; a new era needs only a
// row here to be covered.
const EraCase kEras[] = {
    {"Knight", "skins/enemy_knight"},         {"Cowboy", "skins/enemy_cowboy"},
    {"Samurai", "skins/enemy_samurai"},       {"Farm", "skins/enemy_farm"},
    {"Arctic", "skins/enemy_arctic"},         {"Soldier", "skins/enemy_soldier"},
    {"DinoPark", "skins/enemy_dinopark"},     {"Apocalypse", "skins/enemy_apocalypse"},
    {"Alien", "skins/enemy_alien"},
};

class EraScene : public ::testing::TestWithParam<EraCase> {
protected:
    TempDir dir{"ragwalk-era"};
    // Starts the game headless on this case's scene, in a fresh data folder.
    void Start() {
        GameOptions o;
        o.headless = true;
        o.dataDir = dir.path().string();
        o.scene = GetParam().scene;
        std::string error;
        // A failed ASSERT in a helper leaves only the helper, which is why each test asks
        // HasFatalFailure right after calling Start.
        ASSERT_TRUE(StartGame(o, error)) << error;
    }
    // The game is stopped before the data folder setting is cleared, and both happen before the
    // fixture's TempDir is destroyed.
    void TearDown() override {
        StopGame();
        Files::SetDataDir({});
    }
};

// Puts each message of the given level on its own line for the failure text, giving an empty
// string when there are none. GoogleTest evaluates it only when the expectation fails.
std::string Dump(const LogCapture& log, LogLevel level) {
    std::string out;
    for (const LogEntry& e : log.Entries())
        if (e.level == level) out += "\n  " + e.text;
    return out;
}
}  // namespace

TEST_P(EraScene, LoadsWithoutLoaderComplaints) {
    const EraCase& era = GetParam();
    // Has to exist before Start, because the messages of interest are logged while the scene
    // loads.
    LogCapture log;
    Start();
    if (HasFatalFailure()) return;
    Loop::RunFrames(3);

    // Errors of any origin fail the test, while warnings count only if they mention one of the
    // texts below; for Knight the first is "scenes/Knight.json".
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << Dump(log, LogLevel::Error);
    // The loader names the file it reads; the sprite library names a missing sprite.
    const std::string file = std::string("scenes/") + era.scene + ".json";
    EXPECT_EQ(log.Count(LogLevel::Warning, file), 0) << Dump(log, LogLevel::Warning);
    EXPECT_EQ(log.Count(LogLevel::Warning, "templates/"), 0) << Dump(log, LogLevel::Warning);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Sprites:"), 0) << Dump(log, LogLevel::Warning);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Audio"), 0) << Dump(log, LogLevel::Warning);
}

TEST_P(EraScene, HoldsThePlayerTheEraEnemiesAndTheRoundWiring) {
    const EraCase& era = GetParam();
    Start();
    if (HasFatalFailure()) return;
    Loop::RunFrames(3);

    Character* player = nullptr;
    int enemies = 0;
    for (Character* c : FindObjectsOfType<Character>(true)) {
        if (c->IsPlayer) {
            // Still null when the first player is found, so this fails only at a second one.
            EXPECT_EQ(player, nullptr) << "one player";
            player = c;
        } else {
            ++enemies;
            EXPECT_EQ(c->Skin.name, era.skin);
            // The round runs from the barrier at x = -2.5 toward the finish at -120, so "beyond"
            // means a smaller x.
            EXPECT_LT(c->transform().position().x, -2.5f) << "enemies wait beyond the start barrier";
        }
    }
    ASSERT_NE(player, nullptr);
    EXPECT_GE(enemies, 2);

    Camera* camera = Camera::main();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->gameObject().CompareTag("MainCamera"));
    EXPECT_EQ(camera->transform().parent(), nullptr) << "the camera stays a root object";
    // The view keeps a half-width of 7 x 2.1641026 units on every screen shape.
    int w = 0, h = 0;
    Graphics::ScreenSize(w, h);
    // The orthographic size is half the view's height, and multiplying by width over height gives
    // the half-width, about 15.149. At 1920 x 1080 the size would have to be about 8.52. The casts
    // matter, as integer division would cut the ratio to 1.
    EXPECT_NEAR(camera->orthographicSize * static_cast<float>(w) / static_cast<float>(h), 7.f * 2.1641026f, 1e-3f);

    auto managers = FindObjectsOfType<GameManager>(true);
    // Fatal because the next line takes the first element; a second manager would also make it
    // unclear which one runs the round.
    ASSERT_EQ(managers.size(), 1u);
    GameManager* gm = managers[0];
    EXPECT_EQ(gm->ch.Get(), player);
    ASSERT_NE(gm->playerFollow.Get(), nullptr);
    // The followed transform is a body part of the ragdoll and not the character's root object.
    EXPECT_EQ(gm->playerFollow->gameObject().name, "LowerTorso");
    ASSERT_NE(gm->finishPoint.Get(), nullptr);
    EXPECT_FLOAT_EQ(gm->finishPoint->position().x, -120.f);
    ASSERT_NE(gm->startBarrier.Get(), nullptr);
    EXPECT_FLOAT_EQ(gm->startBarrier->position().x, -2.5f);
    ASSERT_NE(gm->gameCanvas.Get(), nullptr);
    // Checked before the round here and reversed in the start control's test, which expects the
    // same canvas to be active once the round has begun.
    EXPECT_FALSE(gm->gameCanvas->activeSelf()) << "the HUD waits for the round to start";
    ASSERT_NE(gm->highScoreTxt.Get(), nullptr);
    EXPECT_FALSE(gm->highScoreTxt->activeSelf());
    EXPECT_NE(gm->percentageTxt.Get(), nullptr);
    EXPECT_NE(gm->progressSlider.Get(), nullptr);
    EXPECT_NE(gm->highScoreFlag.Get(), nullptr);
    EXPECT_EQ(gm->dieClip, "ui/die");
    EXPECT_FALSE(gm->started());

    // The finish: a trigger that brings its own barrier down.
    GameObject* finish = &gm->finishPoint->gameObject();
    auto* barrierTrigger = finish->GetComponent<BarrierTrigger>();
    ASSERT_NE(barrierTrigger, nullptr);
    ASSERT_NE(barrierTrigger->barrier.Get(), nullptr);
    EXPECT_GT(barrierTrigger->barrier->position().y, 4.f) << "the finish barrier starts raised";
    auto* finishCollider = finish->GetComponent<BoxCollider2D>();
    ASSERT_NE(finishCollider, nullptr);
    EXPECT_TRUE(finishCollider->isTrigger);

    // The start barrier blocks: a solid collider standing on the ground.
    auto* startCollider = gm->startBarrier->gameObject().GetComponent<BoxCollider2D>();
    ASSERT_NE(startCollider, nullptr);
    // The opposite of the finish collider above: a trigger would only report the player and let it
    // walk through before the round starts.
    EXPECT_FALSE(startCollider->isTrigger);
}

TEST_P(EraScene, GroundTopIsAtZeroAlongTheWholeMap) {
    Start();
    if (HasFatalFailure()) return;
    Loop::RunFrames(1);
    const LayerMask ground = LayerMask::GetMask({"Ground"});
    // The samples run from behind the start, at 29, to well past the finish at -120, so a gap or
    // step at either end of the map shows up too.
    for (float x : {29.f, 0.f, -60.f, -119.f, -149.f}) {
        // Cast straight down from y = 50 for 100 units, so it reaches y = -50 and would also find
        // ground lying too low. The mask keeps characters and barriers on other layers from being
        // hit first.
        RaycastHit2D hit = Physics2D::Raycast({x, 50.f}, {0.f, -1.f}, 100.f, ground);
        // A miss converts to false, and stopping here keeps the height check from reading a hit
        // that never happened.
        ASSERT_TRUE(hit) << "ground under x = " << x;
        EXPECT_NEAR(hit.point.y, 0.f, 1e-3f) << "x = " << x;
    }
}

TEST_P(EraScene, TheStartControlBeginsTheRoundAndHidesItself) {
    Start();
    if (HasFatalFailure()) return;
    Loop::RunFrames(2);
    GameObject* control = FindGameObject("Begin Control");
    ASSERT_NE(control, nullptr);
    auto* button = control->GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    // Fixes the number of wired calls; the state checks after the click then show what they did.
    ASSERT_EQ(button->persistentOnClick.size(), 3u) << "begin, hide itself, hide the upgrade row";
    GameObject* row = FindGameObject("Start Screen Upgrades");
    ASSERT_NE(row, nullptr);
    // Without this, the check after the click could pass on a row that was hidden all along.
    EXPECT_TRUE(row->activeSelf()) << "the start screen shows the upgrade row";
    // Runs the wired calls directly instead of tapping the screen, so this covers the scene's
    // wiring but not whether a pointer can reach the button.
    PersistentCalls::Invoke(button->persistentOnClick, "test");
    auto managers = FindObjectsOfType<GameManager>(true);
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_TRUE(managers[0]->started());
    EXPECT_FALSE(control->activeSelf());
    EXPECT_FALSE(row->activeSelf());
    ASSERT_NE(managers[0]->gameCanvas.Get(), nullptr);
    EXPECT_TRUE(managers[0]->gameCanvas->activeSelf()) << "the round shows its HUD";
}

// Names each test after its scene, so a failure reads as, for example,
// AllEras/EraScene.LoadsWithoutLoaderComplaints/Knight instead of ending in an index.
INSTANTIATE_TEST_SUITE_P(AllEras, EraScene, ::testing::ValuesIn(kEras),
                         [](const ::testing::TestParamInfo<EraCase>& info) { return std::string(info.param.scene); });
