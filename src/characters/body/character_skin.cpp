/*
 * Dresses a character's rig in the sprites named by its SkinConfig and changes its face and hands
 * during play. OnCreate looks up the character and the hand renderers once, while the skin is read
 * through the character at each use, so a replaced skin shows after the next ApplySkin. ApplySkin
 * lays the body sprites first and then calls ApplyArmour for the overlays. The blink routine swaps
 * the head sprite on a timer, and hand poses work by switching between two renderers per hand.
 */
#include "characters/body/character_skin.h"

#include "characters/body/character.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/base/random.h"
#include "platform/render.h"

void SkinConfig::Inspect(Fields& f) {
    f("Head0", Head0);
    f("Head1", Head1);
    f("Head2", Head2);
    f("UpperTorso", UpperTorso);
    f("MidTorso", MidTorso);
    f("LowerTorso", LowerTorso);
    f("UpperFrontArm", UpperFrontArm);
    f("LowerFrontArm", LowerFrontArm);
    f("FrontHand", FrontHand);
    f("UpperBackArm", UpperBackArm);
    f("LowerBackArm", LowerBackArm);
    f("BackHand", BackHand);
    f("UpperFrontLeg", UpperFrontLeg);
    f("LowerFrontLeg", LowerFrontLeg);
    f("FrontFoot", FrontFoot);
    f("UpperBackLeg", UpperBackLeg);
    f("LowerBackLeg", LowerBackLeg);
    f("BackFoot", BackFoot);
    f("Hands", Hands);
    f("Helmet", Helmet);
    f("UpperTorsoArmour", UpperTorsoArmour);
    f("MidTorsoArmour", MidTorsoArmour);
    f("LowerTorsoArmour", LowerTorsoArmour);
}

void CharacterSkin::Inspect(Fields& f) {
    f("_blinkInterval", _blinkInterval);
    f("_blinkDuration", _blinkDuration);
    f("_hitBlinkChance", _hitBlinkChance);
}

// The normal hand renderers sit on the hand objects and the posed ones on the objects of the hand
// IK targets. A missing part simply leaves its reference empty, which is why the later methods
// test each renderer before using it.
void CharacterSkin::OnCreate() {
    _character = GetComponent<Character>();
    Character* c = _character.Get();
    if (!c) return;
    if (GameObject* h = c->FrontHand.Get()) _frontHand = h->GetComponent<SpriteRenderer>();
    if (GameObject* h = c->BackHand.Get()) _backHand = h->GetComponent<SpriteRenderer>();
    if (Rigidbody2D* t = c->FrontHandIKTarget.Get()) _frontHandTarget = t->GetComponent<SpriteRenderer>();
    if (Rigidbody2D* t = c->BackHandIKTarget.Get()) _backHandTarget = t->GetComponent<SpriteRenderer>();
}

const SkinConfig* CharacterSkin::Skin() const {
    Character* c = _character.Get();
    return c ? c->Skin.Get() : nullptr;
}

namespace {
// An empty name leaves the part's present sprite alone, so a skin may name only the parts it
// changes.
void SetSprite(const BodyPartRef& part, const std::string& sprite) {
    if (SpriteRenderer* sr = part.Sr.Get(); sr && !sprite.empty()) sr->SetSprite(sprite);
}
void SetSprite(SpriteRenderer* sr, const std::string& sprite) {
    if (sr && !sprite.empty()) sr->SetSprite(sprite);
}
}  // namespace

void CharacterSkin::ApplySkin() {
    Character* c = _character.Get();
    const SkinConfig* s = Skin();
    // Without a skin this returns before ApplyArmour, so the overlays keep their state. Only a
    // direct call to ApplyArmour clears them in that case.
    if (!c || !s) return;
    SetSprite(c->Head, s->Head0);
    SetSprite(c->UpperTorso, s->UpperTorso);
    SetSprite(c->MidTorso, s->MidTorso);
    SetSprite(c->LowerTorso, s->LowerTorso);
    SetSprite(c->UpperFrontArm, s->UpperFrontArm);
    SetSprite(c->LowerFrontArm, s->LowerFrontArm);
    SetSprite(c->UpperBackArm, s->UpperBackArm);
    SetSprite(c->LowerBackArm, s->LowerBackArm);
    SetSprite(_frontHand.Get(), s->FrontHand);
    SetSprite(_backHand.Get(), s->BackHand);
    SetSprite(c->UpperFrontLeg, s->UpperFrontLeg);
    SetSprite(c->LowerFrontLeg, s->LowerFrontLeg);
    SetSprite(c->FrontFoot, s->FrontFoot);
    SetSprite(c->UpperBackLeg, s->UpperBackLeg);
    SetSprite(c->LowerBackLeg, s->LowerBackLeg);
    SetSprite(c->BackFoot, s->BackFoot);
    ApplyArmour();
    // The faces and hand poses shown later (blinks, aiming) are named now, so showing one for the
    // first time mid-round copies no name.
    for (const std::string* later : {&s->Head1, &s->Head2}) [[maybe_unused]] const SpriteName pooled(*later);
    for (const std::string& hand : s->Hands) [[maybe_unused]] const SpriteName pooled(hand);
}

