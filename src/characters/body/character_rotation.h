#pragma once
#include "platform/object.h"

// Facing and aim rotation (turning and aiming arrive with the facing work); the head angle the
// posture follows.
class CharacterRotation final : public Component {
public:
    float HeadRotation = 0.f;  // degrees
};
