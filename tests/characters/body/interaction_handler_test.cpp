/*
 * Pickups are placed around a player's back hand to see which one UpdateClosest chooses, outlines
 * and hands to InteractWithClosest. The search looks in a circle round the hand first, then along
 * a ray toward the mouse, and skips whatever cannot be interacted with. It also runs by itself as
 * frames pass. Aim comes from the static PlayerInfo, which tests that move the mouse reset at the
 * end.
 */
#include "characters/body/interaction_handler.h"
#include "alloc_count.h"
#include "character_fixture.h"
#include "weapons/guns/interactable.h"
#include "weapons/input/player_info.h"

#include <cmath>
#include <vector>

namespace {
class Pickup final : public Interactable {
public:
    bool available = true;
    int interactions = 0;
    bool CanInteract() override { return available; }
    void Interact(Character&) override { ++interactions; }
    // The outline may be missing, which counts as not outlined.
    bool outlined() const { return _outline && _outline->shown(); }
};

Pickup* MakePickup(Vec2 at, const char* name) {
    GameObject* go = CreateGameObject(name);
    // The object stays off while it is put together, so the pickup becomes active only when its
    // collider and outline are there.
    go->SetActive(false);
    go->transform().SetPosition(at);
    auto* col = go->AddComponent<CircleCollider2D>();
    col->radius = 0.1f;
    go->AddComponent<Outline>();
    auto* p = go->AddComponent<Pickup>();
    go->SetActive(true);
    return p;
}
}  // namespace

TEST_F(CharacterTest, TheCircleAroundTheBackHandWinsOverANearerRayHit) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    InteractionHandler* h = c->InteractionHandler.Get();
    ASSERT_NE(h, nullptr);
    const Vec2 hand = c->BackHand->transform().position();
    // 0.35 to the side is inside the circle but off the upward ray; 0.7 straight up is on the ray
    // but beyond the circle. Each search can therefore find only one of them.
    Pickup* inCircle = MakePickup(hand + Vec2{0.35f, 0.f}, "InCircle");
    Pickup* onRay = MakePickup(hand + Vec2{0.f, 0.7f}, "OnRay");
    PlayerInfo::currentDevice = InputDevice::KeyboardMouse;
    PlayerInfo::mousePos = hand + Vec2{0.f, 2.f};  // aiming straight up at the second one
    h->UpdateClosest();
    EXPECT_EQ(h->closest(), inCircle);
    EXPECT_TRUE(inCircle->outlined());
    EXPECT_FALSE(onRay->outlined());
    // The pickup stays where it is, so only CanInteract can take it out of the choice.
    inCircle->available = false;
    h->UpdateClosest();
    EXPECT_EQ(h->closest(), onRay) << "the ray finds what the circle does not";
    EXPECT_FALSE(inCircle->outlined()) << "one outline at a time";
    h->InteractWithClosest();
    EXPECT_EQ(onRay->interactions, 1);
    PlayerInfo::mousePos = {};
}

TEST_F(CharacterTest, NothingOutlinedMeansNothingToInteractWithAndTheUnconsciousSearchNothing) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    InteractionHandler* h = c->InteractionHandler.Get();
    // With nothing chosen yet, the call has to do nothing.
    h->InteractWithClosest();
    EXPECT_FALSE(h->HasInteractable());
    Pickup* p = MakePickup(c->BackHand->transform().position(), "Near");
    Loop::RunSeconds(0.25f, 0.02f);
    EXPECT_TRUE(h->HasInteractable()) << "the search refreshes by itself";
    c->Die(true);
    // The outline was on when the character died, so the search must also let go of what it held.
    Loop::RunSeconds(0.25f, 0.02f);
    EXPECT_FALSE(h->HasInteractable());
    EXPECT_FALSE(p->outlined());
}

TEST_F(CharacterTest, SearchingAmongManyInteractablesTakesNoHeap) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    InteractionHandler* h = c->InteractionHandler.Get();
    ASSERT_NE(h, nullptr);
    const Vec2 hand = c->BackHand->transform().position();
    // A pile of taken pickups round the hand, and a row of them up the aim, the last one free.
    std::vector<Pickup*> circle, ray;
    for (int i = 0; i < 24; ++i) {
        // 24 steps of 0.26 radians make 6.24, just short of a full turn, so the pickups form an
        // almost even ring.
        const float a = 0.26f * static_cast<float>(i);
        circle.push_back(MakePickup(hand + Vec2{0.3f * std::cos(a), 0.3f * std::sin(a)}, "Taken"));
        circle.back()->available = false;
    }
    for (int i = 0; i < 20; ++i) {
        ray.push_back(MakePickup(hand + Vec2{0.f, 0.6f + 0.09f * static_cast<float>(i)}, "Row"));
        // Only the last is free, at 0.6 + 19 * 0.09 = 2.31 above the hand and short of the aim
        // point at 3. The search has to get past 43 taken pickups to find it.
        ray.back()->available = i == 19;
    }
    PlayerInfo::currentDevice = InputDevice::KeyboardMouse;
    PlayerInfo::mousePos = hand + Vec2{0.f, 3.f};
    const long before = TestAllocations();
    h->UpdateClosest();
    EXPECT_EQ(TestAllocations() - before, 0) << "the searches' lists have their room from the start";
    EXPECT_EQ(h->closest(), ray.back());
    PlayerInfo::mousePos = {};
}