void CharacterSkin::ApplyArmour() {
    Character* c = _character.Get();
    const SkinConfig* s = Skin();
    if (!c) return;
    // A lasting empty string lets both arms of the conditionals below be references, so no name is
    // copied.
    static const std::string none;
    SetOverlay(c->HelmetOverlay.Get(), s ? s->Helmet : none);
    SetOverlay(c->UpperTorsoOverlay.Get(), s ? s->UpperTorsoArmour : none);
    SetOverlay(c->MidTorsoOverlay.Get(), s ? s->MidTorsoArmour : none);
    SetOverlay(c->LowerTorsoOverlay.Get(), s ? s->LowerTorsoArmour : none);
}

// Unlike SetSprite, an empty name has an effect here: it switches the overlay off, so armour from
// an earlier skin does not stay visible.
void CharacterSkin::SetOverlay(SpriteRenderer* sr, const std::string& sprite) {
    if (!sr) return;
    sr->SetSprite(sprite);
    sr->SetEnabled(!sprite.empty());
}

void CharacterSkin::SetHeadSprite(const std::string& sprite) {
    if (Character* c = _character.Get()) SetSprite(c->Head, sprite);
}

void CharacterSkin::StartBlinking() {
    if (!isActiveAndEnabled()) return;
    // The handle is kept so that a hit can stop this loop and start another.
    _blinkRoutine = StartRoutine(Blink(true));
}

// With the initial delay, the first blink falls at a random moment within one interval, so
// characters started together do not blink in step. After that a cycle lasts the blink plus the
// interval, 0.1 + 5 = 5.1 seconds with the defaults.
Routine CharacterSkin::Blink(bool initialDelay) {
    if (initialDelay) co_await wait::seconds{Random::Range(0.f, _blinkInterval)};
    for (;;) {
        Character* c = _character.Get();
        const SkinConfig* s = Skin();
        // Losing consciousness ends the loop for good rather than pausing it; blinking resumes
        // only when a new routine is started.
        if (!c || !c->IsConscious) co_return;
        if (!c->IsAiming && s) SetHeadSprite(s->Head2);
        co_await wait::seconds{_blinkDuration};
        // Character and skin are fetched again because either may have gone or changed during the
        // wait. If aiming began meanwhile, the head sprite is left as it is.
        c = _character.Get();
        s = Skin();
        if (c && s && !c->IsAiming && c->IsConscious) SetHeadSprite(s->Head0);
        co_await wait::seconds{_blinkInterval};
    }
}

void CharacterSkin::HandleGetHit() {
    Character* c = _character.Get();
    if (!c || c->IsDead || !c->IsConscious || !isActiveAndEnabled()) return;
    // At the default chance of 0.35, a draw of 0.2 blinks and a draw of 0.5 does not. The old loop
    // is stopped first so that two loops never fight over the head, and the new one skips the
    // initial delay to blink at once.
    if (Random::Value() < _hitBlinkChance) {
        StopRoutine(_blinkRoutine);
        _blinkRoutine = StartRoutine(Blink(false));
    }
}

void CharacterSkin::ChangeHandSprite(bool frontHand, int handIdx) {
    const SkinConfig* s = Skin();
    // A missing skin is treated like a bad index, and the message then reports 0 poses. With the
    // default seven entries, 0 to 6 are accepted.
    if (!s || handIdx < 0 || handIdx >= static_cast<int>(s->Hands.size())) {
        Log::Warning("CharacterSkin: Hand pose {} is not in the skin's {} hand poses; the hands are left as they are.", handIdx,
                     s ? s->Hands.size() : 0u);
        return;
    }
    SpriteRenderer* normal = frontHand ? _frontHand.Get() : _backHand.Get();
    SpriteRenderer* posed = frontHand ? _frontHandTarget.Get() : _backHandTarget.Get();
    // The normal hand is hidden while the posed one shows; DefaultFrontHand and DefaultBackHand
    // reverse this.
    if (normal) normal->SetEnabled(false);
    if (posed) {
        posed->SetSprite(s->Hands[static_cast<size_t>(handIdx)]);
        posed->SetEnabled(true);
    }
}

void CharacterSkin::DefaultFrontHand() {
    if (auto* n = _frontHand.Get()) n->SetEnabled(true);
    // The posed renderer is only hidden and keeps its last sprite, which ChangeHandSprite replaces
    // before showing it again.
    if (auto* p = _frontHandTarget.Get()) p->SetEnabled(false);
}

void CharacterSkin::DefaultBackHand() {
    if (auto* n = _backHand.Get()) n->SetEnabled(true);
    if (auto* p = _backHandTarget.Get()) p->SetEnabled(false);
}

void CharacterSkin::DefaultHands() {
    DefaultFrontHand();
    DefaultBackHand();
}
