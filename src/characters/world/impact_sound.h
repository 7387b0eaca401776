#pragma once
// Collision sounds whose volume follows the impact speed, with a cooldown.
#include "characters/body/character.h"
#include "platform/object.h"
#include "platform/physics/physics.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <vector>

class Weapon;

class ImpactSound : public Component {
public:
    ImpactSound();
    ~ImpactSound() override;
    // One empty clip unless the file lists others.
    std::vector<std::string> _impactClips;
    LayerMask _targetLayers = LayerMask::All();
    float _volumeMultiplier = 1.f;
    float _minImpactSpeed = 1.f;
    float _maxImpactSpeed = 15.f;
    float _cooldown = 0.2f;
    float _nextPlayTime = 0.f;

    virtual void OnImpact(const Collision2D& collision);
    virtual void PlayImpact(float impactSpeed);
    virtual void UpdateCooldown();
    // The volume factor an impact at `impactSpeed` plays with.
    float VolumeFor(float impactSpeed) const;
    void Inspect(Fields& f) override;
    // Keeps the clip lists of `copies` sounds made from `values` ready (see Assets::SetKeepRoom).
    static void KeepRoom(const nlohmann::json& values, std::size_t copies);

protected:
    void OnCollisionEnter2D(const Collision2D& collision) override { OnImpact(collision); }
};

// All parts of one body-part group of one character share one cooldown.
class CharacterImpactSound final : public ImpactSound {
public:
    Ref<Character> _character;
    BodyPartGroup _bodyPartGroup = BodyPartGroup::Torso;
    void OnImpact(const Collision2D& collision) override;
    void UpdateCooldown() override;
    void Inspect(Fields& f) override;
};

// Silent while the weapon is held; sounds once it lies dropped.
class WeaponImpactSound final : public ImpactSound {
public:
    Ref<Weapon> _weapon;
    void OnImpact(const Collision2D& collision) override;
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
};
