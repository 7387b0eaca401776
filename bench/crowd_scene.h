#pragma once
// A headless scene of humanoids from the real template walking back and forth on flat ground,
// and a bare Box2D copy of its bodies, fixtures and joints (the physics floor).
#include <cstdint>
#include <memory>
#include <vector>

class Character;

namespace BenchCrowd {
// Resident set size of this process in bytes.
uint64_t ResidentBytes();

// Resets the engine world and builds the crowd; returns the characters spawned.
std::vector<Character*> Build(int count);
// Faces and walks every character toward `direction` (+1 right, -1 left), aiming ahead of it.
void Steer(const std::vector<Character*>& crowd, float direction);
// Tears the scene down (engine world and headless renderer).
void TearDown();

// A second b2World holding copies of the game world's bodies, fixtures and joints: the physics
// floor. Copies left alone would fall and lie still while the game's limbs walk, so the floor
// replays the game's motion: Record() after each game frame stores every body's pose, StepNext()
// steps the copies, giving each body the velocity that reaches its recorded pose within the
// step (what the game does for its driven limbs) and teleporting where the game jumped (a rig
// turning round). Only the Box2D steps are timed.
//
// Two kinds: `Current` holds what the game holds in Box2D now (bodies the game keeps out of
// Box2D's step, switched off there, are switched off in the copy too, and follow the game
// when it switches them on or off); `AsBefore` steps every body, fixture and joint the game
// has, all switched on, the way the game drove Box2D before it kept animated limbs out of it.
class Floor {
public:
    enum class Kind { Current, AsBefore };
    explicit Floor(Kind kind = Kind::Current);
    ~Floor();
    // Stores the game bodies' current poses as the target of the next replayed step; false (and
    // nothing stored) once the game world gained or lost a body.
    bool Record();
    // Steps the copies to the oldest recorded pose not replayed yet; returns the seconds spent
    // in b2World::Step (0 when nothing is left to replay).
    double StepNext();
    int recordedSteps() const;
    // Mean distance (m) between the copies and the game bodies' last recorded poses.
    double trackingError() const;
    int teleports() const;
    void Reserve(int steps);  // room for this many recorded steps
    int enabledBodies() const;
    int bodies() const;
    int joints() const;
    int skippedJoints() const { return _skippedJoints; }
    int contacts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    int _skippedJoints = 0;
};
}  // namespace BenchCrowd
