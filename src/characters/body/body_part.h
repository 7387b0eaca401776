#pragma once
#include "platform/base/maths.h"
#include "platform/object.h"

// The damage receiver of one body part (hits arrive with the damage and health work). It keeps
// the part's local position from creation so a limb switched back to its solver sits right.
class BodyPart : public Component {
public:
    void FixLocalPosition();
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;

private:
    Vec2 _initialLocalPos;
};
