#pragma once
// Tweens: timed changes of transform values and of any value reached through a getter and a
// setter, with eases, delays, loops, sequences, paths, jumps, punches and shakes.
//
//   Tweens::MoveX(transform(), 5.f, 0.5f).SetEase(Ease::OutBack).SetDelay(0.1f)
//       .SetLoops(2, LoopType::Yoyo).OnComplete([this] { Done(); });
//
// Tweens are updated once per frame, after the frame's routines, in creation order; a tween
// created before that point of a frame advances by that whole frame. Game-time tweens use the
// scaled frame delta and stop while the time scale is 0; unscaled ones keep running.
//
// Lifetime: a tween ends when it completes (unless SetAutoKill(false)), when it is killed, or
// when its target or its owner is destroyed (then silently: OnKill runs, OnComplete does not).
// A transform tween targets the transform and is owned by its object by default. Handles are
// weak: a handle to an ended tween reads as inactive and every call on it does nothing.
//
// Tween records are pooled and reused once a tween has ended; callbacks are std::function, so
// keep their captures small (two pointers fit without an allocation).
#include "platform/base/ease.h"
#include "platform/base/maths.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <utility>

class Object;
class Transform;

enum class LoopType : uint8_t {
    Restart,  // every loop starts again from the start value
    Yoyo,     // every second loop runs back to the start value
};

enum class UpdateMode : uint8_t {
    Normal,    // game time: scaled, stops at time scale 0
    Unscaled,  // unscaled frame time
};

enum class RotateMode : uint8_t {
    Shortest,   // the shorter way round to the end angle
    Beyond360,  // the numeric way: from 0 to -360 is one full turn
};

namespace tween_detail {
struct Id {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0: no tween
    bool operator==(const Id&) const = default;
};
// Handle operations (a stale or empty id makes each of them do nothing).
void SetEase(Id id, Ease::Type ease, float overshootOrAmplitude, float period);
void SetDelay(Id id, float seconds);
void SetLoops(Id id, int loops, LoopType type);
void SetUpdate(Id id, UpdateMode mode);
void SetRelative(Id id, bool relative);
void SetAutoKill(Id id, bool autoKill);
void SetOwner(Id id, const Object* owner);
void SetTarget(Id id, const Object* target);
void From(Id id);
void From(Id id, float x, float y, float z, float w);
void OnStart(Id id, std::function<void()> fn);
void OnStep(Id id, std::function<void()> fn);
void OnComplete(Id id, std::function<void()> fn);
void OnKill(Id id, std::function<void()> fn);
void Kill(Id id, bool complete);
void Complete(Id id);
void Pause(Id id);
void Play(Id id);
void Restart(Id id, bool includeDelay);
bool IsActive(Id id);
bool IsPlaying(Id id);
bool IsComplete(Id id);
float Elapsed(Id id);
float Duration(Id id, bool includeLoops);
float Delay(Id id);
int CompletedLoops(Id id);
}  // namespace tween_detail

// The values a getter-and-setter tween can move.
template <class T>
concept TweenValue = std::same_as<T, float> || std::same_as<T, Vec2> || std::same_as<T, Color>;

