/*
 * Draws particle effects inside the interface and spawns copies of them on request. PlayCharge and
 * PlayMerge hand a source effect to PlayEffect, which clones its object tree while inactive,
 * applies scale and alpha, then activates and starts it. A UIParticle takes the particle system on
 * its own object out of world drawing and turns its particles into a mesh of quads. Its Play, Stop
 * and isPlaying reach every system gathered under the object, not just that one.
 */
#include "presentation/hud/ui_vfx_manager.h"

#include "platform/fields.h"
#include "platform/log.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/ui/ui_types.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// UI convention: a sprite's native size is 100 canvas units per world unit of sprite.
constexpr float kCanvasUnitsPerSpriteUnit = 100.f;

// Copies the setup field by field, without live particles. A setting added to ParticleSystem must
// be added here too, or copies keep its default. drawnInWorld is not copied; UIParticle clears it
// when enabled.
void CopySettings(const ParticleSystem& a, ParticleSystem& b) {
    b.duration = a.duration;
    b.looping = a.looping;
    b.playOnAwake = a.playOnAwake;
    b.startLifetime = a.startLifetime;
    b.startSpeed = a.startSpeed;
    b.startSize = a.startSize;
    b.startRotation = a.startRotation;
    b.angularVelocity = a.angularVelocity;
    b.startColor = a.startColor;
    b.gravityModifier = a.gravityModifier;
    b.rateOverTime = a.rateOverTime;
    b.bursts = a.bursts;
    b.shape = a.shape;
    b.direction = a.direction;
    b.angle = a.angle;
    b.radius = a.radius;
    b.colorOverLifetime = a.colorOverLifetime;
    b.colorStart = a.colorStart;
    b.colorEnd = a.colorEnd;
    b.sizeOverLifetime = a.sizeOverLifetime;
    b.sizeStart = a.sizeStart;
    b.sizeEnd = a.sizeEnd;
    b.collision = a.collision;
    b.collisionLayers = a.collisionLayers;
    b.dampen = a.dampen;
    b.bounce = a.bounce;
    b.lifetimeLoss = a.lifetimeLoss;
    b.sprite = a.sprite;
    b.sortingLayerName = a.sortingLayerName;
    b.sortingOrder = a.sortingOrder;
}

// Copies the components an effect is built from; the copy's object must be inactive so that
// no lifecycle runs before the values are in.
void CopyComponents(const GameObject& from, GameObject& to) {
    for (const auto& c : from.components()) {
        if (!c->IsAlive()) continue;
        Component* made = nullptr;
        if (auto* r = dynamic_cast<const RectTransform*>(c.get())) {
            // An existing RectTransform is reused, so the object does not get a second one.
            RectTransform* d = to.GetComponent<RectTransform>();
            if (!d) d = to.AddComponent<RectTransform>();
            d->SetAnchors(r->anchorMin(), r->anchorMax());
            d->SetPivot(r->pivot());
            d->SetSizeDelta(r->sizeDelta());
            d->SetAnchoredPosition(r->anchoredPosition());
            made = d;
        } else if (auto* ps = dynamic_cast<const ParticleSystem*>(c.get())) {
            auto* d = to.AddComponent<ParticleSystem>();
            CopySettings(*ps, *d);
            made = d;
        } else if (auto* up = dynamic_cast<const UIParticle*>(c.get())) {
            auto* d = to.AddComponent<UIParticle>();
            d->SetColor(up->color());
            d->raycastTarget = up->raycastTarget;
            d->scale3D = up->scale3D;
            d->referenceHeight = up->referenceHeight;
            made = d;
        } else if (auto* g = dynamic_cast<const CanvasGroup*>(c.get())) {
            auto* d = to.AddComponent<CanvasGroup>();
            d->alpha = g->alpha;
            d->interactable = g->interactable;
            d->blocksRaycasts = g->blocksRaycasts;
            d->ignoreParentGroups = g->ignoreParentGroups;
            made = d;
        } else {
            // Any other component type is left out of the copy with a warning, and copying goes
            // on.
            Log::Warning("UIVFXManager: {} on '{}' is not part of an effect copy.", c->typeName(), from.name);
            continue;
        }
        made->SetEnabled(c->enabled());
    }
}

// Position is not set here: CopyChildren sets it for each child, and PlayEffect centres the root.
void CopyHeader(const GameObject& from, GameObject& to) {
    to.tag = from.tag;
    to.SetLayer(from.layer());
    to.transform().SetLocalRotation(from.transform().localRotation());
    to.transform().SetLocalScale(from.transform().localScale());
}

