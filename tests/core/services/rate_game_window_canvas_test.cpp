/*
 * Checks that the rating window appears once per install, fades regardless of game speed and asks
 * for a review only after a yes. A test raises the game manager's static event; the window, if
 * enabled, consults the save manager's flag, sets it and opens its canvas group, and a button
 * click closes it again. The save manager must exist before the event is raised, or the window
 * stays hidden. Review requests are read from the recorded "rating" calls.
 */
#include "core/services/rate_game_window_canvas.h"

#include "core/flow/game_manager.h"
#include "core/save/persistent_data_manager.h"
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/local/sdk_events.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "platform/ui/ui.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {
class RateGameWindowTest : public EngineTest {
protected:
    TempDir dir{"ragwalk-rate"};
    // These three point into the window made last by MakeWindow. A world reset leaves them
    // dangling until MakeWindow runs again.
    CanvasGroup* group = nullptr;
    Button* yes = nullptr;
    Button* no = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        Files::SetDataDir(dir.path());
        Prefs::UseMemory();
        SdkEvents::UseMemory();
    }
    void TearDown() override {
        // One test sets the time scale to 0; left so, it would carry over into the tests after it.
        Time::SetTimeScale(1.f);
        EngineTest::TearDown();
        Files::SetDataDir({});
        SdkEvents::UseMemory();
    }

    RateGameWindowCanvas* MakeWindow() {
        GameObject* root = CreateGameObject("Rate Game Window");
        // Inactive until the group and both buttons are assigned, so activation can already hide
        // the group and use the buttons.
        root->SetActive(false);
        root->AddComponent<RectTransform>();
        root->AddComponent<Canvas>();
        group = root->AddComponent<CanvasGroup>();
        GameObject* y = CreateGameObject("Yes");
        y->transform().SetParent(&root->transform());
        yes = y->AddComponent<Button>();
        GameObject* n = CreateGameObject("No");
        n->transform().SetParent(&root->transform());
        no = n->AddComponent<Button>();
        auto* w = root->AddComponent<RateGameWindowCanvas>();
        w->canvasGroup = group;
        w->yesButton = yes;
        w->noButton = no;
        root->SetActive(true);
        return w;
    }

    static void Trigger() { GameManager::onTriggeredShowRateGameWindowCanvas().InvokeEach(); }
    // Resets the world, so window pointers held by the caller are dead afterwards. It writes
    // nothing itself: a true result means the flag had been saved earlier. The save manager it
    // creates stays in place for the next window. Returns false if no manager could be made.
    static bool StoredFlag() {
        // What a fresh process would read back from the data folder.
        World::Reset();
        PersistentDataManager* m = PersistentDataManager::EnsureInstance();
        return m && m->persistentData.hasShownRatePrompt;
    }
};
}  // namespace

TEST_F(RateGameWindowTest, StartsHiddenAndLetsInputThrough) {
    PersistentDataManager::EnsureInstance();
    MakeWindow();
    EXPECT_FLOAT_EQ(group->alpha, 0.f);
    EXPECT_FALSE(group->interactable);
    EXPECT_FALSE(group->blocksRaycasts);
}

TEST_F(RateGameWindowTest, ShowsOncePerInstallAndRecordsItBeforeTheAnswer) {
    PersistentDataManager::EnsureInstance();
    MakeWindow();
    Trigger();
    EXPECT_TRUE(group->interactable);
    EXPECT_TRUE(group->blocksRaycasts);
    // Read before any frame has run, so the flag is set by the event itself, not by the end of the
    // fade or by an answer.
    EXPECT_TRUE(PersistentDataManager::Instance()->persistentData.hasShownRatePrompt);
    Frames(40);  // 0.67 s: past the half-second fade
    EXPECT_FLOAT_EQ(group->alpha, 1.f);

    // The game is closed with the window still open: the flag is already on disk.
    EXPECT_TRUE(StoredFlag());
    MakeWindow();
    Trigger();
    Frames(40);
    EXPECT_FALSE(group->interactable) << "never shown twice on one install";
    EXPECT_FLOAT_EQ(group->alpha, 0.f);
}

TEST_F(RateGameWindowTest, YesOpensTheRatingDialogAndNoJustCloses) {
    struct Case {
        bool answerYes;
        size_t requests;
    };
    for (const Case c : {Case{true, 1u}, Case{false, 0u}}) {
        World::Reset();
        // Starts a fresh record, so the review request of the yes case is not counted in the no
        // case.
        SdkEvents::UseMemory();
        PersistentDataManager* save = PersistentDataManager::EnsureInstance();
        // The yes case leaves the flag set in the save folder, which outlives the reset. Without
        // clearing it, the second window would refuse to open.
        save->persistentData.hasShownRatePrompt = false;
        MakeWindow();
        Trigger();
        Frames(40);
        (c.answerYes ? yes : no)->onClick.Invoke();
        // Input is released on the click itself, before the fade-out has run, so a second click
        // cannot land on a closing window.
        EXPECT_FALSE(group->interactable);
        EXPECT_FALSE(group->blocksRaycasts);
        Frames(40);
        EXPECT_FLOAT_EQ(group->alpha, 0.f);
        EXPECT_EQ(SdkEvents::Calls("rating", "requestReview").size(), c.requests) << c.answerYes;
    }
}

TEST_F(RateGameWindowTest, FadesInWhileTheGameIsPaused) {
    PersistentDataManager::EnsureInstance();
    MakeWindow();
    Time::SetTimeScale(0.f);
    Trigger();
    Frames(15);  // a quarter second of unscaled time
    // 15 frames at 60 a second are 0.25 s, half of the half-second fade. The wide bounds accept
    // different easing curves but fail a fade that is stuck at 0 or jumps straight to 1. The 30
    // frames after that bring the total to 0.75 s.
    EXPECT_GT(group->alpha, 0.2f);
    EXPECT_LT(group->alpha, 0.8f);
    Frames(30);
    EXPECT_FLOAT_EQ(group->alpha, 1.f);
}

TEST_F(RateGameWindowTest, StaysHiddenWithoutASaveFileManagerOrWhileDisabled) {
    MakeWindow();
    Trigger();
    EXPECT_FALSE(group->interactable) << "no save-file manager: nothing to record the prompt in";

    World::Reset();
    PersistentDataManager::EnsureInstance();
    RateGameWindowCanvas* w = MakeWindow();
    w->SetEnabled(false);
    Trigger();
    EXPECT_FALSE(group->interactable) << "a disabled window does not listen";
    // The unheard event must not use up the single showing: the flag stays clear, so the prompt
    // can still appear later.
    EXPECT_FALSE(PersistentDataManager::Instance()->persistentData.hasShownRatePrompt);
}
