// The screens between rounds in a real era scene, on a wide phone, a square tablet and a tall
// phone: the start screen with its counters and upgrade row, the reward panel after a death and
// the level-cleared panel after a win. Every text shown stays on the screen, clear of every other
// text, at a legible size. With RAGWALK_SHOTS_DIR set, each screen is also saved there as a PNG.
#include "characters/body/character.h"
#include "core/flow/game_manager.h"
#include "core/flow/ui_manager.h"
#include "core/util/utils.h"
#include "game/game.h"
#include "platform/base/clock.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/render_backend.h"
#include "platform/settings.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui.h"
#include "presentation/hud/ui_vfx_manager.h"
#include "presentation/screens/level_complete_manager.h"
#include "progression/economy/coin_manager.h"
#include "progression/economy/gem_manager.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
// One simulated frame is 20 ms, so a wait of 8 seconds comes to about 400 frames. All timing in
// these tests counts such frames, not real time.
constexpr float kDt = 0.02f;

struct ScreenSize {
    int width, height;
};

// Steps the game frame by frame until the condition holds, giving up after the given simulated
// time. The condition is tested before each frame, so one that already holds costs no frame, and
// once more at the end, so the last frame's effect still counts.
template <class F>
bool RunUntil(F done, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
        if (done()) return true;
        Loop::RunFrame(kDt);
    }
    return done();
}

std::string Describe(const Rect& r) { return fmt::format("[{:.0f},{:.0f} {:.0f}x{:.0f}]", r.x, r.y, r.width, r.height); }

// One text as drawn: its rect bounds the glyph quads, not the layout box of its element, and
// pixelSize is the smallest glyph size found in it.
struct Ink {
    std::string name, text;
    Rect rect;
    int pixelSize = 0;
};

// Shared edges count as inside, so a rect contains itself and a panel exactly as large as the ink
// can still cover it.
bool Contains(const Rect& outer, const Rect& inner) {
    return inner.xMin() >= outer.xMin() && inner.yMin() >= outer.yMin() && inner.xMax() <= outer.xMax() &&
           inner.yMax() <= outer.yMax();
}

// An opaque element drawn later over the whole of `ink` (a gate panel over its card) hides it.
bool Covered(const std::vector<UiDraw>& draws, size_t at, const Rect& ink) {
    // The draw list is in paint order, so only entries after the text can lie over it.
    for (size_t j = at + 1; j < draws.size(); ++j) {
        const UiDraw& d = draws[j];
        // One mesh has to span the whole text by itself; two meshes that each hide half of it do
        // not count. A mesh with no vertices is skipped because the alpha below would keep its
        // starting value of 1 and read as opaque.
        if (d.kind != UiDraw::Kind::Mesh || d.vertices.empty() || !Contains(d.rect, ink)) continue;
        float alpha = 1.f;
        // The most transparent vertex decides, so a panel that fades out towards one edge is not
        // taken as hiding what lies beneath.
        for (const UiDrawVertex& v : d.vertices) alpha = std::min(alpha, v.color.a);
        if (alpha >= 0.95f) return true;
    }
    return false;
}

// The texts the last frame drew visibly: the bounds of their glyph quads.
std::vector<Ink> VisibleTexts() {
    std::vector<Ink> out;
    // This is the frame last drawn. After a change to a label or panel, a frame must run before
    // the change can be seen here.
    const std::vector<UiDraw>& draws = Graphics::Backend()->LastUiFrame();
    for (size_t at = 0; at < draws.size(); ++at) {
        const UiDraw& d = draws[at];
        if (d.kind != UiDraw::Kind::Text || d.vertices.empty()) continue;
        // The bounds start inside out so that the first vertex sets all four of them. Alpha starts
        // at 0 because the strongest vertex is wanted here, unlike in Covered, which looks for the
        // weakest.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, alpha = 0.f;
        for (const UiDrawVertex& v : d.vertices) {
            x0 = std::min(x0, v.position.x);
            y0 = std::min(y0, v.position.y);
            x1 = std::max(x1, v.position.x);
            y1 = std::max(y1, v.position.y);
            alpha = std::max(alpha, v.color.a);
        }
        // Texts that are nearly faded out, or squeezed to less than a pixel in either direction,
        // count as not shown, so a panel still hidden by its alpha adds nothing to the list.
        if (alpha < 0.1f || x1 - x0 < 1.f || y1 - y0 < 1.f) continue;
        // The size starts at 1000 so that the minimum taken below falls to the real glyph sizes.
        Ink ink{d.name, d.text, Rect::MinMax(x0, y0, x1, y1), 1000};
        if (Covered(draws, at, ink.rect)) continue;
        // A text with glyphs of 14 and 10 pixels reports 10, so a single small glyph is enough to
        // fail the legibility check.
        for (const UiGlyphKey& g : d.glyphs) ink.pixelSize = std::min<int>(ink.pixelSize, g.pixelSize);
        out.push_back(ink);
    }
    return out;
}

