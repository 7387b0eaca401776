#pragma once
// The world's pool of reusable short-lived objects (effects, sound players, projectiles, casings),
// keyed by the template's name.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/routine.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class Template;

enum class PoolType { None = 0, Unparented = 1, SoundPlayer = 2, Projectile = 3, Effect = 4, Casing = 5 };

struct PooledObjectInfo {
    struct Idle {
        Ref<GameObject> object;
        // Made ahead and never handed out: its first spawn gives it the creation place of an
        // instance made then.
        bool madeAhead = false;
        // Taken back off an object that was about to be destroyed with it: it waits below every
        // other idle one and is handed out only where a new one would be made, as that one.
        bool takenBack = false;
    };
    // Idle instances, last in first out. Handles read empty once their object is gone, so an
    // instance destroyed while it waited is never handed out.
    std::vector<Idle> inactiveObjects;
    size_t made = 0;  // instances made for the pool: room for that many idle is kept
    PoolType poolType = PoolType::None;  // the holder its instances wait under
    // An instance's own pose as made, which one taken back gets again.
    Vec2 madePosition, madeScale{1.f, 1.f};
    float madeRotation = 0.f;
    bool makingDraws = false;  // making one drew the game's randomness: none is taken back
};

// What an instance made ahead is, once handed out: where it was made, or where one made at that
// moment would be (in step, start and draw order). Instances that step and draw randomness in
// that order (particle systems) must stand in for new ones, or making them ahead changes play.
enum class AheadPlace { WhereMade, AsIfNew };

// Implemented by a component whose making draws randomness. An instance made ahead draws it
// again, exactly as its making did, when first handed out, so it holds what one made then would.
class DrawsAsMade {
public:
    virtual void DrawAsMade() = 0;

protected:
    ~DrawsAsMade() = default;
};

class ObjectPoolManager final : public Component {
public:
    static GameObject* SpawnObject(const Template& tmpl, Vec2 pos, float rot, PoolType poolType);
    static void ReturnObjectToPool(GameObject* obj);
    // Takes back a handed-out instance that would otherwise die with what it hangs on (a wound on
    // a corpse being cleared): detached, put back in its pose as made and kept idle. Play goes on
    // as if it had died: idle ones go out first, and it stands for the next new one (its creation
    // place, its making's draws, the count of instances made). False when it is not the pool's or
    // cannot stand for a new one; it then dies with its holder as before.
    static bool TakeBack(GameObject* obj);
    // Makes instances until the pool holds at least `idle` of them idle, so play that never has
    // more out at once makes none (a scene's load, ahead of the first shot).
    static void Prewarm(const Template& tmpl, size_t idle, PoolType poolType, AheadPlace place = AheadPlace::WhereMade);
    // An instance that stands for one made now each time it is handed out (a shell a hand holds
    // for a moment): kept under the template's asset name, so templates whose objects share a
    // name never swap instances, and given the creation place of a new one on every spawn.
    static GameObject* SpawnAsNew(const Template& tmpl, Transform* parent);
    static Transform* GetPoolParent(PoolType poolType);
    static GameObject* GetParentForType(PoolType poolType);
    // Idle instances of a name (tests and tools).
    static size_t IdleCount(const std::string& name);
    static bool Knows(const std::string& name) { return ObjectPools().count(name) > 0; }
    // How many instances of an effect template (by its asset name) a scene's start makes ahead:
    // the most any earlier scene of this run made, so a replayed level takes nothing new for them
    // while it plays. Effects with particle systems (casings too) are made ahead to stand in for
    // new ones; one whose making draws randomness is made at first use only, since made ahead it
    // would have drawn from another point of the game's randomness.
    static size_t PlannedCount(const std::string& templateName);
    // Whether a scene's start leaves a template to be made at first use, its making having drawn
    // randomness (tests).
    static bool MadeAtFirstUse(const std::string& templateName);
    // Names a template play will spawn from the pool (a gun's effects, read ahead as it loads):
    // a scene's start keeps room for its instances even before any scene made one.
    static void Expect(const Template& tmpl);
    // How many instances of a template named ahead but never made before a scene keeps room for.
    static constexpr size_t kExpectedRoom = 64;
    // Forgets what earlier scenes made (tests).
    static void ForgetPlan();

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

private:
    struct Planned {
        size_t count = 0;        // instances play took: made then, or made ahead and handed out
        size_t effectCount = 0;  // instances made by effect spawns, ahead or in play
        PoolType poolType = PoolType::None;
        bool asNew = false;  // spawned as new every time, kept under the template's name
    };
    // How many of a template a scene's start makes ahead (0: none).
    static size_t AheadCount(const Template& tmpl, const Planned& planned);
    static std::map<std::string, PooledObjectInfo>& ObjectPools();
    // Instances made per template in this scene, and the most made in any scene so far.
    static std::map<std::string, Planned, std::less<>>& MadeThisScene();
    static std::map<std::string, Planned, std::less<>>& Plan();
    static std::set<std::string, std::less<>>& DrawsWhenMade();
    static std::set<std::string, std::less<>>& Expected();
    static GameObject* MakeInstance(const Template& tmpl, const std::string& name, Vec2 pos, float rot,
                                    PoolType poolType, PooledObjectInfo& info, bool ahead);
    static GameObject* MakeAsNew(const Template& tmpl, Transform* parent, PooledObjectInfo& info, bool ahead);
    // A made-ahead instance handed out: play took one more of the template.
    static void CountTaken(const std::string& templateName);
    // A taken-back instance handed out: counted as the new one it stands for.
    static void CountMade(const std::string& templateName, PoolType poolType, bool asNew);
    // Has the components of an instance made ahead draw what their making drew, in that order.
    static void RedrawAsMade(GameObject& go);
    static void PrewarmAsIfNew(const Template& tmpl, size_t idle, PoolType poolType);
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
