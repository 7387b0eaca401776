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

// A second b2World holding copies of the game world's bodies, fixtures and joints.
class Floor {
public:
    Floor();
    ~Floor();
    void Step();  // one fixed step with the game's settings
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