// The comparisons are strict, so boxes that merely touch do not overlap: one from x = 0 to 10 and
// one from 10 to 20 are apart.
bool Overlap(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

// Runs each test once per screen size. The game is not started in SetUp: a test calls Start itself
// and, where it needs a fight, Fight after it.
class EraScreens : public ::testing::TestWithParam<ScreenSize> {
protected:
    // As a member it outlives TearDown, so the game has stopped and the data folder setting is
    // cleared before its destructor runs.
    TempDir dir{"ragwalk-era-screens"};
    // The pointer state is shared by the whole process, so it is reset on both sides of a test to
    // keep a scripted press from leaking into the next one.
    void SetUp() override { Pointer::Reset(); }
    void TearDown() override {
        // The game stops while its data folder is still set; only then is the setting cleared.
        StopGame();
        Files::SetDataDir({});
        Pointer::Reset();
    }
    // Writes the save first, then starts the game, then sets the coins, which need the running
    // game's counter. An ASSERT in here returns from this function only, which is why callers
    // check HasFatalFailure afterwards.
    void Start() {
        GameOptions o;
        o.headless = true;
        o.width = GetParam().width;
        o.height = GetParam().height;
        o.dataDir = dir.path().string();
        o.scene = "Knight";
        o.ads = "declined";
        // A player some rounds in: gems, a few upgrades bought (stored before the game starts),
        // and coins in the bank.
        std::filesystem::create_directories(dir.path());
        // In the cooldown bucket the fire rate's first tier is cooling down, with 40 minutes to go.
        const int64_t end = Clock::UtcNowTicks() + 2400 * Clock::TicksPerSecond;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before StartGame can read it. Doubled braces are the format library's escape
        // for a single one; the lone pair at the end takes the end tick.
        std::ofstream(dir.path() / "settings.json") << fmt::format(
            R"({{"ints": {{"Gun Upgrade": 7, "Firerate Upgrade": 5, "Income Upgrade": 2, "Gems": 12, "absInitialized": 1,
                          "Firerate Upgrade_GateDuration": 3600, "Firerate Upgrade_GatePending": 0, "Firerate Upgrade_GateSkipGems": 6}},
                "floats": {{}}, "strings": {{"UpgradeGateV1": "cooldown", "Firerate Upgrade_GateEnd": "{}"}}}})",
            end);
        std::string error;
        ASSERT_TRUE(StartGame(o, error)) << error;
        CoinManager::SetCoins(BigInteger(48'250));
        // The balance was changed from outside, so the counter is refreshed by hand to make it
        // show the new sum.
        if (CoinManager* c = CoinManager::instance()) c->UpdateUi();
        Loop::RunSeconds(1.2f, kDt);  // the opening wipe
    }

    // Every visible text on the screen, legible, and clear of the others.
    void ExpectTextsClear(const char* screen, size_t atLeast) {
        const ScreenSize s = GetParam();
        const Rect bounds(0.f, 0.f, static_cast<float>(s.width), static_cast<float>(s.height));
        const std::vector<Ink> texts = VisibleTexts();
        // Without a lower bound an empty frame would pass, since the loops below would have
        // nothing to check.
        EXPECT_GE(texts.size(), atLeast) << screen;
        for (size_t i = 0; i < texts.size(); ++i) {
            const Ink& a = texts[i];
            // A text moved wholly off the screen (the cleared title sliding away) is not shown.
            if (!Overlap(a.rect, bounds)) continue;
            // Half a pixel of slack allows for rounding: on a screen 1280 wide a right edge at
            // 1280.4 passes and one at 1280.6 fails.
            EXPECT_TRUE(a.rect.xMin() >= -0.5f && a.rect.yMin() >= -0.5f && a.rect.xMax() <= bounds.width + 0.5f &&
                        a.rect.yMax() <= bounds.height + 0.5f)
                << screen << ": " << a.name << " \"" << a.text << "\" " << Describe(a.rect) << " leaves the screen";
            EXPECT_GE(a.pixelSize, 11) << screen << ": " << a.name << " \"" << a.text << "\"";
            // Starting after i compares each pair once and never a text with itself.
            for (size_t j = i + 1; j < texts.size(); ++j) {
                const Ink& b = texts[j];
                if (!Overlap(b.rect, bounds)) continue;
                EXPECT_FALSE(Overlap(a.rect, b.rect)) << screen << ": " << a.name << " \"" << a.text << "\" " << Describe(a.rect)
                                                      << " runs into " << b.name << " \"" << b.text << "\" " << Describe(b.rect);
            }
        }
    }
    // Saves the last drawn frame under a name made of the moment and the screen size, such as
    // econ_start_1280x592.png, so the sizes do not overwrite each other. Does nothing when the
    // variable is unset.
    void Shot(const char* what) {
        const char* folder = std::getenv("RAGWALK_SHOTS_DIR");
        if (!folder) return;
        const auto path = std::filesystem::path(folder) /
                          fmt::format("econ_{}_{}x{}.png", what, GetParam().width, GetParam().height);
        EXPECT_TRUE(Graphics::SaveScreenshot(path)) << path;
    }
    // Corners 0 and 2 lie diagonally opposite, so their average is the middle of the element.
    static Vec2 Centre(const GameObject& go) {
        const auto c = go.GetComponent<RectTransform>()->GetWorldCorners();
        return (c[0] + c[2]) * 0.5f;
    }
    // Press and release each get a frame of their own; set within one frame, the press would be
    // gone before the game could see it.
    static void Tap(Vec2 at) {
        Pointer::ScriptDown(at);
        Loop::RunFrame(kDt);
        Pointer::ScriptUp();
        Loop::RunFrame(kDt);
    }
    // Starts the round through the real button instead of calling the game manager, so the
    // button's position and the pointer handling are exercised too. The round has to be started by
    // the end of the tap's two frames.
    static void Fight() {
        GameObject* row = FindGameObject("Start Screen Upgrades");
        ASSERT_NE(row, nullptr);
        Tap(Centre(row->transform().Find("Fight Button")->gameObject()));
        ASSERT_TRUE(GameManager::instance()->started());
    }
};

