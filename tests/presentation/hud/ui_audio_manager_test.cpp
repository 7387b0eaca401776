/*
 * Exercises the UI sound player and the shop settings panel against a headless audio backend and
 * in-memory preferences. The fixture installs the backend before a test builds a player, and
 * clears the world before the audio service goes. Sound checks read the player's sources or the
 * backend's list of plays, while the panel test drives Toggle and watches the canvas group.
 */
#include "engine_fixture.h"
#include "platform/audio/audio.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "presentation/hud/ui_audio_manager.h"
#include "presentation/menus/setting_panel.h"

class UiFeedbackTest : public EngineTest {
protected:
    // Borrowed from the AudioService, which owns the backend; valid until TearDown shuts the
    // service down.
    HeadlessAudio* audio = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::UseMemory();
        auto backend = MakeHeadlessAudio();
        // Taken before the move on the next line, which leaves backend null.
        audio = backend.get();
        AudioService::Init(std::move(backend));
    }
    void TearDown() override {
        // Objects go first, so that no audio component outlives the service it plays through.
        World::Reset();
        AudioService::Shutdown();
        EngineTest::TearDown();
    }
    static UIAudioManager* MakePlayer(int poolSize) {
        GameObject* go = CreateGameObject("UI Audio");
        // Switched off while the component is added, so the pool is built at SetActive(true) with
        // its size already set.
        go->SetActive(false);
        auto* m = go->AddComponent<UIAudioManager>();
        m->audioSourcePoolSize = poolSize;
        go->SetActive(true);
        return m;
    }
};

TEST_F(UiFeedbackTest, APoolOfAtLeastOneSourceAndTheFirstIsCutOffWhenAllAreBusy) {
    UIAudioManager* zero = MakePlayer(0);
    EXPECT_EQ(zero->sources().size(), 1u);
    // Must be gone before the next MakePlayer, since a second live player removes itself.
    Destroy(&zero->gameObject());
    Frames(1);
    UIAudioManager* m = MakePlayer(5);
    ASSERT_EQ(m->sources().size(), 5u);
    EXPECT_EQ(m->sources()[2]->gameObject().name, "UiAudioSource_2");
    for (int i = 0; i < 5; ++i) m->PlaySound("warp", 1.f);
    for (auto& s : m->sources()) EXPECT_TRUE(s->isPlaying());
    m->PlaySound("coin", 1.f);
    EXPECT_EQ(m->sources()[0]->clip, "coin") << "the sixth sound restarts source 0";
    EXPECT_EQ(m->sources()[1]->clip, "warp");
}

TEST_F(UiFeedbackTest, MasterVolumeIsStoredAppliedAndPickedUpByTheNextPlayer) {
    UIAudioManager* m = MakePlayer(5);
    float heard = -1.f;
    auto sub = m->onMasterVolumeChanged.Subscribe([&](float v) { heard = v; });
    m->SetMasterVolume(0.3f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Master Volume", 1.f), 0.3f);
    EXPECT_FLOAT_EQ(heard, 0.3f);
    m->PlaySound("coin", 0.5f);
    // Sound volume times master volume: 0.5 * 0.3 = 0.15.
    EXPECT_FLOAT_EQ(m->sources()[0]->volume, 0.15f);
    Destroy(&m->gameObject());
    Frames(1);
    EXPECT_FLOAT_EQ(MakePlayer(5)->MasterVolume(), 0.3f);
}

TEST_F(UiFeedbackTest, ASecondPlayerRemovesItsWholeObjectAndMissingClipsAreSilent) {
    UIAudioManager* first = MakePlayer(2);
    UIAudioManager* second = MakePlayer(2);
    Ref<GameObject> secondObject(&second->gameObject());
    // The removal happens inside MakePlayer, without a frame having to run.
    EXPECT_FALSE(secondObject);
    EXPECT_EQ(UIAudioManager::Instance(), first);
    const size_t before = audio->Plays().size();
    first->PlaySound("", 1.f);
    first->PlayConfetti();  // no clip set in this scene
    EXPECT_EQ(audio->Plays().size(), before);
}

TEST_F(UiFeedbackTest, APanelAboveHalfCatchesInputAndIsShownAtHalfItLetsInputThrough) {
    GameObject* panel = CreateGameObject("Panel");
    auto* group = panel->AddComponent<CanvasGroup>();
    auto* sp = panel->AddComponent<ShopSettingPanel>();
    sp->group = group;
    int shown = 0, closed = 0;
    auto a = ShopSettingPanel::onShown().Subscribe([&] { ++shown; });
    auto b = ShopSettingPanel::onClosed().Subscribe([&] { ++closed; });
    panel->SetActive(false);
    // The threshold is strictly above one half, so 0.5 counts as a close and 0.51 as a show.
    sp->Toggle(0.5f);
    EXPECT_FALSE(group->blocksRaycasts);
    EXPECT_FALSE(panel->activeSelf()) << "not activated at 0.5";
    sp->Toggle(0.51f);
    EXPECT_TRUE(group->blocksRaycasts);
    EXPECT_TRUE(panel->activeSelf());
    Loop::RunSeconds(0.25f);
    EXPECT_NEAR(group->alpha, 0.51f, 1e-3f);
    sp->Toggle(0.f);
    Loop::RunSeconds(0.25f);
    EXPECT_NEAR(group->alpha, 0.f, 1e-3f);
    EXPECT_TRUE(panel->activeSelf()) << "faded out but never deactivated here";
    EXPECT_EQ(shown, 1);
    // The calls with 0.5 and 0 both report a close, though the panel was already inactive at the
    // first.
    EXPECT_EQ(closed, 2);
}
