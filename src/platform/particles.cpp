#include "platform/particles.h"

#include "platform/fields.h"
#include "platform/base/random.h"
#include "platform/render.h"
#include "platform/time.h"

#include <algorithm>
#include <cmath>

namespace {
int g_liveParticles = 0;

// Storage of systems gone, handed to systems made later (a gun made in play and its barrel
// smoke), so a system made in a round takes room kept rather than new room. Never freed: systems
// destroyed as the program ends still hand theirs in.
using ParticleStorage = std::vector<ParticleSystem::Particle>;
constexpr size_t kSpareStorageSlots = 64;
std::vector<ParticleStorage>& SpareStorage() {
    static auto* const spares = [] {
        auto* v = new std::vector<ParticleStorage>;
        v->reserve(kSpareStorageSlots);
        return v;
    }();
    return *spares;
}

void KeepStorage(ParticleStorage& storage) {
    if (storage.capacity() == 0) return;
    std::vector<ParticleStorage>& spares = SpareStorage();
    storage.clear();
    if (spares.size() < kSpareStorageSlots) {
        spares.push_back(std::move(storage));
        return;
    }
    // Full: the larger room is the one worth keeping.
    auto smallest = std::min_element(spares.begin(), spares.end(), [](const ParticleStorage& a, const ParticleStorage& b) {
        return a.capacity() < b.capacity();
    });
    if (smallest->capacity() < storage.capacity()) smallest->swap(storage);
}

// Swaps in the smallest kept storage with room for `count`; false when none has it.
bool TakeStorage(ParticleStorage& storage, size_t count) {
    std::vector<ParticleStorage>& spares = SpareStorage();
    auto best = spares.end();
    for (auto it = spares.begin(); it != spares.end(); ++it)
        if (it->capacity() >= count && (best == spares.end() || it->capacity() < best->capacity())) best = it;
    if (best == spares.end()) return false;
    storage.swap(*best);
    // What the system had before stays kept in the slot, unless it had no room at all.
    if (best->capacity() == 0) {
        if (best != spares.end() - 1) best->swap(spares.back());
        spares.pop_back();
    }
    return true;
}
// Keeps a bounced particle just off the surface so the next cast starts outside it.
constexpr float kSurfaceSkin = 0.001f;

void InspectMinMax(Fields& f, const char* constantKey, const char* rangeKey, MinMaxFloat& v) {
    float constant = v.min;
    f(constantKey, constant);
    if (constant != v.min) v = MinMaxFloat::Constant(constant);
    Vec2 before{v.min, v.max};
    Vec2 range = before;
    f(rangeKey, range);
    if (range.x != before.x || range.y != before.y) v = MinMaxFloat::Range(range.x, range.y);
}
}  // namespace

float MinMaxFloat::Sample() const { return twoConstants ? Random::Range(min, max) : min; }

int ParticleSystem::TotalLiveParticles() { return g_liveParticles; }

ParticleSystem::~ParticleSystem() {
    g_liveParticles -= static_cast<int>(_particles.size());
    KeepStorage(_particles);
    if (_drawSource) Graphics::RemoveDrawSource(_drawSource);
}

void ParticleSystem::Inspect(Fields& f) {
    f("duration", duration);
    f("looping", looping);
    f("playOnAwake", playOnAwake);
    // A number sets a constant, a [min, max] pair a two-constant range.
    InspectMinMax(f, "startLifetime", "startLifetimeRange", startLifetime);
    InspectMinMax(f, "startSpeed", "startSpeedRange", startSpeed);
    InspectMinMax(f, "startSize", "startSizeRange", startSize);
    InspectMinMax(f, "startRotation", "startRotationRange", startRotation);
    InspectMinMax(f, "angularVelocity", "angularVelocityRange", angularVelocity);
    f("startColor", startColor);
    f("gravityModifier", gravityModifier);
    f("rateOverTime", rateOverTime);
    InlineList<Vec2, 4> burstPairs;  // [time, count]
    f("bursts", burstPairs);
    if (!burstPairs.empty()) {
        bursts.clear();
        for (Vec2 b : burstPairs) bursts.push_back({b.x, std::max(0, static_cast<int>(std::lround(b.y)))});
    }
    f.Enum("shape", shape, {{"Point", ParticleShape::Point}, {"Cone", ParticleShape::Cone}, {"Circle", ParticleShape::Circle}});
    f("direction", direction);
    f("angle", angle);
    f("radius", radius);
    f("colorOverLifetime", colorOverLifetime);
    f("colorStart", colorStart);
    f("colorEnd", colorEnd);
    f("sizeOverLifetime", sizeOverLifetime);
    f("sizeStart", sizeStart);
    f("sizeEnd", sizeEnd);
    f("collision", collision);
    f.Layers("collisionLayers", collisionLayers.bits);
    f("dampen", dampen);
    f("bounce", bounce);
    f("lifetimeLoss", lifetimeLoss);
    f("sprite", sprite);
    f("sortingLayer", sortingLayerName);
    f("sortingOrder", sortingOrder);
}