// Chainable settings and controls shared by Tween and Sequence. Settings take effect when
// the tween starts (after its delay), so set them in the same frame as the creation.
template <class Self>
class TweenHandle {
public:
    // `overshootOrAmplitude`: Back's overshoot, Elastic's amplitude. `period`: Elastic's period
    // in seconds (0: 0.3 of the duration).
    Self SetEase(Ease::Type ease, float overshootOrAmplitude = Ease::kDefaultOvershoot, float period = 0.f) const {
        tween_detail::SetEase(_id, ease, overshootOrAmplitude, period);
        return self();
    }
    // Seconds before the first loop starts (start values are read when it ends).
    Self SetDelay(float seconds) const { tween_detail::SetDelay(_id, seconds); return self(); }
    // `loops` < 0 loops for ever; 0 counts as 1.
    Self SetLoops(int loops, LoopType type = LoopType::Restart) const {
        tween_detail::SetLoops(_id, loops, type);
        return self();
    }
    Self SetUpdate(UpdateMode mode) const { tween_detail::SetUpdate(_id, mode); return self(); }
    // The end value is an offset from the start value.
    Self SetRelative(bool relative = true) const { tween_detail::SetRelative(_id, relative); return self(); }
    // With false the tween stays (paused at its end, inactive for updates) after completing,
    // so Restart can replay it; it then ends only when killed.
    Self SetAutoKill(bool autoKill) const { tween_detail::SetAutoKill(_id, autoKill); return self(); }
    // Destroying the owner kills the tween (an owner already destroyed kills it at the next
    // update); Tweens::Kill(owner) and IsTweening(owner) find it. nullptr: no owner.
    Self SetOwner(const Object* owner) const { tween_detail::SetOwner(_id, owner); return self(); }
    Self SetOwner(const Object& owner) const { return SetOwner(&owner); }
    // The object the tween is about (for Kill, IsTweening and the destroyed-target rule).
    Self SetTarget(const Object* target) const { tween_detail::SetTarget(_id, target); return self(); }

    // Once, when the delay has passed and the start values are read.
    Self OnStart(std::function<void()> fn) const { tween_detail::OnStart(_id, std::move(fn)); return self(); }
    // After every update that moved the tween.
    Self OnStep(std::function<void()> fn) const { tween_detail::OnStep(_id, std::move(fn)); return self(); }
    // When the last loop ends (also through Complete or Kill(true)); never on a plain kill.
    Self OnComplete(std::function<void()> fn) const { tween_detail::OnComplete(_id, std::move(fn)); return self(); }
    // When the tween ends for any reason: completed, killed, or its target or owner destroyed.
    Self OnKill(std::function<void()> fn) const { tween_detail::OnKill(_id, std::move(fn)); return self(); }

    // Ends the tween; with `complete` it first lands on its end and fires OnComplete.
    void Kill(bool complete = false) const { tween_detail::Kill(_id, complete); }
    // Lands on the end value at once and completes (then ends, unless auto-kill is off).
    void Complete() const { tween_detail::Complete(_id); }
    void Pause() const { tween_detail::Pause(_id); }
    void Play() const { tween_detail::Play(_id); }
    // Back to the start values and playing again (with the delay again when `includeDelay`).
    void Restart(bool includeDelay = true) const { tween_detail::Restart(_id, includeDelay); }

    // Not yet ended (a completed tween with auto-kill off is still active).
    bool IsActive() const { return tween_detail::IsActive(_id); }
    // Active, not paused and not completed.
    bool IsPlaying() const { return tween_detail::IsPlaying(_id); }
    bool IsComplete() const { return tween_detail::IsComplete(_id); }
    // Seconds played after the delay, over all loops.
    float Elapsed() const { return tween_detail::Elapsed(_id); }
    // One loop's length in seconds; with `includeLoops` all loops (infinite for endless ones).
    float Duration(bool includeLoops = false) const { return tween_detail::Duration(_id, includeLoops); }
    float Delay() const { return tween_detail::Delay(_id); }
    int CompletedLoops() const { return tween_detail::CompletedLoops(_id); }

    tween_detail::Id id() const { return _id; }
    explicit operator bool() const { return IsActive(); }
    bool operator==(const TweenHandle& o) const { return _id == o._id; }

protected:
    TweenHandle() = default;
    explicit TweenHandle(tween_detail::Id id) : _id(id) {}
    tween_detail::Id _id;

private:
    Self self() const { return static_cast<const Self&>(*this); }
};

class Tween : public TweenHandle<Tween> {
public:
    Tween() = default;
    explicit Tween(tween_detail::Id id) : TweenHandle(id) {}

    // Runs backwards: from the end value given at creation (applied at once) to the current
    // value. For moves, scales, rotations and value tweens (not paths, jumps, punches, shakes).
    Tween From() const { tween_detail::From(_id); return *this; }
    // Starts from `value` (applied at once) instead of the value at the start; the end stays.
    Tween From(float value) const { tween_detail::From(_id, value, 0.f, 0.f, 0.f); return *this; }
    Tween From(Vec2 value) const { tween_detail::From(_id, value.x, value.y, 0.f, 0.f); return *this; }
    Tween From(Color value) const { tween_detail::From(_id, value.r, value.g, value.b, value.a); return *this; }
};

