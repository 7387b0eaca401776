/*
 * Probes for ground below a hanging mob every frame and turns the first hit into a landing.
 * Landing, the death of the rope and the death of the mob all go through the same two steps,
 * cutting the hinges to the rope and enabling the brain. Landing and death also disable this
 * component, which ends the probing.
 */
#include "characters/enemies/dropping_mob.h"

#include "characters/body/character.h"
#include "characters/enemies/ai_brain.h"
#include "characters/enemies/crawling_mob.h"
#include "characters/world/object_health.h"
#include "platform/base/format.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/time.h"

#include <vector>

namespace {
// Kept room for landings in play, taken when the program starts: the log line and the hinge lookup.
template <class T> T WithRoom(size_t n) {
    T t;
    t.reserve(n);
    return t;
}
std::string g_landedLine = WithRoom<std::string>(256);
std::vector<HingeJoint2D*> g_hinges = WithRoom<std::vector<HingeJoint2D*>>(32);
std::string& LandedLine() { return g_landedLine; }
std::vector<HingeJoint2D*>& Hinges() { return g_hinges; }
}  // namespace

void DroppingMob::Inspect(Fields& f) {
    f("ropeHealth", ropeHealth);
    f("rope", rope);
    f.Layers("groundMask", groundMask.bits);
    f("torsoPos", torsoPos);
    f("landDist", landDist);
}

void DroppingMob::OnStart() {
    spawnTime = Time::time();
    if (ObjectHealth* h = ropeHealth.Get()) _onRopeDie = h->onDie.Subscribe([this] { DropRope(); });
    if (Character* c = GetComponent<Character>()) _onDie = c->onDie.Subscribe([this] { Die(); });
}

// Landed disables the component, so a landing happens once. It cuts the hinges but leaves the rope
// object active; DropRope then switches that off.
void DroppingMob::OnFrame() {
    const Vec2 from = torsoPos ? torsoPos->position() : transform().position();
    if (!Physics2D::Raycast(from, {0.f, -1.f}, landDist, groundMask)) return;
    Landed();
    if (rope) DropRope();
}

void DroppingMob::Landed() {
    // Looked up before the event, because a crawler reacting to the landing unparents its rig, and
    // a search afterwards could miss it.
    const bool hasCrawlingMob = gameObject().GetComponentInChildren<CrawlingMob>(true) != nullptr;
    onLanded.InvokeEach();
    if (rope) DestroyRopeHinges();
    WakeBrain();
    const float now = Time::time();
    const Vec2 torso = torsoPos ? torsoPos->position() : transform().position();
    const Vec2 at = transform().position();
    std::string& line = LandedLine();
    FormatInto(line,
               "[DroppingMobDebug] Landed and moving toward player {0} Time={1:0.00}s Delay={2:0.00}s "
               "HasCrawlingMob={3} Position=({4:F2}, {5:F2}, {6:F2}) TorsoPosition=({7:F2}, {8:F2}, {9:F2})",
               name(), now, now - spawnTime, hasCrawlingMob, at.x, at.y, 0.f, torso.x, torso.y, 0.f);
    Log::Info(line);
    SetEnabled(false);
}

// The component stays enabled, so a mob shot loose keeps probing as it falls and still raises its
// landing event. Without a rope this returns before waking the brain.
void DroppingMob::DropRope() {
    GameObject* r = rope.Get();
    if (!r) return;
    r->SetActive(false);
    DestroyRopeHinges();
    WakeBrain();
}

void DroppingMob::Die() {
    DropRope();
    // Needed for a mob without a rope, where DropRope returns early.
    WakeBrain();
    SetEnabled(false);
}

void DroppingMob::DestroyRopeHinges() {
    GameObject* r = rope.Get();
    if (!r) return;
    // Switched off first, so the mob is free within this step rather than at the frame's end.
    auto cut = [](HingeJoint2D* h) {
        h->SetEnabled(false);
        Destroy(h);
    };
    std::vector<HingeJoint2D*>& hinges = Hinges();
    hinges.clear();
    r->GetComponents(hinges);
    for (HingeJoint2D* h : hinges) cut(h);
    // The joint may sit on the mob's side, pinned to the rope's body.
    hinges.clear();
    // Inactive children are searched too, and only hinges connected to the rope's own body are
    // cut, which leaves the mob's other joints whole.
    gameObject().GetComponentsInChildren(hinges, true);
    for (HingeJoint2D* h : hinges)
        if (Rigidbody2D* other = h->connectedBody.Get(); other && &other->gameObject() == r) cut(h);
    // The list outlives this call, so it is emptied rather than left holding pointers to destroyed
    // joints.
    hinges.clear();
}

void DroppingMob::WakeBrain() {
    if (AIBrain* brain = GetComponent<AIBrain>()) brain->SetEnabled(true);
}
