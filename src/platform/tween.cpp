/*
 * Animates transforms, values and timed callbacks with pooled records that callers reach through
 * index-and-generation handles. Creation functions take a record from NewRecord; Update, hooked
 * into the loop by Install, moves each top-level record on through Goto. Goto calls Begin once to
 * read start values, then eases the progress and hands it to Apply, or to RenderSequence, which
 * calls Goto for the sequence's own tweens. End only marks a record dead; it is recycled when the
 * outermost Guard closes. User callbacks can run inside most of these steps, so the code checks
 * afterwards whether the tween was ended or moved.
 */
#include "platform/tween.h"

#include "platform/log.h"
#include "platform/loop.h"
#include "platform/object.h"
#include "platform/base/random.h"
#include "platform/time.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

using tween_detail::Id;

namespace {
// Frame deltas are floats: without a little slack a 1 s tween at 60 Hz would take a 61st frame.
constexpr double kTimeSlack = 1e-5;

// One value type for everything a tween can write: vectors use x and y, colours all four parts,
// and rotations, floats and alpha only x.
struct V4 {
    float x = 0.f, y = 0.f, z = 0.f, w = 0.f;
};
V4 Add(V4 a, V4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
// a + (b - a) can miss b by a rounding error, so progress 1 returns b itself and a finished tween
// rests exactly on its end value. Progress outside 0..1 is not clamped, so an ease may overshoot.
float LerpExact(float a, float b, float t) { return t == 1.f ? b : a + (b - a) * t; }
V4 Lerp(V4 a, V4 b, float t) { return {LerpExact(a.x, b.x, t), LerpExact(a.y, b.y, t), LerpExact(a.z, b.z, t), LerpExact(a.w, b.w, t)}; }
V4 FromVec2(Vec2 v) { return {v.x, v.y, 0.f, 0.f}; }
V4 FromColor(Color c) { return {c.r, c.g, c.b, c.a}; }

// What a tween writes.
enum class Prop : uint8_t { None, Position, LocalPosition, Rotation, LocalRotation, Scale, Float, Vector, Colour, Alpha, Sequence };
// How the written value follows the eased progress.
enum class Motion : uint8_t { Lerp, Path, Jump, Punch, Shake };

// Axis flags are bits that Masked tests one by one; both together are 1 | 2 = 3.
constexpr uint8_t kAxisX = 1;
constexpr uint8_t kAxisY = 2;
constexpr uint8_t kAxisXY = 3;
constexpr size_t kSequenceRoom = 16;  // items a new sequence has room for before growing

// A weak link to an object by slot, so a destroyed object can still be recognised by pointer.
struct Link {
    uint32_t slot = 0;
    uint32_t generation = 0;
    // False when no object was linked. Such a link counts as alive, so a tween without an owner is
    // not ended for lack of one.
    bool set = false;

    static Link To(const Object* o) {
        Link l;
        if (o) {
            l.slot = o->SlotIndex();
            l.generation = o->SlotGeneration();
            l.set = true;
        }
        return l;
    }
    // Null once the object in that slot is gone or the slot has a new generation.
    Object* Get() const { return set ? detail::ResolveSlot(slot, generation) : nullptr; }
    bool Alive() const { return !set || Get() != nullptr; }
    bool Is(const Object* o) const { return set && o->SlotIndex() == slot && o->SlotGeneration() == generation; }
};

// One entry of a sequence, either a tween or a callback, at its start time in seconds from the
// start of a sequence loop.
struct Item {
    double time = 0.0;
    Id tween;                       // generation 0: a callback
    std::function<void()> callback;
};

// State of one tween or sequence; all kinds share this type, and fields a kind does not use keep
// their defaults. NewRecord sets `inUse`, End sets `dead`, and ClearRecord resets everything and
// raises the generation, which makes old handles stop resolving.
struct Record {
    uint32_t generation = 1;
    bool inUse = false;
    bool dead = false;  // ended; freed at the next safe point
    // Belongs to a sequence: Update and the queries over all tweens pass it by, and only its
    // sequence moves its time.
    bool nested = false;
    // Set by Begin and kept through rewinds and restarts, so start values are read and OnStart
    // fires once in a record's life.
    bool started = false;
    bool completed = false;
    bool paused = false;
    bool autoKill = true;
    // `end` is an offset until Begin or From adds it to a start value and so makes it absolute.
    bool relative = false;
    // The start was given by the caller or by From, so Begin must not replace it with the current
    // value.
    bool fixedStart = false;
    bool fadeOut = true;
    Prop prop = Prop::None;
    Motion motion = Motion::Lerp;
    uint8_t axes = kAxisXY;
    LoopType loopType = LoopType::Restart;
    UpdateMode mode = UpdateMode::Normal;
    RotateMode rotate = RotateMode::Shortest;
    Ease::Type ease = Ease::OutQuad;
    float overshoot = Ease::kDefaultOvershoot;
    float period = 0.f;
    float delay = 0.f;
    // Length of one loop without the delay. A sequence starts at 0 and grows as items are added.
    double duration = 0.0;
    int loops = 1;  // < 0: endless
    double t = 0.0;  // seconds since creation, delay included
    int loop = -1;   // loop last shown; -1 before the start
    int completedLoops = 0;
    uint32_t renders = 0;  // bumped by every sequence render or rewind, to notice re-entry
    uint32_t epoch = 0;    // bumped by every Goto, to notice a callback that moved the tween

    Link transform;     // written by transform tweens
    // Ends the tween when its object goes, and is one of the links Kill and IsTweening match.
    // SetTarget replaces it.
    Link target;
    // Used for matching only; LinksAlive does not look at it.
    Link targetObject;  // the transform's object
    Link owner;

    // For Punch and Shake, `end` holds the strength rather than a value to arrive at.
    V4 start, end;
    float power = 0.f;  // jump height
    int count = 1;      // jumps or vibrato
    float shape = 0.f;  // punch elasticity or shake randomness
    int resolution = 10;
    std::vector<Vec2> points;   // path: start then waypoints; shake: offsets
    std::vector<float> lengths; // path: distance along the curve at each sample

    std::function<float()> getFloat;
    std::function<void(float)> setFloat;
    std::function<Vec2()> getVec2;
    std::function<void(Vec2)> setVec2;
    std::function<Color()> getColor;
    std::function<void(Color)> setColor;
    std::function<void()> onStart, onStep, onComplete, onKill;

    std::vector<Item> items;
    // Start of the tween added last, which is where Join puts the next one. Callbacks do not
    // change it.
    double lastAdded = 0.0;
    double seqPrev = -1.0;  // sequence time last rendered; -1 before the start of a pass
};

// Normal shows the given time; ToEnd completes whatever the time or delay; ToStart goes back to
// the start of the first loop and does nothing to a tween that has not started.
enum class GotoMode { Normal, ToEnd, ToStart };

// The pool and its bookkeeping. A handle's index is a position in `records`, which grows but does
// not shrink. An index waits in one of the free lists, or is in use and possibly also in
// `pendingFree`.
struct Manager {
    std::deque<Record> records;  // a deque, so records never move while callbacks run
    std::vector<uint32_t> freeList;
    std::vector<uint32_t> seqFreeList;  // free records that kept room for sequence items
    std::vector<uint32_t> order;  // creation order
    std::vector<uint32_t> pendingFree;
    uint32_t used = 0;  // records put to use at least once (the pool's peak)
    // Number of open Guards. Above zero, some caller may hold a reference to a record, so none may
    // be recycled.
    int depth = 0;
    bool installed = false;
    int64_t lastFrame = 0;
    Ease::Type defaultEase = Ease::OutQuad;

    // Turns a handle into its record, or null for an empty handle, an ended tween or a reused
    // slot. Dead records stop resolving at once, even though their memory is recycled later.
    Record* Get(Id id) {
        if (id.generation == 0 || id.index >= records.size()) return nullptr;
        Record& r = records[id.index];
        if (!r.inUse || r.dead || r.generation != id.generation) return nullptr;
        return &r;
    }
    // No checks: only for an index known to be in the pool, such as one from `order` or a handle
    // just made.
    Record& At(uint32_t i) { return records[i]; }
};

Manager& M() {
    static Manager m;
    return m;
}

// Records are freed only at safe points (no update or callback running), so a callback can
// kill or create anything without pulling a record from under the caller.
struct Guard {
    Guard() { ++M().depth; }
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// Resets a record for reuse. The three vectors are moved out, emptied and put back, because
// assigning a fresh Record would drop the room they have grown. The generation wraps from its
// maximum to 1, since 0 marks a handle that names nothing.
void ClearRecord(Record& r) {
    uint32_t generation = r.generation + 1;
    if (generation == 0) generation = 1;
    std::vector<Vec2> points = std::move(r.points);
    std::vector<float> lengths = std::move(r.lengths);
    std::vector<Item> items = std::move(r.items);
    points.clear();
    lengths.clear();
    items.clear();
    r = Record{};
    r.generation = generation;
    r.points = std::move(points);
    r.lengths = std::move(lengths);
    r.items = std::move(items);
}

// Sequences go back to sequences, so a rebuilt sequence finds its item room again.
void Release(Manager& m, uint32_t i) {
    Record& r = m.At(i);
    ClearRecord(r);
    (r.items.capacity() > 0 ? m.seqFreeList : m.freeList).push_back(i);
}

// Recycles the ended records, then drops them from `order`. Both belong in one pass: an index
// handed out again while still listed would stand in `order` twice and advance twice a frame.
// Nested records leave the list here too, as their sequence drives them.
void Collect() {
    Manager& m = M();
    if (m.pendingFree.empty()) return;
    for (uint32_t i : m.pendingFree) Release(m, i);
    m.pendingFree.clear();
    std::erase_if(m.order, [&m](uint32_t i) {
        const Record& r = m.At(i);
        return !r.inUse || r.nested;
    });
}

// Guards nest when a callback calls back into this API; only the outermost one recycles.
Guard::~Guard() {
    if (--M().depth == 0) Collect();
}

// Tweens of a world that has since been reset point at objects and captures that are gone.
void DropAll() {
    // Releases every record in use without calling OnKill. Ended records still waiting in
    // `pendingFree` are released here as well, so that list must be cleared or they would be
    // released twice. Must run only with no Guard open.
    Manager& m = M();
    for (uint32_t i = 0; i < m.records.size(); ++i) {
        Record& r = m.At(i);
        if (!r.inUse) continue;
        Release(m, i);
    }
    m.order.clear();
    m.pendingFree.clear();
}

// A frame count lower than the last one seen means the clock was reset. NewRecord checks this as
// well as Update, so tweens made before the new world's first update are not thrown away with the
// old ones.
void CheckReset() {
    Manager& m = M();
    const int64_t frame = Time::frameCount();
    if (m.depth == 0 && frame < m.lastFrame) DropAll();
    m.lastFrame = frame;
}

// Runs a callback at most once: it is moved out of its slot first, so a call that comes back here
// finds the slot empty.
void Fire(std::function<void()>& slot) {
    if (!slot) return;
    std::function<void()> fn = std::move(slot);
    slot = nullptr;
    fn();
}

// For callbacks that may fire again (replays, loops of a sequence): moved out while running, so
// the callback can replace itself, then put back unless it did.
void FireKept(Record& r, std::function<void()> Record::*slot) {
    std::function<void()>& held = r.*slot;
    if (!held) return;
    std::function<void()> fn = std::move(held);
    held = nullptr;
    fn();
    std::function<void()>& after = r.*slot;
    if (r.inUse && !after) after = std::move(fn);
}

// Whole playing time from creation, infinite for an endless tween. A delay of 0.5 and three loops
// of 2 s give 6.5.
double Span(const Record& r) {
    if (r.loops < 0) return Mathf::Infinity;
    return r.delay + r.duration * r.loops;
}

// A tween lives as long as its transform, target and owner all do; links that were not set count
// as alive.
bool LinksAlive(const Record& r) { return r.transform.Alive() && r.target.Alive() && r.owner.Alive(); }

void End(uint32_t i);

// Children that have already ended no longer resolve and are passed over. A child that is itself a
// sequence ends its own children through End.
void EndChildren(Record& seq) {
    Manager& m = M();
    for (const Item& it : seq.items)
        if (it.tween.generation != 0 && m.Get(it.tween)) End(it.tween.index);
}

// Ends a tween: OnKill, then it is freed at the next safe point.
void End(uint32_t i) {
    Manager& m = M();
    Record& r = m.At(i);
    if (!r.inUse || r.dead) return;
    // Marked dead before any callback runs, so an OnKill that kills the same tween again returns
    // above and its handle already reads as inactive. Children end first, which puts their OnKill
    // before the sequence's own.
    r.dead = true;
    m.pendingFree.push_back(i);
    if (r.prop == Prop::Sequence) EndChildren(r);
    Fire(r.onKill);
}

// The cast holds because only NewTransformRecord sets this link, and always from a Transform.
Transform* TransformOf(const Record& r) { return static_cast<Transform*>(r.transform.Get()); }

// The current value of what the tween writes; false when its target is gone.
bool Read(Record& r, V4& out) {
    // Value tweens without a getter answer with their stored start, so Begin and From can treat
    // them like the others. Alpha takes only the alpha part, packed into x.
    switch (r.prop) {
    case Prop::Position:
    case Prop::LocalPosition:
    case Prop::Rotation:
    case Prop::LocalRotation:
    case Prop::Scale: {
        Transform* t = TransformOf(r);
        if (!t) return false;
        if (r.prop == Prop::Position) out = FromVec2(t->position());
        else if (r.prop == Prop::LocalPosition) out = FromVec2(t->localPosition());
        else if (r.prop == Prop::Rotation) out = {t->rotation(), 0.f, 0.f, 0.f};
        else if (r.prop == Prop::LocalRotation) out = {t->localRotation(), 0.f, 0.f, 0.f};
        else out = FromVec2(t->localScale());
        return true;
    }
    case Prop::Float: out = r.getFloat ? V4{r.getFloat(), 0.f, 0.f, 0.f} : r.start; return true;
    case Prop::Vector: out = r.getVec2 ? FromVec2(r.getVec2()) : r.start; return true;
    case Prop::Colour: out = r.getColor ? FromColor(r.getColor()) : r.start; return true;
    case Prop::Alpha: out = r.getColor ? V4{r.getColor().a, 0.f, 0.f, 0.f} : r.start; return true;
    case Prop::None:
    case Prop::Sequence: out = r.start; return true;
    }
    return true;
}

// Keeps the current value of an axis the tween does not own, so a MoveX and a MoveY can run on one
// transform together.
Vec2 Masked(Vec2 current, const V4& v, uint8_t axes) {
    if (axes & kAxisX) current.x = v.x;
    if (axes & kAxisY) current.y = v.y;
    return current;
}

// Writes a value; false when the target is gone.
bool Write(Record& r, const V4& v) {
    // Transform values are read again before each write so that Masked can keep the other axis. A
    // value tween with an empty setter writes nothing and still counts as written.
    switch (r.prop) {
    case Prop::Position:
    case Prop::LocalPosition:
    case Prop::Rotation:
    case Prop::LocalRotation:
    case Prop::Scale: {
        Transform* t = TransformOf(r);
        if (!t) return false;
        if (r.prop == Prop::Position) t->SetPosition(Masked(t->position(), v, r.axes));
        else if (r.prop == Prop::LocalPosition) t->SetLocalPosition(Masked(t->localPosition(), v, r.axes));
        else if (r.prop == Prop::Rotation) t->SetRotation(v.x);
        else if (r.prop == Prop::LocalRotation) t->SetLocalRotation(v.x);
        else t->SetLocalScale(Masked(t->localScale(), v, r.axes));
        return true;
    }
    case Prop::Float:
        if (r.setFloat) r.setFloat(v.x);
        return true;
    case Prop::Vector:
        if (r.setVec2) r.setVec2({v.x, v.y});
        return true;
    case Prop::Colour:
        if (r.setColor) r.setColor({v.x, v.y, v.z, v.w});
        return true;
    case Prop::Alpha:
        if (r.setColor) {
            // The colour is fetched afresh each time, so changes others make to its red, green and
            // blue survive the fade.
            Color c = r.getColor ? r.getColor() : Color{};
            c.a = v.x;
            r.setColor(c);
        }
        return true;
    case Prop::None:
    case Prop::Sequence: return true;
    }
    return true;
}

// ---- paths ------------------------------------------------------------------------------------

Vec2 CurvePoint(const std::vector<Vec2>& pts, size_t segment, float t) {
    // A curve segment needs a neighbour on both sides; at the two ends of the path the end point
    // stands in for the missing one. `segment` must be below pts.size() - 1.
    const size_t last = pts.size() - 1;
    Vec2 p0 = pts[segment == 0 ? 0 : segment - 1];
    Vec2 p3 = pts[std::min(segment + 2, last)];
    return CatmullRom(p0, pts[segment], pts[segment + 1], p3, t);
}

// Samples the curve and stores the running distance at each sample: entry s * res + j belongs to
// step j of segment s. Three points at resolution 10 give 2 segments and 21 entries. Needs at
// least two points, which PathTween provides.
void MeasurePath(Record& r) {
    const size_t segments = r.points.size() - 1;
    const int res = std::max(1, r.resolution);
    r.lengths.clear();
    r.lengths.push_back(0.f);
    Vec2 prev = r.points[0];
    for (size_t s = 0; s < segments; ++s)
        for (int j = 1; j <= res; ++j) {
            Vec2 p = CurvePoint(r.points, s, static_cast<float>(j) / static_cast<float>(res));
            r.lengths.push_back(r.lengths.back() + Vec2::Distance(prev, p));
            prev = p;
        }
}

// Treats `e` as a fraction of distance, not of the curve parameter, so speed stays even across
// long and short segments. With resolution 2 and lengths 0, 1, 4, an `e` of 0.5 is distance 2:
// that lies a third of the way from sample 1 to sample 2, so the curve is read at (1 + 1/3) / 2 =
// 0.667. Eases that overshoot stop at the path's ends.
Vec2 PathPoint(const Record& r, float e) {
    const float total = r.lengths.size() >= 2 ? r.lengths.back() : 0.f;
    if (e >= 1.f || total <= 0.f) return r.points.back();
    if (e <= 0.f) return r.points.front();
    const int res = std::max(1, r.resolution);
    const size_t segments = r.points.size() - 1;
    const float d = e * total;
    // Finds the first sample beyond `d`; the one before it starts the stretch that contains `d`.
    auto it = std::upper_bound(r.lengths.begin(), r.lengths.end(), d);
    size_t j = static_cast<size_t>(it - r.lengths.begin());
    j = j == 0 ? 0 : j - 1;
    if (j >= r.lengths.size() - 1) return r.points.back();
    const float span = r.lengths[j + 1] - r.lengths[j];
    // Repeated waypoints give stretches of zero length, which must not be divided by.
    const float frac = span > 0.f ? (d - r.lengths[j]) / span : 0.f;
    const float g = (static_cast<float>(j) + frac) / static_cast<float>(res);
    // Rounding can bring `g` up to the segment count itself; the clamp keeps it on the last
    // segment.
    size_t segment = std::min(static_cast<size_t>(g), segments - 1);
    return CurvePoint(r.points, segment, g - static_cast<float>(segment));
}

// ---- shakes -----------------------------------------------------------------------------------

void DrawShake(Record& r) {
    // Draws the offsets a shake passes through. Each points roughly opposite to the one before,
    // off by at most `shape` degrees, and with fadeOut the sizes fall evenly: 4 offsets get 1,
    // 0.75, 0.5 and 0.25 of the strength.
    const int n = std::max(1, r.count);
    const bool oneAxis = r.prop == Prop::LocalRotation || r.prop == Prop::Rotation;
    // A rotation uses only dir.x, so a random first angle would change the size of its swings and
    // not just their direction.
    float angle = oneAxis ? 0.f : Random::Range(0.f, 360.f);
    r.points.clear();
    for (int k = 0; k < n; ++k) {
        if (k > 0) angle += 180.f + Random::Range(-r.shape, r.shape);
        const float size = r.fadeOut ? static_cast<float>(n - k) / static_cast<float>(n) : 1.f;
        Vec2 dir = Vec2::FromAngle(angle);
        if (oneAxis) r.points.push_back({r.end.x * size * dir.x, 0.f});
        else r.points.push_back({r.end.x * size * dir.x, r.end.y * size * dir.y});
    }
}

Vec2 ShakeOffset(const Record& r, float e) {
    // The n offsets make n + 1 equal legs, from rest to the first and from the last back to rest.
    // With 4 offsets and `e` at 0.5, g is 2.5, which is halfway from the second offset to the
    // third. At or outside the ends of 0..1 the offset is zero, so a shake finishes on its start
    // value.
    if (!(e > 0.f) || e >= 1.f || r.points.empty()) return {};
    const size_t n = r.points.size();
    const float g = e * static_cast<float>(n + 1);
    const size_t seg = std::min(static_cast<size_t>(g), n);
    const float f = g - static_cast<float>(seg);
    Vec2 from = seg == 0 ? Vec2{} : r.points[seg - 1];
    Vec2 to = seg == n ? Vec2{} : r.points[seg];
    return from + (to - from) * f;
}

// ---- the timeline -----------------------------------------------------------------------------

void Goto(uint32_t i, double t, GotoMode mode);

// Moves a sequence's tweens and fires its callbacks for sequence time `cur`.
void RenderSequence(uint32_t i, double cur) {
    Manager& m = M();
    Record& r = m.At(i);
    // A callback or child may render or rewind this same sequence. The counter then differs from
    // this copy, and the outer walk stops instead of overwriting the newer state.
    const uint32_t renders = ++r.renders;
    const double prev = r.seqPrev;
    const bool forward = cur >= prev;
    const size_t n = r.items.size();
    for (size_t k = 0; k < n; ++k) {
        // Playing backward walks the items from the last, so where several tweens write one
        // property the earlier one has the final say. The reference stays good during callbacks
        // because a started sequence accepts no more items.
        const Item& it = r.items[forward ? k : n - 1 - k];
        if (it.tween.generation == 0) {
            // Fires only when time moves forward across it. The range leaves out `prev` and
            // includes `cur`, so two neighbouring frames cannot both fire it; `prev` is -1 at the
            // start of a pass, which lets a callback at time 0 fire.
            if (forward && prev < it.time && it.time <= cur && it.callback) it.callback();
        } else {
            Record* c = m.Get(it.tween);
            if (!c) continue;
            const double span = Span(*c);
            // A child of no length has no time to be shown at, so it jumps to its end when crossed
            // forward and back to its start when crossed backward.
            if (span <= 0.0) {
                if (forward && prev < it.time && it.time <= cur) Goto(it.tween.index, 0.0, GotoMode::ToEnd);
                else if (!forward && cur < it.time && it.time <= prev && c->started)
                    Goto(it.tween.index, 0.0, GotoMode::ToStart);
            } else {
                // The clamp completes a child that one long frame jumps over: with a start of 1, a
                // span of 2 and `cur` at 5, the child is shown at 2.
                const double ct = std::clamp(cur - it.time, 0.0, span);
                bool skip;
                // Leaves out children not reached yet, those already finished and those whose time
                // did not change; otherwise their OnStep would fire and their old values would
                // cover what later tweens wrote.
                if (forward) skip = cur < it.time || (c->completed && ct >= span) || (c->started && ct == c->t);
                else skip = !c->started || ct == c->t;
                if (!skip) Goto(it.tween.index, ct, GotoMode::Normal);
            }
        }
        if (r.dead || r.renders != renders) return;
    }
    // Back at the beginning, the next forward pass must count items at time 0 as not yet crossed.
    r.seqPrev = (!forward && cur <= 0.0) ? -1.0 : cur;
}

// Puts every started tween of a sequence back to its start, the last ones first.
void Rewind(uint32_t i) {
    Manager& m = M();
    Record& r = m.At(i);
    const uint32_t renders = ++r.renders;
    // In reverse, so a property that several tweens wrote ends with the start value of the
    // earliest.
    for (size_t k = r.items.size(); k-- > 0;) {
        const Id child = r.items[k].tween;
        if (child.generation == 0) continue;
        Record* c = m.Get(child);
        if (c && c->started) Goto(child.index, 0.0, GotoMode::ToStart);
        if (r.dead || r.renders != renders) return;
    }
    r.seqPrev = -1.0;
}

// Reads the start values when the delay has passed; false when the tween ended instead.
bool Begin(uint32_t i) {
    Record& r = M().At(i);
    // From here on the sequence takes no more items and the tween no new delay, which the steps
    // below rely on.
    r.started = true;
    if (r.prop == Prop::Sequence) {
        // By start time, keeping the order of items that start together; in place, as a stable
        // sort would take a buffer for it (sequences are a few items).
        const auto earlier = [](double t, const Item& b) { return t < b.time; };
        // RenderSequence needs the items in time order. Each one is rotated into its place among
        // those before it, behind equals: times 2, 0, 1 become 0, 2, 1 and then 0, 1, 2.
        for (auto it = r.items.begin(); it != r.items.end(); ++it)
            std::rotate(std::upper_bound(r.items.begin(), it, it->time, earlier), it, it + 1);
        r.seqPrev = -1.0;
        return true;
    }
    V4 cur;
    // The start is what the target shows once the delay is over, not what it showed when the tween
    // was made.
    if (!LinksAlive(r) || !Read(r, cur)) {
        End(i);
        return false;
    }
    switch (r.motion) {
    case Motion::Lerp:
        if (!r.fixedStart) {
            r.start = cur;
            // Made absolute once; later loops and restarts reuse the same start and end.
            if (r.relative) r.end = Add(r.start, r.end);
        }
        // Replaces the end by the nearest equal angle. From 350 to 10 the difference is 20, so the
        // end becomes 370 and the turn does not run back through 180.
        if ((r.prop == Prop::Rotation || r.prop == Prop::LocalRotation) && r.rotate == RotateMode::Shortest)
            r.end.x = r.start.x + Mathf::DeltaAngle(r.start.x, r.end.x);
        break;
    case Motion::Path:
        // Fills the place PathTween kept for the start; measuring has to come after, as the first
        // stretch depends on it.
        r.points[0] = {cur.x, cur.y};
        MeasurePath(r);
        break;
    case Motion::Jump:
        r.start = cur;
        if (r.relative) r.end = Add(r.start, r.end);
        break;
    case Motion::Punch: r.start = cur; break;
    case Motion::Shake:
        r.start = cur;
        // Drawn once, so every loop of this shake repeats the same offsets.
        DrawShake(r);
        break;
    }
    return true;
}

// Writes the value at eased progress `e`; false when the tween ended because its target is gone.
bool Apply(uint32_t i, float e) {
    Record& r = M().At(i);
    V4 v;
    switch (r.motion) {
    case Motion::Lerp: v = Lerp(r.start, r.end, e); break;
    case Motion::Path: v = FromVec2(PathPoint(r, e)); break;
    case Motion::Jump: {
        v = Lerp(r.start, r.end, e);
        // Only strictly between the ends, so an ease that overshoots adds no height outside the
        // jump. The arc 4f(1 - f) is 0 at take-off and landing and 1 in the middle: with 2 jumps
        // and `e` at 0.25, f is 0.5 and the full `power` is added.
        if (e > 0.f && e < 1.f) {
            const float hops = e * static_cast<float>(r.count);
            const float f = hops - std::floor(hops);
            v.y += r.power * 4.f * f * (1.f - f);
        }
        break;
    }
    case Motion::Punch: {
        // The shape is a factor on the punch vector, added to the start read in Begin.
        const float s = Ease::PunchShape(e, r.count, r.shape);
        v = {r.start.x + r.end.x * s, r.start.y + r.end.y * s, 0.f, 0.f};
        break;
    }
    case Motion::Shake: {
        Vec2 off = ShakeOffset(r, e);
        v = {r.start.x + off.x, r.start.y + off.y, 0.f, 0.f};
        break;
    }
    }
    // A target lost here ends the tween, and the caller must then leave the record alone.
    if (!Write(r, v)) {
        End(i);
        return false;
    }
    return true;
}

// Shows the tween at `t` seconds since its creation (delay included) and fires what that
// crosses: OnStart, OnStep, OnComplete, and the end when it completes at top level.
void Goto(uint32_t i, double t, GotoMode mode) {
    Manager& m = M();
    Record& r = m.At(i);
    // Checked before any callback, so OnStart and OnStep do not run for a tween whose objects are
    // gone.
    if (!LinksAlive(r)) {
        End(i);
        return;
    }
    if (mode == GotoMode::ToStart && !r.started) return;
    // Compared after each callback below. A callback that restarts or completes this tween goes
    // through Goto again and raises the count, and this older call must then stop.
    const uint32_t epoch = ++r.epoch;
    r.t = mode == GotoMode::ToStart ? 0.0 : t;
    if (!r.started) {
        // Still in the delay: only the time is noted. ToEnd does not wait, so completing a delayed
        // tween begins it here first.
        if (mode == GotoMode::Normal && t < r.delay) return;
        if (!Begin(i)) return;
        FireKept(r, &Record::onStart);
        if (r.dead || r.epoch != epoch) return;
    }
    const double dur = r.duration;
    const bool finite = r.loops > 0;
    const bool yoyo = r.loopType == LoopType::Yoyo;
    bool complete = false;
    int loop = 0;
    double local = 0.0;  // seconds into the loop, in the direction it plays
    if (mode == GotoMode::ToStart) {
        loop = 0;
    } else if (mode == GotoMode::ToEnd) {
        complete = true;
        // An endless tween completes at the end of the loop it is in. A yoyo in an odd loop is on
        // its way back, so one loop is added to finish at the end value rather than the start.
        if (finite) loop = r.loops - 1;
        else loop = std::max(r.loop, 0) + ((yoyo && std::max(r.loop, 0) % 2 == 1) ? 1 : 0);
        local = dur;
        if (finite) r.t = Span(r);
    } else if (t < r.delay) {
        loop = 0;  // rewound into the delay by a sequence
    } else {
        const double u = t - r.delay;
        // A loop of no length completes at once even when endless, which also keeps the division
        // below from dividing by zero.
        if (dur <= 0.0 || (finite && u >= dur * r.loops - kTimeSlack)) {
            complete = true;
            loop = finite ? r.loops - 1 : 0;
            local = dur;
        } else {
            // With loops of 2 s and `u` at 5, this is loop 2 (the third) at 1 s.
            loop = static_cast<int>(std::floor(u / dur));
            local = std::clamp(u - loop * dur, 0.0, dur);
        }
    }
    const bool forward = !(yoyo && loop % 2 == 1);
    // Time in the forward direction and its fraction (a zero-length loop is all start or all end).
    const double fl = forward ? local : dur - local;
    // In loop 1 of a yoyo with 2 s loops, 0.5 s into the way back gives fl = 1.5 and p = 0.75.
    // With no length, a completed forward loop gives 1 and a completed backward loop 0.
    const double p = dur > 0.0 ? fl / dur : (complete == forward ? 1.0 : 0.0);
    if (r.prop == Prop::Sequence && r.loop >= 0 && loop != r.loop && mode == GotoMode::Normal) {
        // Finish the loop that was playing before showing the new one.
        const bool wasForward = !(yoyo && r.loop % 2 == 1);
        // Carries the old loop to the end it was heading for, so items in its remaining stretch
        // are still shown and fired. Loops that one long frame skips entirely are not rendered.
        RenderSequence(i, wasForward ? dur : 0.0);
        if (r.dead || r.epoch != epoch) return;
        if (!yoyo) {
            // A restarting loop needs its children back at their start before they can play again;
            // a yoyo plays them backward instead.
            Rewind(i);
            if (r.dead || r.epoch != epoch) return;
        }
    }
    r.loop = loop;
    r.completedLoops = complete ? (finite ? r.loops : loop + 1) : loop;
    const float pf = static_cast<float>(p);
    // The ease gets its period as a fraction of a loop: 0.5 s in a loop of 2 s is 0.25. Zero is
    // passed when no period was set.
    const float e = Ease::Evaluate(r.ease, pf, r.overshoot, r.period > 0.f && dur > 0.0 ? r.period / static_cast<float>(dur) : 0.f);
    if (r.prop == Prop::Sequence) {
        // Linear sequences keep the exact time, so their steps start exactly where they were put.
        double seqTime = r.ease == Ease::Linear ? fl : static_cast<double>(e) * dur;
        // Full progress takes `dur` itself, so items at the very end are not missed through
        // rounding. Eases that overshoot are held inside the sequence.
        seqTime = p >= 1.0 ? dur : std::clamp(seqTime, 0.0, dur);
        // Rendering at time 0 would depend on where the sequence stood; Rewind reaches every child
        // that has started.
        if (mode == GotoMode::ToStart) Rewind(i);
        else RenderSequence(i, seqTime);
    } else if (!Apply(i, e)) {
        return;
    }
    if (r.dead || r.epoch != epoch) return;
    // Set after the value is written and before the callbacks, so inside OnStep and OnComplete the
    // tween already reads as complete.
    r.completed = complete;
    FireKept(r, &Record::onStep);
    if (r.dead || r.epoch != epoch || !complete) return;
    FireKept(r, &Record::onComplete);
    if (r.dead || r.epoch != epoch) return;
    // A nested tween stays after completing, because its sequence may rewind it for another loop.
    // Without autoKill a top-level one stays too, until it is restarted or killed.
    if (!r.nested && r.autoKill) End(i);
}

void Update() {
    // Comes before the Guard, as old tweens can only be dropped while no Guard is open.
    CheckReset();
    Manager& m = M();
    Guard guard;
    const double scaled = Time::deltaTime();
    const double unscaled = Time::unscaledDeltaTime();
    // The list can grow while callbacks run but does not shrink or shift before the Guard closes,
    // so positions below `n` stay valid.
    const size_t n = m.order.size();  // tweens created during the update start next frame
    for (size_t k = 0; k < n; ++k) {
        const uint32_t i = m.order[k];
        Record& r = m.At(i);
        if (!r.inUse || r.dead || r.nested) continue;
        if (!LinksAlive(r)) {
            End(i);  // also while paused or held after completing
            continue;
        }
        if (r.paused || r.completed) continue;
        Goto(i, r.t + (r.mode == UpdateMode::Unscaled ? unscaled : scaled), GotoMode::Normal);
    }
}

// ---- creation ---------------------------------------------------------------------------------

float CheckedDuration(float duration) {
    // Written as a negated test so that NaN is caught along with negative values.
    if (!(duration >= 0.f) || std::isinf(duration)) {
        Log::Warning("Tween: invalid duration {}; using 0", duration);
        return 0.f;
    }
    return duration;
}

Id NewRecord(Prop prop, Motion motion, float duration) {
    Tweens::Install();
    CheckReset();
    Manager& m = M();
    // Takes a free record of its own kind first, then one of the other kind, and grows the pool
    // only when both lists are empty.
    std::vector<uint32_t>& first = prop == Prop::Sequence ? m.seqFreeList : m.freeList;
    std::vector<uint32_t>& second = prop == Prop::Sequence ? m.freeList : m.seqFreeList;
    uint32_t i;
    if (!first.empty()) {
        i = first.back();
        first.pop_back();
    } else if (!second.empty()) {
        i = second.back();
        second.pop_back();
    } else {
        i = static_cast<uint32_t>(m.records.size());
        m.records.emplace_back();
        // Room for every record in the lists it passes through, grown with the pool only.
        const size_t n = m.records.size();
        // One test covers all four lists, since they are always reserved together. Doubling means
        // the next reservation waits until the pool has doubled as well.
        if (m.freeList.capacity() < n) {
            m.freeList.reserve(2 * n);
            m.seqFreeList.reserve(2 * n);
            m.pendingFree.reserve(2 * n);
            m.order.reserve(2 * n);
        }
    }
    m.used = std::max(m.used, i + 1);
    Record& r = m.At(i);
    r.inUse = true;
    r.prop = prop;
    r.motion = motion;
    r.duration = CheckedDuration(duration);
    // Punch and Shake ignore the default ease, as PunchShape and the drawn offsets already shape
    // their motion.
    r.ease = motion == Motion::Punch || motion == Motion::Shake ? Ease::Linear : m.defaultEase;
    m.order.push_back(i);
    return {i, r.generation};
}

// Adds the links to a new record: the tween ends with its transform and, through the default
// owner, with the game object. For a destroyed target the id has generation 0, which callers must
// test before At, as At checks nothing.
Id NewTransformRecord(Transform& target, Prop prop, Motion motion, uint8_t axes, V4 end, float duration) {
    if (!target.IsAlive()) {
        Log::Warning("Tween: the target transform is destroyed; no tween");
        return {};
    }
    Id id = NewRecord(prop, motion, duration);
    Record& r = M().At(id.index);
    r.axes = axes;
    r.end = end;
    r.transform = Link::To(&target);
    r.target = r.transform;
    r.targetObject = Link::To(&target.gameObject());
    r.owner = r.targetObject;
    return id;
}

Tween TransformTween(Transform& target, Prop prop, uint8_t axes, V4 end, float duration) {
    return Tween(NewTransformRecord(target, prop, Motion::Lerp, axes, end, duration));
}

Tween PathTween(Transform& target, Prop prop, std::span<const Vec2> waypoints, float duration, int resolution) {
    if (waypoints.empty()) {
        Log::Warning("Tween: a path needs at least one waypoint; no tween");
        return {};
    }
    Id id = NewTransformRecord(target, prop, Motion::Path, kAxisXY, FromVec2(waypoints.back()), duration);
    if (id.generation == 0) return {};
    Record& r = M().At(id.index);
    r.resolution = std::max(1, resolution);
    r.points.clear();
    // An empty first point keeps the place of the start, which is unknown until Begin.
    r.points.push_back({});
    r.points.insert(r.points.end(), waypoints.begin(), waypoints.end());
    return Tween(id);
}

Tween JumpTween(Transform& target, Prop prop, Vec2 end, float power, int jumps, float duration) {
    Id id = NewTransformRecord(target, prop, Motion::Jump, kAxisXY, FromVec2(end), duration);
    if (id.generation == 0) return {};
    Record& r = M().At(id.index);
    r.power = power;
    // At least one hop, because Apply multiplies the progress by this count.
    r.count = std::max(1, jumps);
    return Tween(id);
}

Tween PunchTween(Transform& target, Prop prop, V4 punch, float duration, int vibrato, float elasticity) {
    Id id = NewTransformRecord(target, prop, Motion::Punch, kAxisXY, punch, duration);
    if (id.generation == 0) return {};
    Record& r = M().At(id.index);
    // Both settings are brought into range here, as Begin and Apply use them unchecked.
    r.count = std::max(1, vibrato);
    r.shape = std::clamp(elasticity, 0.f, 1.f);
    return Tween(id);
}

Tween ShakeTween(Transform& target, Prop prop, V4 strength, float duration, int vibrato, float randomness, bool fadeOut) {
    Id id = NewTransformRecord(target, prop, Motion::Shake, kAxisXY, strength, duration);
    if (id.generation == 0) return {};
    Record& r = M().At(id.index);
    r.count = std::max(1, vibrato);
    r.shape = std::clamp(randomness, 0.f, 180.f);
    r.fadeOut = fadeOut;
    return Tween(id);
}

// For operations that a child must leave to its sequence, which alone sets its time. An ended
// tween gives null without a warning.
Record* Nestable(Id id, const char* what) {
    Record* r = M().Get(id);
    if (r && r->nested) {
        Log::Warning("Tween: {} on a tween inside a sequence is ignored; use the sequence", what);
        return nullptr;
    }
    return r;
}
}  // namespace

// ---- handle operations --------------------------------------------------------------------------

namespace tween_detail {
void SetEase(Id id, Ease::Type ease, float overshootOrAmplitude, float period) {
    if (Record* r = M().Get(id)) {
        // An ease value out of range falls back to Linear. The period is in seconds, and Goto
        // turns it into a fraction of the loop.
        r->ease = ease < Ease::Count ? ease : Ease::Linear;
        r->overshoot = overshootOrAmplitude;
        r->period = std::max(0.f, period);
    }
}

void SetDelay(Id id, float seconds) {
    Record* r = M().Get(id);
    if (!r) return;
    // Adopt has already counted a child's delay into the length of its sequence, so a later change
    // would leave the two out of step.
    if (r->nested || r->started) {
        Log::Warning("Tween: a delay set after the tween started or joined a sequence is ignored");
        return;
    }
    r->delay = std::max(0.f, std::isfinite(seconds) ? seconds : 0.f);
}

void SetLoops(Id id, int loops, LoopType type) {
    Record* r = M().Get(id);
    if (!r) return;
    if (r->nested) {
        Log::Warning("Tween: loops set after the tween joined a sequence are ignored");
        return;
    }
    // Any negative count means endless, and 0 becomes 1.
    r->loops = loops < 0 ? -1 : std::max(1, loops);
    r->loopType = type;
}

void SetUpdate(Id id, UpdateMode mode) {
    // Read only by Update, so it has no effect on a tween inside a sequence, which runs on the
    // sequence's time.
    if (Record* r = M().Get(id)) r->mode = mode;
}

void SetRelative(Id id, bool relative) {
    if (Record* r = M().Get(id))
        if (!r->started && !r->fixedStart) r->relative = relative;
}

void SetAutoKill(Id id, bool autoKill) {
    // Looked at only at the moment of completing, so turning it on for a tween already held
    // complete does not end it.
    if (Record* r = M().Get(id)) r->autoKill = autoKill;
}

void SetOwner(Id id, const Object* owner) {
    // A null owner clears the link, and the tween then no longer depends on an owner.
    if (Record* r = M().Get(id)) r->owner = Link::To(owner);  // a destroyed owner ends it at the next update
}

void SetTarget(Id id, const Object* target) {
    if (Record* r = M().Get(id)) r->target = Link::To(target);
}

namespace {
// From swaps plain start and end values, so motions that use `end` as a strength or measure a path
// at the start are refused.
Record* FromTarget(Id id) {
    Record* r = M().Get(id);
    if (!r) return nullptr;
    if (r->started || r->motion != Motion::Lerp || r->prop == Prop::Sequence || r->prop == Prop::None) {
        Log::Warning("Tween: From only applies to a plain tween that has not started");
        return nullptr;
    }
    return r;
}
}  // namespace

void From(Id id) {
    Guard guard;
    Record* r = FromTarget(id);
    if (!r) return;
    V4 cur;
    if (!Read(*r, cur)) return;
    // The given end becomes the start and the current value becomes the end. At 2 with an end of 5
    // it plays from 5 to 2; if 5 is relative, from 7 to 2.
    r->start = r->relative ? Add(cur, r->end) : r->end;
    r->end = cur;
    r->relative = false;
    r->fixedStart = true;
    // Written at once, so the target shows its start value during the delay instead of jumping
    // when the tween begins.
    if (!Write(*r, r->start)) End(id.index);
}

void From(Id id, float x, float y, float z, float w) {
    Guard guard;
    Record* r = FromTarget(id);
    if (!r) return;
    // Begin leaves a fixed start alone and would skip the relative step, so the end is worked out
    // now: at 2 with a relative end of 5 it becomes 7, whatever start is given.
    if (r->relative) {
        V4 cur;
        if (!Read(*r, cur)) return;
        r->end = Add(cur, r->end);
        r->relative = false;
    }
    r->start = {x, y, z, w};
    r->fixedStart = true;
    if (!Write(*r, r->start)) End(id.index);
}

// A tween holds one callback of each kind, so a second call replaces the first; for a tween that
// has ended, `fn` is dropped.
void OnStart(Id id, std::function<void()> fn) {
    if (Record* r = M().Get(id)) r->onStart = std::move(fn);
}
void OnStep(Id id, std::function<void()> fn) {
    if (Record* r = M().Get(id)) r->onStep = std::move(fn);
}
void OnComplete(Id id, std::function<void()> fn) {
    if (Record* r = M().Get(id)) r->onComplete = std::move(fn);
}
void OnKill(Id id, std::function<void()> fn) {
    if (Record* r = M().Get(id)) r->onKill = std::move(fn);
}

void Kill(Id id, bool complete) {
    // With `complete`, Goto may already have ended the tween. The Guard keeps its slot from being
    // reused in between, so the End below finds it dead and does nothing.
    Guard guard;
    Record* r = Nestable(id, "Kill");
    if (!r) return;
    if (complete && !r->completed) Goto(id.index, Span(*r), GotoMode::ToEnd);
    End(id.index);
}

void Complete(Id id) {
    Guard guard;
    Record* r = Nestable(id, "Complete");
    // Jumps to the end with the usual callbacks. Without autoKill the tween stays and can be
    // restarted.
    if (r && !r->completed) Goto(id.index, Span(*r), GotoMode::ToEnd);
}

void Pause(Id id) {
    if (Record* r = Nestable(id, "Pause")) r->paused = true;
}

void Play(Id id) {
    if (Record* r = Nestable(id, "Play")) r->paused = false;
}

void Restart(Id id, bool includeDelay) {
    Guard guard;
    Record* r = Nestable(id, "Restart");
    if (!r) return;
    r->paused = false;
    if (r->started) {
        // Shows the start value again, which also fires OnStep; that callback may kill the tween,
        // hence the check after it.
        Goto(id.index, 0.0, GotoMode::ToStart);
        if (!M().Get(id)) return;
    }
    r->completed = false;
    r->completedLoops = 0;
    r->loop = r->started ? 0 : -1;
    // Without the delay, time resumes just where the delay ends, so the next update plays straight
    // away.
    r->t = includeDelay ? 0.0 : r->delay;
}

bool IsActive(Id id) { return M().Get(id) != nullptr; }

bool IsPlaying(Id id) {
    Record* r = M().Get(id);
    // True during the delay as well; only a pause or completion makes it false.
    return r && !r->paused && !r->completed;
}

bool IsComplete(Id id) {
    Record* r = M().Get(id);
    return r && r->completed;
}

float Elapsed(Id id) {
    Record* r = M().Get(id);
    if (!r) return 0.f;
    // Time played without the delay, held at the total of all loops: with a delay of 0.5 and `t`
    // at 2 it is 1.5.
    double u = std::max(0.0, r->t - r->delay);
    if (r->loops > 0) u = std::min(u, r->duration * r->loops);
    return static_cast<float>(u);
}

float Duration(Id id, bool includeLoops) {
    Record* r = M().Get(id);
    if (!r) return 0.f;
    if (!includeLoops) return static_cast<float>(r->duration);
    return r->loops < 0 ? Mathf::Infinity : static_cast<float>(r->duration * r->loops);
}

float Delay(Id id) {
    Record* r = M().Get(id);
    return r ? r->delay : 0.f;
}

int CompletedLoops(Id id) {
    Record* r = M().Get(id);
    return r ? r->completedLoops : 0;
}
}  // namespace tween_detail

// ---- sequences ----------------------------------------------------------------------------------

namespace {
// Gives the record only while items may still be added. Once started, the items are sorted and may
// be in the middle of a walk; once nested, the parent has counted this sequence's length.
Record* OpenSequence(Id id) {
    Record* r = M().Get(id);
    if (!r) return nullptr;
    if (r->prop != Prop::Sequence) return nullptr;
    if (r->started || r->nested) {
        Log::Warning("Tween: a sequence that has started or joined another accepts nothing more");
        return nullptr;
    }
    return r;
}

// Puts a tween into a sequence, at its current end, at the start of the tween added last, or at
// `time`. The child then ends with the sequence and is moved only by it.
void Adopt(Id seqId, Id childId, double time, bool atEnd, bool atLast) {
    Record* seq = OpenSequence(seqId);
    if (!seq) return;
    Record* child = M().Get(childId);
    if (!child) return;
    if (childId == seqId || child->nested || child->started) {
        Log::Warning("Tween: only a new tween that is in no sequence can be added to a sequence");
        return;
    }
    if (child->loops < 0) {
        Log::Warning("Tween: an endless tween inside a sequence plays once");
        // An infinite span would make the whole sequence infinitely long.
        child->loops = 1;
    }
    if (atEnd) time = seq->duration;
    else if (atLast) time = seq->lastAdded;
    time = std::max(0.0, time);
    child->nested = true;
    // Play is refused on a nested tween, so a pause could not be lifted later.
    child->paused = false;
    seq->items.push_back({time, childId, {}});
    // The child's delay and loops count towards the length: at the end of a 1 s sequence, a 2 s
    // tween with a delay of 0.5 gives 3.5.
    seq->duration = std::max(seq->duration, time + Span(*child));
    seq->lastAdded = time;
}
}  // namespace

Sequence Sequence::Append(Tween tween) const {
    Adopt(_id, tween.id(), 0.0, true, false);
    return *this;
}

Sequence Sequence::Join(Tween tween) const {
    // For the first tween of a sequence the start is 0.
    Adopt(_id, tween.id(), 0.0, false, true);
    return *this;
}

Sequence Sequence::Insert(float time, Tween tween) const {
    Adopt(_id, tween.id(), time, false, false);
    return *this;
}

Sequence Sequence::AppendInterval(float seconds) const {
    // Adds no item: the sequence just gets longer, so the next Append starts later, while Join
    // still goes to the last tween's start.
    if (Record* r = OpenSequence(_id)) r->duration += std::max(0.f, seconds);
    return *this;
}

Sequence Sequence::PrependInterval(float seconds) const {
    if (Record* r = OpenSequence(_id)) {
        const double d = std::max(0.f, seconds);
        // Shifts every item, and the place Join uses, by the same amount, so their spacing is
        // kept.
        for (Item& it : r->items) it.time += d;
        r->duration += d;
        r->lastAdded += d;
    }
    return *this;
}

Sequence Sequence::AppendCallback(std::function<void()> fn) const {
    // Sits at the current end without making the sequence longer. Tweens that finish at that
    // moment started earlier or were added earlier, so they are shown before it fires.
    if (Record* r = OpenSequence(_id)) r->items.push_back({r->duration, {}, std::move(fn)});
    return *this;
}

Sequence Sequence::InsertCallback(float time, std::function<void()> fn) const {
    if (Record* r = OpenSequence(_id)) {
        const double at = std::max(0.f, time);
        r->items.push_back({at, {}, std::move(fn)});
        r->duration = std::max(r->duration, at);
    }
    return *this;
}

// A cubic that passes through p1 at t = 0 and p2 at t = 1; p0 and p3 only bend it. Its direction
// at p1 follows p2 - p0, so neighbouring segments join without a corner.
Vec2 CatmullRom(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return (p1 * 2.f + (p2 - p0) * t + (p0 * 2.f - p1 * 5.f + p2 * 4.f - p3) * t2 + (p1 * 3.f - p0 - p2 * 3.f + p3) * t3) * 0.5f;
}

// ---- creation and queries -------------------------------------------------------------------------

namespace Tweens {
Tween Move(Transform& t, Vec2 end, float d) { return TransformTween(t, Prop::Position, kAxisXY, FromVec2(end), d); }
// The zero given for the other axis is not written, as the mask leaves that axis out.
Tween MoveX(Transform& t, float end, float d) { return TransformTween(t, Prop::Position, kAxisX, {end, 0.f, 0.f, 0.f}, d); }
Tween MoveY(Transform& t, float end, float d) { return TransformTween(t, Prop::Position, kAxisY, {0.f, end, 0.f, 0.f}, d); }
Tween LocalMove(Transform& t, Vec2 end, float d) { return TransformTween(t, Prop::LocalPosition, kAxisXY, FromVec2(end), d); }
Tween LocalMoveX(Transform& t, float end, float d) { return TransformTween(t, Prop::LocalPosition, kAxisX, {end, 0.f, 0.f, 0.f}, d); }
Tween LocalMoveY(Transform& t, float end, float d) { return TransformTween(t, Prop::LocalPosition, kAxisY, {0.f, end, 0.f, 0.f}, d); }
Tween Scale(Transform& t, Vec2 end, float d) { return TransformTween(t, Prop::Scale, kAxisXY, FromVec2(end), d); }
Tween Scale(Transform& t, float uniform, float d) { return TransformTween(t, Prop::Scale, kAxisXY, {uniform, uniform, 0.f, 0.f}, d); }
Tween ScaleX(Transform& t, float end, float d) { return TransformTween(t, Prop::Scale, kAxisX, {end, 0.f, 0.f, 0.f}, d); }
Tween ScaleY(Transform& t, float end, float d) { return TransformTween(t, Prop::Scale, kAxisY, {0.f, end, 0.f, 0.f}, d); }

Tween Rotate(Transform& t, float degrees, float d, RotateMode mode) {
    Tween tw = TransformTween(t, Prop::Rotation, kAxisX, {degrees, 0.f, 0.f, 0.f}, d);
    // For a destroyed target the handle is empty and Get gives null, so no mode is set.
    if (Record* r = M().Get(tw.id())) r->rotate = mode;
    return tw;
}

Tween LocalRotate(Transform& t, float degrees, float d, RotateMode mode) {
    Tween tw = TransformTween(t, Prop::LocalRotation, kAxisX, {degrees, 0.f, 0.f, 0.f}, d);
    if (Record* r = M().Get(tw.id())) r->rotate = mode;
    return tw;
}

Tween Path(Transform& t, std::span<const Vec2> waypoints, float d, int resolution) {
    return PathTween(t, Prop::Position, waypoints, d, resolution);
}
Tween Path(Transform& t, std::initializer_list<Vec2> waypoints, float d, int resolution) {
    // PathTween copies the points, so the list need not outlive this call.
    return PathTween(t, Prop::Position, std::span<const Vec2>(waypoints.begin(), waypoints.size()), d, resolution);
}
Tween LocalPath(Transform& t, std::span<const Vec2> waypoints, float d, int resolution) {
    return PathTween(t, Prop::LocalPosition, waypoints, d, resolution);
}
Tween LocalPath(Transform& t, std::initializer_list<Vec2> waypoints, float d, int resolution) {
    return PathTween(t, Prop::LocalPosition, std::span<const Vec2>(waypoints.begin(), waypoints.size()), d, resolution);
}

Tween Jump(Transform& t, Vec2 end, float power, int jumps, float d) { return JumpTween(t, Prop::Position, end, power, jumps, d); }
Tween LocalJump(Transform& t, Vec2 end, float power, int jumps, float d) {
    return JumpTween(t, Prop::LocalPosition, end, power, jumps, d);
}

// Works on the local position, so the punch is measured in the parent's space.
Tween PunchPosition(Transform& t, Vec2 punch, float d, int vibrato, float elasticity) {
    return PunchTween(t, Prop::LocalPosition, FromVec2(punch), d, vibrato, elasticity);
}
Tween PunchScale(Transform& t, Vec2 punch, float d, int vibrato, float elasticity) {
    return PunchTween(t, Prop::Scale, FromVec2(punch), d, vibrato, elasticity);
}
Tween PunchRotation(Transform& t, float degrees, float d, int vibrato, float elasticity) {
    return PunchTween(t, Prop::LocalRotation, {degrees, 0.f, 0.f, 0.f}, d, vibrato, elasticity);
}

Tween ShakePosition(Transform& t, float d, Vec2 strength, int vibrato, float randomness, bool fadeOut) {
    return ShakeTween(t, Prop::LocalPosition, FromVec2(strength), d, vibrato, randomness, fadeOut);
}
Tween ShakeRotation(Transform& t, float d, float strength, int vibrato, float randomness, bool fadeOut) {
    return ShakeTween(t, Prop::LocalRotation, {strength, 0.f, 0.f, 0.f}, d, vibrato, randomness, fadeOut);
}
Tween ShakeScale(Transform& t, float d, Vec2 strength, int vibrato, float randomness, bool fadeOut) {
    return ShakeTween(t, Prop::Scale, FromVec2(strength), d, vibrato, randomness, fadeOut);
}

namespace {
bool CheckAccess(bool getter, bool setter) {
    if (getter && setter) return true;
    Log::Warning("Tween: a value tween needs a getter and a setter; no tween");
    return false;
}
}  // namespace

// Needs the getter even after the start, to keep the other colour parts at each write. No object
// is linked here: whatever the two functions capture must outlive the tween, unless SetOwner or
// SetTarget ties it to an object.
Tween Fade(std::function<Color()> getter, std::function<void(Color)> setter, float alpha, float d) {
    if (!CheckAccess(bool(getter), bool(setter))) return {};
    Id id = NewRecord(Prop::Alpha, Motion::Lerp, d);
    Record& r = M().At(id.index);
    r.getColor = std::move(getter);
    r.setColor = std::move(setter);
    r.end = {alpha, 0.f, 0.f, 0.f};
    return Tween(id);
}

// The start is given, so there is no getter, and Begin keeps it through `fixedStart`. Like Fade,
// it is linked to no object.
Tween Value(float from, float to, float d, std::function<void(float)> onValue) {
    Id id = NewRecord(Prop::Float, Motion::Lerp, d);
    Record& r = M().At(id.index);
    r.setFloat = std::move(onValue);
    r.start = {from, 0.f, 0.f, 0.f};
    r.end = {to, 0.f, 0.f, 0.f};
    r.fixedStart = true;
    return Tween(id);
}

Tween Value(Vec2 from, Vec2 to, float d, std::function<void(Vec2)> onValue) {
    Id id = NewRecord(Prop::Vector, Motion::Lerp, d);
    Record& r = M().At(id.index);
    r.setVec2 = std::move(onValue);
    r.start = FromVec2(from);
    r.end = FromVec2(to);
    r.fixedStart = true;
    return Tween(id);
}

Tween Value(Color from, Color to, float d, std::function<void(Color)> onValue) {
    Id id = NewRecord(Prop::Colour, Motion::Lerp, d);
    Record& r = M().At(id.index);
    r.setColor = std::move(onValue);
    r.start = FromColor(from);
    r.end = FromColor(to);
    r.fixedStart = true;
    return Tween(id);
}

Tween DelayedCall(float seconds, std::function<void()> fn) {
    // The wait is the tween's duration, not its delay; it writes nothing, and completing it runs
    // `fn`. A call with 0 seconds waits for the next update.
    Id id = NewRecord(Prop::None, Motion::Lerp, seconds);
    Record& r = M().At(id.index);
    r.ease = Ease::Linear;
    r.onComplete = std::move(fn);
    return Tween(id);
}

Sequence NewSequence() {
    Id id = NewRecord(Prop::Sequence, Motion::Lerp, 0.f);
    Record& r = M().At(id.index);
    // Linear whatever the default ease, so items play at the times they were given.
    r.ease = Ease::Linear;
    r.items.reserve(kSequenceRoom);
    return Sequence(id);
}

namespace {
// A sequence matches when any of its live children does, at any depth, so killing by object ends
// the whole sequence and not just that child.
bool Matches(const Record& r, const Object* o) {
    if (r.target.Is(o) || r.owner.Is(o) || r.targetObject.Is(o) || r.transform.Is(o)) return true;
    if (r.prop != Prop::Sequence) return false;
    Manager& m = M();
    for (const Item& it : r.items)
        if (it.tween.generation != 0)
            if (const Record* c = m.Get(it.tween); c && Matches(*c, o)) return true;
    return false;
}
}  // namespace

int Kill(const Object* object, bool complete) {
    if (!object) return 0;
    Manager& m = M();
    Guard guard;
    int ended = 0;
    // Tweens that callbacks create during the sweep lie beyond `n` and are left running.
    const size_t n = m.order.size();
    for (size_t k = 0; k < n; ++k) {
        const uint32_t i = m.order[k];
        Record& r = m.At(i);
        if (!r.inUse || r.dead || r.nested || !Matches(r, object)) continue;
        // Counts top-level tweens, so a sequence is one however many children it ends.
        ++ended;
        if (complete && !r.completed) Goto(i, Span(r), GotoMode::ToEnd);
        End(i);
    }
    return ended;
}

bool IsTweening(const Object* object, bool onlyPlaying) {
    if (!object) return false;
    Manager& m = M();
    for (uint32_t i : m.order) {
        const Record& r = m.At(i);
        if (!r.inUse || r.dead || r.nested) continue;
        if (onlyPlaying && (r.paused || r.completed)) continue;
        if (Matches(r, object)) return true;
    }
    return false;
}

void KillAll(bool complete) {
    Manager& m = M();
    Guard guard;
    const size_t n = m.order.size();
    for (size_t k = 0; k < n; ++k) {
        const uint32_t i = m.order[k];
        Record& r = m.At(i);
        if (!r.inUse || r.dead || r.nested) continue;
        if (complete && !r.completed) Goto(i, Span(r), GotoMode::ToEnd);
        End(i);
    }
}

void Reset() {
    // DropAll recycles every record, including the one whose callback would be running.
    if (M().depth > 0) {
        Log::Warning("Tween: Tweens::Reset from inside a tween callback is ignored");
        return;
    }
    DropAll();
}

int ActiveCount() {
    Manager& m = M();
    int count = 0;
    for (uint32_t i : m.order) {
        const Record& r = m.At(i);
        // Paused tweens and completed ones held without autoKill are counted too.
        if (r.inUse && !r.dead && !r.nested) ++count;
    }
    return count;
}

size_t PoolCapacity() { return M().used; }

// Applies to tweens made afterwards; an invalid value falls back to OutQuad.
void SetDefaultEase(Ease::Type ease) { M().defaultEase = ease < Ease::Count ? ease : Ease::OutQuad; }
Ease::Type DefaultEase() { return M().defaultEase; }

void Install() {
    Manager& m = M();
    // The hook must be added once only, or each tween would advance several times a frame.
    if (m.installed) return;
    m.installed = true;
    // The pool starts with room for a screenful of tweens (an end-of-round panel's), so the first
    // time that many play at once takes no heap. The free list hands the lowest index out first,
    // the index a growing pool would have given.
    constexpr uint32_t kFirstRecords = 256;
    if (m.records.empty()) {
        m.freeList.reserve(2 * kFirstRecords);
        m.seqFreeList.reserve(2 * kFirstRecords);
        m.pendingFree.reserve(2 * kFirstRecords);
        m.order.reserve(2 * kFirstRecords);
        for (uint32_t i = 0; i < kFirstRecords; ++i) m.records.emplace_back();
        // Filled from 255 down to 0, as NewRecord takes from the back.
        for (uint32_t i = kFirstRecords; i-- > 0;) m.freeList.push_back(i);
    }
    Loop::AddHook(LoopHook::Animation, [] { Update(); });
}
}  // namespace Tweens

// ---- getter-and-setter tweens ------------------------------------------------------------------

namespace {
// Where a record keeps the getter and setter of each value type.
template <Prop P, auto Get, auto Set>
struct Access {
    static constexpr Prop kProp = P;
    static constexpr auto kGet = Get;
    static constexpr auto kSet = Set;
};
// Has no general definition, so a value type without a specialisation below fails to compile.
template <class T>
struct ValueAccess;
template <>
struct ValueAccess<float> : Access<Prop::Float, &Record::getFloat, &Record::setFloat> {};
template <>
struct ValueAccess<Vec2> : Access<Prop::Vector, &Record::getVec2, &Record::setVec2> {};
template <>
struct ValueAccess<Color> : Access<Prop::Colour, &Record::getColor, &Record::setColor> {};

// Overloads let ValueTo pack its end value without knowing the type.
V4 ToV4(float v) { return {v, 0.f, 0.f, 0.f}; }
V4 ToV4(Vec2 v) { return FromVec2(v); }
V4 ToV4(Color c) { return FromColor(c); }
}  // namespace

namespace tween_detail {
template <TweenValue T>
Tween ValueTo(std::function<T()> getter, std::function<void(T)> setter, T end, float d) {
    using A = ValueAccess<T>;
    // Both functions are required: the start is read through the getter when the tween begins, and
    // each step writes through the setter.
    if (!Tweens::CheckAccess(bool(getter), bool(setter))) return {};
    Id id = NewRecord(A::kProp, Motion::Lerp, d);
    Record& r = M().At(id.index);
    r.*A::kGet = std::move(getter);
    r.*A::kSet = std::move(setter);
    r.end = ToV4(end);
    return Tween(id);
}

// The template's body exists only in this file, so each type used from elsewhere has to be
// instantiated here to link.
template Tween ValueTo<float>(std::function<float()>, std::function<void(float)>, float, float);
template Tween ValueTo<Vec2>(std::function<Vec2()>, std::function<void(Vec2)>, Vec2, float);
template Tween ValueTo<Color>(std::function<Color()>, std::function<void(Color)>, Color, float);
}  // namespace tween_detail
