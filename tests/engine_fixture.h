#pragma once
// A fresh engine world per test: no objects, no scenes, time at zero, a fixed 60 Hz frame.
#include "platform/loop.h"
#include "platform/object.h"
#include "platform/world.h"

#include <gtest/gtest.h>

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { World::Reset(); }
    void TearDown() override { World::Reset(); }
    static void Frames(int n, float dt = 1.f / 60.f) { Loop::RunFrames(n, dt); }
};
