/*
 * Turns mouse, touch and scripted input into a pointer state that holds still for a whole frame.
 * The feed calls, and the scripted ones built on them, append to one queue. Update() clears the
 * last frame's edges, then lets Apply() take events from the front until the queue is empty or one
 * has to wait. The queries read the single state behind P() and change nothing, so new input shows
 * in them after the next Update(). The mouse present flag is the exception: it bypasses the queue
 * and counts at once.
 */
#include "platform/ui/pointer.h"

#include "platform/input.h"
#include "platform/input/kept_queue.h"

#include <algorithm>

namespace {

struct Queued {
    enum class Kind : uint8_t { Move, Button, Touch };
    Kind kind = Kind::Move;
    PointerButton button = PointerButton::Left;
    bool down = false;
    int64_t finger = 0;
    TouchPhase phase = TouchPhase::Began;
    Vec2 position;
};

struct TrackedTouch {
    int64_t key = 0;
    Touch touch;
};

// A quick click sets `pressed` and `released` in one frame while `held` ends up false, so code
// that looks at `held` alone misses it.
struct PointerState {
    KeptQueue<Queued> queue;
    bool mousePresent = true;
    Vec2 mouse, mouseDelta;
    bool held[3] = {false, false, false};
    bool pressed[3] = {false, false, false};
    bool released[3] = {false, false, false};
    std::vector<TrackedTouch> tracked;
    std::vector<Touch> touches;  // the public view of `tracked`
    bool installed = false;
};

PointerState& P() {
    static PointerState s;
    return s;
}

// Left, Right and Middle must keep the values 0 to 2: they index the three-element button arrays,
// and the primary pointer reads element 0 as the left button.
size_t Index(PointerButton b) { return static_cast<size_t>(b); }

// Applies one queued event; false when it must wait for the next frame (the same button or
// finger already went down and up in this frame).
bool Apply(PointerState& s, const Queued& e) {
    switch (e.kind) {
        case Queued::Kind::Move:
            s.mouse = e.position;
            return true;
        case Queued::Kind::Button: {
            const size_t b = Index(e.button);
            if (e.down) {
                if (s.held[b]) return true;
                // Down, up, down queued together: the first two apply now and the second down
                // waits, since one frame's flags cannot show two presses.
                if (s.released[b]) return false;
                s.held[b] = true;
                s.pressed[b] = true;
            } else {
                if (!s.held[b]) return true;
                s.held[b] = false;
                s.released[b] = true;
            }
            s.mouse = e.position;
            return true;
        }
        case Queued::Kind::Touch: {
            auto it = std::find_if(s.tracked.begin(), s.tracked.end(), [&](const TrackedTouch& t) { return t.key == e.finger; });
            if (e.phase == TouchPhase::Began) {
                if (it != s.tracked.end()) return !it->touch.ended;  // a finger lifted this frame goes down next frame
                // Takes the lowest id not in use. Touches that ended this frame still hold theirs:
                // with 0 and 1 down, if 0 lifts and another finger lands in the same frame, the
                // new one gets 2.
                int id = 0;
                while (std::any_of(s.tracked.begin(), s.tracked.end(), [&](const TrackedTouch& t) { return t.touch.fingerId == id; })) ++id;
                TrackedTouch t;
                t.key = e.finger;
                t.touch.fingerId = id;
                t.touch.position = t.touch.startPosition = e.position;
                t.touch.phase = TouchPhase::Began;
                t.touch.began = true;
                s.tracked.push_back(t);
                return true;
            }
            if (it == s.tracked.end() || it->touch.ended) return true;
            Touch& t = it->touch;
            // Adds up over all events of the frame, so several moves give their total.
            t.delta += e.position - t.position;
            t.position = e.position;
            if (e.phase == TouchPhase::Moved) {
                // A finger that lands and moves in one frame keeps the phase Began, so its start
                // is not hidden by the move.
                if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
            } else {
                // A lift also overrides Began; a tap within one frame then shows as Ended with
                // `began` still true.
                t.phase = e.phase == TouchPhase::Canceled ? TouchPhase::Canceled : TouchPhase::Ended;
                t.ended = true;
            }
            return true;
        }
    }
    return true;
}

void Push(Queued e) {
    Pointer::Install();
    P().queue.push_back(e);
}

}  // namespace

