#pragma once
// A transform's world pose computed the plain way: from its local values and its parents', every
// time, with nothing cached. What the cached poses must always equal (bit for bit: the same
// arithmetic in the same order).
#include "platform/object.h"

struct PlainPose {
    Vec2 position;
    float rotation = 0.f;
    Vec2 scale{1.f, 1.f};
    bool operator==(const PlainPose&) const = default;
};

inline PlainPose PlainPoseOf(const Transform& t) {
    PlainPose local{t.localPosition(), t.localRotation(), t.localScale()};
    if (!t.parent()) return local;
    const PlainPose q = PlainPoseOf(*t.parent());
    PlainPose w;
    w.position = q.position + Vec2::Scale(q.scale, local.position).Rotated(q.rotation);
    w.rotation = q.scale.x * q.scale.y < 0.f ? q.rotation - local.rotation : q.rotation + local.rotation;
    w.scale = Vec2::Scale(q.scale, local.scale);
    return w;
}

inline PlainPose CachedPoseOf(const Transform& t) { return {t.position(), t.rotation(), t.lossyScale()}; }
