#pragma once
#include "platform/object.h"

namespace Vrelk {
// Keeps this object's rotation at the midpoint of the shorter arc between two targets.
class AverageRotation final : public Component {
public:
    Ref<Transform> _targetA;
    Ref<Transform> _targetB;
    void Inspect(Fields& f) override;

protected:
    void OnFrame() override;
};
}  // namespace Vrelk
