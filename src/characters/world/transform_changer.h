#pragma once
// Animates a scene object: back and forth between its start pose and a pose offset from it
// (position, rotation, scale), with waits and easing, or at constant rates of change for ever
// (a platform that swings, a rope let down).
#include "platform/base/ease.h"
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/routine.h"

enum class TransformChangeMode { Difference = 0, Speed = 1 };

class TransformChanger final : public Component {
public:
    TransformChangeMode transformChangeMode = TransformChangeMode::Difference;
    Ease::Type easeMode = Ease::InOutSine;
    bool teleportBack = false;
    bool waitFirstTime = true;
    float moveSeconds = 1.f;
    float waitSeconds = 1.f;
    Vec3 endPositionDifference, endEulerRotationDifference, endLossyScaleDifference;
    Vec3 positionSpeed, eulerRotationSpeed, scaleSpeed;

    bool movedFirstTime = false;
    Vec3 startLocalPosition, startLocalEulerAngles, startLocalScale;

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnStart() override;

private:
    Routine DifferenceRoutine();
    Routine SpeedRoutine();
    // The pose a fraction `t` of the way from the start pose to the end pose (animated properties only).
    void Pose(float t);
    // The pose `t` of the way from the end pose back to the start pose.
    void PoseBack(float t);
    Routine Move(bool out);
};
