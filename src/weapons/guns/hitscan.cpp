#include "weapons/guns/hitscan.h"

#include "characters/body/body_part.h"
#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/world/blood_cascade.h"
#include "characters/world/object_health.h"
#include "characters/world/object_pool_manager.h"
#include "characters/world/wound.h"
#include "core/services/haptics_manager.h"
#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/fields.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/time.h"
#include "presentation/menus/vrelk_settings.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/gun_effect_config.h"
#include "weapons/guns/combat_tally.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <vector>

namespace {
float AngleOf(Vec2 v) { return std::atan2(v.y, v.x) * Mathf::Rad2Deg; }

const Template* TemplateOf(const TemplateRef& r) { return r.name.empty() ? nullptr : r.Get(); }

bool Roll(float chance) { return Random::Fraction() < chance; }

// The characters one ray has met: a few inline, more only in a dense crowd.
class VictimSet {
public:
    bool Contains(const Character* c) const {
        for (int i = 0; i < _count; ++i)
            if (_inline[static_cast<size_t>(i)] == c) return true;
        return std::find(_more.begin(), _more.end(), c) != _more.end();
    }
    void Add(const Character* c) {
        if (_count < static_cast<int>(_inline.size())) _inline[static_cast<size_t>(_count++)] = c;
        else _more.push_back(c);
    }

private:
    std::array<const Character*, 12> _inline{};
    int _count = 0;
    std::vector<const Character*> _more;
};

// Hit buffers, one per nesting depth (a hit's consequences may fire another ray at once).
struct HitBuffers {
    std::vector<std::vector<RaycastHit2D>> buffers;
    int depth = 0;
    std::vector<RaycastHit2D>& Acquire() {
        if (static_cast<int>(buffers.size()) <= depth) {
            buffers.emplace_back();
            buffers.back().reserve(32);
        }
        return buffers[static_cast<size_t>(depth++)];
    }
    void Release() { --depth; }
};
HitBuffers& Buffers() {
    static HitBuffers b;
    return b;
}

// A character shows at most this many wounds: a new one takes the place of its oldest, so a body
// that soaks up a long burst keeps a steady number of decals instead of one more per hit.
constexpr int kMaxWoundsPerCharacter = 16;

// The wounds placed on each character, oldest first, in a ring per character, in an open table
// keyed by the character: a ring in place for each one wounded, so a hit allocates nothing once
// the table is as large as the crowd. Characters gone from the world are dropped when the table
// next fills up.
class WoundRings {
public:
    // Returns the character's oldest wound to the pool when it already shows the most it may.
    void MakeRoom(const Character* c) {
        Ring& r = RingOf(c);
        GameObject* oldest = r.wounds[static_cast<size_t>(r.next)].Get();
        if (oldest && oldest->activeSelf()) ObjectPoolManager::ReturnObjectToPool(oldest);
        r.wounds[static_cast<size_t>(r.next)].Reset();
    }
    void Add(const Character* c, GameObject* wound) {
        Ring& r = RingOf(c);
        r.wounds[static_cast<size_t>(r.next)] = wound;
        r.next = (r.next + 1) % kMaxWoundsPerCharacter;
    }
    // The character's wounds that still hang under `root` go back to the pool; the ring is
    // emptied either way, so it names none of them afterwards.
    void HandBack(const Character* c, const Transform& root) {
        if (_table.empty()) return;
        Ring& r = Probe(_table, c);
        if (r.key != c) return;
        if (r.owner.Get() == c)
            for (Ref<GameObject>& w : r.wounds)
                if (GameObject* wound = w.Get(); wound && wound->transform().IsChildOf(&root))
                    ObjectPoolManager::TakeBack(wound);
        r.wounds = {};
        r.next = 0;
    }

private:
    static constexpr size_t kFirstSlots = 256;
    struct Ring {
        const Character* key = nullptr;  // nullptr: a free slot
        Ref<Character> owner;
        std::array<Ref<GameObject>, kMaxWoundsPerCharacter> wounds;
        int next = 0;
    };
    static size_t Hash(const Character* c) {
        uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(c)) >> 4;
        h *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
    static Ring& Probe(std::vector<Ring>& table, const Character* c) {
        const size_t mask = table.size() - 1;
        size_t i = Hash(c) & mask;
        while (table[i].key && table[i].key != c) i = (i + 1) & mask;
        return table[i];
    }
    static void Claim(Ring& r, const Character* c) {
        r = Ring{};
        r.key = c;
        r.owner = const_cast<Character*>(c);
    }
    Ring& RingOf(const Character* c) {
        if (_table.empty()) _table.resize(kFirstSlots);
        Ring* r = &Probe(_table, c);
        if (r->key == c) {
            // A character made where a gone one was starts with no wounds.
            if (r->owner.Get() != c) Claim(*r, c);
            return *r;
        }
        if ((_used + 1) * 4 > _table.size() * 3) {
            Rebuild();
            r = &Probe(_table, c);
        }
        Claim(*r, c);
        ++_used;
        return *r;
    }
    // Keeps the rings of characters still in the world, in a table at least twice their number.
    void Rebuild() {
        size_t live = 0;
        for (const Ring& r : _table) live += r.key && r.owner ? 1 : 0;
        size_t size = _table.size();
        while ((live + 1) * 2 > size) size *= 2;
        _spare.resize(size);
        for (Ring& r : _spare) r = Ring{};
        for (Ring& r : _table)
            if (r.key && r.owner) Probe(_spare, r.key) = std::move(r);
        _table.swap(_spare);
        _used = live;
    }
    std::vector<Ring> _table;
    std::vector<Ring> _spare;  // the table rebuilt into, kept for the next rebuild
    size_t _used = 0;
};
WoundRings& Rings() {
    static WoundRings rings;
    return rings;
}

// Shots left stuck in a character (arrows, bolts), so they can go back to the pool before its
// corpse is cleared. Entries whose shot or character is gone are dropped when the list fills up.
class StuckShots {
public:
    void Add(const Character* c, GameObject* shot) {
        if (_stuck.size() == _stuck.capacity()) {
            std::erase_if(_stuck, [](const Stuck& s) { return !s.shot || !s.owner; });
            if (_stuck.size() == _stuck.capacity()) _stuck.reserve(std::max<size_t>(64, _stuck.size() * 2));
        }
        _stuck.push_back({c, const_cast<Character*>(c), shot});
    }
    void HandBack(const Character* c, const Transform& root) {
        for (Stuck& s : _stuck) {
            if (s.key != c) continue;
            if (GameObject* shot = s.shot.Get(); shot && s.owner.Get() == c && shot->transform().IsChildOf(&root))
                ObjectPoolManager::TakeBack(shot);
            s.shot.Reset();
        }
        std::erase_if(_stuck, [](const Stuck& s) { return !s.shot || !s.owner; });
    }

private:
    struct Stuck {
        const Character* key;
        Ref<Character> owner;
        Ref<GameObject> shot;
    };
    std::vector<Stuck> _stuck;
};
StuckShots& StuckInBodies() {
    static StuckShots stuck;
    return stuck;
}

bool IsDead(const Character& c) {
    if (const CharacterHealth* h = c.Health.Get()) return h->GetHealth() <= 0.f;
    return !c.IsConscious;
}

void Forget(std::vector<Ref<GameObject>>* visuals, GameObject* go) {
    if (!visuals || !go) return;
    for (size_t i = 0; i < visuals->size(); ++i)
        if ((*visuals)[i].Get() == go) {
            (*visuals)[i] = visuals->back();
            visuals->pop_back();
            return;
        }
}
}  // namespace

