#pragma once
// CPU particle systems: simulated in world space in the fixed step, drawn as tinted sprites each
// frame. World collisions go through physics line casts, one per live particle per step.
#include "platform/event.h"
#include "platform/field_lists.h"
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/physics/physics.h"
#include "platform/render_backend.h"
#include "platform/sprites.h"

#include <cstdint>
#include <string>
#include <vector>

// A value that is either one constant or uniform between two constants.
struct MinMaxFloat {
    float min = 0.f;
    float max = 0.f;
    bool twoConstants = false;

    static MinMaxFloat Constant(float v) { return {v, v, false}; }
    static MinMaxFloat Range(float lo, float hi) { return {lo, hi, true}; }
    // The constant, or the upper constant of a two-constant range.
    float UpperConstant() const { return twoConstants ? max : min; }
    float Sample() const;
};

enum class ParticleShape { Point = 0, Cone = 1, Circle = 2 };

struct ParticleBurst {
    float time = 0.f;  // seconds into the cycle
    int count = 1;
};

struct ParticleCollision {
    Vec2 point;
    Vec2 normal;
    Vec2 velocity;  // the particle's velocity just before the hit
    Collider2D* collider = nullptr;
};

class ParticleSystem final : public Component {
public:
    // Live particles across every system; emissions past it are dropped.
    static constexpr int kMaxLiveParticles = 4000;
    static int TotalLiveParticles();

    // ---- main ----
    float duration = 5.f;  // seconds of one emission cycle
    bool looping = true;
    bool playOnAwake = true;
    MinMaxFloat startLifetime = MinMaxFloat::Constant(5.f);  // seconds
    MinMaxFloat startSpeed = MinMaxFloat::Constant(5.f);     // units/s
    MinMaxFloat startSize = MinMaxFloat::Constant(1.f);      // world units (sprite scale)
    MinMaxFloat startRotation = MinMaxFloat::Constant(0.f);  // degrees
    MinMaxFloat angularVelocity = MinMaxFloat::Constant(0.f);  // degrees/s
    Color startColor = Color::White();
    float gravityModifier = 0.f;  // multiple of Physics2D::gravity()

    // ---- emission ----
    float rateOverTime = 10.f;  // particles/s
    // Room for the usual few in the system itself, so one made from a template takes no heap.
    InlineList<ParticleBurst, 4> bursts;

    // ---- shape (local frame of the object) ----
    ParticleShape shape = ParticleShape::Cone;
    Vec2 direction{0.f, 1.f};  // emission direction, local
    float angle = 25.f;        // cone half-angle, degrees
    float radius = 0.f;        // circle: particles start inside this radius and fly outward

    // ---- over lifetime (start -> end, linear) ----
    bool colorOverLifetime = false;
    Color colorStart = Color::White();
    Color colorEnd = Color::White();
    bool sizeOverLifetime = false;
    float sizeStart = 1.f;  // multipliers of the start size
    float sizeEnd = 1.f;

    // ---- collision ----
    bool collision = false;
    LayerMask collisionLayers = LayerMask::All();
    float dampen = 0.f;        // fraction of speed lost per hit, 0..1
    float bounce = 1.f;        // fraction of the normal speed kept per hit
    float lifetimeLoss = 0.f;  // fraction of the start lifetime lost per hit; 1 kills the particle

    // ---- renderer ----
    SpriteName sprite = "circle";
    std::string sortingLayerName = "Effects";
    int sortingOrder = 0;

    // Every collision of a particle with the world, after the step moved it.
    Event<const ParticleCollision&> onParticleCollision;

    ~ParticleSystem() override;

    void Play();
    // Stops emitting; live particles run out their lifetime.
    void Stop();
    // Removes every live particle.
    void Clear();
    // Makes room ahead for as many particles as the system keeps alive at this emission rate: a
    // system whose rate is raised while it plays then never grows its storage.
    void ReserveForRate(float rate);
    // The most particles the settings can keep alive at once (capped), room made on each Play.
    size_t PeakParticles() const;
    // Emits n particles now (fewer when the global cap is reached).
    void Emit(int count);
    // Emitting, or still has live particles since the last Play.
    bool isPlaying() const { return _playing; }
    bool isEmitting() const { return _emitting; }
    int particleCount() const { return static_cast<int>(_particles.size()); }

    struct Particle {
        Vec2 position;
        Vec2 velocity;
        float rotation = 0.f;
        float angularVelocity = 0.f;
        float age = 0.f;
        float lifetime = 1.f;
        float size = 1.f;
        Color color = Color::White();
    };
    const std::vector<Particle>& particles() const { return _particles; }
    // Whether the world pass draws the particles; off when something else (a UI graphic) draws them.
    bool drawnInWorld = true;
    // Colour and size a particle is drawn with now.
    Color CurrentColor(const Particle& p) const;
    float CurrentSize(const Particle& p) const;

    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnFixedStep() override;

private:
    void Simulate(float dt);
    void EmitOver(float from, float to);
    void AddDraws(std::vector<SpriteDraw>& draws) const;
    void SpawnParticle();
    size_t PeakParticlesAt(float rateOverTimeValue) const;

    std::vector<Particle> _particles;
    bool _playing = false;
    bool _emitting = false;
    float _cycleTime = 0.f;
    float _emitCarry = 0.f;
    int _drawSource = 0;
};