void ParticleSystem::OnEnable() {
    if (!_drawSource) _drawSource = Graphics::AddDrawSource([this](std::vector<SpriteDraw>& d) { AddDraws(d); });
    // Room for the first Play is made as the object comes active (a pool's making ahead), not
    // when play first throws it (a casing).
    ReserveForRate(rateOverTime);
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
    // A pooled effect must come back empty.
    Stop();
    Clear();
    _playing = false;
    if (_drawSource) Graphics::RemoveDrawSource(_drawSource);
    _drawSource = 0;
}

size_t ParticleSystem::PeakParticles() const { return PeakParticlesAt(rateOverTime); }

size_t ParticleSystem::PeakParticlesAt(float rateOverTimeValue) const {
    // Past this a system grows as it goes; a pooled effect is far below it.
    constexpr double kMostReserved = 512;
    const double life = std::max(startLifetime.UpperConstant(), 1e-4f);
    const double rate = std::max(rateOverTimeValue, 0.f);
    double burst = 0;
    for (const ParticleBurst& b : bursts) burst += std::max(b.count, 0);
    const bool repeats = looping && duration > 0.f;
    // Cycles a particle can outlive, each emitting its bursts once.
    const double cycles = repeats ? std::ceil(life / duration) + 1.0 : 1.0;
    double peak = std::ceil(rate * life) + 1.0 + burst * cycles;
    if (!repeats) peak = std::min(peak, std::ceil(rate * std::max(duration, 0.f)) + 1.0 + burst);
    return static_cast<size_t>(std::clamp(peak, 0.0, std::min(kMostReserved, double{kMaxLiveParticles})));
}

void ParticleSystem::Play() {
    if (_emitting) return;
    // A replayed (pooled) effect then never grows its list while it plays.
    ReserveForRate(rateOverTime);
    _playing = true;
    _emitting = true;
    _cycleTime = 0.f;
    _emitCarry = 0.f;
}

void ParticleSystem::ReserveForRate(float rate) {
    const size_t peak = PeakParticlesAt(rate);
    if (_particles.capacity() >= peak) return;
    if (_particles.empty() && TakeStorage(_particles, peak)) return;
    _particles.reserve(peak);
}

void ParticleSystem::Stop() { _emitting = false; }

void ParticleSystem::Clear() {
    g_liveParticles -= static_cast<int>(_particles.size());
    _particles.clear();
    if (!_emitting) _playing = false;
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) {
        if (g_liveParticles >= kMaxLiveParticles) return;
        SpawnParticle();
    }
}

void ParticleSystem::SpawnParticle() {
    const Transform& t = transform();
    Vec2 localDir = direction.Normalized();
    if (localDir == Vec2{}) localDir = {0.f, 1.f};
    Vec2 localPos{};
    switch (shape) {
    case ParticleShape::Point: break;
    case ParticleShape::Cone: localDir = localDir.Rotated(Random::Range(-angle, angle)); break;
    case ParticleShape::Circle: {
        Vec2 offset = Random::InsideUnitCircle() * radius;
        localPos = offset;
        Vec2 out = offset.Normalized();
        if (out != Vec2{}) localDir = out;
        break;
    }
    }
    Particle p;
    p.position = t.TransformPoint(localPos);
    p.velocity = t.TransformDirection(localDir) * startSpeed.Sample();
    p.lifetime = std::max(startLifetime.Sample(), 1e-4f);
    p.size = startSize.Sample();
    p.rotation = t.rotation() + startRotation.Sample();
    p.angularVelocity = angularVelocity.Sample();
    p.color = startColor;
    // A rate raised while playing grows the list at most once to what the new rate keeps alive.
    if (_particles.capacity() == _particles.size())
        _particles.reserve(std::max({size_t{16}, _particles.size() * 2, PeakParticles()}));
    _particles.push_back(p);
    ++g_liveParticles;
}