Vec2 Hitscan::GetSpreadDir(const Transform& shootingPoint, const Character*, const GunStats& stats) {
    // The muzzle's own direction carries the rig's mirror, so the facing needs no extra turn.
    const float s = std::max(0.f, stats.SpreadDegrees());
    const float a = Random::Range(-s, s) * Mathf::Deg2Rad;
    const Vec2 m = shootingPoint.right();
    const float c = std::cos(a), sn = std::sin(a);
    return {m.x * c - m.y * sn, m.x * sn + m.y * c};
}

Routine Hitscan::FireRay(Ref<Character> attacker, Vec2 origin, Vec2 dir, const GunStats& stats,
                         const GunEffectConfig* effectConfig, const GunImpactConfig* impactConfig, uint32_t hitMask,
                         int groundLayer, GameObject* preSpawnedVisual, std::vector<Ref<GameObject>>* visuals) {
    dir = dir.Normalized();
    Vec2 currentPos = origin;
    int remainingPenetration = stats.MaxPenetration;
    float travelledDistance = 0.f;
    VictimSet victims;
    const float projectileSpeed = stats.ProjectileSpeed.GetValue();
    const float range = stats.Range.GetValue();
    Ref<GameObject> lastHitBodyPart;
    Ref<GameObject> bulletObj;
    if (preSpawnedVisual) {
        bulletObj = preSpawnedVisual;
        preSpawnedVisual->transform().SetPositionAndRotation(origin, AngleOf(dir));
    } else if (effectConfig && Vrelk::Settings::TracerRounds) {
        if (const Template* t = TemplateOf(effectConfig->BulletPrefab))
            bulletObj = ObjectPoolManager::SpawnObject(*t, origin, AngleOf(dir), PoolType::Projectile);
    }
    if (visuals && bulletObj) visuals->push_back(bulletObj);
    const LayerMask mask{hitMask};
    const float damageScale = attacker ? attacker->DamageScale : 1.f;
    const float multiplier = stats.PenetrationDamageMultiplier;

    bool ended = false;
    while (!ended && travelledDistance < range) {
        const float step = std::min(projectileSpeed * Time::deltaTime(), range - travelledDistance);
        // A bounce goes on from its hit point within the same step, so the rest of the step
        // is cast again along the new direction (a few bounces at most).
        float left = step;
        bool bounced = false;
        for (int leg = 0; leg < 4 && !ended; ++leg) {
        std::vector<RaycastHit2D>& hits = Buffers().Acquire();
        Physics2D::RaycastAll(currentPos, dir, left, mask, hits);
        bounced = false;
        Vec2 bounceFrom;
        float bounceRest = 0.f;
        for (const RaycastHit2D& hit : hits) {
            if (HapticsManager* haptics = HapticsManager::instance()) haptics->PlayHitHaptic();
            Collider2D* col = hit.collider;
            if (!col || !col->IsAlive()) continue;
            GameObject& obj = col->gameObject();
            if (ObjectHealth* prop = obj.GetComponent<ObjectHealth>()) {
                if (impactConfig)
                    if (const Template* t = TemplateOf(impactConfig->GroundImpact))
                        ObjectPoolManager::SpawnObject(*t, hit.point, AngleOf(hit.normal), PoolType::Effect);
                currentPos = hit.point;
                const float damage = std::pow(multiplier, static_cast<float>(stats.MaxPenetration - remainingPenetration)) *
                                     static_cast<float>(stats.GetDamage(travelledDistance)) * damageScale;
                prop->TakeDamage(hit, damage, stats.GetBulletForce());
                ended = true;
                break;
            }
            if (obj.layer() == groundLayer) {
                if (impactConfig)
                    if (const Template* t = TemplateOf(impactConfig->GroundImpact))
                        ObjectPoolManager::SpawnObject(*t, hit.point, AngleOf(hit.normal), PoolType::Effect);
                if (!stats.Bounce) {
                    currentPos = hit.point;
                    lastHitBodyPart = &obj;
                    ended = true;
                    break;
                }
                // A bounce goes on from the hit point along the reflected direction; what lay
                // beyond the surface along the old direction is behind it and is not hit.
                dir = (dir - hit.normal * (2.f * Vec2::Dot(dir, hit.normal))).Normalized();
                bounced = true;
                bounceFrom = hit.point + hit.normal * 1e-3f;
                bounceRest = std::max(0.f, left - hit.distance);
                break;
            }
            BodyPart* part = obj.GetComponent<BodyPart>();
            Character* victim = part ? part->Character.Get() : nullptr;
            if (!victim || victim == attacker.Get() || victims.Contains(victim)) continue;
            victims.Add(victim);
            Character* shooter = attacker.Get();
            if (shooter && !shooter->RollHit()) continue;
            CombatTally::NoteHit(shooter);
            BulletImpact::HandleHit(stats, impactConfig, hit, travelledDistance, remainingPenetration, damageScale);
            remainingPenetration -= 1;
            travelledDistance += (range - travelledDistance) * stats.PenetrationRangeReduction;
            if (remainingPenetration <= 0) {
                currentPos = hit.point;
                lastHitBodyPart = &obj;
                ended = true;
                break;
            }
        }
        Buffers().Release();
        if (ended || !bounced) break;
        currentPos = bounceFrom;
        left = bounceRest;
        }
        if (ended) break;
        currentPos += dir * left;
        travelledDistance += step;
        if (GameObject* v = bulletObj.Get()) v->transform().SetPositionAndRotation(currentPos, AngleOf(dir));
        if (travelledDistance >= range) break;
        co_await wait::frames{1};
    }

    GameObject* v = bulletObj.Get();
    if (!v) co_return;
    Forget(visuals, v);
    GameObject* stick = lastHitBodyPart.Get();
    if (effectConfig && effectConfig->StickBullet && stick) {
        v->transform().SetPosition(currentPos);
        v->transform().SetParent(&stick->transform(), true);
        if (const BodyPart* part = stick->GetComponent<BodyPart>())
            if (const Character* c = part->Character.Get()) StuckInBodies().Add(c, v);
    } else {
        ObjectPoolManager::ReturnObjectToPool(v);
    }
}