TEST_P(EraScreens, TheStartScreenShowsTheBalancesAndTheUpgradeRowClearOfEachOther) {
    Start();
    // A failed ASSERT inside Start does not end the test, so it has to stop here itself.
    if (HasFatalFailure()) return;
    GameObject* row = FindGameObject("Start Screen Upgrades");
    ASSERT_NE(row, nullptr);
    const std::vector<Ink> texts = VisibleTexts();
    // Matches the whole string, so "12" is not satisfied by a longer text that merely contains it.
    auto shown = [&](const std::string& text) {
        return std::any_of(texts.begin(), texts.end(), [&](const Ink& i) { return i.text == text; });
    };
    // The expected string comes from the game's own formatter, so the check follows a change of
    // number style. The gem count and gun level below are the values written to the settings file.
    EXPECT_TRUE(shown(Utils::FormatNumber(BigInteger(48'250)))) << "the coin counter shows the bank";
    EXPECT_TRUE(shown("12")) << "the gem counter";
    EXPECT_TRUE(shown("LV 7")) << "the gun card's level";
    EXPECT_TRUE(shown("Cooling down...")) << "the fire rate's gate panel covers its card";
    // The label may still be drawn; VisibleTexts drops it because an opaque mesh painted later
    // contains it.
    EXPECT_FALSE(shown("FIRE RATE")) << "under the gate panel";
    EXPECT_TRUE(shown("FIGHT!"));
    EXPECT_TRUE(shown("1412 AD"));
    EXPECT_FALSE(shown("TAP TO START")) << "the fight button took over from the prompt";
    // The sum is 17 and only a lower bound, so additional texts do not fail the test.
    ExpectTextsClear("start", 2 + 3 * 3 + 3 + 1 + 2);
    // The row's cards, the counters and the fight button stay on the screen and apart.
    const ScreenSize s = GetParam();
    // Whole element boxes are compared here, not ink: two cards can collide while their texts are
    // still apart.
    std::vector<std::pair<std::string, Rect>> boxes;
    auto box = [&](const std::string& name, const GameObject& go) {
        const auto c = go.GetComponent<RectTransform>()->GetWorldCorners();
        // Corner 0 serves as the minimum and corner 2 as the maximum, which holds for elements
        // that are not rotated.
        boxes.push_back({name, Rect::MinMax(c[0].x, c[0].y, c[2].x, c[2].y)});
    };
    for (const char* card : {"Income", "Fire Rate", "Gun", "Rockets"})
        box(card, row->transform().Find(std::string("Upgrade Row/") + card + " Upgrade")->gameObject());
    box("Fight Button", row->transform().Find("Fight Button")->gameObject());
    box("Coin Counter", *FindGameObject("Coin Counter"));
    box("Gem Counter", *FindGameObject("Gem Counter"));
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Rect& r = boxes[i].second;
        // Unlike the text check, this one has no half pixel of slack.
        EXPECT_TRUE(r.xMin() >= 0.f && r.yMin() >= 0.f && r.xMax() <= s.width && r.yMax() <= s.height)
            << boxes[i].first << " " << Describe(r);
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(Overlap(r, boxes[j].second)) << boxes[i].first << " runs into " << boxes[j].first;
    }
    Shot("start");
}

TEST_P(EraScreens, TheRewardPanelAfterADeathIsClearAndWhole) {
    Start();
    if (HasFatalFailure()) return;
    Fight();
    Loop::RunSeconds(4.f, kDt);
    Character* p = PlayerManager::Player();
    ASSERT_NE(p, nullptr);
    p->Die(false);
    CoinManager* coins = CoinManager::instance();
    // The wait below reads through this pointer on every frame, so a null must end the test here.
    ASSERT_NE(coins, nullptr);
    // The coins pop, then the panel fades in over a second.
    ASSERT_TRUE(RunUntil([&] { return coins->endUi && coins->endUi->alpha >= 0.999f; }, 8.f));
    Loop::RunSeconds(0.8f, kDt);  // the coin images land
    ExpectTextsClear("reward", 4);
    Shot("reward");

    // The payout and its coin sit centred on the card together, however many digits it has.
    GameObject* plain = FindGameObject("Plain Panel");
    ASSERT_NE(plain, nullptr);
    const GameObject& card = plain->transform().Find("Card")->gameObject();
    const GameObject& coin = plain->transform().Find("Coin")->gameObject();
    Label* amount = plain->transform().Find("Amount")->gameObject().GetComponent<Label>();
    ASSERT_NE(amount, nullptr);
    // Measures how far the coin and the amount, taken as one row, sit from the card's middle, in
    // pixels and positive to the right. With a coin from 100 to 140 and ink from 150 to 220 the
    // row's middle is 160; a card centred at 158 gives 2.
    const auto rowOffCentre = [&] {
        const Ink* text = nullptr;
        // The pointer found below points into this list, so the list has to live until the result
        // is computed.
        const std::vector<Ink> texts = VisibleTexts();
        for (const Ink& i : texts)
            if (i.name == "Amount" && i.text == amount->text()) text = &i;
        // An ASSERT cannot be used in a lambda that returns a value, so the failure is recorded
        // here and the next line leaves with a harmless 0.
        EXPECT_NE(text, nullptr) << amount->text();
        if (!text) return 0.f;
        const auto c = coin.GetComponent<RectTransform>()->GetWorldCorners();
        const float left = std::min(c[0].x, text->rect.xMin()), right = std::max(c[2].x, text->rect.xMax());
        return (left + right) * 0.5f - Centre(card).x;
    };
    // The tolerance grows with the screen's height: 6 pixels at 592, about 8.1 at 800 and about
    // 10.4 at 1024.
    const float scale = static_cast<float>(GetParam().height) / 592.f;
    for (const char* payout : {"", "48,250"}) {
        // An empty payout skips the change and measures the amount the game itself put there.
        if (*payout) {
            amount->SetText(payout);
            // The new text has to be laid out and drawn before its glyph quads can be measured.
            Loop::RunFrame(kDt);
        }
        EXPECT_NEAR(rowOffCentre(), 0.f, 6.f * scale) << "\"" << amount->text() << "\" and its coin";
    }
}

TEST_P(EraScreens, TheLevelClearedPanelIsClearAndWhole) {
    Start();
    if (HasFatalFailure()) return;
    Fight();
    Character* p = PlayerManager::Player();
    ASSERT_NE(p, nullptr);
    Loop::RunSeconds(1.f, kDt);
    // The shift is measured from the lower torso: with the torso at x = -120 a body moves by +14.
    // Heights are left alone.
    for (Rigidbody2D* rb : p->gameObject().GetComponentsInChildren<Rigidbody2D>())
        rb->SetPosition(rb->position() + Vec2{-106.f - p->LowerTorso.transform()->position().x, 0.f});
    GameManager* gm = GameManager::instance();
    // Nothing here declares the win; the game has to notice the player's new position and end the
    // round by itself.
    ASSERT_TRUE(RunUntil([&] { return gm->gameOver(); }, 20.f));
    LevelCompleteManager* panel = UIManager::Instance()->ActiveLevelCompleteManager();
    ASSERT_NE(panel, nullptr);
    // The title pops in under a shower of confetti.
    ASSERT_TRUE(RunUntil([&] { return panel->canvasGroup->alpha >= 0.999f; }, 5.f));
    Loop::RunSeconds(1.f, kDt);
    int pieces = 0;
    // Entries without an effect are skipped, and one effect may hold several particle systems, so
    // their live particles are added up.
    for (const Ref<UIParticle>& c : panel->confettiParticles)
        if (c) for (ParticleSystem* ps : c->gameObject().GetComponentsInChildren<ParticleSystem>()) pieces += ps->particleCount();
    EXPECT_GT(pieces, 40) << "confetti in the air";
    Shot("level_complete_confetti");
    // Shot up from the bottom corners, the shower spans most of the screen's height, short or tall.
    float top = 1e9f, bottom = -1e9f;
    for (const UiDraw& d : Graphics::Backend()->LastUiFrame()) {
        // Searching backwards from position 0 can only match at the start, so this keeps the
        // meshes whose name begins with "Pieces".
        if (d.kind != UiDraw::Kind::Mesh || d.name.rfind("Pieces", 0) != 0) continue;
        for (const UiDrawVertex& v : d.vertices) {
            top = std::min(top, v.position.y);
            bottom = std::max(bottom, v.position.y);
        }
    }
    // On a screen 592 high the shower must span more than 414 pixels. If no confetti was drawn,
    // the inverted starting bounds give a large negative span and the check fails.
    EXPECT_GT(bottom - top, 0.7f * static_cast<float>(GetParam().height)) << "the confetti reaches high up the screen";
    // The texts are checked only once the player could leave the panel.
    ASSERT_TRUE(RunUntil([&] { return panel->continueButton->IsInteractable(); }, 10.f));
    ExpectTextsClear("level cleared", 4);
    Shot("level_complete");
}

// A size added here runs through every test of the fixture.
INSTANTIATE_TEST_SUITE_P(Screens, EraScreens,
                         ::testing::Values(ScreenSize{1280, 592}, ScreenSize{1024, 1024}, ScreenSize{600, 800}),
                         [](const ::testing::TestParamInfo<ScreenSize>& i) {
                             // Yields names such as 1280x592. The test framework accepts only
                             // letters, digits and underscores here and requires each name to be
                             // unique, so no size may be listed twice.
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });
}  // namespace
