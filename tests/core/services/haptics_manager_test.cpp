/*
 * Exercises the haptics manager against a recorded haptics package, checking what is played, what
 * is stored and which manager counts as registered. Each test builds a manager on an inactive
 * object, activates it, calls its play or toggle methods, then reads back the recorded "play"
 * calls and the "Haptics" setting. Settings go to a file in a temporary folder, so a restart can
 * be imitated by resetting the world and opening the file again. Settings, data folder and call
 * record are process-wide, so they are set before each test and put back afterwards.
 */
#include "core/services/haptics_manager.h"

#include "engine_fixture.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/local/sdk_events.h"
#include "platform/persistent_call.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {
class HapticsManagerTest : public EngineTest {
protected:
    TempDir dir{"ragwalk-haptics"};

    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        Files::SetDataDir(dir.path());
        Prefs::UseFile();
        SdkEvents::UseMemory();
        Haptics::Use(nullptr);
    }
    // The order matters: the world goes first, and the settings leave their file before the data
    // folder is unset. The temporary folder outlives both, since a fixture's members are destroyed
    // only after TearDown.
    void TearDown() override {
        EngineTest::TearDown();
        Prefs::UseMemory();
        Files::SetDataDir({});
        SdkEvents::UseMemory();
    }

    // A manager whose every pattern pair is named after its operation, with its toggle icon.
    HapticsManager* Make(const char* name = "Haptics") {
        GameObject* go = CreateGameObject(name);
        // Kept inactive until the patterns and the icon are assigned, so the manager's activation
        // code finds them. The toggle test relies on this: it expects a dimmed icon straight after
        // Make, with no frame run.
        go->SetActive(false);
        auto* m = go->AddComponent<HapticsManager>();
        m->tap = {"tap", "tap_i"};
        m->success = {"success", "success_i"};
        m->coinsSpawn = {"coins", "coins_i"};
        m->destruction = {"destruction", "destruction_i"};
        m->hitHaptic = {"hit", "hit_i"};
        m->hardHaptic = {"hard", "hard_i"};
        GameObject* icon = CreateGameObject("Icon");
        m->img = icon->AddComponent<Image>();
        go->SetActive(true);
        return m;
    }

    // Returns the Android pattern names in the order they were played. The iOS half of a pair is
    // not looked at here, so a test that cares about it reads the record itself.
    static std::vector<std::string> Played() {
        std::vector<std::string> out;
        for (const auto& c : SdkEvents::Calls("haptics", "play")) out.push_back(c["android"].get<std::string>());
        return out;
    }
};
}  // namespace

TEST_F(HapticsManagerTest, EachOperationPlaysItsOwnPatternPair) {
    HapticsManager* m = Make();
    ASSERT_EQ(HapticsManager::instance(), m);
    EXPECT_TRUE(m->useHaptics) << "a new install plays haptics";
    m->PlayTap();
    m->PlaySuccess();
    m->CoinsSpawn();
    m->DestructionHaptic();
    m->PlayHitHaptic();
    m->PlayHardHaptic();
    m->PlayHaptic({"shoot", "shoot_i"});
    EXPECT_EQ(Played(), (std::vector<std::string>{"tap", "success", "coins", "destruction", "hit", "hard", "shoot"}));
    const auto calls = SdkEvents::Calls("haptics", "play");
    EXPECT_EQ(calls.back()["ios"], "shoot_i") << "both platforms' patterns reach the package";
}

