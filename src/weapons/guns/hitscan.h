#pragma once
// Stepped hitscan rays: each advances a limited stretch per frame, passes through several
// characters, damages props and body parts with a falloff by distance and by penetration, and
// leaves impacts. BulletImpact places a body hit's wound and blood and calls the part's damage.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/routine.h"

#include <vector>

class Character;
class GunEffectConfig;
class GunImpactConfig;
class GunStats;
class SpriteRenderer;
struct RaycastHit2D;

struct Hitscan {
    static constexpr float MAX_INACCURACY = 10.f;

    // One ray, to be started on the firing weapon's component. `visuals` (optional) lists the
    // tracers in flight, so a weapon that stops its rays can hand them back to the pool.
    static Routine FireRay(Ref<Character> attacker, Vec2 origin, Vec2 dir, const GunStats& stats,
                           const GunEffectConfig* effectConfig, const GunImpactConfig* impactConfig, uint32_t hitMask,
                           int groundLayer, GameObject* preSpawnedVisual, std::vector<Ref<GameObject>>* visuals);
    // A random direction within the stats' spread around the shooting point's muzzle.
    static Vec2 GetSpreadDir(const Transform& shootingPoint, const Character* attacker, const GunStats& stats);
};

struct BulletImpact {
    static void HandleHit(const GunStats& stats, const GunImpactConfig* impactConfig, const RaycastHit2D& hit,
                          float distance, int remainingPenetration, float damageScale);
    // The wounds and stuck shots on a character that hang under `root` go back to the pool, and
    // none of them is tracked for it any more (its corpse is about to be cleared).
    static void HandBack(const Character& character, const Transform& root);
};

// Keeps a pooled tracer from drawing a streak left over from its previous use. The streak
// (`_trail`, a child sprite one unit long) reaches back to where the tracer was last frame,
// at most `_maxLength`.
class BulletVisual final : public Component {
public:
    Ref<SpriteRenderer> _trail;
    float _maxLength = 2.5f;
    float _thickness = 1.f;
    bool emitting() const { return _emitting; }
    float streakLength() const { return _length; }
    void Clear();
    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnLateFrame() override;

private:
    void Draw();
    Vec2 _lastPos;
    float _length = 0.f;
    bool _emitting = false;
};