// A timeline of tweens, intervals and callbacks, played as one tween (it can be delayed,
// looped, eased, owned and killed). Build it in the frame it is created: a sequence that has
// started accepts nothing more. A tween added to a sequence belongs to it (its own update mode
// is ignored and it cannot be killed on its own); configure it before adding it. Tweens of a
// sequence are read and moved when the sequence reaches them; a looping sequence that
// restarts puts every tween back to its start, the last ones first. Callbacks fire when the
// sequence passes them going forward (not on the way back of a yoyo loop).
class Sequence : public TweenHandle<Sequence> {
public:
    Sequence() = default;
    explicit Sequence(tween_detail::Id id) : TweenHandle(id) {}
    operator Tween() const { return Tween(_id); }

    // At the current end of the sequence.
    Sequence Append(Tween tween) const;
    Sequence Append(Sequence sequence) const { return Append(Tween(sequence)); }
    // At the same time as the tween added last (0 when none).
    Sequence Join(Tween tween) const;
    Sequence Join(Sequence sequence) const { return Join(Tween(sequence)); }
    // At `time` seconds from the sequence's start.
    Sequence Insert(float time, Tween tween) const;
    Sequence Insert(float time, Sequence sequence) const { return Insert(time, Tween(sequence)); }
    Sequence AppendInterval(float seconds) const;
    // Moves everything already added `seconds` later.
    Sequence PrependInterval(float seconds) const;
    Sequence AppendCallback(std::function<void()> fn) const;
    Sequence InsertCallback(float time, std::function<void()> fn) const;
};

namespace tween_detail {
// Made for float, Vec2 and Color only.
template <TweenValue T>
Tween ValueTo(std::function<T()> getter, std::function<void(T)> setter, T end, float duration);
}  // namespace tween_detail

// Catmull-Rom point between p1 (t = 0) and p2 (t = 1), with p0 and p3 as neighbours.
Vec2 CatmullRom(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t);