TEST_F(HapticsManagerTest, ToggleSilencesDimsTheIconAndSurvivesARestart) {
    HapticsManager* m = Make();
    EXPECT_FLOAT_EQ(m->img->color().a, 1.f);
    m->ToggleHaptics();
    EXPECT_FALSE(m->useHaptics);
    // The fallback is 1, so a 0 can only come from a stored value. The later check after switching
    // on uses fallback 0 for the same reason.
    EXPECT_EQ(Prefs::GetInt("Haptics", 1), 0);
    EXPECT_FLOAT_EQ(m->img->color().a, 0.3f);
    EXPECT_FLOAT_EQ(m->img->color().r, 1.f) << "white, only dimmed";
    m->PlayTap();
    m->PlayHardHaptic();
    m->PlayHaptic({"shoot", "shoot"});
    EXPECT_TRUE(Played().empty()) << "nothing vibrates while off";
    // The value has to be in the file before the settings are opened again below, or the second
    // manager would find nothing and start switched on.
    Prefs::Flush();

    // A new process: the stored setting is read back from the data folder.
    World::Reset();
    Prefs::UseFile();
    HapticsManager* again = Make();
    EXPECT_FALSE(again->useHaptics);
    EXPECT_FLOAT_EQ(again->img->color().a, 0.3f);
    again->ToggleHaptics();
    EXPECT_TRUE(again->useHaptics);
    EXPECT_EQ(Prefs::GetInt("Haptics", 0), 1);
    EXPECT_FLOAT_EQ(again->img->color().a, 1.f);
    again->PlayTap();
    EXPECT_EQ(Played(), std::vector<std::string>{"tap"});
}

TEST_F(HapticsManagerTest, StoredValuesOtherThanOneMeanOff) {
    // Only a stored 1 means on. Treating the setting as "not zero" would wrongly accept 2 and -1.
    for (int stored : {0, 2, -1}) {
        // Without the reset, the manager of the previous round would still be registered and the
        // new one would be a duplicate. The value is stored before Make because the manager reads
        // it on activation.
        World::Reset();
        Prefs::SetInt("Haptics", stored);
        EXPECT_FALSE(Make()->useHaptics) << stored;
    }
}

TEST_F(HapticsManagerTest, TheMenuToggleFlipsTheSettingThroughItsBoundCall) {
    HapticsManager* m = Make();
    GameObject* button = CreateGameObject("Haptics Toggle");
    button->AddComponent<RectTransform>();
    auto* b = button->AddComponent<Button>();
    PersistentCall call;
    call.target = &m->gameObject();
    // Component and method are bound by text, so renaming either in the class compiles but breaks
    // this call.
    call.component = "HapticsManager";
    call.method = "ToggleHaptics";
    b->persistentOnClick.push_back(call);
    PersistentCalls::Invoke(b->persistentOnClick, "test");
    EXPECT_FALSE(m->useHaptics);
    PersistentCalls::Invoke(b->persistentOnClick, "test");
    EXPECT_TRUE(m->useHaptics);
    EXPECT_EQ(Prefs::GetInt("Haptics", 0), 1);
}

TEST_F(HapticsManagerTest, ASecondManagerDestroysItselfAndBecomesARootWhenCreated) {
    GameObject* menu = CreateGameObject("Menu");
    HapticsManager* first = Make();
    // Held by Ref because it tests false once the object is destroyed, where a raw pointer would
    // dangle. The frame that follows lets the destruction take effect.
    Ref<HapticsManager> second = Make("Second");
    Frames(1);
    EXPECT_EQ(HapticsManager::instance(), first);
    EXPECT_FALSE(second) << "the later one's object is destroyed";
    EXPECT_TRUE(first->IsAlive());

    GameObject* nested = CreateGameObject("Nested");
    nested->SetActive(false);
    nested->transform().SetParent(&menu->transform());
    nested->AddComponent<HapticsManager>();
    // This one is a duplicate too, as the first manager is still alive. Its parent is therefore
    // read at once, before a frame can remove it, which also shows that detaching happens during
    // activation.
    nested->SetActive(true);
    EXPECT_EQ(nested->transform().parent(), nullptr) << "detached from its parent";
}

TEST_F(HapticsManagerTest, AManagerOfAnUnloadedSceneNoLongerCountsAsRegistered) {
    HapticsManager* old = Make();
    ASSERT_EQ(HapticsManager::instance(), old);
    Destroy(&old->gameObject());
    Frames(1);
    EXPECT_EQ(HapticsManager::instance(), nullptr) << "callers then drop their haptics";
    Ref<HapticsManager> next = Make("Next Scene Haptics");
    Frames(1);
    EXPECT_TRUE(next) << "the new scene's manager is not taken for a duplicate";
    EXPECT_EQ(HapticsManager::instance(), next.Get());
}
