#include "characters/body/torso_height_controller.h"

#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "characters/body/legs_controller.h"
#include "characters/body/step_hints.h"
#include "platform/fields.h"
#include "platform/time.h"

#include <array>

void TorsoHeightController::Inspect(Fields& f) {
    f.Layers("_targetLayers", _targetLayers.bits);
    f("_defaultGroundOffset", _defaultGroundOffset);
    f("_maxFootExcess", _maxFootExcess);
    f("_crouchCooldown", _crouchCooldown);
    f("_walkSpringStrength", _walkSpringStrength);
    f("_walkDampingCoefficient", _walkDampingCoefficient);
    f("_runSpringStrength", _runSpringStrength);
    f("_runDampingCoefficient", _runDampingCoefficient);
}

namespace {
// Room for every depth a body dips to, for bodies made in play (a spawner's enemies): some made
// when the program starts, and those of bodies gone.
constexpr size_t kModifierRoom = 8;
std::vector<std::vector<TorsoHeightController::HeightModifier>> MakeSpareModifierLists() {
    std::vector<std::vector<TorsoHeightController::HeightModifier>> lists(32);
    for (auto& list : lists) list.reserve(kModifierRoom);
    lists.reserve(128);
    return lists;
}
std::vector<std::vector<TorsoHeightController::HeightModifier>> g_spareModifierLists = MakeSpareModifierLists();
}  // namespace

void TorsoHeightController::OnCreate() {
    _character = GetComponent<Character>();
    if (_activeModifiers.capacity() < kModifierRoom && !g_spareModifierLists.empty()) {
        _activeModifiers.swap(g_spareModifierLists.back());
        g_spareModifierLists.pop_back();
        _activeModifiers.clear();
    }
    _activeModifiers.reserve(kModifierRoom);
}

void TorsoHeightController::OnDestroy() {
    if (_activeModifiers.capacity() < kModifierRoom || g_spareModifierLists.size() == g_spareModifierLists.capacity())
        return;
    _activeModifiers.clear();
    g_spareModifierLists.push_back(std::move(_activeModifiers));
}
void TorsoHeightController::OnStart() { _currentYOffset = _defaultGroundOffset; }

void TorsoHeightController::TemporaryChangeHeight(float targetReduction, float duration) {
    // A dip as deep as one already held only lengthens that one (the deepest live dip is all that
    // counts), so a burst of hits, or hits while off the ground, keeps the list short.
    for (HeightModifier& m : _activeModifiers)
        if (m.Multiplier == targetReduction) {
            m.TimeRemaining = std::max(m.TimeRemaining, duration);
            return;
        }
    // Only a few depths exist (steps, hits, a jump): room for them all at the first.
    if (_activeModifiers.size() == _activeModifiers.capacity()) _activeModifiers.reserve(std::max<size_t>(8, _activeModifiers.size() * 2));
    _activeModifiers.push_back({targetReduction, duration});
}

void TorsoHeightController::Crouch() {
    if (IsCrouching) {
        IsCrouching = false;
        StartRoutine(CrouchCooldown());
        return;
    }
    if (!_canCrouch) return;
    IsCrouching = true;
    if (Character* c = BodyOf(_character); c && c->IsRunning) c->Movement->StopRunning();
}

Routine TorsoHeightController::CrouchCooldown() {
    _canCrouch = false;
    float t = 0.f;
    while (t < _crouchCooldown) {
        co_await wait::fixed_step{};
        t += Time::fixedDeltaTime();
    }
    _canCrouch = true;
}

namespace {
// Per run: the character's flags and handle entry, the torso's getter fields and engine body (both of its lines: pose,
// then velocity and force), for each foot and target the fields its getters read, where its
// pose comes from and the handle entry its handle checks, and the legs controller.
// Where the handles look up (the hints' slot entries): the character's; the feet's, then the
// targets'.
struct TorsoMemo {
    CachedSlotEntry<Character> character;
    std::array<CachedSlotEntry<Rigidbody2D>, 4> parts{};
};
using TorsoHints = StepHints<22, TorsoMemo>;
TorsoHints g_hints;
TorsoHints& Hints() { return g_hints; }
}  // namespace

