/*
 * Averages two rotations in degrees, leaving its own unchanged while a target is missing.
 */
#include "core/util/average_rotation.h"

#include "platform/fields.h"
#include "platform/base/maths.h"

namespace Vrelk {
void AverageRotation::Inspect(Fields& f) {
    f("_targetA", _targetA);
    f("_targetB", _targetB);
}

void AverageRotation::OnFrame() {
    Transform* a = _targetA.Get();
    Transform* b = _targetB.Get();
    if (!a || !b) return;
    float c = Mathf::Repeat(a->rotation() - b->rotation(), 360.f);
    if (c >= 360.f) c -= 360.f;
    // For 350 and 10, 340 becomes -20, giving 10 - 10 = 0, not 180.
    if (c > 180.f) c -= 360.f;
    transform().SetRotation(b->rotation() + c / 2.f);
}
}  // namespace Vrelk