namespace Tweens {
// Transform tweens. Positions and rotations are world values unless named Local; scales are
// local. The default ease applies unless named otherwise.
Tween Move(Transform& target, Vec2 end, float duration);
Tween MoveX(Transform& target, float end, float duration);
Tween MoveY(Transform& target, float end, float duration);
Tween LocalMove(Transform& target, Vec2 end, float duration);
Tween LocalMoveX(Transform& target, float end, float duration);
Tween LocalMoveY(Transform& target, float end, float duration);
Tween Scale(Transform& target, Vec2 end, float duration);
Tween Scale(Transform& target, float uniform, float duration);
Tween ScaleX(Transform& target, float end, float duration);
Tween ScaleY(Transform& target, float end, float duration);
// Degrees; Beyond360 turns by the numeric difference (several full turns if asked).
Tween Rotate(Transform& target, float degrees, float duration, RotateMode mode = RotateMode::Shortest);
Tween LocalRotate(Transform& target, float degrees, float duration, RotateMode mode = RotateMode::Shortest);

// From the current position through every waypoint along a Catmull-Rom curve, at an even
// speed along the curve (its length measured with `resolution` samples per segment); the
// ease maps time to the distance travelled.
Tween Path(Transform& target, std::span<const Vec2> waypoints, float duration, int resolution = 10);
Tween Path(Transform& target, std::initializer_list<Vec2> waypoints, float duration, int resolution = 10);
Tween LocalPath(Transform& target, std::span<const Vec2> waypoints, float duration, int resolution = 10);
Tween LocalPath(Transform& target, std::initializer_list<Vec2> waypoints, float duration, int resolution = 10);

// To `end` in `jumps` parabolic hops `power` high above the straight line from the start
// (back on the line between hops); the ease maps time to progress along the line.
Tween Jump(Transform& target, Vec2 end, float power, int jumps, float duration);
Tween LocalJump(Transform& target, Vec2 end, float power, int jumps, float duration);

// Punches: out by `punch` and back with decaying swings (Ease::PunchShape), ending on the start
// value; linear by default. Local position, local scale, local rotation.
Tween PunchPosition(Transform& target, Vec2 punch, float duration, int vibrato = 10, float elasticity = 1.f);
Tween PunchScale(Transform& target, Vec2 punch, float duration, int vibrato = 10, float elasticity = 1.f);
Tween PunchRotation(Transform& target, float degrees, float duration, int vibrato = 10, float elasticity = 1.f);
// Shakes: `vibrato` random offsets up to `strength` (each turned from the last by 180 degrees
// give or take `randomness` degrees; shrinking to nothing when `fadeOut`), ending on the start
// value; linear by default. Drawn from Random when the shake starts. Local values.
Tween ShakePosition(Transform& target, float duration, Vec2 strength, int vibrato = 10, float randomness = 90.f,
                    bool fadeOut = true);
Tween ShakeRotation(Transform& target, float duration, float strength, int vibrato = 10, float randomness = 90.f,
                    bool fadeOut = true);
Tween ShakeScale(Transform& target, float duration, Vec2 strength, int vibrato = 10, float randomness = 90.f,
                 bool fadeOut = true);

// Any value behind a getter and a setter (UI sizes, alphas, colours, camera sizes): a float, a
// Vec2 or a Color, as the getter returns. The start value is read when the tween starts.
// SetTarget ties it to the object it belongs to.
template <class Getter, class Setter, class T = std::remove_cvref_t<std::invoke_result_t<Getter&>>>
    requires TweenValue<T>
Tween To(Getter getter, Setter setter, std::type_identity_t<T> end, float duration) {
    return tween_detail::ValueTo<T>(std::function<T()>(std::move(getter)), std::function<void(T)>(std::move(setter)), end,
                                    duration);
}
// Only the alpha of a colour.
Tween Fade(std::function<Color()> getter, std::function<void(Color)> setter, float alpha, float duration);
// A plain value from `from` to `to`, handed to `onValue` at every update.
Tween Value(float from, float to, float duration, std::function<void(float)> onValue);
Tween Value(Vec2 from, Vec2 to, float duration, std::function<void(Vec2)> onValue);
Tween Value(Color from, Color to, float duration, std::function<void(Color)> onValue);
// Calls `fn` once `seconds` have passed (a tween with nothing to move).
Tween DelayedCall(float seconds, std::function<void()> fn);

// An empty sequence, linear, playing from the next update.
Sequence NewSequence();

// Ends every tween whose owner or target is `object` (a transform's object also matches its
// transform's tweens), including sequences holding such a tween; with `complete` each first
// lands on its end. Returns how many ended.
int Kill(const Object* object, bool complete = false);
inline int Kill(const Object& object, bool complete = false) { return Kill(&object, complete); }
// Whether a tween that Kill(object) would end is active (and, with `onlyPlaying`, playing).
bool IsTweening(const Object* object, bool onlyPlaying = false);
inline bool IsTweening(const Object& object, bool onlyPlaying = false) { return IsTweening(&object, onlyPlaying); }
void KillAll(bool complete = false);
// Drops every tween at once without running any callback, for when the world they belong to
// is gone (tests after World::Reset). Refused, with a warning, from inside a tween callback.
void Reset();
// Active tweens and sequences, not counting those inside sequences.
int ActiveCount();
// Tween records the pool has put to use (in use or free again); it stops growing once the peak
// is reached. The pool keeps room for a few hundred from its start, so that peak costs no heap.
size_t PoolCapacity();

// The ease of new tweens (OutQuad unless changed); sequences, punches and shakes start linear.
void SetDefaultEase(Ease::Type ease);
Ease::Type DefaultEase();
// Adds the per-frame update to the loop (done by the first tween anyway; repeated calls are
// harmless). A world reset is noticed by the frame count going back: tweens of the old world
// are then dropped without callbacks.
void Install();
}  // namespace Tweens