void CopyChildren(const GameObject& from, GameObject& to) {
    for (Transform* child : from.transform().children()) {
        const GameObject& src = child->gameObject();
        if (!src.IsAlive()) continue;
        GameObject* copy = CreateGameObject(src.name, &to.transform());
        CopyHeader(src, *copy);
        CopyComponents(src, *copy);
        copy->transform().SetLocalPosition(child->localPosition());
        // Restores the child's own flag. The root above it stays inactive until PlayEffect has
        // finished its changes, so an active child does not start early.
        copy->SetActive(src.activeSelf());
        CopyChildren(src, *copy);
    }
}

// A new, inactive copy of an effect object under `parent`, with its local values.
GameObject* CopyEffect(const GameObject& source, Transform* parent) {
    GameObject* root = CreateGameObject(source.name, parent);
    root->SetActive(false);
    CopyHeader(source, *root);
    CopyComponents(source, *root);
    CopyChildren(source, *root);
    return root;
}
}  // namespace

// ---- UIParticle -------------------------------------------------------------------------------

void UIParticle::Inspect(Fields& f) {
    Graphic::Inspect(f);
    f("scale3D", scale3D);
    f("referenceHeight", referenceHeight);
}

ParticleSystem* UIParticle::particleSystem() const { return GetComponent<ParticleSystem>(); }

void UIParticle::OnEnable() {
    Graphic::OnEnable();
    // The mesh shows these particles, so drawing them in the world as well would show them twice.
    if (ParticleSystem* ps = particleSystem()) ps->drawnInWorld = false;
}

namespace {
// The systems under an effect, gathered into a list kept between calls. A call made while another
// one holds the list (a system's callback reaching an effect) gets a list of its own.
class Systems {
public:
    // The swap leaves the shared list empty while this object holds its storage, which is why a
    // nested instance gathers into a separate vector.
    explicit Systems(const GameObject& go) {
        _list.swap(Kept());
        _list.clear();
        go.GetComponentsInChildren(_list, true);
    }
    // Hands the storage back cleared. After nesting, the outer instance finishes last, so its
    // storage is the one kept and the inner one's is freed.
    ~Systems() {
        _list.clear();
        Kept().swap(_list);
    }
    Systems(const Systems&) = delete;
    Systems& operator=(const Systems&) = delete;
    auto begin() const { return _list.begin(); }
    auto end() const { return _list.end(); }

private:
    static std::vector<ParticleSystem*>& Kept() {
        static std::vector<ParticleSystem*> kept;
        return kept;
    }
    std::vector<ParticleSystem*> _list;
};
}  // namespace

void UIParticle::Play() {
    // The temporary lives until the loop ends, so the list stays held while the systems start.
    for (ParticleSystem* ps : Systems(gameObject())) ps->Play();
}

void UIParticle::Stop() {
    for (ParticleSystem* ps : Systems(gameObject())) ps->Stop();
}

bool UIParticle::isPlaying() const {
    for (ParticleSystem* ps : Systems(gameObject()))
        if (ps->isPlaying()) return true;
    return false;
}

const Sprite* UIParticle::mainTexture() const {
    ParticleSystem* ps = particleSystem();
    if (!ps || !Graphics::Ready()) return nullptr;
    return &Graphics::Sprites().Get(ps->sprite);
}

void UIParticle::ReserveStorage() {
    // Gathering the systems once gives the kept list room for them before play starts or stops.
    { const Systems systems(gameObject()); }
    const ParticleSystem* ps = particleSystem();
    if (!ps) return Graphic::ReserveStorage();
    // Room for at least one quad of four vertices and six indices; a peak of 50 particles reserves
    // 200 and 300.
    const size_t peak = std::max<size_t>(ps->PeakParticles(), 1);
    ReserveMesh(peak * 4, peak * 6);
}

