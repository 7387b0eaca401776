#pragma once
// Refilling a gun from its reserve: a magazine dropped and a new one pushed home in one motion,
// or shells inserted one by one (interruptible between shells), then chambering an emptied gun.
// The owner's back hand does the work through its inverse-kinematics target.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/routine.h"

class Gun;

struct Reload {
    static constexpr float DELAY_DURATION = 0.15f;
    static constexpr float WAIT_AT_BODY_DURATION = 0.3f;
    static constexpr float HAND_TO_MAG_DURATION = 0.15f;
    static constexpr float HAND_TO_BODY_DURATION = 0.3f;
    static constexpr float MAG_TO_GUN_DURATION = 0.4f;
    static constexpr float HAND_SNAP_DURATION = 0.1f;
    static constexpr float MAG_EJECT_IMPULSE = 0.015f;
    static constexpr float MAG_EJECT_SPEED = 0.48f;
    // A spent magazine lies in the world this long before it is removed.
    static constexpr float LOOSE_MAGAZINE_LIFETIME = 8.f;

    static float MagazineDuration(const Gun& g);
    static float ShellDuration(const Gun& g);

    static Routine ReloadMagazine(Gun& g);
    static Routine ReloadShell(Gun& g);
    static Routine ReloadMagazineCoroutine(Gun& g);
    static Routine ReloadShellCoroutine(Gun& g);
    static Routine EjectMag(Gun& g, Ref<GameObject> mag);
    static Routine MoveMagToPosition(Gun& g, Ref<GameObject> mag, float duration);
    static Routine MoveHandToBody(Gun& g, float waitDuration);
    static Routine MoveHandToGun(Gun& g, bool playSnapSound, bool mag);
    static Routine HandSnap(Gun& g, int ammo);

    // Lets a magazine fall from the gun as a loose body that is cleaned up after a while.
    static void ReleaseLooseMagazine(Gun& g, GameObject& mag);
    // The shell the hand was putting in goes back to its pool.
    static void PutAwayShell(Gun& g);
};

// Removes its object a while after it was enabled (spent magazines lying about).
class DespawnAfter final : public Component {
public:
    float _lifetime = Reload::LOOSE_MAGAZINE_LIFETIME;
    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;

private:
    Routine Later();
};
