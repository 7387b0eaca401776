#pragma once
// The pointer: the mouse, the touches, and a scripted pointer for tests. Input that arrives
// between frames (window events, scripted calls) is queued and applied at the start of the next
// frame, so a whole frame sees one consistent state.
//
// Screen points are pixels from the screen's bottom-left corner, y up (as the UI uses them).
//
//   Pointer::ScriptDown({100, 50});  Loop::RunFrame(dt);   // pressed this frame
//   Pointer::ScriptUp();             Loop::RunFrame(dt);   // released this frame
#include "platform/base/maths.h"

#include <cstdint>
#include <vector>

enum class PointerButton : uint8_t { Left, Right, Middle };

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;       // small id: the lowest one free when the finger went down
    Vec2 position;          // this frame
    Vec2 delta;             // since the last frame
    Vec2 startPosition;     // where it went down
    TouchPhase phase = TouchPhase::Began;
    bool began = false;     // went down this frame (also when it ended in the same frame)
    bool ended = false;     // lifted or cancelled this frame; gone next frame
};

namespace Pointer {
// ---- this frame's state ----
// The primary pointer: the mouse with its left button, or the first finger while touches are down.
Vec2 position();
Vec2 delta();
bool isPressed();
bool wasPressedThisFrame();
bool wasReleasedThisFrame();

bool mousePresent();
Vec2 mousePosition();
Vec2 mouseDelta();
bool isMouseButtonHeld(PointerButton button);
bool wasMouseButtonPressedThisFrame(PointerButton button);
bool wasMouseButtonReleasedThisFrame(PointerButton button);

// Touches down this frame, in the order they went down, with those that ended this frame.
const std::vector<Touch>& touches();
int touchCount();
const Touch* FindTouch(int fingerId);

// ---- input, applied at the next frame's start ----
// From a backend: mouse motion and buttons, and touches keyed by the device's finger id.
void FeedMouseMove(Vec2 screen);
void FeedMouseButton(PointerButton button, bool down, Vec2 screen);
void FeedTouch(int64_t deviceFinger, TouchPhase phase, Vec2 screen);
// Whether a mouse counts as connected (default true).
void SetMousePresent(bool present);

// The scripted pointer: a mouse driven by tests.
void ScriptDown(Vec2 screen, PointerButton button = PointerButton::Left);
void ScriptMove(Vec2 screen);
void ScriptUp(PointerButton button = PointerButton::Left);
// Scripted fingers, keyed by `finger` (any number the test likes).
void ScriptTouchDown(int finger, Vec2 screen);
void ScriptTouchMove(int finger, Vec2 screen);
void ScriptTouchUp(int finger);

// Forgets all state and queued input (tests).
void Reset();
// Applies the queued input; the frame loop's input hook calls it (installed on first use).
void Update();
void Install();
}  // namespace Pointer