namespace Pointer {

// The input system's step updates the pointer first, then the devices that follow it.
void Install() {
    PointerState& s = P();
    if (s.installed) return;
    // Set before the call, so a nested Install() returns at once.
    s.installed = true;
    Input::Install();
}

void Update() {
    PointerState& s = P();
    for (size_t b = 0; b < 3; ++b) s.pressed[b] = s.released[b] = false;
    // Ended touches were kept for one frame so that readers could see the lift; they go before new
    // events are applied, which also frees their ids and device keys.
    std::erase_if(s.tracked, [](const TrackedTouch& t) { return t.touch.ended; });
    for (TrackedTouch& t : s.tracked) {
        t.touch.began = false;
        t.touch.delta = {};
        t.touch.phase = TouchPhase::Stationary;
    }
    const Vec2 before = s.mouse;
    while (!s.queue.empty()) {
        // Stops at the first event that must wait, and everything behind it waits too, whatever
        // its button or finger. This keeps the order of arrival.
        if (!Apply(s, s.queue.front())) break;
        s.queue.pop_front();
    }
    // The net movement: from x 10 to 14 and back to 12 gives 2.
    s.mouseDelta = s.mouse - before;
    s.touches.clear();
    for (const TrackedTouch& t : s.tracked) s.touches.push_back(t.touch);
}

void Reset() {
    PointerState& s = P();
    // The hook into the input system outlives a reset, so the flag is carried over and Install()
    // does not run it again.
    const bool installed = s.installed;
    s = PointerState{};
    s.installed = installed;
}

Vec2 position() { return P().touches.empty() ? P().mouse : P().touches.front().position; }
Vec2 delta() { return P().touches.empty() ? P().mouseDelta : P().touches.front().delta; }
bool isPressed() {
    const PointerState& s = P();
    if (s.held[0]) return true;
    return std::any_of(s.touches.begin(), s.touches.end(), [](const Touch& t) { return !t.ended; });
}
bool wasPressedThisFrame() {
    const PointerState& s = P();
    // Only the first touch counts: a second finger landing while the first is down is no new
    // press.
    return s.pressed[0] || (!s.touches.empty() && s.touches.front().began);
}
bool wasReleasedThisFrame() {
    const PointerState& s = P();
    return s.released[0] || (!s.touches.empty() && s.touches.front().ended);
}

bool mousePresent() { return P().mousePresent; }
Vec2 mousePosition() { return P().mouse; }
Vec2 mouseDelta() { return P().mouseDelta; }
bool isMouseButtonHeld(PointerButton button) { return P().held[Index(button)]; }
bool wasMouseButtonPressedThisFrame(PointerButton button) { return P().pressed[Index(button)]; }
bool wasMouseButtonReleasedThisFrame(PointerButton button) { return P().released[Index(button)]; }

const std::vector<Touch>& touches() { return P().touches; }
int touchCount() { return static_cast<int>(P().touches.size()); }
const Touch* FindTouch(int fingerId) {
    // The result points into the list that Update() rebuilds, so it must not be kept past the
    // frame.
    for (const Touch& t : P().touches)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

void FeedMouseMove(Vec2 screen) { Push({Queued::Kind::Move, PointerButton::Left, false, 0, TouchPhase::Moved, screen}); }
void FeedMouseButton(PointerButton button, bool down, Vec2 screen) {
    Push({Queued::Kind::Button, button, down, 0, TouchPhase::Moved, screen});
}
void FeedTouch(int64_t deviceFinger, TouchPhase phase, Vec2 screen) {
    // Must not reach Apply(), which takes a phase other than Began, Moved or Canceled for a lift.
    if (phase == TouchPhase::Stationary) return;
    Push({Queued::Kind::Touch, PointerButton::Left, false, deviceFinger, phase, screen});
}
void SetMousePresent(bool present) { P().mousePresent = present; }

void ScriptDown(Vec2 screen, PointerButton button) { FeedMouseButton(button, true, screen); }
void ScriptMove(Vec2 screen) { FeedMouseMove(screen); }
void ScriptUp(PointerButton button) {
    // Lifted where the pointer is once everything queued before has been applied.
    PointerState& s = P();
    Vec2 at = s.mouse;
    // The last queued mouse event wins: a ScriptDown at (100, 50) followed by ScriptUp with no
    // frame between lifts at (100, 50), not at the old position.
    for (const Queued& q : s.queue)
        if (q.kind != Queued::Kind::Touch) at = q.position;
    FeedMouseButton(button, false, at);
}
void ScriptTouchDown(int finger, Vec2 screen) { FeedTouch(finger, TouchPhase::Began, screen); }
void ScriptTouchMove(int finger, Vec2 screen) { FeedTouch(finger, TouchPhase::Moved, screen); }
void ScriptTouchUp(int finger) {
    PointerState& s = P();
    // Stays at zero for an unknown finger; Apply() then drops the lift, as no such touch is
    // tracked.
    Vec2 at;
    for (const TrackedTouch& t : s.tracked)
        if (t.key == finger) at = t.touch.position;
    for (const Queued& q : s.queue)
        if (q.kind == Queued::Kind::Touch && q.finger == finger) at = q.position;
    FeedTouch(finger, TouchPhase::Ended, at);
}

}  // namespace Pointer