void BulletImpact::HandBack(const Character& character, const Transform& root) {
    Rings().HandBack(&character, root);
    StuckInBodies().HandBack(&character, root);
}

void BulletImpact::HandleHit(const GunStats& stats, const GunImpactConfig* impactConfig, const RaycastHit2D& hit,
                             float distance, int remainingPenetration, float damageScale) {
    Collider2D* col = hit.collider;
    if (!col || !col->IsAlive()) return;
    GameObject& obj = col->gameObject();
    const float r = AngleOf(hit.normal);
    Vec2 at = hit.point;
    float rot = r;
    if (impactConfig) {
        if (const Template* t = TemplateOf(impactConfig->Wound); t && Roll(impactConfig->WoundSpawnChance)) {
            const BodyPart* woundedPart = obj.GetComponent<BodyPart>();
            const Character* wounded = woundedPart ? woundedPart->Character.Get() : nullptr;
            if (wounded) Rings().MakeRoom(wounded);
            if (GameObject* wound = ObjectPoolManager::SpawnObject(*t, hit.point, r, PoolType::Effect)) {
                const float x = obj.transform().InverseTransformPoint(hit.point).x;
                Vec2 lo, hi;
                col->GetBounds(lo, hi);
                const float e = std::max(0.f, (hi.x - lo.x) * 0.5f);
                const float depth = x > 0.f ? Random::Range(std::min(0.05f, e), e) : Random::Range(0.f, e / 7.5f);
                Transform& wt = wound->transform();
                wt.SetPosition(wt.position() - wt.right() * depth);
                wt.SetParent(&obj.transform(), true);
                if (Wound* w = wound->GetComponent<Wound>()) w->RandomizeSprite();
                if (wounded) Rings().Add(wounded, wound);
                at = wt.position();
                rot = wt.rotation();
            }
        }
        if (const Template* t = TemplateOf(impactConfig->BloodDrops); t && Roll(impactConfig->BloodDropsSpawnChance))
            if (GameObject* drops = ObjectPoolManager::SpawnObject(*t, at, rot, PoolType::Unparented))
                drops->transform().SetParent(&obj.transform(), true);
        if (const Template* t = TemplateOf(impactConfig->BloodMush); t && Roll(impactConfig->BloodMushSpawnChance))
            ObjectPoolManager::SpawnObject(*t, at, rot, PoolType::Effect);
    }
    BodyPart* part = obj.GetComponent<BodyPart>();
    if (!part) return;
    if (impactConfig)
        if (const Template* t = TemplateOf(impactConfig->BloodCascade);
            t && part->CanSpawnBloodCascade() && Roll(impactConfig->BloodCascadeSpawnChance))
            if (GameObject* cascade = ObjectPoolManager::SpawnObject(*t, at, rot, PoolType::Effect)) {
                cascade->transform().SetParent(&obj.transform(), true);
                if (BloodCascade* bc = cascade->GetComponent<BloodCascade>()) part->AddBloodCascade(*bc);
            }
    Character* victim = part->Character.Get();
    if (!victim || IsDead(*victim)) return;
    const float damage = std::pow(stats.PenetrationDamageMultiplier, static_cast<float>(stats.MaxPenetration - remainingPenetration)) *
                         static_cast<float>(stats.GetDamage(distance)) * damageScale;
    part->TakeDamage(hit, damage, stats.GetBulletForce(), stats.CycleType != GunCycleType::PumpAction);
    if (!IsDead(*victim) || victim->Head.PartObject() != &obj) return;
    if (!impactConfig) return;
    if (const Template* t = TemplateOf(impactConfig->BloodMushFinisher); t && Roll(impactConfig->BloodMushFinisherSpawnChance))
        ObjectPoolManager::SpawnObject(*t, at, rot, PoolType::Effect);
    if (const Template* t = TemplateOf(impactConfig->BloodWallSplash))
        ObjectPoolManager::SpawnObject(*t, at, rot, PoolType::Effect);
}

// ---- tracer -----------------------------------------------------------------------------------

void BulletVisual::Inspect(Fields& f) {
    f("_trail", _trail);
    f("_maxLength", _maxLength);
    f("_thickness", _thickness);
}

void BulletVisual::Clear() {
    _lastPos = transform().position();
    _length = 0.f;
    Draw();
}

void BulletVisual::OnEnable() {
    _emitting = false;
    Clear();
    _emitting = true;
}

void BulletVisual::OnDisable() {
    _emitting = false;
    Clear();
}

void BulletVisual::OnLateFrame() {
    const Vec2 p = transform().position();
    _length = _emitting ? std::min((p - _lastPos).Magnitude(), _maxLength) : 0.f;
    _lastPos = p;
    Draw();
}

void BulletVisual::Draw() {
    SpriteRenderer* sr = _trail.Get();
    if (!sr) return;
    Transform& t = sr->transform();
    // The streak lies behind the head along the tracer's own x; zero length shows nothing.
    t.SetLocalPosition({-_length * 0.5f, 0.f});
    t.SetLocalScale({std::max(_length, 1e-4f), _thickness});
    if (sr->enabled() != (_length > 0.f)) sr->SetEnabled(_length > 0.f);
}
