/*
 * SkinConfig holds only sprite names, and CharacterSkin is the component that reads them through
 * its character and puts them on renderers. The renderer references and the blink handle are the
 * state its methods share, filled by OnCreate and by starting a blink.
 */
#pragma once
// A character's sprite set laid onto the rig, the blinking face, armour overlays and hand poses.
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/routine.h"

#include <string>
#include <vector>

class Character;

class SkinConfig final : public DataAsset {
public:
    std::string Head0, Head1, Head2;
    std::string UpperTorso, MidTorso, LowerTorso;
    std::string UpperFrontArm, LowerFrontArm, FrontHand;
    std::string UpperBackArm, LowerBackArm, BackHand;
    std::string UpperFrontLeg, LowerFrontLeg, FrontFoot;
    std::string UpperBackLeg, LowerBackLeg, BackFoot;
    // The length of this list sets the range of pose indices that ChangeHandSprite accepts.
    std::vector<std::string> Hands = std::vector<std::string>(7);
    std::string Helmet, UpperTorsoArmour, MidTorsoArmour, LowerTorsoArmour;
    void Inspect(Fields& f) override;
};

class CharacterSkin final : public Component {
public:
    // In seconds, counted from the end of one blink to the start of the next; it is also the upper
    // limit of the random first delay.
    float _blinkInterval = 5.f;
    float _blinkDuration = 0.1f;
    // Compared with a random draw on each hit, so 0 never blinks.
    float _hitBlinkChance = 0.35f;

    void ApplySkin();
    void ApplyArmour();
    void SetOverlay(SpriteRenderer* sr, const std::string& sprite);
    void StartBlinking();
    void SetHeadSprite(const std::string& sprite);
    void HandleGetHit();
    void DefaultHands();
    void DefaultFrontHand();
    void DefaultBackHand();
    // Out-of-range poses are logged and ignored.
    void ChangeHandSprite(bool frontHand, int handIdx);
    void Inspect(Fields& f) override;

    SpriteRenderer* FrontHandSRenderer() const { return _frontHand.Get(); }
    SpriteRenderer* BackHandSRenderer() const { return _backHand.Get(); }
    SpriteRenderer* FrontHandTargetSRenderer() const { return _frontHandTarget.Get(); }
    SpriteRenderer* BackHandTargetSRenderer() const { return _backHandTarget.Get(); }

protected:
    void OnCreate() override;

private:
    Routine Blink(bool initialDelay);
    const SkinConfig* Skin() const;
    Ref<Character> _character;
    // The blink loop started last, kept so that HandleGetHit can replace it.
    RoutineHandle _blinkRoutine;
    Ref<SpriteRenderer> _frontHand, _backHand, _frontHandTarget, _backHandTarget;
};
