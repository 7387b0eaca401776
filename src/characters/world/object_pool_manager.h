#pragma once
// The world's pool of reusable short-lived objects (effects, sound players, projectiles, casings),
// keyed by the template's name.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/routine.h"

#include <map>
#include <string>
#include <vector>

class Template;

enum class PoolType { None = 0, Unparented = 1, SoundPlayer = 2, Projectile = 3, Effect = 4, Casing = 5 };

struct PooledObjectInfo {
    // Idle instances, last in first out. Handles read empty once their object is gone, so an
    // instance destroyed while it waited is never handed out.
    std::vector<Ref<GameObject>> inactiveObjects;
    size_t made = 0;  // instances made for the pool: room for that many idle is kept
};

class ObjectPoolManager final : public Component {
public:
    static GameObject* SpawnObject(const Template& tmpl, Vec2 pos, float rot, PoolType poolType);
    static void ReturnObjectToPool(GameObject* obj);
    // Makes instances until the pool holds at least `idle` of them idle, so play that never has
    // more out at once makes none (a scene's load, ahead of the first shot).
    static void Prewarm(const Template& tmpl, size_t idle, PoolType poolType);
    static Transform* GetPoolParent(PoolType poolType);
    static GameObject* GetParentForType(PoolType poolType);
    // Idle instances of a name (tests and tools).
    static size_t IdleCount(const std::string& name);
    static bool Knows(const std::string& name) { return ObjectPools().count(name) > 0; }
    // How many instances of an effect template (by its asset name) a scene's start makes ahead:
    // the most any earlier scene of this run made, so a replayed level takes nothing new for them
    // while it plays. Effects with particle systems are made at first use only.
    static size_t PlannedCount(const std::string& templateName);
    // Forgets what earlier scenes made (tests).
    static void ForgetPlan();

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

private:
    struct Planned {
        size_t count = 0;
        PoolType poolType = PoolType::None;
    };
    static std::map<std::string, PooledObjectInfo>& ObjectPools();
    // Instances made per template in this scene, and the most made in any scene so far.
    static std::map<std::string, Planned, std::less<>>& MadeThisScene();
    static std::map<std::string, Planned, std::less<>>& Plan();
    static void FoldIntoPlan();
    Ref<GameObject> _objectPoolEmptyHolder;
    static inline Ref<GameObject> _soundPlayersEmpty, _projectilesEmpty, _effectsEmpty, _casingsEmpty, _genericEmpty;
};

// Sends its own object back to the pool a while after each enable.
class ReturnToPool final : public Component {
public:
    float _disableDelay = 1.f;
    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;

private:
    Routine ReturnLater();
};