void ParticleSystem::EmitOver(float from, float to) {
    for (const ParticleBurst& b : bursts)
        if (b.time >= from && b.time < to) Emit(b.count);
    _emitCarry += rateOverTime * (to - from);
    // The small slack keeps rate x time whole despite float steps (10/s x 0.02 s x 50 = 10).
    int n = static_cast<int>(std::floor(_emitCarry + 1e-4f));
    if (n > 0) {
        _emitCarry -= static_cast<float>(n);
        Emit(n);
    }
}

void ParticleSystem::OnFixedStep() { Simulate(Time::deltaTime()); }

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0.f) return;
    const Vec2 accel = Physics2D::gravity() * gravityModifier;
    size_t i = 0;
    while (i < _particles.size()) {
        Particle& p = _particles[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            p = _particles.back();
            _particles.pop_back();
            --g_liveParticles;
            continue;
        }
        p.velocity += accel * dt;
        Vec2 next = p.position + p.velocity * dt;
        p.rotation += p.angularVelocity * dt;
        bool dead = false;
        if (collision && next != p.position) {
            RaycastHit2D hit = Physics2D::Linecast(p.position, next, collisionLayers);
            if (hit) {
                ParticleCollision c{hit.point, hit.normal, p.velocity, hit.collider};
                Vec2 n = hit.normal;
                Vec2 vn = n * Vec2::Dot(p.velocity, n);
                Vec2 vt = p.velocity - vn;
                p.velocity = (vt - vn * bounce) * (1.f - std::clamp(dampen, 0.f, 1.f));
                next = hit.point + n * kSurfaceSkin;
                p.age += lifetimeLoss * p.lifetime;
                dead = lifetimeLoss >= 1.f || p.age >= p.lifetime;
                // Listeners may stop or clear the system; copy out first and re-check the index.
                size_t before = _particles.size();
                onParticleCollision.Invoke(c);
                if (_particles.size() != before || i >= _particles.size()) continue;
            }
        }
        Particle& q = _particles[i];
        if (dead) {
            q = _particles.back();
            _particles.pop_back();
            --g_liveParticles;
            continue;
        }
        q.position = next;
        ++i;
    }

    if (_emitting) {
        float from = _cycleTime;
        float to = _cycleTime + dt;
        if (to >= duration) {
            EmitOver(from, duration);
            if (looping && duration > 0.f) {
                to -= duration;
                EmitOver(0.f, to);
            } else {
                _emitting = false;
            }
        } else {
            EmitOver(from, to);
        }
        _cycleTime = looping && duration > 0.f ? std::fmod(to, duration) : std::min(to, duration);
    }
    if (!_emitting && _particles.empty()) _playing = false;
}

Color ParticleSystem::CurrentColor(const Particle& p) const {
    if (!colorOverLifetime) return p.color;
    Color k = Color::Lerp(colorStart, colorEnd, p.age / p.lifetime);
    return {p.color.r * k.r, p.color.g * k.g, p.color.b * k.b, p.color.a * k.a};
}

float ParticleSystem::CurrentSize(const Particle& p) const {
    if (!sizeOverLifetime) return p.size;
    return p.size * Mathf::Lerp(sizeStart, sizeEnd, p.age / p.lifetime);
}

void ParticleSystem::AddDraws(std::vector<SpriteDraw>& draws) const {
    if (_particles.empty() || !drawnInWorld || !isActiveAndEnabled()) return;
    const Sprite* s = &Graphics::Sprites().Get(sprite);
    const int layer = SortingLayers::IndexOf(sortingLayerName);
    const auto seq = static_cast<uint32_t>(creationSequence());
    for (const Particle& p : _particles) {
        SpriteDraw d;
        d.sprite = s;
        d.position = p.position;
        d.rotation = p.rotation;
        float size = CurrentSize(p);
        d.scale = {size, size};
        d.color = CurrentColor(p);
        d.sortingLayer = layer;
        d.order = sortingOrder;
        d.sequence = seq;
        draws.push_back(d);
    }
}