void UIParticle::PopulateMesh(std::vector<UIVertex>& vertices, std::vector<int>& indices) {
    vertices.clear();
    indices.clear();
    ParticleSystem* ps = particleSystem();
    if (!ps || ps->particleCount() == 0) return;
    const Sprite* sprite = mainTexture();
    // A sprite 0.5 world units wide becomes 50 canvas units; with no sprite, a 100 by 100 square
    // is used.
    const Vec2 native = sprite ? sprite->WorldSize() * kCanvasUnitsPerSpriteUnit : Vec2{100.f, 100.f};
    const Transform& t = transform();
    const float turn = t.rotation();
    // Stretch applies to particle positions only, not to their size: a screen height of 2160
    // against a reference of 1080 spreads them twice as far apart.
    const float stretch = referenceHeight > 0.f ? static_cast<float>(Screen::height()) / referenceHeight : 1.f;
    const Vec2 scale{scale3D.x * stretch, scale3D.y * stretch};
    // Absolute values let a negative scale mirror the positions without turning the quads inside
    // out.
    const Vec2 sizeScale{std::fabs(scale3D.x), std::fabs(scale3D.y)};
    // Grown in doublings, so a burst that keeps adding particles does not regrow every frame.
    const size_t count = static_cast<size_t>(ps->particleCount());
    // With room for 40 vertices, an eleventh particle needs 44 and the reserve asks for 80.
    if (vertices.capacity() < count * 4) vertices.reserve(std::max(count * 4, vertices.capacity() * 2));
    if (indices.capacity() < count * 6) indices.reserve(std::max(count * 6, indices.capacity() * 2));
    for (const ParticleSystem::Particle& p : ps->particles()) {
        const Vec2 centre = Vec2::Scale(t.InverseTransformPoint(p.position), scale);
        const float size = ps->CurrentSize(p);
        const Vec2 half = Vec2::Scale(native * (0.5f * size), sizeScale);
        const Color32 colour = Color32::From(ps->CurrentColor(p) * _color);
        // Positions are converted to local space, so the object's own turn is taken off the angle
        // too: a particle at 30 under an object at 10 gets 20.
        const float angle = p.rotation - turn;
        // Read before the corners are added, so it is the quad's first vertex: the second particle
        // has base 4 and indices 4, 5, 6, 6, 7, 4.
        const int base = static_cast<int>(vertices.size());
        // Bottom-left, top-left, top-right, bottom-right; uv (0, 0) is the texture's top-left.
        const Vec2 corners[4] = {{-half.x, -half.y}, {-half.x, half.y}, {half.x, half.y}, {half.x, -half.y}};
        const Vec2 uvs[4] = {{0.f, 1.f}, {0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}};
        for (int k = 0; k < 4; ++k) vertices.push_back({centre + corners[k].Rotated(angle), colour, uvs[k]});
        for (int i : {0, 1, 2, 2, 3, 0}) indices.push_back(base + i);
    }
}

// ---- UIVFXManager -----------------------------------------------------------------------------

void UIVFXManager::Inspect(Fields& f) {
    f("chargeVFX", chargeVFX);
    f("explosionVFX", explosionVFX);
}

void UIVFXManager::OnCreate() {
    if (UIVFXManager* other = _instance.Get(); other && other != this) {
        Destroy(this);  // only this component: the object may carry other services
        return;
    }
    _instance = this;
}

void UIVFXManager::OnDestroy() {
    // A duplicate removed by OnCreate does not clear the first manager's registration.
    if (!_instance || _instance.Get() == this) _instance = nullptr;
}

UIParticle* UIVFXManager::PlayCharge(Transform* parent, float scale, float alpha) {
    return PlayEffect(chargeVFX.Get(), parent, scale, alpha);
}

UIParticle* UIVFXManager::PlayMerge(Transform* parent, float scale, float alpha) {
    return PlayEffect(explosionVFX.Get(), parent, scale, alpha);
}

// With a parent, a fresh copy is played and returned; it stays under that parent, as nothing here
// removes it afterwards. Without one, the source itself plays in place and scale and alpha are
// ignored. Returns null when no source is set.
UIParticle* UIVFXManager::PlayEffect(UIParticle* source, Transform* parent, float scale, float alpha) {
    if (!source) return nullptr;
    UIParticle* effect = source;
    if (parent) {
        GameObject* copy = CopyEffect(source->gameObject(), parent);
        copy->transform().SetLocalPosition({0.f, 0.f});
        effect = copy->GetComponent<UIParticle>();
        if (!effect) {  // cannot happen for a live source; kept so a bad copy never crashes
            Destroy(copy);
            return nullptr;
        }
        // Every layer of the effect scales and ignores the pointer with it.
        for (UIParticle* layer : copy->GetComponentsInChildren<UIParticle>(true)) {
            // Multiplied rather than assigned, so layers keep their proportions: a scale of 0.5
            // takes a layer from 2 to 1.
            layer->scale3D = layer->scale3D * scale;
            layer->raycastTarget = false;
        }
        // The source may have brought its own group along; its copied alpha is then overwritten,
        // not combined.
        CanvasGroup* group = copy->GetComponent<CanvasGroup>();
        if (!group) group = copy->AddComponent<CanvasGroup>();
        group->alpha = alpha;
        group->interactable = false;
        group->blocksRaycasts = false;
    }
    // Activated only once all values are in, and before Play, so the systems start on an active
    // object.
    effect->gameObject().SetActive(true);
    effect->Play();
    return effect;
}