void TorsoHeightController::OnFixedStep() {
    const size_t turn = Hints().Begin(2);
    Character* c = BodyOf(_character);
    if (!c || !c->IsConscious || !(c->IsFrontFootGrounded || c->IsBackFootGrounded)) return;
    Rigidbody2D* torso = c->LowerTorso.Rb.Get();
    if (!torso) return;
    const float dt = Time::fixedDeltaTime();

    // 1. Temporary dips: the deepest live one wins; one above 1 never raises the torso.
    _currentTemporaryMultiplier = 1.f;
    for (size_t i = _activeModifiers.size(); i-- > 0;) {
        _activeModifiers[i].TimeRemaining -= dt;
        if (_activeModifiers[i].TimeRemaining <= 0.f) _activeModifiers.erase(_activeModifiers.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (const HeightModifier& m : _activeModifiers) _currentTemporaryMultiplier = std::min(_currentTemporaryMultiplier, m.Multiplier);

    // 2. Base offset.
    if (IsCrouching) {
        IsKneeling = c->Movement->moveInput == Vec2{};
        _currentYOffset = _defaultGroundOffset * (IsKneeling ? KNEELING_HEIGHT_MULTIPLIER : CROUCHING_HEIGHT_MULTIPLIER);
    } else {
        IsKneeling = false;
        _currentYOffset = _defaultGroundOffset;
    }

    // Each foot's pose is read once for both uses below (nothing moves it in between).
    const LegsController& legs = *c->LegsController;
    const LegState* const legStates[2] = {&legs.FrontLegState, &legs.BackLegState};
    Rigidbody2D* feet[2] = {legStates[0]->Foot.Get(), legStates[1]->Foot.Get()};
    // The foot targets count only while neither foot is on its way (and are not looked up otherwise).
    const bool standing = !legs.FrontLegState.IsMoving() && !legs.BackLegState.IsMoving();
    Rigidbody2D* targets[2] = {nullptr, nullptr};
    if (standing)
        for (int i = 0; i < 2; ++i) targets[i] = legStates[i]->FootTarget.Get();
    // A body's getters read two of its lines (its flags and engine body, its place in the parked
    // list) and then where its pose comes from (the engine body, or its held pose).
    auto fields = [](const Rigidbody2D* rb) { return rb ? rb->getterFields() : nullptr; };
    auto fieldsEnd = [](const Rigidbody2D* rb) { return rb ? rb->getterFieldsEnd() : nullptr; };
    auto source = [](const Rigidbody2D* rb) { return rb ? rb->stateSource() : nullptr; };
    const char* torsoBody = static_cast<const char*>(torso->native());
    TorsoMemo& memo = Hints().memo(turn);
    Hints().Record(turn, {&c->IsConscious, memo.character.Get(_character, c), fields(torso), torsoBody, torsoBody ? torsoBody + 64 : nullptr, &legs, fields(feet[0]),
                          fieldsEnd(feet[0]), source(feet[0]), fields(feet[1]), fieldsEnd(feet[1]), source(feet[1]),
                          fields(targets[0]), fieldsEnd(targets[0]), source(targets[0]), fields(targets[1]),
                          fieldsEnd(targets[1]), source(targets[1]), memo.parts[0].Get(legStates[0]->Foot, feet[0]),
                          memo.parts[1].Get(legStates[1]->Foot, feet[1]),
                          memo.parts[2].Get(legStates[0]->FootTarget, targets[0]),
                          memo.parts[3].Get(legStates[1]->FootTarget, targets[1])});
    Vec2 footPos[2];
    for (int i = 0; i < 2; ++i)
        if (feet[i]) footPos[i] = feet[i]->position();

    // 3. A foot hanging above its target lowers the torso a little.
    float o = _currentYOffset;
    if (standing) {
        float excess = 0.f;
        for (int i = 0; i < 2; ++i) {
            Rigidbody2D* target = targets[i];
            if (feet[i] && target) excess = std::max(excess, std::max(0.f, footPos[i].y - target->position().y));
        }
        const float e = Mathf::Clamp(_maxFootExcess > 0.f ? excess / _maxFootExcess : 0.f, 0.f, 1.f);
        o = _currentYOffset * (1.f - (1.f - FOOT_EXCESS_HEIGHT_MULTIPLIER) * e);
    }

    // 4. Ground level: the lower of the two feet's grounds.
    float g = Mathf::Infinity;
    for (int i = 0; i < 2; ++i) {
        const LegState* leg = legStates[i];
        if (!feet[i]) continue;
        const Vec2 fp = footPos[i];
        Vec2 origin{fp.x, (fp.y + leg->DesiredFootPosition.y) * 0.5f};
        RayPoint hit;
        const bool ground = Physics2D::RaycastPoint(origin, Vec2::Down(), 1.f, _targetLayers, hit);
        g = std::min(g, ground ? hit.point.y + FOOT_HEIGHT : origin.y);
    }
    if (g == Mathf::Infinity) return;

    // 5. Targets, 6. spring.
    const Vec2 tp = torso->position();
    DesiredTorsoPos = {tp.x, g + o * _currentTemporaryMultiplier * Multiplier};
    CurrentTorsoPos = {tp.x, g + _currentYOffset};
    const bool run = c->IsRunning;
    const float k = run ? _runSpringStrength : _walkSpringStrength;
    const float damping = run ? _runDampingCoefficient : _walkDampingCoefficient;
    const float force = k * (DesiredTorsoPos.y - tp.y) - damping * torso->velocity().y;
    torso->AddForce({0.f, force});
}
