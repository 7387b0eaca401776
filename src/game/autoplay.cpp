#include "game/autoplay.h"

#include "characters/body/character.h"
#include "core/flow/game_manager.h"
#include "game/game.h"
#include "platform/base/random.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/loop.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_find.h"

#include <limits>
#include <string_view>
#include <vector>

namespace Autoplay {
namespace {

// A person needs this long to notice a new target, and again to react to a panel.
constexpr float kReactionMin = 0.22f;
constexpr float kReactionMax = 0.45f;
// The aim wanders this far (world units) around the target's chest, redrawn every so often.
constexpr float kAimNoise = 0.35f;
constexpr float kNoiseHoldMin = 0.25f;
constexpr float kNoiseHoldMax = 0.6f;
// Part of the remaining way the hand moves each frame.
constexpr float kAimFollow = 0.35f;

struct State {
    int hook = 0;
    Stats stats;
    uint64_t scene = 0;
    // A tap in two halves: down at the end of one frame, up at the end of the next.
    bool tapHeld = false;
    Vec2 tapAt;
    float panelSeenAt = -1.f;  // game time the current panel was first seen
    Ref<Character> target;
    float trackFrom = 0.f;     // reaction: the target is followed from this time
    Vec2 noise;
    float noiseUntil = 0.f;
    Vec2 mouse{-1.f, -1.f};    // the scripted mouse's screen point
    // Every button that was live when the creation-order list was last read, in its order, and
    // that list's length and last component then.
    std::vector<Button*> buttons;
    size_t buttonsOf = 0;
    Ref<Component> buttonsLast;
    uint64_t buttonsLastSequence = 0;
};

State& S() {
    static State s;
    return s;
}

float Reaction() { return Random::Range(kReactionMin, kReactionMax); }

Vec2 ScreenCentre(const RectTransform& rect) {
    const auto c = rect.GetWorldCorners();
    return (c[0] + c[2]) * 0.5f;
}

// The buttons in creation order. Components join the creation-order list only at its end, with
// a creation number newer than any before (one given a new place too), and leave it only by
// shortening it; so the same length and the same live last component with the same number mean
// the same list, and the buttons read from it before still stand in it (live or not).
const std::vector<Button*>& Buttons() {
    State& s = S();
    const std::vector<Component*>& all = detail::AllComponentsInCreationOrder();
    Component* last = all.empty() ? nullptr : all.back();
    if (all.size() == s.buttonsOf && s.buttonsLast.Get() == last && last &&
        last->creationSequence() == s.buttonsLastSequence)
        return s.buttons;
    s.buttons.clear();
    for (Component* c : all)
        if (auto* b = UiCast<Button>(c); b && b->IsAlive()) s.buttons.push_back(b);
    s.buttonsOf = all.size();
    s.buttonsLast = last;
    s.buttonsLastSequence = last ? last->creationSequence() : 0;
    return s.buttons;
}

// A panel's button, when one of that name is shown and can take a tap now (a scene may hold
// several panels alike, only one of them up): the first in creation order, as FindObjectOfType
// finds it.
bool ButtonTap(std::string_view name, Vec2& at) {
    const Button* b = nullptr;
    for (Button* button : Buttons()) {
        if (!button->IsAlive() || !button->isActiveAndEnabled() || button->gameObject().name != name) continue;
        if (button->GetComponent<RectTransform>() && button->IsInteractable()) {
            b = button;
            break;
        }
    }
    if (!b) return false;
    at = ScreenCentre(*b->GetComponent<RectTransform>());
    return true;
}

// The panels' default choices, when one can take a tap now: the rating prompt's "not now" (it
// covers the start control), the start screen's fight button or else the start control's prompt,
// the level-cleared panel's continue.
bool FindPanelTap(Vec2& at) {
    if (ButtonTap("No Button", at)) return true;
    if (GameManager* gm = GameManager::instance(); gm && !gm->started()) {
        if (ButtonTap("Fight Button", at)) return true;
        const Label* prompt = FindObjectOfType<Label>([](Label& l) {
            return l.text() == "TAP TO START" && l.gameObject().activeInHierarchy() && l.GetComponent<RectTransform>();
        });
        if (prompt) {
            at = ScreenCentre(*prompt->GetComponent<RectTransform>());
            return true;
        }
    }
    return ButtonTap("Continue Button", at);
}

Character* NearestEnemy(const Character& player) {
    const Transform* pt = player.LowerTorso.transform();
    if (!pt) return nullptr;
    Character* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (Character* c : Character::Existing()) {
        if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
        if (c->IsPlayer || !c->IsConscious || c->IsDead) continue;
        const Transform* t = c->UpperTorso.transform();
        if (!t) continue;
        const float d = Vec2::Distance(t->position(), pt->position());
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

void MoveMouse(Vec2 screen) {
    State& s = S();
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    screen = {Mathf::Clamp(screen.x, 0.f, std::max(0.f, w - 1.f)), Mathf::Clamp(screen.y, 0.f, std::max(0.f, h - 1.f))};
    if (Vec2::Distance(screen, s.mouse) < 0.5f) return;
    s.mouse = screen;
    Input::ScriptMouseMove(screen);
    ++s.stats.aimMoves;
}

void Aim(Character& player) {
    State& s = S();
    Camera* cam = Camera::main();
    if (!cam || !player.IsConscious) return;
    const float now = Time::time();
    Character* enemy = NearestEnemy(player);
    if (enemy != s.target.Get()) {
        s.target = enemy;
        if (enemy) {
            s.trackFrom = now + Reaction();
            ++s.stats.targets;
        }
    }
    if (!enemy || now < s.trackFrom) return;  // still noticing; the hand stays where it was
    if (now >= s.noiseUntil) {
        s.noise = Random::InsideUnitCircle() * kAimNoise;
        s.noiseUntil = now + Random::Range(kNoiseHoldMin, kNoiseHoldMax);
    }
    const Vec2 aim = enemy->UpperTorso.transform()->position() + s.noise;
    s.stats.lastAim = aim;
    const Vec2 goal = cam->WorldToScreenPoint(aim);
    const Vec2 from = s.mouse.x < 0.f ? goal : s.mouse;
    MoveMouse(from + (goal - from) * kAimFollow);
}

void Step() {
    State& s = S();
    Scene* scene = Scenes::GetActiveScene();
    const uint64_t handle = scene ? scene->handle() : 0;
    if (handle != s.scene) {
        // A new scene: nothing is known about it yet, and the hand rests where the pointer is.
        s.scene = handle;
        s.panelSeenAt = -1.f;
        s.target = {};
    }
    if (s.tapHeld) {
        Input::ScriptMouseButton(PointerButton::Left, false, s.tapAt);
        s.tapHeld = false;
        return;
    }
    Vec2 at;
    if (FindPanelTap(at)) {
        const float now = Time::unscaledTime();
        if (s.panelSeenAt < 0.f) s.panelSeenAt = now + Reaction();
        if (now >= s.panelSeenAt) {
            s.mouse = at;
            s.tapAt = at;
            Input::ScriptMouseMove(at);
            Input::ScriptMouseButton(PointerButton::Left, true, at);
            s.tapHeld = true;
            s.panelSeenAt = -1.f;
            ++s.stats.taps;
        }
        return;
    }
    s.panelSeenAt = -1.f;
    if (Character* p = PlayerManager::Player()) Aim(*p);
}

}  // namespace

void Install() {
    State& s = S();
    if (s.hook) return;
    s = State{};
    s.hook = Loop::AddHook(LoopHook::EndOfFrame, [] { Step(); });
    AddSummarySection("autoplay", [] {
        const Stats& st = S().stats;
        return nlohmann::json{{"taps", st.taps}, {"aimMoves", st.aimMoves}, {"targets", st.targets}};
    });
    Log::Info("Autoplay: the bot plays.");
}

void Uninstall() {
    State& s = S();
    if (s.hook) Loop::RemoveHook(s.hook);
    s = State{};
}

bool Installed() { return S().hook != 0; }

const Stats& stats() { return S().stats; }

}  // namespace Autoplay
