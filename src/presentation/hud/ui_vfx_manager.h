#pragma once
// The scene's UI particle player, and the graphic that lets a particle effect sit on a canvas.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/ui/ui.h"

class ParticleSystem;
struct Sprite;

// Draws the particle system on its object as UI geometry, so the effect shows in the UI pass
// (over the world and in canvas order) and follows the canvas groups above it. The system still
// simulates in world space, which on a screen-space canvas is screen pixels: speeds are pixels
// per second there, particle sizes are multiples of the sprite's native UI size.
class UIParticle final : public Graphic {
public:
    // Multiplies the drawn particles' offsets from the object and their sizes (z is kept for
    // the effect data, 2D drawing ignores it).
    Vec3 scale3D{1.f, 1.f, 1.f};
    // The screen height (pixels) the effect's motion is made for; on another height the particles'
    // paths from the object stretch by the ratio, so a burst crosses the same share of any screen.
    // 0: the paths stay in plain pixels.
    float referenceHeight = 0.f;

    // Plays or stops every particle system on this object and below it.
    void Play();
    void Stop();
    bool isPlaying() const;
    ParticleSystem* particleSystem() const;

    const Sprite* mainTexture() const override;
    // Room for a quad per particle its system keeps alive at once.
    void ReserveStorage() override;
    // Fields: those of Graphic, scale3D [x, y, z], referenceHeight.
    void Inspect(Fields& f) override;

protected:
    void PopulateMesh(std::vector<UIVertex>& vertices, std::vector<int>& indices) override;
    // The particles on this object are drawn here, in the UI pass, instead of in the world.
    void OnEnable() override;
    // Particles move every step; the mesh follows them each frame before the draw.
    void OnLateFrame() override { SetVerticesDirty(); }
};

class UIVFXManager final : public Component {
public:
    Ref<UIParticle> chargeVFX;
    Ref<UIParticle> explosionVFX;

    // The scene's player, or none (callers then show nothing).
    static UIVFXManager* Instance() { return _instance.Get(); }

    // Plays the gathering charge or the merge burst. With a parent: a new copy under it, which
    // the caller destroys; without one: the scene's own effect, scale and alpha not applied.
    // nullptr when the effect is not set.
    UIParticle* PlayCharge(Transform* parent = nullptr, float scale = 1.f, float alpha = 1.f);
    UIParticle* PlayMerge(Transform* parent = nullptr, float scale = 1.f, float alpha = 1.f);
    static UIParticle* PlayEffect(UIParticle* source, Transform* parent, float scale, float alpha);

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    static inline Ref<UIVFXManager> _instance;
};
